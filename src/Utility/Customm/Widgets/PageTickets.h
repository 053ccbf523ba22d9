#pragma once
// The paging state of a list that a server sends a page at a time: the page
// number the next request asks for, whether a page is on its way, and a
// ticket per request that tells a late reply from a current one.
//
// A reset (a pull down, a tab switch, a fresh first page) makes every
// earlier ticket stale, so a reply meant for the list as it was is
// recognised and dropped instead of landing in the new one. Only one page is
// on its way at a time: asking for another while one loads gives no ticket.
// The more row of the paged lists (PagedListMoreRow) and the traffic alerts'
// pull-to-load (driving::AlertPaging) both page with it. Main thread only.
#include <cstdint>
#include <optional>

class PageTickets {
 public:
  // One request of a page: which list state it belongs to, the page it asks
  // for, and whether asking raised the page number (a load-more).
  struct Ticket {
    uint64_t generation = 0;
    int page = 1;
    bool raised = false;
  };

  // The page the last request asked for (counted from 1; 0 once a first page
  // has been taken back, so that the next load-more asks for page 1).
  int page() const { return page_; }
  void setPage(int page) { page_ = page; }
  bool isLoading() const { return inFlight_.has_value(); }

  // Page 1, nothing on its way; earlier tickets go stale.
  void reset();
  // A request for the page as it stands; nothing while a page is on its way.
  std::optional<Ticket> requestCurrentPage();
  // A request for the page after it; nothing while a page is on its way.
  std::optional<Ticket> requestNextPage();
  // Whether a reply with this ticket still belongs to the list.
  bool isCurrent(const Ticket& ticket) const { return ticket.generation == generation_; }
  // The reply has come: nothing is on its way any more. False for a stale
  // ticket (nothing changes).
  bool settle(const Ticket& ticket);
  // A failed request: nothing is on its way any more, and the page number
  // this request raised goes back. False for a stale ticket (nothing changes).
  bool rollBack(const Ticket& ticket);

 private:
  int page_ = 1;
  uint64_t generation_ = 0;
  std::optional<Ticket> inFlight_;
};
