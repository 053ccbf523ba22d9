#pragma once
// The place card in the bubble over a selected service point ("Around Me" and
// the service-station map): the point's name between a favourite button,
// which saves the point to the user's favourites on the server, and a route
// button, which asks the screen for a route to it. The card talks back to its
// screen through CustommMapCellDelegate.
//
// A favourite asked for while nobody is logged in waits for the next
// successful login (at most one waiting observation per card), then is sent
// once; a card that has gone sends nothing. Replies hold the card weakly; a
// cancelled request (-999) shows nothing. Main thread only.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/base/notification_center.h"
#include "platform/base/record.h"
#include "platform/ui/view.h"
#include "src/roles/Notices.h"

class WaitOverlay;

namespace platform::net {
struct Error;
}
namespace platform::ui {
class Button;
class Label;
}  // namespace platform::ui

class CustommMapCellDelegate {
 public:
  virtual ~CustommMapCellDelegate() = default;
  // The route button: plan a route to the selected place.
  virtual void userRoutePlanning() {}
  // The favourite button while nobody is logged in: open the login page.
  virtual void userLogin() {}
  // The server answered the favourite with a lapsed login.
  virtual void noticeUserLoginOutState() {}
};

class CustommMapCell : public platform::ui::View {
 public:
  // The source screens' numbers.
  static constexpr int kAroundMe = 1;

  CustommMapCell();
  explicit CustommMapCell(const platform::base::Rect& frame);
  ~CustommMapCell() override;
  std::string className() const override { return "CustommMapCell"; }

  void setMapcelldelegate(std::weak_ptr<CustommMapCellDelegate> delegate) { mapcelldelegate = std::move(delegate); }
  // Source screen (1 "Around Me", other: service stations) and its category tag (100 to 104).
  void getPageFrom(int page, std::int64_t categoryTag);
  // Takes a copy of the record (_name, _location "lon,lat", _address, tel) and
  // lays the card out; a null record does nothing.
  void getAnnotationData(const platform::base::Record& record, const platform::base::Rect& frame);
  // The card's height after layout (0 before).
  float returnAnnotationHei() const { return m_iMarkHeight; }

  void placeCollecttion();
  void receiveLoginSuccessNotice();
  void favoriteTargetAction();
  void routePlanning();
  // The category letter the server files the point under.
  static std::string judgeImageName(int page, std::int64_t categoryTag);

  // ---- what tests read ----
  const std::string& placeName() const { return n_pStaString; }
  std::shared_ptr<platform::ui::Label> nameLabel() const { return nameLabel_; }
  std::shared_ptr<platform::ui::Button> favouriteButton() const { return favourite_; }
  std::shared_ptr<platform::ui::Button> routeButton() const { return route_; }
  bool isWaiting() const;

 private:
  void initUI(const platform::base::Rect& frame);
  // An image button sending action, in place of the old one.
  std::shared_ptr<platform::ui::Button> placeButton(const std::shared_ptr<platform::ui::Button>& old,
                                                    const platform::base::Rect& frame, const char* image,
                                                    void (CustommMapCell::*action)());
  void handleReply(const platform::base::Record& reply, const platform::net::Error& error);

  float m_iMarkHeight = 0;
  std::unique_ptr<platform::base::Record> m_pSearchDataDic;
  int m_iMarkPage = 9;
  std::unique_ptr<WaitOverlay> m_pProgressHUD;
  std::int64_t m_iMarkAfterCtrl = 0;
  std::weak_ptr<CustommMapCellDelegate> mapcelldelegate;
  std::string n_pStaString;

  std::shared_ptr<platform::ui::Label> nameLabel_;
  std::shared_ptr<platform::ui::Button> favourite_;
  std::shared_ptr<platform::ui::Button> route_;
  std::optional<platform::base::ObserverToken> loginObserver_;
};
