#pragma once
// A button that draws its multi-line title itself from an attributed text,
// like DetailTextView: the tappable step rows of the plan details, which
// underline every bus line they name. Its plain text is its title. Main thread only.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/button.h"
#include "src/Utility/Customm/Widgets/DetailTextView.h"

class DetailButton : public DetailTextDrawn<platform::ui::Button> {
 public:
  DetailButton();
  static std::shared_ptr<DetailButton> create() { return std::make_shared<DetailButton>(); }
  std::string className() const override { return "DetailButton"; }

  // The title, in font and colour over its whole length; call this first.
  void setText(const std::string& text, const platform::render::Font& font, const platform::base::Color& color);
  // Colours and underlines the first occurrence of each keyword; the keywords
  // keep the text's font.
  void setKeyWordTextArray(const std::vector<std::string>& keywords, const platform::render::Font& font,
                           const platform::base::Color& color);

  void layoutSubviews() override;
  void draw(platform::render::Canvas& canvas, const platform::base::Rect& dirty) override;
};
