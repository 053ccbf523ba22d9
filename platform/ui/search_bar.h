#pragma once
// A search field with an optional Cancel button beside it. Typing reports
// every change of the text, the keyboard's search key reports a search, and
// Cancel reports itself; setting the text in code tells nobody. The delegate
// is weak; everything runs on the main thread.
#include <memory>
#include <string>

#include "platform/ui/view.h"

namespace platform::ui {

class Button;
class SearchBar;
class TextField;

class SearchBarDelegate {
 public:
  virtual ~SearchBarDelegate() = default;
  virtual void searchBarTextDidChange(SearchBar&, const std::string& /*text*/) {}
  virtual void searchBarSearchButtonClicked(SearchBar&) {}
  virtual void searchBarCancelButtonClicked(SearchBar&) {}
};

class SearchBar : public View {
 public:
  SearchBar();
  std::string className() const override { return "SearchBar"; }

  const std::string& text() const;
  void setText(const std::string& text);
  void setPlaceholder(const std::string& placeholder);
  bool showsCancelButton() const { return showsCancel_; }
  void setShowsCancelButton(bool shows);
  std::shared_ptr<SearchBarDelegate> delegate() const { return delegate_.lock(); }
  void setDelegate(std::weak_ptr<SearchBarDelegate> delegate) { delegate_ = std::move(delegate); }

  // The parts, for layout and tests.
  std::shared_ptr<TextField> textField() const;
  std::shared_ptr<Button> cancelButton() const;
  // Puts the keyboard away.
  bool resignFirstResponder() override;

  void layoutSubviews() override;
  PropertyResult applyProperty(const std::string& key, const platform::base::Record& value) override;

 private:
  void ensureParts() const;

  std::shared_ptr<TextField> field_;
  std::shared_ptr<Button> cancel_;
  bool showsCancel_ = true;
  std::weak_ptr<SearchBarDelegate> delegate_;
};

}  // namespace platform::ui
