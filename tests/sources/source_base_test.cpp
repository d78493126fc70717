// What every source has: the audio ring it installs and the defaults of the
// operations a simple source does not override.
#include <gtest/gtest.h>

#include "engine/mix/audio_types.h"
#include "engine/sources/source.h"
#include "sources/still/message_source.h"
#include "sources_test_support.h"

namespace brv {
namespace {

TEST(SourceAudioRing, ChannelsClampedAndSameCountKeepsTheRing) {
  struct Case {
    int channels;
    int expected;
  };
  for (const Case c : {Case{0, 1}, Case{-3, 1}, Case{2, 2}, Case{100, 64}}) {
    Source source(test::inputOfType("Video"));
    source.ensureAudioRing(c.channels, 96000);
    std::shared_ptr<AudioRing> ring = source.audioRing.load();
    ASSERT_TRUE(ring);
    EXPECT_EQ(ring->channels(), c.expected);
    EXPECT_EQ(ring->capacity(), 96001u);
  }

  Source source(test::inputOfType("Video"));
  source.ensureAudioRing(2, 96000);
  const std::shared_ptr<AudioRing> first = source.audioRing.load();
  source.ensureAudioRing(2, 48000);  // another capacity: the ring stays
  EXPECT_EQ(source.audioRing.load(), first);
  source.ensureAudioRing(6, 48000);
  const std::shared_ptr<AudioRing> second = source.audioRing.load();
  EXPECT_NE(second, first);
  EXPECT_EQ(second->channels(), 6);
  EXPECT_EQ(second->capacity(), 48001u);
  EXPECT_EQ(first.use_count(), 1);  // the old ring lives only where it is still held
}

TEST(SourceDefaults, AMessageSourceAnswersTheDefaults) {
  MessageSource source(test::inputOfType("Zoom"), "Zoom", "not connected");
  EXPECT_EQ(source.droppedFrames(), -1);
  EXPECT_EQ(source.queueDropped(), -1);
  Source::NetStats net;
  EXPECT_FALSE(source.netStats(net));
  EXPECT_EQ(net.mbps, -1);
  FillKeyStats fillKey;
  EXPECT_FALSE(source.fillKeyStats(fillKey));
  EXPECT_EQ(source.itemCount(), 0);
  const SlideSet slides = source.slides();
  EXPECT_TRUE(slides.images.isEmpty());
  EXPECT_TRUE(slides.document.isEmpty());
  EXPECT_FALSE(source.live());
  EXPECT_FALSE(source.audioRing.load());
  EXPECT_EQ(source.feed->counter, 1);  // published once, when made
}

}  // namespace
}  // namespace brv
