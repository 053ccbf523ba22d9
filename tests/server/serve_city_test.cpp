// Serving a city one builds, as server/README.md tells it: the package
// builder's program turns an OpenStreetMap file into a package in a folder,
// and the server's program serves that folder.
#include <fmt/core.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/base/record.h"
#include "platform/crypto/crypto.h"
#include "platform/store/plist.h"
#include "tests/server/geo_fixtures.h"
#include "tests/support/child_process.h"
#include "tests/support/test_env.h"

namespace {

using platform::base::Record;
namespace fs = std::filesystem;

using hesha::test::Child;
using hesha::test::ChildEnding;
using hesha::test::runChild;
using namespace std::chrono_literals;

// Building a small city or refusing an argument takes well under a second; a
// program still running at this bound has hung.
constexpr auto kBound = 60s;

// hesha-citysim running in a process of its own until the test ends.
class ServerProcess {
 public:
  explicit ServerProcess(std::vector<std::string> args) : child_(withProgram(std::move(args))) {
    // A line it prints names the port it took.
    while (auto line = child_.readLine(kBound))
      if (std::sscanf(line->c_str(), "listening on 127.0.0.1:%d", &port_) == 1) break;
  }

  int port() const { return port_; }
  // SIGTERM, then how it ended.
  ChildEnding stop() { return child_.stop(SIGTERM, kBound); }

