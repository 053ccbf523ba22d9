/*
 * Shows shared road reports, each in its own one-row section. getDetailMsg fills m_pDetailDataAry
 * with the object entries of an array, and viewDidLoad builds a grouped table in code.
 * selectIndex_ marks the one expanded section. didSelectRowAtIndexPath toggles it and reloads the
 * affected rows, while cellForRowAtIndexPath and heightForRowAtIndexPath both read it through
 * isExpanded, so content and height switch together. Expanded cells start picture loads through
 * getImage, which shows one wait overlay shared by every load.
 */
#include "src/nearby/ShareMessgaeViewController.h"

#include <nlohmann/json.hpp>

#include "platform/render/image.h"
#include "platform/ui/image_view.h"
#include "platform/ui/label.h"
#include "platform/ui/localization.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/table_view_cell.h"
#include "src/Network/Account.h"
#include "src/Utility/Customm/ExamplesOfobjects.h"
#include "src/Utility/Customm/Widgets/UICustomColor.h"
#include "src/Utility/Customm/Widgets/UICustomNavImage.h"
#include "src/Utility/Customm/Widgets/ViewMakers.h"
#include "src/nearby/NearbyValues.h"

using platform::base::Color;
using platform::base::Record;
using platform::base::Rect;
using platform::base::textOf;

namespace {

std::shared_ptr<platform::ui::ImageView> marker(const char* image) {
  auto view = std::make_shared<platform::ui::ImageView>(platform::render::imageNamed(image));
  // The marker sits at a fixed x of 280, 8 by 8, in both the collapsed and the expanded layout.
  view->setFrame({280, 26, 8, 8});
  return view;
}

}  // namespace

// Passes an empty interface-file name; the table is built in code in viewDidLoad.
ShareMessgaeViewController::ShareMessgaeViewController() : BasicViewController("") {}

void ShareMessgaeViewController::getDetailMsg(const Record& reports) {
  // Clearing first means a non-array input leaves no reports; entries that are not objects are
  // skipped, e.g. [{…}, 3, {…}] keeps two reports, so two sections.
  m_pDetailDataAry.clear();
  if (!reports.is_array()) return;
  for (const auto& report : reports)
    if (report.is_object()) m_pDetailDataAry.push_back(report);
}

int ShareMessgaeViewController::numberOfSectionsInTableView(platform::ui::TableView&) {
  return int(m_pDetailDataAry.size());
}

void ShareMessgaeViewController::viewDidLoad() {
  BasicViewController::viewDidLoad();
  view()->setBackgroundColor(kPageGrey);
  initNav(platform::ui::localized("Tell My Friends"));
  const auto bounds = view()->bounds();
  m_pShareMsgTable = std::make_shared<platform::ui::TableView>(platform::ui::TableViewStyle::Grouped);
  // The table fills the view's width and its height minus 44.
  m_pShareMsgTable->setFrame({0, 0, bounds.width(), bounds.height() - 44});
  m_pShareMsgTable->setBackgroundColor(Color::clear());
  m_pShareMsgTable->setSeparatorStyle(platform::ui::TableViewCellSeparatorStyle::None);
  auto self = sharedAs<ShareMessgaeViewController>();
  m_pShareMsgTable->setDataSource(std::static_pointer_cast<platform::ui::TableViewDataSource>(self));
  m_pShareMsgTable->setDelegate(std::static_pointer_cast<platform::ui::TableViewDelegate>(self));
  view()->addSubview(m_pShareMsgTable);
}

void ShareMessgaeViewController::viewWillAppear(bool animated) {
  BasicViewController::viewWillAppear(animated);
  if (auto nav = navigationController()) UICustomNavImage::changeNavigationImg(nav, UICustomNavImage::barImage(), true);
}

std::string ShareMessgaeViewController::conditionSentence(const std::string& code) {
  // Codes match whole strings, A to E; each sentence goes through localization, and any other code
  // gives "".
  static constexpr std::pair<const char*, const char*> kSentences[] = {{"A", "Clear road, normal speed"},
                                                                       {"B", "Congestion here. Please get around."},
                                                                       {"C", "Long queue here. Drive slowly."},
                                                                       {"D", "Road maintenance here."},
                                                                       {"E", "Road accident here."}};
  for (const auto& [key, sentence] : kSentences)
    if (code == key) return platform::ui::localized(sentence);
  return "";
}

std::vector<std::pair<std::string, double>> ShareMessgaeViewController::picturePlaces(const Record& report) {
  std::vector<std::pair<std::string, double>> places;
  // Pictures start at x 11 and step 91 (80 wide plus an 11 gap); a missing key leaves no gap, so
  // with only pictures 1 and 3 present, they sit at 11 and 102.
  double x = 11;
  for (const char* key : {"SMALLIMAGEPATH1", "SMALLIMAGEPATH2", "SMALLIMAGEPATH3"}) {
    if (platform::base::isMissing(report, key)) continue;
    places.emplace_back(textOf(report, key), x);
    x += 80 + 11;
  }
  return places;
}

