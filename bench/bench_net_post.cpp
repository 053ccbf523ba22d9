// A form POST round trip to a loopback server answering JSON: through
// HttpClient (worker thread, form encoding, JSON acceptance, hop back to the
// main loop) beside a bare libcurl easy handle doing the same transfer. The
// ratio is what the client costs on top of the transfer itself.
#include <benchmark/benchmark.h>
#include <curl/curl.h>
#include <httplib.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <thread>

#include "platform/base/run_loop.h"
#include "platform/net/http_client.h"

namespace {

constexpr const char* kReply =
    R"({"success":1,"message":"ok","result":{"userId":"10086","nickName":"禾沙用户","score":12}})";

// The loopback server, started on first use and stopped at the end of main().
class LoopbackServer {
 public:
  LoopbackServer() {
    server_.Post("/m/login.do",
                 [](const httplib::Request&, httplib::Response& res) { res.set_content(kReply, "application/json"); });
    server_.set_keep_alive_timeout(1);
    server_.set_tcp_nodelay(true);
    server_.set_keep_alive_max_count(1000000);
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    while (!server_.is_running()) std::this_thread::yield();
  }
  ~LoopbackServer() {
    server_.stop();
    thread_.join();
  }
  std::string baseUrl() const { return "http://127.0.0.1:" + std::to_string(port_) + "/"; }

 private:
  httplib::Server server_;
  std::thread thread_;
  int port_ = 0;
};

std::unique_ptr<LoopbackServer> gServer;
const platform::net::Params kParams{{"loginName", "hesha user"}, {"password", "e10adc3949ba59abbe56e057f20f883e"},
                                    {"platType", "I"}, {"version", "1.0"}};

// Seconds per round trip in the last (longest) run of each benchmark.
double gClientSeconds = 0;
double gBareSeconds = 0;

double secondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_HttpClientPost(benchmark::State& state) {
  auto& loop = platform::base::RunLoop::main();
  auto client = std::make_shared<platform::net::HttpClient>(gServer->baseUrl());
  int failures = 0;
  auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    bool done = false;
    client->post("m/login.do", kParams, [&](const platform::net::Response& r) {
      if (!r.ok()) ++failures;
      done = true;
    });
    loop.runUntil([&] { return done; }, 10.0);
  }
  gClientSeconds = secondsSince(start) / static_cast<double>(state.iterations());
  if (failures) state.SkipWithError("requests failed");
  state.counters["round_trips"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

size_t collect(char* data, size_t size, size_t count, void* user) {
  static_cast<std::string*>(user)->append(data, size * count);
  return size * count;
}

void BM_BareCurlPost(benchmark::State& state) {
  std::string url = gServer->baseUrl() + "m/login.do";
  std::string body = platform::net::formEncode(kParams);
  std::string received;
  CURL* easy = curl_easy_init();
  curl_slist* headers = curl_slist_append(nullptr, "Accept: application/json");
  headers = curl_slist_append(headers, "Content-Type: application/x-www-form-urlencoded; charset=utf-8");
  curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
  curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers);
  curl_easy_setopt(easy, CURLOPT_POSTFIELDS, body.c_str());
  curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE, static_cast<long>(body.size()));
  curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(easy, CURLOPT_ACCEPT_ENCODING, "gzip, deflate");  // as the client asks
  curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &collect);
  curl_easy_setopt(easy, CURLOPT_WRITEDATA, &received);
  int failures = 0;
  auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    received.clear();
    if (curl_easy_perform(easy) != CURLE_OK) ++failures;
    benchmark::DoNotOptimize(received.data());
  }
  gBareSeconds = secondsSince(start) / static_cast<double>(state.iterations());
  curl_slist_free_all(headers);
  curl_easy_cleanup(easy);
  if (failures) state.SkipWithError("requests failed");
  state.counters["round_trips"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

BENCHMARK(BM_HttpClientPost)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BareCurlPost)->UseRealTime()->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  platform::base::RunLoop::main();  // this thread is the main loop's
  curl_global_init(CURL_GLOBAL_DEFAULT);
  gServer = std::make_unique<LoopbackServer>();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  if (gClientSeconds > 0 && gBareSeconds > 0)
    std::printf("form POST round trip: HttpClient %.1f us, bare libcurl %.1f us, ratio %.2f\n", gClientSeconds * 1e6,
                gBareSeconds * 1e6, gClientSeconds / gBareSeconds);
  benchmark::Shutdown();
  gServer.reset();
  return 0;
}
