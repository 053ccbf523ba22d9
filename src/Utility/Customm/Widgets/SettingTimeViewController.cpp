/*
 * Shows a full-screen list of durations over a dimmed layer. Tapping the dim closes it; choosing a
 * row or its button marks that option, tells the delegate its length in minutes and removes the
 * list. Rows map to option tags by kFirstOptionTag + row. m_iRoadState_ holds the chosen tag
 * across reloads so cellForRowAtIndexPath can mark it, and choose turns the previous row's mark
 * off. The root view keeps the controller alive while it lies on another view, so closing is just
 * taking the view off.
 */
#include "src/Utility/Customm/Widgets/SettingTimeViewController.h"

#include "platform/render/image.h"
#include "platform/ui/application.h"
#include "platform/ui/image_view.h"
#include "platform/ui/label.h"
#include "platform/ui/localization.h"
#include "platform/ui/table_view_cell.h"
#include "src/Utility/Customm/Widgets/CustommButton.h"

using platform::base::Color;
using platform::base::Rect;
using platform::ui::IndexPath;
using platform::ui::TableView;
using platform::ui::TableViewCell;

namespace {

constexpr const char* kCellId = "MessageBox";

// The list's root view. It keeps its screen alive while it lies on another
// view, so the creator need only lay it over its screen; taken off, it lets go.
class DurationListView : public platform::ui::View {
 public:
  std::string className() const override { return "DurationListView"; }

 protected:
  void didMoveToSuperview() override {
    // keeper_ holds whatever viewController() returns while there is a superview and drops it on
    // removal, so a view off screen holds nothing.
    keeper_ = superview() ? viewController() : nullptr;
  }

 private:
  std::shared_ptr<platform::ui::ViewController> keeper_;
};

// The dark layer: a touch that ends on it closes the list.
class DimmingLayer : public platform::ui::View {
 public:
  explicit DimmingLayer(std::function<void()> onTouch) : onTouch_(std::move(onTouch)) {}
  std::string className() const override { return "DimmingLayer"; }
  // Only a touch that ends here closes the list; the table, added after this layer, lies above it
  // and takes its own touches.
  void touchesEnded(const platform::ui::TouchSet&, const platform::ui::Event&) override {
    if (onTouch_) onTouch_();
  }

 private:
  std::function<void()> onTouch_;
};

}  // namespace

SettingTimeViewController::SettingTimeViewController(std::string interfaceFile)
    : ViewController(std::move(interfaceFile)),
      m_pTimeAry_{"30 Minutes", "1 Hour", "2 Hours", "3 Hours", "4 Hours", "5 Hours"} {}

int64_t SettingTimeViewController::minutesForTag(int tag) {
  // Example: the first tag gives 30; the tag three rows on gives 3 * 60 = 180, matching the row
  // texts.
  return tag == kFirstOptionTag ? 30 : static_cast<int64_t>(tag - kFirstOptionTag) * 60;
}

void SettingTimeViewController::loadView() {
  auto root = std::make_shared<DurationListView>();
  root->setFrame(platform::ui::Application::shared().screenBounds());
  setView(root);
}

void SettingTimeViewController::viewDidLoad() {
  auto root = view();
  const Rect b = root->bounds();
  std::weak_ptr<SettingTimeViewController> weak = sharedAs<SettingTimeViewController>();
  auto dim = std::make_shared<DimmingLayer>([weak] {
    // Captured weakly so the layer, which the screen's view owns, does not hold the screen.
    if (auto self = weak.lock()) self->close();
  });
  dim->setFrame({b.x(), b.y(), b.width(), b.height() + 44});
  dim->setBackgroundColor(Color::black().withAlpha(0.43));
  root->addSubview(dim);

  m_pTimeTable_ = std::make_shared<TableView>();
  m_pTimeTable_->setFrame({30, 100, b.width() - 60, b.height() - 90});
  m_pTimeTable_->setBackgroundColor(Color::clear());
  m_pTimeTable_->setSeparatorStyle(platform::ui::TableViewCellSeparatorStyle::None);
  m_pTimeTable_->setScrollEnabled(false);
  m_pTimeTable_->setDataSource(weak);
  m_pTimeTable_->setDelegate(weak);
  root->addSubview(m_pTimeTable_);
}

int SettingTimeViewController::numberOfRowsInSection(TableView&, int) { return static_cast<int>(m_pTimeAry_.size()); }