std::shared_ptr<platform::ui::TableViewCell> ShareMessgaeViewController::cellForRowAtIndexPath(
    platform::ui::TableView&, const platform::ui::IndexPath& path) {
  auto cell = std::make_shared<platform::ui::TableViewCell>();
  cell->setSelectionStyle(platform::ui::TableViewCellSelectionStyle::None);
  // A section with no report behind it gets an empty cell instead of reading past the list.
  if (path.section < 0 || std::size_t(path.section) >= m_pDetailDataAry.size()) return cell;
  const Record& report = m_pDetailDataAry[std::size_t(path.section)];
  auto content = cell->contentView();
  // A report that does not parse shows default, empty fields.
  const auto shown = nearby::RoadReport::fromRecord(report).value_or(nearby::RoadReport{});
  const std::string sentence = conditionSentence(shown.message);
  // Collapsed: the condition sentence in grey and the time below it, with the normal marker.
  if (!isExpanded(path.section)) {
    content->addSubview(makeLabel({11, 15, 300, 16}, platform::render::Font::system(16),
                                  UICustomColor::hexStringToColor("7f7f7f", 1), sentence));
    content->addSubview(makeLabel({11, 36, 280, 14}, platform::render::Font::system(14),
                                  UICustomColor::hexStringToColor("4b4a4a", 1), shown.time));
    content->addSubview(marker("customm_iconNormal"));
    return cell;
  }
  // Expanded: the road name in blue, then the sentence and the high marker.
  content->addSubview(makeLabel({11, 11, 300, 16}, platform::render::Font::system(16),
                                UICustomColor::hexStringToColor("2161a2", 1), shown.road));
  content->addSubview(makeLabel({11, 35, 280, 15}, platform::render::Font::system(15),
                                UICustomColor::hexStringToColor("4c4d4d", 1), sentence));
  content->addSubview(marker("customm_iconHigh"));
  // Each build of an expanded cell starts new loads for its pictures.
  for (const auto& [address, x] : picturePlaces(report)) {
    auto picture = std::make_shared<platform::ui::ImageView>();
    picture->setFrame({x, 55, 80, 60});
    picture->setBackgroundColor(Color::lightGray());
    content->addSubview(picture);
    getImage(address, picture);
  }
  return cell;
}

double ShareMessgaeViewController::heightForRowAtIndexPath(platform::ui::TableView&,
                                                           const platform::ui::IndexPath& path) {
  // The height follows the same isExpanded test as the cell's layout.
  return isExpanded(path.section) ? kExpandedHeight : kCollapsedHeight;
}

void ShareMessgaeViewController::didSelectRowAtIndexPath(platform::ui::TableView& table,
                                                         const platform::ui::IndexPath& path) {
  table.deselectRowAtIndexPath(path, true);
  const auto previous = selectIndex_;
  // Tapping the open section closes it; tapping any other opens that one and reloads the previous
  // one too, so at most one stays expanded.
  if (previous && previous->section == path.section) {
    selectIndex_.reset();
    table.reloadRowsAtIndexPaths({path}, platform::ui::TableViewRowAnimation::Automatic);
  } else {
    selectIndex_ = path;
    if (previous) table.reloadRowsAtIndexPaths({*previous}, platform::ui::TableViewRowAnimation::Automatic);
    table.reloadRowsAtIndexPaths({path}, platform::ui::TableViewRowAnimation::Automatic);
  }
  // Scrolls only as far as needed to show the tapped row.
  table.scrollToRowAtIndexPath(path, platform::ui::TableViewScrollPosition::None, true);
}

void ShareMessgaeViewController::getImage(const std::string& address,
                                          const std::shared_ptr<platform::ui::ImageView>& view) {
  // Shown once per load into the same overlay; the callback below hides it.
  m_pProgressHUD.show(this->view());
  std::weak_ptr<ShareMessgaeViewController> weak = sharedAs<ShareMessgaeViewController>();
  Account::setImageWithURLRequest(address, view, [weak](const std::string& result, const platform::net::Error& error) {
    // A load that finishes after the controller is gone does nothing.
    auto self = weak.lock();
    if (!self) return;
    // One overlay for every load: the first to finish hides it.
    self->m_pProgressHUD.hide();
    // A load whose view went with its row (collapsed or built again) failed nobody.
    if (result == "1" && !error.cancelled())
      ExamplesOfobjects::showMessageAlert(AlertText::key("Image Downloading Failed."));
  });
}
