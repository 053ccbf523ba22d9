/*
 * Drives HttpClient against an in-process FakeHttpServer on loopback and checks what each
 * completion sees: status, content type and body rules, size bounds, idle and total time-outs,
 * redirects, cookies in memory and on disk, cancellation, logging and the shared-client registry.
 * Each test registers canned replies by path, issues requests through the fixture's client, then
 * pumps the main run loop with waitFor until a completion has filled its Outcome. Completions are
 * expected on the main thread, so the waits spin that loop. Progress callbacks run on the worker
 * and are handed over through a mutex and condition variable. Held and piecewise replies decide
 * when bytes reach the client, and a VirtualClock given to the client decides how much idle time
 * has passed.
 */
#include "platform/net/http_client.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <thread>

#include "platform/base/clock.h"
#include "platform/base/log.h"
#include "platform/base/run_loop.h"
#include "platform/net/multipart_upload.h"
#include "platform/store/atomic_file.h"
#include "platform/store/sandbox.h"
#include "tests/support/fake_http_server.h"
#include "tests/support/test_env.h"

using namespace platform::net;
using hesha::test::FakeHttpServer;
using hesha::test::FakeReply;
using platform::base::RunLoop;

namespace {

// Used only where replies are large. waitFor returns as soon as its condition holds, so this
// lengthens nothing but a hung test.
constexpr double kGuardSeconds = 120;

// What a completion saw, and where it ran.
struct Outcome {
  // Written by the completion, which the tests expect on the main thread, the same thread that
  // polls it in waitFor, so it takes no lock.
  bool done = false;
  // Lets each test check that delivery happened on the main loop and not on the worker.
  bool onMainThread = false;
  // A copy kept after the completion returns, for checks made later.
  Response response;
};

// A fresh client is aimed at the fixture's server before each test; the server member is
// constructed first, so its base URL already exists in SetUp.
class HttpClientTest : public hesha::test::MainLoopTest {
 protected:
  void SetUp() override {
    MainLoopTest::SetUp();
    client = std::make_shared<HttpClient>(server.baseUrl());
  }
  void TearDown() override {
    // Drop completions still queued (a failed test may leave some) before
    // their captured outcomes are gone.
    client.reset();
    // The client is reset first, so anything it posts while shutting down is still dropped here.
    RunLoop::main().reset();
    MainLoopTest::TearDown();
  }

  // The Outcome is captured by reference. It must outlive the request, or the completion must be
  // dropped with the loop in TearDown.
  Completion track(Outcome& out) {
    return [&out](const Response& r) {
      out.done = true;
      out.onMainThread = RunLoop::main().isMainThread();
      out.response = r;
    };
  }
  // If the guard runs out, the Outcome's default Response comes back and onMainThread stays false.
  // The test then fails on its checks instead of hanging.
  Response postAndWait(const std::string& path, const Params& params = {}, const RequestOptions& options = {}) {
    Outcome out;
    client->post(path, params, track(out), options);
    // Only a guard against a hang: a reply of megabytes under ThreadSanitizer
    // takes well over the default ten seconds.
    waitFor([&] { return out.done; }, kGuardSeconds);
    EXPECT_TRUE(out.onMainThread);
    return out.response;
  }
  // Uses waitFor's default time-out and does not check the thread; the replies it serves here are
  // small.
  Response getAndWait(const std::string& path, const Params& params = {}) {
    Outcome out;
    client->get(path, params, track(out));
    waitFor([&] { return out.done; });
    return out.response;
  }

