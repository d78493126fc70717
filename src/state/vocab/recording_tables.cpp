/*
 * Offers the recorder's choices as fixed lists of text or whole numbers, one function per list,
 * all built during static initialisation by the constant at the end. As settings keep the chosen
 * value and not its position, rewording an entry leaves older settings with a value the list no
 * longer holds.
 */
#include "state/vocab/recording_tables.h"

namespace brv::vocab {

const std::vector<std::string>& recordingFormats() {
  static const std::vector<std::string> list{"AVI", "WMV",    "WMV Streaming",
                                             "MP4", "FFMPEG", "zAro AVI"};
  return list;
}

// The steps are uneven, so a position is not a rate: position 6 holds 8, and 7 is not offered.
const std::vector<std::int32_t>& mp4Bitrates() {
  static const std::vector<std::int32_t> list{1,  2,  3,  4,  5,  6,  8,  12,
                                              16, 20, 25, 28, 32, 48, 50, 75};
  return list;
}

const std::vector<std::string>& mp4Profiles() {
  static const std::vector<std::string> list{"H264Baseline", "H264Main", "H264High", "HEVCMain"};
  return list;
}

// These are thousands of bits while mp4Bitrates holds millions, so scale before adding: 6 and 192
// make 6192 kbit/s.
const std::vector<std::int32_t>& audioBitrates() {
  static const std::vector<std::int32_t> list{96, 128, 160, 192, 384, 512};
  return list;
}

// Text and not numbers because of "None", which has to be handled before an entry is converted to
// minutes.
const std::vector<std::string>& newFileEvery() {
  static const std::vector<std::string> list{"None", "1", "5", "10", "15", "20", "30", "60"};
  return list;
}

const std::vector<std::string>& aviCodecs() {
  static const std::vector<std::string> list{"DV Video Encoder", "MJPEG Encoder DMO",
                                             "zAro Video Codec", "YUV 4:2:2 Uncompressed"};
  return list;
}

// "MP4 x264 AAC" also begins "MP4 x264 AAC Superfast", so a prefix test would confuse the two.
const std::vector<std::string>& ffmpegCodecs() {
  static const std::vector<std::string> list{
      "MPEG-2", "MP4 x264 AAC", "MP4 x264 AAC Superfast", "MP4 NVENC AAC", "ProRes", "VC-3"};
  return list;
}

const std::vector<std::string>& ffmpegFormats() {
  static const std::vector<std::string> list{"Transport Stream (ts)", "Program Stream (mpg)"};
  return list;
}

// In FFmpeg's notation M stands for a million and k for a thousand, so "8M" is 8,000,000 bit/s.
// This list rises, whereas ffmpegAudioQuality falls from "384k".
const std::vector<std::string>& ffmpegVideoQuality() {
  static const std::vector<std::string> list{"8M", "10M", "12M", "15M", "20M", "25M", "50M", "75M"};
  return list;
}

const std::vector<std::string>& ffmpegAudioQuality() {
  static const std::vector<std::string> list{"384k", "192k", "128k", "64k"};
  return list;
}

namespace {
// The tables are built before main runs, so no thread ever builds them late.
[[maybe_unused]] const bool recordingTablesBuiltAtStart =
    (recordingFormats(), mp4Bitrates(), mp4Profiles(), audioBitrates(), newFileEvery(), aviCodecs(),
     ffmpegCodecs(), ffmpegFormats(), ffmpegVideoQuality(), ffmpegAudioQuality(), true);
}  // namespace

}  // namespace brv::vocab
