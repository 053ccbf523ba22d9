#pragma once
// The progress overlay: a dark rounded box in the middle of a view, with a
// spinning wheel (indeterminate), a ring that fills with progress
// (determinate) or only text, a label and a details label under it. While it
// shows it covers its view and takes the touches meant for what lies beneath.
// Showing and hiding fade over kFadeDuration on the clock; hide(animated, delay)
// waits first. A hidden overlay stays in its view for the next show unless
// removeFromSuperViewOnHide says otherwise. Main thread only.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/base/run_loop.h"
#include "platform/render/font.h"
#include "platform/ui/view.h"

namespace platform::ui {

class Label;
class ActivityIndicator;

enum class ProgressHUDMode { Indeterminate, Determinate, Text };

class ProgressHUD : public View {
 public:
  ProgressHUD();
  ~ProgressHUD() override;
  std::string className() const override { return "ProgressHUD"; }

  // Seconds a show or a hide fades over.
  static constexpr double kFadeDuration = 0.3;

  // A hidden overlay laid over view (its bounds, following its size).
  static std::shared_ptr<ProgressHUD> create(const std::shared_ptr<View>& view);
  // A new overlay over view, shown at once and removed when hidden.
  static std::shared_ptr<ProgressHUD> showHUDAddedTo(const std::shared_ptr<View>& view, bool animated);
  // Hides the topmost overlay that shows over view; false when none does.
  static bool hideHUDForView(const View& view, bool animated);
  // The overlays showing over view now (not hidden, not on their way out), bottom first.
  static std::vector<std::shared_ptr<ProgressHUD>> visibleHUDs(const View& view);
  // A short message: text only, a 10-point margin, 40 points above the
  // middle, fading out after seconds and then removed.
  static std::shared_ptr<ProgressHUD> showText(const std::shared_ptr<View>& view, const std::string& text,
                                               double seconds = 1.0);

  ProgressHUDMode mode() const { return mode_; }
  void setMode(ProgressHUDMode mode);
  std::string labelText() const;
  void setLabelText(const std::string& text);
  std::string detailsLabelText() const;
  void setDetailsLabelText(const std::string& text);
  platform::base::Color detailsLabelColor() const;
  void setDetailsLabelColor(const platform::base::Color& color);
  void setLabelFont(const platform::render::Font& font);
  void setDetailsLabelFont(const platform::render::Font& font);
  std::shared_ptr<Label> label() const { return label_; }
  std::shared_ptr<Label> detailsLabel() const { return detailsLabel_; }
  // Space between the box's edge and what it holds.
  double margin() const { return margin_; }
  void setMargin(double margin);
  // The box's shift from the middle of the view.
  double xOffset() const { return xOffset_; }
  void setXOffset(double offset);
  double yOffset() const { return yOffset_; }
  void setYOffset(double offset);
  // 0 to 1, drawn as a ring in determinate mode.
  double progress() const { return progress_; }
  void setProgress(double progress);
  const platform::base::Color& boxColor() const { return boxColor_; }
  void setBoxColor(const platform::base::Color& color);
  bool dimBackground() const { return dimBackground_; }
  void setDimBackground(bool dim);
  bool removeFromSuperViewOnHide() const { return removeOnHide_; }
  void setRemoveFromSuperViewOnHide(bool remove) { removeOnHide_ = remove; }
  // Runs each time the overlay has finished hiding.
  void setCompletion(std::function<void()> completion) { completion_ = std::move(completion); }

  // Moves the box up or down, as little as it can, to where it lies over no
  // control, row, header or text of the view it is shown over, so that a
  // note leaves readable what it is about; it stays where it is when it is
  // clear already or no place is. Call it once the text is set.
  void moveClearOfContent();

  void show(bool animated);
  void hide(bool animated);
  void hide(bool animated, double afterDelay);
  // Shown and not on its way out.
  bool isShowing() const { return showing_; }
  // The box in the overlay's coordinates.
  platform::base::Rect boxFrame() const { return box_; }

  // The overlay keeps the touches it takes.
  void touchesBegan(const TouchSet&, const Event&) override {}
  void touchesMoved(const TouchSet&, const Event&) override {}
  void touchesEnded(const TouchSet&, const Event&) override {}
  void touchesCancelled(const TouchSet&, const Event&) override {}
  void layoutSubviews() override;
  void draw(platform::render::Canvas& canvas, const platform::base::Rect& dirty) override;

 private:
  void ensureParts() const;
  void finishHiding();
  void cancelDelayedHide();

  ProgressHUDMode mode_ = ProgressHUDMode::Indeterminate;
  std::shared_ptr<Label> label_;
  std::shared_ptr<Label> detailsLabel_;
  std::shared_ptr<ActivityIndicator> spinner_;
  double margin_ = 20;
  double xOffset_ = 0;
  double yOffset_ = 0;
  double progress_ = 0;
  platform::base::Color boxColor_ = platform::base::Color::black().withAlpha(0.8);
  bool dimBackground_ = false;
  bool removeOnHide_ = false;
  bool showing_ = false;
  platform::base::Rect box_;
  std::function<void()> completion_;
  platform::base::TimerRef delayedHide_;
  mutable bool partsAdded_ = false;
};

}  // namespace platform::ui
