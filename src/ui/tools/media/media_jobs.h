// File jobs behind the Video Tools and Media Converter windows and the test
// harness: a one-line probe of a media file, and three jobs that make a new
// file from an existing one (remux with optional timing repair, a numbered
// PNG image sequence, a ProRes MOV).
//
// Every job blocks until it is done and is meant for a worker thread. It
// reads `cancel` before each packet, reports progress (0 to 1, ending with
// one call of 1.0 on success) on its own thread, and on failure returns
// false with a message for the user in `error` (when given). A cancelled
// job says "Cancelled". Files that take the output's name (remux, ProRes)
// are written under a temporary name beside the target and renamed only on
// success, so a failed or cancelled job leaves no partial file behind.
#pragma once

#include <QString>
#include <atomic>
#include <functional>

namespace brv::media {

using Progress = std::function<void(double)>;

struct ProbeInfo {
  double durationMs = 0;  // 0 when the container gives none
  QString summary;        // the streams in one line, or "Unsupported or missing file"
  bool hasStreams = false;
};

// Describes the file: "h264, 1920x1080, 25.00 fps, aac 48000 Hz". Any thread.
ProbeInfo probe(const QString& path);

// Copies the video, audio and subtitle streams into a new container chosen by
// the output's extension (mp4, mov and m4v get their index at the front).
// `repair` tolerates damage: corrupt packets are dropped, read errors are
// skipped (up to 1,000 in a row) and decoding times made strictly increasing.
bool remux(const QString& in, const QString& out, bool repair, const std::atomic<bool>& cancel,
           const Progress& progress, QString* error);

// Saves every decoded frame of the best video stream as RGBA PNG; the file
// name is `pattern` with each "%05d" replaced by the frame number from 1
// (00001). Plain text substitution: no other "%" in the pattern means
// anything. Images written before a failure or cancel stay.
bool imageSequence(const QString& in, const QString& pattern, const std::atomic<bool>& cancel,
                   const Progress& progress, QString* error);

// A MOV with ProRes video (profile `quality`: 0 Proxy, 1 LT, 2 Standard,
// 3 HQ, 4 4444, 5 4444 XQ; 4:2:2 10-bit up to 3, 4:4:4 above) at the
// source's frame rate (30000/1001 when it has none), and 16-bit PCM sound.
bool toProRes(const QString& in, const QString& out, int quality, const std::atomic<bool>& cancel,
              const Progress& progress, QString* error);

// The image pattern of an output name: "/rec/show.png" -> "/rec/show_%05d.png".
QString imagePatternFor(const QString& outputPath);

}  // namespace brv::media
