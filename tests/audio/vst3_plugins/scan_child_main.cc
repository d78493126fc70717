// The scanning child the host's tests start in place of the application:
// the same routine the application runs for "--vst-scan=<bundle>".
#include "audio/vst3/scanner.h"

int main(int argc, char** argv) {
  brv::vst::runScanChild(argc, argv);
  return 2;  // started without a bundle
}
