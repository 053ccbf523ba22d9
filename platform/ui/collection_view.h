#pragma once
// A vertically scrolling collection of items placed by a layout object. The
// data source counts the items and builds each item's cell; the layout says
// where each item goes; only the items whose frames meet the visible part
// get cells, which are reused by identifier as they scroll out. A tap on an
// item highlights it while the finger is down (the delegate may refuse) and
// then selects it. The scrolling pan is panGestureRecognizer(); a layout or
// screen may add recognisers of its own and test that pan's state. Data
// source, delegate and layout's back reference are weak. Main thread only.
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/collection_view_layout.h"
#include "platform/ui/index_path.h"
#include "platform/ui/list_cells.h"
#include "platform/ui/scroll_view.h"

namespace platform::ui {

class CollectionView;
class Nib;

class CollectionViewCellContentView : public View {
 public:
  std::string className() const override { return "CollectionViewCellContentView"; }
};

class CollectionViewCell : public View {
 public:
  CollectionViewCell();
  std::string className() const override { return "CollectionViewCell"; }

  const std::string& reuseIdentifier() const { return reuseIdentifier_; }
  void setReuseIdentifier(std::string identifier) { reuseIdentifier_ = std::move(identifier); }
  // Screens add their views here.
  std::shared_ptr<View> contentView() const;
  std::shared_ptr<View> backgroundView() const { return backgroundView_; }
  void setBackgroundView(std::shared_ptr<View> view);
  // Shown over the background while selected or highlighted.
  std::shared_ptr<View> selectedBackgroundView() const { return selectedBackgroundView_; }
  void setSelectedBackgroundView(std::shared_ptr<View> view);

  bool isSelected() const { return selected_; }
  virtual void setSelected(bool selected);
  bool isHighlighted() const { return highlighted_; }
  virtual void setHighlighted(bool highlighted);

  // Runs before the collection hands the cell out again.
  virtual void prepareForReuse();
  // The layout's attributes for the cell's item: frame, transform, alpha, hiding.
  virtual void applyLayoutAttributes(const CollectionViewLayoutAttributes& attributes);

  void layoutSubviews() override;
  PropertyResult applyProperty(const std::string& key, const platform::base::Record& value) override;

 private:
  void ensureParts() const;
  void showSelectedBackground();

  std::string reuseIdentifier_;
  std::shared_ptr<View> contentView_;
  std::shared_ptr<View> backgroundView_;
  std::shared_ptr<View> selectedBackgroundView_;
  bool selected_ = false;
  bool highlighted_ = false;
  mutable bool partsAdded_ = false;
};

class CollectionViewDataSource {
 public:
  virtual ~CollectionViewDataSource() = default;
  virtual int numberOfSectionsInCollectionView(CollectionView&) { return 1; }
  virtual int numberOfItemsInSection(CollectionView&, int /*section*/) { return 0; }
  virtual std::shared_ptr<CollectionViewCell> cellForItemAtIndexPath(CollectionView&, const IndexPath&) {
    return nullptr;
  }
};

class CollectionViewDelegate : public ScrollViewDelegate {
 public:
  virtual bool shouldHighlightItemAtIndexPath(CollectionView&, const IndexPath&) { return true; }
  virtual void didHighlightItemAtIndexPath(CollectionView&, const IndexPath&) {}
  virtual void didUnhighlightItemAtIndexPath(CollectionView&, const IndexPath&) {}
  virtual bool shouldSelectItemAtIndexPath(CollectionView&, const IndexPath&) { return true; }
  virtual void didSelectItemAtIndexPath(CollectionView&, const IndexPath&) {}
  virtual void didDeselectItemAtIndexPath(CollectionView&, const IndexPath&) {}
};

class CollectionView : public ScrollView {
 public:
  // Without a layout, a flow layout of 50-point items.
  explicit CollectionView(std::shared_ptr<CollectionViewLayout> layout = nullptr);
  ~CollectionView() override;
  std::string className() const override { return "CollectionView"; }