  FakeHttpServer server;  // declared first: outlives the client
  std::shared_ptr<HttpClient> client;
};

// Success needs a 2xx status and a JSON-like type, matched without regard to case: text/javascript
// and Application/JSON pass. An empty or whitespace-only body succeeds with hasBody false, and 204
// passes with no type at all.
TEST_F(HttpClientTest, RepliesAreAcceptedOnlyWithSuccessStatusJsonTypeAndParsableBody) {
  struct Case {
    int status;
    std::string contentType, body;
    int code;  // 0: success
    bool hasBody;
  } cases[] = {
      {200, "application/json", R"({"success":true})", 0, true},
      {200, "application/json; charset=utf-8", R"({"a":"禾沙"})", 0, true},
      {201, "text/json", "[1,2]", 0, true},
      {299, "text/javascript", R"({"a":1})", 0, true},
      {200, "Application/JSON", "{}", 0, true},
      {200, "application/json", "", 0, false},
      {200, "application/json", " \n", 0, false},
      {204, "", "", 0, false},
      {200, "text/html", R"({"success":true})", error_code::kBadServerResponse, false},
      {200, "text/plain", "", error_code::kBadServerResponse, false},
      {404, "application/json", R"({"a":1})", error_code::kBadServerResponse, false},
      {500, "application/json", "", error_code::kBadServerResponse, false},
      {200, "application/json", "{broken", error_code::kCannotParse, false},
      {200, "text/json", "<html></html>", error_code::kCannotParse, false},
      // Damaged as well: a record this deep would overflow the stack of whoever first copied it.
      {200, "application/json", std::string(100'000, '[') + std::string(100'000, ']'), error_code::kCannotParse, false},
  };
  // All at once: the worker runs them side by side.
  std::vector<Outcome> outs(std::size(cases));
  // Each case gets its own path, so no registered reply overwrites another while all of them are
  // in flight.
  for (size_t i = 0; i < std::size(cases); ++i) {
    const auto& c = cases[i];
    server.on("/case" + std::to_string(i), FakeReply::of(c.status, c.contentType, c.body));
    client->post("case" + std::to_string(i), {{"i", std::to_string(i)}}, track(outs[i]));
  }
  // Cases finish in whatever order the worker completes them; outs is indexed like cases, so each
  // result stays with its case.
  waitFor([&] { return std::all_of(outs.begin(), outs.end(), [](auto& o) { return o.done; }); });

  for (size_t i = 0; i < std::size(cases); ++i) {
    const auto& c = cases[i];
    const Response& r = outs[i].response;
    // The body is cut to 40 characters, so the deeply nested case does not flood the trace.
    SCOPED_TRACE(testing::Message() << c.status << " " << c.contentType << " '" << c.body.substr(0, 40) << "'");
    EXPECT_TRUE(outs[i].onMainThread);
    EXPECT_EQ(r.error.code, c.code);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.hasBody, c.hasBody);
    if (c.code == 0) {
      if (c.hasBody) {
        EXPECT_EQ(r.json(), nlohmann::json::parse(c.body));
      }
    } else {
      // Failures are reported in the network domain and still carry the HTTP status the server
      // sent.
      EXPECT_EQ(r.error.domain, kNetworkErrorDomain);
      EXPECT_EQ(r.error.status, c.status);
    }
    if (!c.hasBody) {
      // Any reply without a body, failed or not, reads as an empty object, so callers may use
      // json() without checking hasBody first.
      EXPECT_EQ(r.json(), nlohmann::json::object());
    }
  }
}

// A reply past the bound is a failing server: it fails as a network failure
// instead of being read and parsed; a data request of the same bytes is
// inside its own, larger bound.
TEST_F(HttpClientTest, JsonRepliesPastTheBoundFailAndDataRepliesHaveTheirOwn) {
  // Builds a JSON object of exactly total bytes: the head and tail are fixed and x padding fills
  // the gap. total must therefore be at least their combined length.
  auto padded = [](std::size_t total) {
    const std::string head = R"({"success":true,"pad":")", tail = "\"}";
    return head + std::string(total - head.size() - tail.size(), 'x') + tail;
  };
  // The bound is inclusive: exactly kMaxJsonReplyBytes is accepted, and one byte more fails.
  const std::string atBound = padded(kMaxJsonReplyBytes), past = padded(kMaxJsonReplyBytes + 1);
  server.on("/at", FakeReply::json(atBound));
  server.on("/past", FakeReply::json(past));

  auto at = postAndWait("at");
  EXPECT_TRUE(at.ok()) << at.error.message;
  auto r = postAndWait("past");
  EXPECT_EQ(r.error.code, error_code::kDataTooLarge);
  EXPECT_EQ(r.json(), nlohmann::json::object());
  DataResponse download;
  bool done = false;
  // Same path, same bytes, asked as data: it fits under the data bound, so the whole body arrives.
  // The comma operator sets both values in one statement.
  client->getData("past", [&](const DataResponse& r) { download = r, done = true; });
  waitFor([&] { return done; }, kGuardSeconds);
  ASSERT_TRUE(download.ok()) << download.error.message;
  EXPECT_EQ(download.data.size(), past.size());
}

