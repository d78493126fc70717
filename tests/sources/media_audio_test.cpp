// Audio of media files: the channel rules, the gathering of several tracks,
// and the hand-off into the ring in step with the clock.
#include <gtest/gtest.h>

#include "engine/mix/audio_types.h"
#include "media_test_support.h"
#include "sources/media/media_source.h"
#include "sources/media/track_mixer.h"
#include "sources_test_support.h"

namespace brv {
namespace {

// The first argument is a track's own channel count. Mono widens to stereo, and with the second
// argument true six channels come down to two.
TEST(MediaAudioTracks, ChannelRules) {
  EXPECT_EQ(mainTrackChannels(1, false), 2);
  EXPECT_EQ(mainTrackChannels(2, false), 2);
  EXPECT_EQ(mainTrackChannels(6, false), 6);
  EXPECT_EQ(mainTrackChannels(6, true), 2);
  // The main track is capped at 64 channels, so 70 is cut rather than refused.
  EXPECT_EQ(mainTrackChannels(70, false), 64);
  EXPECT_EQ(extraTrackChannels(1), 2);
  EXPECT_EQ(extraTrackChannels(8), 8);
  // The limit of 64 covers all tracks together: 8 on top of 56 just fits, 8 on top of 57 would
  // make 65.
  EXPECT_TRUE(extraTrackFits(8, 56));
  EXPECT_FALSE(extraTrackFits(8, 57));
}

// The extra tracks follow the main one inside a frame, so the ring needs 2 + 2 + 2 = 6 channels.
TEST(MediaAudioTracks, TracksSitSideBySideAndASilentTrackStopsHoldingBack) {
  TrackMixer mixer;
  mixer.reset(2, {2, 2});
  EXPECT_EQ(mixer.ringChannels(), 6);
  // Samples are interleaved: 100 stereo frames for the main track and 60 for the others, with a
  // different value so their place in the output can be told.
  std::vector<float> main(2 * 100, 1.0f), second(2 * 60, 2.0f);
  mixer.addMain(main.data(), 100, 0);
  std::vector<float> chunk;
  std::int64_t time = 0;
  EXPECT_FALSE(mixer.mix(chunk, time)) << "the other tracks have nothing yet";
  mixer.addExtra(0, second.data(), 60);
  mixer.addExtra(1, second.data(), 60);
  ASSERT_TRUE(mixer.mix(chunk, time));
  // The shortest track sets the length: 60 frames go out and 40 of the main track stay behind for
  // the next call.
  EXPECT_EQ(chunk.size(), 60u * 6);
  EXPECT_EQ(time, 0);
  EXPECT_EQ(chunk[0], 1.0f);
  // Within a frame, samples 0 and 1 are the main track, 2 and 3 the first extra, 4 and 5 the
  // second.
  EXPECT_EQ(chunk[2], 2.0f);
  EXPECT_EQ(chunk[5], 2.0f);

  // 24,000 frames of the main track waiting: empty tracks stay silent.
  std::vector<float> lots(2 * TrackMixer::kMainLead, 1.0f);
  mixer.addMain(lots.data(), TrackMixer::kMainLead, 1000);
  ASSERT_TRUE(mixer.mix(chunk, time));
  EXPECT_EQ(chunk.size(), static_cast<std::size_t>(40 + TrackMixer::kMainLead) * 6);
  // The 1000 given with the second block does not show here, because the 40 older frames still
  // lead the queue and their time counts on from 0.
  EXPECT_EQ(time, 60 * 1000000 / kAudioRate) << "the main track's time advanced by what was used";
  // Frame 100, first channel of the first extra track: silence was filled in for it.
  EXPECT_EQ(chunk[6 * 100 + 2], 0.0f);
}

// Member order matters: the source is built from the input, and the ring is taken from the source.
struct HandOffFixture {
  std::int64_t now = 0;
  InputState input = test::inputOfType("Video");
  MediaSource source{input, MediaOptions{}};
  std::shared_ptr<AudioRing> ring = source.audioRing.load();

