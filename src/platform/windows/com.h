#pragma once
#include <objbase.h>

#include "platform/backend.h"
#include "platform/scoped_handle.h"

namespace platform::win {

// A COM interface pointer, released with its owner.
template <class T>
struct ComTraits {
  using Value = T*;
  static constexpr Value invalid() { return nullptr; }
  static void close(Value p) { p->Release(); }
};
template <class T>
using ComPtr = ScopedHandle<ComTraits<T>>;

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