std::shared_ptr<platform::ui::View> SettingTimeViewController::viewForHeaderInSection(TableView&, int) {
  auto strip = std::make_shared<platform::ui::View>();
  strip->setFrame({0, 0, 298, 50});
  strip->setBackgroundColor(Color::black());
  auto title = std::make_shared<platform::ui::Label>();
  title->setFrame({0, 15, 298, 20});
  title->setTextColor(Color::white());
  title->setTextAlignment(platform::render::TextAlignment::Left);
  title->setFont(platform::render::Font::boldSystem(20));
  title->setText(platform::ui::localized("Please select"));
  strip->addSubview(title);
  return strip;
}

std::shared_ptr<TableViewCell> SettingTimeViewController::cellForRowAtIndexPath(TableView& table,
                                                                                const IndexPath& indexPath) {
  const int tag = kFirstOptionTag + indexPath.row;
  auto cell = table.dequeueReusableCellWithIdentifier(kCellId);
  std::shared_ptr<CustommButton> option;
  if (!cell) {
    cell = std::make_shared<TableViewCell>(platform::ui::TableViewCellStyle::Default, kCellId);
    auto background = std::make_shared<platform::ui::ImageView>(platform::render::imageNamed("customm_cell"));
    cell->setBackgroundView(background);
    cell->setSelectionStyle(platform::ui::TableViewCellSelectionStyle::None);
    cell->textLabel()->setFont(platform::render::Font::system(18));
    option = CustommButton::create();
    option->setFrame({210, 2, 40, 40});
    std::weak_ptr<SettingTimeViewController> weak = sharedAs<SettingTimeViewController>();
    option->addTarget(
        weak,
        [this](platform::ui::Control& sender, const platform::ui::Event*) {
          if (auto* button = dynamic_cast<CustommButton*>(&sender)) choose(*button);
        },
        platform::ui::ControlEvent::TouchUpInside);
    cell->contentView()->addSubview(option);
    auto arrow = std::make_shared<platform::ui::ImageView>(platform::render::imageNamed("customm_arrow"));
    arrow->setFrame({298, 26, 8, 8});
    cell->contentView()->addSubview(arrow);
  } else {
    // A reused cell carries the button made when it was first built; it is found again here, and
    // the tag and mark below are redone for the new row.
    for (const auto& v : cell->contentView()->subviews())
      if (auto b = std::dynamic_pointer_cast<CustommButton>(v)) option = b;
  }
  cell->textLabel()->setText(platform::ui::localized(m_pTimeAry_[static_cast<size_t>(indexPath.row)]));
  if (option) {
    // The tag is what choose and didSelectRowAtIndexPath use to find and read the button.
    option->setTag(tag);
    option->setBackgroundImage(
        platform::render::imageNamed(tag == m_iRoadState_ ? "report_select.png" : "report_normal.png"));
  }
  return cell;
}

void SettingTimeViewController::didSelectRowAtIndexPath(TableView& table, const IndexPath& indexPath) {
  auto cell = table.cellForRowAtIndexPath(indexPath);
  if (!cell) return;
  // Looks the row's button up by its tag, so a row tap and a button tap end in the same choose.
  if (auto* button = dynamic_cast<CustommButton*>(cell->viewWithTag(kFirstOptionTag + indexPath.row).get()))
    choose(*button);
}

void SettingTimeViewController::choose(CustommButton& button) {
  // Keep the screen through the delegate's call and the close.
  auto keep = sharedAs<SettingTimeViewController>();
  button.setBackgroundImage(platform::render::imageNamed("report_select.png"));
  // With an earlier choice on another row, that row's button is found by its tag and unmarked;
  // when its cell is not returned, nothing is unmarked.
  if (m_iRoadState_ != kNoneChosen && m_iRoadState_ != button.tag()) {
    const int previous = static_cast<int>(m_iRoadState_);
    if (auto cell = m_pTimeTable_->cellForRowAtIndexPath(IndexPath::forRow(previous - kFirstOptionTag, 0)))
      if (auto* old = dynamic_cast<CustommButton*>(cell->viewWithTag(previous).get()))
        old->setBackgroundImage(platform::render::imageNamed("report_normal.png"));
  }
  m_iRoadState_ = button.tag();
  // The delegate gets minutes, e.g. 120 for the 2 Hours row, before the list closes.
  if (auto d = delegate()) d->getSettingTime(minutesForTag(button.tag()));
  close();
}

void SettingTimeViewController::close() {
  // Removing the view drops the keeper, so the controller can go once nothing else holds it.
  if (isViewLoaded()) view()->removeFromSuperview();
}
