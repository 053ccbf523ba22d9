#include "src/app/MessageBoxCell.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <nlohmann/json.hpp>

#include "platform/render/image.h"
#include "platform/render/text_layout.h"
#include "platform/ui/image_view.h"
#include "platform/ui/label.h"

using platform::base::Color;
using platform::base::Rect;
using platform::render::Font;
using platform::render::LineBreak;
using platform::render::TextLayout;

namespace {

const Font kTitleFont = Font::system(18);
const Font kContentFont = Font::system(15);
constexpr double kTitleMaxHeight = 190;
constexpr double kContentMaxHeight = 500;
// A label of one line (or none) keeps at least this height, so short rows line up.
constexpr double kSingleLineHeight = 18;

struct Wrapped {
  int lines = 0;
  double height = 0;
};

// The text wrapped by characters within width, counted in whole lines of the
// font up to maxHeight.
Wrapped wrap(const std::string& text, const Font& font, double width, double maxHeight) {
  const double lineHeight = platform::render::measureText("字", font).height;
  if (lineHeight <= 0) return {};
  TextLayout layout(text, font, Color::black(), width, 0, platform::render::TextAlignment::Left, LineBreak::CharWrap);
  const double height = std::min(text.empty() ? 0.0 : layout.size().height, maxHeight);
  const int lines = int(std::ceil(height / lineHeight - 1e-9));
  // One line still gets a whole line of the font: a label clips what overflows it.
  return {lines, lines > 1 ? lineHeight * lines : std::max(kSingleLineHeight, lineHeight)};
}

}  // namespace

MessageBoxCell::Layout MessageBoxCell::layoutFor(const StoredMessage& message, double screenWidth) {
  Layout layout;
  const std::string& title = message.title;
  auto titleWrap = wrap(title, kTitleFont, screenWidth - 55, kTitleMaxHeight);
  const double titleX = message.unread ? 30 : 10;
  layout.titleLines = titleWrap.lines;
  layout.title = Rect{titleX, 10, screenWidth - 55, title.empty() ? 0.0 : titleWrap.height};

  auto contentWrap = wrap(message.content, kContentFont, screenWidth - 40, kContentMaxHeight);
  layout.contentLines = contentWrap.lines;
  layout.content = Rect{10, layout.title.maxY() + 5, screenWidth - 40, contentWrap.height};
  layout.separator = Rect{0, layout.content.maxY() + 9, screenWidth, 1};
  layout.height = layout.content.maxY() + 10;
  return layout;
}

MessageBoxCell::MessageBoxCell() : TableViewCell(platform::ui::TableViewCellStyle::Subtitle, kReuseIdentifier) {
  setAccessoryType(platform::ui::TableViewCellAccessoryType::DisclosureIndicator);
  auto content = contentView();

  auto title = platform::ui::makeView<platform::ui::Label>(Rect{});
  title->setTag(kTitleTag);
  title->setFont(kTitleFont);
  title->setBackgroundColor(Color::clear());
  title->setLineBreakMode(LineBreak::CharWrap);
  content->addSubview(title);

  auto text = platform::ui::makeView<platform::ui::Label>(Rect{});
  text->setTag(kContentTag);
  text->setFont(kContentFont);
  text->setTextColor(Color::fromHex("8d8e90").value_or(Color::gray()));
  text->setBackgroundColor(Color::clear());
  text->setLineBreakMode(LineBreak::CharWrap);
  content->addSubview(text);

  auto mark = platform::ui::makeView<platform::ui::ImageView>(Rect{10, 10, 15, 15});
  mark->setTag(kUnreadMarkTag);
  content->addSubview(mark);

  auto line = platform::ui::makeView<platform::ui::Label>(Rect{});
  line->setTag(kSeparatorTag);
  line->setBackgroundColor(Color::rgba(214, 211, 211));
  content->addSubview(line);
}

void MessageBoxCell::showMessage(const StoredMessage& message, double screenWidth) {
  const Layout layout = layoutFor(message, screenWidth);
  auto content = contentView();
  if (auto title = std::dynamic_pointer_cast<platform::ui::Label>(content->viewWithTag(kTitleTag))) {
    title->setText(message.title);
    title->setNumberOfLines(std::max(layout.titleLines, 1));
    title->setFrame(layout.title);
  }
  if (auto text = std::dynamic_pointer_cast<platform::ui::Label>(content->viewWithTag(kContentTag))) {
    text->setText(message.content);
    text->setNumberOfLines(std::max(layout.contentLines, 1));
    text->setFrame(layout.content);
  }
  if (auto mark = std::dynamic_pointer_cast<platform::ui::ImageView>(content->viewWithTag(kUnreadMarkTag)))
    mark->setImage(message.unread ? platform::render::imageNamed("msgbox_notread") : nullptr);
  if (auto line = content->viewWithTag(kSeparatorTag)) line->setFrame(layout.separator);
}
