// Turning the payloads of in-order video RTP packets into coded pictures:
// H.264 (packetisation mode 1: single NAL units, STAP-A, FU-A) in Annex B
// form, VP8 (RFC 7741) and VP9 payload descriptors. A malformed payload or a
// gap marks the picture damaged; nothing here throws.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "meetings/media/rtp.h"

namespace brv::media {

enum class VideoCodec { H264, Vp8, Vp9 };
// "vp8" and "vp9" by name; every other name is H.264.
VideoCodec videoCodecOf(const std::string& name);

// The state of the picture being assembled.
struct FrameAssembly {
  bool inFrame = false;
  bool haveLastSeq = false;
  bool damaged = false;
  bool gapPending = false;  // a gap between pictures, charged to the next one
  bool inFragment = false;  // an H.264 fragmentation unit is open
  bool key = false;
  bool started = false;     // VP8/VP9: the picture's start packet was seen
  std::uint16_t lastSeq = 0;
  std::uint32_t timestamp = 0;
  std::vector<std::vector<std::uint8_t>> pieces;

  // Clears every flag and piece (a new stream, a new decoder).
  void clear();
};

// The largest coded picture a peer may send; a bigger one is damaged.
inline constexpr std::size_t kMaxCodedPicture = 8 * 1024 * 1024;

// Called with each finished picture: its pieces (one Annex B piece for
// H.264, one for VP8, one per layer frame for VP9), whether it is damaged or
// a key picture, and its RTP time stamp.
using PictureSink = std::function<void(const std::vector<std::vector<std::uint8_t>>& pieces,
                                       bool damaged, bool key, std::uint32_t timestamp)>;

// Feeds one media packet (in sequence order) of the given codec.
void depacketize(const std::uint8_t* data, const RtpPacket& packet, VideoCodec codec,
                 FrameAssembly& assembly, const PictureSink& sink);

// The descriptor length of a VP8 payload, or -1 when it runs past the end.
int vp8DescriptorSize(const std::uint8_t* payload, std::size_t size);

}  // namespace brv::media
