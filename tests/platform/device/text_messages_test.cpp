// The SIM's codes and the text-message composer: shown until finished once,
// the callback after the call, only sent messages in the outbox.
#include <gtest/gtest.h>

#include "tests/platform/device/device_test.h"

namespace hesha::test {
namespace {

using platform::device::Carrier;
using platform::device::MessageComposer;
using platform::device::MessageComposeResult;
using platform::device::TextMessageDraft;

// Adds nothing to DeviceTest; the tests use its runLoop() to deliver callbacks that were posted
// rather than called.
class TextMessagesTest : public DeviceTest {};

TEST_F(TextMessagesTest, TheStandInSimIs460Slash00AndCanBeSwappedOrTakenOut) {
  ASSERT_TRUE(Carrier::current());
  EXPECT_EQ(Carrier::current()->mobileCountryCode, "460");
  EXPECT_EQ(Carrier::current()->mobileNetworkCode, "00");
  // setCurrent replaces the whole carrier, so both codes change together. Passing std::nullopt
  // below leaves current() empty, as with the SIM taken out, and reset() brings back the default
  // 460/00 pair checked above.
  Carrier::setCurrent(platform::device::CarrierInfo{"310", "260"});
  EXPECT_EQ(Carrier::current()->mobileCountryCode, "310");
  Carrier::setCurrent(std::nullopt);
  EXPECT_FALSE(Carrier::current());
  Carrier::reset();
  EXPECT_EQ(Carrier::current()->mobileNetworkCode, "00");
}

TEST_F(TextMessagesTest, AComposerShowsUntilFinishedOnceAndReportsAfterTheCall) {
  std::vector<std::string> hooks;
  // The show hook gets the draft and the hide hook gets the animated flag. Each of the three
  // rounds adds one "show" on a successful present and one "hide animated" on dismiss(true),
  // giving the six entries checked at the end; the refused present adds none.
  MessageComposer::setHooks([&](const TextMessageDraft& d) { hooks.push_back("show " + d.body); },
                            [&](bool animated) { hooks.push_back(animated ? "hide animated" : "hide"); });
  struct Case {
    MessageComposeResult outcome;
    size_t outboxAfter;
  };
  // The rounds run in this order and share one outbox, so outboxAfter is a running count:
  // Cancelled and Failed leave it at 0, and only Sent brings it to 1.
  const Case cases[] = {
      {MessageComposeResult::Cancelled, 0}, {MessageComposeResult::Failed, 0}, {MessageComposeResult::Sent, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(int(c.outcome));
    std::vector<MessageComposeResult> results;
    ASSERT_TRUE(
        MessageComposer::present({{"10086"}, "B12345A"}, [&](MessageComposeResult r) { results.push_back(r); }));
    EXPECT_FALSE(MessageComposer::present({{"1"}, "again"}, {})) << "one composer at a time";
    ASSERT_TRUE(MessageComposer::presented());
    // Only the first finish() on a shown composer returns true; the second returns false, and its
    // Sent reaches neither the outbox nor the callback.
    EXPECT_TRUE(MessageComposer::finish(c.outcome));
    EXPECT_FALSE(MessageComposer::finish(MessageComposeResult::Sent)) << "finished once";
    // The result is posted rather than called from finish(), and runLoop() then delivers exactly
    // one.
    EXPECT_TRUE(results.empty()) << "never inside finish()";
    runLoop();
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0], c.outcome);
    EXPECT_EQ(MessageComposer::sentMessages().size(), c.outboxAfter);
    MessageComposer::dismiss(true);
    EXPECT_FALSE(MessageComposer::presented());
  }
  auto sent = MessageComposer::sentMessages();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].body, "B12345A");
  EXPECT_EQ(sent[0].recipients, std::vector<std::string>{"10086"});
  EXPECT_EQ(hooks.size(), 6u);
  EXPECT_EQ(hooks[0], "show B12345A");
  EXPECT_EQ(hooks[1], "hide animated");
}

TEST_F(TextMessagesTest, ADeviceThatCannotSendShowsNoComposer) {
  // With sending off, present() fails without showing anything or keeping the callback, and
  // finish() has nothing to end; running the loop afterwards shows no deferred call was left
  // behind.
  MessageComposer::setCanSendText(false);
  bool called = false;
  EXPECT_FALSE(MessageComposer::present({{"10086"}, "x"}, [&](MessageComposeResult) { called = true; }));
  EXPECT_FALSE(MessageComposer::presented());
  EXPECT_FALSE(MessageComposer::finish(MessageComposeResult::Sent));
  runLoop();
  EXPECT_FALSE(called);
}

}  // namespace
}  // namespace hesha::test
