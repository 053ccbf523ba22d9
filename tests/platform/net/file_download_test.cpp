// Downloads against a loopback server gone wrong.
#include "platform/net/file_download.h"

#include <gtest/gtest.h>

#include <optional>

#include "platform/base/run_loop.h"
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

}  // namespace
