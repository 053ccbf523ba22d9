#pragma once
// The card in the bubble over a selected bicycle station: the station's name,
// its docks in all, the bikes and the docks free now, a favourite button and
// a walking-route button. Given its station it asks the live figures of that
// one station and fills its lines from them; the favourite button adds the
// station to the user's favourite places on the server, or removes it.
//
// The card keeps its own copy of the station: the favourite state it
// learns goes there, never into the map's list. The favourite button stays
// disabled while its request runs, so a double tap sends once. Each request
// keeps the card alive until it is answered, so a favourite saved after the
// bubble has closed still says so; a cancelled request (-999) shows nothing.
// Main thread only.
#include <memory>
#include <string>

#include "platform/base/record.h"
#include "platform/ui/view.h"
#include "src/nearby/NearbyValues.h"

namespace platform::net {
struct Error;
}
namespace platform::ui {
class ActivityIndicator;
class Button;
class Label;
}  // namespace platform::ui
class DetailTextView;

class BicycleCellDelegate {
 public:
  virtual ~BicycleCellDelegate() = default;
  // The route button: a walking route to the station.
  virtual void userRoutePlanning() {}
  // A favourite request was answered with a lapsed login.
  virtual void noticeUserLoginOutState() {}
};

class BicycleMapCell : public platform::ui::View {
 public:
  // The bicycle function's id, sent with its favourites.
  static constexpr const char* kAppId = "103";
  static constexpr const char* kRemovedText = "取消收藏成功";
  static constexpr const char* kRemoveFailedText = "删除失败";

  BicycleMapCell();
  explicit BicycleMapCell(const platform::base::Rect& frame);
  std::string className() const override { return "BicycleMapCell"; }

  void setBicycledelegate(std::weak_ptr<BicycleCellDelegate> delegate) { bicycledelegate = std::move(delegate); }
  // Copies the record, lays the card out and asks the station's live figures.
  // A null record does nothing; the frame is not used (the card keeps its own).
  void getAnnotationData(const platform::base::Record& record, const platform::base::Rect& frame);

  // The favourite button: the login page when nobody is logged in, else add or remove.
  void favouriteAction();

  // ---- what tests read ----
  const nearby::BicycleStation& station() const { return station_; }
  const std::shared_ptr<platform::ui::Label>& nameLabel() const { return nameLab_; }
  const std::shared_ptr<platform::ui::Label>& totalLabel() const { return m_pTotalNumLab; }
  const std::shared_ptr<DetailTextView>& bikesLine() const { return n_pBikeNumLab; }
  const std::shared_ptr<DetailTextView>& docksLine() const { return n_pCarNumLab; }
  const std::shared_ptr<platform::ui::Button>& favouriteButton() const { return n_pFavBtn; }
  const std::shared_ptr<platform::ui::Button>& routeButton() const { return routeBtn_; }
  // The favourite button's image name ("bike_fav" or "bike_faved").
  const std::string& favouriteImage() const { return favouriteImage_; }
  bool isWaiting() const;

 private:
  void initUI();
  void askLiveFigures();
  void handleLiveReply(const platform::base::Record& reply, const platform::net::Error& error);
  // The lines from one entry of the live list (null: no entry).
  void showFigures(const platform::base::Record* entry);
  void showCount(DetailTextView& line, const char* word, const std::string& value, const platform::base::Color& color);
  void setFavouriteImage(bool saved);
  void addFavourite();
  void removeFavourite();
  void handleAddReply(const platform::base::Record& reply, const platform::net::Error& error);
  void handleRemoveReply(const platform::base::Record& reply, const platform::net::Error& error);
  void beginRequest();
  void endRequest();

  nearby::BicycleStation station_;
  std::shared_ptr<platform::ui::Label> nameLab_;
  std::shared_ptr<platform::ui::Label> m_pTotalNumLab;
  std::shared_ptr<DetailTextView> n_pBikeNumLab;
  std::shared_ptr<DetailTextView> n_pCarNumLab;
  std::shared_ptr<platform::ui::Button> n_pFavBtn;
  std::shared_ptr<platform::ui::Button> routeBtn_;
  std::shared_ptr<platform::ui::ActivityIndicator> actIndicator;
  std::weak_ptr<BicycleCellDelegate> bicycledelegate;
  std::string favouriteImage_ = "bike_fav";
  int requestsRunning_ = 0;
};
