/*
 * Exercises Finish in a sandboxed home. The tests cover trimming of key and message, the default
 * message, and the feed line format matched against a time-stamp pattern. They also check that a
 * second call appends rather than overwrites, and the JSON shape with and without log_path. Blank,
 * missing and non-directory worktree paths, and a blank key, must write nothing.
 */
#include <gtest/gtest.h>

#include <regex>

#include "issuework/issuework.h"
#include "issuework/sandbox_test.h"

namespace zindlebot::issuework {
namespace {

class FinishTest : public testing::HomeTest {};

// "[2026-12-15T08:03:09+01:00] " or with Z: the feed's time stamp.
const std::string stamp = R"(\[\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d(Z|[+-]\d\d:\d\d)\] )";

TEST_F(FinishTest, WritesTheFeedLineInAnExistingWorktree) {
  const std::string wt = dev() + "/lumacot/wt";
  makeDir(wt);
  Result<FinishResult> done =
      Finish(" LUMA-123 ", "  Shipped it.\nAll green. ", "~/Dev/lumacot/wt");
  ASSERT_TRUE(done.has_value()) << done.error().text();
  EXPECT_EQ(done->IssueKey, "LUMA-123");
  EXPECT_EQ(done->Message, "Shipped it.\nAll green.");
  EXPECT_EQ(done->LogPath, wt + "/reports/CONVO_FEED.log");
  EXPECT_TRUE(std::filesystem::is_directory(wt + "/reports/subagents"));
  EXPECT_TRUE(std::regex_match(
      read(done->LogPath),
      std::regex(stamp + "dev_linear_finish_ticket: LUMA-123 Shipped it.\nAll green.\n")))
      << read(done->LogPath);

  // A second call with an empty message appends below the first line. The tail after "green.\n" (7
  // bytes) must be exactly the new line carrying the default message.
  ASSERT_TRUE(Finish("LUMA-123", "", wt).has_value());
  const std::string log = read(done->LogPath);
  EXPECT_TRUE(std::regex_match(log.substr(log.find("green.\n") + 7),
                               std::regex(stamp + "dev_linear_finish_ticket: LUMA-123 Ticket "
                                                  "LUMA-123 is done.\n")))
      << log;
  // log_path appears here because a line was written; the next test shows it is left out when
  // LogPath is empty.
  EXPECT_EQ(indentedJSON(*done),
            "{\n  \"issue_key\": \"LUMA-123\",\n  \"message\": "
            "\"Shipped it.\\nAll green.\",\n  \"log_path\": \"" +
                wt + "/reports/CONVO_FEED.log\"\n}");
}

TEST_F(FinishTest, NoWorktreeNoLine) {
  write(home() + "/file", "");
  for (const std::string& wt :
       {std::string(""), std::string("  "), std::string("~/missing"), std::string("~/file")}) {
    Result<FinishResult> done = Finish("LUMA-1", "", wt);
    ASSERT_TRUE(done.has_value()) << wt;
    EXPECT_EQ(done->Message, "Ticket LUMA-1 is done.");
    EXPECT_EQ(done->LogPath, "");
    EXPECT_EQ(indentedJSON(*done),
              "{\n  \"issue_key\": \"LUMA-1\",\n  \"message\": \"Ticket LUMA-1 is done.\"\n}");
  }
  // Finish never creates the worktree directory itself, so ~/missing stays absent.
  EXPECT_FALSE(std::filesystem::exists(home() + "/missing"));
  EXPECT_EQ(Finish(" \n", "done", dev()).error().text(), "issue_key is required");
  EXPECT_FALSE(std::filesystem::exists(dev() + "/reports"));
}

TEST_F(FinishTest, UnwritableFeedIsAnError) {
  // A directory at the feed path makes the append fail, and the open error comes back unchanged.
  makeDir(dev() + "/wt/reports/CONVO_FEED.log");  // a directory where the file should be
  Result<FinishResult> done = Finish("K-1", "m", dev() + "/wt");
  ASSERT_FALSE(done.has_value());
  EXPECT_EQ(done.error().text(), "open " + dev() + "/wt/reports/CONVO_FEED.log: Is a directory");
}

}  // namespace
}  // namespace zindlebot::issuework
