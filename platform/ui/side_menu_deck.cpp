/*
 * Slides a container holding the centre screen's view sideways over whichever side view is
 * inserted beneath it, tracking one of three states. Every open, close and pan release goes
 * through transition, which sends appearance and delegate calls around the slide and stamps a
 * count so only the latest slide's finish removes side views. PanGate gates the pan by asking the
 * app's delegate and then the deck. onPan moves the container with the finger and chooses a state
 * on release, and a hidden tap-catching view over the centre is shown while a side is open.
 */
#include "platform/ui/side_menu_deck.h"

#include <algorithm>
#include <cmath>

#include "platform/base/clock.h"
#include "platform/ui/navigation_bar.h"
#include "platform/ui/pan_gesture_recognizer.h"
#include "platform/ui/view.h"

namespace platform::ui {

using platform::base::Point;
using platform::base::Rect;

namespace {

// A flick at this speed (points per second) opens or closes whatever the distance.
constexpr double kFlick = 300;

// The view that carries the centre screen and slides with it; a class name of
// its own keeps touch rules that look at a superview's class from taking it
// for a plain view.
class DeckCenterContainerView : public View {
 public:
  std::string className() const override { return "DeckCenterContainerView"; }
};

// Covers the centre while a side is open: the centre's own controls are out
// of reach and a tap on the ledge closes the side.
class DeckCenterTapView : public View {
 public:
  explicit DeckCenterTapView(std::function<void()> onTap) : onTap_(std::move(onTap)) {}
  std::string className() const override { return "DeckCenterTapView"; }
  void touchesBegan(const TouchSet&, const Event&) override {}
  void touchesMoved(const TouchSet&, const Event&) override {}
  void touchesCancelled(const TouchSet&, const Event&) override {}
  void touchesEnded(const TouchSet&, const Event&) override {
    if (onTap_) onTap_();
  }

 private:
  std::function<void()> onTap_;
};

}  // namespace

// The pan's delegate: the app's rule first, then the deck's own.
class SideMenuDeck::PanGate : public GestureRecognizerDelegate {
 public:
  explicit PanGate(SideMenuDeck& deck) : deck_(deck) {}
  bool gestureRecognizerShouldReceiveTouch(GestureRecognizer& r, const Touch& t) override {
    auto app = deck_.panDelegate();
    if (app && !app->gestureRecognizerShouldReceiveTouch(r, t)) return false;
    return deck_.panMayTake(t);
  }
  bool gestureRecognizerShouldBegin(GestureRecognizer& r) override {
    auto app = deck_.panDelegate();
    if (app && !app->gestureRecognizerShouldBegin(r)) return false;
    return deck_.panMayBegin();
  }

