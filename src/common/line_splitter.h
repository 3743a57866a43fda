#pragma once
/// Cutting a byte stream into lines with a bound on the length of one line.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace zindlebot {

/// Feeds bytes in, takes lines out. A line ends at a line feed; a carriage return just
/// before it is dropped; the last line may lack its line feed. A line may hold at most
/// `limit` bytes before its line feed: a longer one is an error, after which no more lines
/// come out. The buffer never holds more than `limit` bytes plus one fed chunk.
class LineSplitter {
 public:
  explicit LineSplitter(size_t limit = 65535) : limit_(limit) {}

  enum class Status { Line, NeedMore, TooLong };

  void feed(std::string_view bytes) { buffer_.append(bytes); }

  /// Takes the next complete line out (without line feed and carriage return).
  Status next(std::string& line);

  /// At end of input: the unterminated last line, if there is one of at least one byte.
  std::optional<std::string> finish();

 private:
  size_t limit_;
  std::string buffer_;
  size_t start_ = 0;
  bool failed_ = false;
};

}  // namespace zindlebot
