/*
 * Each function holds its list in a local static, built on the first call and returned by const
 * reference. The language makes that first construction happen once even with several threads, and
 * the references stay good until the program's static objects are destroyed.
 */
#include "ui/outputs/choice_lists.h"

namespace brv::outlists {

// The number in a name is its index plus one: index 0 is "Output 1".
const std::vector<std::string>& outputNames() {
  static const std::vector<std::string> list{"Output 1", "Output 2", "Output 3", "Output 4",
                                             "Output 5", "Output 6", "Output 7", "Output 8"};
  return list;
}

const std::vector<std::string>& wmvCodecs() {
  static const std::vector<std::string> list{"WMV1", "WMV2"};
  return list;
}

// Each entry is one whole string with rate, sampling and channels in it, so any code that compares
// entries has to match the spelling exactly.
const std::vector<std::string>& wmaPresets() {
  static const std::vector<std::string> list{
      "WMA 9.2 - 64 kbps, 44 kHz, stereo CBR",
      "WMA 9.2 - 48 kbps, 44 kHz, stereo CBR",
      "WMA 9.2 - 32 kbps, 44 kHz, stereo CBR",
      "WMA 9.2 - 192 kbps, 48 kHz, stereo CBR",
      "WMA 9.2 - 191 kbps, 48 kHz, stereo LowDelay CBR",
      "WMA 9.2 - 160 kbps, 48 kHz, stereo CBR",
      "WMA 9.2 - 128 kbps, 48 kHz, stereo CBR",
      "WMA 9.2 - 127 kbps, 48 kHz, stereo LowDelay CBR",
      "WMA 9.2 - 96 kbps, 48 kHz, stereo CBR",
      "WMA 9.2 - 95 kbps, 48 kHz, stereo LowDelay CBR",
      "WMA 9.2 - 64 kbps, 48 kHz, stereo CBR",
      "WMA 9.2 - 63 kbps, 48 kHz, stereo LowDelay CBR",
      "WMA 9.2 - 8 kbps, 8 kHz, mono (A/V) CBR",
      "WMA 9.2 - 6 kbps, 8 kHz, mono (A/V) CBR",
      "WMA 9.2 - 5 kbps, 8 kHz, mono (A/V) CBR",
      "WMA 9.2 - 12 kbps, 8 kHz, stereo CBR",
      "WMA 9.2 - 10 kbps, 11 kHz, mono CBR",
      "WMA 9.2 - 8 kbps, 11 kHz, mono CBR",
      "WMA 9.2 - 20 kbps, 22 kHz, mono CBR",
      "WMA 9.2 - 16 kbps, 22 kHz, mono CBR",
      "WMA 9.2 - 32 kbps, 22 kHz, stereo CBR",
      "WMA 9.2 - 22 kbps, 22 kHz, stereo CBR",
      "WMA 9.2 - 20 kbps, 22 kHz, stereo CBR",
      "WMA 9.2 - 40 kbps, 32 kHz, stereo CBR"};
  return list;
}

const std::vector<std::string>& streamEncoders() {
  static const std::vector<std::string> list{"FMLE", "FFMPEG", "FFMPEG2", "FFMPEG6"};
  return list;
}

// Ascending with uneven steps, finer at the low end: 300 is followed by 350, 30000 by 40000. A
// position in the list therefore cannot be computed from a rate.
const std::vector<int32_t>& streamVideoBitrates() {
  static const std::vector<int32_t> list{50,   100,  200,  300,  350,  500,   650,   800,   950,   1000,
                                         1200, 1500, 1800, 2000, 2500, 3000,  3500,  4000,  4500,  6000,
                                         8000, 10000, 12000, 15000, 20000, 25000, 30000, 40000, 50000};
  return list;
}

// Descending, unlike the video rates, so the first entry is the highest.
const std::vector<int32_t>& streamAudioBitrates() {
  static const std::vector<int32_t> list{320, 256, 224, 192, 160, 128, 112, 96, 80, 64};
  return list;
}

// Strings and not numbers, since "1b" stands between 1.0 and 1.1 and "1.0" has to keep its zero.
const std::vector<std::string>& h264Levels() {
  static const std::vector<std::string> list{"1.0", "1b",  "1.1", "1.2", "1.3", "2.0", "2.1", "2.2",
                                             "3.0", "3.1", "3.2", "4.0", "4.1", "4.2", "5.0", "5.1"};
  return list;
}

// x264's own preset names, from the fastest to the slowest; a slower one spends more time to
// compress better.
const std::vector<std::string>& x264Presets() {
  static const std::vector<std::string> list{"ultrafast", "superfast", "veryfast", "faster",  "fast",
                                             "medium",    "slow",      "slower",   "veryslow"};
  return list;
}

const std::vector<std::string>& streamAspects() {
  static const std::vector<std::string> list{"Original", "Square (1:1)", "Vertical (9:16)"};
  return list;
}

const std::vector<std::string>& streamAudioChannels() {
  static const std::vector<std::string> list{"Master", "BusA", "BusB", "BusC", "BusD", "BusE", "BusF", "BusG",
                                             "MA",     "MAB",  "AB",   "CD",   "ABCD", "DE",   "FG",   "DEFG"};
  return list;
}

// Steps of 5 up to 40, then 60 and whole minutes up to 300, which is five minutes.
const std::vector<int32_t>& streamDelays() {
  static const std::vector<int32_t> list{0, 5, 10, 15, 20, 25, 30, 35, 40, 60, 120, 180, 240, 300};
  return list;
}

// Each second up to 10, then steps of 5 up to 50.
const std::vector<int32_t>& networkBuffers() {
  static const std::vector<int32_t> list{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 15, 20, 25, 30, 35, 40, 45, 50};
  return list;
}

// Only the second pair differs in its halves: "zAro AVI" is what is stored, "Brivane AVI" what is
// shown. Changing a first half would stop matching values already stored.
const std::vector<std::pair<std::string, std::string>>& ziredAvazozFormats() {
  static const std::vector<std::pair<std::string, std::string>> list{
      {"AVI", "AVI"}, {"zAro AVI", "Brivane AVI"}, {"MKV", "MKV"}, {"MP4", "MP4"}, {"FFMPEG", "FFMPEG"}};
  return list;
}

}  // namespace brv::outlists
