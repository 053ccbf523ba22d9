// The atomic writer's temporary files and their sweeps, and the append-only
// line files: what a writer cut off mid-write leaves, and what readers and the
// next writer make of it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/store/append_log.h"
#include "platform/store/atomic_file.h"
#include "platform/store/keychain.h"
#include "platform/store/sandbox.h"
#include "platform/store/user_defaults.h"
#include "tests/support/test_env.h"

// Every sync to disk this test program asks for (data only or not), with
// the file it was of as it stood then. Defined here, these take the place of
// the C library's for the whole program, and pass each call on to the system.
namespace {
struct Sync {
  dev_t device;
  ino_t inode;
  off_t size;
};
std::mutex syncsMutex;
std::vector<Sync> syncsSeen;

int recordSync(int fd, long call) {
  struct stat st {};
  if (::fstat(fd, &st) == 0) {
    std::lock_guard lock(syncsMutex);
    syncsSeen.push_back({st.st_dev, st.st_ino, st.st_size});
  }
  return int(::syscall(call, fd));
}

std::vector<Sync> syncs() {
  std::lock_guard lock(syncsMutex);
  return syncsSeen;
}
}  // namespace

extern "C" int fdatasync(int fd) { return recordSync(fd, SYS_fdatasync); }
extern "C" int fsync(int fd) { return recordSync(fd, SYS_fsync); }

namespace {

namespace fs = std::filesystem;
using namespace platform::store;

void put(const fs::path& p, const std::string& bytes) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << bytes;
}

std::set<std::string> namesIn(const fs::path& folder) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename().string());
  return names;
}

// A temporary whose writer is still at work: open and locked, as the writer holds it.
class HeldFile {
 public:
  explicit HeldFile(const fs::path& p) : fd_(::open(p.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600)) {
    EXPECT_GE(fd_, 0);
    EXPECT_EQ(::flock(fd_, LOCK_EX), 0);
  }
  ~HeldFile() { ::close(fd_); }

 private:
  int fd_;
};

TEST(AtomicFile, TemporaryNamesAreTheTargetAndSixLettersOrDigits) {
  struct Case {
    const char* name;
    bool temporary;
  } cases[] = {
      {"a.plist.tmp-Ab12Cd", true},
      {"a.plist.tmp-Ab12C", false},
      {"a.plist.tmp-Ab12Cde", false},
      {"a.plist.tmp-Ab 2Cd", false},
      {"a.plist.tmp-../x/", false},
      {"b.plist.tmp-Ab12Cd", false},
      {"a.plist", false},
      {"xa.plist.tmp-Ab12Cd", false},
      {"a.plist.TMP-Ab12Cd", false},
  };
  for (const auto& c : cases) EXPECT_EQ(isTemporaryOf(c.name, "a.plist"), c.temporary) << c.name;
}

// Only unheld regular files of the file's own pattern go: never a link (nor
// what it points at), a folder, another file's temporary or a live writer's.
TEST(AtomicFile, SweepTakesOnlyTheFilesOwnAbandonedTemporaries) {
  hesha::test::TempDir dir;
  const fs::path target = dir.path() / "a.plist";
  const fs::path elsewhere = dir.path() / "elsewhere" / "precious";
  put(target, "kept");
  put(target.string() + ".tmp-Orphan", "half");
  put(target.string() + ".tmp-Other1", "half");
  put(dir.path() / "b.plist.tmp-Orphan", "another file's");
  put(target.string() + ".tmp-short", "not ours");
  put(elsewhere, "must stay");
  fs::create_symlink(elsewhere, target.string() + ".tmp-Link01");
  fs::create_directory(target.string() + ".tmp-Dir001");
  HeldFile live(target.string() + ".tmp-Live01");

  EXPECT_EQ(removeStaleTemporaries(target), 2);
  EXPECT_EQ(namesIn(dir.path()),
            (std::set<std::string>{"a.plist", "a.plist.tmp-Dir001", "a.plist.tmp-Link01", "a.plist.tmp-Live01",
                                   "a.plist.tmp-short", "b.plist.tmp-Orphan", "elsewhere"}));
  EXPECT_EQ(readWholeFile(elsewhere), "must stay");
  EXPECT_EQ(readWholeFile(target), "kept");
}

