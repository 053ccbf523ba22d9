/*
 * Builds the rows of the line and stop search tables in code. Each search row is a default-style
 * cell with fixed colours and fonts. One-point dividers are drawn as plain views, and history
 * headers are a grey centred label on a 35-point view.
 */
#include "src/bus/BusListRows.h"

#include "platform/render/image.h"
#include "platform/ui/application.h"
#include "platform/ui/image_view.h"
#include "platform/ui/label.h"
#include "platform/ui/table_view_cell.h"
#include "src/Utility/Customm/Widgets/ViewMakers.h"

using platform::base::Color;

namespace bus {

namespace {

// A one-point line across the full screen width, at y within the row's content view.
void addDivider(platform::ui::View& content, double y) {
  auto line = std::make_shared<platform::ui::View>(platform::base::Rect{0, y, screenWidth(), 1});
  line->setBackgroundColor(Color::rgba(214, 211, 211));
  content.addSubview(line);
}

}  // namespace

std::shared_ptr<platform::ui::TableViewCell> searchRow(const std::string& reuseIdentifier, const std::string& name,
                                                       bool firstRow) {
  auto cell = std::make_shared<platform::ui::TableViewCell>(platform::ui::TableViewCellStyle::Default, reuseIdentifier);
  // At 59 the divider fills the last point of the 60-point row. Only the first row also gets one
  // at 0, so lines between rows are never doubled.
  addDivider(*cell->contentView(), 59);
  if (firstRow) addDivider(*cell->contentView(), 0);
  cell->textLabel()->setText(name);
  cell->imageView()->setImage(platform::render::imageNamed("left_bus"));
  cell->textLabel()->setFont(platform::render::Font::system(17));
  cell->textLabel()->setTextColor(Color::rgba(24, 24, 24));
  cell->setBackgroundColor(Color::clear());
  cell->setAccessoryType(platform::ui::TableViewCellAccessoryType::DisclosureIndicator);
  return cell;
}

// The 25-point label sits 5 points down, leaving 5 points above and below within the 35-point
// header. It starts at x 0 and takes the caller's width.
std::shared_ptr<platform::ui::View> historyHeader(const std::string& text, double labelWidth) {
  auto header = std::make_shared<platform::ui::View>(platform::base::Rect{0, 0, screenWidth(), 35});
  auto label = std::make_shared<platform::ui::Label>();
  label->setFrame({0, 5, labelWidth, 25});
  label->setBackgroundColor(Color::rgba(219, 219, 219));
  label->setFont(platform::render::Font::system(15));
  label->setTextAlignment(platform::render::TextAlignment::Center);
  label->setTextColor(Color::rgba(108, 108, 108));
  label->setText(text);
  header->addSubview(label);
  return header;
}

}  // namespace bus
