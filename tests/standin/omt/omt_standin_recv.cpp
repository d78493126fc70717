// omt-standin-recv: lists the stand-in OMT sources or stores one picture.
//   omt-standin-recv --list [--wait SECONDS]
//   omt-standin-recv --source ADDRESS --dump FILE [--wait SECONDS]
// --dump writes the first picture's rows without padding and prints
// "WxH CODEC FLAGS".
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "omt_standin_tools.h"

using namespace brv::omt;

int main(int argc, char** argv) {
  std::string source, dump;
  bool list = false, unknown = false;
  double wait = 10;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    // A flag given last has no value, so its argument reads as "". A trailing --source or --dump
    // then ends in the usage text, and a trailing --wait becomes 0 seconds.
    const char* next = i + 1 < argc ? argv[i + 1] : "";
    if (a == "--list") list = true;
    else if (a == "--source") source = next, ++i;
    else if (a == "--dump") dump = next, ++i;
    else if (a == "--wait") wait = std::atof(next), ++i;
    else
      unknown = true;
  }
  if (unknown || (!list && (source.empty() || dump.empty()))) {
    std::fputs(
        "usage: omt-standin-recv --list [--wait SECONDS]\n"
        "       omt-standin-recv --source ADDRESS --dump FILE [--wait SECONDS]\n",
        stderr);
    return 64;
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(wait);
  if (list) {
    std::int32_t count = 0;
    const char** found = nullptr;
    // The deadline is tested after the query, so even --wait 0 asks discovery once. The first
    // non-empty answer ends the wait.
    while (true) {
      found = omt_discovery_getaddresses(&count);
      if (count > 0 || std::chrono::steady_clock::now() >= deadline) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    for (std::int32_t i = 0; found && i < count; ++i)
      if (found[i]) std::printf("%s\n", found[i]);
    return count ? 0 : 1;
  }
  receive_t recv = omt_receive_create(source.c_str(), kTypeVideo, 1, 0);
  // Here the deadline is tested before each receive, so --wait 0 stores nothing and exits with 1.
  // The 100 passed to omt_receive is no overall limit; this loop is.
  while (recv && std::chrono::steady_clock::now() < deadline) {
    MediaFrame* f = omt_receive(recv, kTypeVideo, 100);
    if (!f || f->type != kTypeVideo || !f->data) continue;
    const int bpp = f->codec == kUyvy || f->codec == kUyva ? 2 : 4;
    // A frame without a positive stride is taken as tightly packed: 1920 pixels at 2 bytes give
    // 3840 bytes per row. Only width * bpp bytes of each row are written.
    const int stride = f->stride > 0 ? f->stride : f->width * bpp;
    FILE* out = std::fopen(dump.c_str(), "wb");
    if (!out) return 4;
    for (int y = 0; y < f->height; ++y)
      std::fwrite(static_cast<const std::uint8_t*>(f->data) + std::size_t(y) * stride, 1,
                  std::size_t(f->width) * bpp, out);
    std::fclose(out);
    // The codec number holds four characters, lowest byte first: 0x59565955 prints as "UYVY".
    const char cc[5] = {char(f->codec), char(f->codec >> 8), char(f->codec >> 16), char(f->codec >> 24), 0};
    std::printf("%dx%d %s %d\n", f->width, f->height, cc, f->flags);
    omt_receive_destroy(recv);
    return 0;
  }
  if (recv) omt_receive_destroy(recv);
  return 1;
}
