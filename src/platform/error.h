#pragma once
// Failures are values: every platform call that can fail says so in its result.
#include <string>
#include <utility>

namespace platform {

enum class Errc {
  ok = 0,
  notFound,  // no such file or folder
  denied,    // access or permission denied
  notDir,    // not a real folder (a file, a link, a junction)
  exists,    // already exists
  busy,      // in use: sharing violation, lock
  notEmpty,  // folder not empty
  other,
};

struct [[nodiscard]] Error {
  Errc code = Errc::ok;
  std::string text;  // the system's own description of the failure

  explicit operator bool() const { return code != Errc::ok; }
};

inline Error makeError(Errc code, std::string text) { return Error{code, std::move(text)}; }

template <class T>
struct [[nodiscard]] Result {
  T value{};
  Error error;

  bool ok() const { return !error; }
};

template <class T>
Result<T> fail(Error e) {
  Result<T> r;
  r.error = std::move(e);
  return r;
}

}  // namespace platform
