#pragma once
// The bare-libcurl baseline of the request benchmarks: one easy handle,
// reused (so the connection is kept alive as the client's is), making the
// same form POST with the options HttpClient sets on its own transfers: the
// client's default headers, the form content type, no 100-continue, the same
// accepted encodings (the server compresses a reply only when asked), the
// cookie engine, redirects and the client's time-out. What a benchmark
// measures beside it is then the client's own cost, not a different transfer.
//
// Two forms of it:
// - BareCurlPost runs the transfer on the calling thread;
// - BareCurlOnWorker runs it on a thread of its own and hands the reply back
//   to the waiting caller, which is the least the client's design needs (its
//   transfers run on a worker so that the main thread never blocks on the
//   network, and completions come back to the main thread). Those two
//   thread hops are the same in both; the ratio to it is the client's own
//   cost, the ratio to BareCurlPost adds what the hops cost on this machine.
//
// compareInterleaved() times them in turns, batch by batch, so that every
// contender sees the same load on a busy machine.
#include <curl/curl.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/net/http_client.h"
#include "platform/net/params.h"

namespace hesha::bench {

class BareCurlPost {
 public:
  BareCurlPost(const platform::net::HttpClient& client, std::string_view path, const platform::net::Params& params)
      : url_(client.urlFor(path)), body_(platform::net::formEncode(params)), easy_(curl_easy_init()) {
    for (const char* name : {"Accept", "Accept-Language", "User-Agent", "Connection"}) {
      std::string value = client.defaultHeader(name);
      if (!value.empty()) headers_ = curl_slist_append(headers_, (std::string(name) + ": " + value).c_str());
    }
    headers_ = curl_slist_append(headers_, "Content-Type: application/x-www-form-urlencoded; charset=utf-8");
    headers_ = curl_slist_append(headers_, "Expect:");
    curl_easy_setopt(easy_, CURLOPT_URL, url_.c_str());
    curl_easy_setopt(easy_, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy_, CURLOPT_COOKIEFILE, "");
    curl_easy_setopt(easy_, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy_, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(easy_, CURLOPT_MAXREDIRS, 10L);
    curl_easy_setopt(easy_, CURLOPT_ACCEPT_ENCODING, "gzip, deflate");
    curl_easy_setopt(easy_, CURLOPT_TIMEOUT_MS, static_cast<long>(client.timeout() * 1000));
    curl_easy_setopt(easy_, CURLOPT_POST, 1L);
    curl_easy_setopt(easy_, CURLOPT_POSTFIELDSIZE, static_cast<long>(body_.size()));
    curl_easy_setopt(easy_, CURLOPT_POSTFIELDS, body_.data());
    curl_easy_setopt(easy_, CURLOPT_HTTPHEADER, headers_);
    curl_easy_setopt(easy_, CURLOPT_WRITEFUNCTION, &BareCurlPost::collect);
    curl_easy_setopt(easy_, CURLOPT_WRITEDATA, &received_);
  }
  ~BareCurlPost() {
    curl_easy_cleanup(easy_);
    curl_slist_free_all(headers_);
  }
  BareCurlPost(const BareCurlPost&) = delete;
  BareCurlPost& operator=(const BareCurlPost&) = delete;

  // One round trip; true when it got a 2xx reply.
  bool perform() {
    received_.clear();
    if (curl_easy_perform(easy_) != CURLE_OK) return false;
    long status = 0;
    curl_easy_getinfo(easy_, CURLINFO_RESPONSE_CODE, &status);
    return status >= 200 && status <= 299;
  }
  const std::string& received() const { return received_; }

 private:
  static size_t collect(char* data, size_t size, size_t count, void* user) {
    static_cast<std::string*>(user)->append(data, size * count);
    return size * count;
  }

  std::string url_;
  std::string body_;
  std::string received_;
  CURL* easy_;
  curl_slist* headers_ = nullptr;
};

// The same transfer on a thread of its own: the caller hands each request
// over and sleeps until the reply is handed back.
class BareCurlOnWorker {
 public:
  BareCurlOnWorker(const platform::net::HttpClient& client, std::string_view path, const platform::net::Params& params)
      : bare_(client, path, params), worker_([this] { run(); }) {}
  ~BareCurlOnWorker() {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    wake_.notify_all();
    worker_.join();
  }
  BareCurlOnWorker(const BareCurlOnWorker&) = delete;
  BareCurlOnWorker& operator=(const BareCurlOnWorker&) = delete;

  bool perform() {
    std::unique_lock lock(mutex_);
    pending_ = true;
    done_ = false;
    wake_.notify_all();
    wake_.wait(lock, [this] { return done_; });
    return ok_;
  }
  const std::string& received() const { return bare_.received(); }

