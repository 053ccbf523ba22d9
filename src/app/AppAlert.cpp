/*
 * Shows a modal alert built from localisation keys. The first button text becomes the cancel
 * button, and the rest become other buttons at indexes 1 and up. When a handler is given, it gets
 * the pressed index. The alert is returned, so the caller can keep or inspect it.
 */
#include "src/app/AppAlert.h"

#include "platform/ui/alert_view.h"
#include "platform/ui/localization.h"

std::shared_ptr<platform::ui::AlertView> AppAlert::show(const std::string& title, const std::string& message,
                                                        const std::vector<std::string>& buttons, int tag,
                                                        std::function<void(int buttonIndex)> handler) {
  using platform::ui::localized;
  std::vector<std::string> others;
  // Buttons from the second onward are localised in order and become the alert's other buttons.
  for (size_t i = 1; i < buttons.size(); ++i) others.push_back(localized(buttons[i]));
  auto alert = std::make_shared<platform::ui::AlertView>(localized(title), localized(message),
                                                         std::weak_ptr<platform::ui::AlertViewDelegate>{},
                                                         buttons.empty() ? "" : localized(buttons[0]), others);
  alert->setTag(tag);
  // The wrapper drops the AlertView argument and passes only the index. With no handler, presses
  // go unreported.
  if (handler) alert->setHandler([handler = std::move(handler)](platform::ui::AlertView&, int index) { handler(index); });
  alert->show();
  return alert;
}
