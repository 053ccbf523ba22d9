#pragma once
// What the flight list and the train list share: one day's departures on a
// route, with the day strip along the bottom. The strip opens on the day the
// list was asked for; a tap on a day asks the server for the route on that
// day (searchDay, each list's own request), the wait overlay over the list
// until the reply. Main thread only; a reply does nothing once the list has
// gone, and the list stops listening to its strip when it goes.
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/base/notification_center.h"
#include "platform/base/record.h"
#include "src/Utility/Customm/Widgets/BasicViewController.h"

namespace platform::net {
struct Error;
}
class CustommSelectDate;
class WaitOverlay;

class DayListViewController : public BasicViewController {
 public:
  ~DayListViewController() override;

  // A request of this list is on its way (the wait overlay shows).
  bool isWaiting() const;
  // Asks for the route on the day offset days from today.
  void nextDayTicket(int offset);

  int m_iSelectDay = 0;  // the day the strip opens on, as an offset from today
  std::shared_ptr<CustommSelectDate> m_pCustommSelectDate;

 protected:
  explicit DayListViewController(std::string interfaceFile = "");

  // Lays a strip of days cells along the bottom of the list's view.
  void addDayStrip(int days);
  // The list's request for the route on the day whose query text is date.
  virtual void searchDay(const std::string& date) = 0;
  // Posts parameters to path with the wait overlay shown; answer runs on the
  // list, the overlay hidden, while the list lives.
  template <class List>
  void postDayQuery(const platform::base::Record& parameters, const std::optional<std::string>& path,
                    void (List::*answer)(const platform::base::Record& reply, const platform::net::Error& error)) {
    std::weak_ptr<List> weak = sharedAs<List>();
    post(parameters, path, [weak, answer](const platform::base::Record& reply, const platform::net::Error& error) {
      if (auto self = weak.lock()) ((*self).*answer)(reply, error);
    });
  }

 private:
  void post(const platform::base::Record& parameters, const std::optional<std::string>& path,
            std::function<void(const platform::base::Record&, const platform::net::Error&)> answer);

  std::unique_ptr<WaitOverlay> waitOverlay_;
  std::optional<platform::base::ObserverToken> stripObserver_;
};
