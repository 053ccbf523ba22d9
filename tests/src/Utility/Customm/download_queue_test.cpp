/*
 * Tests FileDownloadQueue against a fake HTTP server: two downloads run at once while the rest
 * wait, names and addresses that are unsafe or missing are refused, an interrupted file resumes
 * with a Range request, and a server that ignores Range still yields the right file. A final test
 * checks that cancelling fails every download. The callbacks count outcomes, and waitFor lets the
 * main loop run until a count is reached.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <mutex>
#include <sstream>

#include "platform/base/run_loop.h"
#include "platform/net/file_download.h"
#include "src/Utility/Customm/FileDownloadQueue.h"
#include "tests/src/Utility/Customm/core_test_env.h"
#include "tests/support/fake_http_server.h"

namespace {

using hesha::test::FakeHttpServer;
using hesha::test::FakeReply;

std::string readFile(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// A held reply stays unanswered until the server releases it, which keeps downloads running long
// enough to watch the queue.
FakeReply fileReply(std::string body, bool hold = false) {
  FakeReply r = FakeReply::of(200, "application/octet-stream", std::move(body));
  r.hold = hold;
  return r;
}

class DownloadQueueTest : public hesha::test::CoreTest {
 protected:
  struct Outcome {
    int successes = 0, failures = 0;
  };
  // Returns whether the queue accepted the download. The callbacks capture outcome by reference,
  // so it must live until they have run.
  bool add(FileDownloadQueue& queue, const std::string& name, const std::string& style, const std::string& address,
           Outcome& outcome, FileDownloadQueue::Progress progress = nullptr) {
    return queue.addFileDownOperationWithFileName(
        name, style, address, [&outcome] { ++outcome.successes; }, [&outcome] { ++outcome.failures; },
        std::move(progress));
  }
  FakeHttpServer server;
};

TEST_F(DownloadQueueTest, TwoRunAtOnceTheThirdWaits) {
  for (const char* path : {"/1.zip", "/2.zip", "/3.zip"})
    server.on(path, fileReply(std::string("data of ") + path, true));
  FileDownloadQueue queue;
  Outcome outcome;
  for (int i = 1; i <= 3; ++i)
    ASSERT_TRUE(add(queue, "map" + std::to_string(i), "zip", server.baseUrl() + std::to_string(i) + ".zip", outcome));

  // Both running downloads are held at the server; the third has sent no request yet.
  ASSERT_TRUE(server.waitForHeld(2));
  EXPECT_EQ(server.requestCount(), 2u);
  EXPECT_EQ(queue.runningCount(), 2u);
  EXPECT_EQ(queue.waitingCount(), 1u);

  server.releaseAll();
  // The third starts when the first two have completed on the main loop.
  ASSERT_TRUE(waitFor([&] { return outcome.successes == 2; }));
  ASSERT_TRUE(server.waitForHeld(1));
  server.releaseAll();
  waitFor([&] { return outcome.successes == 3; });
  EXPECT_EQ(outcome.failures, 0);
  EXPECT_EQ(queue.runningCount(), 0u);
  const auto folder = FileDownloadQueue::databaseFilePath();
  // The finished file is named after the name and style, and the partial file is gone.
  EXPECT_EQ(readFile(folder / "map3.zip"), "data of /3.zip");
  EXPECT_FALSE(std::filesystem::exists(folder / "map3.zip.download"));
}

TEST_F(DownloadQueueTest, RefusesNamesThatLeaveTheFolderAndMissingAddresses) {
  FileDownloadQueue queue;
  Outcome outcome;
  struct Case {
    std::string name, style, address;
  } cases[] = {
      {"a/b", "zip", server.baseUrl() + "x"},
      {"..", "zip", server.baseUrl() + "x"},
      {"x", "../../y", server.baseUrl() + "x"},
      {"..hidden", "zip", server.baseUrl() + "x"},
      {"", "zip", server.baseUrl() + "x"},
      {"ok", "zip", ""},
      {"ok", "zip", "(null)"},
  };
  for (const auto& c : cases) EXPECT_FALSE(add(queue, c.name, c.style, c.address, outcome)) << c.name << c.style;
  // Running the main loop shows that a refused download also never calls back later.
  platform::base::RunLoop::main().runUntilIdle();
  EXPECT_EQ(outcome.successes + outcome.failures, 0);
  EXPECT_EQ(server.requestCount(), 0u);
}

TEST_F(DownloadQueueTest, AFailedDownloadResumesWhereItStopped) {
  std::string body;
  for (int i = 0; i < 4000; ++i) body += static_cast<char>('a' + i % 26);
  const auto target = FileDownloadQueue::databaseFilePath() / "city.pkg";
  std::filesystem::create_directories(target.parent_path());

  server.on("/city.pkg", FakeReply::of(404, "text/html", "<html>gone</html>"));
  FileDownloadQueue queue;
  Outcome outcome;
  ASSERT_TRUE(add(queue, "city", "pkg", server.baseUrl() + "city.pkg", outcome));
  waitFor([&] { return outcome.failures == 1; });
  EXPECT_FALSE(std::filesystem::exists(target));
  // An error status fails the download without creating the target, and the error page's body is
  // not kept in the partial file.
  EXPECT_EQ(readFile(platform::net::FileDownload::partialPath(target)), "") << "an error page is not the file";

  // Part of the file arrived earlier: only the rest is asked for.
  std::ofstream(platform::net::FileDownload::partialPath(target), std::ios::binary) << body.substr(0, 1500);
  server.on("/city.pkg", fileReply(body));
  // The progress callback writes these values and the test reads them at the end, so both take the
  // same lock.
  std::mutex m;
  float lastFraction = 0, lastExpected = 0;
  ASSERT_TRUE(add(queue, "city", "pkg", server.baseUrl() + "city.pkg", outcome, [&](float fraction, float expected) {
    std::lock_guard lock(m);
    lastFraction = fraction;
    lastExpected = expected;
  }));
  waitFor([&] { return outcome.successes == 1; });
  // 1500 bytes were already there, so only the rest is asked for.
  EXPECT_EQ(server.lastRequest().header("Range"), "bytes=1500-");
  EXPECT_EQ(readFile(target), body);
  std::lock_guard lock(m);
  EXPECT_FLOAT_EQ(lastFraction, 1.0f);
  // The expected size counts the resumed bytes as well: 1500 already held plus 2500 sent makes
  // 4000.
  EXPECT_FLOAT_EQ(lastExpected, 4000.0f);
}

TEST_F(DownloadQueueTest, AServerThatIgnoresRangeSendsTheWholeFileAgain) {
  std::string body;
  for (int i = 0; i < 3000; ++i) body += static_cast<char>('A' + i % 26);
  const auto target = FileDownloadQueue::databaseFilePath() / "city.pkg";
  std::filesystem::create_directories(target.parent_path());
  // What is already there does not match the server's file: only a restart from zero mends it.
  std::ofstream(platform::net::FileDownload::partialPath(target), std::ios::binary) << std::string(1200, '#');
  FakeReply whole = fileReply(body);
  whole.ignoreRange = true;
  server.on("/city.pkg", whole);
  FileDownloadQueue queue;
  Outcome outcome;
  ASSERT_TRUE(add(queue, "city", "pkg", server.baseUrl() + "city.pkg", outcome));
  waitFor([&] { return outcome.successes + outcome.failures == 1; });
  EXPECT_EQ(outcome.successes, 1) << "one attempt is enough";
  EXPECT_EQ(server.requestCount(), 1u);
  // The request still asks to resume at byte 1200, but the whole file comes back and must replace
  // the 1200 stale bytes within that single request.
  EXPECT_EQ(server.lastRequest().header("Range"), "bytes=1200-");
  EXPECT_EQ(readFile(target), body);
}

TEST_F(DownloadQueueTest, CancelAllFailsRunningAndWaitingDownloads) {
  for (const char* path : {"/a", "/b", "/c"}) server.on(path, fileReply("x", true));
  FileDownloadQueue queue;
  Outcome outcome;
  for (const char* name : {"a", "b", "c"}) ASSERT_TRUE(add(queue, name, "bin", server.baseUrl() + name, outcome));
  ASSERT_TRUE(server.waitForHeld(2));
  // Cancels while two downloads are held and one waits; all three must report failure.
  queue.cancelAllDownLoad();
  waitFor([&] { return outcome.failures == 3; });
  // The held replies are released after the cancel so the server's pending requests can finish.
  server.releaseAll();
  EXPECT_EQ(outcome.successes, 0);
  EXPECT_EQ(queue.runningCount() + queue.waitingCount(), 0u);
}

}  // namespace
