// Time addresses: text, parsing, drop-frame counting, time of day, checked
// against worked examples and, over whole days, against libavutil's
// timecode functions.
#include <gtest/gtest.h>

extern "C" {
#include <libavutil/timecode.h>
}

#include "sdi/codec/timecode.h"

using namespace brv::sdi;

// The separator before the frames sets the drop flag: a semicolon, full stop or comma sets it, a
// colon does not. parse() gets no frame rate, so it can only hold the frames to a fixed range, 0
// to 119.
TEST(SdiTimecode, ParsesTheFourSeparatorsAndRejectsBadTexts) {
  struct Case {
    const char* text;
    bool valid;
    bool drop;
  } cases[] = {{"10:00:00;00", true, true},
               {"10:00:00.00", true, true},
               {"10:00:00,00", true, true},
               {"10:00:00:00", true, false},
               {" 10:00:00:00", true, false},
               {"10:00:00:119", true, false},
               {"24:00:00:00", false, false},
               {"10:60:00:00", false, false},
               {"10:00:00:120", false, false},
               {"-1:00:00:00", false, false},
               {"10:00:00/00", false, false},
               {"10:00:00 00", false, false},
               {"10:00:00", false, false},
               {"25:61", false, false},
               // The whole text or nothing: no trailing text, no sign, no
               // blanks inside.
               {"10:00:00:00x", false, false},
               {"10:00:00:00 ", true, false},
               {"1: 2:3:4", false, false},
               {"+1:00:00:00", false, false},
               {"01:02:03:04:05", false, false},
               {"000001:00:00:00", false, false}};
  for (const Case& c : cases) {
    const Timecode tc = Timecode::parse(c.text);
    EXPECT_EQ(tc.valid, c.valid) << c.text;
    EXPECT_EQ(tc.dropFrame, c.drop) << c.text;
    // A refused text must leave the fields at zero, so that nothing half read, such as the 25 of
    // "25:61", comes out of it.
    if (!c.valid) {
      EXPECT_EQ(tc.hours + tc.minutes + tc.seconds + tc.frames, 0) << c.text;
    }
  }
  EXPECT_EQ(Timecode::parse("10:00:00:119").str(), "10:00:00:119");
  // Filled by hand rather than by parse(), to show that str() takes the last separator from
  // dropFrame alone.
  Timecode one;
  one.hours = 1;
  one.dropFrame = true;
  EXPECT_EQ(one.str(), "01:00:00;00");
}

TEST(SdiTimecode, CountsDropFrameLabelsAsWorkedOut) {
  // Drop-frame counting at 30 skips labels 00 and 01 in every minute not divisible by ten. An hour
  // has 54 such minutes: 3600 * 30 - 54 * 2 = 107892.
  EXPECT_EQ(toFrames(Timecode::parse("01:00:00;00"), 30), 107892);
  // Frame 1799 is 00:00:59;29, and the next label is ;02 because ;00 and ;01 do not exist in this
  // minute.
  EXPECT_EQ(toFrames(Timecode::parse("00:01:00;02"), 30), 1800);
  EXPECT_EQ(toFrames(Timecode::parse("23:59:59;29"), 30), framesPerDay(30, true) - 1);
  // At 25 the drop flag has no effect on the count: 3600 * 25 = 90000.
  EXPECT_EQ(toFrames(Timecode::parse("01:00:00;00"), 25), 90000);
  EXPECT_EQ(fromFrames(1800, 30, true).str(), "00:01:00;02");
  EXPECT_EQ(fromFrames(17982, 30, true).str(), "00:10:00;00");
  // A count below zero wraps into the day before, so -1 is the last label of a day.
  EXPECT_EQ(fromFrames(-1, 25, false).str(), "23:59:59:24");
  EXPECT_EQ(fromFrames(-1, 30, true).str(), "23:59:59;29");
  EXPECT_FALSE(fromFrames(100, 25, true).dropFrame);
  EXPECT_EQ(framesPerDay(25, false), 2160000);
  EXPECT_EQ(framesPerDay(30, false), 2592000);
  EXPECT_EQ(framesPerDay(30, true), 2589408);
  // At 60 four labels are skipped instead of two: 5184000 - 1296 * 4 = 5178816.
  EXPECT_EQ(framesPerDay(60, true), 5178816);
}

TEST(SdiTimecode, TimeOfDayRatesBcdAndUserBits) {
  EXPECT_EQ(timeOfDay(3600000, 30000.0 / 1001).str(), "01:00:00;00");
  // One second is 23.976 frames here; cutting that to 23 would give the label 00:00:00:23.
  EXPECT_EQ(timeOfDay(1000, 23.976).str(), "00:00:01:00");
  // This time is about 2589410.56 frames, more than the 2589408 labels of a drop-frame day, so the
  // count wraps and 2 is left.
  EXPECT_EQ(timeOfDay(86399999, 30000.0 / 1001).str(), "00:00:00;02");
  EXPECT_EQ(nominalRate(23.976), 24);
  EXPECT_EQ(nominalRate(47.95), 48);
  EXPECT_EQ(nominalRate(120), 60);
  EXPECT_EQ(nominalRate(0), 24);
  EXPECT_TRUE(dropRate(29.97));
  EXPECT_TRUE(dropRate(59.94));
  EXPECT_FALSE(dropRate(23.976));
  EXPECT_FALSE(dropRate(30));
  EXPECT_EQ(fromBcd(0x10203040).str(), "10:20:30:40");
  EXPECT_EQ(userBitsText(0), "00 00 00 00");
  EXPECT_EQ(userBitsText(0x12345678), "12 34 56 78");
}

// Every frame of a day at 25, 29.97 drop-frame and 59.94 drop-frame: our
// label and our count agree with libavutil's.
TEST(SdiTimecode, AWholeDayAgreesWithLibavutil) {
  struct Rate {
    AVRational rate;
    int nominal;
    bool drop;
  } rates[] = {{{25, 1}, 25, false}, {{30000, 1001}, 30, true}, {{60000, 1001}, 60, true}};
  for (const Rate& r : rates) {
    AVTimecode av;
    ASSERT_EQ(av_timecode_init(&av, r.rate, r.drop ? AV_TIMECODE_FLAG_DROPFRAME : 0, 0, nullptr), 0);
    const int64_t day = framesPerDay(r.nominal, r.drop);
    int mismatches = 0;
    char buf[AV_TIMECODE_STR_SIZE];
    // The count of five ends the loop early, so a systematic error does not print millions of
    // failures.
    for (int64_t f = 0; f < day && mismatches < 5; ++f) {
      const Timecode tc = fromFrames(f, r.nominal, r.drop);
      const std::string ours = tc.str();
      // The cast is lossless: the longest day here has 5178816 frames.
      const char* theirs = av_timecode_make_string(&av, buf, static_cast<int>(f));
      if (ours != theirs || toFrames(tc, r.nominal) != f) {
        ++mismatches;
        ADD_FAILURE() << r.nominal << " frame " << f << ": " << ours << " vs " << theirs;
      }
    }
    EXPECT_EQ(mismatches, 0);
  }
}
