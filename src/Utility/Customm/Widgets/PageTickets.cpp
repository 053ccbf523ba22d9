#include "src/Utility/Customm/Widgets/PageTickets.h"

void PageTickets::reset() {
  ++generation_;
  inFlight_.reset();
  page_ = 1;
}

std::optional<PageTickets::Ticket> PageTickets::requestCurrentPage() {
  if (inFlight_) return std::nullopt;
  inFlight_ = Ticket{generation_, page_, false};
  return inFlight_;
}

std::optional<PageTickets::Ticket> PageTickets::requestNextPage() {
  if (inFlight_) return std::nullopt;
  ++page_;
  inFlight_ = Ticket{generation_, page_, true};
  return inFlight_;
}

bool PageTickets::settle(const Ticket& ticket) {
  if (!isCurrent(ticket)) return false;
  inFlight_.reset();
  return true;
}

bool PageTickets::rollBack(const Ticket& ticket) {
  if (!isCurrent(ticket)) return false;
  inFlight_.reset();
  // Only the page this request raised goes back: a later change of the page
  // number (an empty page) has already been made by then.
  if (ticket.raised && page_ == ticket.page) --page_;
  return true;
}