 private:
  SideMenuDeck& deck_;  // owns this; the recogniser holds it weakly
};

SideMenuDeck::SideMenuDeck(std::shared_ptr<ViewController> center, std::shared_ptr<ViewController> left,
                           std::shared_ptr<ViewController> right)
    : center_(std::move(center)),
      left_(std::move(left)),
      right_(std::move(right)),
      gate_(std::make_shared<PanGate>(*this)),
      pan_(std::make_shared<PanGestureRecognizer>()) {}

SideMenuDeck::~SideMenuDeck() = default;

std::shared_ptr<SideMenuDeck> SideMenuDeck::deckOf(const ViewController& controller) {
  for (auto c = controller.sharedAs<ViewController>(); c; c = c->parentViewController())
    if (auto deck = std::dynamic_pointer_cast<SideMenuDeck>(c)) return deck;
  return nullptr;
}

void SideMenuDeck::loadView() {
  ViewController::loadView();
  auto root = view();
  std::weak_ptr<SideMenuDeck> weak = sharedAs<SideMenuDeck>();

  centerContainer_ = std::make_shared<DeckCenterContainerView>();
  centerContainer_->setFrame(root->bounds());
  centerContainer_->setAutoresizingMask(Autoresizing::FlexibleWidth | Autoresizing::FlexibleHeight);
  root->addSubview(centerContainer_);

  pan_->setDelegate(gate_);
  // The actions capture the deck weakly, since the deck owns both the pan and the tap view.
  pan_->addAction([weak](GestureRecognizer&) {
    if (auto deck = weak.lock()) deck->onPan();
  });
  centerContainer_->addGestureRecognizer(pan_);

  tapCatcher_ = std::make_shared<DeckCenterTapView>([weak] {
    if (auto deck = weak.lock()) deck->closeOpenView(true);
  });
  tapCatcher_->setFrame(centerContainer_->bounds());
  tapCatcher_->setAutoresizingMask(Autoresizing::FlexibleWidth | Autoresizing::FlexibleHeight);
  // Hidden while closed, so touches reach the centre screen.
  tapCatcher_->setHidden(true);
  centerContainer_->addSubview(tapCatcher_);

  // Sides become children now, but their views join the hierarchy only when showSideView inserts
  // them.
  for (auto& side : {left_, right_})
    if (side) addChildViewController(side);
  // Moving center_ out leaves the old controller null inside setCenterController, so the first
  // centre is just added.
  auto center = std::move(center_);
  setCenterController(center);
}

void SideMenuDeck::setCenterController(std::shared_ptr<ViewController> controller) {
  // Before the view loads the controller is only stored; loadView installs it.
  if (!isViewLoaded()) {
    center_ = std::move(controller);
    return;
  }
  // Nothing to do when this controller's view already sits in the container.
  if (controller == center_ && center_ && center_->isViewLoaded() &&
      center_->view()->superview() == centerContainer_)
    return;
  // Appearance calls are sent only while the deck itself is on screen.
  bool shown = appearanceState() == AppearanceState::Appeared;
  auto old = center_;
  if (old && old != controller) {
    if (shown) old->beginAppearanceTransition(false, false);
    if (old->isViewLoaded()) old->view()->removeFromSuperview();
    old->removeFromParentViewController();
    if (shown) old->endAppearanceTransition();
  }
  center_ = std::move(controller);
  if (!center_) return;
  addChildViewController(center_);
  auto v = center_->view();
  v->setFrame(centerContainer_->bounds());
  v->setAutoresizingMask(Autoresizing::FlexibleWidth | Autoresizing::FlexibleHeight);
  if (shown) center_->beginAppearanceTransition(true, false);
  // Below the tap catcher, which must stay on top to cover the centre.
  centerContainer_->insertSubviewBelow(v, tapCatcher_.get());
  if (shown) center_->endAppearanceTransition();
}

// ---- Sides

bool SideMenuDeck::isSideOpen(DeckSide side) const {
  return state_ == (side == DeckSide::Left ? State::LeftOpen : State::RightOpen);
}

std::shared_ptr<ViewController> SideMenuDeck::sideController(State state) const {
  return state == State::LeftOpen ? left_ : state == State::RightOpen ? right_ : nullptr;
}

// Where the container's x rests: width 320 and ledge 44 give 276 with the left open, -276 with the
// right open and 0 when closed.
double SideMenuDeck::restingX(State state) {
  double w = view()->bounds().width();
  if (state == State::LeftOpen) return w - leftLedge_;
  if (state == State::RightOpen) return -(w - rightLedge_);
  return 0;
}

void SideMenuDeck::toggleLeftView(bool animated, std::function<void()> completion) {
  if (isSideOpen(DeckSide::Left)) closeSide(DeckSide::Left, animated, std::move(completion));
  else openSide(DeckSide::Left, animated, std::move(completion));
}

void SideMenuDeck::toggleRightView(bool animated, std::function<void()> completion) {
  if (isSideOpen(DeckSide::Right)) closeSide(DeckSide::Right, animated, std::move(completion));
  else openSide(DeckSide::Right, animated, std::move(completion));
}

void SideMenuDeck::openSide(DeckSide side, bool animated, std::function<void()> completion) {
  State to = side == DeckSide::Left ? State::LeftOpen : State::RightOpen;
  // A missing side or one already open completes at once. Opening the right while the left is open
  // goes straight across in one transition.
  if (!sideController(to) || state_ == to) {
    if (completion) completion();
    return;
  }
  transition(to, animated, std::move(completion));
}

void SideMenuDeck::closeSide(DeckSide side, bool animated, std::function<void()> completion) {
  if (!isSideOpen(side)) {
    if (completion) completion();
    return;
  }
  transition(State::Closed, animated, std::move(completion));
}

void SideMenuDeck::closeOpenView(bool animated, std::function<void()> completion) {
  if (state_ == State::Closed) {
    if (completion) completion();
    return;
  }
  transition(State::Closed, animated, std::move(completion));
}

// Only the side being shown lies beneath the centre.
void SideMenuDeck::showSideView(State side) {
  auto root = view();
  // Inserted at index 0, a side view lies beneath the centre container. Passing Closed removes
  // both sides' views.
  for (auto& [state, controller] : {std::pair{State::LeftOpen, left_}, std::pair{State::RightOpen, right_}}) {
    if (!controller) continue;
    if (state == side) {
      auto v = controller->view();
      if (v->superview() != root) {
        v->setFrame(root->bounds());
        v->setAutoresizingMask(Autoresizing::FlexibleWidth | Autoresizing::FlexibleHeight);
        root->insertSubview(v, 0);
      }
    } else if (controller->isViewLoaded()) {
      controller->view()->removeFromSuperview();
    }
  }
}

void SideMenuDeck::placeCenter(double x) {
  Rect f = centerContainer_->frame();
  centerContainer_->setFrame({x, f.y(), f.width(), f.height()});
}

// Moves from the current state to another: the closing side disappears and
// the opening one appears around the slide, the delegate hears of both.
void SideMenuDeck::transition(State to, bool animated, std::function<void()> completion) {
  // Holds the deck alive through the delegate and appearance calls made below.
  auto keep = sharedAs<SideMenuDeck>();
  // Loads the view if needed, as the steps below use the container.
  view();
  State from = state_;
  // Going from left open to right open closes the left and opens the right; a move to the current
  // state has neither.
  auto closing = from != State::Closed && from != to ? sideController(from) : nullptr;
  auto opening = to != State::Closed && to != from ? sideController(to) : nullptr;
  // These fall back to Right for Closed, but they are used only with a non-null closing or opening
  // controller.
  DeckSide fromSide = from == State::LeftOpen ? DeckSide::Left : DeckSide::Right;
  DeckSide toSide = to == State::LeftOpen ? DeckSide::Left : DeckSide::Right;
  auto d = delegate();
  if (closing) {
    if (d) d->deckWillCloseSide(*this, fromSide);
    closing->beginAppearanceTransition(false, animated);
  }
  if (to != State::Closed) showSideView(to);
  if (opening) {
    if (d) d->deckWillOpenSide(*this, toSide);
    opening->beginAppearanceTransition(true, animated);
  }
  state_ = to;
  tapCatcher_->setHidden(to == State::Closed);
  centerContainer_->bringSubviewToFront(tapCatcher_.get());

  // Each transition bumps the count. A finish whose ticket is stale, because a newer slide
  // started, leaves side views in place.
  int ticket = ++transitionCount_;
  std::weak_ptr<SideMenuDeck> weak = keep;
  auto finish = [weak, ticket, closing, opening, fromSide, toSide, completion](bool) {
    auto deck = weak.lock();
    if (!deck) return;
    auto d = deck->delegate();
    if (ticket == deck->transitionCount_ && deck->state_ == State::Closed) deck->showSideView(State::Closed);
    if (closing) {
      closing->endAppearanceTransition();
      if (d) d->deckDidCloseSide(*deck, fromSide);
    }
    if (opening) {
      opening->endAppearanceTransition();
      if (d) d->deckDidOpenSide(*deck, toSide);
    }
    if (completion) completion();
  };
  double x = restingX(to);
  double duration = to == State::Closed ? closeDuration_ : openDuration_;
  // Skips the animation when it is off, has no length, or the container is already there; finish
  // then runs at once.
  if (animated && duration > 0 && centerContainer_->frame().x() != x) {
    View::animate(duration, [this, x] { placeCenter(x); }, finish);
  } else {
    placeCenter(x);
    finish(true);
  }
}

// ---- The pan

bool SideMenuDeck::panMayTake(const Touch& touch) const {
  switch (panningMode_) {
    case DeckPanningMode::None:
      return false;
    case DeckPanningMode::FullView:
      return true;
    case DeckPanningMode::NavigationBar:
      // Walks up from the touched view, so any view inside a navigation bar counts.
      for (auto v = touch.view(); v; v = v->superview())
        if (dynamic_cast<NavigationBar*>(v.get())) return true;
      return false;
  }
  // Reached only by a value outside the enumerators.
  return true;
}

bool SideMenuDeck::panMayBegin() {
  Point t = pan_->translationInView(nullptr);
  // A drag must be more sideways than vertical: (30, 10) may begin, (10, 30) may not. While
  // closed, a rightward drag needs a left side and a leftward one a right side.
  if (std::abs(t.x) <= std::abs(t.y)) return false;
  if (state_ != State::Closed) return true;
  return t.x > 0 ? left_ != nullptr : right_ != nullptr;
}

void SideMenuDeck::onPan() {
  auto keep = sharedAs<SideMenuDeck>();
  GestureState s = pan_->state();
  // The start is taken from where the container is, so a drag on an open deck continues from its
  // resting x.
  if (s == GestureState::Began) panStartX_ = centerContainer_->frame().x();
  double w = view()->bounds().width();
  // A missing side bounds that direction at 0, so the centre cannot be dragged that way.
  double lo = right_ ? -(w - rightLedge_) : 0, hi = left_ ? w - leftLedge_ : 0;
  if (s == GestureState::Began || s == GestureState::Changed) {
    lastPanMove_ = platform::base::clock().now();
    double x = std::clamp(panStartX_ + pan_->translationInView(view().get()).x, lo, hi);
    // The side under the centre follows the drag direction; at exactly 0 the current state's side
    // is kept.
    showSideView(x > 0 ? State::LeftOpen : x < 0 ? State::RightOpen : state_);
    placeCenter(x);
    return;
  }
  if (s != GestureState::Ended && s != GestureState::Cancelled) return;
  double x = centerContainer_->frame().x();
  // A finger that rested before lifting has no speed left.
  bool moving = s == GestureState::Ended && platform::base::clock().now() - lastPanMove_ <= 0.1;
  double v = moving ? pan_->velocityInView(view().get()).x : 0;
  State to = State::Closed;
  // With hi 276: x 150 and no speed passes the halfway mark of 138 and opens, x 100 flung at 400
  // opens, and x 200 flung at -500 closes. A cancelled pan has no speed, so position alone
  // decides.
  if (x > 0 && (v > kFlick || (v >= -kFlick && x > hi / 2))) to = State::LeftOpen;
  if (x < 0 && (v < -kFlick || (v <= kFlick && x < lo / 2))) to = State::RightOpen;
  transition(to, true, {});
}

}  // namespace platform::ui
