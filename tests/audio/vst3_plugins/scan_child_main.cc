// The scanning child the host's tests start in place of the application:
// the same routine the application runs for "--vst-scan=<bundle>".
#include <cstdio>

#include "audio/vst3/scanner.h"

int main(int argc, char** argv) {
  brv::vst::runScanChild(argc, argv);
  // Started without a bundle.
  std::fputs("usage: brv_vst3_scan_child --vst-scan=BUNDLE.vst3\n", stderr);
  return 2;
}
