/*
 * Loads the traffic violations of one vehicle for a period, page by page, and shows each violation
 * as a section of a grouped table, with the more row as one last section. viewDidLoad builds the
 * table and asks for the current page, and a drag past the end asks for the next; both go through
 * send, which posts the query for the ticket's page. replied keeps a reply only while its ticket
 * is still the more row's current one. A page with rows replaces the rows shown; an empty page
 * after earlier rows marks the end; an empty first answer clears the table and alerts.
 */
#include "src/driving/QueriesDetailListViewController.h"

#include "platform/render/font.h"
#include "platform/render/image.h"
#include "platform/ui/image_view.h"
#include "platform/ui/label.h"
#include "platform/ui/localization.h"
#include "platform/ui/table_view_cell.h"
#include "src/Network/Account.h"
#include "src/Utility/Customm/ExamplesOfobjects.h"
#include "src/Utility/Customm/Widgets/ReplyShows.h"
#include "src/Utility/Customm/Widgets/ScreenOverlays.h"
#include "src/Utility/Customm/Widgets/ViewMakers.h"
#include "src/driving/CarOwnerViews.h"

using platform::base::Color;
using platform::base::Record;
using platform::base::Rect;
using platform::ui::IndexPath;
using platform::ui::localized;

QueriesDetailListViewController::QueriesDetailListViewController()
    : moreCell(std::make_unique<PagedListMoreRow>()), m_pProgressHUD(std::make_unique<WaitOverlay>()) {}

QueriesDetailListViewController::~QueriesDetailListViewController() = default;

void QueriesDetailListViewController::viewDidLoad() {
  BasicViewController::viewDidLoad();
  view()->setBackgroundColor(carowner::pageColor());
  initNav(localized("Detailed inquiry"));
  const auto size = view()->bounds().size;
  m_pDetailsTable = std::make_shared<platform::ui::TableView>(platform::ui::TableViewStyle::Grouped);
  m_pDetailsTable->setFrame(Rect{0, 0, size.width, size.height - 44});
  m_pDetailsTable->setBackgroundColor(carowner::pageColor());
  m_pDetailsTable->setAlwaysBounceVertical(true);
  m_pDetailsTable->setDataSource(weakAs<QueriesDetailListViewController>());
  m_pDetailsTable->setDelegate(weakAs<QueriesDetailListViewController>());
  view()->addSubview(m_pDetailsTable);
  moreCell->reset();
  getIllegalListData();
}

// ---- the query ----

Record QueriesDetailListViewController::queryFor(int page) const {
  // A vehicle record that does not parse falls back to a default Vehicle, so the query still goes
  // out with that Vehicle's default fields.
  const auto vehicle = carowner::Vehicle::fromRecord(m_pCarMsgDic).value_or(carowner::Vehicle{});
  return Record{{"method", "RoadTrafficOffenseQry"},
                {"SERVICE_NAME", "RoadtrafficlawinfoService"},
                {"HPZL", vehicle.typeCode},
                {"HPHM", "B" + vehicle.plate},
                {"CLSBDM", vehicle.chassis},
                {"PAGE_INDEX", std::to_string(page)},
                {"PAGE_SIZE", PagedListMoreRow::kRowsPerPage},
                {"DATE_START", startDateStr},
                {"DATE_END", endDateStr}};
}

void QueriesDetailListViewController::getIllegalListData() { send(moreCell->requestCurrentPage()); }

void QueriesDetailListViewController::loadMore() { send(moreCell->requestNextPage()); }

void QueriesDetailListViewController::send(std::optional<Ticket> ticket) {
  if (!ticket) return;  // a page is on its way already
  m_pProgressHUD->show(view());
  // The callback holds the controller weakly, so a reply that arrives after the controller is gone
  // does nothing.
  std::weak_ptr<QueriesDetailListViewController> weak = sharedAs<QueriesDetailListViewController>();
  Account::postRequestGetInfo(queryFor(ticket->page),
                              [weak, ticket = *ticket](const Record& reply, const platform::net::Error& error) {
                                if (auto self = weak.lock()) self->replied(ticket, reply, error);
                              });
}

