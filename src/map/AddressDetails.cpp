/*
 * Shows a place's details as a white panel on a transparent layer: its name, an optional address
 * and tappable phone numbers. A touch outside the panel removes the layer. getData stores the
 * record and rebuilds the panel through initUI, which can run any number of times because it first
 * removes the previous panel and forgets its labels and buttons. The labels wrap by character,
 * with heights from wrappedLabelHeight capped at 80 points. The panel grows beyond 160 points when
 * the phone buttons need more room, and tapping a number passes its title to
 * LocalCfg::getPhoneNum.
 */
#include "src/map/AddressDetails.h"

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>

#include "platform/render/text_layout.h"
#include "platform/ui/application.h"
#include "platform/ui/button.h"
#include "platform/ui/label.h"
#include "platform/ui/localization.h"
#include "platform/ui/touch.h"
#include "src/Network/LocalCfg.h"
#include "src/Utility/Customm/Widgets/ViewMakers.h"
#include "src/map/WrappedLabelHeight.h"

using platform::base::Color;
using platform::base::Record;
using platform::base::Rect;
using platform::ui::Label;

namespace {

constexpr double kPanelX = 30, kPanelY = 130, kPanelHeight = 160;
constexpr double kMargin = 11;
constexpr double kLabelMaxHeight = 80;
constexpr double kPhoneFontSize = 15;
const Color kGrey = Color::rgba(140, 140, 140);

std::shared_ptr<Label> greyLabel(const std::string& text, double size) {
  return makeLabel({}, platform::render::Font::system(size), kGrey, text);
}

// A wrapping label of width w at (x, y), as high as the wrapped-label rule says.
void placeWrapped(Label& label, double x, double y, double w) {
  label.setNumberOfLines(0);
  label.setLineBreakMode(platform::render::LineBreak::CharWrap);
  // The height is capped at kLabelMaxHeight, so very long text is cut at 80 points.
  label.setFrame({x, y, w, mapui::wrappedLabelHeight(label.text(), label.font(), w, kLabelMaxHeight)});
}

// Splits on '/' and drops empty parts. For example, "a//b/" gives {"a", "b"}, and an empty string
// gives no numbers.
std::vector<std::string> numbersOf(const std::string& tel) {
  std::vector<std::string> numbers;
  size_t from = 0;
  // The <= lets the loop take the part after the last slash; when find fails, min turns its result
  // into tel.size(), which ends that part.
  while (from <= tel.size()) {
    const size_t slash = std::min(tel.find('/', from), tel.size());
    // An empty part would be a button that dials nothing.
    if (slash > from) numbers.push_back(tel.substr(from, slash - from));
    from = slash + 1;
  }
  return numbers;
}

}  // namespace

AddressDetails::AddressDetails() : AddressDetails(Rect{}) {}

AddressDetails::AddressDetails(const Rect& frame)
    : View(frame), m_pDetailDataDic(std::make_unique<Record>(Record::object())) {
  setBackgroundColor(Color::clear());
}

AddressDetails::~AddressDetails() = default;

void AddressDetails::getData(const Record& record) {
  *m_pDetailDataDic = record.is_object() ? record : Record::object();
  initUI();
}

