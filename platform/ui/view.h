#pragma once
// A rectangle on screen: geometry, appearance, subviews, touches, layout and
// drawing. A superview owns its subviews; superview() is weak. Geometry is in
// points: frame in the superview's coordinates, bounds in the view's own (its
// origin is the scroll offset of what the view shows), centre and a scale /
// translation transform applied about the centre. Main thread only.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/base/color.h"
#include "platform/base/geometry.h"
#include "platform/base/record.h"
#include "platform/ui/animation.h"
#include "platform/ui/responder.h"
#include "platform/ui/transform.h"

namespace platform::render {
class Canvas;
}

namespace platform::ui {

class GestureRecognizer;
class ViewController;
class Window;

// How a view's size follows its superview's when that changes size.
struct Autoresizing {
  static constexpr uint32_t None = 0;
  static constexpr uint32_t FlexibleLeftMargin = 1 << 0;
  static constexpr uint32_t FlexibleWidth = 1 << 1;
  static constexpr uint32_t FlexibleRightMargin = 1 << 2;
  static constexpr uint32_t FlexibleTopMargin = 1 << 3;
  static constexpr uint32_t FlexibleHeight = 1 << 4;
  static constexpr uint32_t FlexibleBottomMargin = 1 << 5;
};

// How content (an image) fills a view's bounds.
enum class ContentMode {
  ScaleToFill,
  ScaleAspectFit,
  ScaleAspectFill,
  Redraw,
  Center,
  Top,
  Bottom,
  Left,
  Right,
  TopLeft,
  TopRight,
  BottomLeft,
  BottomRight
};

// What setting a property from an interface file came to.
enum class PropertyResult { Applied, Unknown, Invalid };

// What is on screen now: the model values, or the values an animation has reached.
struct ViewPresentation {
  platform::base::Point center;
  platform::base::Rect bounds;
  Transform transform;
  double alpha = 1;
  platform::base::Color backgroundColor;
  platform::base::Rect frame() const;
};

class View : public Responder {
 public:
  View();
  explicit View(const platform::base::Rect& frame);
  ~View() override;
  std::string className() const override { return "View"; }

  // Geometry. A subclass may constrain its frame or bounds by overriding the setters.
  platform::base::Rect frame() const;
  virtual void setFrame(const platform::base::Rect& frame);
  platform::base::Rect bounds() const { return bounds_; }
  virtual void setBounds(const platform::base::Rect& bounds);
  platform::base::Point center() const { return center_; }
  void setCenter(platform::base::Point center);
  const Transform& transform() const { return transform_; }
  void setTransform(const Transform& transform);

  // Appearance.
  double alpha() const { return alpha_; }
  void setAlpha(double alpha);
  bool isHidden() const { return hidden_; }
  void setHidden(bool hidden);
  bool isOpaque() const { return opaque_; }
  void setOpaque(bool opaque) { opaque_ = opaque; }
  int tag() const { return tag_; }
  void setTag(int tag) { tag_ = tag; }
  // This view or the first descendant (depth first) with the tag.
  std::shared_ptr<View> viewWithTag(int tag);
  const platform::base::Color& backgroundColor() const { return backgroundColor_; }
  void setBackgroundColor(const platform::base::Color& color);
  virtual platform::base::Color tintColor() const;
  void setTintColor(std::optional<platform::base::Color> color);
  ContentMode contentMode() const { return contentMode_; }
  void setContentMode(ContentMode mode);
  // The layer: corners, border, clipping.
  double cornerRadius() const { return cornerRadius_; }
  void setCornerRadius(double radius);
  double borderWidth() const { return borderWidth_; }
  void setBorderWidth(double width);
  std::optional<platform::base::Color> borderColor() const { return borderColor_; }
  void setBorderColor(std::optional<platform::base::Color> color);
  bool masksToBounds() const { return masksToBounds_; }
  void setMasksToBounds(bool masks) { masksToBounds_ = masks; }
  bool clipsToBounds() const { return masksToBounds_; }
  void setClipsToBounds(bool clips) { masksToBounds_ = clips; }

