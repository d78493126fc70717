/*
 * Guards the fixed vocabulary tables for recording and streaming, and the two helpers that propose
 * a server address and estimate the upload rate. The tables refer to each other by exact text:
 * platforms name destinations, and quality levels name presets. The tests follow these references
 * to make sure they resolve. Sizes and some positions are pinned as well, because the order
 * matters where the first entry serves as a default or a search stops at the first match.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <set>

#include "state/vocab/recording_tables.h"
#include "state/vocab/stream_helpers.h"
#include "state/vocab/streaming_tables.h"

namespace brv {
namespace {

// Returns a pointer into the table itself, or nullptr when no name matches exactly. Callers assert
// on it before reading members, since a failed EXPECT would carry on and dereference null.
const QualityPreset* findPreset(const Table<QualityPreset>& table, const std::string& name) {
  const auto it = std::find_if(table.begin(), table.end(),
                               [&](const QualityPreset& p) { return p.name == name; });
  return it == table.end() ? nullptr : &*it;
}

// Compares whole strings, so a difference in case or spacing counts as absent.
bool contains(const Table<std::string>& table, const std::string& s) {
  return std::find(table.begin(), table.end(), s) != table.end();
}

// The exact sizes make adding or removing a choice a deliberate change that has to be repeated
// here.
TEST(VocabRecordingTables, SizesAndDefaults) {
  EXPECT_EQ(kRecordingFormats.size(), 6u);
  EXPECT_EQ(kMp4Bitrates.size(), 16u);
  EXPECT_EQ(kMp4Profiles.size(), 4u);
  EXPECT_EQ(kAudioBitrates.size(), 6u);
  EXPECT_EQ(kNewFileEvery.size(), 8u);
  EXPECT_EQ(kAviCodecs.size(), 4u);
  EXPECT_EQ(kFfmpegCodecs.size(), 6u);
  EXPECT_EQ(kFfmpegFormats.size(), 2u);
  EXPECT_EQ(kFfmpegVideoQuality.size(), 8u);
  EXPECT_EQ(kFfmpegAudioQuality.size(), 4u);

  // A new recorder's choices are offered.
  EXPECT_TRUE(contains(kRecordingFormats, "MP4"));
  EXPECT_TRUE(contains(kMp4Profiles, "H264Baseline"));
  EXPECT_EQ(kNewFileEvery[0], "None");
  // Bit rates are numbers, not text, in ascending order.
  EXPECT_NE(std::find(kMp4Bitrates.begin(), kMp4Bitrates.end(), 8), kMp4Bitrates.end());
  // A missing value would make find return end(), so being unequal to end() means the rate is
  // offered.
  EXPECT_NE(std::find(kAudioBitrates.begin(), kAudioBitrates.end(), 384), kAudioBitrates.end());
  EXPECT_TRUE(std::is_sorted(kMp4Bitrates.begin(), kMp4Bitrates.end()));
  EXPECT_TRUE(std::is_sorted(kAudioBitrates.begin(), kAudioBitrates.end()));
  // With the ascending order checked above, the two ends bound the whole table: no rate lies
  // outside 1 to 75.
  EXPECT_EQ(kMp4Bitrates.front(), 1);
  EXPECT_EQ(kMp4Bitrates.back(), 75);
}

TEST(VocabStreamingTables, Destinations) {
  EXPECT_EQ(kStreamDestinations.size(), 29u);
  // A set drops duplicates, so reaching the same count of 29 shows that no destination is listed
  // twice.
  const std::set<std::string> distinct(kStreamDestinations.begin(), kStreamDestinations.end());
  EXPECT_EQ(distinct.size(), 29u);
  EXPECT_EQ(kStreamDestinations[0], "Custom RTMP Server");
  EXPECT_EQ(kStreamDestinations[2], "None");
  EXPECT_EQ(kStreamDestinations.back(), "YouTube Live RTMPS");
  // Every destination with a proposed address is offered.
  for (const char* d :
       {"Twitch", "YouTube Live", "YouTube Live Stream Now", "YouTube Live RTMPS",
        "Facebook Stream Key", "Facebook", "Custom SRT Server", "Vimeo", "Restream"})
    EXPECT_TRUE(contains(kStreamDestinations, d)) << d;
}

// Each platform must point at an entry of the destination table, and it needs either its own
// address hint or a destination with a proposed address; otherwise the server field would have
// nothing to show.
TEST(VocabStreamingTables, Platforms) {
  ASSERT_EQ(kStreamPlatforms.size(), 7u);
  // Keyed by platform name, so the checks after the loop do not depend on the platforms' order.
  std::map<std::string, std::string> destinationOf;
  for (const auto& p : kStreamPlatforms) {
    SCOPED_TRACE(p.name);
    destinationOf[p.name] = p.destination;
    EXPECT_TRUE(contains(kStreamDestinations, p.destination));
    // Without a hint, the server field shows the destination's own address.
    if (p.urlHint.empty()) {
      EXPECT_FALSE(streamDefaultUrl(p.destination).empty());
    }
  }
  EXPECT_EQ(destinationOf["Facebook"], "Facebook Stream Key");
  EXPECT_EQ(destinationOf["YouTube"], "YouTube Live");
  // A hex escape runs on for as long as hex digits follow; the space after each group is what ends
  // it here.
  EXPECT_EQ(kStreamPlatforms[0].keyHint,
            "YouTube Studio \xE2\x96\xB8 Go live \xE2\x96\xB8 Stream \xE2\x96\xB8 Stream key");
  // This platform takes the other route: it has an address hint of its own and no key hint.
  EXPECT_EQ(kStreamPlatforms[6].urlHint, "srt://host:port?streamid=\xE2\x80\xA6");
  EXPECT_TRUE(kStreamPlatforms[6].keyHint.empty());
}

// Position matters as much as content in the stream presets, since new destinations take the first
// one and lookups by value return the lowest match.
TEST(VocabStreamingTables, QualityPresets) {
  ASSERT_EQ(kStreamQualities.size(), 29u);
  ASSERT_EQ(kSrtQualities.size(), 13u);

  // The first preset is the quality of every new destination.
  const QualityPreset& first = kStreamQualities[0];
  EXPECT_EQ(first.name, "H264 720p 2.5mbps AAC 128kbps");
  EXPECT_EQ(first.format, "H264");
  EXPECT_EQ(first.width, 1280);
  EXPECT_EQ(first.height, 720);
  EXPECT_EQ(first.videoKbps, 2500);
  EXPECT_EQ(first.audioKbps, 128);
  EXPECT_EQ(first.profile, "Baseline");

  // Portrait presets swap width and height.
  const QualityPreset* vertical =
      findPreset(kStreamQualities, "Vertical H264 1920p 6mbps Main AAC 128kbps");
  ASSERT_NE(vertical, nullptr);
  EXPECT_EQ(vertical->width, 1080);
  EXPECT_EQ(vertical->height, 1920);
  EXPECT_EQ(vertical->profile, "Main");

  // These twins differ in name only; a search by value finds the lower position.
  auto sameValues = [](const QualityPreset& a, const QualityPreset& b) {
    // Leaves out the name on purpose: it compares just the six values that a search by value goes
    // by.
    return a.format == b.format && a.width == b.width && a.height == b.height &&
           a.videoKbps == b.videoKbps && a.audioKbps == b.audioKbps && a.profile == b.profile;
  };
  // Positions 0, 3 and 21 share their values, so a search for them yields the name at 0.
  // Reordering the twins would change the name shown for unchanged settings.
  EXPECT_TRUE(sameValues(kStreamQualities[0], kStreamQualities[3]));
  EXPECT_TRUE(sameValues(kStreamQualities[0], kStreamQualities[21]));
  EXPECT_TRUE(sameValues(kStreamQualities[5], kStreamQualities[14]));
  EXPECT_TRUE(sameValues(kStreamQualities[6], kStreamQualities[13]));
  EXPECT_EQ(kStreamQualities[16].profile, "High");
  EXPECT_EQ(kStreamQualities[28].videoKbps, 13000);

  // Presets are looked up by name, so a repeated name would hide the later entry. The set's final
  // size reveals one.
  std::set<std::string> names;
  for (const auto& p : kStreamQualities) {
    SCOPED_TRACE(p.name);
    names.insert(p.name);
    EXPECT_TRUE(p.format == "H264");
    EXPECT_TRUE(p.profile == "Baseline" || p.profile == "Main" || p.profile == "High");
    EXPECT_GT(p.width, 0);
    EXPECT_GT(p.height, 0);
  }
  EXPECT_EQ(names.size(), 29u);

  // Without clearing, the names of the stream presets would be counted along with the SRT ones.
  names.clear();
  for (const auto& p : kSrtQualities) {
    SCOPED_TRACE(p.name);
    names.insert(p.name);
    // Unlike the stream presets, this table also allows HEVC, but it is fixed to one size and one
    // profile.
    EXPECT_TRUE(p.format == "H264" || p.format == "HEVC");
    EXPECT_EQ(p.width, 1920);
    EXPECT_EQ(p.height, 1080);
    EXPECT_EQ(p.profile, "Baseline");
  }
  EXPECT_EQ(names.size(), 13u);
  EXPECT_EQ(kSrtQualities[0].name, "H264 2mbps AAC 128kbps");
  EXPECT_EQ(kSrtQualities[1].format, "HEVC");
  EXPECT_EQ(kSrtQualities[1].audioKbps, 384);
}

// A level stores preset names, not values, so renaming a preset without updating the level makes
// the lookup return nullptr here. The shapes are checked too: the normal preset must be wider than
// high, the vertical one higher than wide.
TEST(VocabStreamingTables, QualityLevelsResolve) {
  ASSERT_EQ(kStreamQualityLevels.size(), 6u);
  for (const auto& level : kStreamQualityLevels) {
    SCOPED_TRACE(level.name);
    const QualityPreset* landscape = findPreset(kStreamQualities, level.quality);
    ASSERT_NE(landscape, nullptr);
    EXPECT_GT(landscape->width, landscape->height);
    // An empty vertical name means the level has no portrait variant, as with the first and last
    // levels.
    if (level.verticalQuality.empty()) continue;
    const QualityPreset* portrait = findPreset(kStreamQualities, level.verticalQuality);
    ASSERT_NE(portrait, nullptr);
    EXPECT_LT(portrait->width, portrait->height);
  }
  EXPECT_EQ(kStreamQualityLevels.front().name, "Low");
  EXPECT_TRUE(kStreamQualityLevels.front().verticalQuality.empty());
  EXPECT_EQ(kStreamQualityLevels.back().name, "4K");
  EXPECT_TRUE(kStreamQualityLevels.back().verticalQuality.empty());
}

// Addresses are checked by scheme and ending, which leaves the host open. Names match exactly, so
// "twitch" gets nothing, and a listed destination such as "None" may have no address either.
TEST(VocabStreamHelpers, DefaultUrls) {
  struct Case {
    const char* destination;
    const char* scheme;  // "" when no address is proposed
    const char* tail;
  };
  const Case cases[] = {
      {"Twitch", "rtmp://", "/app"},
      {"YouTube Live", "rtmp://", "/live2"},
      {"YouTube Live RTMPS", "rtmps://", ":443/live2"},
      {"Facebook Stream Key", "rtmps://", ":443/rtmp/"},
      {"Vimeo", "rtmps://", ":443/live"},
      {"Restream", "rtmp://", "/live"},
      {"Custom SRT Server", "srt://", ""},
      {"Custom RTMP Server", "", ""},
      {"None", "", ""},
      {"twitch", "", ""},
      {"", "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.destination);
    const std::string url = streamDefaultUrl(c.destination);
    // Tests the first character, which is the terminator when the scheme is empty.
    if (!*c.scheme) {
      EXPECT_EQ(url, "");
      continue;
    }
    // Searching backwards from position 0 can match only at the very start, so this is a prefix
    // test; a mismatch gives npos.
    EXPECT_EQ(url.rfind(c.scheme, 0), 0u) << url;
    // The length comes first because the subtraction is unsigned: for a url shorter than the tail
    // it would wrap round, and compare would throw for a position past the end. An empty tail
    // matches any url.
    EXPECT_TRUE(url.size() >= std::strlen(c.tail) &&
                url.compare(url.size() - std::strlen(c.tail), std::string::npos, c.tail) == 0)
        << url;
  }
  // The table checks just the prefix of this one, as its tail is empty; here the full text is
  // compared.
  EXPECT_EQ(streamDefaultUrl("Custom SRT Server"), "srt://");
  EXPECT_EQ(streamDefaultUrl("YouTube Live Stream Now"), streamDefaultUrl("YouTube Live"));
  EXPECT_EQ(streamDefaultUrl("Facebook"), streamDefaultUrl("Facebook Stream Key"));
}

// The result is the sum of both rates plus half as much again, in Mbps and rounded up. For 2500 +
// 128 that is 2628 * 1.5 = 3942 kbps, or 3.942, which gives 4. An exact 3 stays 3. In the last
// case the sum alone exceeds a 32-bit int, so the calculation has to be done in a wider type.
TEST(VocabStreamHelpers, UploadMbps) {
  struct Case {
    int video, audio, mbps;
  };
  const Case cases[] = {
      {2500, 128, 4},  // 3.942
      {1000, 0, 2},    // exactly 1.5
      {0, 0, 0},
      {13000, 128, 20},                   // 19.692
      {500, 96, 1},                       // 0.894
      {2000, 0, 3},                       // exactly 3: no rounding up
      {1, 0, 1},                          // any upload at all needs 1
      {5256, 0, 8},                       // 7.884
      {2147483647, 2147483647, 6442451},  // no overflow
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.video) + " + " + std::to_string(c.audio));
    EXPECT_EQ(streamUploadMbps(c.video, c.audio), c.mbps);
  }
}

}  // namespace
}  // namespace brv
