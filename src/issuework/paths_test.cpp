/*
 * Tests for paths.h. Table rows pin the lexical rules of cleanPath, parentDir, baseName, joinPath,
 * relativePath, pathWithin and expandPath. FileTest cases run inside the HomeTest fixture's home()
 * directory and check real permission bits under a fixed umask, along with the exact error texts.
 */
#include "issuework/paths.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "issuework/sandbox_test.h"

namespace zindlebot::issuework {
namespace {

TEST(CleanPath, IsLexical) {
  // The rows pin the ".." rules: rooted paths drop a ".." they cannot apply ("/../a" gives "/a"),
  // relative ones keep it ("a/b/../../.." gives ".."), and "..b" is an ordinary name.
  const std::pair<std::string, std::string> cases[] = {
      {"", "."},
      {".", "."},
      {"/", "/"},
      {"//a//b/", "/a/b"},
      {"/a/./b/.", "/a/b"},
      {"/a/b/../c", "/a/c"},
      {"/../a", "/a"},
      {"a/../..", ".."},
      {"../../x", "../../x"},
      {"a/b/../../..", ".."},
      {"./a", "a"},
      {"/a/..b", "/a/..b"},
  };
  for (const auto& [in, want] : cases) EXPECT_EQ(cleanPath(in), want) << in;
}

TEST(PathParts, ParentBaseAndJoin) {
  EXPECT_EQ(parentDir("/a/b"), "/a");
  EXPECT_EQ(parentDir("/a"), "/");
  EXPECT_EQ(parentDir("a"), ".");
  EXPECT_EQ(baseName("/a/b/"), "b");
  EXPECT_EQ(baseName("/"), "/");
  EXPECT_EQ(baseName(""), ".");
  EXPECT_EQ(joinPath("/a/", "b/../c"), "/a/c");
  EXPECT_EQ(joinPath("", "x/"), "x");
}

TEST(RelativePath, LexicalAndRefusals) {
  struct Case {
    std::string root, path;
    std::optional<std::string> want;
  };
  // There are two refusals: an absolute root with a relative path, and a root of ".." that the
  // path would have to climb out of.
  const Case cases[] = {
      {"/a", "/a", "."},         {"/a", "/a/b/c", "b/c"},
      {"/a/b", "/a/c", "../c"},  {"/a/b/c", "/x", "../../../x"},
      {"/", "/a", "a"},          {"a", "a/b", "b"},
      {".", "x", "x"},           {"/a", "b", std::nullopt},
      {"..", "a", std::nullopt},
  };
  for (const Case& c : cases) {
    Result<std::string> rel = relativePath(c.root, c.path);
    if (c.want) {
      ASSERT_TRUE(rel.has_value()) << c.root << " " << c.path;
      EXPECT_EQ(*rel, *c.want);
    } else {
      EXPECT_FALSE(rel.has_value()) << c.root << " " << c.path;
    }
  }
}

TEST(PathWithin, Table) {
  struct Case {
    std::string path, root;
    bool want;
  };
  // Paths are cleaned before comparing, so "/a/../c" is "/c" and outside, while "/a/b/.." is "/a"
  // itself. "/ab" shares only a text prefix with "/a".
  const Case cases[] = {
      {"/a/b", "/a", true}, {"/a", "/a", true},       {"/a/", "/a//", true},
      {"/ab", "/a", false}, {"/a/../c", "/a", false}, {"/", "/a", false},
      {"a/b", "/a", false}, {"/a/..b", "/a", true},   {"/a/b/..", "/a", true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(pathWithin(c.path, c.root), c.want) << c.path << " in " << c.root;
}

TEST(ExpandPath, HomeForms) {
  testing::ScopedEnv env;
  env.set("HOME", "/home/u");
  // Only a bare tilde or a tilde followed by a slash expands; "~other/x" stays as it is, and a
  // lone tab trims to an empty string.
  const std::pair<std::string, std::string> cases[] = {
      {"~", "/home/u"}, {" ~/Dev/ ", "/home/u/Dev"}, {"~/", "/home/u"}, {"~other/x", "~other/x"},
      {"/abs", "/abs"}, {"rel/../x", "rel/../x"},    {"\t", ""},
  };
  for (const auto& [in, want] : cases) EXPECT_EQ(expandPath(in), want) << in;
  // With HOME unset, the tilde form only loses its surrounding spaces.
  env.set("HOME", std::nullopt);
  EXPECT_EQ(expandPath(" ~/x "), "~/x");
}

class FileTest : public testing::HomeTest {};

TEST_F(FileTest, CleanExistingDir) {
  makeDir(home() + "/dir");
  write(home() + "/file", "x");
  EXPECT_EQ(cleanExistingDir(" ~/dir/ ").value(), home() + "/dir");
  EXPECT_EQ(cleanExistingDir("  ").error().text(), "project_path is required");
  EXPECT_EQ(cleanExistingDir("~/file").error().text(), "not a directory: " + home() + "/file");
  Result<std::string> missing = cleanExistingDir("~/missing");
  ASSERT_FALSE(missing.has_value());
  EXPECT_NE(missing.error().text().find(home() + "/missing"), std::string::npos);
  EXPECT_NE(missing.error().text().find("No such file or directory"), std::string::npos);

  const std::string cwd = std::filesystem::current_path();
  // The working directory is restored before the value check, so a failing expectation still
  // leaves it as it was.
  ASSERT_EQ(::chdir(home().c_str()), 0);
  Result<std::string> relative = cleanExistingDir("dir/.");
  ASSERT_EQ(::chdir(cwd.c_str()), 0);
  EXPECT_EQ(relative.value(), home() + "/dir");
}

TEST_F(FileTest, AppendFile) {
  const std::string path = home() + "/log";
  ::umask(022);
  ASSERT_TRUE(appendFile(path, "").has_value());
  struct stat info {};
  ASSERT_EQ(::stat(path.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0644u);
  EXPECT_EQ(read(path), "");

  ASSERT_TRUE(appendFile(path, "one\n").has_value());
  // Appending an empty text between writes leaves the content unchanged.
  ASSERT_TRUE(appendFile(path, "").has_value());
  ASSERT_TRUE(appendFile(path, "two").has_value());
  EXPECT_EQ(read(path), "one\ntwo");

  Status missingDir = appendFile(home() + "/no/such/log", "x");
  ASSERT_FALSE(missingDir.has_value());
  // The error names the open call and the full path.
  EXPECT_NE(missingDir.error().text().find("open " + home() + "/no/such/log"), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(home() + "/no"));
}

TEST_F(FileTest, MakeDirs) {
  ::umask(022);
  ASSERT_TRUE(makeDirs(home() + "/a/b/c").has_value());
  struct stat info {};
  ASSERT_EQ(::stat((home() + "/a/b").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0755u);
  // A second call over existing directories succeeds.
  EXPECT_TRUE(makeDirs(home() + "/a/b/c").has_value());
  write(home() + "/f", "");
  // A regular file in the middle of the path makes the mkdir walk fail.
  EXPECT_FALSE(makeDirs(home() + "/f/g").has_value());
}

}  // namespace
}  // namespace zindlebot::issuework
