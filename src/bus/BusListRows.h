#pragma once
// What the line and stop searches share: the rows of their two tables.
#include <memory>
#include <string>

namespace platform::ui {
class TableViewCell;
class View;
}  // namespace platform::ui

namespace bus {

// A 60-point row of a search list: the bus picture, the name, a divider at
// its foot (and at its top for the first row), a disclosure arrow.
std::shared_ptr<platform::ui::TableViewCell> searchRow(const std::string& reuseIdentifier, const std::string& name,
                                                       bool firstRow);
// The 35-point grey header of a history list.
std::shared_ptr<platform::ui::View> historyHeader(const std::string& text, double labelWidth);

}  // namespace bus
