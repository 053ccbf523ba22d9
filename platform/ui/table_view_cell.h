#pragma once
// One row of a table. A cell of a style carries a text label and, in the
// subtitle and value styles, a detail label; an image view on the left when
// it has an image; an accessory on the right (a chevron, a checkmark or a
// view of its own). Screens put their own views in contentView, which has
// a class name of its own ("TableViewCellContentView") so that touch rules
// can tell a cell's content from other views. Cells are reused by reuse
// identifier: prepareForReuse() runs before a cell is handed out again.
// Main thread only.
#include <functional>
#include <memory>
#include <string>

#include "platform/ui/view.h"

namespace platform::ui {

class Label;
class ImageView;
class Button;
class TableView;

enum class TableViewCellStyle { Default, Value1, Value2, Subtitle };
enum class TableViewCellAccessoryType { None, DisclosureIndicator, Checkmark };
enum class TableViewCellSelectionStyle { None, Blue, Gray, Default };
enum class TableViewCellEditingStyle { None, Delete, Insert };
enum class TableViewCellSeparatorStyle { None, SingleLine };

class TableViewCellContentView : public View {
 public:
  std::string className() const override { return "TableViewCellContentView"; }
};

class TableViewCell : public View {
 public:
  explicit TableViewCell(TableViewCellStyle style = TableViewCellStyle::Default, std::string reuseIdentifier = "");
  std::string className() const override { return "TableViewCell"; }

  TableViewCellStyle style() const { return style_; }
  const std::string& reuseIdentifier() const { return reuseIdentifier_; }
  void setReuseIdentifier(std::string identifier) { reuseIdentifier_ = std::move(identifier); }

  std::shared_ptr<View> contentView() const;
  // A cell made from an interface file has its parts beside the content view,
  // which would lie over them: this moves them into it, sized to the cell.
  void movePartsIntoContentView();
  std::shared_ptr<Label> textLabel() const;
  // Null in the default style.
  std::shared_ptr<Label> detailTextLabel() const;
  // Shown only while it has an image.
  std::shared_ptr<ImageView> imageView() const;

  TableViewCellAccessoryType accessoryType() const { return accessoryType_; }
  void setAccessoryType(TableViewCellAccessoryType type);
  // Takes the place of the accessory type when set.
  std::shared_ptr<View> accessoryView() const { return accessoryView_; }
  void setAccessoryView(std::shared_ptr<View> view);

  TableViewCellSelectionStyle selectionStyle() const { return selectionStyle_; }
  void setSelectionStyle(TableViewCellSelectionStyle style);
  bool isSelected() const { return selected_; }
  virtual void setSelected(bool selected, bool animated = false);
  bool isHighlighted() const { return highlighted_; }
  virtual void setHighlighted(bool highlighted, bool animated = false);
  // Behind the content; the selected one replaces it while selected or highlighted.
  std::shared_ptr<View> backgroundView() const { return backgroundView_; }
  void setBackgroundView(std::shared_ptr<View> view);
  std::shared_ptr<View> selectedBackgroundView() const { return selectedBackgroundView_; }
  void setSelectedBackgroundView(std::shared_ptr<View> view);

  // Editing: in a table's editing mode an editable row shows a round delete
  // control on the left; a swipe (or that control) shows the delete button.
  bool isEditing() const { return editing_; }
  virtual void setEditing(bool editing, bool animated = false);
  bool showingDeleteConfirmation() const { return deleteButton_ != nullptr; }
  // The button that confirms a delete while it shows, else null.
  std::shared_ptr<Button> deleteConfirmationButton() const { return deleteButton_; }

  // Runs before the table hands the cell out again: selection and editing are cleared.
  virtual void prepareForReuse();

  void layoutSubviews() override;
  void draw(platform::render::Canvas& canvas, const platform::base::Rect& dirty) override;
  PropertyResult applyProperty(const std::string& key, const platform::base::Record& value) override;

 private:
  friend class TableView;
  // The table's parts of the look and of editing.
  void setSeparator(TableViewCellSeparatorStyle style, const platform::base::Color& color, double inset);
  void setEditingControlShown(bool shown);
  void showDeleteConfirmation(const std::string& title, std::function<void()> onDelete);
  void hideDeleteConfirmation();
  void ensureParts() const;
  void makeLabels();
  bool showsSelection() const;
  void applyHighlight();
  double accessoryWidth() const;

  TableViewCellStyle style_;
  std::string reuseIdentifier_;
  std::shared_ptr<View> contentView_;
  std::shared_ptr<Label> textLabel_;
  std::shared_ptr<Label> detailTextLabel_;
  std::shared_ptr<ImageView> imageView_;
  std::shared_ptr<View> accessoryView_;
  std::shared_ptr<View> backgroundView_;
  std::shared_ptr<View> selectedBackgroundView_;
  std::shared_ptr<Button> editingControl_;
  std::shared_ptr<Button> deleteButton_;
  std::function<void()> onEditingControl_;
  TableViewCellAccessoryType accessoryType_ = TableViewCellAccessoryType::None;
  TableViewCellSelectionStyle selectionStyle_ = TableViewCellSelectionStyle::Default;
  TableViewCellSeparatorStyle separatorStyle_ = TableViewCellSeparatorStyle::None;
  platform::base::Color separatorColor_ = platform::base::Color::rgba(200, 199, 204);
  double separatorInset_ = 15;
  bool selected_ = false;
  bool highlighted_ = false;
  bool editing_ = false;
  bool editingControlShown_ = false;
  mutable bool partsAdded_ = false;
};

}  // namespace platform::ui
