// ndi-standin-send: publishes a test picture (one colour or four quadrants)
// and optionally a sine tone through the stand-in NDI runtime until killed.
//   ndi-standin-send [--name N] [--quadrants | --colour R,G,B] [--tone HZ]
//                    [--size WxH] [--fourcc UYVY|BGRA]
// Prints the full source name once it is announced.
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "ndi_standin_tools.h"
#include "standin_wire.h"

using namespace brv::ndi;

namespace {

// Draws one picture in memory, then sends it thirty times a second, each time followed by a block
// of sound if a tone was asked for. Colours are given as RGB and either stored directly as BGRA or
// converted to UYVY, where two neighbouring pixels share their chroma. The picture and sound
// buffers are allocated once, and the frame structures point into them, so they must not be
// resized once the loop runs.
struct Rgb {
  int r, g, b;
};

// BT.709 limited range for HD, BT.601 below 720 lines.
void toYuv(Rgb c, bool hd, int& y, int& u, int& v) {
  // Pure red gives Y 63, U 102, V 240 with the HD weights and Y 81, U 90, V 240 with the others.
  const double kr = hd ? 0.2126 : 0.299, kb = hd ? 0.0722 : 0.114, kg = 1 - kr - kb;
  const double r = c.r / 255.0, g = c.g / 255.0, b = c.b / 255.0;
  const double Y = kr * r + kg * g + kb * b;
  y = int(std::lround(16 + 219 * Y));
  // Dividing by 2 * (1 - kb) brings the difference into -0.5 to 0.5, so U runs from 16 to 240; V
  // works the same way with kr.
  u = int(std::lround(128 + 224 * (b - Y) / (2 * (1 - kb))));
  v = int(std::lround(128 + 224 * (r - Y) / (2 * (1 - kr))));
}

Rgb colourAt(bool quadrants, Rgb flat, int x, int y, int w, int h) {
  if (!quadrants) return flat;
  // The middle column and row belong to the right and bottom: at 1920x1080 these start at x 960
  // and y 540.
  const bool right = x >= w / 2, bottom = y >= h / 2;
  if (!right && !bottom) return {255, 0, 0};
  if (right && !bottom) return {0, 255, 0};
  if (!right && bottom) return {0, 0, 255};
  return {255, 255, 255};
}

}  // namespace

int main(int argc, char** argv) {
  std::string name = "Stand-in", fourcc = "UYVY";
  bool quadrants = false;
  Rgb flat{255, 0, 0};
  double tone = 0;
  int w = 1920, h = 1080;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    const char* next = i + 1 < argc ? argv[i + 1] : "";
    if (a == "--name") name = next, ++i;
    else if (a == "--quadrants") quadrants = true;
    else if (a == "--colour") std::sscanf(next, "%d,%d,%d", &flat.r, &flat.g, &flat.b), ++i;
    else if (a == "--tone") tone = std::atof(next), ++i;
    else if (a == "--size") std::sscanf(next, "%dx%d", &w, &h), ++i;
    else if (a == "--fourcc") fourcc = next, ++i;
    else {
      std::fprintf(stderr,
                   "usage: ndi-standin-send [--name N] [--quadrants | --colour R,G,B] [--tone HZ] "
                   "[--size WxH] "
                   "[--fourcc UYVY|BGRA]\n");
      return 2;
    }
    // An option at the end of the line without its value has moved i up to argc: with "--name" as
    // the sole argument, i goes from 1 to 2 and argc is 2.
    if (i >= argc) {
      std::fprintf(stderr, "ndi-standin-send: %s needs a value\n", a.c_str());
      return 2;
    }
  }
  if (!NDIlib_initialize()) return 2;
  send_create_t settings;
  settings.p_ndi_name = name.c_str();
  send_instance_t sender = NDIlib_send_create(&settings);
  if (!sender) return 3;
  // Builds the same full name as NDIlib_send_create, which is the one a receiver must ask for. The
  // flush gets it to a reader on a pipe at once, as the loop below never ends.
  std::printf("%s (%s)\n", brv::standin::hostName().c_str(), name.c_str());
  std::fflush(stdout);

  const bool bgra = fourcc == "BGRA";
  const int stride = bgra ? w * 4 : w * 2;
  std::vector<std::uint8_t> picture(std::size_t(stride) * h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; x += 2) {
      std::uint8_t* p = picture.data() + std::size_t(y) * stride;
      // Taken at the left pixel of each pair and used for both.
      const Rgb c = colourAt(quadrants, flat, x, y, w, h);
      if (bgra) {
        for (int k = 0; k < 2; ++k) {
          p[(x + k) * 4] = std::uint8_t(c.b), p[(x + k) * 4 + 1] = std::uint8_t(c.g);
          p[(x + k) * 4 + 2] = std::uint8_t(c.r), p[(x + k) * 4 + 3] = 255;
        }
      } else {
        int Y, U, V;
        toYuv(c, h >= 720, Y, U, V);
        // As x is even, each pair fills four bytes from x * 2: x = 4 writes bytes 8 to 11 as U, Y,
        // V, Y.
        p[x * 2] = std::uint8_t(U), p[x * 2 + 1] = std::uint8_t(Y);
        p[x * 2 + 2] = std::uint8_t(V), p[x * 2 + 3] = std::uint8_t(Y);
      }
    }
  video_frame_v2_t video;
  video.xres = w;
  video.yres = h;
  video.FourCC = bgra ? kBgra : kUyvy;
  video.frame_format_type = frame_format_type_progressive;
  video.line_stride_in_bytes = stride;
  video.p_data = picture.data();

  const int samples = 1600;  // one frame's worth at 30 fps
  // The channels lie one after the other, not interleaved: samples 0 to 1599 are the first and
  // 1600 to 3199 the second.
  std::vector<float> sound(std::size_t(samples) * 2);
  audio_frame_v3_t audio;
  audio.sample_rate = 48000;
  audio.no_channels = 2;
  audio.no_samples = samples;
  audio.channel_stride_in_bytes = samples * 4;
  audio.p_data = reinterpret_cast<std::uint8_t*>(sound.data());
  // Carried over from block to block so that the sine continues without a jump.
  double phase = 0;

  auto next = std::chrono::steady_clock::now();
  for (;;) {
    NDIlib_send_send_video_v2(sender, &video);
    if (tone > 0) {
      for (int i = 0; i < samples; ++i) {
        const float s = float(0.5 * std::sin(phase));
        sound[std::size_t(i)] = s;
        sound[std::size_t(samples + i)] = s;
        phase += 2 * M_PI * tone / 48000;
      }
      NDIlib_send_send_audio_v3(sender, &audio);
    }
    // Counting from the previous due time, not from now, keeps the time spent sending from adding
    // up.
    next += std::chrono::microseconds(1000000 / 30);
    std::this_thread::sleep_until(next);
  }
}
