/*
 * Lays out the home grid's cells and decides when its long press and pan may begin. prepareLayout
 * reads the section and item counts, plus the delegate's insets, spacings and large-item sizes,
 * and builds a HomeGridGeometry from them. The attribute queries then read frames from that
 * geometry and from counts_, so they return nothing until prepareLayout has run. prepareLayout
 * also installs the two recognisers once, with the layout as their delegate.
 * gestureRecognizerShouldBegin first closes any open side menu, then lets the pan begin only while
 * the long press is under way, and lets the long press begin only while the grid's own scrolling
 * pan is not.
 */
#include "src/app/HomeGridLayout.h"

#include "platform/ui/collection_view.h"
#include "platform/ui/long_press_gesture_recognizer.h"
#include "platform/ui/pan_gesture_recognizer.h"
#include "platform/ui/side_menu_deck.h"
#include "src/Utility/Customm/ExamplesOfobjects.h"
#include "src/app/AppDelegate.h"

using platform::base::Rect;
using platform::base::Size;
using platform::ui::CollectionViewLayoutAttributes;
using platform::ui::GestureState;
using platform::ui::IndexPath;

namespace {

// Any state but Possible and Failed counts as under way; the two gesture checks below use this to
// chain the pan onto the long press.
bool isUnderWay(GestureState state) { return state != GestureState::Possible && state != GestureState::Failed; }

}  // namespace

HomeGridLayout::HomeGridLayout() = default;

// The grid is only known once the layout serves one, so the recognisers are installed here;
// installRecognizers returns at once on later passes.
void HomeGridLayout::prepareLayout() {
  auto grid = collectionView();
  if (!grid) return;
  installRecognizers();
  auto answers = delegate();
  HomeGridMetrics metrics;
  const int sections = grid->numberOfSections();
  // counts_ is rebuilt on every pass, so the attribute queries never index sections that are no
  // longer there.
  counts_.assign(size_t(sections), 0);
  // A section keeps an empty optional when there is no delegate to answer for it.
  std::vector<std::optional<Size>> large(static_cast<size_t>(sections));
  // Without a delegate, the metrics stay at the HomeGridMetrics defaults.
  if (answers) {
    metrics.insets = answers->insetsForCollectionView(*grid);
    metrics.itemSpacing = answers->minimumInteritemSpacingForCollectionView(*grid);
    metrics.lineSpacing = answers->minimumLineSpacingForCollectionView(*grid);
    metrics.sectionSpacing = answers->sectionSpacingForCollectionView(*grid);
  }
  for (int section = 0; section < sections; ++section) {
    counts_[size_t(section)] = grid->numberOfItemsInSection(section);
    if (answers) large[size_t(section)] = answers->sizeForLargeItemsInSection(*grid, section);
  }
  // This replaces the previous geometry. The width comes from the grid's bounds, so a resized grid
  // needs another prepareLayout.
  geometry_.emplace(grid->bounds().width(), counts_, large, metrics);
}

// Before the first prepareLayout the content size is empty.
Size HomeGridLayout::collectionViewContentSize() const { return geometry_ ? geometry_->contentSize() : Size{}; }

std::optional<CollectionViewLayoutAttributes> HomeGridLayout::layoutAttributesForItemAtIndexPath(
    const IndexPath& indexPath) const {
  // Out-of-range paths are refused. For example, with counts_ {8, 3}, section 2 or item 3 of
  // section 1 gives nullopt.
  if (!geometry_ || indexPath.section < 0 || indexPath.section >= int(counts_.size()) ||
      indexPath.item() >= counts_[size_t(indexPath.section)])
    return std::nullopt;
  auto frame = geometry_->frameOf(indexPath.section, indexPath.item());
  // The geometry itself may still have no frame for an item; that also gives nullopt.
  if (!frame) return std::nullopt;
  CollectionViewLayoutAttributes attributes;
  attributes.indexPath = indexPath;
  attributes.frame = *frame;
  return attributes;
}

std::vector<CollectionViewLayoutAttributes> HomeGridLayout::layoutAttributesForElementsInRect(const Rect& rect) const {
  std::vector<CollectionViewLayoutAttributes> inRect;
  // Every item of every section is tested and kept if its frame meets rect, so the cost grows with
  // the total item count.
  for (int section = 0; section < int(counts_.size()); ++section)
    for (int item = 0; item < counts_[size_t(section)]; ++item)
      if (auto attributes = layoutAttributesForItemAtIndexPath(IndexPath::forItem(item, section));
          attributes && attributes->frame.intersects(rect))
        inRect.push_back(*attributes);
  return inRect;
}

// ---- the reordering gestures

void HomeGridLayout::installRecognizers() {
  auto grid = collectionView();
  // A set longPress_ means the recognisers are already on the grid; with no grid, nothing is
  // installed.
  if (!grid || longPress_) return;
  // Both recognisers get the layout only as a weak delegate reference.
  std::weak_ptr<platform::ui::GestureRecognizerDelegate> self =
      std::static_pointer_cast<platform::ui::GestureRecognizerDelegate>(sharedAs<HomeGridLayout>());
  longPress_ = std::make_shared<platform::ui::LongPressGestureRecognizer>();
  longPress_->setDelegate(self);
  grid->addGestureRecognizer(longPress_);
  pan_ = std::make_shared<platform::ui::PanGestureRecognizer>();
  pan_->setDelegate(self);
  grid->addGestureRecognizer(pan_);
}

std::shared_ptr<platform::ui::SideMenuDeck> HomeGridLayout::deck() const {
  // The application delegate's main view is tried first. Otherwise the loop walks up the
  // superviews from the grid to the first view whose controller is a SideMenuDeck, and the result
  // is nullptr if none is found.
  if (auto delegate = ExamplesOfobjects::getMainDelegate())
    if (auto deck = delegate->getMainView()) return deck;
  for (auto view = std::static_pointer_cast<platform::ui::View>(collectionView()); view; view = view->superview())
    if (auto deck = std::dynamic_pointer_cast<platform::ui::SideMenuDeck>(view->viewController())) return deck;
  return nullptr;
}

bool HomeGridLayout::gestureRecognizerShouldBegin(platform::ui::GestureRecognizer& recognizer) {
  // An open menu closes first; the gesture that closed it does nothing more.
  if (auto menus = deck()) {
    // The left side is checked before the right, so one refused gesture closes at most one menu.
    if (!menus->isSideClosed(platform::ui::DeckSide::Left)) {
      menus->toggleLeftView();
      return false;
    }
    if (!menus->isSideClosed(platform::ui::DeckSide::Right)) {
      menus->toggleRightView();
      return false;
    }
  }
  auto grid = collectionView();
  // The pan may begin only while the long press is under way, so a plain drag never starts it.
  if (&recognizer == pan_.get()) return longPress_ && isUnderWay(longPress_->state());
  // The long press is refused while the grid's own scrolling pan is under way.
  if (&recognizer == longPress_.get()) return !(grid && isUnderWay(grid->panGestureRecognizer()->state()));
  return true;
}

bool HomeGridLayout::gestureRecognizerShouldRecognizeSimultaneously(platform::ui::GestureRecognizer& recognizer,
                                                                    platform::ui::GestureRecognizer& other) {
  auto* a = &recognizer;
  auto* b = &other;
  // Only this pair, in either order, may run together; every other pairing gets false.
  return (a == longPress_.get() && b == pan_.get()) || (a == pan_.get() && b == longPress_.get());
}
