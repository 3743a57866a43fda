#pragma once
/// Errors as values: one line of text, plus an identity for sentinel errors.

#include <expected>
#include <string>
#include <string_view>
#include <utility>

namespace zindlebot {

/// An error carries one line of text. Sentinel errors (such as a "not found" that callers
/// must tell apart from other failures) also carry an identity; callers compare that
/// identity with `is`, never the text. Wrapping keeps the identity, so a sentinel stays
/// recognisable behind added context.
class Error {
 public:
  Error() = default;
  explicit Error(std::string text) : text_(std::move(text)) {}

  /// Makes a sentinel. `identity` must be the address of an object that lives as long as
  /// the program, unique to this sentinel.
  static Error sentinel(std::string text, const void* identity) {
    Error e(std::move(text));
    e.identity_ = identity;
    return e;
  }

  const std::string& text() const { return text_; }

  /// True when this error is, or wraps, the given sentinel.
  bool is(const Error& sentinel) const {
    return identity_ != nullptr && identity_ == sentinel.identity_;
  }

  /// "context: text", keeping the identity.
  Error wrap(std::string_view context) const {
    Error e(std::string(context) + ": " + text_);
    e.identity_ = identity_;
    return e;
  }

 private:
  std::string text_;
  const void* identity_ = nullptr;
};

template <class T>
using Result = std::expected<T, Error>;

/// Success or an error.
using Status = std::expected<void, Error>;

inline std::unexpected<Error> fail(std::string text) {
  return std::unexpected<Error>(Error(std::move(text)));
}

inline std::unexpected<Error> fail(Error error) {
  return std::unexpected<Error>(std::move(error));
}

}  // namespace zindlebot
