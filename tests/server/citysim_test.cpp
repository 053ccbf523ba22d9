/*
 * Drives the city server over HTTP on a loopback port. It checks routing by configured base and
 * method paths, JSON errors for unknown paths, wrong verbs and oversize bodies, the dispatch
 * method, cookie sessions, map-cloud table search, port rewriting of a configuration and the state
 * kept on disk. The fixture adds three test-only keys to the app configuration before building the
 * server, registers handlers for them and two dispatch operations, then starts it on port 0. Tests
 * reach it through post, get or call, which parse each reply into an Answer. Some tests build a
 * Router, a CitySim or the geo service on their own.
 */
#include "server/citysim.h"

#include <arpa/inet.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <set>

#include <sqlite3.h>

#include "platform/store/plist.h"
#include "server/citydata/city.h"
#include "server/geo/geo_service.h"
#include "server/methods.h"
#include "tests/support/test_env.h"

using citysim::CitySim;
using citysim::Reply;
using citysim::Request;
using platform::base::Record;

namespace {

Record appConfig() {
  // A missing or unreadable file records a failure and returns an empty object, so the caller
  // still runs.
  auto config = platform::store::readPlist(hesha::test::resourcesDir() / "LocalCfg.plist");
  EXPECT_TRUE(config.has_value());
  return config.value_or(Record::object());
}

// status stays 0 and body empty when no reply came back.
struct Answer {
  int status = 0;
  Record body;
  std::string contentType;
  std::string setCookie;
};

// Starts the server in-process on a free port, with a few test-only methods
// that show what a handler is given.
class CitySimTest : public hesha::test::MainLoopTest {
 protected:
  void SetUp() override {
    MainLoopTest::SetUp();
    // The test keys must be in the configuration before the server is built, since method paths
    // are resolved from it. Their handlers are registered before start.
    config_ = appConfig();
    config_["Test_Login"] = "test/login.do";
    config_["Test_Logout"] = "test/logout.do";
    config_["Test_WhoAmI"] = "test/whoami.do";
    sim_ = std::make_unique<CitySim>(config_, citysim::CitySimOptions{.dataDir = dir_.path()});
    auto& router = sim_->router();
    auto& sessions = sim_->sessions();
    // Opens a session for the user id in "as", 1001 when absent, and sets its cookie on this
    // reply.
    router.on("Test_Login", [&sessions](const Request& r) {
      Reply reply = Reply::json({{"success", true}});
      sessions.setSessionFor(std::stoll(r.param("as", "1001")), reply);
      return reply;
    });
    router.on("Test_Logout", [&sessions](const Request& r) {
      Reply reply = Reply::json({{"success", true}});
      sessions.end(r, reply);
      return reply;
    });
    // Echoes the user the server resolved for the request, or null without one, together with the
    // decoded name parameter.
    router.on("Test_WhoAmI", [](const Request& r) {
      return Reply::json({{"user", r.user ? Record(*r.user) : Record(nullptr)}, {"name", r.param("name")}});
    });
    // Two operations reachable only through the dispatch method, each keyed by its method and
    // service names.
    router.onDispatch("getScoreSum", "ScoreService", [](const Request&) {
      return Reply::json({{"DATALIST", {{"TOTAL_SCORE", "12"}}}});
    });
    router.onDispatch("updateAdvRespCnt", "AdvService", [](const Request& r) {
      return Reply::json({{"advert", r.param("ADVERT_ID")}});
    });
    // Port 0 lets the server take any free port, which port() reads back.
    ASSERT_TRUE(sim_->start(0));
    ASSERT_GT(sim_->port(), 0);
  }

  void TearDown() override {
    sim_.reset();
    MainLoopTest::TearDown();
  }

  static Answer answer(const httplib::Result& result) {
    Answer a;
    // A transport failure counts as a test failure and yields the empty Answer.
    if (!result) {
      ADD_FAILURE() << "no reply: " << httplib::to_string(result.error());
      return a;
    }
    a.status = result->status;
    a.contentType = result->get_header_value("Content-Type");
    a.setCookie = result->get_header_value("Set-Cookie");
    a.body = Record::parse(result->body, nullptr, false);
    return a;
  }

  Answer post(const std::string& path, const httplib::Params& params = {}, const std::string& cookie = {}) {
    // Each request uses a new client, and a Cookie header is sent only when one is given.
    httplib::Client client("127.0.0.1", sim_->port());
    httplib::Headers headers;
    if (!cookie.empty()) headers.emplace("Cookie", cookie);
    return answer(client.Post(path.c_str(), headers, params));
  }

  Answer get(const std::string& path, const httplib::Params& params = {}) {
    httplib::Client client("127.0.0.1", sim_->port());
    return answer(client.Get(path.c_str(), params, httplib::Headers{}));
  }

  // A server method by its configuration key, at the configured path.
  Answer call(const std::string& key, const httplib::Params& params = {}, const std::string& cookie = {}) {
    // An unknown key records a failure, and the request then goes to "/".
    auto path = sim_->router().pathOf(key);
    EXPECT_TRUE(path) << key;
    return post(path.value_or("/"), params, cookie);
  }

