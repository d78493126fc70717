// What the media source is told when it is made: the address, how to play
// it and the options handed to the demuxer. The built-in rules fill it for
// file, list and stream inputs.
#pragma once

#include <QStringList>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/remote_address.h"

namespace brv {

struct InputState;

// Demuxer options, in the order they are given.
using FormatOptions = std::vector<std::pair<std::string, std::string>>;

// What the media of a remote caller's input may open
// (sources/media/remote_media.h): network addresses by the address rule, and
// files only in `folders`.
struct RemoteMediaRule {
  RemoteAddressRule addresses;
  QStringList folders;

  bool operator==(const RemoteMediaRule&) const = default;
};

struct MediaOptions {
  std::string url;         // file path or stream address
  bool live = false;       // a network stream: no pausing, seeking or pacing
  bool audioOnly = false;  // video streams are ignored
  bool hwDecode = true;    // hardware video decoding is allowed
  bool loop = false;
  double rate = 1.0;
  double markIn = -1;   // ms; -1 or 0: the beginning
  double markOut = -1;  // ms; 0 or less: none
  int audioTrack = -1;  // 1-based; below 1: automatic
  bool noAudio = false;
  bool queued = false;  // live pictures go through the live queue
  int scaleWidth = 0;   // 1 or more: every picture is scaled to this size
  int scaleHeight = 0;
  FormatOptions formatOptions;
  int reconnectMs = 2000;  // live streams: least time between two opens
  // Set for a remote caller's input: what it opens, and every address the
  // reader opens from it, is held to the rule at each open.
  std::optional<RemoteMediaRule> remote;

  bool operator==(const MediaOptions&) const = default;
};

// The address a stream input opens: an SRT address built from its SRT
// settings, else its url, else its path, else empty.
std::string streamUrl(const InputState& state);

// The demuxer options of a stream input.
FormatOptions formatOptions(const InputState& state);

// The options of the media source an input plays through, for the inputs
// that play through one (a video-file image sequence, a file with a path, a
// list, a stream with an address); none for every other input.
std::optional<MediaOptions> mediaOptionsFor(const InputState& state);

}  // namespace brv