TEST(AtomicFile, AWriteRemovesWhatEarlierWritesOfItsFileLeft) {
  hesha::test::TempDir dir;
  const fs::path target = dir.path() / "state.json";
  put(target.string() + ".tmp-Orphan", "{\"half");
  put(dir.path() / "other.json.tmp-Orphan", "{\"half");
  ASSERT_TRUE(writeFileAtomically(target, "{}"));
  EXPECT_EQ(namesIn(dir.path()), (std::set<std::string>{"state.json", "other.json.tmp-Orphan"}));
}

// Sweeps racing writes of one file: no write loses its temporary to a sweep,
// and the file is always one write's bytes whole.
TEST(AtomicFile, SweepsNeverTakeALiveWritersTemporary) {
  hesha::test::TempDir dir;
  const fs::path target = dir.path() / "shared.json";
  constexpr int kWrites = 60;
  std::atomic<int> writing{2}, failed{0};
  auto writer = [&](char mark) {
    for (int i = 0; i < kWrites; ++i)
      if (!writeFileAtomically(target, std::string(8192, mark))) ++failed;
    --writing;
  };
  std::thread a(writer, 'a'), b(writer, 'b');
  int torn = 0;
  while (writing > 0) {
    removeStaleTemporaries(target);
    if (auto bytes = readWholeFile(target);
        bytes && *bytes != std::string(8192, 'a') && *bytes != std::string(8192, 'b'))
      ++torn;
  }
  a.join();
  b.join();
  EXPECT_EQ(failed, 0);
  EXPECT_EQ(torn, 0);
  EXPECT_EQ(namesIn(dir.path()), std::set<std::string>{"shared.json"});
}

// The owners of atomically written files clear what interrupted writes left
// when they open them: the sandbox's folders once a run, user defaults their
// file, a keychain its item files.
TEST(AtomicFile, OwnersRemoveAbandonedTemporariesWhenTheyOpen) {
  hesha::test::TempDir dir;
  Sandbox::setRoot(dir.path());
  const fs::path documents = dir.path() / "Documents";
  put(documents / "history.plist.tmp-Orphan", "half");
  put(documents / "notes.txt", "the user's");
  put(dir.path() / "keychain" / "0123.item.tmp-Orphan", "half");
  put(dir.path() / "keychain" / "0123.item", "{}");
  put(dir.path() / "keychain" / "notes.txt.tmp-Abcdef", "not an item's");
  put(dir.path() / "prefs" / "defaults.json.tmp-Orphan", "half");
  put(dir.path() / "prefs" / "other.json.tmp-Orphan", "not the defaults'");

  EXPECT_EQ(Sandbox::documents(), documents);
  EXPECT_EQ(namesIn(documents), std::set<std::string>{"notes.txt"});

  Keychain keychain(dir.path() / "keychain");
  EXPECT_EQ(namesIn(dir.path() / "keychain"), (std::set<std::string>{"0123.item", "notes.txt.tmp-Abcdef"}));
  UserDefaults defaults(dir.path() / "prefs" / "defaults.json");
  EXPECT_EQ(namesIn(dir.path() / "prefs"), std::set<std::string>{"other.json.tmp-Orphan"});
  Sandbox::setRoot({});
}

// ---- append-only line files ------------------------------------------------------

