/*
 * Checks how a saved streaming profile is applied to the production state, and how quality
 * settings get their display name. Two small builders make destinations and profiles with
 * predictable names, so a result such as "p1-0" tells which profile and position it came from.
 * Applying picks a profile by clamped position, copies its name and destinations, and fills the
 * list up to five with default destinations. Records are compared as JSON text, which covers each
 * key they write.
 */
#include "state/streaming_profiles.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "record_json_util.h"
#include "state/defaults.h"
#include "state/vocab/streaming_tables.h"

namespace brv {
namespace {

using test::jsonText;
using test::toJson;

// The address is derived from the name, so destinations with different names differ in two
// members.
StreamDestination destination(const std::string& name) {
  StreamDestination d;
  d.destination = name;
  d.url = "rtmp://" + name;
  return d;
}

// Numbers the destinations from 0: profile("p", 2) holds "p-0" and "p-1", and a count of 0 gives
// an empty list.
StreamingProfile profile(const std::string& name, int destinations) {
  StreamingProfile p;
  p.name = name;
  for (int i = 0; i < destinations; ++i) {
    p.destinations.push_back(destination(name + "-" + std::to_string(i)));
  }
  return p;
}

TEST(StreamDestinationDefaults, FirstIsACustomServerTheOthersNone) {
  const json first = toJson(defaultStreamDestination(true));
  const json other = toJson(defaultStreamDestination(false));
  EXPECT_EQ(jsonText(first), jsonText(json::parse(R"({
    "application": "FFMPEG", "destination": "Custom RTMP Server", "hwEncoder": true,
    "key": "", "password": "", "quality": "H264 720p 2.5mbps AAC 128kbps", "url": "",
    "useStream1Quality": false, "userAgent": "FMLE/3.0", "username": ""})")));
  // Starting from the first destination proves that the others differ in these two keys and
  // nowhere else.
  json expectedOther = first;
  expectedOther["destination"] = "None";
  expectedOther["useStream1Quality"] = true;
  EXPECT_EQ(jsonText(other), jsonText(expectedOther));
  // Ties the quality text above to the table: a new preset put at the front changes the default of
  // new destinations.
  EXPECT_EQ(defaultStreamDestination(true).quality, kStreamQualities.front().name);
}

// An empty list has no position to clamp to, so the name and destinations already in the state
// must survive.
TEST(ApplyStreamingProfile, WithoutProfilesChangesNothing) {
  ProductionState p;
  p.streamingDestinations = {destination("a")};
  p.streamingProfile = "Mine";
  AppSettings s;
  s.streaming.profiles.clear();
  const ProductionState before = p;
  applyStreamingProfile(p, s);
  EXPECT_EQ(jsonText(toJson(p)), jsonText(toJson(before)));
}

// Positions below 0 select the first profile and those past the end the last: with three profiles,
// -1 gives "p0" and 99 gives "p2".
TEST(ApplyStreamingProfile, ClampsTheSelectedPosition) {
  struct Case {
    int profiles;
    int selected;
    const char* applied;
  };
  const Case cases[] = {
      {1, 7, "p0"}, {1, -3, "p0"}, {3, -1, "p0"}, {3, 1, "p1"}, {3, 2, "p2"}, {3, 99, "p2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.profiles) + " profiles, selected " + std::to_string(c.selected));
    // The profiles are appended to default settings, so the expected positions hold only while
    // those settings start with an empty profile list.
    AppSettings s;
    for (int i = 0; i < c.profiles; ++i)
      s.streaming.profiles.push_back(profile("p" + std::to_string(i), 5));
    s.streaming.selectedProfile = c.selected;
    ProductionState p;
    applyStreamingProfile(p, s);
    EXPECT_EQ(p.streamingProfile, c.applied);
    // Five destinations per profile need no padding, so the count is the profile's own.
    ASSERT_EQ(p.streamingDestinations.size(), 5u);
    EXPECT_EQ(p.streamingDestinations[0].destination, std::string(c.applied) + "-0");
  }
}

// Five is a minimum, not a limit: two destinations gain three, while seven are kept whole. The
// three old ones must disappear even when the profile brings none.
TEST(ApplyStreamingProfile, ReplacesTheDestinationsAndPadsThemToFive) {
  struct Case {
    int given;
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      {0, {"Custom RTMP Server", "None", "None", "None", "None"}},
      {2, {"p-0", "p-1", "None", "None", "None"}},
      {5, {"p-0", "p-1", "p-2", "p-3", "p-4"}},
      {7, {"p-0", "p-1", "p-2", "p-3", "p-4", "p-5", "p-6"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.given);
    AppSettings s;
    s.streaming.profiles = {profile("p", c.given)};
    // The profile's own quality is made unusual so that writing it into the copied destinations
    // would show up in the comparison below.
    s.streaming.profiles[0].quality.videoKbps = 9999;
    ProductionState p;
    p.streamingDestinations = {destination("old"), destination("old"), destination("old")};
    applyStreamingProfile(p, s);
    EXPECT_EQ(p.streamingProfile, "p");
    std::vector<std::string> names;
    for (const StreamDestination& d : p.streamingDestinations) names.push_back(d.destination);
    EXPECT_EQ(names, c.expected);
    for (int i = 0; i < c.given; ++i) {
      EXPECT_EQ(jsonText(toJson(p.streamingDestinations[i])),
                jsonText(toJson(s.streaming.profiles[0].destinations[i])));
    }
    // The padding is the default destinations: only an empty list gets a
    // first ("Custom RTMP Server") one.
    for (size_t i = c.given; i < p.streamingDestinations.size(); ++i) {
      EXPECT_EQ(jsonText(toJson(p.streamingDestinations[i])),
                jsonText(toJson(defaultStreamDestination(i == 0))));
    }
  }
}

// A match needs format, size, both bit rates and profile to agree. At 1080p and 6000 kbps the
// profile alone decides between the Facebook and Twitch names; raising the audio rate to 160
// matches nothing, so the name is composed from the values. Composing does not check them:
// negative numbers are printed as they are, and an empty profile leaves two spaces in a row.
TEST(StreamQualityName, NamesTheFirstMatchingPresetOrComposesOne) {
  struct Case {
    const char* format;
    int width;
    int height;
    int videoKbps;
    int audioKbps;
    const char* profile;
    const char* name;
  };
  const Case cases[] = {
      {"H264", 1280, 720, 2500, 128, "Baseline", "H264 720p 2.5mbps AAC 128kbps"},
      {"H264", 1920, 1080, 6000, 128, "Baseline", "Facebook H264 1080p 6mbps AAC 128kbps"},
      {"H264", 1920, 1080, 6000, 128, "High", "Twitch H264 1080p60 6mbps High AAC 128kbps"},
      {"H264", 1920, 1080, 6000, 160, "High", "H264 1920x1080 6000kbps High AAC 160kbps"},
      // An SRT preset with these values exists, but only stream presets count.
      {"HEVC", 1920, 1080, 8000, 384, "Baseline", "HEVC 1920x1080 8000kbps Baseline AAC 384kbps"},
      // Texts compare exactly.
      {"h264", 1280, 720, 2500, 128, "Baseline", "h264 1280x720 2500kbps Baseline AAC 128kbps"},
      {"H264", -1, 720, -2500, 128, "Main", "H264 -1x720 -2500kbps Main AAC 128kbps"},
      {"", 0, 0, 0, 0, "", " 0x0 0kbps  AAC 0kbps"},
  };
  for (const Case& c : cases) {
    StreamingQualitySettings q;
    q.format = c.format;
    q.width = c.width;
    q.height = c.height;
    q.videoKbps = c.videoKbps;
    q.audioKbps = c.audioKbps;
    q.profile = c.profile;
    // Source and level play no part in the search or the composed text, so this word must not
    // appear in a name.
    q.source = "ignored";
    q.level = "ignored";
    EXPECT_EQ(streamQualityName(q), c.name);
  }
}

}  // namespace
}  // namespace brv
