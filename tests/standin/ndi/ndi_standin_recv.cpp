// ndi-standin-recv: lists the stand-in NDI sources or stores one picture.
//   ndi-standin-recv --list [--wait SECONDS]
//   ndi-standin-recv --source NAME --dump FILE [--wait SECONDS]
// --dump writes the first picture's rows without padding (UYVY: w*2 bytes
// a row) and prints "WxH FOURCC".
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "ndi_standin_tools.h"

using namespace brv::ndi;

// Polls the runtime until a source or a picture turns up or the deadline passes, and reports the
// result in its exit code. Listing uses a finder; dumping creates a receiver and captures until
// the first video frame, releasing other frames on the way. It exits with 0 on success, 1 when
// nothing came in time, 2 when the runtime does not start, 4 when the file cannot be opened and 64
// on wrong usage.
int main(int argc, char** argv) {
  std::string source, dump;
  bool list = false, unknown = false;
  double wait = 10;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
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
        "usage: ndi-standin-recv --list [--wait SECONDS]\n"
        "       ndi-standin-recv --source NAME --dump FILE [--wait SECONDS]\n",
        stderr);
    return 64;
  }
  if (!NDIlib_initialize()) return 2;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(wait);
  if (list) {
    find_create_t settings;
    find_instance_t finder = NDIlib_find_create_v2(&settings);
    std::uint32_t count = 0;
    const source_t* found = nullptr;
    // The body runs before the deadline is tested, so even a wait of 0 looks once.
    do {
      NDIlib_find_wait_for_sources(finder, 200);
      found = NDIlib_find_get_current_sources(finder, &count);
    } while (count == 0 && std::chrono::steady_clock::now() < deadline);
    // The names belong to the finder, so they are printed before it is destroyed.
    for (std::uint32_t i = 0; i < count; ++i) std::printf("%s\n", found[i].p_ndi_name);
    NDIlib_find_destroy(finder);
    return count ? 0 : 1;
  }
  recv_create_v3_t settings;
  settings.source_to_connect_to.p_ndi_name = source.c_str();
  recv_instance_t recv = NDIlib_recv_create_v3(&settings);
  while (std::chrono::steady_clock::now() < deadline) {
    video_frame_v2_t video;
    audio_frame_v3_t audio;
    metadata_frame_t meta;
    // Short captures let the deadline be checked often; errors and empty results simply lead to
    // another try.
    const frame_type_e type = NDIlib_recv_capture_v3(recv, &video, &audio, &meta, 100);
    if (type == frame_type_audio) NDIlib_recv_free_audio_v3(recv, &audio);
    if (type == frame_type_metadata) NDIlib_recv_free_metadata(recv, &meta);
    if (type != frame_type_video) continue;
    const int bpp = video.FourCC == kUyvy ? 2 : 4;
    FILE* out = std::fopen(dump.c_str(), "wb");
    if (!out) return 4;
    for (int y = 0; y < video.yres; ++y)
      std::fwrite(video.p_data + std::size_t(y) * video.line_stride_in_bytes, 1, std::size_t(video.xres) * bpp,
                  out);
    std::fclose(out);
    // The code's lowest byte is its first letter.
    const char cc[5] = {char(video.FourCC), char(video.FourCC >> 8), char(video.FourCC >> 16),
                        char(video.FourCC >> 24), 0};
    std::printf("%dx%d %s\n", video.xres, video.yres, cc);
    NDIlib_recv_free_video_v2(recv, &video);
    NDIlib_recv_destroy(recv);
    return 0;
  }
  NDIlib_recv_destroy(recv);
  return 1;
}
