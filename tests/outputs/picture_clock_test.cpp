// The session's picture clock in virtual time: which picture each output
// slot gets, what is repeated or dropped, and where the keyframes fall.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "outputs/enc/picture_clock.h"

using brv::enc::CapturedFrame;
using brv::enc::PictureClock;

namespace {

constexpr double kPeriodUs = 1e6 / 30;
constexpr std::int64_t kT0 = 1'000'000'000;

std::int64_t at(double periods) { return kT0 + static_cast<std::int64_t>(std::llround(periods * kPeriodUs)); }

// A picture captured at `capture` periods that reaches the session at
// `arrive`; a tick at `arrive` when `capture` is negative.
struct Event {
  double capture;
  double arrive;
};

struct ClockRun {
  std::string slots;  // per slot: the capture time of its picture, "r" marking a repeat
  std::vector<std::int64_t> keyframes;
  std::int64_t duplicated = 0;
  std::int64_t dropped = 0;
};

ClockRun play(const std::vector<Event>& events, int gop, double originAt = -1, double finishAt = -1) {
  PictureClock clock(30, 1);
  clock.setGop(gop);
  if (originAt >= 0) clock.setOrigin(at(originAt));
  std::vector<PictureClock::Slot> out;
  for (const Event& e : events) {
    if (e.capture < 0) {
      clock.tick(at(e.arrive), out);
      continue;
    }
    auto frame = std::make_shared<CapturedFrame>();
    frame->timeUs = at(e.capture);
    clock.tick(at(e.arrive), out);
    clock.picture(frame, at(e.arrive), out);
  }
  clock.finish(out, finishAt < 0 ? INT64_MIN : at(finishAt));
  ClockRun r;
  for (size_t i = 0; i < out.size(); ++i) {
    EXPECT_EQ(out[i].pts, static_cast<std::int64_t>(i)) << "slots are consecutive";
    const double captured = static_cast<double>(out[i].frame->timeUs - kT0) / kPeriodUs;
    char text[32];
    std::snprintf(text, sizeof text, "%s%g%s", i ? " " : "", std::round(captured * 10) / 10,
                  out[i].repeat ? "r" : "");
    r.slots += text;
    if (out[i].keyframe) r.keyframes.push_back(out[i].pts);
  }
  r.duplicated = clock.duplicated();
  r.dropped = clock.dropped();
  return r;
}

std::vector<Event> steady(double from, double step, int count, double delay) {
  std::vector<Event> v;
  for (int i = 0; i < count; ++i) v.push_back({from + step * i, from + step * i + delay});
  return v;
}

std::vector<Event> operator+(std::vector<Event> a, const std::vector<Event>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

}  // namespace

TEST(PictureClock, SlotsForLateEarlyAndMissingPictures) {
  struct Case {
    const char* name;
    std::vector<Event> events;
    std::string slots;
    std::int64_t duplicated;
    std::int64_t dropped;
  } cases[] = {
      {"on time", steady(0, 1, 4, 0.2), "0 1 2 3", 0, 0},
      {"jittery arrivals within the allowance", {{0, 0.1}, {1, 3.5}, {2, 3.6}, {3, 3.7}}, "0 1 2 3", 0, 0},
      // Slot 2 waits three periods, then repeats picture 1; picture 2 comes
      // after that and loses to picture 3, which is on time.
      {"late", steady(0, 1, 2, 0.1) + std::vector<Event>{{-1, 5.15}, {2, 5.2}, {3, 5.3}}, "0 1 1r 3", 1, 1},
      // The compositor stalls: slots 3 to 7 repeat picture 2; picture 3
      // arrives long after its time and takes slot 8, the next to fall due.
      {"very late",
       steady(0, 1, 3, 0.1) + std::vector<Event>{{-1, 10.0}, {3, 10.5}, {-1, 11.2}, {11, 11.3}},
       "0 1 2 2r 2r 2r 2r 2r 3 3r 3r 11", 7, 0},
      {"slow drawing: a picture every third period", steady(0, 3, 4, 0.5), "0 0r 0r 3 3r 3r 6 6r 6r 9", 6, 0},
      {"early: captures at twice the rate", steady(0, 0.5, 8, 0), "0 0.5 1.5 3 3.5", 0, 0},
      {"stale: an older picture after a newer one", {{0, 0}, {1, 1}, {2, 2}, {1, 2.1}, {3, 3}}, "0 1 2 3", 0, 1},
  };
  for (const auto& c : cases) {
    const ClockRun r = play(c.events, 0);
    EXPECT_EQ(r.slots, c.slots) << c.name;
    EXPECT_EQ(r.duplicated, c.duplicated) << c.name;
    EXPECT_EQ(r.dropped, c.dropped) << c.name;
  }
}

TEST(PictureClock, KeyframesAtFixedTimesWhateverArrives) {
  // Two-slot GOPs: a keyframe on every even slot, repeat or not.
  const ClockRun slow = play(steady(0, 3, 4, 0.5), 2);
  EXPECT_EQ(slow.keyframes, (std::vector<std::int64_t>{0, 2, 4, 6, 8}));
  const ClockRun stalled = play(steady(0, 1, 2, 0.1) + std::vector<Event>{{-1, 9.2}}, 3);
  EXPECT_EQ(stalled.slots, "0 1 1r 1r 1r 1r 1r");
  EXPECT_EQ(stalled.keyframes, (std::vector<std::int64_t>{0, 3, 6}));
}

TEST(PictureClock, TheEndFillsTheSlotsWhoseTimeHasCome) {
  // Stopped 5.5 periods in: slots 2 to 5 began by then, slot 6 did not.
  const ClockRun r = play(steady(0, 1, 2, 0.1), 0, -1, 5.5);
  EXPECT_EQ(r.slots, "0 1 1r 1r 1r 1r");
  // Stopped on slot 6's own time: it begins as the output ends, and is
  // left out (the sound ends there too).
  EXPECT_EQ(play(steady(0, 1, 2, 0.1), 0, -1, 6.0).slots, "0 1 1r 1r 1r 1r");
  // A held picture takes the first of them.
  const ClockRun held = play(steady(0, 1, 2, 0.1) + std::vector<Event>{{-1, 5.15}, {2, 5.2}}, 0, -1, 5.5);
  EXPECT_EQ(held.slots, "0 1 1r 2 2r 2r");
  // Sessions with one origin whose pictures take longer to reach one of
  // them (a take's input views under load) still end on the same slot.
  const ClockRun slowArrivals = play(steady(0, 1, 3, 2.5), 0, 0, 5.5);
  EXPECT_EQ(slowArrivals.slots, "0 1 2 2r 2r 2r");
}

TEST(PictureClock, OriginSetBeforeTheFirstPicture) {
  // Another session's first picture set the origin: the slots before this
  // session's first picture show it, so its file starts with the others'.
  const ClockRun r = play(steady(2.2, 1, 2, 0.1), 0, 0);
  EXPECT_EQ(r.slots, "2.2r 2.2r 2.2 3.2");
  EXPECT_EQ(r.duplicated, 2);
  // Nothing is due before a picture came.
  PictureClock clock(30, 1);
  std::vector<PictureClock::Slot> out;
  clock.setOrigin(at(0));
  clock.tick(at(100), out);
  EXPECT_TRUE(out.empty());
  EXPECT_EQ(clock.nextDueUs(), INT64_MAX);
}
