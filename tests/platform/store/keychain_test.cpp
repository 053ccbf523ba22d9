/*
 * Checks the keychain store against a temporary sandbox root. Items saved under a name load back
 * whole, a later save replaces the item, and a removed item is gone, also for a fresh object on
 * the same folder. The fixture points the sandbox at its own folder before each test and clears it
 * after, so a keychain built with no folder lives in that root's keychain subfolder. Further tests
 * pin private file modes, turn damaged or mismatched item files into no item, keep every name's
 * file directly in the folder, and keep item contents out of the log.
 */
#include "platform/store/keychain.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <string>

#include "platform/base/log.h"
#include "platform/store/sandbox.h"
#include "tests/support/test_env.h"

namespace {

namespace fs = std::filesystem;
using platform::base::Record;
using platform::store::Keychain;
using platform::store::Sandbox;

class KeychainTest : public ::testing::Test {
 protected:
  void SetUp() override { Sandbox::setRoot(dir.path()); }
  void TearDown() override { Sandbox::setRoot({}); }
  hesha::test::TempDir dir;
};

// Only the permission bits are kept, so 0700 and 0600 compare without the file-type bits. A failed
// stat is reported and yields the zeroed mode.
mode_t modeOf(const fs::path& p) {
  struct stat st {};
  EXPECT_EQ(::stat(p.c_str(), &st), 0) << p;
  return st.st_mode & 0777;
}

TEST_F(KeychainTest, SaveReplacesLoadFindsRemoveForgets) {
  Keychain keychain;
  const Record account = {{"password", "s3cret"}, {"username", "张三"}, {"userid", "1001"}};
  // A name never saved loads as nothing, not as an empty record.
  EXPECT_FALSE(keychain.load("account"));
  ASSERT_TRUE(keychain.save("account", account));
  EXPECT_EQ(keychain.load("account"), account);

  // A second save replaces the item whole: entries it lacks are gone.
  ASSERT_TRUE(keychain.save("account", Record{{"username", "李四"}}));
  EXPECT_EQ(keychain.load("account"), (Record{{"username", "李四"}}));
  EXPECT_FALSE(keychain.load("other"));

  // Another keychain object on the same folder (the next start of the app) sees the item.
  EXPECT_EQ(Keychain(dir.path() / "keychain").load("account"), (Record{{"username", "李四"}}));

  EXPECT_TRUE(keychain.remove("account"));
  EXPECT_FALSE(keychain.load("account"));
  EXPECT_TRUE(keychain.remove("account")) << "removing what is not there is no failure";
}

TEST_F(KeychainTest, ItemsArePrivateFilesInAPrivateFolder) {
  Keychain keychain;
  ASSERT_TRUE(keychain.save("uuidfile", Record{{"uuid", "A-B"}}));
  EXPECT_EQ(keychain.folder(), dir.path() / "keychain");
  EXPECT_EQ(modeOf(keychain.folder()), 0700u);
  EXPECT_EQ(modeOf(keychain.itemPath("uuidfile")), 0600u);
  // The folder holds the one item file and no temporary left over from the write.
  int files = 0;
  // Every entry is counted, not only regular files, so a leftover temporary of any kind shows up.
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator(keychain.folder())) ++files;
  EXPECT_EQ(files, 1);
}

TEST_F(KeychainTest, DamagedOrForeignItemFileIsNoItem) {
  Keychain keychain;
  struct Case {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"not json", "\x01\x02garbage"},
      {"cut short", R"({"name":"acct","item":{"password":"x")"},
      {"no item", R"({"name":"acct"})"},
      {"another item's file", R"({"name":"other","item":{"a":1}})"},
      {"empty", ""},
  };
  // Each case overwrites the same item file, so every load sees only that case's bytes. The case
  // with another item's name shows that the name stored inside the file must match the name asked
  // for.
  for (const auto& c : cases) {
    std::ofstream(keychain.itemPath("acct"), std::ios::binary | std::ios::trunc) << c.bytes;
    EXPECT_FALSE(keychain.load("acct")) << c.what;
  }
  // A save over a damaged file repairs it.
  ASSERT_TRUE(keychain.save("acct", Record{{"a", 1}}));
  EXPECT_EQ(keychain.load("acct"), (Record{{"a", 1}}));
}

TEST_F(KeychainTest, NamesNeverReachOutsideTheFolder) {
  Keychain keychain;
  // The list includes separators, dot segments, an absolute path, the empty string, and a name of
  // 300 characters. That last one is longer than the usual 255-byte limit on a file name, yet each
  // name must still get its own file in the folder.
  const std::string names[] = {
      "../../escape",       "a/b", "..", ".", "/etc/passwd", "", "com.company.Hesha.usernamepassword", "禾沙/../x",
      std::string(300, 'n')};
  for (const auto& name : names) ASSERT_TRUE(keychain.save(name, Record{{"name", name}})) << name;
  for (const auto& name : names) EXPECT_EQ(keychain.load(name), (Record{{"name", name}})) << name;
  int files = 0;
  // The walk covers the whole sandbox root, so a file anywhere else, or a leftover temporary,
  // fails the parent check or the count.
  for (const auto& entry : fs::recursive_directory_iterator(dir.path())) {
    if (!entry.is_regular_file()) continue;
    EXPECT_EQ(entry.path().parent_path(), keychain.folder()) << entry.path();
    ++files;
  }
  EXPECT_EQ(files, static_cast<int>(std::size(names)));
}

// captureLog writes through this pointer without a check, so it must point at a live string for as
// long as the sink is installed.
std::string* captured = nullptr;
void captureLog(platform::base::LogLevel, std::string_view text) { captured->append(text).append("\n"); }

TEST_F(KeychainTest, ContentsNeverReachTheLog) {
  std::string log;
  captured = &log;
  platform::base::setLogSink(captureLog);
  Keychain keychain;
  keychain.save("acct", Record{{"password", "hunter2-secret"}});
  // The item is rewritten as JSON cut off after the secret, so the rejected bytes contain the
  // secret.
  std::ofstream(keychain.itemPath("acct"), std::ios::trunc) << R"({"name":"acct","item":{"password":"hunter2-secret")";
  EXPECT_FALSE(keychain.load("acct"));
  // A keychain whose folder cannot be made (a file stands in its place) fails to save.
  std::ofstream(dir.file("blocked")) << "x";
  EXPECT_FALSE(Keychain(dir.path() / "blocked").save("acct", Record{{"password", "hunter2-secret"}}));
  // The sink is removed before captured goes back to null, so no log line can reach a null
  // pointer.
  platform::base::setLogSink(nullptr);
  captured = nullptr;
  EXPECT_NE(log, "") << "the failures are logged";
  EXPECT_EQ(log.find("hunter2"), std::string::npos) << log;
}

}  // namespace
