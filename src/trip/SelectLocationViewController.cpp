/*
 * Builds the location-source pop-up from its interface file and passes the user's choice to a
 * delegate held weakly. The constructor binds the four outlets and the two button actions by name.
 * viewDidLoad then fills the five localized row texts, makes a finished tap on the background
 * cancel, and makes the controller the table's data source and delegate. A chosen row's text is
 * stored in typeValue before sureSelectAction runs, so the delegate can read the choice back
 * through returnTypeValue.
 */
#include "src/trip/SelectLocationViewController.h"

#include <nlohmann/json.hpp>

#include "platform/render/font.h"
#include "platform/ui/button.h"
#include "platform/ui/label.h"
#include "platform/ui/localization.h"
#include "platform/ui/table_view_cell.h"
#include "platform/ui/tap_gesture_recognizer.h"

using platform::base::Color;
using platform::ui::IndexPath;
using platform::ui::TableView;

SelectLocationViewController::SelectLocationViewController() : BasicViewController(kClassName) {
  outlets().bind("bgView", bgView);
  outlets().bind("listTable", listTable);
  outlets().bind("sureBtn", sureBtn);
  outlets().bind("cancelBtn", cancelBtn);
  actions().add("sureBtnAction", [this](platform::ui::Object&) { sureBtnAction(); });
  actions().add("cancelBtnAction", [this](platform::ui::Object&) { cancelBtnAction(); });
}

SelectLocationViewController::~SelectLocationViewController() = default;

void SelectLocationViewController::viewDidLoad() {
  BasicViewController::viewDidLoad();
  // The row texts are localized, so a delegate that checks typeValue must compare it with the same
  // localized keys.
  for (const char* key : {"My location", "My home", "My office", "Click on the map", "Common address"})
    typeArray.push_back(platform::ui::localized(key));
  if (bgView) {
    auto tap = std::make_shared<platform::ui::TapGestureRecognizer>();
    // The background view keeps the recognizer and the recognizer keeps the action, so the action
    // captures the controller weakly to avoid keeping it alive.
    std::weak_ptr<SelectLocationViewController> weak = sharedAs<SelectLocationViewController>();
    tap->addAction([weak](platform::ui::GestureRecognizer& recognizer) {
      // Only a finished tap cancels; the recognizer's other states are ignored.
      if (recognizer.state() != platform::ui::GestureState::Recognized) return;
      if (auto self = weak.lock()) self->tapAction();
    });
    bgView->addGestureRecognizer(tap);
  }
  if (listTable) {
    auto self = sharedAs<SelectLocationViewController>();
    listTable->setDataSource(std::static_pointer_cast<platform::ui::TableViewDataSource>(self));
    listTable->setDelegate(std::static_pointer_cast<platform::ui::TableViewDelegate>(self));
  }
}

void SelectLocationViewController::reloadList() {
  if (listTable) listTable->reloadData();
}

void SelectLocationViewController::tapAction() { cancelBtnAction(); }

void SelectLocationViewController::cancelBtnAction() {
  // With no delegate, or one that is gone, cancelling does nothing; the pop-up hides only when the
  // delegate hides it.
  if (auto delegate = selectDelegate.lock()) delegate->cancelSelectAction();
}

// ---- the list ----

int SelectLocationViewController::numberOfRowsInSection(TableView&, int) { return int(typeArray.size()); }

std::shared_ptr<platform::ui::TableViewCell> SelectLocationViewController::cellForRowAtIndexPath(
    TableView& table, const IndexPath& indexPath) {
  // A reused cell keeps the font, colours and selection style it got when it was made; only its
  // text is set on each call.
  auto cell = table.dequeueReusableCellWithIdentifier("CarType");
  if (!cell) {
    cell = std::make_shared<platform::ui::TableViewCell>(platform::ui::TableViewCellStyle::Default, "CarType");
    cell->textLabel()->setFont(platform::render::Font::system(15));
    cell->textLabel()->setTextColor(Color::rgba(141, 141, 141));
    cell->textLabel()->setHighlightedTextColor(Color::black());
    cell->setSelectionStyle(platform::ui::TableViewCellSelectionStyle::Blue);
  }
  if (indexPath.row >= 0 && indexPath.row < int(typeArray.size()))
    cell->textLabel()->setText(typeArray[std::size_t(indexPath.row)]);
  return cell;
}

double SelectLocationViewController::heightForRowAtIndexPath(TableView&, const IndexPath&) { return kRowHeight; }

void SelectLocationViewController::didSelectRowAtIndexPath(TableView&, const IndexPath& indexPath) {
  // A row outside typeArray leaves typeValue as it was and does not call the delegate.
  if (indexPath.row < 0 || indexPath.row >= int(typeArray.size())) return;
  typeValue = typeArray[std::size_t(indexPath.row)];
  if (auto delegate = selectDelegate.lock()) delegate->sureSelectAction();
}
