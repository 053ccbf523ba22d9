/*
 * Checks the sandbox folders and user defaults under a temporary root that the fixture sets before
 * each test. Sandbox folders are made on first request with owner-only modes, and files written
 * through the store end up 0600. A root or bundle set explicitly beats the environment, and
 * clearing the root falls back to it. User defaults are checked for reading back typed values from
 * a fresh object on the same file, for answering nothing for absent keys or other kinds, for
 * starting empty on a damaged file, and for sharing one standard instance per root.
 */
#include <gtest/gtest.h>
#include <stdlib.h>

#include <fstream>
#include <nlohmann/json.hpp>

#include "platform/store/database.h"
#include "platform/store/plist.h"
#include "platform/store/sandbox.h"
#include "platform/store/user_defaults.h"
#include "tests/support/test_env.h"

namespace {

namespace fs = std::filesystem;
using platform::base::Record;
using platform::store::Sandbox;
using platform::store::UserDefaults;

class SandboxTest : public ::testing::Test {
 protected:
  void SetUp() override { Sandbox::setRoot(dir.path()); }
  // Both overrides are cleared after each test, so later tests fall back to the environment's root
  // and bundle.
  void TearDown() override {
    Sandbox::setRoot({});
    Sandbox::setBundle({});
  }
  hesha::test::TempDir dir;
};

TEST_F(SandboxTest, FoldersLiveUnderTheRootAndAreMadeOnDemand) {
  // Nothing exists right after setRoot; each accessor makes its folder when called.
  EXPECT_FALSE(fs::exists(dir.path() / "Documents"));
  struct Case {
    fs::path got, expected;
  } cases[] = {
      {Sandbox::documents(), dir.path() / "Documents"},
      {Sandbox::caches(), dir.path() / "Library" / "Caches"},
      {Sandbox::preferences(), dir.path() / "Library" / "Preferences"},
      {Sandbox::tmp(), dir.path() / "tmp"},
      {Sandbox::keychain(), dir.path() / "keychain"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.got, c.expected);
    EXPECT_TRUE(fs::is_directory(c.got)) << c.got;
  }
}

TEST_F(SandboxTest, FoldersAndFilesAreTheAppsAlone) {
  auto mode = [](const fs::path& p) { return static_cast<unsigned>(fs::status(p).permissions() & fs::perms::all); };
  const fs::path root = dir.path() / "fresh";
  // Documents, and with it the new root, is made here with the process's default mode, and
  // Documents is then widened to 0755. The 0700 checks below therefore show that the sandbox
  // narrows folders that already exist.
  Sandbox::setRoot(root);
  fs::create_directories(root / "Documents");
  fs::permissions(root / "Documents", fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                          fs::perms::others_read | fs::perms::others_exec);  // made wide earlier
  for (const fs::path& folder : {Sandbox::documents(), Sandbox::caches(), Sandbox::preferences(), Sandbox::tmp(),
                                 Sandbox::keychain(), root, root / "Library"})
    EXPECT_EQ(mode(folder), 0700u) << folder;

  // A plist, a defaults file and a new database are each made through the store. An existing
  // database file left at 0644 is narrowed to 0600 when opened.
  ASSERT_TRUE(platform::store::writePlist(Sandbox::documents() / "MainPage.plist", Record{{"a", 1}}));
  auto defaults = UserDefaults::standard();
  defaults->setText("k", "v");
  defaults->synchronize();
  auto db = platform::store::Database::open(Sandbox::documents() / "localCacheDatabase.sqlite3");
  ASSERT_TRUE(db);
  std::ofstream(Sandbox::documents() / "old.sqlite3") << "";
  fs::permissions(Sandbox::documents() / "old.sqlite3",
                  fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read);
  EXPECT_TRUE(platform::store::Database::open(Sandbox::documents() / "old.sqlite3"));
  for (const fs::path& file :
       {Sandbox::documents() / "MainPage.plist", Sandbox::documents() / "localCacheDatabase.sqlite3",
        Sandbox::documents() / "old.sqlite3"})
    EXPECT_EQ(mode(file), 0600u) << file;
  // Every entry the defaults left under Preferences must be 0600.
  for (const auto& entry : fs::recursive_directory_iterator(Sandbox::preferences()))
    EXPECT_EQ(mode(entry.path()), 0600u) << entry.path();
}

TEST_F(SandboxTest, RootAndBundleComeFromTheEnvironmentUnlessSet) {
  hesha::test::TempDir other;
  // The value is copied, because setenv can invalidate the pointer getenv returned. It is put back
  // afterwards, or unset if it was absent.
  const char* previous = std::getenv("HESHA_SANDBOX");
  std::string saved = previous ? previous : "";
  ::setenv("HESHA_SANDBOX", other.path().c_str(), 1);
  EXPECT_EQ(Sandbox::root(), dir.path()) << "a set root wins";
  // With the set root cleared, the root comes from the environment variable just set.
  Sandbox::setRoot({});
  EXPECT_EQ(Sandbox::documents(), other.path() / "Documents");
  previous ? ::setenv("HESHA_SANDBOX", saved.c_str(), 1) : ::unsetenv("HESHA_SANDBOX");

  // The test runner points HESHA_RESOURCES at the project's resources.
  EXPECT_EQ(Sandbox::bundle(), hesha::test::resourcesDir());
  Sandbox::setBundle(other.path());
  EXPECT_EQ(Sandbox::bundle(), other.path());
}

TEST_F(SandboxTest, UserDefaultsKeepTypedValuesAcrossAReopen) {
  auto defaults = UserDefaults::standard();
  EXPECT_EQ(defaults->file().parent_path(), dir.path() / "Library" / "Preferences");
  defaults->setText("city", "禾沙");
  defaults->setInteger("count", -7);
  defaults->setDouble("ratio", 0.25);
  defaults->setBool("pushOff", true);
  defaults->setRecord("launcher", Record{{"items", {"bus", "trip"}}, {"page", 2}});
  defaults->setText("gone", "soon");
  defaults->remove("gone");
  defaults->setInteger("changed", 1);
  defaults->setInteger("changed", 2);

  // A new object on the same file reads back every kind with no synchronize call in between. Only
  // the last state is kept: the removed key is absent and the overwritten integer reads 2.
  UserDefaults reopened(defaults->file());
  EXPECT_EQ(reopened.text("city"), "禾沙");
  EXPECT_EQ(reopened.integer("count"), -7);
  EXPECT_EQ(reopened.number("ratio"), 0.25);
  EXPECT_EQ(reopened.flag("pushOff"), true);
  EXPECT_EQ(reopened.record("launcher"), (Record{{"items", {"bus", "trip"}}, {"page", 2}}));
  EXPECT_EQ(reopened.integer("changed"), 2);
  EXPECT_FALSE(reopened.contains("gone"));
  EXPECT_TRUE(reopened.synchronize());
}

TEST_F(SandboxTest, UserDefaultsAnswerNothingForAbsentKeysAndOtherKinds) {
  UserDefaults defaults(dir.file("d.json"));
  defaults.setText("text", "12");
  defaults.setDouble("real", 2.75);
  defaults.setInteger("int", 3);
  defaults.setRecord("null", nullptr);  // null removes: nothing is stored
  EXPECT_FALSE(defaults.integer("text")) << "no parsing of texts";
  // An integer is not a flag and does not read as text; only the number kinds cross over.
  EXPECT_FALSE(defaults.flag("int"));
  EXPECT_FALSE(defaults.text("int"));
  EXPECT_EQ(defaults.integer("real"), 2) << "a real read as integer drops its fraction";
  EXPECT_EQ(defaults.number("int"), 3.0);
  EXPECT_FALSE(defaults.record("missing"));
  EXPECT_FALSE(defaults.contains("null"));
}

TEST_F(SandboxTest, DamagedDefaultsFileStartsEmptyAndIsRewritten) {
  // The JSON is cut off after the first key's colon.
  std::ofstream(dir.file("d.json")) << "{\"cut\": ";
  UserDefaults defaults(dir.file("d.json"));
  EXPECT_FALSE(defaults.contains("cut"));
  defaults.setBool("fresh", false);
  // A fresh object reads the new value, so the damaged content was replaced by a readable file.
  EXPECT_EQ(UserDefaults(dir.file("d.json")).flag("fresh"), false);
}

TEST_F(SandboxTest, StandardDefaultsFollowTheSandboxRoot) {
  auto first = UserDefaults::standard();
  first->setText("k", "first");
  EXPECT_EQ(UserDefaults::standard(), first) << "one shared instance per root";
  hesha::test::TempDir other;
  // Under another root the store has none of the first root's keys, and switching back finds
  // "first" again.
  Sandbox::setRoot(other.path());
  EXPECT_FALSE(UserDefaults::standard()->contains("k"));
  Sandbox::setRoot(dir.path());
  EXPECT_EQ(UserDefaults::standard()->text("k"), "first");
}

}  // namespace