 private:
  void run() {
    std::unique_lock lock(mutex_);
    for (;;) {
      wake_.wait(lock, [this] { return pending_ || stopping_; });
      if (stopping_) return;
      pending_ = false;
      lock.unlock();
      bool ok = bare_.perform();
      lock.lock();
      ok_ = ok;
      done_ = true;
      wake_.notify_all();
    }
  }

  BareCurlPost bare_;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool pending_ = false, done_ = false, ok_ = false, stopping_ = false;
  std::thread worker_;
};

// One way of making the round trip, timed in turns with the others.
struct Contender {
  const char* name;
  std::function<bool()> roundTrip;  // false when it failed
};

// Per contender, its mean time per round trip in each round.
struct Comparison {
  std::vector<std::vector<double>> micros;
  int failures = 0;

  double medianMicros(size_t c) const { return quantile(micros[c], 0.5); }
  // The per-round ratios of contender a to contender b: their quantile q.
  double ratio(size_t a, size_t b, double q = 0.5) const {
    std::vector<double> ratios;
    for (size_t r = 0; r < micros[a].size(); ++r) ratios.push_back(micros[a][r] / micros[b][r]);
    return quantile(std::move(ratios), q);
  }

  static double quantile(std::vector<double> values, double q) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    return values[static_cast<size_t>(q * static_cast<double>(values.size() - 1) + 0.5)];
  }
};

// `rounds` rounds; in each, every contender makes `batch` round trips, the
// order turning from round to round.
inline Comparison compareInterleaved(const std::vector<Contender>& contenders, int rounds, int batch) {
  const size_t n = contenders.size();
  Comparison out;
  out.micros.resize(n);
  for (auto& c : contenders)  // warm: connections open, caches filled
    for (int i = 0; i < batch; ++i) c.roundTrip();
  for (int round = 0; round < rounds; ++round) {
    for (size_t k = 0; k < n; ++k) {
      size_t which = (k + static_cast<size_t>(round)) % n;
      auto start = std::chrono::steady_clock::now();
      for (int i = 0; i < batch; ++i) out.failures += contenders[which].roundTrip() ? 0 : 1;
      out.micros[which].push_back(
          std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count() / batch);
    }
  }
  return out;
}

// The first contender against each of the others.
inline void printComparison(const char* what, const std::vector<Contender>& contenders, const Comparison& c, int rounds,
                            int batch) {
  std::printf("%s: %d rounds of %d round trips each, in turns (medians of the rounds)\n", what, rounds, batch);
  for (size_t i = 0; i < contenders.size(); ++i)
    std::printf("  %-36s %8.1f us per round trip\n", contenders[i].name, c.medianMicros(i));
  for (size_t i = 1; i < contenders.size(); ++i)
    std::printf("  ratio %s / %s: %.2f (quartiles %.2f-%.2f)\n", contenders[0].name, contenders[i].name, c.ratio(0, i),
                c.ratio(0, i, 0.25), c.ratio(0, i, 0.75));
  if (c.failures) std::printf("  %d round trips failed\n", c.failures);
}

// Options of the request benchmarks, taken out of argv before the benchmark
// library sees it:
//   --rounds=N --batch=N   the interleaved comparison's size
//   --only=NAME --count=N  only N round trips of one contender (for strace,
//                          callgrind or perf), no timing
struct RequestBenchOptions {
  int rounds = 400, batch = 10, count = 2000;
  std::string only;

  static RequestBenchOptions take(int& argc, char** argv) {
    RequestBenchOptions o;
    int kept = 1;
    for (int i = 1; i < argc; ++i) {
      std::string_view a = argv[i];
      auto value = [&a](std::string_view flag) -> const char* {
        return a.starts_with(flag) ? a.data() + flag.size() : nullptr;
      };
      if (auto v = value("--rounds="))
        o.rounds = std::max(1, std::atoi(v));
      else if (auto v = value("--batch="))
        o.batch = std::max(1, std::atoi(v));
      else if (auto v = value("--count="))
        o.count = std::max(1, std::atoi(v));
      else if (auto v = value("--only="))
        o.only = v;
      else
        argv[kept++] = argv[i];
    }
    argc = kept;
    return o;
  }

  // Runs the one contender named by --only; false when none is.
  bool runOnly(const std::vector<Contender>& contenders) const {
    for (auto& c : contenders) {
      if (only != c.name) continue;
      int failures = 0;
      for (int i = 0; i < count; ++i) failures += c.roundTrip() ? 0 : 1;
      std::printf("%s: %d round trips, %d failed\n", c.name, count, failures);
      return true;
    }
    return false;
  }
};

}  // namespace hesha::bench
