// Downloads against a loopback server gone wrong: bodies past their bound,
// errors without end, idle time on a virtual clock, and what they leave on
// disk.
#include "platform/net/file_download.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <condition_variable>
#include <fstream>
#include <mutex>
#include <optional>

#include "platform/base/clock.h"
#include "platform/base/run_loop.h"
#include "platform/store/atomic_file.h"
#include "tests/support/fake_http_server.h"
#include "tests/support/test_env.h"

using namespace platform::net;
using hesha::test::FakeHttpServer;
using hesha::test::FakeReply;
namespace fs = std::filesystem;

namespace {

class FileDownloadTest : public hesha::test::MainLoopTest {
 protected:
  void TearDown() override {
    server.releaseAll();
    platform::base::RunLoop::main().runUntilIdle();
    MainLoopTest::TearDown();
  }

  // Starts the download and waits for its completion.
  Error download(DownloadRequest request, FileDownload::Progress progress = nullptr) {
    std::optional<Error> ended;
    FileDownload::start(std::move(request), std::move(progress), [&](const Error& e) { ended = e; });
    EXPECT_TRUE(waitFor([&] { return ended.has_value(); }));
    return ended.value_or(Error::make(error_code::kUnknown, "never ended"));
  }

  static mode_t modeOf(const fs::path& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? st.st_mode & 0777 : 0;
  }

