#pragma once
/// Bounding what a message contributes to one debug log line.

#include <string>
#include <string_view>

namespace zindlebot::bridge {

/// `bytes` on one line: every line feed written as backslash and "n", then cut to its first
/// 500 bytes with "..." appended when longer. The cut counts bytes and may split a
/// multi-byte character.
std::string trimForLog(std::string_view bytes);

}  // namespace zindlebot::bridge
