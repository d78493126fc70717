#include <gtest/gtest.h>

#include "outputs/netvideo/common/frame_limits.h"

using namespace brv::netin;

// Pictures up to the largest output size are taken either way round; past
// it, or spanning more than its bytes, they are refused before any read.
TEST(NetworkFrameLimits, Pictures) {
  struct Case {
    std::int64_t w, h, bytes;
    bool taken;
  } cases[] = {
      {1920, 1080, 1920 * 2 * 1080, true},
      {7680, 4320, 7680ll * 4320 * 4, true},
      {4320, 7680, 4320ll * 7680 * 2, true},
      {8192, 8192, 8192ll * 8192 * 2, false},
      {7681, 16, 7681 * 2 * 16, false},
      {7680, 4321, 7680ll * 4321 * 2, false},
      {64, 36, kMaxPictureBytes + 1, false},  // a stride far past its row
      {0, 1080, 0, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(pictureRefusal(c.w, c.h, c.bytes).empty(), c.taken)
        << c.w << "x" << c.h << " " << c.bytes;
}

// Sound between 8 kHz and 192 kHz, at most a second of it per block.
TEST(NetworkFrameLimits, Sound) {
  struct Case {
    std::int64_t rate, channels, samples;
    bool taken;
  } cases[] = {
      {48000, 2, 480, true},   {44100, 1, 44100, true},  {8000, 64, 1, true},
      {192000, 2, 4096, true}, {1, 2, 3000, false},      {7999, 2, 480, false},
      {192001, 2, 480, false}, {48000, 2, 48001, false}, {48000, 0, 480, false},
      {48000, 65, 480, false}, {48000, 2, 0, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(soundRefusal(c.rate, c.channels, c.samples).empty(), c.taken)
        << c.rate << " Hz, " << c.channels << " channels, " << c.samples << " samples";
}
