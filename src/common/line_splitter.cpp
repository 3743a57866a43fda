/*
 * Buffers fed bytes and hands out lines through next. start_ is the offset of the first unread
 * byte, so taking a line does not shift the buffer. The buffer is compacted only when no complete
 * line is left. failed_ latches after an over-long line, and from then on next always answers
 * TooLong.
 */
#include "common/line_splitter.h"

namespace zindlebot {

namespace {
std::string withoutCR(std::string_view line) {
  if (!line.empty() && line.back() == '\r') {
    line.remove_suffix(1);
  }
  return std::string(line);
}
}  // namespace

LineSplitter::Status LineSplitter::next(std::string& line) {
  if (failed_) {
    return Status::TooLong;
  }
  size_t lf = buffer_.find('\n', start_);
  if (lf == std::string::npos) {
    // Compact before the caller feeds more, so the buffer holds only the unfinished line.
    buffer_.erase(0, start_);
    start_ = 0;
    if (buffer_.size() > limit_) {
      failed_ = true;
      buffer_.clear();
      return Status::TooLong;
    }
    return Status::NeedMore;
  }
  // The limit counts a trailing carriage return. With a limit of 4, "abcd\r\n" spans 5 bytes and
  // is refused before the CR is dropped.
  if (lf - start_ > limit_) {
    failed_ = true;
    buffer_.clear();
    start_ = 0;
    return Status::TooLong;
  }
  line = withoutCR(std::string_view(buffer_).substr(start_, lf - start_));
  start_ = lf + 1;
  return Status::Line;
}

std::optional<std::string> LineSplitter::finish() {
  // Nothing left after the last line feed means no final line, so input ending in "\n" gives
  // nullopt.
  if (failed_ || start_ >= buffer_.size() || buffer_.size() - start_ > limit_) {
    return std::nullopt;
  }
  std::string last = withoutCR(std::string_view(buffer_).substr(start_));
  buffer_.clear();
  start_ = 0;
  return last;
}

}  // namespace zindlebot