// A server gone wrong streams without end, or announces more than a reply
// may hold: each kind of request stops at its bound and fails cleanly, with
// nothing of the body handed on.
TEST_F(HttpClientTest, EveryBodyStopsAtItsBound) {
  // Builds an endless reply; the endless cases pass 0 as the length and the announced ones pass
  // one byte past the bound that applies.
  auto stream = [](std::string type, std::uint64_t length) {
    FakeReply r = FakeReply::of(200, std::move(type), "[1,");
    r.endless = true;
    r.announcedLength = length;
    return r;
  };
  server.on("/json-endless", stream("application/json", 0));
  server.on("/json-announced", stream("application/json", kMaxJsonReplyBytes + 1));
  server.on("/picture-endless", stream("image/png", 0));
  server.on("/picture-announced", stream("image/png", kMaxDataReplyBytes + 1));
  struct Case {
    const char* what;
    // Each case adapts its own response type to one report: the error code, and whether nothing of
    // the body reached the completion.
    std::function<void(std::function<void(int code, bool empty)>)> ask;
  } cases[] = {
      {"a JSON reply without end",
       [&](auto done) {
         client->post("json-endless", {}, [done](const Response& r) { done(r.error.code, !r.hasBody); });
       }},
      {"a JSON reply announced too long",
       [&](auto done) {
         client->get("json-announced", {}, [done](const Response& r) { done(r.error.code, !r.hasBody); });
       }},
      {"a picture without end",
       [&](auto done) {
         client->getData("picture-endless", [done](const DataResponse& r) { done(r.error.code, r.data.empty()); });
       }},
      {"a picture announced too long",
       [&](auto done) {
         client->getData("picture-announced", [done](const DataResponse& r) { done(r.error.code, r.data.empty()); });
       }},
      {"the reply to a multipart form, without end",
       [&](auto done) {
         MultipartRequest form;
         form.url = server.baseUrl() + "json-endless";
         form.file = {"file", "p.jpg", "image/jpeg", "jpeg"};
         // The multipart path takes a full URL in form.url, not a path resolved by the fixture's
         // client.
         postMultipart(std::move(form), [done](const Response& r) { done(r.error.code, !r.hasBody); });
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::optional<std::pair<int, bool>> ended;
    c.ask([&](int code, bool empty) { ended.emplace(code, empty); });
    ASSERT_TRUE(waitFor([&] { return ended.has_value(); }, kGuardSeconds));
    EXPECT_EQ(ended->first, error_code::kDataTooLarge);
    // Empty means nothing of the oversized body was handed on: no body for JSON requests, no bytes
    // for data requests.
    EXPECT_TRUE(ended->second);
  }
}

TEST_F(HttpClientTest, FormAndQueryValuesRoundTripIntact) {
  // Each value needs care when encoded: non-ASCII text, &, =, + and space, a literal percent sign,
  // an empty value, a space in a key, and characters that stay unescaped.
  const Params params{{"name", "禾沙 公交"}, {"q", "a&b=c+d e"}, {"pct", "100%"}, {"empty", ""}, {"k y", "~-._"}};
  server.on("/form", FakeReply::json("{}"));
  server.on("/search", FakeReply::json("{}"));

  ASSERT_TRUE(postAndWait("form", params).ok());
  auto post = server.lastRequest();
  EXPECT_EQ(post.method, "POST");
  // The server decodes the form, so equality with the pairs proves that every value survived
  // encoding.
  EXPECT_EQ(post.form, params.pairs());
  EXPECT_EQ(post.header("Content-Type").rfind("application/x-www-form-urlencoded", 0), 0u);
  // Space is sent as %20 and plus as %2B, so the server cannot read a literal plus as a space.
  EXPECT_NE(post.body.find("a%26b%3Dc%2Bd%20e"), std::string::npos) << post.body;

  ASSERT_TRUE(getAndWait("search", params).ok());
  auto get = server.lastRequest();
  EXPECT_EQ(get.method, "GET");
  EXPECT_EQ(get.queryParams, params.pairs());

  ASSERT_TRUE(getAndWait("search?x=1", {{"y", "2 3"}}).ok());
  // A query already in the path is kept, and the new parameter is appended after an ampersand.
  EXPECT_EQ(server.lastRequest().query, "x=1&y=2%203");
}

TEST_F(HttpClientTest, DefaultHeadersTravelWithEveryRequest) {
  server.on("/h", FakeReply::json("{}"));
  ASSERT_TRUE(postAndWait("h").ok());
  auto r = server.lastRequest();
  EXPECT_EQ(r.header("Accept"), "application/json");
  EXPECT_EQ(r.header("Accept-Language"), "zh-Hans-CN;q=1, en;q=0.9");
  EXPECT_EQ(r.header("User-Agent"), "Hesha/1.0 (Linux Simulator; iOS 8.0; Scale/2.00)");

  // The Scale field prints with two decimals: 3.0 becomes 3.00 in the header.
  client->setUserAgentInfo({"Town", "2.3", "Desk", "9.1", 3.0});
  client->setPreferredLanguages({"en-GB", "fr", "de"});
  client->setDefaultHeader("X-Extra", "yes");
  // An empty value replaces the default. The test only checks that the JSON type is no longer
  // sent.
  client->setDefaultHeader("Accept", "");
  ASSERT_TRUE(getAndWait("h").ok());
  r = server.lastRequest();
  EXPECT_EQ(r.header("User-Agent"), "Town/2.3 (Desk; iOS 9.1; Scale/3.00)");
  // The weights fall by 0.1 per position, following the order given: en-GB 1, fr 0.9, de 0.8.
  EXPECT_EQ(r.header("Accept-Language"), "en-GB;q=1, fr;q=0.9, de;q=0.8");
  EXPECT_EQ(r.header("X-Extra"), "yes");
  EXPECT_NE(r.header("Accept"), "application/json");
}

TEST_F(HttpClientTest, PathsResolveAgainstBaseAddressWithOrWithoutFinalSlash) {
  std::string base = server.baseUrl();
  // The server's base minus its final slash, plus /api: a base address that ends without a slash.
  std::string bare = base.substr(0, base.size() - 1) + "/api";
  HttpClient c(bare);
  EXPECT_EQ(c.baseAddress(), bare + "/");
  EXPECT_EQ(c.urlFor("m/login.do"), bare + "/m/login.do");
  // A leading slash still resolves under /api, not at the host root.
  EXPECT_EQ(c.urlFor("/m/login.do"), bare + "/m/login.do");
  EXPECT_EQ(c.urlFor(""), bare + "/");
  // An absolute URL passes through untouched.
  EXPECT_EQ(c.urlFor("https://other.example/x?y=1"), "https://other.example/x?y=1");

  server.on("/api/m/login.do", FakeReply::json(R"({"ok":1})"));
  // The fixture client is replaced, so the request lands on /api/m/login.do.
  client = std::make_shared<HttpClient>(bare);
  EXPECT_EQ(postAndWait("m/login.do").json().value("ok", 0), 1);
}

TEST_F(HttpClientTest, CookiesReturnToTheSameClientOnly) {
  auto login = FakeReply::json(R"({"success":1})");
  login.setCookies = {"SESSION=s3cr3t; Path=/", "lang=zh; Path=/"};
  server.on("/login", login);
  server.on("/me", FakeReply::json("{}"));

  ASSERT_TRUE(postAndWait("login", {{"password", "pw"}}).ok());
  auto names = client->cookieNames();
  std::sort(names.begin(), names.end());
  // Sorted, because the order of cookieNames is not part of what is checked.
  EXPECT_EQ(names, (std::vector<std::string>{"SESSION", "lang"}));

  ASSERT_TRUE(postAndWait("me").ok());
  EXPECT_EQ(server.lastRequest().cookies, (std::map<std::string, std::string>{{"SESSION", "s3cr3t"}, {"lang", "zh"}}));

  // A second client with the same base address has a jar of its own, so it sends none of these
  // cookies.
  HttpClient other(server.baseUrl());
  Outcome out;
  other.post("me", {}, track(out));
  waitFor([&] { return out.done; });
  EXPECT_TRUE(server.lastRequest().cookies.empty());

  // With no argument, every cookie is dropped.
  client->clearCookies();
  EXPECT_TRUE(client->cookieNames().empty());
  ASSERT_TRUE(postAndWait("me").ok());
  EXPECT_TRUE(server.lastRequest().cookies.empty());
}

// The cookie store on disk: what a login sets survives a restart (new client,
// same sandbox), session cookies included; it is on disk before the reply is
// seen; a dropped cookie and a cleared store leave the file, a kept one stays
// with its attributes; it is the app's only.
TEST_F(HttpClientTest, StoredCookiesSurviveARestartAndClearingEmptiesTheFile) {
  hesha::test::TempDir sandbox;
  // Points the sandbox at a temporary directory, so the cookie file is created there.
  platform::store::Sandbox::setRoot(sandbox.path());
  const auto file = platform::store::Sandbox::cookies() / "user.cookies";
  auto fileText = [&] { return platform::store::readWholeFile(file).value_or("<missing>"); };
  auto login = FakeReply::json(R"({"success":1})");
  // A mix of session cookies and cookies with an expiry. Only tmp is later deleted, through
  // Max-Age=0 in the /drop reply.
  login.setCookies = {"SESSION=s3cr3t; Path=/; HttpOnly", "lang=zh; Path=/; Max-Age=3600", "tmp=1; Path=/",
                      "DEVICE=d3v1c3; Path=/; Max-Age=3600; HttpOnly"};
  server.on("/login", login);
  auto drop = FakeReply::json("{}");
  drop.setCookies = {"tmp=; Path=/; Max-Age=0"};
  server.on("/drop", drop);
  server.on("/me", FakeReply::json("{}"));

  // The file name is relative to Sandbox::cookies(), as file above shows.
  client->storeCookies("user.cookies");
  std::string seenAtCompletion;
  Outcome out;
  // The completion reads the file itself, which proves the write comes before delivery.
  client->post("login", {}, [&](const Response& r) {
    seenAtCompletion = fileText();
    out.done = true;
    out.response = r;
  });
  ASSERT_TRUE(waitFor([&] { return out.done; }));
  EXPECT_NE(seenAtCompletion.find("s3cr3t"), std::string::npos) << "on disk before the reply is seen";
  ASSERT_TRUE(postAndWait("drop").ok());
  EXPECT_EQ(fileText().find("tmp"), std::string::npos) << "a dropped cookie leaves the file";

  struct stat info {};
  ASSERT_EQ(::stat(file.c_str(), &info), 0);
  // The cookie file is 0600 and its folder 0700, readable by the app alone.
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  ASSERT_EQ(::stat(file.parent_path().c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700u);

  // The restarted client holds the stored cookies as soon as it is told where they are.
  client = std::make_shared<HttpClient>(server.baseUrl());
  client->storeCookies("user.cookies");
  auto names = client->cookieNames();
  EXPECT_EQ(std::set<std::string>(names.begin(), names.end()), (std::set<std::string>{"SESSION", "lang", "DEVICE"}));
  ASSERT_TRUE(postAndWait("me").ok());
  EXPECT_EQ(server.lastRequest().cookies,
            (std::map<std::string, std::string>{{"SESSION", "s3cr3t"}, {"lang", "zh"}, {"DEVICE", "d3v1c3"}}));

  // Clearing all but one: only it stays, in memory and on disk, HttpOnly and expiry as they were.
  const std::string deviceLine = [&] {
    const std::string text = fileText();
    const auto at = text.rfind('\n', text.find("d3v1c3"));
    return text.substr(at + 1, text.find('\n', at + 1) - at - 1);
  }();
  // HttpOnly survives on disk as the #HttpOnly_ prefix of the line.
  ASSERT_TRUE(deviceLine.starts_with("#HttpOnly_")) << deviceLine;
  client->clearCookies({"DEVICE"});
  EXPECT_EQ(client->cookieNames(), std::vector<std::string>{"DEVICE"});
  // The rewritten file holds just the header and that one line, byte for byte as before.
  EXPECT_EQ(fileText(), "# Netscape HTTP Cookie File\n" + deviceLine + "\n");
  ASSERT_TRUE(postAndWait("me").ok());
  EXPECT_EQ(server.lastRequest().cookies, (std::map<std::string, std::string>{{"DEVICE", "d3v1c3"}}));
  client = std::make_shared<HttpClient>(server.baseUrl());
  client->storeCookies("user.cookies");
  EXPECT_EQ(client->cookieNames(), std::vector<std::string>{"DEVICE"}) << "after a restart too";

  client->clearCookies();
  // Clearing everything leaves an empty file, without even the header.
  EXPECT_EQ(fileText(), "");
  client = std::make_shared<HttpClient>(server.baseUrl());
  client->storeCookies("user.cookies");
  ASSERT_TRUE(postAndWait("me").ok());
  EXPECT_TRUE(server.lastRequest().cookies.empty());
  client.reset();
  // Restores the sandbox root before the temporary directory goes away, so later tests do not
  // write into it.
  platform::store::Sandbox::setRoot({});
}

TEST_F(HttpClientTest, CancelAllEndsEveryRequestOfThatClientOnly) {
  FakeReply held = FakeReply::json(R"({"late":1})");
  held.hold = true;
  server.on("/slow", held);
  auto otherClient = std::make_shared<HttpClient>(server.baseUrl());

  Outcome a1, a2, b;
  client->post("slow", {}, track(a1));
  client->get("slow", {}, track(a2));
  otherClient->post("slow", {}, track(b));
  // All three requests have reached the server, so cancelAll hits requests that are already in
  // flight.
  ASSERT_TRUE(server.waitForHeld(3));
  EXPECT_EQ(client->requestsInFlight(), 2u);

  client->cancelAll();
  EXPECT_FALSE(a1.done) << "completions run on the main loop, not inside cancelAll";
  // The in-flight count drops at once, even though the completions are still queued.
  EXPECT_EQ(client->requestsInFlight(), 0u);
  waitFor([&] { return a1.done && a2.done; });
  for (auto* o : {&a1, &a2}) {
    EXPECT_TRUE(o->onMainThread);
    EXPECT_EQ(o->response.error.code, error_code::kCancelled);
    EXPECT_EQ(o->response.json(), nlohmann::json::object());
  }
  // The other client's request is untouched by this client's cancelAll.
  EXPECT_FALSE(b.done);

  server.releaseAll();
  waitFor([&] { return b.done; });
  EXPECT_TRUE(b.response.ok());
  EXPECT_EQ(b.response.json().value("late", 0), 1);
  // The cancelled ones never report twice, even though the server answered them.
  RunLoop::main().runUntilIdle();
  EXPECT_EQ(a1.response.error.code, error_code::kCancelled);
}

TEST_F(HttpClientTest, DestroyingClientDeliversCancellation) {
  FakeReply held = FakeReply::json("{}");
  held.hold = true;
  server.on("/slow", held);
  Outcome out;
  client->post("slow", {}, track(out));
  ASSERT_TRUE(server.waitForHeld(1));
  // Dropping the last reference to the client while the request is held must still end it as
  // cancelled.
  client.reset();
  waitFor([&] { return out.done; });
  EXPECT_EQ(out.response.error.code, error_code::kCancelled);
}

// Made, asked and dropped at once, the request most likely still queued for
// the worker: it still ends, on the main loop.
TEST_F(HttpClientTest, AClientDroppedAtOnceStillEndsItsRequest) {
  server.on("/me", FakeReply::json("{}"));
  // Repeated, because whether the request is still queued when the client goes is a matter of
  // timing.
  for (int i = 0; i < 20; ++i) {
    auto fresh = std::make_shared<HttpClient>(server.baseUrl());
    Outcome out;
    fresh->post("me", {}, track(out));
    fresh.reset();
    ASSERT_TRUE(waitFor([&] { return out.done; }));
    EXPECT_TRUE(out.onMainThread);
    // Either ending is allowed: the request may finish before the client is gone.
    EXPECT_TRUE(out.response.ok() || out.response.error.cancelled()) << out.response.error.code;
  }
}

// A headless run waits on the main loop for nothing in flight, and the loop
// sleeps until something is posted to it: every request's end reaches the
// loop, one with no completion to run included, or the wait sleeps out its
// whole time-out.
TEST_F(HttpClientTest, EveryRequestsEndWakesTheMainLoop) {
  server.on("/me", FakeReply::json("{}"));
  FakeReply dropped;
  dropped.drop = true;
  server.on("/drop", dropped);
  FakeReply held = FakeReply::json("{}");
  held.hold = true;
  server.on("/slow", held);

  struct Case {
    const char* what;
    std::function<void()> ask;
  } cases[] = {
      {"answered", [&] { client->get("me", {}, nullptr); }},
      {"failed", [&] { client->post("drop", {}, nullptr); }},
      {"cancelled",
       [&] {
         client->getData("slow", nullptr);
         ASSERT_TRUE(server.waitForHeld(1));
         client->cancelAll();
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Drained first, so the count below reflects only this case's request.
    RunLoop::main().runUntilIdle();
    c.ask();
    // Watched from outside the loop, as a waiter sees it before it sleeps.
    const auto guard = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (client->requestsInFlight() > 0 && std::chrono::steady_clock::now() < guard) std::this_thread::yield();
    ASSERT_EQ(client->requestsInFlight(), 0u);
    EXPECT_EQ(requestsInFlightEverywhere(), 0u);
    // A positive count means the request's end posted at least one task to the main loop, even
    // with no completion to run.
    EXPECT_GT(RunLoop::main().runUntilIdle(), 0) << "nothing woke the main loop";
  }
  server.releaseAll();
}

TEST_F(HttpClientTest, TransportFailuresMapToNetworkErrorCodes) {
  FakeReply dropped = FakeReply::json(R"({"a":1})");
  dropped.drop = true;
  server.on("/drop", dropped);
  FakeReply held = FakeReply::json("{}");
  held.hold = true;
  server.on("/slow", held);
  // A server built and destroyed inside the lambda leaves a base URL that nothing listens on any
  // more.
  std::string closedPortUrl = [] {
    FakeHttpServer gone;
    return gone.baseUrl();
  }();

  struct Case {
    std::string what, path;
    double timeout;
    int code;
  } cases[] = {
      {"dropped connection", "drop", 0, error_code::kConnectionLost},
      {"nothing listening", closedPortUrl + "x", 0, error_code::kCannotConnect},
      {"held past the time-out", "slow", 0.05, error_code::kTimedOut},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    RequestOptions options;
    options.timeoutSeconds = c.timeout;
    Response r = postAndWait(c.path, {}, options);
    EXPECT_EQ(r.error.code, c.code) << r.error.message;
    EXPECT_EQ(r.error.domain, kNetworkErrorDomain);
    EXPECT_EQ(r.json(), nlohmann::json::object());
  }
  // Lets the held /slow reply go, so the server has nothing pending when the test ends.
  server.releaseAll();
}

TEST_F(HttpClientTest, TimeOutCountsIdleTimeNotTheWholeTransfer) {
  // The reply comes in pieces that the test lets go one by one, moving the
  // client's idle clock before each once the client has seen every byte so
  // far: longer in all than the time-out, and idle for as long only where a
  // case stalls.
  const std::string rows(2000, 'x');
  const std::string body = R"({"rows":")" + rows + R"("})";
  constexpr int kPieces = 5;
  // Ceiling division: the body is 9 + 2000 + 2 = 2011 bytes, so each of the 5 pieces is (2011 + 4)
  // / 5 = 403 bytes, the last one shorter.
  const size_t piece = (body.size() + kPieces - 1) / kPieces;
  struct Case {
    const char* what;
    int stallBefore;  // the piece before which the clock moves past the time-out; 0: none
    int code;
  } cases[] = {
      {"never idle for the time-out, though longer in all", 0, 0},
      {"idle past the time-out midway", 3, error_code::kTimedOut},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    FakeReply slow = FakeReply::json(body);
    slow.pieces = kPieces;
    slow.holdPieces = true;
    server.on("/trickle", slow);
    auto idle = std::make_shared<platform::base::VirtualClock>();
    client->setIdleClock(idle);
    // Bytes the worker has counted, told from its own thread.
    std::mutex mutex;
    std::condition_variable counted;
    double received = 0;
    RequestOptions options;
    options.timeoutSeconds = 0.3;
    options.progress = [&](double got, double) {
      std::lock_guard lock(mutex);
      received = got;
      counted.notify_all();
    };
    Outcome out;
    client->post("trickle", {}, track(out), options);
    for (int k = 1; k < kPieces; ++k) {
      ASSERT_TRUE(server.waitForHeld(1));
      // Clamped to the body size. Here k only reaches 4, and 4 × 403 = 1612 is still below 2011.
      const double sent = static_cast<double>(std::min(body.size(), k * piece));
      std::unique_lock lock(mutex);
      ASSERT_TRUE(counted.wait_for(lock, std::chrono::seconds(10), [&] { return received >= sent; }));
      lock.unlock();
      if (k == c.stallBefore) {
        // 0.4 s without a byte passes the 0.3 s time-out, so the client must end the request with
        // the rest of the body still held.
        idle->set(idle->now() + 0.4);
        break;
      }
      // 0.2 s between pieces stays under 0.3 s, although the clock ends 0.8 s on: only idle time
      // counts.
      idle->set(idle->now() + 0.2);
      server.releaseOldest();
    }
    ASSERT_TRUE(waitFor([&] { return out.done; }));
    // Lets go any pieces still held after a stall, so the next case starts with nothing pending.
    server.releaseAll();
    EXPECT_EQ(out.response.error.code, c.code) << out.response.error.message;
    if (c.code == 0) {
      EXPECT_EQ(out.response.json().value("rows", ""), rows);
    }
  }
}

TEST_F(HttpClientTest, ATotalBoundEndsAPictureSentAByteAtATime) {
  // A picture comes a byte at a time, each byte let go by the test once the
  // client's idle clock has moved a fifth of a second: never idle for the
  // time-out, so only a bound on the whole request ends it.
  const std::string picture = "\x89PNG\r\n\x1a\n0123";
  struct Case {
    const char* what;
    double total;
    int code;
  } cases[] = {
      {"without a total bound it comes whole", 0, 0},
      {"with one it ends there, though bytes still come", 1.0, error_code::kTimedOut},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    FakeReply slow = FakeReply::of(200, "image/png", picture);
    slow.pieces = int(picture.size());
    slow.holdPieces = true;
    server.on("/slow.png", slow);
    auto idle = std::make_shared<platform::base::VirtualClock>();
    client->setIdleClock(idle);
    std::mutex mutex;
    std::condition_variable counted;
    double received = 0;
    RequestOptions options;
    options.timeoutSeconds = 0.3;
    options.totalSeconds = c.total;
    options.progress = [&](double got, double) {
      std::lock_guard lock(mutex);
      received = got;
      counted.notify_all();
    };
    std::atomic<bool> done{false};
    DataResponse response;
    client->getData(
        "slow.png", [&](const DataResponse& r) { response = r, done = true; }, options);
    // Stops early once the completion has run, so no further byte is awaited.
    for (size_t k = 1; k < picture.size() && !done; ++k) {
      ASSERT_TRUE(server.waitForHeld(1));
      std::unique_lock lock(mutex);
      ASSERT_TRUE(counted.wait_for(lock, std::chrono::seconds(10), [&] { return received >= double(k); }));
      lock.unlock();
      idle->set(idle->now() + 0.2);
      // Past the total bound the client ends the request with nothing more sent.
      if (c.total > 0 && double(k) * 0.2 >= c.total) break;
      server.releaseOldest();
    }
    ASSERT_TRUE(waitFor([&] { return bool(done); }));
    server.releaseAll();
    EXPECT_EQ(response.error.code, c.code) << response.error.message;
    // A request ended by the total bound hands on none of the bytes it had already received.
    EXPECT_EQ(response.data, c.code == 0 ? picture : "");
  }
}

TEST_F(HttpClientTest, RedirectsKeepFormsOnTheirServer) {
  FakeHttpServer other;
  other.on("/there", FakeReply::json(R"({"at":"other"})"));
  server.on("/there", FakeReply::json(R"({"at":"same"})"));
  auto redirect = [](int status, std::string location) {
    FakeReply r = FakeReply::of(status, "text/html", "moved");
    r.headers = {{"Location", std::move(location)}};
    return r;
  };
  struct Case {
    std::string what;
    FakeReply reply;
    int code;
    std::string at, method;  // where the request landed, and how
  } cases[] = {
      {"307 on the same server re-sends the form", redirect(307, "/there"), 0, "same", "POST"},
      {"308 to another server is refused", redirect(308, other.baseUrl() + "there"), error_code::kRedirectRefused, "",
       ""},
      {"307 to another server is refused", redirect(307, other.baseUrl() + "there"), error_code::kRedirectRefused, "",
       ""},
      {"303 to another server asks with GET and no form", redirect(303, other.baseUrl() + "there"), 0, "other", "GET"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    server.on("/go", c.reply);
    // Counted across both servers, to prove a refused redirect is not followed anywhere.
    const size_t before = server.requestCount() + other.requestCount();
    Response r = postAndWait("go", {{"password", "pw-1"}});
    EXPECT_EQ(r.error.code, c.code) << r.error.message;
    if (c.at.empty()) {
      EXPECT_EQ(server.requestCount() + other.requestCount(), before + 1) << "nothing re-sent";
      continue;
    }
    EXPECT_EQ(r.json().value("at", ""), c.at);
    const auto landed = (c.at == "same" ? server : other).lastRequest();
    EXPECT_EQ(landed.method, c.method);
    // The 303 switch to GET drops the form, so the other server never sees the password.
    EXPECT_EQ(landed.formValue("password"), c.method == "POST" ? "pw-1" : "");
  }

  // From these hops: https to http is refused; a POST re-sent with 307 to another port is refused;
  // other hosts are allowed for GET and for a 302 POST; upgrades to https are allowed; host case
  // and the default port 443 do not count as a change.
  struct Hop {
    const char *method, *from, *to;
    int status;
    bool refused;
  } hops[] = {
      {"GET", "https://a.cn/x", "http://a.cn/x", 302, true},
      {"POST", "https://a.cn/x", "http://a.cn/y", 303, true},
      {"GET", "https://a.cn/x", "https://b.cn/y", 302, false},
      {"GET", "http://a.cn/x", "https://a.cn/y", 301, false},
      {"POST", "https://a.cn:443/x", "https://A.cn/y?q", 308, false},
      {"POST", "http://a.cn/x", "http://a.cn:8080/y", 307, true},
      {"POST", "http://a.cn/x", "http://b.cn/y", 302, false},
  };
  for (const auto& h : hops)
    EXPECT_EQ(redirectRefusal(h.method, h.status, h.from, h.to).has_value(), h.refused)
        << h.method << " " << h.status << " " << h.from << " -> " << h.to;
}

TEST_F(HttpClientTest, RawDataComesBackByteForByte) {
  // The bytes contain a NUL, so the length is given explicitly instead of stopping at the first
  // zero.
  std::string bytes("\x89PNG\0\x01\xff", 7);
  server.on("/img.png", FakeReply::of(200, "image/png", bytes));

  DataResponse got, missing;
  bool done = false, doneMissing = false;
  // Atomic, because the progress callback runs on the worker while the test reads on the main
  // thread.
  std::atomic<double> progressed{0}, expected{0};
  RequestOptions options;
  options.progress = [&](double received, double total) { progressed = received, expected = total; };
  client->getData(
      server.baseUrl() + "img.png", [&](const DataResponse& r) { got = r, done = true; }, options);
  // A path with no registered reply is answered 404, which fails as a bad server response with no
  // data.
  client->getData("nothing.png", [&](const DataResponse& r) { missing = r, doneMissing = true; });
  waitFor([&] { return done && doneMissing; });
  ASSERT_TRUE(got.ok()) << got.error.message;
  EXPECT_EQ(got.data, bytes);
  EXPECT_EQ(got.contentType, "image/png");
  EXPECT_EQ(progressed, 7.0);
  EXPECT_EQ(expected, 7.0);
  EXPECT_EQ(missing.error.code, error_code::kBadServerResponse);
  EXPECT_EQ(missing.status, 404);
  EXPECT_TRUE(missing.data.empty());
}

// The log sink may be called from the worker, so every access to gLog takes this lock.
std::mutex gLogMutex;
std::string gLog;
void captureLog(platform::base::LogLevel, std::string_view text) {
  std::lock_guard lock(gLogMutex);
  gLog.append(text).append("\n");
}

TEST_F(HttpClientTest, LogsShowPathAndStatusButNoSecrets) {
  auto login = FakeReply::json("{}");
  login.setCookies = {"SESSION=cookie-value-42; Path=/"};
  server.on("/login", login);
  platform::base::setLogSink(&captureLog);
  // The secrets travel in a form body, a query string and a cookie set by the server.
  postAndWait("login", {{"password", "pass-word-7"}});
  getAndWait("login", {{"token", "tok-en-9"}});
  // The sink is removed before reading, so nothing appends while the log is searched.
  platform::base::setLogSink(nullptr);

  std::lock_guard lock(gLogMutex);
  EXPECT_NE(gLog.find("login"), std::string::npos) << gLog;
  EXPECT_NE(gLog.find("200"), std::string::npos) << gLog;
  for (const char* secret : {"pass-word-7", "tok-en-9", "cookie-value-42"})
    EXPECT_EQ(gLog.find(secret), std::string::npos) << secret << " in " << gLog;
}

TEST(HttpClientShared, OneClientPerBaseAddressEvenUnderConcurrentFirstUse) {
  std::vector<std::shared_ptr<HttpClient>> got(8);
  std::vector<std::thread> threads;
  for (size_t i = 0; i < got.size(); ++i)
    threads.emplace_back([&got, i] { got[i] = HttpClient::shared("http://127.0.0.1:9/shared-test"); });
  for (auto& t : threads) t.join();
  for (auto& c : got) EXPECT_EQ(c, got[0]);
  // A final slash names the same client, so base addresses are compared after normalising it.
  EXPECT_EQ(HttpClient::shared("http://127.0.0.1:9/shared-test/"), got[0]);
  // A different path is a different base address, with a client of its own.
  EXPECT_NE(HttpClient::shared("http://127.0.0.1:9/other"), got[0]);
}

}  // namespace
