#include "simulator/message_sheet.h"

#include "platform/device/text_messages.h"
#include "platform/render/font.h"
#include "platform/render/text_layout.h"
#include "platform/ui/button.h"
#include "platform/ui/label.h"
#include "platform/ui/localization.h"
#include "platform/ui/view_controller.h"

namespace hesha::sim {

namespace {

using platform::base::Color;
using platform::base::Rect;
using platform::device::MessageComposer;
using platform::device::MessageComposeResult;

// The page holds its own copy of the draft and lays out every view in viewDidLoad from the root
// view's width.
class MessageSheet : public platform::ui::ViewController {
 public:
  explicit MessageSheet(platform::device::TextMessageDraft draft) : draft_(std::move(draft)) {}
  std::string className() const override { return "MessageComposeSheet"; }

  void viewDidLoad() override {
    ViewController::viewDidLoad();
    auto root = view();
    // Every frame is placed from this width. At 320 points the title spans x 80 to 240 and Send
    // sits at x 248, 8 points in from the right edge like Cancel on the left.
    const double width = root->bounds().size.width;
    root->setBackgroundColor(Color::white());
    auto bar = platform::ui::makeView<platform::ui::View>(Rect{0, 0, width, 64});
    bar->setBackgroundColor(draft_.barTintColor);
    root->addSubview(bar);
    bar->addSubview(label(Rect{80, 20, width - 160, 44}, platform::ui::localized("New Message"), 17, Color::white(),
                          platform::render::TextAlignment::Center));
    bar->addSubview(button(Rect{8, 24, 64, 36}, "Cancel", MessageComposeResult::Cancelled));
    bar->addSubview(button(Rect{width - 72, 24, 64, 36}, "Send", MessageComposeResult::Sent));
    std::string to;
    // The recipients are joined with ", ", so two numbers read "A, B". With no recipients the line
    // shows just the localized "To:" and a space.
    for (const auto& number : draft_.recipients) to += (to.empty() ? "" : ", ") + number;
    root->addSubview(label(Rect{12, 72, width - 24, 30}, platform::ui::localized("To:") + " " + to, 16,
                           Color::darkGray(), platform::render::TextAlignment::Left));
    auto line = platform::ui::makeView<platform::ui::View>(Rect{0, 106, width, 1});
    line->setBackgroundColor(Color::lightGray());
    root->addSubview(line);
    // The bubble is 160 points wide and starts at width - 172, so its right edge stays 12 points
    // from the window's edge at any width.
    auto bubble = label(Rect{width - 172, 130, 160, 40}, draft_.body, 18, Color::white(),
                        platform::render::TextAlignment::Center);
    bubble->setBackgroundColor(Color::rgba(52, 199, 89));
    bubble->setCornerRadius(16);
    root->addSubview(bubble);
  }

 private:
  // The background is clear so the tinted bar shows behind the title. The message bubble sets its
  // own colour after this call.
  static std::shared_ptr<platform::ui::Label> label(const Rect& frame, const std::string& text, double size,
                                                    const Color& color, platform::render::TextAlignment alignment) {
    auto l = platform::ui::makeView<platform::ui::Label>(frame);
    l->setText(text);
    l->setFont(platform::render::Font::system(size));
    l->setTextColor(color);
    l->setTextAlignment(alignment);
    l->setBackgroundColor(Color::clear());
    return l;
  }
  // The title is localized from the key, and the result is captured by value. A tap only reports
  // the result to the composer and does not dismiss the page itself.
  std::shared_ptr<platform::ui::Button> button(const Rect& frame, const char* key, MessageComposeResult result) {
    auto b = platform::ui::Button::create();
    b->setFrame(frame);
    b->setTitle(platform::ui::localized(key));
    b->setTitleColor(Color::white());
    b->addAction([result](platform::ui::Control&, const platform::ui::Event*) { MessageComposer::finish(result); },
                 platform::ui::ControlEvent::TouchUpInside);
    return b;
  }

  platform::device::TextMessageDraft draft_;
};

// The pointer is weak, so it never keeps a sheet alive. Each present overwrites it, so the dismiss
// hook can reach only the latest sheet.
std::weak_ptr<platform::ui::ViewController> gShown;

}  // namespace

void installMessageSheet(std::function<std::shared_ptr<platform::ui::ViewController>()> front) {
  MessageComposer::setHooks(
      [front](const platform::device::TextMessageDraft& draft) {
        // With no front callback, or no screen in front, the draft is dropped and nothing is
        // shown.
        auto presenter = front ? front() : nullptr;
        if (!presenter) return;
        auto sheet = std::make_shared<MessageSheet>(draft);
        gShown = sheet;
        presenter->presentViewController(sheet, draft.animated);
      },
      [](bool animated) {
        if (auto sheet = gShown.lock()) sheet->dismissViewController(animated);
        // This is cleared even when the sheet had already gone, so a second dismiss does nothing.
        gShown.reset();
      });
}

void removeMessageSheet() { MessageComposer::setHooks({}, {}); }

}  // namespace hesha::sim
