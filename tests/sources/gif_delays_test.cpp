// The delays a GIF file states, read from its own blocks.
#include <gtest/gtest.h>

#include "sources/still/gif_delays.h"
#include "test_support.h"

namespace brv {
namespace {

TEST(GifDelays, AsWrittenAndNothingForDamagedFiles) {
  const QByteArray gif = test::readFile(test::dataPath("three_frames_no_delay.gif"));
  ASSERT_FALSE(gif.isEmpty());
  EXPECT_EQ(gifFrameDelays(gif), (QList<std::int32_t>{0, 0, 0}));

  QByteArray slow = gif;
  slow.replace(QByteArray("\x21\xf9\x04\x00\x00\x00", 6),
               QByteArray("\x21\xf9\x04\x00\x07\x00", 6));
  EXPECT_EQ(gifFrameDelays(slow), (QList<std::int32_t>{70, 70, 70}));

  EXPECT_TRUE(gifFrameDelays(gif.left(gif.size() - 12)).isEmpty());  // cut short
  EXPECT_TRUE(gifFrameDelays(QByteArray("GIF89a")).isEmpty());
  EXPECT_TRUE(gifFrameDelays(QByteArray("\x89PNG\r\n\x1a\n", 8)).isEmpty());
}

}  // namespace
}  // namespace brv
