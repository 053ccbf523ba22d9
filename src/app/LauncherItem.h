#pragma once
// One tile of the launcher grid: an image with its title under it, an
// optional count badge at the image's top right and, on deletable tiles, a
// close button (the grid decides when it shows). A tile also carries what a
// tap opens: the screen's class name and title, the tile's server function
// id and its state ("A" in service; any other state shows the grey image
// variant, the name with a trailing "1").
//
// The tile keeps the image names it was created with apart from the names
// it shows, so that a tile saved and restored any number of times shows the
// same picture. Touches are handled as a control and also passed on to the
// next responder, so the grid sees the finger move while a tile is held.
// Main thread only.
#include <memory>
#include <string>

#include "platform/ui/control.h"

namespace platform::ui {
class Button;
class BadgeView;
class Label;
class ImageView;
}  // namespace platform::ui

class LauncherItem;

class LauncherItemDelegate {
 public:
  virtual ~LauncherItemDelegate() = default;
  virtual void didDeleteItem(LauncherItem& item) = 0;
};

class LauncherItem : public platform::ui::Control {
 public:
  struct Spec {
    std::string title;
    std::string image;      // the phone image name, without the grey ending
    std::string iPadImage;  // the tablet image name, without the grey ending
    std::string controller;
    std::string controllerTitle;
    std::string controllerTag;
    std::string controllerState;
    bool deletable = false;
  };
  // The long creation form.
  explicit LauncherItem(Spec spec);
  // The short form: one image name for both devices, the title as the screen title.
  static std::shared_ptr<LauncherItem> create(const std::string& title, const std::string& image,
                                              const std::string& controller, const std::string& tag,
                                              const std::string& state, bool deletable);
  static std::shared_ptr<LauncherItem> create(Spec spec);
  std::string className() const override { return "LauncherItem"; }

  // Builds the sub-views from the fields; nothing when no image is set.
  void layoutItem();

  const std::string& title() const { return title_; }
  // The names shown: the grey variant for a state other than "A".
  const std::string& image() const { return image_; }
  const std::string& iPadImage() const { return iPadImage_; }
  // The names the tile was created with (what the stored record keeps).
  const std::string& baseImage() const { return baseImage_; }
  const std::string& baseIPadImage() const { return baseIPadImage_; }
  const std::string& controllerStr() const { return controllerStr_; }
  const std::string& controllerTitle() const { return controllerTitle_; }
  const std::string& controllertag() const { return controllertag_; }
  const std::string& controllerstate() const { return controllerstate_; }
  bool deletable() const { return deletable_; }

  bool dragging() const { return dragging_; }
  // Picked up: 0.1 s ease-in to scale 1.4 and alpha 0.7; put down: back to normal.
  void setDragging(bool dragging);
  bool titleBoundToBottom() const { return titleBoundToBottom_; }
  void setTitleBoundToBottom(bool bound);

  // A non-empty text shows a badge with it; an empty text removes the badge.
  void setBadgeText(const std::string& text);
  void setBadgeView(std::shared_ptr<platform::ui::BadgeView> badge);
  std::string badgeText() const;
  std::shared_ptr<platform::ui::BadgeView> badge() const { return badge_; }

  std::shared_ptr<platform::ui::Button> closeButton() const { return closeButton_; }
  std::shared_ptr<platform::ui::ImageView> imageView() const { return imageView_; }
  std::shared_ptr<platform::ui::Label> titleLabel() const { return titleLabel_; }

  // The close button's action: the tile shrinks away over 0.1 s while the
  // delegate hears of the deletion at once.
  void closeItem();

  std::shared_ptr<LauncherItemDelegate> delegate() const { return delegate_.lock(); }
  void setDelegate(std::weak_ptr<LauncherItemDelegate> delegate) { delegate_ = std::move(delegate); }

  // Tablet layout (the iPad image names); phones by default.
  static void setTabletIdiom(bool tablet);
  static bool tabletIdiom();

  void touchesBegan(const platform::ui::TouchSet& touches, const platform::ui::Event& event) override;
  void touchesMoved(const platform::ui::TouchSet& touches, const platform::ui::Event& event) override;
  void touchesEnded(const platform::ui::TouchSet& touches, const platform::ui::Event& event) override;

 private:
  std::string title_, image_, iPadImage_, baseImage_, baseIPadImage_;
  std::string controllerStr_, controllerTitle_, controllertag_, controllerstate_;
  bool deletable_ = false;
  bool dragging_ = false;
  bool titleBoundToBottom_ = false;
  std::shared_ptr<platform::ui::Button> closeButton_;
  std::shared_ptr<platform::ui::BadgeView> badge_;
  std::shared_ptr<platform::ui::ImageView> imageView_;
  std::shared_ptr<platform::ui::Label> titleLabel_;
  std::weak_ptr<LauncherItemDelegate> delegate_;
};
