// Usage reports and opening addresses.
#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "tests/platform/device/device_test.h"

namespace {

using namespace platform::device;
using hesha::test::DeviceTest;
using platform::base::Record;

class UsageReportTest : public DeviceTest {};

TEST_F(UsageReportTest, PageViewsAndEventsAreAppendedAsJsonLines) {
  // Nothing is written before startWithAppKey. The later endLogPageView for this page is still
  // logged, but as an end with no duration, because its begin was dropped.
  UsageReport::beginLogPageView("个人中心");  // before the start: dropped
  EXPECT_TRUE(UsageReport::readLog().empty());

  const std::string key = "ua-5f3c2e91b7d04a68";
  // The start line records the policy number, 0 here, while the key itself is kept out of the
  // file, as checked below.
  UsageReport::startWithAppKey(key, 0, "");
  UsageReport::beginLogPageView("更多");
  // The fixture's clock drives both the line timestamps and the duration, so a 12.5 s advance
  // shows up as duration 12.5 and as the gap between the begin and end times.
  clock().advance(12.5);
  UsageReport::endLogPageView("更多");
  UsageReport::event("share", "wechat");
  UsageReport::endLogPageView("个人中心");  // its begin came before the start

  EXPECT_EQ(UsageReport::logFile().parent_path(), platform::store::Sandbox::caches());
  // Masking with perms::all keeps only the permission bits, so the file must be exactly owner read
  // and write, with nothing for group or others.
  EXPECT_EQ(std::filesystem::status(UsageReport::logFile()).permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write)
      << "page history is the app's alone";
  auto lines = UsageReport::readLog();
  // Five lines: the start, one page's begin/end pair, the event and the unmatched end; the dropped
  // begin does not appear.
  ASSERT_EQ(lines.size(), 5u);
  std::vector<std::string> types;
  for (const auto& l : lines) types.push_back(l.value("type", ""));
  EXPECT_EQ(types, (std::vector<std::string>{"start", "pageBegin", "pageEnd", "event", "pageEnd"}));
  EXPECT_EQ(lines[0]["policy"], 0);
  EXPECT_EQ(lines[1]["page"], "更多");
  EXPECT_DOUBLE_EQ(lines[2]["duration"].get<double>(), 12.5);
  EXPECT_DOUBLE_EQ(lines[2]["time"].get<double>() - lines[1]["time"].get<double>(), 12.5);
  EXPECT_EQ(lines[3]["name"], "share");
  EXPECT_EQ(lines[3]["label"], "wechat");
  EXPECT_FALSE(lines[4].contains("duration"));

  // The key is in neither the report nor the log.
  std::ifstream in(UsageReport::logFile());
  // Reads the raw file rather than the parsed lines, so the key must be absent even from text that
  // readLog would not parse; loggedAnything checks the device log as well.
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_EQ(text.str().find(key), std::string::npos);
  EXPECT_FALSE(loggedAnything(key));

  // The next start of the app appends to the same file, after a line a
  // killed app left half-written, without running into it.
  std::ofstream(UsageReport::logFile(), std::ios::app) << R"({"type":"pageBegin","pa)";
  // The fragment has no newline. After reset() clears the started state, the new start must still
  // land on its own line: readLog then gives the five old lines plus the start, and the fragment
  // is not counted.
  UsageReport::reset();
  UsageReport::startWithAppKey(key);
  lines = UsageReport::readLog();
  ASSERT_EQ(lines.size(), 6u);
  EXPECT_EQ(lines[5]["type"], "start");
}

class OpenUrlTest : public DeviceTest {};

TEST_F(OpenUrlTest, OnlyWebAndPhoneAddressesOpen) {
  struct Case {
    const char* url;
    const char* opened;  // nullptr: refused
  } cases[] = {
      {"http://www.hesha.gov.cn/bus?line=7", "http://www.hesha.gov.cn/bus?line=7"},
      {"https://apps.example.com/app/id123456", "https://apps.example.com/app/id123456"},
      {"HTTPS://Example.com", "HTTPS://Example.com"},
      {"tel://0571-8765 4321(分机)", "tel:0571-87654321"},
      {"tel:+86 (571) 8888*1#", "tel:+865718888*1#"},
      {"tel:12345", "tel:12345"},
      {"tel://", nullptr},
      {"tel:--*#", nullptr},
      {"javascript:alert(document.cookie)", nullptr},
      {"file:///etc/passwd", nullptr},
      {"", nullptr},
      {"http://", nullptr},
      {"http:///path", nullptr},
      {"http://exa mple.com", nullptr},
      {"https:example.com", nullptr},
      {"ftp://files.example.com", nullptr},
      {"www.example.com", nullptr},
      {"sms:10086", nullptr},
  };
  std::vector<std::string> overlay;
  // The hook sees each address in the cleaned form it was opened with, and URLOpener::opened()
  // must build up the same list; refused cases reach neither.
  URLOpener::setHook([&](const std::string& url) { overlay.push_back(url); });
  std::vector<std::string> expected;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    // canOpenURL must agree with openURL in every case, so neither path can allow what the other
    // refuses.
    EXPECT_EQ(canOpenURL(c.url), c.opened != nullptr);
    EXPECT_EQ(openURL(c.url), c.opened != nullptr);
    if (c.opened) expected.push_back(c.opened);
  }
  EXPECT_EQ(URLOpener::opened(), expected);
  EXPECT_EQ(overlay, expected);
  // A refusal is logged by scheme, never with the whole address.
  EXPECT_TRUE(loggedAnything("\"javascript\""));
  // The refusal log quotes only the scheme, so the quoted "javascript" is found while the rest of
  // that address and the file path are not.
  EXPECT_FALSE(loggedAnything("document.cookie"));
  EXPECT_FALSE(loggedAnything("/etc/passwd"));
}

}  // namespace
