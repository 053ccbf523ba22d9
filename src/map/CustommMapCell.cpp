/*
 * Builds and drives a place card. getPageFrom records the source screen and category.
 * getAnnotationData copies the point record and lays out a centred name between a favourite button
 * and a route button, keeping the card's height for the bubble. A favourite is sent at once when a
 * user is logged in. Otherwise the card registers one login observer, asks the delegate for login
 * and sends when the login notice arrives. Buttons, the observer and the reply callback hold the
 * card weakly, and the wait overlay shows from the send until the reply.
 */
#include "src/map/CustommMapCell.h"

#include <nlohmann/json.hpp>

#include "platform/render/image.h"
#include "platform/ui/button.h"
#include "platform/ui/label.h"
#include "src/Utility/Customm/AppServices.h"
#include "src/Utility/Customm/ExamplesOfobjects.h"
#include "src/Utility/Customm/Widgets/ReplyShows.h"
#include "src/Utility/Customm/Widgets/ScreenOverlays.h"
#include "src/Utility/Customm/Widgets/UICustomColor.h"
#include "src/map/MapValues.h"
#include "src/map/PlaceFavourite.h"
#include "src/map/WrappedLabelHeight.h"

using platform::base::isMissingText;
using platform::base::Record;

namespace {

// The name spans x 35 to 205, between the favourite button at x 5 and the route button at x 205.
constexpr double kNameWidth = 170;
constexpr double kNameMaxHeight = 80;

}  // namespace

// ---- creation and layout ----

CustommMapCell::CustommMapCell() : CustommMapCell(platform::base::Rect{}) {}

CustommMapCell::CustommMapCell(const platform::base::Rect& frame)
    : View(frame), m_pSearchDataDic(std::make_unique<Record>(Record::object())) {}

CustommMapCell::~CustommMapCell() {
  // Removes a still-waiting login observation, so it does not outlive the card.
  if (loginObserver_) platform::base::NotificationCenter::defaultCenter().removeObserver(*loginObserver_);
}

void CustommMapCell::getPageFrom(int page, std::int64_t categoryTag) {
  m_iMarkPage = page;
  m_iMarkAfterCtrl = categoryTag;
}

void CustommMapCell::getAnnotationData(const Record& record, const platform::base::Rect& frame) {
  // A null record keeps the old data and layout and creates no overlay.
  if (record.is_null()) return;
  *m_pSearchDataDic = record;
  initUI(frame);
  m_pProgressHUD = std::make_unique<WaitOverlay>();
}

void CustommMapCell::initUI(const platform::base::Rect&) {
  n_pStaString = MapPoint::fromRecord(*m_pSearchDataDic).name;
  const auto font = platform::render::Font::system(15);
  // Creates the label once and reuses it, so a second getAnnotationData lays the card out again
  // instead of stacking labels.
  if (!nameLabel_) {
    nameLabel_ = std::make_shared<platform::ui::Label>();
    addSubview(nameLabel_);
  }
  nameLabel_->setText(n_pStaString);
  nameLabel_->setTextColor(UICustomColor::hexStringToColor("dc692c", 1));
  nameLabel_->setFont(font);
  nameLabel_->setTextAlignment(platform::render::TextAlignment::Center);
  nameLabel_->setBackgroundColor(platform::base::Color::clear());
  nameLabel_->setNumberOfLines(0);
  nameLabel_->setLineBreakMode(platform::render::LineBreak::CharWrap);
  const double height = mapui::wrappedLabelHeight(n_pStaString, font, kNameWidth, kNameMaxHeight);
  nameLabel_->setFrame({35, 8, kNameWidth, height});

  // Content height is the label's height plus 21, and both buttons are centred in it: a 36 pt
  // label gives t = 57, buttons at y 13.5 and a card height of 67.
  const float t = float(height + 21);
  favourite_ =
      placeButton(favourite_, {5, (t - 30) / 2, 30, 30}, "customm_favorite", &CustommMapCell::placeCollecttion);
  route_ = placeButton(route_, {205, (t - 30) / 2, 30, 30}, "customm_road", &CustommMapCell::routePlanning);
  m_iMarkHeight = t + 10;
}