void QueriesDetailListViewController::replied(const Ticket& ticket, const Record& reply,
                                              const platform::net::Error& error) {
  // The overlay is hidden before the ticket check, so even a stale reply takes it down.
  m_pProgressHUD->hide();
  // A reply whose ticket the more row no longer counts as current is dropped without touching the
  // rows.
  if (!moreCell->isCurrent(ticket)) return;
  if (!showReply(ReplyOutcome::of(reply, error), nullptr,
                 ReplyShows::anyAnswer(ReplyShow::networkAlert(Account::NetworkAlert::ConnectionLost)))) {
    // The page that failed is asked for again by the next pull.
    moreCell->rollBack(ticket);
    moreCell->setText(kIdleText);
    return;
  }
  // Only a reply that passed showReply settles its ticket.
  moreCell->settle(ticket);
  auto violations = carowner::violationsOf(reply);
  if (!violations.empty()) {
    // The new page replaces the old rows rather than adding to them, and totalNum takes its count;
    // a page of 10 gives 10 violation sections plus the more row.
    m_pIllegalMsgAry = std::move(violations);
    totalNum = int(m_pIllegalMsgAry.size());
    m_pDetailsTable->reloadData();
    moreCell->setText(kIdleText);
  } else if (!m_pIllegalMsgAry.empty()) {
    moreCell->noMoreRows(*this);
    moreCell->setText(kIdleText);
  } else {
    m_pIllegalMsgAry.clear();
    m_pDetailsTable->reloadData();
    ExamplesOfobjects::showMessageAlert(AlertText::key("No traffic violations."));
  }
}

// ---- the table ----

int QueriesDetailListViewController::numberOfSectionsInTableView(platform::ui::TableView&) {
  // The extra section is the more row, shown only once some page had rows; 10 violations give 11
  // sections, an empty first answer gives none.
  return int(m_pIllegalMsgAry.size()) + (totalNum != 0 ? 1 : 0);
}

double QueriesDetailListViewController::heightForRowAtIndexPath(platform::ui::TableView&, const IndexPath& indexPath) {
  // Violation sections are 120 high to fit up to four lines; the more row is 60.
  return size_t(indexPath.section) < m_pIllegalMsgAry.size() ? 120 : 60;
}

std::shared_ptr<platform::ui::TableViewCell> QueriesDetailListViewController::cellForRowAtIndexPath(
    platform::ui::TableView& table, const IndexPath& indexPath) {
  // Any section past the violations is the more row, so its cell comes from PagedListMoreRow.
  if (size_t(indexPath.section) >= m_pIllegalMsgAry.size()) return moreCell->cell();
  const carowner::Violation& violation = m_pIllegalMsgAry[size_t(indexPath.section)];
  auto cell = std::make_shared<platform::ui::TableViewCell>(platform::ui::TableViewCellStyle::Default, "VIOLATION");
  cell->setSelectionStyle(platform::ui::TableViewCellSelectionStyle::None);
  auto background = platform::ui::makeView<platform::ui::ImageView>(Rect{0, 0, table.bounds().size.width, 120});
  background->setImage(platform::render::imageNamed("customm_cell"));
  cell->setBackgroundView(background);
  const double width = table.bounds().size.width - 30;
  auto line = [&](double y, double height, const std::string& key, const std::string& value) {
    auto label = makeLabel(Rect{15, y, width, height}, platform::render::Font::system(15), Color::black(),
                           localized(key) + value);
    // Only lines taller than 25 (the 40-high reasons line) may wrap to two lines.
    label->setNumberOfLines(height > 25 ? 2 : 1);
    cell->contentView()->addSubview(label);
  };
  line(8, 22, "Time: ", violation.time);
  line(30, 22, "Address: ", violation.address);
  line(52, 40, "Reasons: ", violation.reasons);
  // The penalty line is left out when empty; at y 92 and height 22 it still fits the 120-high
  // cell.
  if (!violation.penalty.empty()) line(92, 22, "Penalty: ", violation.penalty);
  return cell;
}

void QueriesDetailListViewController::scrollViewDidEndDragging(platform::ui::ScrollView& scroll, bool) {
  // A positive offset is required, so a pull down from the top never asks for another page.
  if (scroll.contentOffset().y > 0 && PagedListMoreRow::isPulledPastEnd(scroll)) loadMore();
}
