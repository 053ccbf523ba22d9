#include "src/app/PagedListMoreRow.h"

#include <cstdlib>

#include "platform/base/color.h"
#include "platform/render/font.h"
#include "platform/ui/label.h"
#include "platform/ui/localization.h"
#include "platform/ui/scroll_view.h"
#include "platform/ui/table_view_cell.h"
#include "src/Network/Account.h"
#include "src/Utility/Customm/ExamplesOfobjects.h"
#include "src/Utility/Customm/Widgets/ReplyShows.h"
#include "src/Utility/Customm/Widgets/ScreenOverlays.h"
#include "src/Utility/Customm/Widgets/ViewMakers.h"

using platform::base::Color;
using platform::ui::TableViewCell;

PagedListMoreRow::PagedListMoreRow()
    : cell_(std::make_shared<TableViewCell>(platform::ui::TableViewCellStyle::Default, kReuseIdentifier)) {
  cell_->setBackgroundColor(kPageGrey);
  cell_->contentView()->setBackgroundColor(kPageGrey);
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
  // An empty answer is no page: the rows stay, and the user hears that the server failed.
  const auto outcome = ReplyOutcome::of(reply, error);
  if (showReply(outcome, screen,
                {.empty = ReplyShow::networkAlert(),
                 .lapsed = ReplyShow::loginPromptLeaving(),
                 .refused = ReplyShow::proceed()})) {
    settle(ticket);
    return Reply::Arrived;
  }
  rollBack(ticket);
  return outcome.kind == ReplyOutcome::Case::LoginLapsed ? Reply::LoginLapsed : Reply::Failed;
}

bool PagedListMoreRow::isLastPage(std::size_t rows, std::optional<std::int64_t> total) const {
  const std::int64_t perPage = std::atoll(kRowsPerPage);
  if (std::int64_t(rows) < perPage) return true;
  return total && *total >= 0 && std::int64_t(page()) * perPage >= *total;
}

void PagedListMoreRow::pageArrived(std::size_t rows, std::optional<std::int64_t> total) {
  if (isLastPage(rows, total)) {
    close(kNoMoreText);
    return;
  }
  closed_ = false;
  setText(kIdleText);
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