  std::shared_ptr<CollectionViewLayout> collectionViewLayout() const { return layout_; }
  void setCollectionViewLayout(std::shared_ptr<CollectionViewLayout> layout);
  std::shared_ptr<CollectionViewDataSource> dataSource() const { return dataSource_.lock(); }
  void setDataSource(std::weak_ptr<CollectionViewDataSource> dataSource);
  // Also the scroll view's delegate.
  std::shared_ptr<CollectionViewDelegate> delegate() const { return delegate_.lock(); }
  void setDelegate(std::weak_ptr<CollectionViewDelegate> delegate);
  bool allowsSelection() const { return allowsSelection_; }
  void setAllowsSelection(bool allows) { allowsSelection_ = allows; }
  bool allowsMultipleSelection() const { return allowsMultipleSelection_; }
  void setAllowsMultipleSelection(bool allows) { allowsMultipleSelection_ = allows; }

  // Reuse: the pool first, then the class registered for the identifier,
  // then a cell prototype of an interface file; null when none knows it.
  using CellFactory = std::function<std::shared_ptr<CollectionViewCell>()>;
  void registerCellClass(const std::string& identifier, CellFactory factory);
  template <class T>
  void registerCellClass(const std::string& identifier) {
    registerCellClass(identifier, [] { return std::make_shared<T>(); });
  }
  // The file is held weakly: the screen that loaded it keeps it (the file's
  // tree holds this view, so holding the file here would hold itself).
  void setCellPrototypes(const std::shared_ptr<const Nib>& nib) { cells_.setPrototypes(nib); }
  std::shared_ptr<CollectionViewCell> dequeueReusableCellWithReuseIdentifier(const std::string& identifier,
                                                                             const IndexPath& indexPath);

  // Counts again, prepares the layout again and rebuilds the cells in sight; clears the selection.
  void reloadData();
  int numberOfSections();
  int numberOfItemsInSection(int section);

  std::shared_ptr<CollectionViewCell> cellForItemAtIndexPath(const IndexPath& indexPath);
  std::vector<std::shared_ptr<CollectionViewCell>> visibleCells();
  std::vector<IndexPath> indexPathsForVisibleItems();
  std::optional<IndexPath> indexPathForCell(const CollectionViewCell& cell) const;
  // The topmost shown item under a point of the content.
  std::optional<IndexPath> indexPathForItemAtPoint(platform::base::Point point);
  std::optional<CollectionViewLayoutAttributes> layoutAttributesForItemAtIndexPath(const IndexPath& indexPath);

  // By code: the delegate hears nothing.
  void selectItemAtIndexPath(const IndexPath& indexPath, bool animated);
  void deselectItemAtIndexPath(const IndexPath& indexPath, bool animated);
  std::vector<IndexPath> indexPathsForSelectedItems() const { return selected_; }

  void touchesBegan(const TouchSet& touches, const Event& event) override;
  void touchesMoved(const TouchSet& touches, const Event& event) override;
  void touchesEnded(const TouchSet& touches, const Event& event) override;
  void touchesCancelled(const TouchSet& touches, const Event& event) override;
  void setBounds(const platform::base::Rect& bounds) override;
  void layoutSubviews() override;

 protected:
  void contentOffsetDidChange() override;
  void dragDidBegin() override;

 private:
  friend class CollectionViewLayout;
  void layoutInvalidated();
  void ensureLoaded();
  void prepareIfNeeded();
  void tile();
  void endHighlight();
  void selectByTouch(const IndexPath& indexPath);
  bool isSelected(const IndexPath& indexPath) const;

  std::shared_ptr<CollectionViewLayout> layout_;
  std::weak_ptr<CollectionViewDataSource> dataSource_;
  std::weak_ptr<CollectionViewDelegate> delegate_;
  bool allowsSelection_ = true;
  bool allowsMultipleSelection_ = false;
  bool loaded_ = false;
  bool layoutValid_ = false;
  bool tiling_ = false;
  std::vector<int> counts_;
  ListCells<CollectionViewCell> cells_;
  std::vector<IndexPath> selected_;
};

}  // namespace platform::ui