  // Hierarchy.
  std::shared_ptr<View> superview() const { return superview_.lock(); }
  const std::vector<std::shared_ptr<View>>& subviews() const { return subviews_; }
  // Adding a view that has a superview moves it.
  void addSubview(std::shared_ptr<View> view);
  void insertSubview(std::shared_ptr<View> view, size_t index);
  void insertSubviewBelow(std::shared_ptr<View> view, const View* sibling);
  void insertSubviewAbove(std::shared_ptr<View> view, const View* sibling);
  void removeFromSuperview();
  void bringSubviewToFront(const View* view);
  void sendSubviewToBack(const View* view);
  bool isDescendantOf(const View* view) const;
  virtual std::shared_ptr<Window> window() const;

  // Touches.
  bool isUserInteractionEnabled() const { return userInteractionEnabled_; }
  void setUserInteractionEnabled(bool enabled) { userInteractionEnabled_ = enabled; }
  bool isMultipleTouchEnabled() const { return multipleTouchEnabled_; }
  void setMultipleTouchEnabled(bool enabled) { multipleTouchEnabled_ = enabled; }
  // While such a view tracks a touch, no other view gets one.
  bool isExclusiveTouch() const { return exclusiveTouch_; }
  void setExclusiveTouch(bool exclusive) { exclusiveTouch_ = exclusive; }
  // Converts between this view's coordinates and another's; a null view
  // means the window (the root of this view's tree).
  platform::base::Point convert(platform::base::Point point, const View* toView) const;
  platform::base::Point convertFrom(platform::base::Point point, const View* fromView) const;
  platform::base::Rect convert(const platform::base::Rect& rect, const View* toView) const;
  platform::base::Rect convertFrom(const platform::base::Rect& rect, const View* fromView) const;
  // The deepest visible, interactive descendant containing point (in this
  // view's coordinates), or this view, or null. Hidden views, views with
  // alpha below 0.01 and views with interaction off are skipped with their subtrees.
  virtual std::shared_ptr<View> hitTest(platform::base::Point point, const Event* event = nullptr);
  virtual bool pointInside(platform::base::Point point, const Event* event = nullptr) const;
  // Whether this view takes touches now (hit testing skips it otherwise).
  virtual bool isInteractive() const;
  std::shared_ptr<Responder> nextResponder() const override;

  // Gesture recognisers watch the touches of this view and its subviews.
  void addGestureRecognizer(std::shared_ptr<GestureRecognizer> recognizer);
  void removeGestureRecognizer(const GestureRecognizer* recognizer);
  const std::vector<std::shared_ptr<GestureRecognizer>>& gestureRecognizers() const { return recognizers_; }
  // Asked for a recogniser about to begin on a touch that hit this view.
  virtual bool gestureRecognizerShouldBegin(GestureRecognizer& recognizer);

  // Layout: setNeedsLayout() marks the view; the next layout pass (posted on
  // the main loop, or forced by layoutIfNeeded, a touch or a snapshot) calls layoutSubviews().
  void setNeedsLayout();
  void layoutIfNeeded();
  bool needsLayout() const { return needsLayout_; }
  virtual void layoutSubviews();
  virtual platform::base::Size sizeThatFits(platform::base::Size size) const;
  void sizeToFit();
  uint32_t autoresizingMask() const { return autoresizingMask_; }
  void setAutoresizingMask(uint32_t mask) { autoresizingMask_ = mask; }
  bool autoresizesSubviews() const { return autoresizesSubviews_; }
  void setAutoresizesSubviews(bool resizes) { autoresizesSubviews_ = resizes; }

  // Drawing: draw() paints the view's own content in its bounds' coordinates,
  // after the background and before the subviews.
  virtual void draw(platform::render::Canvas& canvas, const platform::base::Rect& dirty);
  void setNeedsDisplay() { needsDisplay_ = true; }
  bool needsDisplay() const { return needsDisplay_; }
  void clearNeedsDisplay() { needsDisplay_ = false; }

