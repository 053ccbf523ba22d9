#pragma once
// The one-time explanation of the bus favourites strip on the home grid: a
// speech bubble saying that a long press on the strip deletes a favourite.
// It lies on the grid (and scrolls with it), hidden until the strip shows it
// once; any touch on it takes it away. Main thread only.
#include <memory>
#include <string>

#include "platform/ui/view.h"

class BusCollectionOption : public platform::ui::View {
 public:
  // The overlay with its bubble and text.
  static std::shared_ptr<BusCollectionOption> create(const platform::base::Rect& frame);
  explicit BusCollectionOption(const platform::base::Rect& frame);
  std::string className() const override { return "BusCollectionOption"; }

  void touchesBegan(const platform::ui::TouchSet& touches, const platform::ui::Event& event) override;
};
