/*
 * Table tests for the naming helpers. Each row passes one input to slug, fallbackBranchName,
 * safePathSegment or safeSessionName and expects the exact output, and the input streamed after
 * each check labels any failing row.
 */
#include "issuework/names.h"

#include <gtest/gtest.h>

namespace zindlebot::issuework {
namespace {

TEST(Slug, Table) {
  // hundred checks the 60-byte cut on a single long run. fiftyNine plus a space puts the separator
  // dash exactly at byte 60.
  const std::string hundred(100, 'a');
  const std::string fiftyNine(59, 'b');
  // The last row traces the cut: 58 c's, one dash for the two spaces and the y make exactly 60
  // bytes, so the z is dropped.
  const std::pair<std::string, std::string> cases[] = {
      {"Fix login on Safari!", "fix-login-on-safari"},
      {"  --Hello,   World--  ", "hello-world"},
      {"!!!", ""},
      {"", ""},
      {"Ünïcödé Straße", "n-c-d-stra-e"},  // non-ASCII letters are separators
      {"\xE2\x84\xAA"
       "elvin",
       "kelvin"},  // the Kelvin sign lower-cases to an ASCII k
      {"a\xFF\xFE"
       "b",
       "a-b"},  // invalid UTF-8 separates like any other byte
      {hundred, std::string(60, 'a')},
      {fiftyNine + " x", fiftyNine},  // the cut lands on the dash, which is trimmed again
      {std::string(58, 'c') + "  yz", std::string(58, 'c') + "-y"},
  };
  for (const auto& [in, want] : cases) EXPECT_EQ(slug(in), want) << in;
  EXPECT_EQ(slug(hundred).size(), 60u);
}

TEST(FallbackBranchName, Table) {
  struct Case {
    std::string key, title, want;
  };
  // An empty slug drops the joining dash, so a title that is only punctuation, or nothing at all,
  // yields just the trimmed, lower-cased key.
  const Case cases[] = {
      {"LUMA-123", "Fix login on Safari!", "luma-123-fix-login-on-safari"},
      {" LUMA-123 ", "!!!", "luma-123"},
      {"LUMA-123", "", "luma-123"},
      {"Key/With Space", "T", "key/with space-t"},  // only the title is slugged
  };
  for (const Case& c : cases) {
    Issue issue;
    issue.Key = c.key;
    issue.Title = c.title;
    EXPECT_EQ(fallbackBranchName(issue), c.want) << c.key << " " << c.title;
  }
}

TEST(SafePathSegment, Table) {
  // Each slash becomes its own dash, so "a//b" keeps two. Leading dots and dashes are trimmed, so
  // "../../etc/passwd" ends as the single element "etc-passwd".
  const std::pair<std::string, std::string> cases[] = {
      {"dev/luma-123-fix-login", "dev-luma-123-fix-login"},
      {"..", "worktree"},
      {"/", "worktree"},
      {"", "worktree"},
      {"  ", "worktree"},
      {"../../etc/passwd", "etc-passwd"},
      {"a\\b", "a-b"},
      {"a//b", "a--b"},
      {"a b$(rm -rf ~)", "a-b-rm--rf"},
      {".hidden.", "hidden"},
      {"-x-", "x"},
      {"v1.2_rc", "v1.2_rc"},
      {"a\nb\"c'd", "a-b-c-d"},
      {"café", "caf"},
  };
  for (const auto& [in, want] : cases) EXPECT_EQ(safePathSegment(in), want) << in;
}

TEST(SafeSessionName, Table) {
  // Inputs that trim to nothing fall back to "issue-work", and underscores pass through unchanged.
  const std::pair<std::string, std::string> cases[] = {
      {"lumacot-LUMA-123", "lumacot-LUMA-123"},
      {"my repo-LUMA-1", "my-repo-LUMA-1"},
      {"-", "issue-work"},
      {"", "issue-work"},
      {"--a--", "a"},
      {"my.repo-X:1", "my-repo-X-1"},  // tmux reads "." and ":" inside targets
      {"a'b\"c;d", "a-b-c-d"},
      {"under_score", "under_score"},
  };
  for (const auto& [in, want] : cases) EXPECT_EQ(safeSessionName(in), want) << in;
}

}  // namespace
}  // namespace zindlebot::issuework