  // The screen whose root view this is (null for other views).
  std::shared_ptr<ViewController> viewController() const { return viewController_.lock(); }
  void setViewController(const std::shared_ptr<ViewController>& controller) { viewController_ = controller; }

  // Animations (see animation.h).
  static void animate(double duration, const std::function<void()>& changes,
                      std::function<void(bool finished)> completion = {});
  static void animate(double duration, double delay, AnimationOptions options, const std::function<void()>& changes,
                      std::function<void(bool finished)> completion = {});
  void addAnimation(const std::string& key, const BasicAnimation& animation,
                    std::function<void(bool finished)> completion = {});
  void addTransition(const Transition& transition, const std::string& key = "transition");
  void removeAnimation(const std::string& key);
  // Stops every animation of this view; their completions run with false.
  void removeAllAnimations();
  std::vector<std::string> animationKeys() const;
  ViewPresentation presentation() const;

  // Interface files: sets one named property from its value; subclasses add
  // theirs and pass the rest on.
  virtual PropertyResult applyProperty(const std::string& key, const platform::base::Record& value);

 protected:
  virtual void willMoveToSuperview(View* /*newSuperview*/) {}
  virtual void didMoveToSuperview() {}
  virtual void didMoveToWindow() {}
  virtual void didAddSubview(View* /*subview*/) {}
  virtual void willRemoveSubview(View* /*subview*/) {}

 private:
  friend void detail::setPresentationValue(View&, AnimatableProperty, const std::optional<AnimationValue>&);
  struct Presentation {
    std::optional<platform::base::Point> center;
    std::optional<platform::base::Rect> bounds;
    std::optional<Transform> transform;
    std::optional<double> alpha;
    std::optional<platform::base::Color> backgroundColor;
  };

  void attach(std::shared_ptr<View> view, size_t index);
  void detachChild(const View* view);
  void resizeSubviews(platform::base::Size oldSize);
  void autoresize(platform::base::Size oldSuper, platform::base::Size newSuper);
  void notifyMovedToWindow();
  // The chain of transforms from this view up to the root, as point mappings.
  platform::base::Point toSuperview(platform::base::Point p) const;
  platform::base::Point fromSuperview(platform::base::Point p) const;

  std::weak_ptr<View> superview_;
  std::vector<std::shared_ptr<View>> subviews_;
  std::vector<std::shared_ptr<GestureRecognizer>> recognizers_;
  std::weak_ptr<ViewController> viewController_;
  platform::base::Point center_;
  platform::base::Rect bounds_;
  Transform transform_;
  Presentation presentation_;
  double alpha_ = 1;
  bool hidden_ = false;
  bool opaque_ = false;
  int tag_ = 0;
  platform::base::Color backgroundColor_ = platform::base::Color::clear();
  std::optional<platform::base::Color> tintColor_;
  ContentMode contentMode_ = ContentMode::ScaleToFill;
  double cornerRadius_ = 0;
  double borderWidth_ = 0;
  std::optional<platform::base::Color> borderColor_;
  bool masksToBounds_ = false;
  bool userInteractionEnabled_ = true;
  bool multipleTouchEnabled_ = false;
  bool exclusiveTouch_ = false;
  uint32_t autoresizingMask_ = Autoresizing::None;
  bool autoresizesSubviews_ = true;
  bool needsLayout_ = true;
  bool needsDisplay_ = true;
};

// Makes a view of class T with a frame: makeView<Label>(Rect{0, 0, 100, 20}).
template <class T, class... Args>
std::shared_ptr<T> makeView(const platform::base::Rect& frame, Args&&... args) {
  auto view = std::make_shared<T>(std::forward<Args>(args)...);
  view->setFrame(frame);
  return view;
}

}  // namespace platform::ui
