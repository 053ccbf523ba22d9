// The paging tickets every paged list uses: one page on its way at a time,
// which page a request asks for, what a failure takes back, and replies for a
// list that was reset are stale.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "src/Utility/Customm/Widgets/PageTickets.h"

namespace {

enum class Op { Current, Next, Settle, Fail, FailStale, Reset, EmptyPage };

struct Step {
  Op op;
  // Current and Next: the page asked for, 0 when no ticket is given.
  // Settle, Fail, FailStale: whether the ticket still counted.
  int expect = 0;
};

struct Case {
  const char* name;
  std::vector<Step> steps;
  int page;
  bool loading;
};

TEST(PageTicketsTest, PagesAskedAndTakenBackAcrossRequestsFailuresAndResets) {
  const Case cases[] = {
      {"a load-more raises the page and its failure takes it back",
       {{Op::Current, 1}, {Op::Settle, 1}, {Op::Next, 2}, {Op::Fail, 1}, {Op::Next, 2}, {Op::Settle, 1}},
       2,
       false},
      {"one page on its way at a time",
       {{Op::Current, 1}, {Op::Next, 0}, {Op::Current, 0}, {Op::Settle, 1}, {Op::Next, 2}},
       2,
       true},
      {"a failed request for the page as it stands keeps the page",
       {{Op::Current, 1}, {Op::Settle, 1}, {Op::Next, 2}, {Op::Settle, 1}, {Op::Current, 2}, {Op::Fail, 1}},
       2,
       false},
      {"a reset makes the ticket on its way stale",
       {{Op::Current, 1}, {Op::Settle, 1}, {Op::Next, 2}, {Op::Reset}, {Op::Current, 1}, {Op::FailStale, 0}},
       1,
       true},
      {"only the page a request raised goes back",
       {{Op::Current, 1}, {Op::Settle, 1}, {Op::Next, 2}, {Op::EmptyPage}, {Op::Fail, 1}},
       1,
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PageTickets tickets;
    std::optional<PageTickets::Ticket> last, previous;
    for (size_t i = 0; i < c.steps.size(); ++i) {
      SCOPED_TRACE("step " + std::to_string(i));
      const Step& s = c.steps[i];
      switch (s.op) {
        case Op::Current:
        case Op::Next: {
          auto ticket = s.op == Op::Current ? tickets.requestCurrentPage() : tickets.requestNextPage();
          EXPECT_EQ(ticket ? ticket->page : 0, s.expect);
          if (ticket) {
            previous = last;
            last = ticket;
          }
          break;
        }
        case Op::Settle:
          EXPECT_EQ(tickets.settle(*last), bool(s.expect));
          break;
        case Op::Fail:
          EXPECT_EQ(tickets.rollBack(*last), bool(s.expect));
          break;
        case Op::FailStale:
          EXPECT_FALSE(tickets.isCurrent(*previous));
          EXPECT_EQ(tickets.rollBack(*previous), bool(s.expect));
          break;
        case Op::Reset:
          tickets.reset();
          break;
        case Op::EmptyPage:
          tickets.setPage(tickets.page() - 1);
          break;
      }
    }
    EXPECT_EQ(tickets.page(), c.page);
    EXPECT_EQ(tickets.isLoading(), c.loading);
  }
}

}  // namespace
