#include "src/app/PagedListMoreRow.h"

#include "platform/base/color.h"
#include "platform/render/font.h"
#include "platform/ui/label.h"
#include "platform/ui/localization.h"
#include "platform/ui/scroll_view.h"
#include "platform/ui/table_view_cell.h"
#include "src/Network/Account.h"
#include "src/Utility/Customm/ExamplesOfobjects.h"
#include "src/Utility/Customm/Widgets/ScreenOverlays.h"

using platform::base::Color;
using platform::ui::TableViewCell;

PagedListMoreRow::PagedListMoreRow()
    : cell_(std::make_shared<TableViewCell>(platform::ui::TableViewCellStyle::Default, kReuseIdentifier)) {
  cell_->setBackgroundColor(Color::rgba(244, 244, 244));
  cell_->contentView()->setBackgroundColor(Color::rgba(244, 244, 244));
  cell_->setSelectionStyle(platform::ui::TableViewCellSelectionStyle::None);
  auto label = cell_->textLabel();
  label->setFont(platform::render::Font::system(14));
  label->setTextAlignment(platform::render::TextAlignment::Center);
  label->setBackgroundColor(Color::clear());
  setText(kIdleText);
}

PagedListMoreRow::~PagedListMoreRow() = default;

void PagedListMoreRow::setText(const std::string& key) {
  text_ = key;
  cell_->textLabel()->setText(platform::ui::localized(key));
  cell_->setNeedsLayout();
}

void PagedListMoreRow::close(const std::string& key) {
  closed_ = true;
  setText(key);
}

void PagedListMoreRow::reset() {
  tickets_.reset();
  closed_ = false;
  setText(kIdleText);
}

std::optional<PagedListMoreRow::Ticket> PagedListMoreRow::requestCurrentPage() { return tickets_.requestCurrentPage(); }

std::optional<PagedListMoreRow::Ticket> PagedListMoreRow::requestNextPage() {
  if (closed_) return std::nullopt;
  auto ticket = tickets_.requestNextPage();
  if (ticket) setText(kLoadingText);
  return ticket;
}

void PagedListMoreRow::rollBack(const Ticket& ticket) {
  if (!tickets_.rollBack(ticket)) return;
  if (!closed_) setText(kIdleText);
}

PagedListMoreRow::Reply PagedListMoreRow::beginReply(const Ticket& ticket, const platform::base::Record& reply,
                                                     const platform::net::Error& error,
                                                     const std::shared_ptr<platform::ui::ViewController>& screen) {
  if (!isCurrent(ticket)) return Reply::Stale;
  if (!error.ok()) {
    rollBack(ticket);
    if (Account::failureShowsAlert(error)) Account::showNetworkAlert();
    return Reply::Failed;
  }
  if (Account::isLoginLapsed(reply)) {
    rollBack(ticket);
    ExamplesOfobjects::userLoginOutState(screen);
    return Reply::LoginLapsed;
  }
  // An empty answer is no page: the rows stay, and the user hears that the server failed.
  if (Account::emptyReplyShowsAlert(reply)) {
    rollBack(ticket);
    Account::showNetworkAlert();
    return Reply::Failed;
  }
  settle(ticket);
  return Reply::Arrived;
}

void PagedListMoreRow::noMoreRows(platform::ui::ViewController& screen, const std::string& closingKey) {
  tickets_.setPage(tickets_.page() - 1);
  if (!closingKey.empty()) {
    close(closingKey);
    return;
  }
  showTextOnly(screen, AlertText::key(kNoMoreText));
  if (!closed_) setText(kIdleText);
}

bool PagedListMoreRow::isPulledPastEnd(const platform::ui::ScrollView& view) {
  const double offset = view.contentOffset().y;
  const double contentHeight = view.contentSize().height;
  const double viewHeight = view.bounds().size.height;
  const double threshold = contentHeight > viewHeight ? contentHeight - viewHeight + kPullDistance : kPullDistance;
  return offset > 0 && offset > threshold;
}
