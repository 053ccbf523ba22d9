// Account against a scripted loopback server: what travels, what is accepted,
// what comes back, and what cancelling touches.
#include "src/Network/Account.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <fstream>
#include <iterator>
#include <latch>
#include <mutex>
#include <nlohmann/json.hpp>
#include <thread>

#include "platform/base/background_queue.h"
#include "platform/base/clock.h"
#include "platform/base/log.h"
#include "platform/base/run_loop.h"
#include "platform/net/http_client.h"
#include "platform/render/canvas.h"
#include "platform/render/image.h"
#include "platform/ui/image_view.h"
#include "src/Network/ApiClient.h"
#include "src/Network/ReplyOutcome.h"
#include "tests/platform/render/coded_pictures.h"
#include "tests/platform/render/hostile_pictures.h"
#include "tests/src/Utility/Customm/core_test_env.h"
#include "tests/support/fake_http_server.h"
#include "tests/support/pictures_hold.h"
#include "tests/support/test_env.h"

using hesha::test::FakeHttpServer;
using hesha::test::FakeReply;
using platform::base::Record;
using platform::net::Error;

namespace {

// What one callback delivered. `called` is what every wait in these tests polls; `reply` and
// `error` are copies of what the callback was given.
struct Result {
  bool called = false;
  Record reply;
  Error error;
};

// Each test starts with the stock configuration aimed at this fixture's loopback server. Tests
// that need other addresses call install again with their own configuration, replacing it for the
// rest of that test.
class AccountTest : public hesha::test::CoreTest {
 protected:
  // CoreTest::SetUp runs first so its environment exists before install. The member server is
  // built before SetUp runs, so its port is already known here.
  void SetUp() override {
    CoreTest::SetUp();
    Record config = hesha::test::configForPort(server.port());
    install(config);
  }
  // The callback captures r by reference, so r must outlive the request. Every caller here waits
  // until r.called before r leaves scope.
  AccountCallback into(Result& r) {
    return [&r](const Record& reply, const Error& error) {
      r.called = true;
      r.reply = reply;
      r.error = error;
    };
  }
  // Turns the asynchronous postRequestInfo into a blocking call by running waitFor until the
  // callback has fired. The path is relative to the user server's base address: "m.do" arrives at
  // the server as "/hesha/m.do".
  Result post(const std::string& path, const Record& params = Record::object()) {
    Result r;
    Account::postRequestInfo(params, path, into(r));
    waitFor([&] { return r.called; });
    return r;
  }
  // Registering a path again replaces its reply. Several tests rely on this to reuse one path with
  // different answers.
  FakeHttpServer server;
};

// Which content types and statuses count as a JSON reply. Both application/json (also with a
// charset), text/json and text/javascript are accepted, and 201 is accepted like 200. text/html,
// 500 and 404 all give -1011, and a body that is not JSON gives -1016. Each failure comes with an
// empty object, never a null record.
TEST_F(AccountTest, ReplyAcceptance) {
  struct Case {
    FakeReply reply;
    int code;
    Record expected;
  } cases[] = {
      {FakeReply::of(200, "application/json", R"({"success":"1","result":[1]})"),
       0,
       {{"success", "1"}, {"result", {1}}}},
      {FakeReply::of(200, "application/json;charset=UTF-8", R"({"a":"禾沙"})"), 0, {{"a", "禾沙"}}},
      {FakeReply::of(200, "text/json", R"({"a":1})"), 0, {{"a", 1}}},
      {FakeReply::of(201, "text/javascript", R"({"a":1})"), 0, {{"a", 1}}},
      {FakeReply::of(200, "application/json", ""), 0, Record::object()},  // empty body: an empty record
      {FakeReply::of(200, "text/html", R"({"a":1})"), -1011, Record::object()},
      {FakeReply::of(500, "application/json", R"({"a":1})"), -1011, Record::object()},
      {FakeReply::of(404, "text/plain", "no"), -1011, Record::object()},
      {FakeReply::of(200, "application/json", "{not json"), -1016, Record::object()},
  };
  // Every case uses the same path, so each on() call replaces the previous case's reply before the
  // post.
  for (const auto& c : cases) {
    server.on("/hesha/m.do", c.reply);
    Result r = post("m.do");
    // On failure the message names the case by its type, status and body, because the table has no
    // labels.
    EXPECT_EQ(r.error.code, c.code) << c.reply.contentType << " " << c.reply.status << " " << c.reply.body;
    EXPECT_EQ(r.reply, c.expected) << c.reply.body;
    // Callers may index the reply without first checking it. This holds for failures too.
    EXPECT_FALSE(r.reply.is_null()) << "never nothing";
  }
}

// Every awkward character must survive form encoding and come back intact from the server's
// decoding: spaces, &, =, +, %, ?, # and Chinese text. The integer 2 arrives as "2". An empty
// string is still sent as a field, so the form holds five fields, not four.
TEST_F(AccountTest, FormEncodingAndHeaders) {
  server.on("/hesha/user/login.do", FakeReply::json("{}"));
  const Record params = {
      {"loginName", "张三 & 李四"}, {"pwd", "a=b+c"}, {"note", "50% off?#"}, {"page", 2}, {"empty", ""}};
  post("user/login.do", params);
  auto rq = server.lastRequest();
  EXPECT_EQ(rq.method, "POST");
  EXPECT_EQ(rq.path, "/hesha/user/login.do");
  for (const auto& [name, value] : {std::pair{"loginName", "张三 & 李四"}, std::pair{"pwd", "a=b+c"},
                                    std::pair{"note", "50% off?#"}, std::pair{"page", "2"}, std::pair{"empty", ""}})
    EXPECT_EQ(rq.formValue(name), value) << name;
  EXPECT_EQ(rq.form.size(), 5u);
  // rfind(prefix, 0) == 0 is a prefix test, so a charset after the type is allowed.
  EXPECT_EQ(rq.header("Content-Type").rfind("application/x-www-form-urlencoded", 0), 0u);
  EXPECT_EQ(rq.header("Accept"), "application/json");
  // Only the start of the User-Agent is fixed. What follows the parenthesis is not checked.
  EXPECT_EQ(rq.header("User-Agent").rfind("Hesha/1.0.0 (", 0), 0u) << rq.header("User-Agent");
}

// With the user address ending in "/hesha" and no slash, "a/b.do" must still join to
// "/hesha/a/b.do" rather than run the two pieces together.
TEST_F(AccountTest, BaseAddressWithoutFinalSlashStillReachesTheMethods) {
  Record config = hesha::test::configForPort(server.port());
  config["HttpServerUserAddr"] = "http://127.0.0.1:" + std::to_string(server.port()) + "/hesha";
  install(config);
  server.on("/hesha/a/b.do", FakeReply::json(R"({"ok":1})"));
  EXPECT_EQ(post("a/b.do").reply, (Record{{"ok", 1}}));
}

// The three calls reach three servers in three ways. postRequestGetInfo posts its params as form
// fields to service/dispatch.do. getConvinceMapDataInfo sends them as a GET query, with 20
// becoming "20" and the space kept. getRequestGetInfo sends them JSON-encoded in a single PG_Data
// query parameter.
TEST_F(AccountTest, EachOperationReachesItsServer) {
  server.on("/hesha/service/dispatch.do", FakeReply::json(R"({"DATALIST":[]})"));
  server.on("/lbs/datasearch/around", FakeReply::json(R"({"datas":[],"count":"0"})"));
  server.on("/traffic/service/dispatch.do", FakeReply::json("{}"));

  Result dispatch, map, traffic;
  Account::postRequestGetInfo({{"method", "getScoreSum"}, {"SERVICE_NAME", "ScoreService"}, {"USERID", "7"}},
                              into(dispatch));
  waitFor([&] { return dispatch.called; });
  // lastRequest is read only after the callback has fired, so the request has certainly reached
  // the server.
  auto rq = server.lastRequest();
  EXPECT_EQ(rq.method, "POST");
  EXPECT_EQ(rq.formValue("method"), "getScoreSum");
  EXPECT_EQ(dispatch.reply, (Record{{"DATALIST", Record::array()}}));

  Account::getConvinceMapDataInfo({{"key", "ak"},
                                   {"tableid", "t1"},
                                   {"center", "112.9,28.2"},
                                   {"radius", "2000"},
                                   {"limit", 20},
                                   {"keywords", "停车 场"}},
                                  into(map));
  waitFor([&] { return map.called; });
  rq = server.lastRequest();
  EXPECT_EQ(rq.method, "GET");
  EXPECT_EQ(rq.path, "/lbs/datasearch/around");
  EXPECT_EQ(rq.queryValue("center"), "112.9,28.2");
  EXPECT_EQ(rq.queryValue("keywords"), "停车 场");
  EXPECT_EQ(rq.queryValue("limit"), "20");
  EXPECT_EQ(map.reply["count"], "0");

  Account::getRequestGetInfo({{"USERID", "7"}}, into(traffic));
  waitFor([&] { return traffic.called; });
  rq = server.lastRequest();
  EXPECT_EQ(rq.path, "/traffic/service/dispatch.do");
  // The JSON is parsed back rather than compared as text, so key order and spacing do not matter.
  EXPECT_EQ(Record::parse(rq.queryValue("PG_Data")), (Record{{"USERID", "7"}}));
  EXPECT_TRUE(traffic.error.ok());
}

// An absent path must not call back from inside the call (checked just below). The failure arrives
// later from the main loop, with -1000 and an empty object, and nothing is sent.
TEST_F(AccountTest, MissingPathFailsOnTheMainLoopNotAtOnce) {
  Result r;
  Account::postRequestInfo({}, std::nullopt, into(r));
  EXPECT_FALSE(r.called);
  waitFor([&] { return r.called; });
  EXPECT_EQ(r.error.code, -1000);
  EXPECT_EQ(r.reply, Record::object());
  EXPECT_EQ(server.requestCount(), 0u);
}

// cancelNetWork ends the held user requests with -999 and leaves the map request running. In the
// second round the map URL begins with the user base address, so the test also shows the
// cancellation is not chosen by address prefix.
TEST_F(AccountTest, CancelNetWorkCancelsUserRequestsOnly) {
  // Also when the map server shares the user server's base address.
  for (bool sharedBase : {false, true}) {
    SCOPED_TRACE(sharedBase ? "one base address" : "own base addresses");
    Record config = hesha::test::configForPort(server.port());
    // Sharing the base moves the map path under "/hesha", as mapPath below records.
    if (sharedBase) config["HttpServerMapAddr"] = config["HttpServerUserAddr"];
    install(config);
    const std::string mapPath = sharedBase ? "/hesha/datasearch/around" : "/lbs/datasearch/around";
    FakeReply held = FakeReply::json(R"({"success":1})");
    // A held reply keeps its request open at the server until it is released, so all three
    // requests are in flight when the cancel comes.
    held.hold = true;
    server.on("/hesha/bus/line/vehicles.do", held);
    server.on(mapPath, held);
    Result user1, user2, map;
    Account::postRequestInfo({{"lineId", "1"}}, "bus/line/vehicles.do", into(user1));
    Account::postRequestInfo({{"lineId", "2"}}, "bus/line/vehicles.do", into(user2));
    Account::getConvinceMapDataInfo({{"key", "ak"}}, into(map));
    // Waiting until all three requests are held makes the cancel meet requests already sent, not
    // ones still waiting to go out.
    ASSERT_TRUE(server.waitForHeld(3));

    Account::cancelNetWork();
    waitFor([&] { return user1.called && user2.called; });
    for (const auto* r : {&user1, &user2}) {
      EXPECT_EQ(r->error.code, -999);
      EXPECT_EQ(r->reply, Record::object());
      // A cancelled request is classed as Cancelled, which AlertRules shows does not lead to a
      // network alert.
      EXPECT_EQ(ReplyOutcome::of(r->reply, r->error).kind, ReplyOutcome::Case::Cancelled)
          << "a cancelled request shows nothing";
    }
    // This is checked once both user callbacks have run, so the cancel queued nothing for the map
    // request.
    EXPECT_FALSE(map.called);
    // Releasing lets the map request finish with its real reply. It also frees the user requests'
    // held replies, so none outlives the round.
    server.releaseAll();
    waitFor([&] { return map.called; });
    EXPECT_TRUE(map.error.ok());
    EXPECT_EQ(map.reply, (Record{{"success", 1}}));
  }
}

// Cancelling one handle ends only its own request: the other request on the same path still gets
// its reply. A later cancelNetWork still reaches requests that have handles.
TEST_F(AccountTest, ARequestHandleCancelsThatRequestAlone) {
  FakeReply held = FakeReply::json(R"({"success":1})");
  held.hold = true;
  server.on("/hesha/bus/line/vehicles.do", held);
  Result mine, other;
  int mineCalls = 0;
  // mineCalls counts every call, so a second call from the dropped reply would show up below.
  auto handle = Account::postCancellableRequest({{"lineId", "1"}}, "bus/line/vehicles.do",
                                                [&](const Record& reply, const Error& error) {
                                                  ++mineCalls;
                                                  mine = {true, reply, error};
                                                });
  Account::postRequestInfo({{"lineId", "2"}}, "bus/line/vehicles.do", into(other));
  ASSERT_TRUE(server.waitForHeld(2));

  // finished() is already true when cancel() returns, but the callback itself is only queued to
  // the main loop.
  handle->cancel();
  EXPECT_TRUE(handle->finished());
  EXPECT_FALSE(mine.called) << "on the main loop, not inside cancel()";
  waitFor([&] { return mine.called; });
  EXPECT_EQ(mine.error.code, -999);
  EXPECT_EQ(mine.reply, Record::object());
  // The request is already finished, so this cancel queues nothing; mineCalls must still be 1
  // below.
  handle->cancel();  // a second cancel does nothing

  server.releaseAll();
  waitFor([&] { return other.called; });
  EXPECT_TRUE(other.error.ok()) << "the other request goes on";
  // The cancelled request's own reply, released too, is dropped.
  waitFor([] { return ApiClient::sharedClient()->requestsInFlight() == 0; });
  bool drained = false;
  platform::base::postMain([&] { drained = true; });
  waitFor([&] { return drained; });
  EXPECT_EQ(mineCalls, 1);

  // cancelNetWork still reaches a request with a handle.
  Result swept;
  // The empty params still send a request to the held path, so this request too waits at the
  // server until the cancel.
  auto sweptHandle = Account::postCancellableRequest({}, "bus/line/vehicles.do", into(swept));
  ASSERT_TRUE(server.waitForHeld(1));
  Account::cancelNetWork();
  waitFor([&] { return swept.called; });
  EXPECT_EQ(swept.error.code, -999);
  EXPECT_TRUE(sweptHandle->finished());
  // Frees the swept request's held reply so nothing is left open at the server after the test.
  server.releaseAll();
}

// The server's reply let go on another thread at the instant the screen
// cancels, by its handle or by cancelNetWork, a little later each round: the
// callback still runs once, with the reply or as cancelled.
TEST_F(AccountTest, ACancelRacingTheReplyCallsBackOnce) {
  FakeReply held = FakeReply::json(R"({"success":1})");
  held.hold = true;
  server.on("/hesha/bus/line/vehicles.do", held);
  // Two hundred rounds: even rounds cancel by handle, odd ones by cancelNetWork, each pair with a
  // longer delay.
  constexpr int kRounds = 200;
  // Sized before the loop and never resized, so the reference `calls` captured by each callback
  // stays valid while later rounds run.
  std::vector<std::vector<Result>> endings(kRounds);
  // The handles are kept so each round's finished() can be checked at the end and no handle is
  // destroyed mid-race.
  std::vector<std::shared_ptr<AccountRequest>> handles;
  for (int round = 0; round < kRounds; ++round) {
    auto& calls = endings[round];
    auto handle = Account::postCancellableRequest({{"lineId", "1"}}, "bus/line/vehicles.do",
                                                  [&calls](const Record& reply, const Error& error) {
                                                    calls.push_back({true, reply, error});
                                                  });
    handles.push_back(handle);
    // The request must be held at the server before the releaser starts, or there would be no
    // reply to race.
    ASSERT_TRUE(server.waitForHeld(1));
    // Both threads leave arrive_and_wait together, so the release and the cancel start as close to
    // the same instant as possible.
    std::latch start(2);
    std::thread releaser([&] {
      start.arrive_and_wait();
      server.releaseOldest();
    });
    start.arrive_and_wait();
    // The delay is (round / 2) % 50 * 10 yields. Rounds 0 and 1 give 0, rounds 2 and 3 give 10,
    // and rounds 98 and 99 give 490. Round 100 starts again at 0, so each delay is tried twice
    // with each way of cancelling.
    for (int k = 0; k < (round / 2) % 50 * 10; ++k) std::this_thread::yield();
    if (round % 2)
      Account::cancelNetWork();
    else
      handle->cancel();
    // Joining first means the release has happened before the wait, whichever side won.
    releaser.join();
    // This only waits for the first call. Extra calls are counted at the end, after the drain
    // below.
    ASSERT_TRUE(waitFor([&] { return !calls.empty(); }));
  }
  // The drain is the same as in the previous test: nothing left in flight, then one marker through
  // the main loop. A late second callback from any round would have run by then.
  waitFor([] { return ApiClient::sharedClient()->requestsInFlight() == 0; });
  bool drained = false;
  platform::base::postMain([&] { drained = true; });
  waitFor([&] { return drained; });
  for (int round = 0; round < kRounds; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    // Exactly one call per round, whichever side won the race.
    ASSERT_EQ(endings[round].size(), 1u);
    const Result& r = endings[round][0];
    EXPECT_TRUE(handles[round]->finished());
    // A cancelled ending carries an empty object; otherwise it must carry the server's reply. The
    // code is printed if it is neither.
    if (r.error.code == -999)
      EXPECT_EQ(r.reply, Record::object());
    else
      EXPECT_EQ(r.reply, (Record{{"success", 1}})) << r.error.code;
  }
}

// The client's worker writes its log lines while the main loop already runs the completion.
std::mutex gLoggedMutex;
// Cleared at the start of the test that uses it. It is read only while holding gLoggedMutex.
std::vector<std::string> gLogged;
// The level is ignored. The text is copied because the string_view need not outlive the call.
void captureLog(platform::base::LogLevel, std::string_view text) {
  std::lock_guard lock(gLoggedMutex);
  gLogged.emplace_back(text);
}

// The session cookie set at login must travel with later requests, checked on the last one. None
// of the secrets may appear in any log line: the cookie value, the password field, the token in a
// reply body, and a sessionKey in the query string.
TEST_F(AccountTest, CookiesTravelBackAndNoSecretIsLogged) {
  FakeReply login = FakeReply::json(R"({"success":true,"token":"tok-9f8e"})");
  login.setCookies = {"JSESSIONID=s3cr3t; Path=/"};
  server.on("/hesha/user/login.do", login);
  server.on("/hesha/favourite/road/query.do", FakeReply::json("{}"));
  gLogged.clear();
  // The sink is set before the first request and removed before the checks, so everything these
  // three posts log is captured.
  platform::base::setLogSink(&captureLog);
  post("user/login.do", {{"loginName", "zs"}, {"password", "e14fcd72fc01736928c70c08a0328de5"}});
  post("favourite/road/query.do?sessionKey=k-in-query");
  // The second login fails with an HTML body that contains the token, so the failure path's
  // logging is searched as well.
  server.on("/hesha/user/login.do", FakeReply::of(500, "text/html", "token tok-9f8e"));
  post("user/login.do", {{"password", "e14fcd72fc01736928c70c08a0328de5"}});
  platform::base::setLogSink(nullptr);
  EXPECT_EQ(server.lastRequest().cookies.at("JSESSIONID"), "s3cr3t");
  // The lock is held while reading, because the client's worker may still be logging.
  std::lock_guard lock(gLoggedMutex);
  // Without this the loop below would pass on an empty log.
  ASSERT_FALSE(gLogged.empty());
  for (const auto& line : gLogged)
    for (const char* secret : {"s3cr3t", "e14fcd72fc01736928c70c08a0328de5", "tok-9f8e", "k-in-query"})
      EXPECT_EQ(line.find(secret), std::string::npos) << line;
}

// An error of -999 gives Cancelled, and other errors give Failed. With no error, an empty object
// or a null reply gives Empty, and success 0 gives Refused. Then the two alert forms are shown and
// read back from the recorded screens.
TEST_F(AccountTest, AlertRules) {
  // Only a failure that was not a cancellation, or an empty reply, reaches the network alert.
  using Case = ReplyOutcome::Case;
  const struct {
    Error error;
    Record reply;
    Case kind;
  } cases[] = {{Error{}, Record{{"success", 1}}, Case::Ok},
               {Error::make(-999, "cancelled"), Record::object(), Case::Cancelled},
               {Error::make(-1001, "timed out"), Record::object(), Case::Failed},
               {Error::make(-1011, "status 500", 500), Record::object(), Case::Failed},
               {Error{}, Record::object(), Case::Empty},
               {Error{}, nullptr, Case::Empty},
               {Error{}, Record{{"success", 0}}, Case::Refused}};
  for (const auto& c : cases) EXPECT_EQ(ReplyOutcome::of(c.reply, c.error).kind, c.kind) << c.error.code;

  Account::showNetworkAlert();
  Account::showNetworkAlert(Account::NetworkAlert::ConnectionLost);
  ASSERT_EQ(screens_->alerts.size(), 2u);
  // Only the first alert's title and the second's buttons are checked, besides both messages.
  EXPECT_EQ(screens_->alerts[0].title, "Alert");
  EXPECT_EQ(screens_->alerts[0].message.text, "Network failure. Please try later.");
  EXPECT_EQ(screens_->alerts[1].message.text, "Network failure. Server connection lost.");
  EXPECT_EQ(screens_->alerts[1].buttons, std::vector<std::string>{"OK"});
}

// A share report's picture view: 80 x 60 points.
std::shared_ptr<platform::ui::ImageView> pictureView(platform::base::Size size = {80, 60}) {
  // The frame gives the view a size. The test that needs a view with no size builds an ImageView
  // directly instead.
  auto view = std::make_shared<platform::ui::ImageView>();
  view->setFrame({{0, 0}, size});
  return view;
}

// Makes a solid blue PNG of the given pixel size at scale 1.0. The file is read back before the
// TempDir goes away at return. The blue is what the centre-pixel check relies on.
std::string pngOf(int width, int height) {
  hesha::test::TempDir dir;
  auto image = platform::render::Image::create(width, height, 1.0);
  platform::render::Canvas(image).fillRect({{0, 0}, image->size()}, platform::base::Color::blue());
  image->writePng(dir.path() / "p.png");
  std::ifstream in(dir.path() / "p.png", std::ios::binary);
  // The extra parentheses around the first iterator stop the line from being parsed as a function
  // declaration.
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// "0" reports success and "1" failure. A picture already loaded for this view comes back at once
// without a second request. A reply that is not an image, or a PNG cut short, reports failure and
// leaves the view empty.
TEST_F(AccountTest, ImagesLoadOnceAndOnlyImagesCount) {
  server.on("/img/a.png", FakeReply::of(200, "image/png", pngOf(40, 20)));
  server.on("/img/page.png", FakeReply::of(200, "text/html", "<html/>"));
  // Thirteen bytes: the eight-byte PNG signature and the word "bytes", with no image data.
  server.on("/img/broken.png", FakeReply::of(200, "image/png", std::string("\x89PNG\r\n\x1a\nbytes", 13)));
  auto view = pictureView();
  std::vector<std::string> results;
  auto record = [&](const std::string& result, const Error&) { results.push_back(result); };

  // A placeholder is set first so the next check can see that loading clears it.
  view->setImage(platform::render::Image::create(1, 1));
  Account::setImageWithURLRequest(server.baseUrl() + "img/a.png", view, record);
  EXPECT_FALSE(view->image()) << "cleared while loading";
  waitFor([&] { return results.size() == 1; });
  EXPECT_EQ(results[0], "0");
  ASSERT_TRUE(view->image());
  EXPECT_EQ(view->image()->pixelWidth(), 40);
  const auto shown = view->image();

  view->setImage(nullptr);
  // There is no wait here: the callback has run before setImageWithURLRequest returns, with the
  // same image object.
  Account::setImageWithURLRequest(server.baseUrl() + "img/a.png", view, record);
  EXPECT_EQ(results.size(), 2u) << "a loaded image shows at once";
  EXPECT_EQ(view->image(), shown);
  EXPECT_EQ(server.requestCount(), 1u);

  for (const char* failing : {"img/page.png", "img/broken.png"}) {
    SCOPED_TRACE(failing);
    Account::setImageWithURLRequest(server.baseUrl() + failing, view, record);
    waitFor([&] { return results.size() == 3; });
    EXPECT_EQ(results[2], "1") << "nothing shown is no success";
    EXPECT_FALSE(view->image()) << "a failed load leaves the view empty";
    // Dropping the failure keeps its slot at index 2 for the next case.
    results.pop_back();
  }
}

// The pictures kept for showing again are bounded in pixel bytes, not only
// in number: large ones push the oldest out.
TEST_F(AccountTest, KeptImagesAreBoundedInBytes) {
  // 1200 × 1800 = 2,160,000 pixels; at four bytes each that is about 8.6 MB, and three such
  // pictures are about 26 MB.
  const std::string big = pngOf(1200, 1800);  // 8.6 MB of pixels, shown whole in a screen-sized view
  // Their decodes' time stands still: a loaded machine must not end one at its bound here.
  platform::render::Image::setDecodeClock(std::make_shared<platform::base::VirtualClock>());
  // The destructor restores the default clock on every exit from the test, including a failed
  // ASSERT.
  struct Restore {
    ~Restore() { platform::render::Image::setDecodeClock(nullptr); }
  } restore;
  for (const char* name : {"/img/big1.png", "/img/big2.png", "/img/big3.png"})
    server.on(name, FakeReply::of(200, "image/png", big));
  auto view = pictureView({320, 480});
  size_t answered = 0;
  auto load = [&](const char* name) {
    // name + 1 skips the leading slash, joining to baseUrl() the way "img/a.png" does above.
    Account::setImageWithURLRequest(server.baseUrl() + (name + 1), view, [&](const std::string& result, const Error&) {
      EXPECT_EQ(result, "0");
      ++answered;
    });
  };
  // Each load waits for its answer, so big1 is the oldest kept picture and big3 the newest.
  for (const char* name : {"/img/big1.png", "/img/big2.png", "/img/big3.png"}) {
    const size_t before = answered;
    load(name);
    waitFor([&] { return answered == before + 1; });
  }
  ASSERT_EQ(server.requestCount(), 3u);
  // This is answered from the kept pictures, with no new request.
  load("/img/big3.png");
  EXPECT_EQ(server.requestCount(), 3u) << "the newest is kept";
  // big1 was pushed out by the bytes of the two after it, so it is fetched again: a fourth
  // request.
  load("/img/big1.png");
  waitFor([&] { return answered == 5; });
  EXPECT_EQ(server.requestCount(), 4u) << "26 MB of pixels do not all stay";
}

// A picture shown before is shown at once again in a view of the size it
// was made for, and made afresh for a larger one: an avatar made for a
// 30-point view is not stretched over a 150-point one.
TEST_F(AccountTest, APictureIsShownAgainAtOnceOnlyAtTheSizeItWasMadeFor) {
  // 750 × 750 pixels, far more than a 30-point view needs.
  server.on("/img/face.png", FakeReply::of(200, "image/png", pngOf(750, 750)));
  std::vector<std::string> results;
  auto record = [&](const std::string& result, const Error&) { results.push_back(result); };
  auto small = pictureView({30, 30});
  Account::setImageWithURLRequest(server.baseUrl() + "img/face.png", small, record);
  waitFor([&] { return results.size() == 1; });
  ASSERT_TRUE(small->image());
  // The small view's picture is kept at most 120 pixels wide, not at its full 750.
  EXPECT_LE(small->image()->pixelWidth(), 120);

  auto large = pictureView({150, 150});
  Account::setImageWithURLRequest(server.baseUrl() + "img/face.png", large, record);
  waitFor([&] { return results.size() == 2; });
  ASSERT_EQ(results, (std::vector<std::string>{"0", "0"}));
  ASSERT_TRUE(large->image());
  // The large view's picture is made afresh, at least 300 pixels a side, rather than the small one
  // stretched; the second request at the end shows this.
  EXPECT_GE(large->image()->pixelWidth(), 300) << "shown at fewer pixels than its view has";
  EXPECT_GE(large->image()->pixelHeight(), 300);

  auto another = pictureView({30, 30});
  Account::setImageWithURLRequest(server.baseUrl() + "img/face.png", another, record);
  EXPECT_EQ(results.size(), 3u) << "shown again at once";
  // The picture made for the small view is still kept beside the large one, and serves a view of
  // the same size at once.
  EXPECT_EQ(another->image(), small->image());
  EXPECT_EQ(server.requestCount(), 2u);
}

// A picture for a view not laid out yet is made once the view has a size,
// at that size, not at a guess of the screen's several times over; a view
// gone before it has one ends its load as cancelled.
TEST_F(AccountTest, APictureForAViewNotYetLaidOutIsMadeAtItsSizeOnceItHasOne) {
  // Two URLs with the same bytes, so nothing kept from the first load answers the second.
  const std::string tall = pngOf(750, 1334);
  server.on("/img/tall.png", FakeReply::of(200, "image/png", tall));
  server.on("/img/tall2.png", FakeReply::of(200, "image/png", tall));
  // Waits until the server has seen this many requests and none is in flight anywhere. Then it
  // runs the main loop so the bytes have been handed on.
  auto arrived = [&](size_t requests) {
    waitFor([&] { return server.requestCount() == requests && platform::net::requestsInFlightEverywhere() == 0; });
    platform::base::RunLoop::main().runUntilIdle();
  };
  std::vector<std::string> results;
  auto record = [&](const std::string& result, const Error&) { results.push_back(result); };

  // Main loop, background queue, main loop again: work the background posts back to the main loop
  // has also run.
  auto settled = [] {
    platform::base::RunLoop::main().runUntilIdle();
    platform::base::drainBackground();
    platform::base::RunLoop::main().runUntilIdle();
  };
  auto view = std::make_shared<platform::ui::ImageView>();
  Account::setImageWithURLRequest(server.baseUrl() + "img/tall.png", view, record);
  arrived(1);
  settled();
  EXPECT_TRUE(results.empty()) << "made before its view had a size";
  // A width with zero height is still no size, so nothing is made yet.
  view->setFrame({0, 0, 80, 0});
  settled();
  EXPECT_TRUE(results.empty()) << "made once its view had a width, before it had a height";
  // With a full frame the picture is made, at most 320 × 240 pixels for this 80 × 60 view rather
  // than the tall 750 × 1334.
  view->setFrame({0, 0, 80, 60});
  waitFor([&] { return !results.empty(); });
  ASSERT_EQ(results, std::vector<std::string>{"0"});
  ASSERT_TRUE(view->image());
  EXPECT_LE(view->image()->pixelWidth(), 320);
  EXPECT_LE(view->image()->pixelHeight(), 240) << "made larger than its view needs";

  auto unlaid = std::make_shared<platform::ui::ImageView>();
  Account::setImageWithURLRequest(server.baseUrl() + "img/tall2.png", unlaid, record);
  arrived(2);
  // The view goes before it ever has a size. Its waiting load must then end, reporting "1".
  unlaid.reset();
  waitFor([&] { return results.size() == 2; });
  EXPECT_EQ(results[1], "1");
}

// Pictures other users post are decoded on the pictures' queue, never on the
// main loop, within bounds sized for their view: a picture that would take
// gigabytes is refused from its header, an SVG is drawn no larger than its
// view needs, an animation shows its first frame, and what cannot be shown
// reports failure. The queue is held while the bytes come in, so the main
// loop is seen free with the picture waiting for its decode.
TEST_F(AccountTest, PicturesFromOutsideAreDecodedOffTheMainLoopWithinTheirViewsBounds) {
  // Whether the picture is shown. The blurred SVG's drawing is cut off at
  // its time bound on a slow enough machine (a sanitizer's, a busy one), so
  // it may be either; then what is reported must say which.
  enum class Shown { No, Yes, EitherTruthfully };
  struct Case {
    const char* what;
    const char* type;
    std::string bytes;
    Shown shown;
  };
  // The huge PNG is refused; the large SVG and the GIF are shown; the blurred SVG may go either
  // way.
  const Case cases[] = {
      {"20000 x 20000 PNG", "image/png", hesha::test::hugePng(), Shown::No},
      {"8000 x 8000 SVG", "image/svg+xml", hesha::test::largeSvg(), Shown::Yes},
      {"SVG of 60 blurred rectangles", "image/svg+xml", hesha::test::blurredSvg(), Shown::EitherTruthfully},
      {"60,000-frame GIF", "image/gif", hesha::test::endlessGif(), Shown::Yes},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case gets its own path, so no picture kept from an earlier case answers a later one.
    const std::string path = "/img/hostile" + std::to_string(n++);
    server.on(path, FakeReply::of(200, c.type, c.bytes));
    auto view = pictureView();
    std::vector<std::string> results;
    // picturesDecoding counts pictures whose bytes have arrived and wait for, or are in, their
    // decode.
    const int before = Account::picturesDecoding();
    hesha::test::PicturesHold held;
    Account::setImageWithURLRequest(server.baseUrl() + path.substr(1), view,
                                    [&](const std::string& result, const Error&) { results.push_back(result); });
    // The count rises by one only once the bytes are in and the picture waits on the held queue.
    const bool waiting = waitFor([before] { return Account::picturesDecoding() == before + 1; });
    // Measured while the queue is still held: no callback and no image yet means nothing was
    // decoded on the main loop.
    const bool free = results.empty() && !view->image();
    held.release();
    ASSERT_TRUE(waiting) << "the bytes came and wait for the pictures' queue";
    EXPECT_TRUE(free) << "nothing was decoded on the main loop";
    waitFor([&] { return !results.empty(); });
    ASSERT_EQ(results.size(), 1u);
    const bool shown = view->image() != nullptr;
    // In the either case the shown check is skipped, but the next line still ties the report to
    // what the view holds.
    if (c.shown != Shown::EitherTruthfully) {
      ASSERT_EQ(shown, c.shown == Shown::Yes);
    }
    EXPECT_EQ(results[0], shown ? "0" : "1") << "what is reported is what is shown";
    if (!shown) continue;
    const auto& image = *view->image();
    EXPECT_LE(image.pixelWidth(), 320) << "no larger than twice the view's pixels";
    EXPECT_LE(image.pixelHeight(), 240);
    // A blue centre shows the content was decoded, not just an empty image of the right size.
    EXPECT_EQ(image.pixel(image.pixelWidth() / 2, image.pixelHeight() / 2).b > 0.5, true) << "blue";
  }
}

// A picture whose view has gone is not shown, and its load ends as cancelled:
// its decode sees its stop and ends there, whether the picture is drawn in
// another process or read here.
TEST_F(AccountTest, APictureWhoseViewHasGoneEndsCancelled) {
  struct Case {
    const char* path;
    const char* type;
    std::string bytes;
  };
  // The SVG is the one the previous test may cut off at its time bound, so it is still being
  // worked on when its stop comes.
  const Case cases[] = {
      {"/img/gone.svg", "image/svg+xml", hesha::test::blurredSvg()},
      {"/img/gone.jpg", "image/jpeg", hesha::test::jpegOf(300, 3, true, 2)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    server.on(c.path, FakeReply::of(200, c.type, c.bytes));
    auto view = pictureView();
    std::vector<Error> errors;
    // picturesStopped counts decodes that ended because their view had gone.
    const int before = Account::picturesDecoding(), stoppedBefore = Account::picturesStopped();
    hesha::test::PicturesHold held;
    Account::setImageWithURLRequest(server.baseUrl() + (c.path + 1), view,
                                    [&](const std::string& result, const Error& error) {
                                      EXPECT_EQ(result, "1");
                                      errors.push_back(error);
                                    });
    const bool waiting = waitFor([before] { return Account::picturesDecoding() == before + 1; });
    // The view is dropped while the queue is held, so it is gone before its decode begins.
    view.reset();
    held.release();
    ASSERT_TRUE(waiting);
    waitFor([&] { return !errors.empty(); });
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_TRUE(errors[0].cancelled());
    // The decode itself stopped, not just its result being dropped afterwards.
    EXPECT_EQ(Account::picturesStopped(), stoppedBefore + 1) << "the decode itself saw its view go and ended";
  }
}

// A picture sent a byte at a time is never idle for its time-out: it ends,
// as a failure, at its total bound, on the clock the pictures' loads count on.
TEST_F(AccountTest, APictureSentAByteAtATimeEndsAtItsTotalBound) {
  const std::string png = hesha::test::hugePng(24);
  FakeReply slow = FakeReply::of(200, "image/png", png);
  // One byte per piece, each held until released, so the test decides when every byte arrives.
  slow.pieces = int(png.size());
  slow.holdPieces = true;
  server.on("/img/slow.png", slow);
  // On this clock time moves only when the test calls set, so the idle and total bounds depend
  // only on the loop below.
  auto clock = std::make_shared<platform::base::VirtualClock>();
  Account::setImageClock(clock);
  auto view = pictureView();
  // Held by the callback too: a failed check must not leave it pointing into a finished test.
  auto held = std::make_shared<std::vector<std::pair<std::string, Error>>>();
  // results aliases the shared vector, which the callback keeps alive on its own.
  auto& results = *held;
  Account::setImageWithURLRequest(
      server.baseUrl() + "img/slow.png", view,
      [held](const std::string& result, const Error& error) { held->emplace_back(result, error); });
  // A byte each fifth of the idle time-out, until the callback or well past the total bound.
  constexpr double kStep = Account::kImageTimeout / 5;
  double moved = 0;
  // The extra three steps let the bound's failure show up. Beyond that, the loop stops rather than
  // feeding bytes forever.
  while (results.empty() && moved < Account::kImageTotalSeconds + 3 * kStep) {
    // The next byte is asked for, or the bound has ended the picture and its callback is on its way.
    bool asked = false;
    // The server is polled in short waits, with the main loop run between them, until the next
    // byte is asked for or the callback has come.
    for (int tries = 0; tries < 1000 && !asked && results.empty(); ++tries) {
      asked = server.waitForHeld(1, 0.01);
      platform::base::RunLoop::main().runUntilIdle();
    }
    if (!results.empty()) break;
    ASSERT_TRUE(asked);
    // The clock moves before the byte is released, so the load sees the time pass before it
    // receives more data.
    clock->set(clock->now() + kStep);
    moved += kStep;
    server.releaseOldest();
    platform::base::RunLoop::main().runUntilIdle();
  }
  waitFor([&] { return !results.empty(); });
  // The remaining pieces are released and the clock restored, so nothing held or changed outlives
  // the test.
  server.releaseAll();
  Account::setImageClock(nullptr);
  ASSERT_EQ(results.size(), 1u);
  EXPECT_EQ(results[0].first, "1");
  // A timed-out error code, not cancelled or failed: the total bound ended the load.
  EXPECT_EQ(results[0].second.code, platform::net::error_code::kTimedOut) << results[0].second.message;
  EXPECT_FALSE(view->image());
}

// passTrafficReportImage sends the bytes as a multipart form to the upload server. A stock
// configuration has no upload address, and then the call fails with -1000.
TEST_F(AccountTest, TrafficReportImageIsAMultipartUpload) {
  // A server that reads the multipart form the way a servlet would.
  httplib::Server upload;
  std::string bucket, fileName, contentType, data;
  upload.Post("/upload/UploadMongoServlet", [&](const httplib::Request& rq, httplib::Response& res) {
    bucket = rq.get_file_value("bucketName").content;
    auto file = rq.get_file_value("file");
    fileName = file.filename;
    contentType = file.content_type;
    data = file.content;
    // The reply is labelled text/plain, yet 741 expects it read as JSON, unlike ReplyAcceptance's
    // text/html case.
    res.set_content(R"({"fileId":"f1"})", "text/plain");
  });
  // Binding to any free port returns that port, which the configuration below is then given.
  const int port = upload.bind_to_any_port("127.0.0.1");
  // Without the spin-wait, the upload could arrive before the server is listening.
  std::thread serving([&] { upload.listen_after_bind(); });
  while (!upload.is_running()) std::this_thread::yield();

  Record config = hesha::test::configForPort(server.port());
  config["HttpServerUploadAddr"] = "http://127.0.0.1:" + std::to_string(port) + "/upload";
  install(config);
  // The explicit length keeps the embedded NUL, so the check on data shows the upload does not cut
  // bytes at a zero.
  const std::string jpeg("\xFF\xD8jpeg\0data", 11);
  Result r;
  Account::passTrafficReportImage(jpeg, "file", "report.jpg", "traffic", into(r));
  waitFor([&] { return r.called; });
  // The server is stopped and its thread joined before the strings its handler wrote are read.
  upload.stop();
  serving.join();
  EXPECT_TRUE(r.error.ok());
  EXPECT_EQ(r.reply, (Record{{"fileId", "f1"}})) << "the reply text is read as JSON whatever its type";
  EXPECT_EQ(bucket, "traffic");
  EXPECT_EQ(fileName, "report.jpg");
  // The file part is labelled image/jpeg.
  EXPECT_EQ(contentType, "image/jpeg");
  EXPECT_EQ(data, jpeg);

  install(hesha::test::configForPort(server.port()));  // a stock configuration names no upload server
  Result unconfigured;
  Account::passTrafficReportImage("x", "file", "a.jpg", "b", into(unconfigured));
  waitFor([&] { return unconfigured.called; });
  EXPECT_EQ(unconfigured.error.code, -1000);
}

}  // namespace
