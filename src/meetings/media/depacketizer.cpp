/*
 * Rebuilds coded pictures from RTP payloads, carrying all state between calls in the caller's
 * FrameAssembly. depacketize checks sequence numbers and time stamps, opens a picture when none is
 * in progress, and hands the payload to the parser for its codec. The parser strips the
 * packet-level headers and adds bytes to the pieces, setting the key and damaged flags as it goes.
 * A marker bit or a changed time stamp ends the picture, and finish passes it to the sink. Damage
 * doesn't stop assembly: the picture is still delivered, with its flag set.
 */
#include "meetings/media/depacketizer.h"

#include <algorithm>

#include "meetings/media/bytes.h"

namespace brv::media {

namespace {

constexpr std::uint8_t kStartCode[4] = {0, 0, 0, 1};

// The reference lasts until pieces next grows, so callers fetch it again rather than keep it.
std::vector<std::uint8_t>& lastPiece(FrameAssembly& a) {
  if (a.pieces.empty()) a.pieces.emplace_back();
  return a.pieces.back();
}

void appendNal(FrameAssembly& a, const std::uint8_t* nal, std::size_t size) {
  if (size == 0) return;
  std::vector<std::uint8_t>& piece = lastPiece(a);
  piece.insert(piece.end(), kStartCode, kStartCode + 4);
  piece.insert(piece.end(), nal, nal + size);
  // NAL type 5 is an IDR slice, from which decoding can start.
  if ((nal[0] & 0x1F) == 5) a.key = true;
}

// Called wherever a new unit or the picture's end shows that a fragment never got its end bit; the
// bytes collected so far stay in the piece.
void closeFragment(FrameAssembly& a) {
  if (a.inFragment) {
    a.damaged = true;
    a.inFragment = false;
  }
}

void h264(const std::uint8_t* p, std::size_t n, FrameAssembly& a) {
  const int type = p[0] & 0x1F;
  if (type >= 1 && type <= 23) {
    closeFragment(a);
    appendNal(a, p, n);
  } else if (type == 24) {
    closeFragment(a);
    std::size_t i = 1;
    while (i + 2 <= n) {
      // Each aggregated unit follows its own 16-bit size. With n = 10 and a first size of 3, the
      // unit fills bytes 3 to 5 and the next size is read at byte 6.
      const std::size_t size = rd16(p + i);
      i += 2;
      if (i + size > n) {
        a.damaged = true;
        return;
      }
      appendNal(a, p + i, size);
      i += size;
    }
    if (i != n) a.damaged = true;  // a size field cut in half
  } else if (type == 28) {
    if (n < 2) {
      a.damaged = true;
      return;
    }
    const bool start = p[1] & 0x80;
    const bool end = p[1] & 0x40;
    if (start) {
      closeFragment(a);
      std::vector<std::uint8_t>& piece = lastPiece(a);
      piece.insert(piece.end(), kStartCode, kStartCode + 4);
      // Fragments don't carry the original NAL header, so it is put together from the top three
      // bits of the indicator and the type in the FU header: 0x7C and 0x85 give 0x65, an IDR
      // slice.
      piece.push_back(static_cast<std::uint8_t>((p[0] & 0xE0) | (p[1] & 0x1F)));
      a.inFragment = true;
      if ((p[1] & 0x1F) == 5) a.key = true;
    } else if (!a.inFragment) {
      // The first fragment was lost, so there is no header for these bytes to follow and they are
      // dropped.
      a.damaged = true;
      return;
    }
    std::vector<std::uint8_t>& piece = lastPiece(a);
    piece.insert(piece.end(), p + 2, p + n);
    if (end) a.inFragment = false;
  } else {
    a.damaged = true;
  }
}

void vp8(const std::uint8_t* p, std::size_t n, FrameAssembly& a) {
  const int d = vp8DescriptorSize(p, n);
  if (d < 0) {
    a.damaged = true;
    return;
  }
  if (std::size_t(d) >= n) return;  // descriptor only
  // S bit set and partition index 0: the first packet of the frame. Later partitions also set S,
  // but with another index.
  const bool start = (p[0] & 0x10) && (p[0] & 0x07) == 0;
  if (start && !a.started) {
    a.started = true;
    a.pieces.emplace_back();
    // A clear lowest bit in the first byte of a VP8 frame marks a key frame.
    if ((p[d] & 0x01) == 0) a.key = true;
  } else if (!a.started) {
    a.damaged = true;
    return;
  }
  std::vector<std::uint8_t>& piece = lastPiece(a);
  piece.insert(piece.end(), p + d, p + n);
}

void vp9(const std::uint8_t* p, std::size_t n, FrameAssembly& a) {
  const std::uint8_t b0 = p[0];
  std::size_t i = 1;
  // Tells whether k more bytes exist at i. Steps that skip ahead without asking are caught by the
  // next call or by the i > n test before the payload is copied.
  auto need = [&](std::size_t k) { return i + k <= n; };
  if (b0 & 0x80) {  // I: picture id
    if (!need(1)) {
      a.damaged = true;
      return;
    }
    // The top bit selects the 15-bit picture id, which takes two bytes instead of one.
    i += (p[i] & 0x80) ? 2 : 1;
  }
  bool baseLayer = true;
  if (b0 & 0x20) {  // L: layer byte (and TL0PICIDX in non-flexible mode)
    if (!need(1)) {
      a.damaged = true;
      return;
    }
    baseLayer = ((p[i] >> 1) & 0x07) == 0;
    i += (b0 & 0x10) ? 1 : 2;
  }
  if ((b0 & 0x10) && (b0 & 0x40)) {  // F and P: reference differences
    // At most three reference differences are read, each with a low bit that announces another.
    for (int k = 0; k < 3; ++k) {
      if (!need(1)) {
        a.damaged = true;
        return;
      }
      const bool more = p[i] & 0x01;
      ++i;
      if (!more) break;
    }
  }
  if (b0 & 0x02) {  // V: scalability structure
    if (!need(1)) {
      a.damaged = true;
      return;
    }
    const std::uint8_t ss = p[i++];
    const std::size_t layers = std::size_t(ss >> 5) + 1;
    if (ss & 0x10) i += 4 * layers;
    if (ss & 0x08) {
      if (!need(1)) {
        a.damaged = true;
        return;
      }
      const std::size_t count = p[i++];
      for (std::size_t k = 0; k < count; ++k) {
        if (!need(1)) {
          a.damaged = true;
          return;
        }
        // Bits 2 and 3 give the number of reference bytes after this one: 0x08 has two, so i moves
        // by 3.
        i += 1 + ((p[i] >> 2) & 0x03);
      }
    }
  }
  if (i > n) {
    a.damaged = true;
    return;
  }
  if (b0 & 0x08) {  // B: start of a layer frame
    a.pieces.emplace_back();
    if (!a.started) {
      a.started = true;
      // Judged on the picture's first layer frame alone: it must be spatial layer 0 and not
      // inter-predicted (P clear).
      if (baseLayer && !(b0 & 0x40)) a.key = true;
    }
  } else if (a.pieces.empty()) {
    a.damaged = true;
    return;
  }
  a.pieces.back().insert(a.pieces.back().end(), p + i, p + n);
}

void finish(FrameAssembly& a, const PictureSink& sink) {
  closeFragment(a);
  a.inFrame = false;
  a.pieces.erase(std::remove_if(a.pieces.begin(), a.pieces.end(), [](const auto& v) { return v.empty(); }),
                 a.pieces.end());
  // A picture with neither data nor damage is dropped silently; a damaged one is reported even
  // when empty, so the sink learns of the loss.
  if (a.pieces.empty() && !a.damaged) return;
  sink(a.pieces, a.damaged, a.key, a.timestamp);
}

}  // namespace

VideoCodec videoCodecOf(const std::string& name) {
  if (name == "vp8") return VideoCodec::Vp8;
  if (name == "vp9") return VideoCodec::Vp9;
  return VideoCodec::H264;
}

void FrameAssembly::clear() { *this = FrameAssembly{}; }

int vp8DescriptorSize(const std::uint8_t* p, std::size_t n) {
  if (n < 1) return -1;
  std::size_t i = 1;
  if (p[0] & 0x80) {
    if (n < 2) return -1;
    const std::uint8_t x = p[1];
    i = 2;
    if (x & 0x80) {
      if (i >= n) return -1;
      i += (p[i] & 0x80) ? 2 : 1;
      if (i > n) return -1;
    }
    if (x & 0x40) ++i;
    if (x & 0x30) ++i;
    if (i > n) return -1;
  }
  return static_cast<int>(i);
}

void depacketize(const std::uint8_t* data, const RtpPacket& packet, VideoCodec codec,
                 FrameAssembly& a, const PictureSink& sink) {
  const std::uint16_t seq = packet.seq;
  // The cast makes the comparison wrap: after 65535 the expected number is 0. The first packet of
  // a stream can't be a gap.
  const bool gap = a.haveLastSeq && seq != static_cast<std::uint16_t>(a.lastSeq + 1);
  if (packet.payloadSize == 0) {
    // An empty payload carries no picture data but does use up a sequence number. Loss seen here
    // is charged to the open picture or, between pictures, to the next.
    if (gap) (a.inFrame ? a.damaged : a.gapPending) = true;
    a.lastSeq = seq;
    a.haveLastSeq = true;
    return;
  }
  // A new time stamp while a picture is open means its marker packet never came, so it is
  // delivered as damaged before the next begins.
  if (a.inFrame && packet.timestamp != a.timestamp) {
    a.damaged = true;
    finish(a, sink);
  } else if (a.inFrame && gap) {
    a.damaged = true;
  }
  if (!a.inFrame) {
    a.inFrame = true;
    a.timestamp = packet.timestamp;
    a.pieces.clear();
    a.inFragment = a.key = a.started = false;
    // Packets lost just before this one may have belonged to this picture's start, so it begins as
    // damaged.
    a.damaged = a.gapPending || gap;
    a.gapPending = false;
  }
  a.lastSeq = seq;
  a.haveLastSeq = true;
  const std::uint8_t* payload = data + packet.payloadOffset;
  switch (codec) {
    case VideoCodec::H264:
      h264(payload, packet.payloadSize, a);
      break;
    case VideoCodec::Vp8:
      vp8(payload, packet.payloadSize, a);
      break;
    case VideoCodec::Vp9:
      vp9(payload, packet.payloadSize, a);
      break;
  }
  // Peers are not trusted with memory: a picture past the bound is given up.
  std::size_t total = 0;
  for (const auto& piece : a.pieces) total += piece.size();
  if (total > kMaxCodedPicture) {
    a.pieces.clear();
    a.damaged = true;
  }
  if (packet.marker) finish(a, sink);
}

}  // namespace brv::media