  FakeHttpServer server;
  hesha::test::TempDir dir;
};

// Past its bound a download fails, before the disk fills, and leaves neither
// the target nor a partial file that could pass for a piece of it.
TEST_F(FileDownloadTest, ADownloadPastItsBoundFailsAndLeavesNoFile) {
  constexpr std::int64_t kAnnounced = 64 * 1024;
  auto stream = [](std::uint64_t length) {
    FakeReply r = FakeReply::of(200, "application/octet-stream", "city");
    r.endless = true;
    r.announcedLength = length;
    return r;
  };
  struct Case {
    const char* what;
    std::int64_t maxBytes;  // 0: nothing announced
    FakeReply reply;
  } cases[] = {
      {"a size announced, and a stream without end", kAnnounced, stream(0)},
      {"a size announced, and a length past it", kAnnounced, stream(kAnnounced + 1)},
      {"nothing announced, and a length past the default bound", 0, stream(kDefaultMaxDownloadBytes + 1)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    server.on("/city.pkg", c.reply);
    const fs::path target = dir.path() / "city.pkg";
    DownloadRequest request{server.baseUrl() + "city.pkg", target};
    request.maxBytes = c.maxBytes;
    const Error error = download(request);
    EXPECT_EQ(error.code, error_code::kDataTooLarge) << error.message;
    EXPECT_FALSE(fs::exists(target));
    EXPECT_FALSE(fs::exists(FileDownload::partialPath(target)));
  }
}

// A server that answers with an error and a body without end: the download
// ends with that error, having read no more of the body than a refusal's
// reason takes, and the partial file waits as it was for a later try.
TEST_F(FileDownloadTest, AnErrorWithABodyWithoutEndEndsTheDownload) {
  auto endless = [](int status, std::uint64_t length) {
    FakeReply r = FakeReply::of(status, "text/html", "<p>busy</p>");
    r.endless = true;
    r.announcedLength = length;
    return r;
  };
  struct Case {
    const char* what;
    FakeReply reply;
  } cases[] = {
      {"no length", endless(503, 0)},
      {"a gigabyte announced", endless(404, std::uint64_t{1} << 30)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    server.on("/city.pkg", c.reply);
    const fs::path target = dir.path() / "city.pkg";
    std::ofstream(FileDownload::partialPath(target), std::ios::binary) << "city";
    const Error error = download({server.baseUrl() + "city.pkg", target});
    EXPECT_EQ(error.code, error_code::kBadServerResponse) << error.message;
    EXPECT_EQ(error.status, c.reply.status);
    EXPECT_FALSE(fs::exists(target));
    EXPECT_EQ(platform::store::readWholeFile(FileDownload::partialPath(target)), "city");
  }
}

// The idle time-out counts the time no byte moves, on the download's clock,
// and ends the download when it falls due: a 20 s time-out whose clock moves
// 20 s ends at once, not when 20 s and more have passed on the wall.
TEST_F(FileDownloadTest, TheIdleTimeOutEndsADownloadWhenItFallsDue) {
  const std::string body(40'000, 'p');
  constexpr int kPieces = 4;
  struct Case {
    const char* what;
    int stallAfter;  // the piece after which the clock reaches the time-out; 0: none
    int code;
  } cases[] = {
      {"never idle for the time-out, though longer in all", 0, 0},
      {"idle for the time-out midway", 2, error_code::kTimedOut},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    FakeReply slow = FakeReply::of(200, "application/octet-stream", body);
    slow.pieces = kPieces;
    slow.holdPieces = true;
    server.on("/slow.pkg", slow);
    auto idle = std::make_shared<platform::base::VirtualClock>();
    const fs::path target = dir.path() / "slow.pkg";
    DownloadRequest request{server.baseUrl() + "slow.pkg", target};
    request.resume = false;
    request.timeoutSeconds = 20;
    request.idleClock = idle;

    std::mutex mutex;
    std::condition_variable counted;
    std::int64_t received = 0;
    std::optional<Error> ended;
    FileDownload::start(
        request,
        [&](std::int64_t got, std::int64_t) {
          std::lock_guard lock(mutex);
          received = got;
          counted.notify_all();
        },
        [&](const Error& e) { ended = e; });
    const std::int64_t piece = (static_cast<std::int64_t>(body.size()) + kPieces - 1) / kPieces;
    for (int k = 1; k < kPieces; ++k) {
      ASSERT_TRUE(server.waitForHeld(1));
      std::unique_lock lock(mutex);
      ASSERT_TRUE(counted.wait_for(lock, std::chrono::seconds(10), [&] { return received >= k * piece; }));
      lock.unlock();
      if (k == c.stallAfter) {
        idle->set(idle->now() + 20);
        break;
      }
      idle->set(idle->now() + 19);
      server.releaseOldest();
    }
    ASSERT_TRUE(waitFor([&] { return ended.has_value(); }));
    server.releaseAll();
    EXPECT_EQ(ended->code, c.code) << ended->message;
    if (c.code == 0) {
      EXPECT_EQ(platform::store::readWholeFile(target), body);
    }
  }
}

// What a download writes is the app's alone: the folders it makes on the way
// (0700), the partial file and the target (0600), also where an older build
// left a partial file readable by all.
TEST_F(FileDownloadTest, WhatADownloadWritesIsTheAppsAlone) {
  const std::string body(4096, 'f');
  server.on("/file.pkg", FakeReply::of(200, "application/octet-stream", body));
  // The usual mask, under which a file made without a mode of its own is readable by all.
  const mode_t mask = ::umask(022);
  const fs::path fresh = dir.path() / "a" / "b" / "file.pkg";
  EXPECT_TRUE(download({server.baseUrl() + "file.pkg", fresh}).ok());
  EXPECT_EQ(modeOf(dir.path() / "a"), 0700u);
  EXPECT_EQ(modeOf(dir.path() / "a" / "b"), 0700u);
  EXPECT_EQ(modeOf(fresh), 0600u);

  const fs::path resumed = dir.path() / "resumed.pkg";
  std::ofstream(FileDownload::partialPath(resumed), std::ios::binary) << body.substr(0, 1000);
  fs::permissions(FileDownload::partialPath(resumed), fs::perms(0644));
  EXPECT_TRUE(download({server.baseUrl() + "file.pkg", resumed}).ok());
  EXPECT_EQ(platform::store::readWholeFile(resumed), body);
  EXPECT_EQ(modeOf(resumed), 0600u);
  ::umask(mask);
}

}  // namespace
