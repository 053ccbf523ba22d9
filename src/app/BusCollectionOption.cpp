/*
 * Builds the favourites-strip hint: a view of the caller's frame holding a fixed 187 by 106 bubble
 * image and a two-line, centred, grey label in the system font at 15. The overlay takes itself off
 * its superview when any touch begins on it.
 */
#include "src/app/BusCollectionOption.h"

#include "platform/render/font.h"
#include "platform/render/image.h"
#include "platform/ui/image_view.h"
#include "platform/ui/label.h"
#include "platform/ui/localization.h"
#include "src/Utility/Customm/Widgets/UICustomColor.h"

BusCollectionOption::BusCollectionOption(const platform::base::Rect& frame) : View(frame) {}

std::shared_ptr<BusCollectionOption> BusCollectionOption::create(const platform::base::Rect& frame) {
  auto overlay = std::make_shared<BusCollectionOption>(frame);
  auto bubble = std::make_shared<platform::ui::ImageView>(platform::render::imageNamed("bus_explation"));
  bubble->setFrame({0, 0, 187, 106});
  overlay->addSubview(bubble);

  auto text = std::make_shared<platform::ui::Label>();
  // At 15,15 and 150 by 60, the label stays inside the bubble image's 187 by 106.
  text->setFrame({15, 15, 150, 60});
  text->setBackgroundColor(platform::base::Color::clear());
  text->setTextColor(UICustomColor::hexStringToColor("747272", 1));
  text->setTextAlignment(platform::render::TextAlignment::Center);
  text->setNumberOfLines(2);
  text->setFont(platform::render::Font::system(15));
  text->setText(platform::ui::localized("Press collection box, delete unwanted sites"));
  overlay->addSubview(text);
  return overlay;
}

void BusCollectionOption::touchesBegan(const platform::ui::TouchSet&, const platform::ui::Event&) {
  // Taking itself off the superview is the only way it goes; nothing here hides it or puts it
  // back.
  removeFromSuperview();
}
