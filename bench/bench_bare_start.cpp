// The bare start of a program that links what bench_app_start links: it
// returns at once. The app's code is kept in the program (behind a branch
// never taken) so the loader maps and initialises as much as for a real start.
#include "simulator/sim_app.h"

int main(int argc, char**) {
  if (argc < 0) {
    hesha::sim::SimApp app({});
    return app.start() ? 0 : 1;
  }
  return 0;
}
