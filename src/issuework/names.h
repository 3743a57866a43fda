#pragma once
/// Branch, directory and tmux session names derived from ticket data. Slugs, path segments
/// and session names never begin with "-", so neither git nor tmux can read them as options;
/// a fallback branch name keeps the key as it is and may (startIssue refuses it then).

#include <string>
#include <string_view>

#include "issuework/issuework.h"

namespace zindlebot::issuework {

/// The trimmed, lower-cased key, followed by "-" and the slug of the title when that is not
/// empty: LUMA-123 "Fix login on Safari!" → "luma-123-fix-login-on-safari".
std::string fallbackBranchName(const Issue& issue);

/// Lower-cased text with every run of characters other than a-z and 0-9 turned into one
/// "-", without "-" at either end, and at most 60 bytes long.
std::string slug(std::string_view text);

/// One path element safe to create under a worktree root: slashes, backslashes and runs of
/// characters other than A-Z a-z 0-9 . _ - become "-", leading and trailing "." and "-" go,
/// and an empty result becomes "worktree". Never ".", ".." or empty.
std::string safePathSegment(std::string_view text);

/// A tmux session name: runs of characters other than A-Z a-z 0-9 _ - become one "-",
/// "-" is trimmed from both ends, and an empty result becomes "issue-work". "." and ":" are
/// replaced too, because tmux renames sessions containing them and reads them as window and
/// pane separators in targets.
std::string safeSessionName(std::string_view text);

}  // namespace zindlebot::issuework
