#include <gtest/gtest.h>

#include "call/call_config.h"
#include "state/input_source.h"

namespace brv::call {
namespace {

CallSource bare() {
  CallSource s;
  s.bandwidth.clear();
  s.returnResolution.clear();
  s.guestResolution.clear();
  s.returnKbps = s.returnFps = s.guestKbps = s.guestFps = 0;
  return s;
}

TEST(CallConfig, DefaultsWithoutAndWithAnInput) {
  const CallConfig none = callConfig(nullptr);
  EXPECT_EQ(none, CallConfig{});
  EXPECT_EQ(none.guestKbps, 1500);
  CallSource only = bare();
  only.bandwidth = "Default 720p 1200 Kbps";
  const CallConfig c = callConfig(&only);
  EXPECT_EQ(c.returnWidth, 1280);
  EXPECT_EQ(c.returnHeight, 720);
  EXPECT_EQ(c.returnKbps, 1200);
  EXPECT_EQ(c.guestKbps, 0);
  EXPECT_EQ(c.videoSource, "Output 1");
  EXPECT_EQ(c.audioSource, "Master");
  EXPECT_EQ(guestSettingsJson(c),
            R"({"returnKbps":1200,"type":"settings","video":{"fps":30,"height":720,"maxKbps":0,"width":1280}})");
  // A new input's record asks for 1500 kbit/s.
  const CallSource record;
  EXPECT_EQ(callConfig(&record).guestKbps, 1500);
}

TEST(CallConfig, BandwidthAndResolutionTable) {
  struct Case {
    const char* bandwidth;
    const char* returnResolution;
    int kbps, width, height;
  } cases[] = {
      {"1080p 4000 kbps", "", 4000, 1920, 1080},
      {"Low 360p", "", 1200, 640, 360},
      {"720p 360p", "", 1200, 640, 360},
      {"1080P", "", 1200, 1280, 720},
      {"240p", "", 1200, 426, 240},
      {"1080p", "7680x4320", 1200, 3840, 2160},
      {"1080p", "100x50", 1200, 160, 90},
      {"1080p", "1279x719", 1200, 1278, 718},
      {"1080p", "0x720", 1200, 1280, 720},
      {"1080p", "abc", 1200, 1280, 720},
      {"99999999999999999999 Kbps", "", 20000, 1280, 720},
  };
  for (const Case& c : cases) {
    CallSource s = bare();
    s.bandwidth = c.bandwidth;
    s.returnResolution = c.returnResolution;
    const CallConfig config = callConfig(&s);
    EXPECT_EQ(config.returnKbps, c.kbps) << c.bandwidth << " " << c.returnResolution;
    EXPECT_EQ(config.returnWidth, c.width) << c.bandwidth << " " << c.returnResolution;
    EXPECT_EQ(config.returnHeight, c.height) << c.bandwidth << " " << c.returnResolution;
  }
}

TEST(CallConfig, RatesAreClamped) {
  struct Case {
    int returnKbps, returnFps, guestKbps, guestFps;
    const char* bandwidth;
    int wantReturnKbps, wantReturnFps, wantGuestKbps, wantGuestFps;
  } cases[] = {
      {0, 120, 30, -5, "30000 Kbps", 20000, 60, 50, 30},
      {10, -5, -1, 0, "", 50, 30, 0, 30},
      {800, 25, 30000, 50, "", 800, 25, 20000, 50},
  };
  for (const Case& c : cases) {
    CallSource s = bare();
    s.bandwidth = c.bandwidth;
    s.returnKbps = c.returnKbps;
    s.returnFps = c.returnFps;
    s.guestKbps = c.guestKbps;
    s.guestFps = c.guestFps;
    const CallConfig config = callConfig(&s);
    EXPECT_EQ(config.returnKbps, c.wantReturnKbps);
    EXPECT_EQ(config.returnFps, c.wantReturnFps);
    EXPECT_EQ(config.guestKbps, c.wantGuestKbps);
    EXPECT_EQ(config.guestFps, c.wantGuestFps);
  }
}

TEST(CallConfig, AudioBusNames) {
  const std::pair<const char*, char> cases[] = {
      {"Bus A", 'A'}, {"busg", 'G'},       {"bus h", 'M'}, {"Headphones", 'H'},
      {"d", 'D'},     {"Master", 'M'},     {"", 'M'},      {"BUS  C", 'C'},
  };
  for (const auto& [name, bus] : cases) EXPECT_EQ(audioBus(name), bus) << name;
}

}  // namespace
}  // namespace brv::call
