#pragma once
// The violations of one vehicle in a period, ten a page, from the user
// server's dispatch method. One page shows at a time (the one loaded last);
// a drag past the end asks for the next. A page with no rows takes the page
// number back ("No more."), as does a failed request; a load-more while a
// request is out is ignored; a cancelled request (the screen popped) shows
// nothing. Main thread only.
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "platform/base/record.h"
#include "platform/net/response.h"
#include "platform/ui/table_view.h"
#include "src/Utility/Customm/Widgets/BasicViewController.h"
#include "src/app/PagedListMoreRow.h"
#include "src/driving/DrivingValues.h"

class WaitOverlay;

class QueriesDetailListViewController : public BasicViewController,
                                        public platform::ui::TableViewDataSource,
                                        public platform::ui::TableViewDelegate {
 public:
  static constexpr const char* kClassName = "QueriesDetailListViewController";
  static constexpr const char* kIdleText = "Pull to load more";
  QueriesDetailListViewController();
  ~QueriesDetailListViewController() override;
  std::string className() const override { return kClassName; }

  void viewDidLoad() override;

  void setM_pCarMsgDic(const platform::base::Record& vehicle) { m_pCarMsgDic = vehicle; }
  void setStartDateStr(const std::string& date) { startDateStr = date; }
  void setEndDateStr(const std::string& date) { endDateStr = date; }
  // The query's parameters for a page.
  platform::base::Record queryFor(int page) const;
  void getIllegalListData();
  void loadMore();

  const std::vector<carowner::Violation>& violations() const { return m_pIllegalMsgAry; }
  const PagedListMoreRow& moreRow() const { return *moreCell; }
  std::shared_ptr<platform::ui::TableView> table() const { return m_pDetailsTable; }

  int numberOfSectionsInTableView(platform::ui::TableView&) override;
  int numberOfRowsInSection(platform::ui::TableView&, int) override { return 1; }
  std::shared_ptr<platform::ui::TableViewCell> cellForRowAtIndexPath(platform::ui::TableView&,
                                                                     const platform::ui::IndexPath&) override;
  double heightForRowAtIndexPath(platform::ui::TableView&, const platform::ui::IndexPath&) override;
  double heightForHeaderInSection(platform::ui::TableView&, int) override { return 20; }
  double heightForFooterInSection(platform::ui::TableView&, int) override { return 0; }
  void scrollViewDidEndDragging(platform::ui::ScrollView&, bool willDecelerate) override;

 private:
  using Ticket = PagedListMoreRow::Ticket;
  void send(std::optional<Ticket> ticket);
  void replied(const Ticket& ticket, const platform::base::Record& reply, const platform::net::Error& error);

  platform::base::Record m_pCarMsgDic = platform::base::Record::object();
  std::string startDateStr;
  std::string endDateStr;
  std::vector<carowner::Violation> m_pIllegalMsgAry;
  int totalNum = 0;
  std::unique_ptr<PagedListMoreRow> moreCell;
  std::shared_ptr<platform::ui::TableView> m_pDetailsTable;
  std::unique_ptr<WaitOverlay> m_pProgressHUD;
};
