/*
 * Each reader looks up a named argument and returns it only when it has the requested JSON type,
 * so a missing name and a mismatched type both give nullopt.
 */
#include "common/tool_args.h"

namespace zindlebot {

std::optional<std::string> stringArgument(const ToolArguments& args, std::string_view name) {
  auto it = args.find(name);
  if (it == args.end() || it->second.string() == nullptr) {
    return std::nullopt;
  }
  return *it->second.string();
}

std::optional<double> numberArgument(const ToolArguments& args, std::string_view name) {
  auto it = args.find(name);
  if (it == args.end() || it->second.number() == nullptr) {
    return std::nullopt;
  }
  return it->second.asDouble();
}

std::optional<bool> boolArgument(const ToolArguments& args, std::string_view name) {
  auto it = args.find(name);
  if (it == args.end()) {
    return std::nullopt;
  }
  // Here the type check is left to boolean() itself, unlike the string and number readers.
  return it->second.boolean();
}

}  // namespace zindlebot
