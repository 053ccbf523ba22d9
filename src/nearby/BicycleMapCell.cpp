/*
 * Builds the bubble card for one bicycle station and keeps it in step with the server.
 * getAnnotationData copies the station, rebuilds the subviews in initUI and then sends the
 * live-figures request. That reply fills the total, bike and dock lines and may replace the card's
 * favourite state. The favourite button goes through favouriteAction to an add or a remove
 * request, and the button stays disabled until that request's handler runs. beginRequest and
 * endRequest count the requests in flight, so the spinner stops only when the last one is
 * answered.
 */
#include "src/nearby/BicycleMapCell.h"

#include <fmt/core.h>

#include <nlohmann/json.hpp>

#include "platform/render/image.h"
#include "platform/ui/activity_indicator.h"
#include "platform/ui/button.h"
#include "platform/ui/image_view.h"
#include "platform/ui/label.h"
#include "src/Network/Account.h"
#include "src/Network/LocalCfg.h"
#include "src/Utility/Customm/AppServices.h"
#include "src/Utility/Customm/BicycleRealData.h"
#include "src/Utility/Customm/ExamplesOfobjects.h"
#include "src/Utility/Customm/Widgets/DetailTextView.h"
#include "src/Utility/Customm/Widgets/ReplyShows.h"
#include "src/map/PlaceFavourite.h"

using platform::base::Color;
using platform::base::isMissingText;
using platform::base::Record;
using platform::base::textOf;

namespace {

const Color kWordGrey = Color::rgba(103, 103, 103);
const Color kBikesGreen = Color::rgba(0, 157, 59);
const Color kDocksBlue = Color::rgba(97, 150, 224);
// Given only to the figure part of each count line; the word before it stays in the system font.
constexpr const char* kFigureFont = "AcademyEngravedLetPlain";
constexpr const char* kBikesWord = "剩余车辆数";
constexpr const char* kDocksWord = "剩余车位数";
// Shown wherever a figure is not known yet or the reply carried none.
constexpr const char* kNoFigure = "--";

// Used only once a real total is known; the placeholder form in initUI and showFigures has no
// trailing unit.
std::string totalText(const std::string& value) { return fmt::format("总车位数：{}个", value); }

// Three spaces separate the word from its figure. For example, the bikes word and "7" give the
// word, three spaces, then 7.
std::string countText(const char* word, const std::string& value) { return fmt::format("{}   {}", word, value); }

}  // namespace

BicycleMapCell::BicycleMapCell() : BicycleMapCell(platform::base::Rect{}) {}

// Interaction stays on so that the buttons inside the card get their taps.
BicycleMapCell::BicycleMapCell(const platform::base::Rect& frame) : View(frame) { setUserInteractionEnabled(true); }

void BicycleMapCell::getAnnotationData(const Record& record, const platform::base::Rect&) {
  auto station = nearby::BicycleStation::fromRecord(record);
  // A record that yields no station leaves the card as it was, with no layout and no request.
  if (!station) return;
  station_ = std::move(*station);
  // Layout comes before the request, so the labels that the reply fills already exist when it
  // arrives.
  initUI();
  askLiveFigures();
}

// ---- layout ----

