// SRT through FFmpeg's own "srt" protocol: the URL it is given keeps to the
// floor of the program's own SRT connection, and its failures are told in
// that connection's words rather than FFmpeg's.
#pragma once

#include <string>

namespace brv::srt {

// The lowest latency an SRT connection is given, in milliseconds.
constexpr int kMinLatencyMs = 20;

// `url` with a "latency" query item (microseconds, as FFmpeg reads it) below
// the floor raised to it; everything else as it stands.
std::string withLatencyFloor(const std::string& url);

// The SRT library's last error on the calling thread; empty when it has
// none or is not loaded.
std::string threadError();

// The text of a failed open of the "srt://" `url` through FFmpeg, as the
// program's own connection words it: `libraryText` is the SRT library's own
// message that FFmpeg logged (may be empty), `ffmpegText` FFmpeg's error.
std::string openFailure(const std::string& url, const std::string& libraryText,
                        const std::string& ffmpegText);

}  // namespace brv::srt
