#pragma once
// What the line and stop searches share: the history file of opened entries
// (newest first, one entry a name, kept as the texts the screens read) and
// the rows of their two tables.
#include <memory>
#include <string>
#include <vector>

#include "platform/base/record.h"

namespace platform::ui {
class TableViewCell;
class View;
}  // namespace platform::ui

namespace bus {

class SearchHistory {
 public:
  // file: in the documents folder; nameKey: the entry's name; keys: what is kept of an entry.
  SearchHistory(std::string file, std::string nameKey, std::vector<std::string> keys);
  ~SearchHistory();
  // Reads the file; entries without a name (or no file) are left out.
  void read();
  // Puts the entry at the top, dropping an older one of the same name, and writes the file.
  void add(const platform::base::Record& entry);
  // Removes a row and writes the file; false for a row past the list.
  bool remove(int row);
  const platform::base::Record& entries() const { return *entries_; }

 private:
  platform::base::Record kept(const platform::base::Record& entry) const;
  void write() const;
  std::string file_, nameKey_;
  std::vector<std::string> keys_;
  std::unique_ptr<platform::base::Record> entries_;
};

// A 60-point row of a search list: the bus picture, the name, a divider at
// its foot (and at its top for the first row), a disclosure arrow.
std::shared_ptr<platform::ui::TableViewCell> searchRow(const std::string& reuseIdentifier, const std::string& name,
                                                       bool firstRow);
// The 35-point grey header of a history list.
std::shared_ptr<platform::ui::View> historyHeader(const std::string& text, double labelWidth);

}  // namespace bus