void AddressDetails::initUI() {
  // Clears the previous build so that repeated getData calls do not stack panels or keep stale
  // buttons.
  if (panel_) panel_->removeFromSuperview();
  phones_.clear();
  address_.reset();
  phone_.reset();
  const double w = platform::ui::Application::shared().screenSize().width;
  // The label width scales as 238 of every 320 points of screen width; for example, a 375-point
  // screen gives about 279.
  const double labelWidth = w * 238 / 320;

  // The panel is inset 30 points on each side and starts 160 points high.
  panel_ = std::make_shared<View>(Rect{kPanelX, kPanelY, w - 60, kPanelHeight});
  panel_->setBackgroundColor(Color::white());
  LocalCfg::changeCtrl(panel_, 6, 207 / 255.f, 202 / 255.f, 182 / 255.f, 1);
  addSubview(panel_);

  title_ = greyLabel(platform::ui::localized("Title: ") + platform::base::textOf(*m_pDetailDataDic, "_name", ""), 17);
  placeWrapped(*title_, kMargin, kMargin, labelWidth);
  panel_->addSubview(title_);
  double blockTop = title_->frame().maxY();

  if (!platform::base::isMissing(*m_pDetailDataDic, "_address")) {
    address_ =
        greyLabel(platform::ui::localized("Address: ") + platform::base::textOf(*m_pDetailDataDic, "_address"), 15);
    // The address starts 5 points below the title's floored bottom edge.
    placeWrapped(*address_, kMargin, std::floor(title_->frame().maxY()) + 5, labelWidth);
    panel_->addSubview(address_);
    blockTop = address_->frame().maxY();
  }

  double contentBottom = blockTop;
  if (!platform::base::isMissing(*m_pDetailDataDic, "tel")) {
    phone_ = greyLabel(platform::ui::localized("Phone"), kPhoneFontSize);
    // The label and the numbers are one line of their font high (15 points
    // would cut the line); the numbers stay 25 points apart.
    const double lineHeight =
        std::max(15.0, platform::render::measureText("0", platform::render::Font::boldSystem(kPhoneFontSize)).height);
    phone_->setFrame({kMargin, blockTop + 5, 100, lineHeight});
    panel_->addSubview(phone_);
    const double labelTextWidth =
        std::min(100.0, platform::render::measureText(phone_->text(), phone_->font(), 100, 1).width);
    std::weak_ptr<AddressDetails> weak = sharedAs<AddressDetails>();
    for (const auto& number : numbersOf(platform::base::textOf(*m_pDetailDataDic, "tel"))) {
      auto button = platform::ui::Button::create();
      // Buttons stack 25 points apart, starting 5 below the block, and sit 13 points right of the
      // "Phone" text. For example, the third number lands at blockTop + 55.
      button->setFrame({labelTextWidth + 13, blockTop + 25 * double(phones_.size()) + 5, 200, lineHeight});
      button->setTitle(number);
      button->setTitleColor(Color::blue());
      button->setFont(platform::render::Font::boldSystem(kPhoneFontSize));
      button->setContentHorizontalAlignment(platform::ui::ContentHorizontalAlignment::Left);
      // The handler captures the view weakly, so a button never keeps it alive, and a tap after
      // the view is gone does nothing.
      button->addTarget(
          weak,
          [weak](platform::ui::Control& sender, const platform::ui::Event*) {
            auto self = weak.lock();
            if (auto* numberButton = dynamic_cast<platform::ui::Button*>(&sender); self && numberButton)
              self->callTelePhone(*numberButton);
          },
          platform::ui::ControlEvent::TouchUpInside);
      panel_->addSubview(button);
      phones_.push_back(button);
      contentBottom = button->frame().maxY();
    }
    // With no usable numbers, the bottom is taken from the "Phone" label itself.
    contentBottom = std::max(contentBottom, phone_->frame().maxY());
  }
  // Numbers that do not fit the 160-pt panel would hang below it, where a touch closes the layer.
  const auto frame = panel_->frame();
  // For example, blockTop 120 with three numbers of line height 18 puts the last button's bottom
  // at 193, so the panel becomes 204 points high instead of 160.
  panel_->setFrame({frame.origin.x, frame.origin.y, frame.size.width, std::max(kPanelHeight, contentBottom + kMargin)});
}

void AddressDetails::callTelePhone(const platform::ui::Button& button) { LocalCfg::getPhoneNum(button.currentTitle()); }

bool AddressDetails::closesAt(platform::base::Point p) const {
  // A touch inside the panel's current frame, including any extra height, never closes the layer.
  if (panel_ && panel_->frame().contains(p)) return false;
  // Outside the panel, the layer closes below y 260, above y 100 right of x 30, right of x 290, or
  // left of x 30 (with x above 0). For example, (150, 110) keeps it open.
  return p.y > 260 || (p.x > 30 && p.y < 100) || p.x > 290 || (p.x > 0 && p.x < 30);
}

void AddressDetails::touchesBegan(const platform::ui::TouchSet& touches, const platform::ui::Event&) {
  if (touches.empty()) return;
  // Only the first touch counts, measured in this view's own coordinates.
  if (closesAt(touches.front()->locationInView(this))) removeFromSuperview();
}
