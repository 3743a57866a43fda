/*
 * Runs Lookup and Store against a private Secret Service that the fixture starts for each test,
 * and compares the results with what secret-tool returns directly. The tests cover byte-for-byte
 * storage with trimming only on lookup, replacement on a second store, and the not-found result.
 * They also check that the secret never appears among the arguments, and that an unreachable bus
 * and a missing tool are reported differently.
 */
#include "secretstore/secretstore.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "common/process.h"
#include "support/program.h"
#include "support/scoped_env.h"
#include "support/secret_service.h"

namespace zindlebot::secretstore {
namespace {

using testing::ScopedEnv;
using testing::TempDir;

// Test-only attributes, kept apart from the program's own entries.
const Attributes kAttributes{"service", "zindlebot-test", "account", "example"};

class SecretStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Each test gets a freshly started service, and a start failure stops the test before anything
    // is stored.
    Status started = service_.start();
    ASSERT_TRUE(started) << started.error().text();
  }

  // What the real secret-tool hands back for the attributes, untouched by our trimming.
  static std::string rawLookup(const Attributes& attributes) {
    // Runs secret-tool directly, whichever is first on PATH, so the result bypasses Lookup's
    // trimming.
    std::vector<std::string> argv{"secret-tool", "lookup"};
    argv.insert(argv.end(), attributes.begin(), attributes.end());
    ProcessRun run = runProcess(argv);
    EXPECT_FALSE(run.error) << run.error->text();
    return run.output.out;
  }

  testing::SecretService service_;
};

TEST_F(SecretStoreTest, StoreHandsTheSecretOverByteForByteAndLookupTrimsIt) {
  // Leading, inner and trailing white space plus an inner newline: the raw lookup shows nothing
  // changed on the way in, and Lookup shows only the ends are cut.
  const std::string secret = "  two words\n second line \n";
  ASSERT_TRUE(Store("Test label", secret, kAttributes));
  EXPECT_EQ(rawLookup(kAttributes), secret);

  Result<std::string> found = Lookup(kAttributes);
  ASSERT_TRUE(found) << found.error().text();
  EXPECT_EQ(*found, "two words\n second line");
}

TEST_F(SecretStoreTest, StoringAgainReplacesTheEntry) {
  ASSERT_TRUE(Store("Test label", "first", kAttributes));
  ASSERT_TRUE(Store("Test label", "second", kAttributes));
  EXPECT_EQ(Lookup(kAttributes).value_or("<error>"), "second");
}

TEST_F(SecretStoreTest, AnEntryOfOnlyWhiteSpaceIsFoundEmpty) {
  // Both the empty secret and pure white space store successfully and look up as empty text, not
  // as ErrNotFound.
  for (const std::string secret : {"", " \t\n"}) {
    ASSERT_TRUE(Store("Test label", secret, kAttributes));
    Result<std::string> found = Lookup(kAttributes);
    ASSERT_TRUE(found) << found.error().text();
    EXPECT_EQ(*found, "");
  }
}

TEST_F(SecretStoreTest, NoMatchingEntryIsNotFound) {
  ASSERT_TRUE(Store("Test label", "value", kAttributes));
  // Same service, different account: no entry matches, so the result carries the sentinel identity
  // and its fixed text.
  Result<std::string> found = Lookup({"service", "zindlebot-test", "account", "other"});
  ASSERT_FALSE(found);
  EXPECT_TRUE(found.error().is(ErrNotFound));
  EXPECT_EQ(found.error().text(), "secret not found");
}

TEST_F(SecretStoreTest, TheSecretNeverReachesTheCommandLine) {
  // A wrapper in front of the real secret-tool records the arguments it is given.
  std::optional<std::string> real = lookPath("secret-tool");
  ASSERT_TRUE(real);
  TempDir bin;
  const std::string argsLog = bin.path() + "/args";
  {
    // The wrapper appends each argument on its own line to the log, then execs the real tool with
    // the same arguments and standard input. The log therefore ends up holding the full argument
    // lists of both calls.
    std::ofstream wrapper(bin.path() + "/secret-tool");
    wrapper << "#!/bin/sh\nprintf '%s\\n' \"$@\" >> '" << argsLog << "'\nexec '" << *real
            << "' \"$@\"\n";
  }
  std::filesystem::permissions(bin.path() + "/secret-tool", std::filesystem::perms::owner_all);
  // Puts the wrapper first on PATH for this scope only; findSecretTool searches PATH on every
  // call, so it picks the wrapper up.
  ScopedEnv path("PATH", bin.path() + ":" + getenv("PATH"));

  const std::string secret = "sk-very-secret-value";
  ASSERT_TRUE(Store("Test label", secret, kAttributes));
  ASSERT_TRUE(Lookup(kAttributes));

  std::ifstream log(argsLog);
  std::string recorded((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
  // The exact arguments of the store and then the lookup; the secret string appears in neither.
  EXPECT_EQ(recorded,
            "store\n--label\nTest label\nservice\nzindlebot-test\naccount\nexample\n"
            "lookup\nservice\nzindlebot-test\naccount\nexample\n");
  // The secret still arrived, through standard input passed along by exec.
  EXPECT_EQ(rawLookup(kAttributes), secret);
}

TEST_F(SecretStoreTest, UnreachableServiceIsNotFoundForLookupAndAnExitStatusForStore) {
  // Points the session bus at a path where nothing listens, so secret-tool cannot reach the
  // service.
  ScopedEnv bus("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + service_.home() + "/no-such-bus");
  Result<std::string> found = Lookup(kAttributes);
  ASSERT_FALSE(found);
  EXPECT_TRUE(found.error().is(ErrNotFound));

  Status stored = Store("Test label", "value", kAttributes);
  ASSERT_FALSE(stored);
  // Store reports the exit status instead of the sentinel, so callers can tell a failed write from
  // an absent entry.
  EXPECT_FALSE(stored.error().is(ErrNotFound));
  EXPECT_EQ(stored.error().text().rfind("exit status ", 0), 0u) << stored.error().text();
}

TEST(SecretStoreWithoutTool, MissingSecretToolIsItsOwnErrorNotNotFound) {
  TempDir emptyBin;
  // A PATH holding only an empty directory hides secret-tool, so both calls report the missing
  // tool, not not-found.
  ScopedEnv path("PATH", emptyBin.path());

  Result<std::string> found = Lookup(kAttributes);
  ASSERT_FALSE(found);
  EXPECT_FALSE(found.error().is(ErrNotFound));
  EXPECT_EQ(found.error().text(), "secret-tool is required for Secret Service storage");

  Status stored = Store("Test label", "value", kAttributes);
  ASSERT_FALSE(stored);
  EXPECT_EQ(stored.error().text(), "secret-tool is required for Secret Service storage");
}

}  // namespace
}  // namespace zindlebot::secretstore
