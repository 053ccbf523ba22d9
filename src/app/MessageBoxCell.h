#pragma once
// One message of the message box: the title (indented past the unread mark
// while the message is unread), the content below it in grey, the unread
// mark and a separator line under the content. The row's height follows the
// texts, so the table asks the same layout for each row's height as the cell
// uses to place its views.
//
// Views are found by tag, as the list code and tests read them: 1111 title,
// 2222 content, 3333 unread mark, 4444 separator. Main thread only.
#include <memory>

#include "platform/base/geometry.h"
#include "platform/base/record.h"
#include "platform/ui/table_view_cell.h"
#include "src/app/AppValues.h"

class MessageBoxCell : public platform::ui::TableViewCell {
 public:
  static constexpr const char* kReuseIdentifier = "MessageBox";
  static constexpr int kTitleTag = 1111;
  static constexpr int kContentTag = 2222;
  static constexpr int kUnreadMarkTag = 3333;
  static constexpr int kSeparatorTag = 4444;

  // Where each part of a message goes, for a screen of the given width.
  struct Layout {
    platform::base::Rect title;
    int titleLines = 0;
    platform::base::Rect content;
    int contentLines = 0;
    platform::base::Rect separator;
    double height = 0;
  };
  static Layout layoutFor(const StoredMessage& message, double screenWidth);

  MessageBoxCell();
  std::string className() const override { return "MessageBoxCell"; }

  // Shows a stored message.
  void showMessage(const StoredMessage& message, double screenWidth);
};
