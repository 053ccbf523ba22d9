#pragma once
// Wheels of rows side by side, one per component; the row at the middle of
// each wheel is its selection. A finger drags a wheel and lets it settle on
// the nearest row (a fling runs on first), or taps a row to bring it to the
// middle; when a wheel comes to rest on a new row the delegate hears
// didSelectRow. selectRow() by code tells nobody. Rows show the delegate's
// view for the row, or else its title in a centred label. Data source and
// delegate are weak. Main thread only.
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/view.h"

namespace platform::ui {

class PickerView;
class PickerWheel;

// A delegate width or row height that leaves the choice to the picker:
// components share the width equally; rows are 32 points high.
inline constexpr double kPickerViewAutomaticDimension = -1;

class PickerViewDataSource {
 public:
  virtual ~PickerViewDataSource() = default;
  virtual int numberOfComponentsInPickerView(PickerView&) { return 1; }
  virtual int numberOfRowsInComponent(PickerView&, int /*component*/) { return 0; }
};

class PickerViewDelegate {
 public:
  virtual ~PickerViewDelegate() = default;
  virtual double widthForComponent(PickerView&, int /*component*/) { return kPickerViewAutomaticDimension; }
  virtual double rowHeightForComponent(PickerView&, int /*component*/) { return kPickerViewAutomaticDimension; }
  virtual std::string titleForRow(PickerView&, int /*row*/, int /*component*/) { return ""; }
  // A view for the row, or null for a label with the title. reusing is a
  // view this delegate gave before for a row that has left sight, or null.
  virtual std::shared_ptr<View> viewForRow(PickerView&, int /*row*/, int /*component*/,
                                           std::shared_ptr<View> /*reusing*/) {
    return nullptr;
  }
  virtual void didSelectRow(PickerView&, int /*row*/, int /*component*/) {}
};

class PickerView : public View {
 public:
  PickerView();
  ~PickerView() override;
  std::string className() const override { return "PickerView"; }

  std::shared_ptr<PickerViewDataSource> dataSource() const { return dataSource_.lock(); }
  void setDataSource(std::weak_ptr<PickerViewDataSource> dataSource);
  std::shared_ptr<PickerViewDelegate> delegate() const { return delegate_.lock(); }
  void setDelegate(std::weak_ptr<PickerViewDelegate> delegate);
  // Lines above and below the middle row.
  bool showsSelectionIndicator() const { return showsSelectionIndicator_; }
  void setShowsSelectionIndicator(bool shows);

  int numberOfComponents();
  int numberOfRowsInComponent(int component);
  platform::base::Size rowSizeForComponent(int component);
  // -1 when the component has no rows.
  int selectedRowInComponent(int component);
  // Brings the row to the middle (sliding when animated); the delegate hears nothing.
  void selectRow(int row, int component, bool animated);
  // Asks the data source and delegate again for that component, or for all.
  void reloadComponent(int component);
  void reloadAllComponents();
  // The view showing a row, while it is in sight; else null.
  std::shared_ptr<View> viewForRow(int row, int component);
  // The wheel of a component (a scroll view), for placing a finger on it.
  std::shared_ptr<View> wheel(int component);

  void layoutSubviews() override;
  void draw(platform::render::Canvas& canvas, const platform::base::Rect& dirty) override;
  PropertyResult applyProperty(const std::string& key, const platform::base::Record& value) override;

 private:
  friend class PickerWheel;
  void ensureLoaded();
  void placeWheels();
  void wheelSettled(PickerWheel& wheel, int row);

  std::weak_ptr<PickerViewDataSource> dataSource_;
  std::weak_ptr<PickerViewDelegate> delegate_;
  std::vector<std::shared_ptr<PickerWheel>> wheels_;
  bool loaded_ = false;
  bool showsSelectionIndicator_ = true;
};

}  // namespace platform::ui
