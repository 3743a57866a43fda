#include "issuework/names.h"

#include "common/text.h"

namespace zindlebot::issuework {
namespace {

// Replaces every run of bytes for which `keep` is false by one "-". Working on bytes matches
// working on characters here, because every byte of a multi-byte character is outside the
// ASCII sets that are kept.
template <class Keep>
std::string replaceRuns(std::string_view text, Keep keep) {
  std::string out;
  bool inRun = false;
  for (char c : text) {
    if (keep(static_cast<unsigned char>(c))) {
      out += c;
      inRun = false;
    } else if (!inRun) {
      out += '-';
      inRun = true;
    }
  }
  return out;
}

std::string_view trimChars(std::string_view text, std::string_view chars) {
  size_t first = text.find_first_not_of(chars);
  if (first == std::string_view::npos) return {};
  size_t last = text.find_last_not_of(chars);
  return text.substr(first, last - first + 1);
}

bool isLowerAlnum(unsigned char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); }

bool isAlnum(unsigned char c) { return isLowerAlnum(c) || (c >= 'A' && c <= 'Z'); }

}  // namespace

std::string slug(std::string_view text) {
  std::string replaced = replaceRuns(toLower(text), isLowerAlnum);
  std::string_view out = trimChars(replaced, "-");
  if (out.size() > 60) out = trimChars(out.substr(0, 60), "-");
  return std::string(out);
}

std::string fallbackBranchName(const Issue& issue) {
  std::string branch = toLower(trimSpace(issue.Key));
  std::string titleSlug = slug(trimSpace(issue.Title));
  if (!titleSlug.empty()) branch += "-" + titleSlug;
  return branch;
}

std::string safePathSegment(std::string_view text) {
  // Each slash becomes its own "-" first, so "a//b" keeps two dashes.
  std::string slashless(trimSpace(text));
  for (char& c : slashless) {
    if (c == '/' || c == '\\') c = '-';
  }
  std::string replaced = replaceRuns(
      slashless, [](unsigned char c) { return isAlnum(c) || c == '.' || c == '_' || c == '-'; });
  std::string_view trimmed = trimChars(replaced, ".-");
  return trimmed.empty() ? "worktree" : std::string(trimmed);
}

std::string safeSessionName(std::string_view text) {
  std::string replaced =
      replaceRuns(text, [](unsigned char c) { return isAlnum(c) || c == '_' || c == '-'; });
  std::string_view trimmed = trimChars(replaced, "-");
  return trimmed.empty() ? "issue-work" : std::string(trimmed);
}

}  // namespace zindlebot::issuework
