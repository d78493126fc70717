#pragma once

// Recorder vocabulary: formats, bit rates, profiles, codecs, file splitting
// and the FFmpeg choices. Settings store the chosen text or number itself.

#include <cstdint>
#include <string>

#include "state/vocab/table.h"

namespace brv {

namespace vocab {
const std::vector<std::string>& recordingFormats();
const std::vector<std::int32_t>& mp4Bitrates();
const std::vector<std::string>& mp4Profiles();
const std::vector<std::int32_t>& audioBitrates();
const std::vector<std::string>& newFileEvery();
const std::vector<std::string>& aviCodecs();
const std::vector<std::string>& ffmpegCodecs();
const std::vector<std::string>& ffmpegFormats();
const std::vector<std::string>& ffmpegVideoQuality();
const std::vector<std::string>& ffmpegAudioQuality();
}  // namespace vocab

// The 6 recorder formats.
inline constexpr Table<std::string> kRecordingFormats{&vocab::recordingFormats};
// The 16 video bit rates in Mbit/s offered as "Bit Rate".
inline constexpr Table<std::int32_t> kMp4Bitrates{&vocab::mp4Bitrates};
// The 4 codec profiles of MP4 recordings.
inline constexpr Table<std::string> kMp4Profiles{&vocab::mp4Profiles};
// The 6 audio bit rates in kbit/s offered as "Audio Bit Rate".
inline constexpr Table<std::int32_t> kAudioBitrates{&vocab::audioBitrates};
// How often (in minutes) a recording starts a new file; "None" never.
inline constexpr Table<std::string> kNewFileEvery{&vocab::newFileEvery};
// The 4 AVI codecs.
inline constexpr Table<std::string> kAviCodecs{&vocab::aviCodecs};
// The 6 FFmpeg codec choices.
inline constexpr Table<std::string> kFfmpegCodecs{&vocab::ffmpegCodecs};
// The 2 FFmpeg container formats.
inline constexpr Table<std::string> kFfmpegFormats{&vocab::ffmpegFormats};
// The 8 FFmpeg video bit rates.
inline constexpr Table<std::string> kFfmpegVideoQuality{&vocab::ffmpegVideoQuality};
// The 4 FFmpeg audio bit rates.
inline constexpr Table<std::string> kFfmpegAudioQuality{&vocab::ffmpegAudioQuality};

}  // namespace brv
