#pragma once
// The drop-down hit list under a map screen's search field: one row per hit
// of a keyword place search, its name over its address. A tap reports the
// row to the delegate and the list removes itself. The panel is white to its
// foot, so nothing under it shows below the rows. Main thread only.
#include <memory>
#include <string>
#include <vector>

#include "platform/map/search_types.h"
#include "platform/ui/table_view.h"

class POIAnnotation;

class CustommKeyWordDelegate {
 public:
  virtual ~CustommKeyWordDelegate() = default;
  virtual void returnSelectData(int row) { (void)row; }
};

class CustommKeyWord : public platform::ui::View,
                       public platform::ui::TableViewDataSource,
                       public platform::ui::TableViewDelegate {
 public:
  explicit CustommKeyWord(const platform::base::Rect& frame);
  std::string className() const override { return "CustommKeyWord"; }

  // Replaces the hits shown and reloads.
  void getKeyWordSData(std::vector<platform::map::Poi> hits);
  // The places of a point search's hits, then the list shows over `over`
  // while there are any and leaves it when there are none.
  void showHits(const std::vector<std::shared_ptr<POIAnnotation>>& hits,
                const std::shared_ptr<platform::ui::View>& over);
  void setKeyworddelegate(std::weak_ptr<CustommKeyWordDelegate> delegate) { keyworddelegate = std::move(delegate); }

  // A row's height from its labels' heights: their sum plus 30, except that
  // a sum below 39 gives 59 (39 is the threshold, 59 the height).
  static double rowHeightFor(double textHeight, double detailHeight);

  // ---- what tests read ----
  std::shared_ptr<platform::ui::TableView> table() const { return m_pKeyWordTab; }

  // ---- table ----
  int numberOfRowsInSection(platform::ui::TableView&, int section) override;
  double heightForRowAtIndexPath(platform::ui::TableView&, const platform::ui::IndexPath&) override;
  std::shared_ptr<platform::ui::TableViewCell> cellForRowAtIndexPath(platform::ui::TableView&,
                                                                     const platform::ui::IndexPath&) override;
  void didSelectRowAtIndexPath(platform::ui::TableView&, const platform::ui::IndexPath&) override;

 private:
  void ensureTable();
  // The labels' heights of the row's cell as built.
  double cellHeight(const platform::ui::TableViewCell& cell) const;

  std::shared_ptr<platform::ui::TableView> m_pKeyWordTab;
  std::vector<platform::map::Poi> m_pKeyDataAry;
  std::weak_ptr<CustommKeyWordDelegate> keyworddelegate;
};
