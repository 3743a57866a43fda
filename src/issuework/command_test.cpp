/*
 * Runs real system programs through the three wrappers. The tests check the exact error text with
 * and without output, that output is dropped on success, and what happens with a missing program.
 * They also check that commandOutput keeps standard output byte for byte while leaving standard
 * error out of both the value and the error.
 */
#include "issuework/command.h"

#include <gtest/gtest.h>

#include "issuework/sandbox_test.h"

namespace zindlebot::issuework {
namespace {

TEST(RunCommand, FailureNamesTheCommandAndCarriesBothStreams) {
  // The trailing "x" is the extra argument after sh's command string, and it still appears in the
  // error text. This shows every argument is joined as given.
  Status status = runCommand("sh", {"-c", "echo out; echo err >&2; exit 3", "x"});
  ASSERT_FALSE(status.has_value());
  EXPECT_EQ(status.error().text(),
            "sh -c echo out; echo err >&2; exit 3 x failed: exit status 3\nout\nerr\n");
}

TEST(RunCommand, FailureWithoutOutputEndsInLineFeed) {
  Status status = runCommand("false", {});
  ASSERT_FALSE(status.has_value());
  EXPECT_EQ(status.error().text(), "false  failed: exit status 1\n");
}

TEST(RunCommand, SuccessDropsOutput) { EXPECT_TRUE(runCommand("echo", {"hi"}).has_value()); }

TEST(RunCommand, MissingProgram) {
  Status status = runCommand("no-such-program-zb", {"a"});
  ASSERT_FALSE(status.has_value());
  EXPECT_TRUE(status.error().text().starts_with("no-such-program-zb a failed: "));
}

TEST(CommandOutput, KeepsStdoutUnchangedAndSwallowsStderr) {
  Result<std::string> out = commandOutput("sh", {"-c", "printf ' a \\n\\n'; echo noise >&2"});
  EXPECT_EQ(out.value(), " a \n\n");
  Result<std::string> failed = commandOutput("sh", {"-c", "echo noise >&2; exit 2"});
  ASSERT_FALSE(failed.has_value());
  EXPECT_EQ(failed.error().text(), "sh -c echo noise >&2; exit 2 failed: exit status 2");
}

class CommandArgsTest : public testing::HomeTest {};

TEST_F(CommandArgsTest, ArgumentsReachTheProgramVerbatim) {
  const std::string marker = home() + "/pwned";
  // The substitutions and quotes would create the marker file if any shell parsed this argument.
  // printf echoing it back unchanged, and the file staying absent, show that none did.
  const std::string nasty = "$(touch " + marker + "); `touch " + marker + "` 'q' \"d\" \n;|&";
  EXPECT_EQ(commandOutput("printf", {"%s", nasty}).value(), nasty);
  EXPECT_FALSE(std::filesystem::exists(marker));
}

}  // namespace
}  // namespace zindlebot::issuework
