// The bare start of a program that links what bench_app_start links: it
// returns at once. The app's code and the benchmark library's are kept in the
// program (behind a branch never taken), so the loader maps, relocates and
// initialises the same libraries as for a real start; without a call into it
// the linker would leave the benchmark library out.
#include <benchmark/benchmark.h>

#include "simulator/sim_app.h"

int main(int argc, char** argv) {
  if (argc < 0) {
    benchmark::Initialize(&argc, argv);
    hesha::sim::SimApp app({});
    return app.start() ? 0 : 1;
  }
  return 0;
}
