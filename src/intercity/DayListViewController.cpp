/*
 * Gives the day lists their day strip and their request path. A tap on the strip is posted through
 * the notification centre, and the observer passes its row to nextDayTicket, which asks searchDay
 * for that day. post wraps the account request with the wait overlay. Both the observer and the
 * reply hold the list weakly, so neither keeps it alive.
 */
#include "src/intercity/DayListViewController.h"

#include <any>

#include "platform/ui/index_path.h"
#include "src/Network/Account.h"
#include "src/Utility/Customm/Widgets/ScreenOverlays.h"
#include "src/intercity/DayPickers.h"

DayListViewController::DayListViewController(std::string interfaceFile)
    : BasicViewController(std::move(interfaceFile)), waitOverlay_(std::make_unique<WaitOverlay>()) {}

DayListViewController::~DayListViewController() {
  // Removing the observer here stops the centre from calling into a destroyed list.
  if (stripObserver_) platform::base::NotificationCenter::defaultCenter().removeObserver(*stripObserver_);
}

bool DayListViewController::isWaiting() const { return waitOverlay_->isShowing(); }

void DayListViewController::addDayStrip(int days) {
  // The strip opens on m_iSelectDay, so that must be set before this call.
  m_pCustommSelectDate = makeDayStrip(days, m_iSelectDay);
  std::weak_ptr<DayListViewController> weak = sharedAs<DayListViewController>();
  stripObserver_ = platform::base::NotificationCenter::defaultCenter().addObserver(
      kUpdateDayNotice,
      [weak](const platform::base::Notification& n) {
        auto self = weak.lock();
        // Notifications whose object is not an IndexPath are ignored; the row is the offset from
        // today.
        if (const auto* day = std::any_cast<platform::ui::IndexPath>(&n.object); self && day)
          self->nextDayTicket(day->row);
      },
      weak);
  view()->addSubview(m_pCustommSelectDate->view());
}

void DayListViewController::nextDayTicket(int offset) { searchDay(dayOffsetQueryText(offset)); }

void DayListViewController::post(
    const platform::base::Record& parameters, const std::optional<std::string>& path,
    std::function<void(const platform::base::Record&, const platform::net::Error&)> answer) {
  waitOverlay_->show(view());
  std::weak_ptr<DayListViewController> weak = sharedAs<DayListViewController>();
  Account::postRequestInfo(
      parameters, path,
      [weak, answer = std::move(answer)](const platform::base::Record& reply, const platform::net::Error& error) {
        auto self = weak.lock();
        // When the list has gone, nothing runs: neither the overlay's hide nor answer.
        if (!self) return;
        self->waitOverlay_->hide();
        answer(reply, error);
      });
}
