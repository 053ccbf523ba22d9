/*
 * Builds and lays out one table row. The constructor makes the content view, the image view and
 * the labels for the style. The cell's own subviews (background, content view, accessory) are
 * attached only by ensureParts, once the cell is held by a shared pointer; partsAdded_ records
 * that this has happened. Selection and highlight changes all go through applyHighlight, which
 * updates the labels and the background views. The friend TableView drives the separator, the
 * round editing control and the delete button. layoutSubviews and draw both move content left by
 * the delete button's width while that button shows.
 */
#include "platform/ui/table_view_cell.h"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "platform/render/canvas.h"
#include "platform/render/image.h"
#include "platform/ui/button.h"
#include "platform/ui/image_view.h"
#include "platform/ui/label.h"
#include "platform/ui/list_cells.h"
#include "platform/ui/nib_values.h"

namespace platform::ui {

using platform::base::Color;
using platform::base::Point;
using platform::base::Rect;
using platform::base::Size;
using platform::render::Font;

namespace {

// Horizontal spacing used at the content's left and right edges, after an image and to the right
// of an accessory view.
constexpr double kMargin = 15;
// While the delete button shows, the content, accessory view, editing control and drawn glyph all
// move left by this many points.
constexpr double kDeleteButtonWidth = 82;
// Left indent of the content view while the round editing control shows; the content view's width
// shrinks by the same amount.
constexpr double kEditingIndent = 38;
constexpr double kSeparatorHeight = 0.5;
// Fill painted in draw only when selection shows and no selected background view is set.
const Color kSelectedFill = Color::rgba(217, 217, 217);
const Color kChevron = Color::rgba(199, 199, 204);
const Color kCheckmark = Color::rgba(0, 122, 255);
const Color kDeleteRed = Color::rgba(255, 59, 48);

}  // namespace

// The content view and image view are created here but not yet attached to the cell; ensureParts
// does that later.
TableViewCell::TableViewCell(TableViewCellStyle style, std::string reuseIdentifier)
    : style_(style),
      reuseIdentifier_(std::move(reuseIdentifier)),
      contentView_(std::make_shared<TableViewCellContentView>()),
      imageView_(std::make_shared<ImageView>()) {
  setBackgroundColor(Color::white());
  // The image view stays hidden until layoutSubviews finds an image.
  imageView_->setHidden(true);
  contentView_->addSubview(imageView_);
  makeLabels();
}

// The labels a style has, with the fonts and colours it gives them.
void TableViewCell::makeLabels() {
  // This can run again after applyProperty changes the style. The existing text label is kept, and
  // the detail label is added or removed to match the new style.
  if (!textLabel_) {
    textLabel_ = std::make_shared<Label>();
    contentView_->addSubview(textLabel_);
  }
  // Every style except Default has a detail label.
  bool wantsDetail = style_ != TableViewCellStyle::Default;
  if (wantsDetail && !detailTextLabel_) {
    detailTextLabel_ = std::make_shared<Label>();
    contentView_->addSubview(detailTextLabel_);
  } else if (!wantsDetail && detailTextLabel_) {
    detailTextLabel_->removeFromSuperview();
    detailTextLabel_.reset();
  }
  // Fonts, colours and alignment are reset on every call, so leftovers from an earlier style are
  // overwritten. For example, going from Value2 to Default gives the text label 17-point black
  // left-aligned text again.
  textLabel_->setFont(Font::system(17));
  textLabel_->setTextColor(Color::black());
  textLabel_->setTextAlignment(platform::render::TextAlignment::Left);
  // In the Default style only the text label exists, so there is nothing more to set.
  if (!detailTextLabel_) return;
  detailTextLabel_->setTextAlignment(platform::render::TextAlignment::Left);
  switch (style_) {
    case TableViewCellStyle::Subtitle:
      detailTextLabel_->setFont(Font::system(12));
      detailTextLabel_->setTextColor(Color::black());
      break;
    case TableViewCellStyle::Value1:
      detailTextLabel_->setFont(Font::system(17));
      detailTextLabel_->setTextColor(Color::rgba(142, 142, 147));
      detailTextLabel_->setTextAlignment(platform::render::TextAlignment::Right);
      break;
    case TableViewCellStyle::Value2:
      textLabel_->setFont(Font::boldSystem(12));
      // Value2 uses a small, bold, right-aligned text label drawn in the same colour as the
      // checkmark.
      textLabel_->setTextColor(kCheckmark);
      textLabel_->setTextAlignment(platform::render::TextAlignment::Right);
      detailTextLabel_->setFont(Font::system(15));
      detailTextLabel_->setTextColor(Color::black());
      break;
    default:
      break;
  }
}

// Parts hang on the cell once it is owned: a constructor has no shared self to hang them on.
void TableViewCell::ensureParts() const {
  // The method is const because the getters call it, which is why partsAdded_ is mutable.
  if (partsAdded_) return;
  auto self = sharedAs<TableViewCell>();
  // If the cell is not yet held by a shared pointer, the flag stays unset so a later call can try
  // again.
  if (!self) return;
  partsAdded_ = true;
  // Index 0 puts the background view behind the content view added next.
  if (backgroundView_) self->insertSubview(backgroundView_, 0);
  self->addSubview(contentView_);
  if (accessoryView_) self->addSubview(accessoryView_);
}

std::shared_ptr<View> TableViewCell::contentView() const {
  ensureParts();
  return contentView_;
}

std::shared_ptr<Label> TableViewCell::textLabel() const {
  ensureParts();
  return textLabel_;
}

std::shared_ptr<Label> TableViewCell::detailTextLabel() const {
  ensureParts();
  return detailTextLabel_;
}

std::shared_ptr<ImageView> TableViewCell::imageView() const {
  ensureParts();
  return imageView_;
}

void TableViewCell::setAccessoryType(TableViewCellAccessoryType type) {
  // Layout is needed because accessoryWidth changes the content width; display is needed because
  // draw paints the built-in glyph.
  accessoryType_ = type;
  setNeedsLayout();
  setNeedsDisplay();
}

void TableViewCell::setAccessoryView(std::shared_ptr<View> view) {
  // Passing the same view again does nothing. Before the parts are attached, the new view is only
  // recorded, and ensureParts adds it later.
  if (accessoryView_ == view) return;
  if (accessoryView_) accessoryView_->removeFromSuperview();
  accessoryView_ = std::move(view);
  if (accessoryView_ && partsAdded_) addSubview(accessoryView_);
  setNeedsLayout();
}

void TableViewCell::setSelectionStyle(TableViewCellSelectionStyle style) {
  selectionStyle_ = style;
  applyHighlight();
}

void TableViewCell::setSelected(bool selected, bool) {
  selected_ = selected;
  applyHighlight();
}

void TableViewCell::setHighlighted(bool highlighted, bool) {
  highlighted_ = highlighted;
  applyHighlight();
}

bool TableViewCell::showsSelection() const {
  // A selection style of None hides the selected look even while the cell is selected or
  // highlighted.
  return selectionStyle_ != TableViewCellSelectionStyle::None && (selected_ || highlighted_);
}

void TableViewCell::applyHighlight() {
  bool on = showsSelection();
  textLabel_->setHighlighted(on);
  if (detailTextLabel_) detailTextLabel_->setHighlighted(on);
  // The background views and the attached flag go to a shared helper. The plain fill in draw
  // covers the case where no selected background view is set.
  showCellSelectedBackground(*this, selectedBackgroundView_, backgroundView_, on, partsAdded_);
  setNeedsDisplay();
}

void TableViewCell::setBackgroundView(std::shared_ptr<View> view) {
  replaceCellBackground(*this, backgroundView_, std::move(view), partsAdded_);
}

void TableViewCell::setSelectedBackgroundView(std::shared_ptr<View> view) {
  // The old selected background is detached first. applyHighlight then decides whether to show the
  // new one.
  if (selectedBackgroundView_) selectedBackgroundView_->removeFromSuperview();
  selectedBackgroundView_ = std::move(view);
  applyHighlight();
}

// ---- Editing

void TableViewCell::setEditing(bool editing, bool) {
  editing_ = editing;
  // Leaving editing also removes the round control. Entering editing does not show it; that takes
  // a separate setEditingControlShown call.
  if (!editing) setEditingControlShown(false);
}

void TableViewCell::setEditingControlShown(bool shown) {
  // Repeated calls with the same value neither create a second button nor drop the current one.
  if (shown == editingControlShown_) return;
  editingControlShown_ = shown;
  if (shown) {
    editingControl_ = Button::create();
    editingControl_->setBackgroundColor(kDeleteRed);
    editingControl_->setCornerRadius(11);
    editingControl_->setTitle("−");
    editingControl_->setTitleColor(Color::white());
    // The action holds only a weak pointer, so the button, which is a subview of the cell, does
    // not keep the cell alive. If the cell is gone or no callback is set, a tap does nothing.
    std::weak_ptr<TableViewCell> weak = sharedAs<TableViewCell>();
    editingControl_->addAction(
        [weak](Control&, const Event*) {
          if (auto cell = weak.lock(); cell && cell->onEditingControl_) cell->onEditingControl_();
        },
        ControlEvent::TouchUpInside);
    addSubview(editingControl_);
  } else if (editingControl_) {
    editingControl_->removeFromSuperview();
    editingControl_.reset();
  }
  setNeedsLayout();
}

void TableViewCell::showDeleteConfirmation(const std::string& title, std::function<void()> onDelete) {
  // Attaching the parts first means the delete button, added after the content view, lies above
  // it.
  ensureParts();
  // The button is created once and reused; later calls replace only its title and action.
  if (!deleteButton_) {
    deleteButton_ = Button::create();
    deleteButton_->setBackgroundColor(kDeleteRed);
    deleteButton_->setTitleColor(Color::white());
    deleteButton_->setFont(Font::system(15));
    addSubview(deleteButton_);
  }
  deleteButton_->setTitle(title);
  // Removing the old targets keeps a second call from firing both the earlier and the new
  // onDelete.
  deleteButton_->removeAllTargets();
  deleteButton_->addAction([onDelete = std::move(onDelete)](Control&, const Event*) { onDelete(); },
                           ControlEvent::TouchUpInside);
  setNeedsLayout();
  // Layout runs at once, so the content moves left as soon as the button appears.
  layoutIfNeeded();
}

void TableViewCell::hideDeleteConfirmation() {
  // When no delete button shows, this does nothing.
  if (!deleteButton_) return;
  deleteButton_->removeFromSuperview();
  deleteButton_.reset();
  setNeedsLayout();
}

void TableViewCell::prepareForReuse() {
  // The flags are cleared directly, and then one applyHighlight call brings the labels and
  // backgrounds in line. Style, accessory and background views are left as they are.
  selected_ = false;
  highlighted_ = false;
  hideDeleteConfirmation();
  setEditing(false);
  applyHighlight();
}

// ---- Layout and drawing

void TableViewCell::setSeparator(TableViewCellSeparatorStyle style, const Color& color, double inset) {
  separatorStyle_ = style;
  separatorColor_ = color;
  separatorInset_ = inset;
  setNeedsLayout();
  setNeedsDisplay();
}

double TableViewCell::accessoryWidth() const {
  // A custom view reserves its own width plus the margin, so a 40-point view takes 55 points.
  // Otherwise a built-in glyph takes 33 points and None takes 0.
  if (accessoryView_) return accessoryView_->frame().width() + kMargin;
  return accessoryType_ == TableViewCellAccessoryType::None ? 0 : 33;
}

void TableViewCell::layoutSubviews() {
  ensureParts();
  Rect b = bounds();
  // The separator's height is taken off the content height so the content does not cover the line
  // that draw paints.
  double separator = separatorStyle_ == TableViewCellSeparatorStyle::SingleLine ? kSeparatorHeight : 0;
  double indent = editingControlShown_ ? kEditingIndent : 0;
  double shift = deleteButton_ ? -kDeleteButtonWidth : 0;
  double accessory = accessoryWidth();
  if (backgroundView_) backgroundView_->setFrame(b);
  if (selectedBackgroundView_) selectedBackgroundView_->setFrame(b);
  // Example: bounds 320×44 with a single-line separator, the editing control, a disclosure
  // indicator and the delete button showing. The frame is x = 38 − 82 = −44, width = 320 − 38 − 33
  // = 249, height 43.5. The shift moves the frame but does not change its width.
  contentView_->setFrame({indent + shift, 0, std::max(0.0, b.width() - indent - accessory), b.height() - separator});
  if (accessoryView_) {
    Size a = accessoryView_->frame().size;
    // The accessory view keeps its own size, sits the margin's width from the right edge, and is
    // centred vertically.
    accessoryView_->setFrame({b.width() - kMargin - a.width + shift, (b.height() - a.height) / 2, a.width, a.height});
  }
  // The round control is 22 points square, 8 points from the left, and centred vertically.
  if (editingControl_) editingControl_->setFrame({8 + shift, (b.height() - 22) / 2, 22, 22});
  if (deleteButton_)
    deleteButton_->setFrame({b.width() - kDeleteButtonWidth, 0, kDeleteButtonWidth, b.height() - separator});

  Rect c = contentView_->bounds();
  double x = kMargin;
  auto image = imageView_->image();
  imageView_->setHidden(!image);
  if (image) {
    Size s = image->size();
    // An image taller than the content is scaled to fit while keeping its proportions: 60×80 in a
    // 40-point content becomes 30×40. Shorter images keep their size, and the check on height > 0
    // avoids dividing by zero.
    if (s.height > c.height() && s.height > 0) s = {s.width * c.height() / s.height, c.height()};
    imageView_->setFrame({kMargin, (c.height() - s.height) / 2, s.width, s.height});
    // Text then starts after the image plus one margin, for example 15 + 30 + 15 = 60.
    x = kMargin + s.width + kMargin;
  }
  double width = std::max(0.0, c.width() - x - kMargin);
  switch (style_) {
    case TableViewCellStyle::Default:
      textLabel_->setFrame({x, 0, width, c.height()});
      break;
    case TableViewCellStyle::Subtitle: {
      // An empty label takes no height. The heights are capped so both fit, and the pair is
      // centred. Example: content height 44, th = 20, dh = 15 gives y = 4.5.
      double th = textLabel_->text().empty() ? 0 : textLabel_->sizeThatFits({width, 0}).height;
      double dh = detailTextLabel_->text().empty() ? 0 : detailTextLabel_->sizeThatFits({width, 0}).height;
      th = std::min(th, c.height());
      dh = std::min(dh, c.height() - th);
      double y = (c.height() - th - dh) / 2;
      textLabel_->setFrame({x, y, width, th});
      detailTextLabel_->setFrame({x, y + th, width, dh});
      break;
    }
    case TableViewCellStyle::Value1: {
      // The detail label is measured and placed against the right edge. The text label gets what
      // is left, less an 8-point gap.
      double dw = std::min(width, detailTextLabel_->sizeThatFits({width, 0}).width);
      detailTextLabel_->setFrame({x + width - dw, 0, dw, c.height()});
      textLabel_->setFrame({x, 0, std::max(0.0, width - dw - 8), c.height()});
      break;
    }
    case TableViewCellStyle::Value2: {
      // The key label is 67 points wide, or less when space is short. The detail label follows
      // after a 6-point gap.
      double tw = std::min(67.0, width);
      textLabel_->setFrame({x, 0, tw, c.height()});
      detailTextLabel_->setFrame({x + tw + 6, 0, std::max(0.0, width - tw - 6), c.height()});
      break;
    }
  }
  View::layoutSubviews();
}

void TableViewCell::draw(platform::render::Canvas& canvas, const Rect&) {
  Rect b = bounds();
  // The plain grey fill is drawn only when no selected background view is there to show instead.
  if (showsSelection() && !selectedBackgroundView_) canvas.fillRect(b, kSelectedFill);
  double shift = deleteButton_ ? -kDeleteButtonWidth : 0;
  if (!accessoryView_ && accessoryType_ != TableViewCellAccessoryType::None) {
    // The glyph's centre lies 4 points inside the right margin and moves with the delete button.
    // Any type other than None or DisclosureIndicator is drawn as a checkmark.
    double cx = b.width() - kMargin - 4 + shift, cy = b.height() / 2;
    if (accessoryType_ == TableViewCellAccessoryType::DisclosureIndicator) {
      canvas.strokePolyline({{cx - 4, cy - 6.5}, {cx + 2.5, cy}, {cx - 4, cy + 6.5}}, kChevron, 2);
    } else {
      canvas.strokePolyline({{cx - 10, cy}, {cx - 5, cy + 5}, {cx + 4, cy - 6}}, kCheckmark, 2);
    }
  }
  // The separator runs along the bottom edge, from the inset to the right edge.
  if (separatorStyle_ == TableViewCellSeparatorStyle::SingleLine)
    canvas.fillRect({separatorInset_, b.height() - kSeparatorHeight, b.width() - separatorInset_, kSeparatorHeight},
                    separatorColor_);
}

// ---- Interface files

PropertyResult TableViewCell::applyProperty(const std::string& key, const platform::base::Record& value) {
  if (key == "reuseIdentifier") {
    auto t = nibvalue::text(value);
    // Each key here needs a text value; any other kind of value gives Invalid and changes nothing.
    if (!t) return PropertyResult::Invalid;
    setReuseIdentifier(*t);
  } else if (key == "style") {
    auto t = nibvalue::text(value);
    if (!t) return PropertyResult::Invalid;
    if (*t == "default")
      style_ = TableViewCellStyle::Default;
    else if (*t == "subtitle")
      style_ = TableViewCellStyle::Subtitle;
    else if (*t == "value1")
      style_ = TableViewCellStyle::Value1;
    else if (*t == "value2")
      style_ = TableViewCellStyle::Value2;
    else
      return PropertyResult::Invalid;
    // The style field is written directly, so makeLabels runs here to rebuild the label set for
    // the new style.
    makeLabels();
  } else if (key == "accessoryType") {
    auto t = nibvalue::text(value);
    if (!t) return PropertyResult::Invalid;
    if (*t == "none")
      setAccessoryType(TableViewCellAccessoryType::None);
    else if (*t == "disclosureIndicator")
      setAccessoryType(TableViewCellAccessoryType::DisclosureIndicator);
    else if (*t == "checkmark")
      setAccessoryType(TableViewCellAccessoryType::Checkmark);
    else
      return PropertyResult::Invalid;
  } else if (key == "selectionStyle") {
    auto t = nibvalue::text(value);
    if (!t) return PropertyResult::Invalid;
    if (*t == "none")
      setSelectionStyle(TableViewCellSelectionStyle::None);
    else if (*t == "blue")
      setSelectionStyle(TableViewCellSelectionStyle::Blue);
    else if (*t == "gray")
      setSelectionStyle(TableViewCellSelectionStyle::Gray);
    else if (*t == "default")
      setSelectionStyle(TableViewCellSelectionStyle::Default);
    else
      return PropertyResult::Invalid;
  } else {
    // Keys this class does not handle are passed on to View.
    return View::applyProperty(key, value);
  }
  return PropertyResult::Applied;
}

void TableViewCell::movePartsIntoContentView() {
  // The subview list is copied first because moving the parts changes it during the loop.
  // contentView() also attaches the parts, so the content view is in the list and is skipped.
  // Every other subview, including any attached background or accessory view, is moved.
  const auto parts = subviews();
  auto content = contentView();
  content->setFrame(bounds());
  for (const auto& part : parts) {
    if (part == content) continue;
    part->removeFromSuperview();
    content->addSubview(part);
  }
}

}  // namespace platform::ui
