/*
 * Tests LoadManifest by writing a file under the sandboxed home and loading it through a ~ path.
 * The tests cover reading every field, ignoring unknown keys and keeping defaults for nulls. They
 * also cover each way a file is refused, checking the error's prefix and that it stays on one
 * line. The missing-file and directory cases show that file errors pass through without the decode
 * prefix.
 */
#include <gtest/gtest.h>

#include "issuework/issuework.h"
#include "issuework/sandbox_test.h"

namespace zindlebot::issuework {
namespace {

class ManifestTest : public testing::HomeTest {
 protected:
  // Each call overwrites the same file, so every case sees only its own content.
  Result<Manifest> load(const std::string& content) {
    write(home() + "/manifest.json", content);
    return LoadManifest("~/manifest.json");
  }
};

TEST_F(ManifestTest, ReadsEveryField) {
  Result<Manifest> m = load(R"({
    "project_path": "~/Dev/lumacot", "repo_name": "luma", "worktree_root": "/wt",
    "use_worktrees": false, "unknown": [1, {"x": null}],
    "issues": [
      {"key": "LUMA-1", "number": 1, "title": "T <&>", "url": "u", "branch_name": "b",
       "description": "d\n"},
      {"key": "LUMA-2", "number": -9007199254740993, "title": null},
      null
    ]})");
  ASSERT_TRUE(m.has_value()) << m.error().text();
  EXPECT_EQ(m->ProjectPath, "~/Dev/lumacot");
  EXPECT_EQ(m->RepoName, "luma");
  EXPECT_EQ(m->WorktreeRoot, "/wt");
  EXPECT_EQ(m->UseWorktrees, std::optional<bool>(false));
  ASSERT_EQ(m->Issues.size(), 3u);
  const Issue& first = m->Issues[0];
  EXPECT_EQ(first.Key, "LUMA-1");
  EXPECT_EQ(first.Number, 1);
  EXPECT_EQ(first.Title, "T <&>");
  EXPECT_EQ(first.URL, "u");
  EXPECT_EQ(first.BranchName, "b");
  EXPECT_EQ(first.Description, "d\n");
  EXPECT_EQ(m->Issues[1].Number, -9007199254740993);
  EXPECT_EQ(m->Issues[1].Title, "");
  EXPECT_EQ(m->Issues[2].Key, "");
}

TEST_F(ManifestTest, AbsentAndNullFieldsKeepDefaults) {
  Result<Manifest> m = load(R"({"use_worktrees": null, "issues": null})");
  ASSERT_TRUE(m.has_value()) << m.error().text();
  EXPECT_FALSE(m->UseWorktrees.has_value());
  EXPECT_TRUE(m->Issues.empty());
  EXPECT_TRUE(load("{}").has_value());
}

TEST_F(ManifestTest, RefusesWhatIsNotAManifest) {
  const std::pair<std::string, std::string> cases[] = {
      {"", "decode manifest: "},
      {"{\"project_path\": \"x\"", "decode manifest: "},
      {"{} {}", "decode manifest: "},
      {"[]", "decode manifest: the manifest must be a JSON object"},
      {"null", "decode manifest: the manifest must be a JSON object"},
      {R"({"project_path": 5})", "decode manifest: \"project_path\" must be a string"},
      {R"({"repo_name": ["a"]})", "decode manifest: \"repo_name\" must be a string"},
      {R"({"use_worktrees": "false"})", "decode manifest: \"use_worktrees\" must be a boolean"},
      {R"({"issues": {}})", "decode manifest: \"issues\" must be a list"},
      {R"({"issues": ["LUMA-1"]})", "decode manifest: \"issues[0]\" must be an object"},
      {R"({"issues": [{}, {"key": 1}]})", "decode manifest: \"issues[1].key\" must be a string"},
      {R"({"issues": [{"number": 1.5}]})",
       "decode manifest: \"issues[0].number\" must be an integer"},
      {R"({"issues": [{"number": 1e2}]})",
       "decode manifest: \"issues[0].number\" must be an integer"},
      {R"({"issues": [{"number": 99999999999999999999}]})",
       "decode manifest: \"issues[0].number\" must be an integer"},
      {R"({"issues": [{"number": "7"}]})",
       "decode manifest: \"issues[0].number\" must be an integer"},
  };
  for (const auto& [content, prefix] : cases) {
    Result<Manifest> m = load(content);
    ASSERT_FALSE(m.has_value()) << content;
    EXPECT_TRUE(m.error().text().starts_with(prefix)) << content << ": " << m.error().text();
    // Every refusal must be a single line of text.
    EXPECT_EQ(m.error().text().find('\n'), std::string::npos) << m.error().text();
  }
}

TEST_F(ManifestTest, UnreadableFiles) {
  // The surrounding spaces are dropped before ~ is expanded, as the path in the error shows.
  Result<Manifest> missing = LoadManifest(" ~/none.json ");
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error().text(), "open " + home() + "/none.json: No such file or directory");
  // A directory opens but fails when read, so this error starts with "read" rather than "open".
  EXPECT_EQ(LoadManifest("~").error().text(), "read " + home() + ": Is a directory");
}

}  // namespace
}  // namespace zindlebot::issuework