void BicycleMapCell::initUI() {
  // The subview list is copied first, so removing each view cannot disturb the list being walked.
  // A second call therefore starts from an empty card.
  for (const auto& old : std::vector<std::shared_ptr<View>>(subviews())) old->removeFromSuperview();
  const double w = bounds().width();
  // Button actions hold only this weak pointer, so the buttons cannot keep their own card alive.
  std::weak_ptr<BicycleMapCell> weak = sharedAs<BicycleMapCell>();

  // The page image fills the card and sits under every view added after it.
  auto page = std::make_shared<platform::ui::ImageView>(platform::render::imageNamed("bike_page"));
  page->setFrame(bounds());
  page->setUserInteractionEnabled(true);
  addSubview(page);

  nameLab_ = std::make_shared<platform::ui::Label>();
  // A little taller than the text box of the layout, so that the glyphs are not cut.
  nameLab_->setFrame({8, 3, w - 55, 21});
  nameLab_->setBackgroundColor(Color::clear());
  nameLab_->setTextColor(Color::black());
  nameLab_->setFont(platform::render::Font::system(16));
  nameLab_->setText(station_.name);
  addSubview(nameLab_);

  m_pTotalNumLab = std::make_shared<platform::ui::Label>();
  m_pTotalNumLab->setFrame({8, 24, w - 55, 17});
  m_pTotalNumLab->setBackgroundColor(Color::clear());
  m_pTotalNumLab->setTextColor(Color::rgba(178, 178, 178));
  m_pTotalNumLab->setFont(platform::render::Font::boldSystem(12));
  m_pTotalNumLab->setText(fmt::format("总车位数：{}", kNoFigure));
  addSubview(m_pTotalNumLab);

  n_pFavBtn = platform::ui::Button::create();
  // The insets leave a 20 by 20 image at the right end of the 100 by 36 button (100−72−8 wide,
  // 36−8−8 high), so the tap area is wider than the icon.
  n_pFavBtn->setFrame({96, 3, 100, 36});
  n_pFavBtn->setImageEdgeInsets({8, 72, 8, 8});
  // The card starts unsaved; the live reply sets the real state.
  setFavouriteImage(false);
  n_pFavBtn->addTarget(
      weak,
      [weak](platform::ui::Control&, const platform::ui::Event*) {
        if (auto self = weak.lock()) self->favouriteAction();
      },
      platform::ui::ControlEvent::TouchUpInside);
  addSubview(n_pFavBtn);

  auto divider = std::make_shared<View>(platform::base::Rect{0, 42, w - 10, 1});
  divider->setBackgroundColor(Color::rgba(234, 234, 234));
  addSubview(divider);

  // Each count line starts as the word plus the placeholder, with the placeholder in the figure
  // font and colour. showCount later puts in the real figure the same way.
  auto line = [&](double y, const char* word, const Color& color) {
    auto label = std::make_shared<DetailTextView>();
    label->setFrame({1, y, w - 80, 26});
    label->setBackgroundColor(Color::clear());
    label->setText(countText(word, kNoFigure), platform::render::Font::system(13), kWordGrey);
    label->setTextFont({kNoFigure}, platform::render::Font::named(kFigureFont, 13), color);
    addSubview(label);
    return label;
  };
  n_pBikeNumLab = line(38, kBikesWord, kBikesGreen);
  // The figures' font sets a tall line: the second line low enough that the two lines' boxes barely meet.
  n_pCarNumLab = line(60, kDocksWord, kDocksBlue);

  routeBtn_ = platform::ui::Button::create();
  routeBtn_->setFrame({127, 42, 90, 65});
  routeBtn_->setImage(platform::render::imageNamed("bike_road"));
  routeBtn_->setImageEdgeInsets({3, 30, 0, 30});
  routeBtn_->setBackgroundColor(Color::clear());
  routeBtn_->addTarget(
      weak,
      [weak](platform::ui::Control&, const platform::ui::Event*) {
        auto self = weak.lock();
        if (!self) return;
        // The delegate is weak as well; with none set, a tap on the route button does nothing.
        if (auto delegate = self->bicycledelegate.lock()) delegate->userRoutePlanning();
      },
      platform::ui::ControlEvent::TouchUpInside);
  addSubview(routeBtn_);

  actIndicator = std::make_shared<platform::ui::ActivityIndicator>(platform::ui::ActivityIndicatorStyle::Gray);
  // Centres the 20 by 20 spinner in the card.
  actIndicator->setFrame({(w - 20) / 2, (bounds().height() - 20) / 2, 20, 20});
  actIndicator->setHidesWhenStopped(true);
  addSubview(actIndicator);
}

void BicycleMapCell::setFavouriteImage(bool saved) {
  // The name is kept even before the button exists, so favouriteImage() reports the state either
  // way.
  favouriteImage_ = saved ? "bike_faved" : "bike_fav";
  if (n_pFavBtn) n_pFavBtn->setImage(platform::render::imageNamed(favouriteImage_));
}

void BicycleMapCell::beginRequest() {
  ++requestsRunning_;
  if (actIndicator) actIndicator->startAnimating();
}