// What an append makes of the file an earlier append may have been cut off in.
TEST(AppendLog, TornTailsAreNeverReadAndTheNextAppendCutsThemOff) {
  const std::string longTorn(10000, 'x');  // past the backward scan's first block
  struct Case {
    const char* what;
    std::string before;
    std::vector<std::string> readBefore;
    std::string after;
  } cases[] = {
      {"no file", "", {}, "new\n"},
      {"whole lines", "a\nb\n", {"a", "b"}, "a\nb\nnew\n"},
      {"a torn line after whole ones", "a\n{\"to\":\"b", {"a"}, "a\nnew\n"},
      {"only a torn line", "{\"to\"", {}, "new\n"},
      {"a long torn line", "a\n" + longTorn, {"a"}, "a\nnew\n"},
      {"a long torn line alone", longTorn, {}, "new\n"},
      {"a long whole line", longTorn + "\n", {longTorn}, longTorn + "\nnew\n"},
      {"an empty line", "a\n\n", {"a", ""}, "a\n\nnew\n"},
  };
  for (const auto& c : cases) {
    hesha::test::TempDir dir;
    const fs::path file = dir.path() / "log" / "lines.jsonl";
    if (!c.before.empty()) put(file, c.before);
    EXPECT_EQ(readLines(file), c.readBefore) << c.what;
    ASSERT_TRUE(appendLine(file, "new")) << c.what;
    EXPECT_EQ(readWholeFile(file), c.after) << c.what;
  }
}

// Text that would leave a line without its newline is refused whole: an
// unfinished line would run into the next append's first.
TEST(AppendLog, ALineWithANewlineTextWithoutAFinalOneOrAnUnwritableFileAddsNothing) {
  hesha::test::TempDir dir;
  const fs::path file = dir.path() / "lines.jsonl";
  ASSERT_TRUE(appendLine(file, "a"));
  EXPECT_FALSE(appendLine(file, "b\nc"));
  for (const std::string_view text : {"b\nc", "b", ""}) EXPECT_FALSE(appendLines(file, text)) << text;
  EXPECT_FALSE(appendLine(dir.path(), "a folder"));
  fs::create_symlink(file, dir.path() / "link.jsonl");
  EXPECT_FALSE(appendLine(dir.path() / "link.jsonl", "through a link"));
  EXPECT_EQ(readWholeFile(file), std::string("a\n"));
  ASSERT_TRUE(appendLines(file, "b\nc\n"));
  EXPECT_EQ(readLines(file), (std::vector<std::string>{"a", "b", "c"}));
  struct stat st {};
  ASSERT_EQ(::stat(file.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

// An append has its lines on the disk before it answers: the file is synced
// after they are written, holding them.
TEST(AppendLog, AnAppendIsSyncedWithItsLinesBeforeItAnswers) {
  hesha::test::TempDir dir;
  const fs::path file = dir.path() / "log" / "lines.jsonl";
  for (const std::string_view text : {"a\n", "b\nc\n"}) {
    const std::size_t before = syncs().size();
    ASSERT_TRUE(appendLines(file, text));
    struct stat st {};
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    const auto after = syncs();
    const bool synced = std::any_of(after.begin() + std::ptrdiff_t(before), after.end(), [&](const Sync& s) {
      return s.device == st.st_dev && s.inode == st.st_ino && s.size == st.st_size;
    });
    EXPECT_TRUE(synced) << text;
  }
}

// Appends from two threads take turns: every line arrives whole, once.
TEST(AppendLog, ConcurrentAppendsStayWholeLines) {
  hesha::test::TempDir dir;
  const fs::path file = dir.path() / "lines.jsonl";
  auto line = [](char mark, int i) { return std::string(1, mark) + std::to_string(i) + std::string(6000, mark); };
  auto appender = [&](char mark) {
    for (int i = 0; i < 50; ++i) EXPECT_TRUE(appendLine(file, line(mark, i)));
  };
  std::thread a(appender, 'a'), b(appender, 'b');
  a.join();
  b.join();
  std::multiset<std::string> read, expected;
  for (const auto& l : readLines(file)) read.insert(l);
  for (int i = 0; i < 50; ++i) expected.insert({line('a', i), line('b', i)});
  EXPECT_EQ(read, expected);
}

}  // namespace
