#pragma once
// The two day pickers of the flight and train queries. Both count a travel
// day as an offset from today (0 = today) and report it through the default
// notification centre, knowing nothing of who opened them:
//  - NewDatePicker, the next-days wheel, an overlay laid on its opener's view:
//    "selectDate" with the row as decimal text each time the wheel settles,
//    and with the opener's entry value on Cancel; OK only hides it.
//  - CustommSelectDate, the day strip along the bottom of a result list:
//    "update" with the tapped cell's IndexPath (row = offset), on every tap.
// Texts are worked out from the clock whenever a row or cell is drawn, so a
// screen left open past midnight moves on with the day. Main thread only.
#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/base/notification_center.h"
#include "platform/text/dates.h"
#include "platform/ui/collection_view.h"
#include "platform/ui/index_path.h"
#include "platform/ui/picker_view.h"
#include "src/Utility/Customm/Widgets/BasicViewController.h"
#include "src/roles/Notices.h"

namespace platform::ui {
class Button;
}

// The moment n calendar days from now in the device's zone (in GMT+8 the
// same as n x 86400 s), its query text "yyyy-MM-dd" (Gregorian, ASCII digits,
// whatever the device's locale) and its display text "yyyy-MM-dd EEEE" (the
// weekday in the app's language).
platform::text::TimePoint dayOffsetDate(int offset);
std::string dayOffsetQueryText(int offset);
std::string dayOffsetDisplayText(int offset);

class NewDatePicker : public BasicViewController,
                      public platform::ui::PickerViewDataSource,
                      public platform::ui::PickerViewDelegate {
 public:
  NewDatePicker();
  std::string className() const override { return "NewDatePicker"; }

  int m_iDateDay = 0;        // rows offered
  std::string m_pNormalStr;  // the opener's offset when it opened the wheel; Cancel posts it back
  std::shared_ptr<platform::ui::View> pickerBgView;
  std::shared_ptr<platform::ui::PickerView> m_pDatePicker;
  std::shared_ptr<platform::ui::Button> cancelButton() const { return cancel_; }
  std::shared_ptr<platform::ui::Button> okButton() const { return ok_; }

  // What an opener does on every tap on its date row: the entry offset, then
  // the overlay at once, with rows drawn afresh. The wheel keeps its row.
  void openWith(int currentOffset);

  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void initBackground();
  void initUI();
  void initPickList();
  void cancelDataPicker();
  void sureDataPicker();

  int numberOfComponentsInPickerView(platform::ui::PickerView&) override { return 1; }
  int numberOfRowsInComponent(platform::ui::PickerView&, int) override { return std::max(0, m_iDateDay); }
  double widthForComponent(platform::ui::PickerView&, int) override { return 260; }
  double rowHeightForComponent(platform::ui::PickerView&, int) override { return 59; }
  std::shared_ptr<platform::ui::View> viewForRow(platform::ui::PickerView&, int row, int component,
                                                 std::shared_ptr<platform::ui::View> reusing) override;
  void didSelectRow(platform::ui::PickerView&, int row, int component) override;

 private:
  std::shared_ptr<platform::ui::Button> cancel_;
  std::shared_ptr<platform::ui::Button> ok_;
};

// The next-days wheel as a form holds it: laid over the form's view (below
// its bar: what the user sees of it) on the first tap on the date row, with
// the rows counted then, and opened at the form's day on every tap. Each day
// the wheel reports (the settled row, or the entry day on Cancel) reaches the
// form as an offset; the form's wheel stops listening when the form goes.
class FormDayWheel {
 public:
  FormDayWheel() = default;
  ~FormDayWheel();
  FormDayWheel(const FormDayWheel&) = delete;
  FormDayWheel& operator=(const FormDayWheel&) = delete;

  // A tap on form's date row; the first tap's take(offset) is the one that
  // runs, on the form, while it lives.
  template <class Form>
  void open(Form& form, int days, int currentOffset, void (Form::*take)(int offset)) {
    std::weak_ptr<Form> weak = form.template sharedAs<Form>();
    open(*form.view(), days, currentOffset, [weak, take](int offset) {
      if (auto self = weak.lock()) ((*self).*take)(offset);
    });
  }
  // The same over a view, take running for as long as this wheel lives.
  void open(platform::ui::View& over, int days, int currentOffset, std::function<void(int offset)> take);
  // Null until the first tap.
  const std::shared_ptr<NewDatePicker>& picker() const { return picker_; }

 private:
  std::shared_ptr<NewDatePicker> picker_;
  std::optional<platform::base::ObserverToken> observer_;
};

class CustommSelectDate : public platform::ui::ViewController,
                          public platform::ui::CollectionViewDataSource,
                          public platform::ui::CollectionViewDelegate {
 public:
  static constexpr double kCellSize = 46;

  CustommSelectDate();
  ~CustommSelectDate() override;
  std::string className() const override { return "CustommSelectDate"; }

  int m_iTimeDay = 0;                                  // cells
  std::optional<platform::ui::IndexPath> selectIndex;  // none: nothing chosen yet (cell 0 looks chosen)
  std::shared_ptr<platform::ui::CollectionView> m_pDataTable;

  void viewDidLoad() override;
  void initList();
  // Scrolls the chosen day (or today) to the leading edge and redraws.
  void appearStep();
  // The day of the month, and the weekday's name in the app's language.
  static long calculateDay(platform::text::TimePoint date);
  static std::string calculateWeek(platform::text::TimePoint date);

  int numberOfItemsInSection(platform::ui::CollectionView&, int) override { return std::max(0, m_iTimeDay); }
  std::shared_ptr<platform::ui::CollectionViewCell> cellForItemAtIndexPath(platform::ui::CollectionView&,
                                                                           const platform::ui::IndexPath&) override;
  void didSelectItemAtIndexPath(platform::ui::CollectionView&, const platform::ui::IndexPath&) override;
};

// An opener's strip: days cells, the list's offset chosen, the view at the bottom.
std::shared_ptr<CustommSelectDate> makeDayStrip(int days, int selectedOffset);