void BicycleMapCell::endRequest() {
  // The count never drops below zero, so an extra end cannot leave it negative and the spinner
  // running.
  if (requestsRunning_ > 0) --requestsRunning_;
  if (requestsRunning_ == 0 && actIndicator) actIndicator->stopAnimating();
}

bool BicycleMapCell::isWaiting() const { return requestsRunning_ > 0; }

// ---- the live figures ----

void BicycleMapCell::askLiveFigures() {
  // No user or device identity goes with it: the server knows the favourite state by the session.
  Record parameters = {{"bicyclePosCode", station_.code}};
  // Counting starts before the post, so isWaiting is already true while the request runs.
  beginRequest();
  // The card stays alive until its answer: a reply after the bubble has closed still shows its alert.
  Account::postRequestInfo(parameters, appConfig().getPublicBicycleRealData(),
                           [self = sharedAs<BicycleMapCell>()](const Record& reply, const platform::net::Error& error) {
                             self->handleLiveReply(reply, error);
                           });
}

void BicycleMapCell::handleLiveReply(const Record& reply, const platform::net::Error& error) {
  // The count is lowered first, on every path, including the early return.
  endRequest();
  // Any reply is decoded: the figures say for themselves whether they are there.
  if (!showReply(ReplyOutcome::of(reply, error), nullptr,
                 ReplyShows::anyAnswer(ReplyShow::networkAlert(Account::NetworkAlert::ConnectionLost)))) {
    // With no usable reply, the total comes from the station's own record, the image shows
    // unsaved, and the count lines keep what they show.
    showFigures(nullptr);
    return;
  }
  // Only the first entry of the decoded list is read.
  const auto list = decodeBicycleList(reply, appKeyValues().get("DESKEY").value_or(""));
  // An absent or empty list gives no entry.
  const Record* entry = list && !list->empty() ? &(*list)[0] : nullptr;
  showFigures(entry);
  if (entry && !entry->empty() && bicycleFlag(reply, "success")) {
    // What the entry says of the favourite replaces what the map knew.
    const auto said = nearby::BicycleStation::fromRecord(*entry).value_or(nearby::BicycleStation{});
    // Only keys present in the entry overwrite the card's copy; a missing key keeps what the map's
    // record said.
    if (entry->contains("isExist")) station_.favourite = said.favourite;
    if (entry->contains("coltServPosId")) station_.favouriteId = said.favouriteId;
  }
}

void BicycleMapCell::showFigures(const Record* entry) {
  // With no entry, or no isExist flag, the button shows unsaved.
  setFavouriteImage(entry && bicycleFlag(*entry, "isExist"));
  const std::string berth = entry ? bicycleFigure(*entry, "berth") : "";
  // The live berth wins unless it is empty or "-1". For example, berth "-1" and a station total of
  // "30" show the total as 30 with its unit.
  const std::string total = !berth.empty() && berth != "-1" ? berth : station_.total;
  // An empty total shows the placeholder; a total of "-1" leaves the label as it was.
  if (total.empty())
    m_pTotalNumLab->setText(fmt::format("总车位数：{}", kNoFigure));
  else if (total != "-1")
    m_pTotalNumLab->setText(totalText(total));
  // Without an entry, the count lines keep their placeholders or earlier figures.
  if (!entry) return;
  showCount(*n_pBikeNumLab, kBikesWord, bicycleFigure(*entry, "realCount"), kBikesGreen);
  showCount(*n_pCarNumLab, kDocksWord, bicycleFigure(*entry, "vacancyCount"), kDocksBlue);
}

void BicycleMapCell::showCount(DetailTextView& line, const char* word, const std::string& value, const Color& color) {
  // An empty or "-1" value leaves the line as it was.
  if (value.empty() || value == "-1") return;
  line.setText(countText(word, value), platform::render::Font::system(13), kWordGrey);
  line.setTextFont({value}, platform::render::Font::named(kFigureFont, 13), color);
}

// ---- the favourite ----

