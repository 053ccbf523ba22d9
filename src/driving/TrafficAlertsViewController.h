#pragma once
// "Traffic alerts": the city service's traffic announcements, ten a page, in
// the order the server sends them. Each alert is a white card with a coloured
// type badge, its update time and its text. Pulling the list down reloads it
// from page 1; pulling it up past its end loads the next page.
//
// Requests are numbered (driving::AlertPaging): a pull down supersedes a
// request that is out, whose reply is then dropped; a pull up while a request
// is out is ignored. A failed page ("Network failure. Server connection
// lost.") or a refused one (the toast "No more.") takes the page number back.
// Replies reach a screen that is still alive only. Main thread only.
#include <memory>
#include <string>

#include "platform/base/record.h"
#include "platform/net/response.h"
#include "platform/ui/table_view.h"
#include "src/Utility/Customm/Widgets/BasicViewController.h"
#include "src/driving/TrafficRules.h"

class PullRefreshView;

class TrafficAlertsViewController : public BasicViewController,
                                    public platform::ui::TableViewDataSource,
                                    public platform::ui::TableViewDelegate {
 public:
  static constexpr const char* kClassName = "TrafficAlertsViewController";
  static constexpr const char* kPageSize = "10";

  // Loads its own interface file (the table).
  TrafficAlertsViewController();
  ~TrafficAlertsViewController() override;
  std::string className() const override { return kClassName; }

  void viewDidLoad() override;

  // The header's action: page 1 again, the list emptied first.
  void refreshAlerts();
  // The footer's action: the next page, unless a request is out.
  void loadMoreAlerts();

  // ---- what tests read ----
  std::shared_ptr<platform::ui::TableView> table() const { return m_pMainTable; }
  const std::vector<driving::TrafficAlert>& alerts() const { return m_pGovernmentAry; }
  int pageNum() const { return paging_.pageNum(); }
  bool isLoading() const { return paging_.isLoading(); }
  const std::shared_ptr<PullRefreshView>& header() const { return header_; }
  const std::shared_ptr<PullRefreshView>& footer() const { return footer_; }

  // ---- table ----
  int numberOfRowsInSection(platform::ui::TableView&, int section) override;
  std::shared_ptr<platform::ui::TableViewCell> cellForRowAtIndexPath(platform::ui::TableView&,
                                                                     const platform::ui::IndexPath&) override;
  double heightForRowAtIndexPath(platform::ui::TableView&, const platform::ui::IndexPath&) override;
  double heightForHeaderInSection(platform::ui::TableView&, int section) override;
  std::shared_ptr<platform::ui::View> viewForHeaderInSection(platform::ui::TableView&, int section) override;
  void scrollViewDidScroll(platform::ui::ScrollView&) override;
  void scrollViewWillEndDragging(platform::ui::ScrollView&, platform::base::Point velocity,
                                 platform::base::Point& targetContentOffset) override;
  void scrollViewDidEndDragging(platform::ui::ScrollView&, bool willDecelerate) override;

  // The alert text's height wrapped to the card (font 17, screen width − 40).
  static double textHeight(const std::string& text);

 private:
  void request(const driving::AlertPaging::Request& page);
  void handleReply(const driving::AlertPaging::Request& page, const platform::base::Record& reply,
                   const platform::net::Error& error);
  void finishReply();

  std::shared_ptr<platform::ui::TableView> m_pMainTable;
  std::vector<driving::TrafficAlert> m_pGovernmentAry;
  driving::AlertPaging paging_;
  std::shared_ptr<PullRefreshView> header_;
  std::shared_ptr<PullRefreshView> footer_;
};