 private:
  static std::vector<std::string> withProgram(std::vector<std::string> args) {
    args.insert(args.begin(), HESHA_CITYSIM_PROGRAM);
    return args;
  }
  Child child_;
  int port_ = 0;
};

TEST(ServeBuiltCityTest, APackageBuiltIntoAFolderIsServedFromIt) {
  hesha::test::TempDir dir;
  const fs::path osm = dir.path() / "transit.osm", maps = dir.path() / "maps";
  std::ofstream(osm) << hesha::test::geo::kTransitOsm;
  fs::create_directories(maps);

  // The builder refuses a folder for its input, and says so.
  ChildEnding folder = runChild({HESHA_CITYPACK_PROGRAM, "--in", dir.path().string(), "--out",
                                 (dir.path() / "x.citypack").string(), "--code", "x", "--name", "x", "--province", "x"},
                                kBound);
  EXPECT_EQ(folder.exitCode, 1) << folder.describe();
  EXPECT_NE(folder.output.find("is a directory"), std::string::npos) << folder.output;

  ChildEnding built = runChild({HESHA_CITYPACK_PROGRAM, "--in", osm.string(), "--out",
                                (maps / "huancheng.citypack").string(), "--code", "huancheng", "--name", "换乘市",
                                "--province", "测试省"},
                               kBound);
  ASSERT_TRUE(built.succeeded()) << built.describe();

  // A packages folder that is not there is refused before the server starts.
  ChildEnding missing =
      runChild({HESHA_CITYSIM_PROGRAM, "--port", "0", "--maps", (dir.path() / "absent").string()}, kBound);
  EXPECT_EQ(missing.exitCode, 1) << missing.describe();
  EXPECT_NE(missing.output.find("absent"), std::string::npos) << missing.output;

  ServerProcess server({"--port", "0", "--maps", maps.string(), "--data", (dir.path() / "state").string()});
  ASSERT_GT(server.port(), 0) << server.stop().describe();
  Record config = *platform::store::readPlist(hesha::test::resourcesDir() / "LocalCfg.plist");
  const std::string key = platform::base::textOf(config, "MapSdk_Formal_Key");
  httplib::Client client("127.0.0.1", server.port());
  auto get = [&](const std::string& path, const httplib::Headers& headers = {}) {
    auto reply = client.Get(("/geo/" + path + (path.find('?') == std::string::npos ? "?" : "&") + "key=" + key).c_str(),
                            headers);
    return reply ? *reply : httplib::Response{};
  };

  Record catalogue = Record::parse(get("offline/catalogue").body, nullptr, false);
  ASSERT_EQ(catalogue["provinces"].size(), 1u) << catalogue.dump();
  ASSERT_EQ(catalogue["provinces"][0]["cities"].size(), 1u) << catalogue.dump();
  Record city = catalogue["provinces"][0]["cities"][0];
  EXPECT_EQ(city["name"], "换乘市");

  Record route = Record::parse(get("route/walking?origin=122.0,31.0&destination=122.03,31.005").body, nullptr, false);
  EXPECT_EQ(route["status"], 1) << route.dump();
  EXPECT_FALSE(route["route"]["paths"].empty()) << route.dump();
  Record lines = Record::parse(get("busline?keywords=1路").body, nullptr, false);
  EXPECT_FALSE(lines["buslines"].empty()) << lines.dump();

  // A download cut short and resumed from where it stopped adds up to the catalogue's file.
  const std::size_t size = city["size"].get<std::size_t>(), half = size / 2;
  auto first = get("offline/package?code=huancheng", httplib::Headers{{"Range", fmt::format("bytes=0-{}", half - 1)}});
  auto rest = get("offline/package?code=huancheng", httplib::Headers{{"Range", fmt::format("bytes={}-", half)}});
  EXPECT_EQ(first.status, 206);
  EXPECT_EQ(rest.status, 206);
  EXPECT_EQ(first.body.size() + rest.body.size(), size);
  EXPECT_EQ(platform::crypto::sha256Hex(first.body + rest.body), city["sha256"]);

  ChildEnding stopped = server.stop();
  EXPECT_TRUE(stopped.succeeded()) << stopped.describe();
}

// A helper call, given `outer` to return on a thread of its own: a helper that
// lost its own bound fails the test here instead of hanging it. Past `outer`
// the child's group is killed so that the call can return after all.
ChildEnding withinOuterBound(pid_t pid, const std::function<ChildEnding()>& call, const char* fault,
                             std::chrono::seconds outer = 30s) {
  struct Outcome {
    std::mutex mutex;
    std::condition_variable returned;
    std::optional<ChildEnding> ending;
  };
  auto outcome = std::make_shared<Outcome>();
  std::thread helper([&call, outcome] {
    ChildEnding ending = call();
    std::lock_guard lock(outcome->mutex);
    outcome->ending = std::move(ending);
    outcome->returned.notify_all();
  });
  std::unique_lock lock(outcome->mutex);
  auto done = [&] { return outcome->ending.has_value(); };
  if (!outcome->returned.wait_for(lock, outer, done)) {
    ADD_FAILURE() << "the helper was still waiting " << outer.count() << " s on: " << fault;
    ::kill(-pid, SIGKILL);
    ::kill(pid, SIGKILL);
    if (!outcome->returned.wait_for(lock, 4 * outer, done)) {
      std::fprintf(stderr, "the helper never returned: %s\n", fault);
      std::_Exit(1);
    }
  }
  lock.unlock();
  helper.join();
  return std::move(*outcome->ending);
}

// Whether a process (not a child of ours) has ended within `bound`; a killed one ends at once.
bool endsWithin(pid_t pid, std::chrono::milliseconds bound) {
  const int fd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
  if (fd < 0) return errno == ESRCH;
  pollfd p{fd, POLLIN, 0};
  const bool ended = ::poll(&p, 1, static_cast<int>(bound.count())) == 1;
  ::close(fd);
  return ended;
}

// A program that hangs or never starts fails the test that ran it, saying
// which, rather than holding the suite until ctest gives up on it.
TEST(ServeBuiltCityTest, AProgramThatNeverEndsOrNeverStartsFailsAndSaysSo) {
  hesha::test::TempDir dir;
  Child server({HESHA_CITYSIM_PROGRAM, "--port", "0", "--data", (dir.path() / "state").string()});
  ASSERT_TRUE(server.started());
  ChildEnding serving = withinOuterBound(
      server.pid(), [&] { return server.wait(300ms); }, "it lost its own bound");
  EXPECT_TRUE(serving.started);
  EXPECT_TRUE(serving.timedOut);
  EXPECT_FALSE(serving.succeeded());
  EXPECT_NE(serving.describe().find("still running at its time bound"), std::string::npos) << serving.describe();

  ChildEnding absent = runChild({(dir.path() / "no-such-program").string()}, kBound);
  EXPECT_FALSE(absent.started);
  EXPECT_FALSE(absent.succeeded());
  EXPECT_EQ(absent.describe(), "the program never started");
}

// A child that ends while a process it started still holds its output ends
// the reading there, well within its bound, and takes that process with it.
TEST(ChildProcessTest, ReadingEndsWithTheChildThoughWhatItStartedHoldsItsOutput) {
  Child shell({"/bin/sh", "-c", "sleep 600 & echo $!; echo started"});
  ASSERT_TRUE(shell.started());
  // The outer bound is well under the helper's own: reading on to that would fail here.
  ChildEnding ended = withinOuterBound(
      shell.pid(), [&] { return shell.wait(10min); }, "it reads on after the child ended");
  EXPECT_TRUE(ended.succeeded()) << ended.describe();
  EXPECT_NE(ended.output.find("started"), std::string::npos) << ended.output;
  const pid_t sleeper = std::atoi(ended.output.c_str());
  ASSERT_GT(sleeper, 0) << ended.output;
  EXPECT_TRUE(endsWithin(sleeper, 10s)) << "what the child started outlived it";
  ::kill(sleeper, SIGKILL);
}

// A child killed at its bound, or left running, is killed with its whole
// process group: nothing it started is left behind.
TEST(ChildProcessTest, AChildKilledTakesWhatItStartedWithIt) {
  struct Case {
    const char* label;
    std::function<void(std::optional<Child>&)> end;
  } cases[] = {
      {"killed at its bound",
       [](std::optional<Child>& child) {
         ChildEnding ending = withinOuterBound(
             child->pid(), [&] { return child->wait(300ms); }, "it lost its own bound");
         EXPECT_TRUE(ending.timedOut) << ending.describe();
       }},
      {"left running", [](std::optional<Child>& child) { child.reset(); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    std::optional<Child> shell;
    shell.emplace(std::vector<std::string>{"/bin/sh", "-c", "sleep 600 & echo $!; wait"});
    ASSERT_TRUE(shell->started());
    std::optional<std::string> line = shell->readLine(kBound);
    ASSERT_TRUE(line);
    const pid_t sleeper = std::atoi(line->c_str());
    ASSERT_GT(sleeper, 0) << *line;
    c.end(shell);
    EXPECT_TRUE(endsWithin(sleeper, 10s)) << "what the child started outlived it";
    ::kill(sleeper, SIGKILL);
  }
}

}  // namespace
