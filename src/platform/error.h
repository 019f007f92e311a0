#pragma once
// Failures are values: every platform call that can fail says so in its result.
#include <cstdlib>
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

// A value or the failure that kept it from being made. The value can be read only on
// success: reading it from a failure ends the program, since using what a failed call
// left behind is always a mistake.
template <class T>
class [[nodiscard]] Result {
 public:
  Result() = default;
  Result(T value) : value_(std::move(value)) {}
  Result(T value, Error error) : error(std::move(error)), value_(std::move(value)) {}

  bool ok() const { return !error; }
  T& value() & { return checked(*this); }
  const T& value() const& { return checked(*this); }
  T&& value() && { return std::move(checked(*this)); }

  Error error;

 private:
  template <class Self>
  static auto& checked(Self& self) {
    if (self.error) std::abort();
    return self.value_;
  }

  T value_{};
};

template <class T>
Result<T> fail(Error e) {
  Result<T> r;
  r.error = std::move(e);
  return r;
}

}  // namespace platform
