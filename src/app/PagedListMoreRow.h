#pragma once
// The "more" row of the paged server lists (message box, favourites, and
// every later list that pages) and the paging state behind it (PageTickets:
// the page number, whether a page is on its way, a ticket per request that a
// reset makes stale), with the part of a page's reply that every list reads
// the same way (beginReply, noMoreRows).
//
// The row's texts are localisation keys: "Click or pull to load more" while
// idle, "Loading..." while a page it asked for loads, or a closing text after
// which it asks for nothing more. Main thread only.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/base/record.h"
#include "platform/net/response.h"
#include "src/Utility/Customm/Widgets/PageTickets.h"

namespace platform::ui {
class ScrollView;
class TableViewCell;
class ViewController;
}  // namespace platform::ui

class PagedListMoreRow {
 public:
  static constexpr const char* kReuseIdentifier = "MORE";
  static constexpr const char* kIdleText = "Click or pull to load more";
  static constexpr const char* kLoadingText = "Loading...";
  static constexpr const char* kNoMoreText = "No more.";
  static constexpr const char* kRowsPerPage = "10";
  // How far past the end of the content a drag must leave it to load more.
  static constexpr double kPullDistance = 50;

  using Ticket = PageTickets::Ticket;

  PagedListMoreRow();
  ~PagedListMoreRow();
  PagedListMoreRow(const PagedListMoreRow&) = delete;
  PagedListMoreRow& operator=(const PagedListMoreRow&) = delete;

  // The row's cell: plain, background RGB(244,244,244), centred system 14, no selection highlight.
  std::shared_ptr<platform::ui::TableViewCell> cell() const { return cell_; }
  // The key the row shows now.
  const std::string& text() const { return text_; }
  void setText(const std::string& key);

  // The page the next request asks for (counted from 1).
  int page() const { return tickets_.page(); }
  void setPage(int page) { tickets_.setPage(page); }
  bool isLoading() const { return tickets_.isLoading(); }
  // A closing text shows: taps and pulls load nothing more until a reset.
  bool isClosed() const { return closed_; }
  // The closing text (a key); the row keeps it until a reset.
  void close(const std::string& key);

  // Page 1, the idle text, nothing on its way; earlier tickets go stale.
  void reset();
  // A request for the page as it stands (first load, a new appearance);
  // nothing while a page is on its way.
  std::optional<Ticket> requestCurrentPage();
  // A load-more: nothing while a page is on its way or the list is closed;
  // otherwise the page number goes up by one and the row reads "Loading...".
  std::optional<Ticket> requestNextPage();
  // Whether a reply with this ticket still belongs to the list.
  bool isCurrent(const Ticket& ticket) const { return tickets_.isCurrent(ticket); }
  // The reply has come: nothing is on its way any more. False for a stale ticket (nothing changes).
  bool settle(const Ticket& ticket) { return tickets_.settle(ticket); }
  // A failed request: a raised page number goes back, the row invites loading again.
  void rollBack(const Ticket& ticket);

  // ---- a page's reply ----

  enum class Reply { Stale, Failed, LoginLapsed, Arrived };
  // The prelude of every page's reply, in this order:
  //  - a reply meant for the list as it was (a stale ticket): Stale, nothing changes;
  //  - a failed request: the page number goes back and the network alert
  //    shows (not for a cancellation): Failed;
  //  - a lapsed login: the page number goes back and the logged-out prompt
  //    shows over screen (Cancel leaves it): LoginLapsed;
  //  - otherwise the request is settled: Arrived, and the screen reads its rows.
  Reply beginReply(const Ticket& ticket, const platform::base::Record& reply, const platform::net::Error& error,
                   const std::shared_ptr<platform::ui::ViewController>& screen);
  // A page that brought rows: when the server has said it was the last (it
  // held fewer rows than asked, or the pages so far reach the total the
  // server gave) the row closes with "No more."; otherwise it invites
  // loading the next page (a list closed before opens again).
  void pageArrived(std::size_t rows, std::optional<std::int64_t> total);
  // Whether a page of that many rows is the last one the server has.
  bool isLastPage(std::size_t rows, std::optional<std::int64_t> total) const;
  // A page that brought no rows: the page number goes back, so the next
  // load asks for that page again. With no closing key "No more." shows
  // over screen for a moment and the row invites loading again; with one,
  // the row closes with that text.
  void noMoreRows(platform::ui::ViewController& screen, const std::string& closingKey = "");

  // Whether a drag that has just ended leaves the content pulled more than
  // kPullDistance points past its end (the offset is measured from the top:
  // past content height - view height + 50 when the content is taller than
  // the view, else past 50).
  static bool isPulledPastEnd(const platform::ui::ScrollView& view);

 private:
  std::shared_ptr<platform::ui::TableViewCell> cell_;
  std::string text_;
  PageTickets tickets_;
  bool closed_ = false;
};