  HandOffFixture() {
    // The callback holds the fixture's address, so a fixture has to stay where it was built.
    source.nowUs = [this] { return now; };
    source.hasVideo = false;  // audio alone releases the clock
  }
  void chunk(std::int64_t timeUs, int frames) {
    source.queueAudioChunk(std::vector<float>(static_cast<std::size_t>(frames) * 2, 0.5f), timeUs,
                           source.generation());
  }
};

TEST(MediaAudioHandOff, LateAudioLosesWhatIsPastAndOldChunksAreDropped) {
  HandOffFixture f;
  f.source.play();
  f.chunk(0, 4800);  // 100 ms, releases the clock at now = 0
  f.chunk(100000, 4800);
  f.now = 30000;
  f.chunk(-200000, 480);  // ended 190 ms ago: dropped whole
  f.source.handOffAudio();
  // 30 ms late: the first 1,440 frames are skipped; the ring is then more
  // than 120 ms ahead of nothing, so the next chunk is written as well.
  EXPECT_EQ(f.ring->queued(), static_cast<std::size_t>(4800 - 1440 + 4800));
  // Both good chunks went into the ring whole or trimmed, and the stale one was discarded, so
  // nothing waits.
  EXPECT_EQ(f.source.audioQueued(), 0u);
  EXPECT_EQ(f.source.lateAudioFrames(), 1440 + 480) << "what the clock passed is counted as late";
}

TEST(MediaAudioHandOff, NothingIsWrittenWhilePausedHeldOrOffRate) {
  for (int mode = 0; mode < 3; ++mode) {
    SCOPED_TRACE(mode);
    HandOffFixture f;
    f.source.play();
    f.chunk(0, 4800);
    f.chunk(200000, 4800);
    if (mode == 0) f.source.pause();
    if (mode == 1) {
      // With video expected, the seek holds the clock again, and the chunk queued after it carries
      // the new generation.
      f.source.hasVideo = true;  // held until a picture arrives
      f.source.seek(0);
      f.chunk(200000, 4800);
    }
    // At rate 1.5 the clock reads 225 ms when 150 ms have passed: the chunk covering 0 to 100 ms
    // is over, the one from 200 to 300 ms is not.
    if (mode == 2) f.source.setRate(1.5);
    f.now = 150000;
    f.source.handOffAudio();
    EXPECT_EQ(f.ring->queued(), 0u);
    EXPECT_EQ(f.source.lateAudioFrames(), 0) << "sound not played is not late";
    if (mode == 2) {
      EXPECT_EQ(f.source.audioQueued(), 1u) << "the chunk the clock passed is dropped";
    }
  }
}

// The channels the ring gets for a file, read from the source's report.
std::optional<int> ringChannelsOf(const std::string& path, int audioTrack = -1) {
  InputState input = test::inputOfType("Video");
  MediaOptions options;
  options.url = path;
  options.audioTrack = audioTrack;
  MediaSource source(input, options);
  // The log is attached before the start, so the report of the opening cannot slip past it.
  test::InfoLog log;
  log.attach(source);
  source.start();
  auto info = log.opened();
  // Both a missing report and a file without audio give an empty result, which fails the
  // comparison with a number.
  if (!info || !info->audioChannels) return std::nullopt;
  EXPECT_EQ(source.audioRing.load()->channels(), *info->audioChannels);
  return *info->audioChannels;
}

TEST(MediaAudioFiles, RingChannelsFollowTheTracks) {
  if (!test::haveFfmpeg()) GTEST_SKIP() << "no ffmpeg";
  auto tone = [](const char* layout) {
    return QStringList{"-f", "lavfi", "-i", QStringLiteral("sine=f=440:d=0.3"), "-af",
                       QStringLiteral("aformat=channel_layouts=%1").arg(layout)};
  };
  const std::string surround = test::mediaFixture("surround.mka", tone("5.1"));
  const std::string mono = test::mediaFixture("mono.mka", tone("mono"));
  // Three inputs are mapped to three separate tracks, and "-ac 2" makes them stereo, hence 3 * 2 =
  // 6 channels below.
  const std::string three = test::mediaFixture(
      "three.mka", {"-f", "lavfi", "-i", "sine=d=0.3", "-f", "lavfi", "-i", "sine=d=0.3", "-f", "lavfi", "-i",
                    "sine=d=0.3", "-map", "0", "-map", "1", "-map", "2", "-ac", "2"});
  EXPECT_EQ(ringChannelsOf(surround), 6);
  EXPECT_EQ(ringChannelsOf(mono), 2);
  EXPECT_EQ(ringChannelsOf(three), 6);
  EXPECT_EQ(ringChannelsOf(three, 2), 2) << "a chosen track plays alone";
  EXPECT_EQ(ringChannelsOf(three, 5), 2) << "a missing track falls back to the best one";
}

TEST(MediaAudioFiles, CoverArtOnlyPlaysAsAudio) {
  if (!test::haveFfmpeg()) GTEST_SKIP() << "no ffmpeg";
  // The attached_pic disposition marks the single MJPEG picture as cover art instead of an
  // ordinary video track.
  const std::string cover = test::mediaFixture(
      "cover.mp4", {"-f", "lavfi", "-i", "sine=d=0.3", "-f", "lavfi", "-i", "color=s=64x64:d=0.04", "-map", "0",
                    "-map", "1", "-c:v", "mjpeg", "-frames:v", "1", "-disposition:v:0", "attached_pic"});
  ASSERT_FALSE(cover.empty());
  InputState input = test::inputOfType("Video");
  MediaOptions options;
  options.url = cover;
  MediaSource source(input, options);
  test::InfoLog log;
  log.attach(source);
  source.start();
  auto info = log.opened();
  ASSERT_TRUE(info);
  // A width of 0 shows that the cover was not taken as the file's video.
  EXPECT_EQ(info->width, 0);
  EXPECT_EQ(info->hasAudio, true);
}

}  // namespace
}  // namespace brv
