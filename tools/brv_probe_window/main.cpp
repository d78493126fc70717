// brv-probe-window: shows one window of four coloured quadrants until it is
// ended, for checking window capture from outside.
//
//   brv-probe-window [--title Probe] [--class BrvProbe] [--geometry 400x300+1200+100]
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>

#include "probe_window.h"

namespace {
volatile std::sig_atomic_t stopRequested = 0;
}

int main(int argc, char** argv) {
  std::string title = "Probe", cls = "BrvProbe";
  int w = 400, h = 300, x = 1200, y = 100;
  for (int i = 1; i + 1 < argc; i += 2) {
    if (!std::strcmp(argv[i], "--title")) title = argv[i + 1];
    else if (!std::strcmp(argv[i], "--class")) cls = argv[i + 1];
    else if (!std::strcmp(argv[i], "--geometry")) std::sscanf(argv[i + 1], "%dx%d+%d+%d", &w, &h, &x, &y);
  }
  std::signal(SIGTERM, [](int) { stopRequested = 1; });
  std::signal(SIGINT, [](int) { stopRequested = 1; });
  brv::probe::ProbeWindow window(title, cls, x, y, w, h);
  if (!window.ok()) {
    std::fprintf(stderr, "brv-probe-window: cannot reach the X display\n");
    return 1;
  }
  window.sync();
  std::printf("window %u\n", window.id());
  std::fflush(stdout);
  while (!stopRequested) usleep(50000);
  return 0;
}
