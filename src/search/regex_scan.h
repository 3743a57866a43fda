#pragma once
/// Compiling and scanning with the page patterns of this module.

#include <re2/re2.h>

#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>

namespace zindlebot::search {

/// Compiles a page pattern. Pages are bytes of any kind, not always valid UTF-8, so the
/// patterns see one character per byte: "." and "[^>]" then also match bytes that are not
/// valid UTF-8, where a UTF-8 pattern would stop dead. Every pattern here is ASCII, so on
/// valid UTF-8 the matches are the same as with UTF-8 semantics.
std::unique_ptr<RE2> compilePagePattern(std::string_view pattern);

/// Calls `visit` with the submatches (group 0 first, then `groups` capture groups) of each
/// successive non-overlapping match of `re` in `text`, left to right, until it returns false.
void forEachMatch(const RE2& re, std::string_view text, int groups,
                  const std::function<bool(std::span<const std::string_view>)>& visit);

/// Replaces every match of `re` in `text` with `replacement` (literal text).
void replaceAll(const RE2& re, std::string& text, std::string_view replacement);

}  // namespace zindlebot::search