std::shared_ptr<platform::ui::Button> CustommMapCell::placeButton(const std::shared_ptr<platform::ui::Button>& old,
                                                                  const platform::base::Rect& frame, const char* image,
                                                                  void (CustommMapCell::*action)()) {
  // Removes the previous button, so repeated layouts leave one of each.
  if (old) old->removeFromSuperview();
  auto button = platform::ui::Button::create();
  button->setFrame(frame);
  button->setImage(platform::render::imageNamed(image));
  // The handler holds the card weakly, so a button cannot keep a removed card alive.
  std::weak_ptr<CustommMapCell> weak = sharedAs<CustommMapCell>();
  button->addTarget(
      weak,
      [weak, action](platform::ui::Control&, const platform::ui::Event*) {
        if (auto self = weak.lock()) ((*self).*action)();
      },
      platform::ui::ControlEvent::TouchUpInside);
  addSubview(button);
  return button;
}

std::string CustommMapCell::judgeImageName(int page, std::int64_t categoryTag) {
  // Page 1 with tag 102 gives "K", any other page with tag 102 gives "H", and tag 105 gives "Z" on
  // both.
  if (page == kAroundMe) {
    switch (categoryTag) {
      case 100:
        return "N";
      case 101:
        return "P";
      case 102:
        return "K";
      case 103:
        return "O";
      case 104:
        return "R";
      default:
        return "Z";
    }
  }
  switch (categoryTag) {
    case 100:
      return "J";
    case 101:
      return "I";
    case 102:
      return "H";
    default:
      return "Z";
  }
}

// ---- the favourite ----

void CustommMapCell::placeCollecttion() {
  // Logged in: sends at once, without registering an observation.
  if (ExamplesOfobjects::getUserLogin()) {
    favoriteTargetAction();
    return;
  }
  // Saved right after the login; one waiting observation however often the button is pressed.
  if (!loginObserver_) {
    std::weak_ptr<CustommMapCell> weak = sharedAs<CustommMapCell>();
    loginObserver_ = platform::base::NotificationCenter::defaultCenter().addObserver(
        kNoticeLoginSuccess,
        [weak](const platform::base::Notification&) {
          if (auto self = weak.lock()) self->receiveLoginSuccessNotice();
        },
        weak);
  }
  // Asks the screen for login on every press, even when an observation is already waiting.
  if (auto delegate = mapcelldelegate.lock()) delegate->userLogin();
}

void CustommMapCell::receiveLoginSuccessNotice() {
  // Removes the observation before sending, so one login sends one request; a later press while
  // logged out registers a new one.
  if (loginObserver_) platform::base::NotificationCenter::defaultCenter().removeObserver(*loginObserver_);
  loginObserver_.reset();
  favoriteTargetAction();
}

void CustommMapCell::favoriteTargetAction() {
  const MapPoint point = MapPoint::fromRecord(*m_pSearchDataDic);
  // "lon,lat": its first two parts; a missing part is sent as "".
  const auto [lon, lat] = point.lonLat();
  // No user id goes with it: the server knows the user by the session.
  // The server refuses a favourite without a name: a point without one is filed under its address.
  const std::string name = isMissingText(n_pStaString) ? point.address : n_pStaString;
  Record parameters = {{"servPosName", name},
                       {"appId", m_iMarkPage == kAroundMe ? "115" : "111"},
                       {"servPosType", judgeImageName(m_iMarkPage, m_iMarkAfterCtrl)},
                       {"geoLon", lon},
                       {"geoLat", lat},
                       {"address", point.address},
                       {"officePhone", point.phone}};
  // The overlay normally exists from getAnnotationData; this creates it when a send comes before
  // layout.
  if (!m_pProgressHUD) m_pProgressHUD = std::make_unique<WaitOverlay>();
  m_pProgressHUD->show(sharedAs<View>());
  std::weak_ptr<CustommMapCell> weak = sharedAs<CustommMapCell>();
  // The reply holds the card weakly, so a card that is gone before the answer ignores it.
  placefavourite::add(parameters, [weak](const Record& reply, const platform::net::Error& error) {
    if (auto self = weak.lock()) self->handleReply(reply, error);
  });
}

void CustommMapCell::handleReply(const Record& reply, const platform::net::Error& error) {
  // Hides the overlay first, so every answer, success or failure, ends the wait.
  m_pProgressHUD->hide();
  // placefavourite::answer handles the message to the user; only a lapsed login reaches the
  // delegate.
  if (placefavourite::answer(reply, error, AlertText::key("Succeed to save as favourites.")) ==
      placefavourite::Outcome::LoginLapsed) {
    if (auto delegate = mapcelldelegate.lock()) delegate->noticeUserLoginOutState();
  }
}

void CustommMapCell::routePlanning() {
  if (auto delegate = mapcelldelegate.lock()) delegate->userRoutePlanning();
}

// False when there is no overlay yet or while it is hidden.
bool CustommMapCell::isWaiting() const { return m_pProgressHUD && m_pProgressHUD->isShowing(); }