void BicycleMapCell::favouriteAction() {
  // When nobody is logged in, the login page opens and no request is sent.
  if (!ExamplesOfobjects::getUserLogin()) {
    ExamplesOfobjects::LoginPageMehtod(nullptr);
    return;
  }
  // station_.favourite holds the last state learned, from the map record, the live reply or an
  // earlier add or remove.
  if (station_.favourite)
    removeFavourite();
  else
    addFavourite();
}

void BicycleMapCell::addFavourite() {
  const std::string& location = station_.location;
  // For "116.4,39.9" this gives lon 116.4 and lat 39.9, and any third part after another comma is
  // dropped. Without a comma, the whole text becomes lon and lat is empty.
  const auto comma = location.find(',');
  const std::string lon = location.substr(0, comma);
  std::string lat = comma == std::string::npos ? "" : location.substr(comma + 1);
  lat = lat.substr(0, lat.find(','));
  // No user id goes with it: the server knows the user by the session.
  Record parameters = {{"servPosType", "Z"},
                       {"servPosCode", station_.code},
                       {"address", station_.address},
                       {"servPosName", station_.favouriteName()},
                       {"appId", kAppId}};
  // Each coordinate is sent only when isMissingText does not reject it.
  if (!isMissingText(lon)) parameters["geoLon"] = lon;
  if (!isMissingText(lat)) parameters["geoLat"] = lat;
  // The button stays disabled until handleAddReply, so a second tap cannot send a second add.
  n_pFavBtn->setEnabled(false);
  beginRequest();
  placefavourite::add(parameters,
                      [self = sharedAs<BicycleMapCell>()](const Record& reply, const platform::net::Error& error) {
                        self->handleAddReply(reply, error);
                      });
}

void BicycleMapCell::handleAddReply(const Record& reply, const platform::net::Error& error) {
  endRequest();
  n_pFavBtn->setEnabled(true);
  switch (placefavourite::answer(reply, error, AlertText::key("Succeed to save as favourites."))) {
    case placefavourite::Outcome::Saved:
      setFavouriteImage(true);
      station_.favourite = true;
      // The id comes from "result" (empty if absent) and is what a later remove sends as
      // coltServPosId.
      station_.favouriteId = textOf(reply, "result", "");
      break;
    case placefavourite::Outcome::LoginLapsed:
      // A lapsed login is passed to the delegate; the card's state is unchanged.
      if (auto delegate = bicycledelegate.lock()) delegate->noticeUserLoginOutState();
      break;
    case placefavourite::Outcome::Failed:
    // The card keeps its earlier image and state.
    case placefavourite::Outcome::Refused:
      break;
  }
}

void BicycleMapCell::removeFavourite() {
  // An explicit object, so the parameters are still an object when both fields are left out.
  Record parameters = Record::object();
  const std::string& code = station_.code;
  const std::string& id = station_.favouriteId;
  // An empty code or id is left out rather than sent empty.
  if (!code.empty()) parameters["servPosCode"] = code;
  if (!id.empty()) parameters["coltServPosId"] = id;
  n_pFavBtn->setEnabled(false);
  beginRequest();
  Account::postRequestInfo(parameters, appConfig().getWebServiceDelete(),
                           [self = sharedAs<BicycleMapCell>()](const Record& reply, const platform::net::Error& error) {
                             self->handleRemoveReply(reply, error);
                           });
}

void BicycleMapCell::handleRemoveReply(const Record& reply, const platform::net::Error& error) {
  endRequest();
  // The button comes back before the reply is judged, so it is enabled again even when showReply
  // stops here.
  n_pFavBtn->setEnabled(true);
  // The bicycle server's own success flag decides (any number but 0).
  if (!showReply(ReplyOutcome::of(reply, error), nullptr,
                 ReplyShows::anyAnswer(ReplyShow::networkAlert(Account::NetworkAlert::ConnectionLost))))
    return;
  // Only a success flag clears the favourite; anything else keeps the image and the state and
  // shows the failure text.
  if (bicycleFlag(reply, "success")) {
    setFavouriteImage(false);
    station_.favourite = false;
    ExamplesOfobjects::showMessageAlert(AlertText::asIs(kRemovedText));
    return;
  }
  ExamplesOfobjects::showMessageAlert(AlertText::asIs(kRemoveFailedText));
}
