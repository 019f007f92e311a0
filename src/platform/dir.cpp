#include "platform/fs.h"
#include "platform/handle_release.h"

namespace platform {

Dir::~Dir() {
  if (valid()) backend::closeDir(handle_);
}

Dir& Dir::operator=(Dir&& other) noexcept {
  if (this != &other) {
    if (valid()) backend::closeDir(handle_);
    handle_ = other.release();
  }
  return *this;
}

}  // namespace platform