  // A system parameter from the server's store, or "" when absent.
  std::string setting(std::string_view name) { return sim_->store().systemParam(name).value_or(""); }

  // "HESHASESSION=<id>; ..." -> "HESHASESSION=<id>"
  static std::string cookieOf(const Answer& a) { return a.setCookie.substr(0, a.setCookie.find(';')); }

  hesha::test::TempDir dir_;
  Record config_;
  std::unique_ptr<CitySim> sim_;
};

TEST(CitySimConfig, ConfigFileGivesEveryMethodItsOwnPath) {
  // Every configuration value must be a non-empty string used by no other key, so no two methods
  // share a path.
  Record config = appConfig();
  ASSERT_TRUE(config.is_object());
  std::set<std::string> values;
  for (auto& [key, value] : config.items()) {
    ASSERT_TRUE(value.is_string()) << key;
    EXPECT_FALSE(value.get<std::string>().empty()) << key;
    EXPECT_TRUE(values.insert(value.get<std::string>()).second) << key << " repeats " << value;
  }
  // DES_IV must be exactly eight decimal digits.
  std::string iv = config.value("DES_IV", "");
  EXPECT_EQ(iv.size(), 8u);
  EXPECT_EQ(iv.find_first_not_of("0123456789"), std::string::npos) << iv;
  EXPECT_EQ(config.value("HttpServerUserAddr", ""), "http://127.0.0.1:8787/hesha");

  // Every configured method resolves under the user server's base, none onto another.
  citysim::Router router(config);
  std::set<std::string> paths;
  for (const char* key : {"Hesha_SystemParam_DESkKey", "Ostrel_LBS_Query", "Hesha_User_Login", "Hesa_User_ResetUserPwd",
                          "Hesha_BusServerce_Submit", "Hesha_VersionMsg_Delete", "HttpSeverName"}) {
    auto path = router.pathOf(key);
    ASSERT_TRUE(path) << key;
    EXPECT_TRUE(path->starts_with("/hesha/")) << *path;
    EXPECT_TRUE(paths.insert(*path).second) << *path;
  }
}

TEST(CitySimConfig, BasePathAndMethodPathResolveLikeAClient) {
  // Joining a base and a method path: a trailing slash on the base adds no second slash, and a
  // base without a path puts the method at the root. A method starting with "/" ignores the base
  // path, and a query is dropped. An empty method, an empty base or "(null)" leaves the method
  // unreachable.
  struct Case {
    const char* base;
    const char* method;
    const char* path;  // nothing: not reachable
  } cases[] = {
      {"http://127.0.0.1:8787/hesha", "system/param.do", "/hesha/system/param.do"},
      {"http://127.0.0.1:8787/hesha/", "system/param.do", "/hesha/system/param.do"},
      {"http://127.0.0.1:8787/a/b", "x.do", "/a/b/x.do"},
      {"http://127.0.0.1:8787", "x.do", "/x.do"},
      {"http://127.0.0.1:8787/", "x.do", "/x.do"},
      {"http://127.0.0.1:8787/hesha", "/root.do", "/root.do"},
      {"http://127.0.0.1:8787/hesha", "x.do?v=1", "/hesha/x.do"},
      {"http://127.0.0.1:8787/hesha", "", nullptr},
      {"", "x.do", nullptr},
      {"(null)", "x.do", nullptr},
  };
  for (const auto& c : cases) {
    // The configuration holds only the base and one method key, M.
    citysim::Router router(Record{{"HttpServerUserAddr", c.base}, {"M", c.method}});
    auto path = router.pathOf("M");
    if (!c.path) {
      EXPECT_FALSE(path) << c.base << " + " << c.method;
      // An unreachable method cannot take a handler either, so on() reports false.
      EXPECT_FALSE(router.on("M", [](const Request&) { return Reply::json({{"success", true}}); }));
      continue;
    }
    ASSERT_TRUE(path) << c.base << " + " << c.method;
    EXPECT_EQ(*path, c.path) << c.base << " + " << c.method;
    // The handler answers there and nowhere else.
    ASSERT_TRUE(router.on("M", [](const Request&) { return Reply::json({{"success", true}}); }));
    // The handler answers only at the exact path; the same path with a trailing slash gives 404.
    EXPECT_EQ(router.handle(Request{"POST", c.path, {}, {}, {}, {}, {}}).status, 200) << c.path;
    EXPECT_EQ(router.handle(Request{"POST", std::string(c.path) + "/", {}, {}, {}, {}, {}}).status, 404) << c.path;
  }
  // A key absent from the configuration has no path.
  EXPECT_FALSE(citysim::Router(Record{{"HttpServerUserAddr", "http://h/x"}}).pathOf("absent"));
}

TEST_F(CitySimTest, MethodsAnswerAtTheirConfiguredPaths) {
  // The DES key is handed out only for paramName DES_KEY exactly. Another name, a lowercase one or
  // none fails with a message, and the map key never appears in those replies.
  const std::string desKey = setting(citysim::param::kDesKey), ak = setting(citysim::param::kMapCloudKey);
  ASSERT_GE(desKey.size(), 8u);
  ASSERT_FALSE(ak.empty());

  auto des = call("Hesha_SystemParam_DESkKey", {{"paramName", "DES_KEY"}});
  EXPECT_EQ(des.status, 200);
  EXPECT_EQ(des.contentType, "application/json;charset=UTF-8");
  EXPECT_EQ(des.body, (Record{{"success", true}, {"result", {{"currentValue", desKey}}}}));

  // Other settings live beside the DES key but are not handed out by name.
  for (const char* name : {"LBS_AK", "des_key", ""}) {
    auto other = call("Hesha_SystemParam_DESkKey", {{"paramName", name}});
    EXPECT_EQ(other.body.value("success", true), false) << name;
    EXPECT_FALSE(other.body.value("message", "").empty()) << name;
    EXPECT_EQ(other.body.dump().find(ak), std::string::npos) << name;
  }
  EXPECT_EQ(call("Hesha_SystemParam_DESkKey").body.value("success", true), false);

  // gisType 2 gives the map key and the parking, bicycle and service table ids, in that order as
  // tabType E, C and F. Any other gisType fails without the key.
  auto lbs = call("Ostrel_LBS_Query", {{"gisType", "2"}});
  EXPECT_EQ(lbs.body.value("ak", ""), ak);
  Record expected = Record::array();
  for (auto [type, name] :
       {std::pair{"E", citysim::param::kParkingTable}, std::pair{"C", citysim::param::kBicycleTable},
        std::pair{"F", citysim::param::kServiceTable}})
    expected.push_back({{"tabType", type}, {"lbsId", setting(name)}});
  EXPECT_EQ(lbs.body["tableList"], expected);
  auto otherGis = call("Ostrel_LBS_Query", {{"gisType", "1"}});
  EXPECT_EQ(otherGis.body.value("success", true), false);
  EXPECT_FALSE(otherGis.body.contains("ak"));
}

TEST_F(CitySimTest, UnknownPathsAndWrongVerbsAreJsonErrors) {
  // Every miss is a JSON reply with success false. An unknown path, or a method path outside its
  // base, gives 404; a known path with the wrong verb gives 405.
  struct Case {
    const char* verb;
    std::string path;
    int status;
  } cases[] = {
      {"POST", "/hesha/no/such.do", 404},
      {"GET", "/elsewhere", 404},
      {"POST", "/system/param.do", 404},  // a method path outside its base
      {"GET", *sim_->router().pathOf("Hesha_SystemParam_DESkKey"), 405},
      {"POST", "/lbs/datasearch/around", 405},
  };
  for (const auto& c : cases) {
    Answer a = std::string(c.verb) == "GET" ? get(c.path) : post(c.path);
    EXPECT_EQ(a.status, c.status) << c.verb << " " << c.path;
    EXPECT_EQ(a.contentType, "application/json;charset=UTF-8") << c.path;
    EXPECT_EQ(a.body.value("success", true), false) << c.path << " " << a.body;
  }
}

// What the server answers to raw request headers and the first bytes of a
// body (the rest never comes): the status line, or "" when it waits for more.
std::string rawExchange(int port, const std::string& request) {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // A 5 s receive timeout turns a server still waiting for the body into an empty result instead
  // of a hang.
  timeval wait{5, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
  std::string reply;
  // MSG_NOSIGNAL stops a connection the server already closed from raising SIGPIPE. A failed
  // connect or a short send leaves the reply "".
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
      ::send(fd, request.data(), request.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(request.size())) {
    char buffer[512];
    // A single read of at most 512 bytes is enough for the status line.
    ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
    if (n > 0) reply.assign(buffer, static_cast<size_t>(n));
  }
  ::close(fd);
  // With no CRLF, find gives npos and substr keeps the whole reply.
  return reply.substr(0, reply.find("\r\n"));
}

TEST_F(CitySimTest, RequestBodiesPastTheCapAreRefusedWhateverTheirType) {
  // A body one byte over kMaxRequestBody must be refused with 413 and a JSON error, whatever its
  // content type.
  const std::string path = *sim_->router().pathOf("Test_WhoAmI");
  for (const char* type : {"application/x-www-form-urlencoded", "application/json", "text/plain",
                           "application/octet-stream", "multipart/form-data; boundary=x"}) {
    SCOPED_TRACE(type);
    httplib::Client client("127.0.0.1", sim_->port());
    auto over = client.Post(path.c_str(), std::string(citysim::kMaxRequestBody + 1, 'a'), type);
    ASSERT_TRUE(over);
    EXPECT_EQ(over->status, 413);
    EXPECT_EQ(Record::parse(over->body, nullptr, false).value("success", true), false);
  }
  httplib::Client client("127.0.0.1", sim_->port());
  // The 5 bytes of "name=" plus kMaxRequestBody - 5 make a body of exactly the cap, which must be
  // accepted.
  std::string atCap = "name=" + std::string(citysim::kMaxRequestBody - 5, 'b');
  auto within = client.Post(path.c_str(), atCap, "application/x-www-form-urlencoded");
  ASSERT_TRUE(within);
  EXPECT_EQ(within->status, 200);

  // Refused from the headers: a ten-megabyte body is not waited for.
  const std::string head = "POST " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: text/plain\r\n";
  // The headers claim 10485760 bytes but only 11 follow, so the 413 must come from the headers
  // alone, within the 5 s timeout. A chunked body, with no length up front, gets 411.
  EXPECT_EQ(rawExchange(sim_->port(), head + "Content-Length: 10485760\r\n\r\nfirst bytes"),
            "HTTP/1.1 413 Payload Too Large");
  EXPECT_EQ(rawExchange(sim_->port(), head + "Transfer-Encoding: chunked\r\n\r\n10\r\nfirst"),
            "HTTP/1.1 411 Length Required");
}

TEST_F(CitySimTest, DispatchMethodChoosesTheOperationByMethodAndServiceName) {
  // The dispatch path picks a handler by the pair of method and SERVICE_NAME. A method under the
  // wrong service, one with no service, or no parameters at all gives 404 with success false.
  const std::string path = *sim_->router().pathOf("HttpSeverName");
  auto score = post(path, {{"method", "getScoreSum"}, {"SERVICE_NAME", "ScoreService"}, {"USERID", "1001"}});
  EXPECT_EQ(score.body["DATALIST"]["TOTAL_SCORE"], "12");
  auto advert = post(path, {{"method", "updateAdvRespCnt"}, {"SERVICE_NAME", "AdvService"}, {"ADVERT_ID", "7"}});
  EXPECT_EQ(advert.body["advert"], "7");

  for (const httplib::Params& params : {httplib::Params{{"method", "getScoreSum"}, {"SERVICE_NAME", "AdvService"}},
                                        httplib::Params{{"method", "getScoreSum"}}, httplib::Params{}}) {
    auto a = post(path, params);
    EXPECT_EQ(a.status, 404);
    EXPECT_EQ(a.body.value("success", true), false);
  }
}

TEST_F(CitySimTest, FormParametersArriveDecoded) {
  // A value holding +, & and =, plus UTF-8 text, must come through form encoding unchanged.
  auto a = call("Test_WhoAmI", {{"name", "禾沙 a+b&c=d"}});
  EXPECT_EQ(a.body["name"], "禾沙 a+b&c=d");
}

TEST_F(CitySimTest, SessionCookieIdentifiesTheUser) {
  // The session cookie is HESHASESSION with 32 lowercase hex digits, HttpOnly, for path /, and
  // each login gets a new id.
  auto login = call("Test_Login", {{"as", "1001"}});
  ASSERT_EQ(login.status, 200);
  const std::string cookie = cookieOf(login);
  ASSERT_EQ(cookie.rfind("HESHASESSION=", 0), 0u) << login.setCookie;
  std::string id = cookie.substr(cookie.find('=') + 1);
  EXPECT_EQ(id.size(), 32u);
  EXPECT_EQ(id.find_first_not_of("0123456789abcdef"), std::string::npos) << id;
  EXPECT_NE(login.setCookie.find("HttpOnly"), std::string::npos);
  EXPECT_NE(login.setCookie.find("Path=/"), std::string::npos);
  EXPECT_NE(cookieOf(call("Test_Login", {{"as", "1001"}})), cookie) << "each login gets a new session";
  const std::string other = cookieOf(call("Test_Login", {{"as", "1002"}}));

  // The cookie found among other cookies still names its user. An id never issued, a bare user id,
  // 31 digits of a real id followed by a quoted SQL condition, or the right id under another
  // cookie name must all find no user.
  struct Case {
    std::string cookie;
    Record user;
  } cases[] = {
      {cookie, 1001},
      {"theme=dark; " + cookie + "; lang=zh", 1001},
      {other, 1002},
      {"", nullptr},
      {"HESHASESSION=" + std::string(32, 'a'), nullptr},  // well formed, never issued
      {"HESHASESSION=1001", nullptr},
      {"HESHASESSION=" + id.substr(0, 31) + "' OR '1'='1", nullptr},
      {"OTHER=" + id, nullptr},
  };
  for (const auto& c : cases) EXPECT_EQ(call("Test_WhoAmI", {}, c.cookie).body["user"], c.user) << c.cookie;
}

TEST_F(CitySimTest, UserIdSentByTheClientIsIgnored) {
  // Every parameter name that could carry a user id is sent as 1002. With no cookie the user is
  // null, and with the 1001 cookie it stays 1001.
  const httplib::Params claims = {{"userId", "1002"}, {"pubUserId", "1002"},   {"pubuserid", "1002"},
                                  {"USERID", "1002"}, {"PUB_USER_ID", "1002"}, {"user", "1002"}};
  EXPECT_EQ(call("Test_WhoAmI", claims).body["user"], nullptr);
  const std::string cookie = cookieOf(call("Test_Login", {{"as", "1001"}}));
  EXPECT_EQ(call("Test_WhoAmI", claims, cookie).body["user"], 1001);
}

TEST_F(CitySimTest, SessionEndsAtLogoutAndWhenItExpires) {
  std::string cookie = cookieOf(call("Test_Login"));
  // Logout clears the cookie with Max-Age=0, and the id stops working on the server too.
  auto logout = call("Test_Logout", {}, cookie);
  EXPECT_NE(logout.setCookie.find("Max-Age=0"), std::string::npos) << logout.setCookie;
  EXPECT_EQ(call("Test_WhoAmI", {}, cookie).body["user"], nullptr);

  cookie = cookieOf(call("Test_Login"));
  // The session still holds kLifetimeSeconds - 60 s after login. It is gone 1 s past the lifetime
  // even though it was used at the first check, so use does not extend it.
  clock().advance(citysim::Sessions::kLifetimeSeconds - 60);
  EXPECT_EQ(call("Test_WhoAmI", {}, cookie).body["user"], 1001);
  clock().advance(61);
  EXPECT_EQ(call("Test_WhoAmI", {}, cookie).body["user"], nullptr);
}

// --- map-cloud table search ---

struct Search {
  // Each case is one map search and its expected reply: count is every match in the radius, and
  // ids is only the requested page. An empty radius, limit or page sends no such parameter.
  const char* table;  // E, C or F: which table id to send
  std::string center;
  const char* radius;
  const char* limit;
  const char* page;
  std::pair<const char*, const char*> words;  // keywords or q, and the words
  int count;
  std::vector<std::string> ids;  // the page, in order
};

TEST_F(CitySimTest, MapSearchFindsPointsInTheRadiusNearestFirst) {
  const std::string centre = "120.155,30.274";
  // With 10 parking points in 5000 m, limit 2 page 2 gives the third and fourth, and limit 4 page
  // 2 the fifth to eighth. Page 50 gives none while count stays 10. Keywords split on spaces must
  // all match, so "中山  银行" keeps one of the two banks, and an empty q filters nothing.
  const Search cases[] = {
      {"E", centre, "1000", "10", "1", {}, 4, {"E001", "E002", "E008", "E007"}},
      {"E",
       centre,
       "5000",
       "10",
       "1",
       {},
       10,
       {"E001", "E002", "E008", "E007", "E009", "E010", "E005", "E003", "E006", "E004"}},
      {"E", centre, "5000", "2", "2", {}, 10, {"E008", "E007"}},
      {"E", centre, "5000", "4", "2", {}, 10, {"E009", "E010", "E005", "E003"}},
      {"E", centre, "5000", "50", "50", {}, 10, {}},
      {"C", centre, "1000", "50", "", {"q", ""}, 6, {"C001", "C007", "C008", "C002", "C009", "C003"}},
      {"C", "120.1310,30.2775", "200", "", "", {}, 1, {"C006"}},
      {"F", centre, "5000", "50", "", {"keywords", "4S"}, 3, {"F003", "F014", "F013"}},
      {"F", centre, "5000", "50", "", {"keywords", "R"}, 2, {"F008", "F019"}},
      {"F", centre, "5000", "50", "", {"keywords", "加油站"}, 2, {"F006", "F017"}},
      {"F", centre, "5000", "50", "", {"q", "银行"}, 2, {"F004", "F015"}},
      {"F", centre, "5000", "50", "", {"keywords", "中山  银行"}, 1, {"F004"}},
      {"F", centre, "5000", "50", "", {"keywords", "监测点"}, 2, {"F007", "F018"}},
      {"F", centre, "1000", "50", "", {"keywords", "4S"}, 0, {}},
      {"F", centre, "5000", "50", "", {"keywords", "医院"}, 0, {}},
      {"F", centre, "1", "50", "", {}, 0, {}},
  };
  for (const auto& c : cases) {
    // Picks the table's parameter name by letter; the stored id under that name is sent as
    // tableid.
    const char* tableParam = c.table[0] == 'E'   ? citysim::param::kParkingTable.data()
                             : c.table[0] == 'C' ? citysim::param::kBicycleTable.data()
                                                 : citysim::param::kServiceTable.data();
    httplib::Params params = {
        {"key", setting(citysim::param::kMapCloudKey)}, {"tableid", setting(tableParam)}, {"center", c.center}};
    if (*c.radius) params.emplace("radius", c.radius);
    if (*c.limit) params.emplace("limit", c.limit);
    if (*c.page) params.emplace("page", c.page);
    if (c.words.first) params.emplace(c.words.first, c.words.second);
    auto a = get("/lbs/datasearch/around", params);
    std::string label = std::string(c.table) + " r=" + c.radius + " page=" + c.page + " limit=" + c.limit;
    // Body status 1 means the search ran.
    ASSERT_EQ(a.body.value("status", 0), 1) << label << a.body;
    EXPECT_EQ(a.body.value("count", -1), c.count) << label;
    std::vector<std::string> ids;
    long previous = -1;
    for (const auto& row : a.body["datas"]) {
      ids.push_back(row.value("_id", ""));
      for (const char* key : {"_name", "_address", "tel"}) EXPECT_FALSE(row.value(key, "").empty()) << key;
      // _distance is the distance from the centre to _location, within the radius.
      std::string location = row.value("_location", "");
      auto comma = location.find(',');
      ASSERT_NE(comma, std::string::npos) << location;
      double lon = std::stod(location.substr(0, comma)), lat = std::stod(location.substr(comma + 1));
      auto centreComma = c.center.find(',');
      double d = citysim::distanceMetres(std::stod(c.center.substr(0, centreComma)),
                                         std::stod(c.center.substr(centreComma + 1)), lon, lat);
      long distance = row.value("_distance", -1L);
      // Each row's _distance must be within 1 m of distanceMetres from the centre to its
      // _location, never past the radius, and no smaller than the row before.
      EXPECT_NEAR(distance, d, 1.0) << location;
      EXPECT_LE(d, std::stod(c.radius)) << location;
      EXPECT_GE(distance, previous);
      previous = distance;
      // Each table's rows must carry that table's own field.
      const char* own = c.table[0] == 'E' ? "park_id" : c.table[0] == 'C' ? "bike_site_code" : "servPosType";
      EXPECT_FALSE(platform::base::textOf(row, own).empty()) << own << " " << row;
    }
    EXPECT_EQ(ids, c.ids) << label;
  }
}

TEST_F(CitySimTest, MapSearchRefusesBadKeysTablesAndCentres) {
  const std::string ak = setting(citysim::param::kMapCloudKey), table = setting(citysim::param::kParkingTable);
  // A missing, wrong or empty key, a missing or unknown table, and a missing, one-number or
  // non-numeric centre are all refused in the body. So is a centre given latitude first. Each gets
  // HTTP 200 with status 0, a message and no datas.
  const httplib::Params cases[] = {
      {{"tableid", table}, {"center", "120.155,30.274"}},
      {{"key", ak + "x"}, {"tableid", table}, {"center", "120.155,30.274"}},
      {{"key", ""}, {"tableid", table}, {"center", "120.155,30.274"}},
      {{"key", ak}, {"center", "120.155,30.274"}},
      {{"key", ak}, {"tableid", "999999"}, {"center", "120.155,30.274"}},
      {{"key", ak}, {"tableid", table}},
      {{"key", ak}, {"tableid", table}, {"center", "120.155"}},
      {{"key", ak}, {"tableid", table}, {"center", "east,north"}},
      {{"key", ak}, {"tableid", table}, {"center", "30.274,120.155"}},  // latitude first is off the globe
  };
  for (const auto& params : cases) {
    auto a = get("/lbs/datasearch/around", params);
    EXPECT_EQ(a.status, 200);
    EXPECT_EQ(a.body.value("status", 1), 0) << a.body;
    EXPECT_FALSE(a.body.value("message", "").empty());
    EXPECT_FALSE(a.body.contains("datas"));
  }
}

// --- configuration for a port, state, sample city ---

TEST(CitySimConfig, ConfigForPortMovesTheThreeBasesOnly) {
  Record config = {{"HttpServerUserAddr", "http://127.0.0.1:8787/hesha"},
                   {"HttpServerMapAddr", "http://127.0.0.1:8787/lbs/"},
                   {"HttpSeverMapTrafficAddr", "http://city.example:80"},
                   {"HttpServerGeoAddr", "http://127.0.0.1:8787/geo/"},
                   {"HttpServerGeoAddr", "http://127.0.0.1:8787/geo/"},
                   {"HttpSeverName", "service/dispatch.do"},
                   {"Other", "http://127.0.0.1:8787/keep"}};
  Record moved = citysim::configForPort(config, 40123);
  EXPECT_EQ(moved["HttpServerUserAddr"], "http://127.0.0.1:40123/hesha");
  EXPECT_EQ(moved["HttpServerMapAddr"], "http://127.0.0.1:40123/lbs/");
  EXPECT_EQ(moved["HttpSeverMapTrafficAddr"], "http://127.0.0.1:40123");
  EXPECT_EQ(moved["HttpServerGeoAddr"], "http://127.0.0.1:40123/geo/");
  EXPECT_EQ(moved["HttpServerGeoAddr"], "http://127.0.0.1:40123/geo/");
  EXPECT_EQ(moved["HttpSeverName"], "service/dispatch.do");
  EXPECT_EQ(moved["Other"], "http://127.0.0.1:8787/keep");
  EXPECT_EQ(config["HttpServerUserAddr"], "http://127.0.0.1:8787/hesha") << "the argument is a copy";

  Record partial = citysim::configForPort(Record{{"HttpServerMapAddr", "http://a/b"}}, 1);
  EXPECT_EQ(partial, (Record{{"HttpServerMapAddr", "http://127.0.0.1:1/b"}}));
}

TEST_F(CitySimTest, ConfigForPortReachesTheRunningServer) {
  Record moved = citysim::configForPort(config_, sim_->port());
  // What a client does with the moved configuration: base as a folder, plus the method path.
  std::string base = moved["HttpServerUserAddr"];
  std::string prefix = "http://127.0.0.1:" + std::to_string(sim_->port());
  ASSERT_EQ(base.rfind(prefix, 0), 0u) << base;
  std::string path = base.substr(prefix.size()) + "/" + moved["Hesha_SystemParam_DESkKey"].get<std::string>();
  EXPECT_TRUE(platform::base::isTrueFlag(post(path, {{"paramName", "DES_KEY"}}).body, "success")) << path;
}

TEST_F(CitySimTest, StateIsSeededOnceAndKeptAcrossRestarts) {
  // State is seeded once per data folder. After a restart on the same folder the two accounts are
  // neither doubled nor reset, a changed system parameter stays, and a session issued before the
  // restart still names 1001.
  EXPECT_EQ(sim_->desIv(), config_.value("DES_IV", "-"));
  auto accounts = [&] {
    std::vector<std::string> rows;
    // The store's lock is held while the statement runs.
    auto lock = sim_->store().lock();
    auto q = sim_->store().prepare("SELECT id, login_name, password_md5 FROM accounts ORDER BY id");
    while (q.step()) rows.push_back(std::to_string(q.integer(0)) + " " + q.text(1) + " " + q.text(2));
    return rows;
  };
  // The plain passwords are in server/README.md.
  const std::vector<std::string> seeded = {"1001 hesha 7e237fb4d54d68d0acacb817d4b6dff0",
                                           "1002 xiaoming 94dfdccb186a8b43603ca26ef7c202eb"};
  EXPECT_EQ(accounts(), seeded);
  // The key is changed and a session opened before the server is destroyed.
  sim_->store().setSystemParam(citysim::param::kDesKey, "Changed1");
  std::string cookie = cookieOf(call("Test_Login"));

  sim_.reset();
  // The new server uses the same configuration and the same data folder.
  sim_ = std::make_unique<CitySim>(config_, citysim::CitySimOptions{.dataDir = dir_.path()});
  EXPECT_EQ(accounts(), seeded);
  EXPECT_EQ(setting(citysim::param::kDesKey), "Changed1");
  Request withCookie;
  withCookie.cookies.emplace("HESHASESSION", cookie.substr(cookie.find('=') + 1));
  EXPECT_EQ(sim_->sessions().currentUser(withCookie), 1001);
}

TEST(CitySimState, PrivateDataFolderGoesWithTheServer) {
  std::filesystem::path folder;
  {
    CitySim sim(Record{{"HttpServerUserAddr", "http://127.0.0.1:1/hesha"}});
    auto lock = sim.store().lock();
    auto q = sim.store().prepare("PRAGMA database_list");
    ASSERT_TRUE(q.step());
    folder = std::filesystem::path(q.text(2)).parent_path();
    EXPECT_TRUE(std::filesystem::exists(folder));
  }
  EXPECT_FALSE(folder.empty());
  EXPECT_FALSE(std::filesystem::exists(folder));
}

// The state holds password digests and live session ids: its folder and its
// database are the server's alone, also when an older build left them wider.
TEST(CitySimState, StateIsTheServersAlone) {
  hesha::test::TempDir dir;
  // One folder the server must create two levels deep, and one made beforehand holding a database
  // file open to others at 0755 and 0644.
  const std::filesystem::path fresh = dir.path() / "fresh" / "citysim", kept = dir.path() / "kept";
  std::filesystem::create_directories(kept);
  std::ofstream(kept / "citysim.sqlite3").flush();
  ::chmod(kept.c_str(), 0755);
  ::chmod((kept / "citysim.sqlite3").c_str(), 0644);
  // Permission bits only, or 0 when stat fails.
  auto mode = [](const std::filesystem::path& p) {
    struct stat st {};
    return ::stat(p.c_str(), &st) == 0 ? st.st_mode & 0777 : 0u;
  };
  for (const auto& folder : {fresh, kept}) {
    SCOPED_TRACE(folder.filename().string());
    CitySim sim(Record{{"HttpServerUserAddr", "http://127.0.0.1:1/hesha"}}, citysim::CitySimOptions{.dataDir = folder});
    // Both folders must end at 0700. Every file whose name starts with citysim.sqlite3 must be
    // 0600, which also covers SQLite's side files named with that prefix.
    EXPECT_EQ(mode(folder), 0700u);
    int files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
      if (!entry.path().filename().string().starts_with("citysim.sqlite3")) continue;
      ++files;
      EXPECT_EQ(mode(entry.path()), 0600u) << entry.path().filename();
    }
    EXPECT_GE(files, 1);
  }
}

TEST(CitySimState, SeedChoosesTheSampleCity) {
  // The seed alone decides the sample city: seed 7 twice gives the same capacities, seeds 7 and 8
  // different ones.
  auto capacities = [](std::uint32_t seed) {
    std::vector<int> out;
    citysim::SampleCity city(seed);
    for (const auto& p : city.points()) out.push_back(p.capacity);
    return out;
  };
  EXPECT_EQ(capacities(7), capacities(7));
  EXPECT_NE(capacities(7), capacities(8));
}

// A place's address, its district field in the package and reverse geocoding
// at its point all name one district: every place of the sample city, and
// every hot spot the common addresses offer. Each place's township is one of
// its district's, and the townships lie within their district as the city's
// name table lists them: its western two west of its eastern two, its
// southern two south of its northern two.
TEST(CitySimState, EveryPlaceLiesInTheDistrictItsAddressNames) {
  const auto file = citysim::defaultMapsDir() / "hesha.citypack";
  sqlite3* db = nullptr;
  // Reads each place's district field straight from the map package, read-only; the unique_ptrs
  // close the database and finalize the statement.
  ASSERT_EQ(sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK) << file;
  std::unique_ptr<sqlite3, decltype(&sqlite3_close)> closing(db, sqlite3_close);
  sqlite3_stmt* raw = nullptr;
  ASSERT_EQ(sqlite3_prepare_v2(db, "SELECT district FROM places WHERE uid = ?1", -1, &raw, nullptr), SQLITE_OK);
  std::unique_ptr<sqlite3_stmt, decltype(&sqlite3_finalize)> query(raw, sqlite3_finalize);
  // Resets and rebinds the single prepared statement for each uid, with SQLITE_TRANSIENT making
  // SQLite copy the text. A uid with no row gives nullopt.
  auto fieldOf = [&](const std::string& uid) -> std::optional<std::string> {
    sqlite3_reset(raw);
    sqlite3_bind_text(raw, 1, uid.c_str(), -1, SQLITE_TRANSIENT);
    if (sqlite3_step(raw) != SQLITE_ROW) return std::nullopt;
    return reinterpret_cast<const char*>(sqlite3_column_text(raw, 0));
  };
  // The geo service over the same maps, with a fixed clock.
  citysim::geo::GeoService service(citysim::defaultMapsDir(), 1, [] { return std::int64_t{1700000000}; });
  const std::string city = "禾沙市", mark = "区";
  // The district an address names after the city's name; empty for one that names a road only.
  auto districtSaid = [&](const std::string& address) {
    auto end = address.find(mark, city.size());
    return address.starts_with(city) && end != std::string::npos
               ? address.substr(city.size(), end + mark.size() - city.size())
               : std::string();
  };
  const citydata::CityInfo hesha = citydata::cityInfo(citydata::CityCode::Hesha);
  // Where each township's places lie: west, east, south and north edges.
  struct Extent {
    double west = 1e9, east = -1e9, south = 1e9, north = -1e9;
  };
  std::map<std::pair<int, int>, Extent> townships;  // by district and township, NW, NE, SW, SE
  int named = 0;
  std::vector<std::string> apart;  // places whose districts or township disagree
  for (const auto& place : citydata::heshaPlaces()) {
    auto field = fieldOf(place.uid);
    ASSERT_TRUE(field) << place.uid << " is not in the package";
    const Record component = service.regeocode({place.lon, place.lat})["regeocode"]["addressComponent"];
    const std::string at = component.value("district", ""), township = component.value("township", "");
    // The map-cloud points' addresses name a road only.
    std::string said = districtSaid(place.address);
    named += !said.empty();
    if (said.empty()) said = at;
    // The index of the reverse-geocoded district in the city's list; only the first four have
    // township lists here. A township not found in its list gives 4, which sends the place to
    // apart.
    const auto district = std::find(hesha.districts.begin(), hesha.districts.end(), at) - hesha.districts.begin();
    const auto* listed = district < 4 ? &hesha.townships[district] : nullptr;
    const auto quarter = listed ? std::find(listed->begin(), listed->end(), township) - listed->begin() : 4;
    // A place is apart when geocoding gives no district, when the package field or the address
    // names another district, or when its township is not its district's.
    if (at.empty() || *field != at || said != at || quarter == 4) {
      apart.push_back(place.uid + " " + place.address + ": field " + *field + ", at its point " + at + " " + township);
      continue;
    }
    // Grows the township's box by this place, taking the smallest west and south and the largest
    // east and north.
    Extent& e = townships[{static_cast<int>(district), static_cast<int>(quarter)}];
    e = {std::min(e.west, place.lon), std::max(e.east, place.lon), std::min(e.south, place.lat),
         std::max(e.north, place.lat)};
  }
  EXPECT_TRUE(apart.empty()) << apart.size() << " places, the first " << apart.front();
  EXPECT_GT(named, 1900) << "places whose address names a district";
  for (int d = 0; d < 4; ++d) {
    const Extent &nw = townships[{d, 0}], &ne = townships[{d, 1}], &sw = townships[{d, 2}], &se = townships[{d, 3}];
    const auto& names = hesha.townships[d];
    EXPECT_LE(std::max(nw.east, sw.east), std::min(ne.west, se.west))
        << hesha.districts[d] << ": " << names[0] << " and " << names[2] << " lie west of " << names[1] << " and "
        << names[3];
    EXPECT_LE(std::max(sw.north, se.north), std::min(nw.south, ne.south))
        << hesha.districts[d] << ": " << names[2] << " and " << names[3] << " lie south of " << names[0] << " and "
        << names[1];
  }

  // The hot spots, as the common addresses offer them to anyone.
  hesha::test::TempDir dir;
  // A second server on its own folder answers the common-address method through the router
  // directly, with no session. Every hot spot's address must name the district geocoding gives at
  // its point.
  CitySim sim(appConfig(), citysim::CitySimOptions{.dataDir = dir.path()});
  Request request;
  request.httpMethod = "POST";
  request.path = sim.router().pathOf("Lostra_GetCommonAddress_Query").value_or("/");
  const Record spots = Record::parse(sim.router().handle(request).body, nullptr, false)["SCENICRECOM"];
  ASSERT_TRUE(spots.is_array() && !spots.empty()) << spots;
  for (const auto& spot : spots) {
    const std::string address = spot.value("scenicAddr", "");
    const Record component =
        service.regeocode({spot["geoLon"].get<double>(), spot["geoLat"].get<double>()})["regeocode"]["addressComponent"];
    EXPECT_EQ(districtSaid(address), component.value("district", "")) << spot;
  }
}

}  // namespace
