// Serving a city one builds, as server/README.md tells it: the package
// builder's program turns an OpenStreetMap file into a package in a folder,
// and the server's program serves that folder.
#include <fmt/core.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "platform/base/record.h"
#include "platform/crypto/crypto.h"
#include "platform/store/plist.h"
#include "tests/server/geo_fixtures.h"
#include "tests/support/test_env.h"

extern char** environ;

namespace {

using platform::base::Record;
namespace fs = std::filesystem;

// A command's exit status and what it wrote to standard output and error.
struct Ran {
  int status;
  std::string output;
};

Ran run(const std::string& command) {
  Ran result{-1, {}};
  std::FILE* pipe = popen((command + " 2>&1").c_str(), "r");
  if (!pipe) return result;
  char buffer[512];
  while (std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) result.output.append(buffer, n);
  int status = pclose(pipe);
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

std::string quoted(const fs::path& path) { return "'" + path.string() + "'"; }

// hesha-citysim running in a process of its own until the test ends.
class ServerProcess {
 public:
  explicit ServerProcess(std::vector<std::string> args) {
    int out[2];
    if (pipe(out) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    args.insert(args.begin(), HESHA_CITYSIM_PROGRAM);
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    if (posix_spawn(&pid_, HESHA_CITYSIM_PROGRAM, &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    // The first line it prints names the port it took.
    std::FILE* in = fdopen(out[0], "r");
    char line[256];
    if (in && std::fgets(line, sizeof line, in)) std::sscanf(line, "listening on 127.0.0.1:%d", &port_);
    if (in) std::fclose(in);
  }
  ~ServerProcess() { stop(); }

  int port() const { return port_; }
  // SIGTERM, then its exit status.
  int stop() {
    if (pid_ <= 0) return -1;
    kill(pid_, SIGTERM);
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

 private:
  pid_t pid_ = -1;
  int port_ = 0;
};

TEST(ServeBuiltCityTest, APackageBuiltIntoAFolderIsServedFromIt) {
  hesha::test::TempDir dir;
  const fs::path osm = dir.path() / "transit.osm", maps = dir.path() / "maps";
  std::ofstream(osm) << hesha::test::geo::kTransitOsm;
  fs::create_directories(maps);

  // The builder refuses a folder for its input, and says so.
  Ran folder = run(fmt::format("{} --in {} --out {} --code x --name x --province x", HESHA_CITYPACK_PROGRAM,
                               quoted(dir.path()), quoted(dir.path() / "x.citypack")));
  EXPECT_EQ(folder.status, 1);
  EXPECT_NE(folder.output.find("is a directory"), std::string::npos) << folder.output;

  Ran built = run(fmt::format("{} --in {} --out {} --code huancheng --name 换乘市 --province 测试省",
                              HESHA_CITYPACK_PROGRAM, quoted(osm), quoted(maps / "huancheng.citypack")));
  ASSERT_EQ(built.status, 0) << built.output;

  // A packages folder that is not there is refused before the server starts.
  Ran missing = run(fmt::format("{} --port 0 --maps {}", HESHA_CITYSIM_PROGRAM, quoted(dir.path() / "absent")));
  EXPECT_EQ(missing.status, 1);
  EXPECT_NE(missing.output.find("absent"), std::string::npos) << missing.output;

  ServerProcess server({"--port", "0", "--maps", maps.string(), "--data", (dir.path() / "state").string()});
  ASSERT_GT(server.port(), 0);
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

  EXPECT_EQ(server.stop(), 0);
}

}  // namespace
