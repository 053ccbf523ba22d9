// A cancel and a completion landing at the same instant on two threads. The
// reply is held by the server until a second thread lets it go while the main
// thread cancels, a little later each round, so that over the rounds the
// cancel falls before, during and after the worker's completion. Whichever
// wins, each request ends exactly once, on the main loop, either with its
// reply or as cancelled with nothing. Under ThreadSanitizer this is also the
// test of the state the two threads share.
#include <gtest/gtest.h>

#include <atomic>
#include <latch>
#include <nlohmann/json.hpp>
#include <thread>
#include <vector>

#include "platform/base/run_loop.h"
#include "platform/net/file_download.h"
#include "platform/net/http_client.h"
#include "tests/support/fake_http_server.h"
#include "tests/support/test_env.h"

using namespace platform::net;
using hesha::test::FakeHttpServer;
using hesha::test::FakeReply;
using platform::base::RunLoop;

namespace {

constexpr int kRounds = 200;

// Lets `release` run on a second thread while the calling thread runs
// `cancel`, both starting together. In odd rounds the cancel first waits for
// `arriving` (the reply's bytes reaching the worker, set by a progress
// callback), so that it lands between the last byte and the worker's
// completion; then it waits a few yields more, a different number each round.
void race(int round, const std::atomic<bool>& arriving, const std::function<void()>& release,
          const std::function<void()>& cancel) {
  std::latch start(2);
  std::thread other([&] {
    start.arrive_and_wait();
    release();
  });
  start.arrive_and_wait();
  if (round % 2)
    for (int k = 0; k < 10'000'000 && !arriving; ++k) std::this_thread::yield();
  for (int k = 0; k < (round / 2) % 16 * 8; ++k) std::this_thread::yield();
  cancel();
  other.join();
}

// What each round's completion saw; completions run on the main thread only.
struct Ending {
  int calls = 0;
  bool onMainThread = false;
  int code = 0;
  std::string body;  // the reply's record or bytes, "" when there were none
};

class CancelRaceTest : public hesha::test::MainLoopTest {
 protected:
  void TearDown() override {
    RunLoop::main().reset();
    MainLoopTest::TearDown();
  }
  // Every round ended once, with the reply or as cancelled.
  void expectEachEndedOnce(const std::vector<Ending>& endings, const std::string& reply) {
    int cancelled = 0;
    for (size_t i = 0; i < endings.size(); ++i) {
      SCOPED_TRACE("round " + std::to_string(i));
      const Ending& e = endings[i];
      EXPECT_EQ(e.calls, 1);
      EXPECT_TRUE(e.onMainThread);
      if (e.code == error_code::kCancelled) {
        ++cancelled;
        EXPECT_EQ(e.body, "");
      } else {
        EXPECT_EQ(e.code, 0);
        EXPECT_EQ(e.body, reply);
      }
    }
    // How the rounds fell, for the record (the split depends on the machine).
    RecordProperty("cancelled", cancelled);
    RecordProperty("answered", static_cast<int>(endings.size()) - cancelled);
  }
  FakeHttpServer server;
};

TEST_F(CancelRaceTest, HttpCancelAllAgainstTheReplyEndsEachRequestOnce) {
  const std::string body = R"({"n":7})";
  FakeReply redirect = FakeReply::of(302, "text/html", "moved");
  redirect.headers = {{"Location", "/plain"}};
  server.on("/plain", FakeReply::json(body));

  struct Case {
    const char* what;
    const char* path;
    FakeReply reply;
    bool data;  // a raw-bytes request rather than a JSON one
  } cases[] = {
      {"a JSON reply", "/json", FakeReply::json(body), false},
      {"raw bytes", "/bytes", FakeReply::of(200, "application/octet-stream", body), true},
      {"a redirect the worker follows", "/hop", redirect, false},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.what);
    c.reply.hold = true;
    server.on(c.path, c.reply);
    auto client = std::make_shared<HttpClient>(server.baseUrl());
    std::vector<Ending> endings(kRounds);
    // Outside the rounds: a cancelled call's last progress report may come late.
    std::atomic<bool> arriving{false};
    for (int round = 0; round < kRounds; ++round) {
      Ending& e = endings[round];
      arriving = false;
      RequestOptions options;
      options.progress = [&arriving](double, double) { arriving = true; };
      auto note = [&e](int code, std::string got) {
        ++e.calls;
        e.onMainThread = RunLoop::main().isMainThread();
        e.code = code;
        e.body = std::move(got);
      };
      if (c.data)
        client->getData(
            c.path, [note](const DataResponse& r) { note(r.error.code, r.data); }, options);
      else
        client->post(
            c.path, {}, [note](const Response& r) { note(r.error.code, r.hasBody ? r.json().dump() : ""); }, options);
      ASSERT_TRUE(server.waitForHeld(1));
      race(
          round, arriving, [&] { server.releaseOldest(); }, [&] { client->cancelAll(); });
      ASSERT_TRUE(waitFor([&] { return e.calls > 0; }));
      EXPECT_EQ(client->requestsInFlight(), 0u);
    }
    // Once the worker has stopped, nothing of any round can still be on its way.
    client.reset();
    RunLoop::main().runUntilIdle();
    expectEachEndedOnce(endings, body);
  }
}

TEST_F(CancelRaceTest, DownloadCancelAgainstTheLastByteEndsOnceAndNeverLeavesHalfAFile) {
  const std::string bytes(4096, 'k');
  FakeReply file = FakeReply::of(200, "application/octet-stream", bytes);
  file.hold = true;
  server.on("/city.pkg", file);
  hesha::test::TempDir dir;
  const auto target = dir.path() / "city.pkg";

  std::vector<Ending> endings(kRounds);
  std::atomic<bool> arriving{false};
  auto download = [&](Ending& e) {
    DownloadRequest request{server.baseUrl() + "city.pkg", target};
    request.resume = false;  // each round from the start: a kept whole part would meet a 416
    arriving = false;
    auto progress = [&arriving](int64_t, int64_t) { arriving = true; };
    return FileDownload::start(std::move(request), progress, [&e](const Error& error) {
      ++e.calls;
      e.onMainThread = RunLoop::main().isMainThread();
      e.code = error.code;
    });
  };
  for (int round = 0; round < kRounds; ++round) {
    Ending& e = endings[round];
    auto handle = download(e);
    ASSERT_TRUE(server.waitForHeld(1));
    race(
        round, arriving, [&] { server.releaseOldest(); }, [&] { handle->cancel(); });
    ASSERT_TRUE(waitFor([&] { return e.calls > 0; }));
    if (e.code == 0) e.body = bytes;
    if (std::filesystem::exists(target)) {
      EXPECT_EQ(std::filesystem::file_size(target), bytes.size()) << "round " << round;
    }
  }
  // A last download of the same target waits for every earlier transfer to
  // let go of the partial file, and each delivers before it does.
  Ending last;
  download(last);
  ASSERT_TRUE(server.waitForHeld(1));
  server.releaseAll();
  ASSERT_TRUE(waitFor([&] { return last.calls > 0; }));
  RunLoop::main().runUntilIdle();
  EXPECT_EQ(last.code, 0);
  EXPECT_EQ(std::filesystem::file_size(target), bytes.size());
  EXPECT_FALSE(std::filesystem::exists(FileDownload::partialPath(target)));
  expectEachEndedOnce(endings, bytes);
}

}  // namespace
