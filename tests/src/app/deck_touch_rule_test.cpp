// Which touches may slide the side-menu deck: the view a finger lands on,
// its superview and the one above, in the toolkit's own classes.
#include "src/app/DeckTouchRule.h"

#include <gtest/gtest.h>

#include "platform/ui/collection_view.h"
#include "platform/ui/label.h"
#include "platform/ui/navigation_bar.h"
#include "platform/ui/progress_hud.h"
#include "platform/ui/scroll_view.h"
#include "platform/ui/table_view.h"
#include "src/app/HomeGridCell.h"
#include "tests/support/test_env.h"

using platform::base::Rect;
using platform::ui::View;

namespace {

// A view that answers a class name of our choosing (classes the toolkit does not have).
class Named : public View {
 public:
  explicit Named(std::string name) : name_(std::move(name)) {}
  // Only the reported class name changes; otherwise the view behaves as a plain View.
  std::string className() const override { return name_; }

 private:
  std::string name_;
};

// The trees the cases build; superviews are held weakly, so the roots are kept here.
std::vector<std::shared_ptr<View>> roots;

// Touched view inside its host, inside an outer view.
std::shared_ptr<View> place(std::shared_ptr<View> touched, std::shared_ptr<View> host,
                            std::shared_ptr<View> outer = nullptr) {
  // The host goes into outer before the touched view goes into the host. This gives the three
  // levels the cases vary: the touched view, its superview, and the one above.
  if (outer) outer->addSubview(host);
  host->addSubview(touched);
  // The topmost view is stored because superviews are weak. Without this, the tree would be freed
  // on return and the touched view's superview links would expire.
  roots.push_back(outer ? outer : host);
  return touched;
}

// A table whose rows can all (or none) be deleted by a swipe.
class Rows : public platform::ui::TableViewDataSource {
 public:
  explicit Rows(bool deletable) : deletable_(deletable) {}
  // Three rows make sure that row 1, the one fetched below, exists.
  int numberOfRowsInSection(platform::ui::TableView&, int) override { return 3; }
  std::shared_ptr<platform::ui::TableViewCell> cellForRowAtIndexPath(platform::ui::TableView&,
                                                                     const platform::ui::IndexPath&) override {
    return std::make_shared<platform::ui::TableViewCell>();
  }
  // Every row gives the same answer, so the whole table is either deletable or fixed.
  bool canEditRowAtIndexPath(platform::ui::TableView&, const platform::ui::IndexPath&) override { return deletable_; }

 private:
  bool deletable_;
};

class DeckTouchRuleTest : public hesha::test::MainLoopTest {};

TEST_F(DeckTouchRuleTest, WhichTouchesSlideTheDeck) {
  // Each helper makes a fresh view, so every case builds its own tree.
  auto plain = [] { return std::make_shared<View>(); };
  auto named = [](const char* name) { return std::make_shared<Named>(name); };
  auto scroll = [] { return std::make_shared<platform::ui::ScrollView>(); };
  struct Case {
    const char* name;
    std::shared_ptr<View> touched;
    bool slides;
  } cases[] = {
      {"a table row's content", place(std::make_shared<platform::ui::TableViewCellContentView>(), plain(), scroll()),
       true},
      {"the home grid", place(std::make_shared<platform::ui::CollectionView>(), plain()), true},
      {"a home tile", place(std::make_shared<platform::ui::CollectionViewCellContentView>(),
                            std::make_shared<HomeGridCell>(), scroll()),
       true},
      {"a slider", place(named("Slider"), named("Panel")), false},
      {"a label on a plain view", place(std::make_shared<platform::ui::Label>(), plain()), false},
      {"the progress overlay", place(std::make_shared<platform::ui::ProgressHUD>(), named("Panel")), false},
      {"a navigation bar item", place(named("Button"), std::make_shared<platform::ui::NavigationBar>()), false},
      {"a map", place(named("AnnotationView"), named("MapView")), false},
      {"a map tile", place(named("Tile"), named("TapDetectingView")), false},
      {"a screen in a navigation controller", place(plain(), named("LayoutContainerView")), false},
      {"a tab", place(named("TabBarButton"), named("TabBar")), false},
      {"inside a scroll view in a scroll view", place(named("Button"), named("Panel"), scroll()), false},
      {"anything else", place(named("Button"), named("Panel"), named("Panel")), true},
      {"nothing", nullptr, false},
  };
  // The nullptr case must come back false. Streaming c.name labels any failure with its case.
  for (const auto& c : cases) EXPECT_EQ(DeckTouchRule::accepts(c.touched), c.slides) << c.name;
  // Clearing roots frees the trees so they do not carry over into the next test.
  roots.clear();
}

TEST_F(DeckTouchRuleTest, RowsOfADeletableListKeepTheirSwipes) {
  // Both settings run with a real table and the same row, so only the data source's answer
  // differs.
  for (bool deletable : {true, false}) {
    auto table = std::make_shared<platform::ui::TableView>();
    // The 320 by 400 frame gives the table room to lay out its rows before a cell is fetched.
    table->setFrame(Rect{0, 0, 320, 400});
    auto rows = std::make_shared<Rows>(deletable);
    table->setDataSource(rows);
    table->reloadData();
    table->layoutIfNeeded();
    auto cell = table->cellForRowAtIndexPath(platform::ui::IndexPath::forRow(1, 0));
    ASSERT_TRUE(cell);
    // The cell sits directly under the table, the arrangement that the rule judges by the table's
    // data source.
    ASSERT_EQ(cell->superview(), table);
    // A deletable table's cell is refused so its swipe-to-delete keeps the touch, while a fixed
    // table's cell slides the deck.
    EXPECT_EQ(DeckTouchRule::accepts(cell), !deletable) << (deletable ? "deletable" : "fixed");
    // The cell's content view slides the deck in both settings, like the table-row-content case
    // above.
    EXPECT_TRUE(DeckTouchRule::accepts(cell->contentView()));
  }
}

}  // namespace
