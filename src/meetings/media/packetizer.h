// The send side's packet-level pieces: RTP packets from the fragments of an
// encoded frame, VP8 fragments with their payload descriptor, H.264 Annex B
// streams as single NAL unit and FU-A payloads, and the video layers
// allocation header extension written into outgoing packets.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace brv::media {

using Payloads = std::vector<std::vector<std::uint8_t>>;

// VP8 fragments of one frame: chunks of at most `maxChunk` bytes, each after
// a 4-byte descriptor (X, S on the first, I with the 15-bit picture id).
// An empty frame still yields one fragment.
class Vp8Packetizer {
 public:
  explicit Vp8Packetizer(std::uint16_t pictureId) : pictureId_(pictureId & 0x7FFF) {}
  Payloads fragment(const std::uint8_t* frame, std::size_t size, std::size_t maxChunk = 1150);
  std::uint16_t pictureId() const { return pictureId_; }

 private:
  std::uint16_t pictureId_;
};

// H.264 payloads (packetisation mode 1) of an Annex B stream: a NAL unit
// that fits is sent whole, a longer one as FU-A fragments.
Payloads h264Payloads(const std::uint8_t* stream, std::size_t size, std::size_t maxSize = 1150);

// RTP packets of one frame's payloads: consecutive sequence numbers, the
// marker on the last (video) or on none (sound).
class RtpWriter {
 public:
  RtpWriter(std::uint32_t ssrc, int payloadType, std::uint16_t firstSeq, bool markLast = true)
      : ssrc_(ssrc), payloadType_(payloadType), seq_(firstSeq), markLast_(markLast) {}
  std::vector<std::vector<std::uint8_t>> packets(const Payloads& payloads, std::uint32_t timestamp);
  std::uint16_t nextSeq() const { return seq_; }

 private:
  std::uint32_t ssrc_;
  int payloadType_;
  std::uint16_t seq_;
  bool markLast_;
};

// The video layers allocation payload for one stream, one spatial and one
// temporal layer: 01 00, the bit rate in kbit/s (LEB128, at least 1),
// width − 1 and height − 1 (16 bits each), the frame rate (1..255).
std::vector<std::uint8_t> layersPayload(int width, int height, int fps, int kbps);
// Adds the element `id` with `payload` to an RTP packet's one-byte-header
// extension block (making one when there is none). False, with the packet
// unchanged, for anything that is not an RTP packet with a complete
// one-byte-header block or no block at all.
bool addHeaderExtension(std::vector<std::uint8_t>& packet, int id, const std::vector<std::uint8_t>& payload);

}  // namespace brv::media
