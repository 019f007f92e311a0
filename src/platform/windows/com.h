#pragma once
#include <objbase.h>

namespace platform::win {

// COM for the calling thread while the object lives; shell calls may need it. A thread
// already in another apartment keeps it, and is not uninitialised here.
class ComScope {
 public:
  ComScope() : hr_(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE)) {}
  ~ComScope() {
    if (SUCCEEDED(hr_)) CoUninitialize();
  }
  ComScope(const ComScope&) = delete;
  ComScope& operator=(const ComScope&) = delete;

 private:
  HRESULT hr_;
};

}  // namespace platform::win
