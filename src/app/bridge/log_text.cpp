#include "app/bridge/log_text.h"

namespace zindlebot::bridge {

std::string trimForLog(std::string_view bytes) {
  constexpr size_t limit = 500;
  std::string text;
  text.reserve(bytes.size());
  for (char c : bytes) {
    if (c == '\n') {
      text += "\\n";
    } else {
      text += c;
    }
    if (text.size() > limit) {
      // The rest cannot change the outcome: the text is cut here anyway.
      text.resize(limit);
      return text + "...";
    }
  }
  return text;
}

}  // namespace zindlebot::bridge
