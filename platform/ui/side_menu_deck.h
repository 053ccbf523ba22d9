#pragma once
// A container of three screens: a centre screen that slides aside to show a
// left or a right menu beneath it. Open, a side leaves a ledge of the centre
// in sight (leftLedge, rightLedge points wide); a tap on that ledge closes
// the side. The deck's own pan on the centre slides it with the finger and,
// when the finger lifts, opens or closes the side by where the centre got to
// and how fast it went. The pan takes only mostly sideways drags toward a
// side that exists; the pan delegate (the app's touch rule) may refuse a
// touch or a start on top of that. The panning mode narrows where a drag may
// start: anywhere on the centre, only on a navigation bar of the centre (while
// something on the centre follows the finger itself), or nowhere.
//
// Slides take openSlideAnimationDuration / closeSlideAnimationDuration on the
// clock. A side screen appears as it opens and disappears as it closes; the
// delegate hears will/did open and close. Delegates are weak; the deck owns
// its three screens. Main thread only.
#include <functional>
#include <memory>

#include "platform/ui/gesture_recognizer.h"
#include "platform/ui/view_controller.h"

namespace platform::ui {

class SideMenuDeck;
class PanGestureRecognizer;

enum class DeckSide { Left, Right };
enum class DeckPanningMode { None = 0, FullView = 1, NavigationBar = 2 };

class SideMenuDeckDelegate {
 public:
  virtual ~SideMenuDeckDelegate() = default;
  virtual void deckWillOpenSide(SideMenuDeck&, DeckSide) {}
  virtual void deckDidOpenSide(SideMenuDeck&, DeckSide) {}
  virtual void deckWillCloseSide(SideMenuDeck&, DeckSide) {}
  virtual void deckDidCloseSide(SideMenuDeck&, DeckSide) {}
};

class SideMenuDeck : public ViewController {
 public:
  // Either side may be null: the deck then never opens it.
  SideMenuDeck(std::shared_ptr<ViewController> center, std::shared_ptr<ViewController> left,
               std::shared_ptr<ViewController> right);
  ~SideMenuDeck() override;
  std::string className() const override { return "SideMenuDeck"; }

  // The deck that holds a screen: the screen itself or its nearest ancestor that is a deck.
  static std::shared_ptr<SideMenuDeck> deckOf(const ViewController& controller);

  std::shared_ptr<ViewController> centerController() const { return center_; }
  void setCenterController(std::shared_ptr<ViewController> controller);
  std::shared_ptr<ViewController> leftController() const { return left_; }
  std::shared_ptr<ViewController> rightController() const { return right_; }

  double leftLedge() const { return leftLedge_; }
  void setLeftLedge(double points) { leftLedge_ = points; }
  double rightLedge() const { return rightLedge_; }
  void setRightLedge(double points) { rightLedge_ = points; }
  double openSlideAnimationDuration() const { return openDuration_; }
  void setOpenSlideAnimationDuration(double seconds) { openDuration_ = seconds; }
  double closeSlideAnimationDuration() const { return closeDuration_; }
  void setCloseSlideAnimationDuration(double seconds) { closeDuration_ = seconds; }

  bool isSideOpen(DeckSide side) const;
  bool isSideClosed(DeckSide side) const { return !isSideOpen(side); }
  bool isAnySideOpen() const { return state_ != State::Closed; }

  // Opens the side when it is closed, closes it when it is open; completion
  // runs once the slide is over (at once when nothing moves).
  void toggleLeftView(bool animated = true, std::function<void()> completion = {});
  void toggleRightView(bool animated = true, std::function<void()> completion = {});
  void openSide(DeckSide side, bool animated = true, std::function<void()> completion = {});
  void closeSide(DeckSide side, bool animated = true, std::function<void()> completion = {});
  void closeOpenView(bool animated = true, std::function<void()> completion = {});

  std::shared_ptr<SideMenuDeckDelegate> delegate() const { return delegate_.lock(); }
  void setDelegate(std::weak_ptr<SideMenuDeckDelegate> delegate) { delegate_ = std::move(delegate); }
  DeckPanningMode panningMode() const { return panningMode_; }
  void setPanningMode(DeckPanningMode mode) { panningMode_ = mode; }
  // The pan that slides the centre.
  std::shared_ptr<PanGestureRecognizer> panGestureRecognizer() const { return pan_; }
  // Asked first whether the pan may take a touch and whether it may begin.
  std::shared_ptr<GestureRecognizerDelegate> panDelegate() const { return panDelegate_.lock(); }
  void setPanDelegate(std::weak_ptr<GestureRecognizerDelegate> delegate) { panDelegate_ = std::move(delegate); }
  // The view that carries the centre screen's view and slides with it.
  std::shared_ptr<View> centerView() const { return centerContainer_; }

  void loadView() override;

 private:
  enum class State { Closed, LeftOpen, RightOpen };
  class PanGate;
  friend class PanGate;

  std::shared_ptr<ViewController> sideController(State state) const;
  double restingX(State state);
  void transition(State to, bool animated, std::function<void()> completion);
  void showSideView(State side);
  void placeCenter(double x);
  void onPan();
  bool panMayBegin();
  bool panMayTake(const Touch& touch) const;

  std::shared_ptr<ViewController> center_;
  std::shared_ptr<ViewController> left_;
  std::shared_ptr<ViewController> right_;
  std::weak_ptr<SideMenuDeckDelegate> delegate_;
  std::weak_ptr<GestureRecognizerDelegate> panDelegate_;
  std::shared_ptr<PanGate> gate_;
  std::shared_ptr<PanGestureRecognizer> pan_;
  std::shared_ptr<View> centerContainer_;
  std::shared_ptr<View> tapCatcher_;
  double leftLedge_ = 44;
  double rightLedge_ = 44;
  double openDuration_ = 0.3;
  double closeDuration_ = 0.3;
  State state_ = State::Closed;
  DeckPanningMode panningMode_ = DeckPanningMode::FullView;
  double panStartX_ = 0;
  double lastPanMove_ = 0;
  int transitionCount_ = 0;
};

}  // namespace platform::ui
