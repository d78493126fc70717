/*
 * Checks the sending side byte by byte: encoded frames are cut into payloads, the payloads get RTP
 * headers, and a header extension can be added to a finished packet. Expected values are written
 * out as literal bytes, so a change in the wire layout shows up at once. The last test turns to
 * the opposite direction and feeds receiver reports to the sender's loss tracking.
 */
#include <gtest/gtest.h>

#include "meetings/media/packetizer.h"
#include "meetings/media/rtp.h"
#include "meetings/media/send_feedback.h"
#include "media_test_util.h"

namespace brv::media {
namespace {

using test::Bytes;

TEST(MediaPacketize, Vp8FragmentsCarryTheDescriptorAndPictureId) {
  // The picture id advances before use, so the first frame carries 0x7FFF, the top of the 15-bit
  // range.
  Vp8Packetizer vp8(0x7FFE);
  const Bytes frame(3000, 0x55);
  const Payloads parts = vp8.fragment(frame.data(), frame.size());
  ASSERT_EQ(parts.size(), 3u);
  // Four descriptor bytes precede the frame data: 1150 + 1150 + 700 = 3000.
  EXPECT_EQ(parts[0].size(), 1154u);
  EXPECT_EQ(parts[1].size(), 1154u);
  EXPECT_EQ(parts[2].size(), 704u);
  // 0x80 announces the extension byte that follows; 0x10 marks the start of the frame, so the
  // later fragments lack it.
  const std::uint8_t first[] = {0x90, 0x80, 0x80};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(parts[i][0], first[i]);
    EXPECT_EQ(parts[i][1], 0x80);
    EXPECT_EQ(parts[i][2], 0xFF);  // M bit and 0x7F of 0x7FFF
    EXPECT_EQ(parts[i][3], 0xFF);
  }
  // After 0x7FFF comes 0; an empty frame still gives one fragment.
  const Payloads empty = vp8.fragment(nullptr, 0);
  ASSERT_EQ(empty.size(), 1u);
  EXPECT_EQ(empty[0], (Bytes{0x90, 0x80, 0x80, 0x00}));

  // Starting at 65535 makes the second packet wrap to 0. The marker belongs to the last packet of
  // a frame.
  RtpWriter writer(0xABCD, 96, 65535);
  const auto packets = writer.packets(parts, 90000);
  ASSERT_EQ(packets.size(), 3u);
  EXPECT_EQ(parseRtp(packets[1].data(), packets[1].size())->seq, 0);
  EXPECT_FALSE(parseRtp(packets[1].data(), packets[1].size())->marker);
  EXPECT_TRUE(parseRtp(packets[2].data(), packets[2].size())->marker);
}

TEST(MediaPacketize, H264LongNalUnitsBecomeFuA) {
  // Start codes of four and of three bytes are mixed on purpose; neither kind may leak into a
  // payload.
  Bytes stream{0, 0, 0, 1, 0x67, 0x42, 0, 0, 1, 0x68, 0xCE};
  stream.insert(stream.end(), {0, 0, 0, 1, 0x65});
  stream.insert(stream.end(), 2000, 0x11);
  const Payloads p = h264Payloads(stream.data(), stream.size());
  ASSERT_EQ(p.size(), 4u);
  EXPECT_EQ(p[0], (Bytes{0x67, 0x42}));
  EXPECT_EQ(p[1], (Bytes{0x68, 0xCE}));
  // The indicator keeps the importance bits of 0x65 and takes type 28: 0x60 | 0x1C = 0x7C. The
  // second byte holds the original type 5 with the start bit (0x85) or the end bit (0x45). The
  // byte 0x65 itself is not repeated, so 2000 data bytes remain after two header bytes per
  // fragment.
  EXPECT_EQ(p[2][0], 0x7C);
  EXPECT_EQ(p[2][1], 0x85);
  EXPECT_EQ(p[3][1], 0x45);
  EXPECT_EQ(p[2].size() + p[3].size() - 4, 2000u);
}

TEST(MediaPacketize, LayersPayloadAndExtensionBlock) {
  // 1500 is stored seven bits at a time, low part first: 0x5C with the continuation bit gives
  // 0xDC, then 11. Width and height are stored less one, 1279 and 719.
  EXPECT_EQ(layersPayload(1280, 720, 30, 1500), (Bytes{0x01, 0x00, 0xDC, 0x0B, 0x04, 0xFF, 0x02, 0xCF, 0x1E}));
  // A bitrate or frame rate of 0 is written as 1.
  EXPECT_EQ(layersPayload(2, 2, 0, 0), (Bytes{0x01, 0x00, 0x01, 0x00, 0x01, 0x00, 0x01, 0x01}));

  const Bytes payload = layersPayload(1280, 720, 30, 1500);
  // Without extensions: X set, a 0xBEDE block of 3 words, payload kept.
  Bytes plain = test::rtpPacket(96, 1, 2, 3, {0xAA, 0xBB});
  ASSERT_TRUE(addHeaderExtension(plain, 5, payload));
  EXPECT_TRUE(plain[0] & 0x10);
  // 0x58 is id 5 with the length less one, 8 for nine bytes. Header and data make 10 bytes, padded
  // to 12, hence three words.
  EXPECT_EQ(Bytes(plain.begin() + 12, plain.begin() + 17), (Bytes{0xBE, 0xDE, 0x00, 0x03, 0x58}));
  EXPECT_EQ(Bytes(plain.end() - 2, plain.end()), (Bytes{0xAA, 0xBB}));
  const auto parsed = parseRtp(plain.data(), plain.size());
  ASSERT_TRUE(parsed);
  EXPECT_EQ(parsed->payloadSize, 2u);

  // An existing one-byte block keeps its elements, loses its padding.
  Bytes mid = test::rtpPacket(96, 1, 2, 3, {0xBE, 0xDE, 0x00, 0x01, 0x10, 0x61, 0x00, 0x00, 0xCC});
  mid[0] |= 0x10;
  ASSERT_TRUE(addHeaderExtension(mid, 5, payload));
  // The old element's two bytes plus the new ten fill three words exactly once the old padding is
  // gone.
  EXPECT_EQ(Bytes(mid.begin() + 12, mid.begin() + 20), (Bytes{0xBE, 0xDE, 0x00, 0x03, 0x10, 0x61, 0x58, 0x01}));
  EXPECT_EQ(mid.back(), 0xCC);

  // A two-byte-header block passes unchanged.
  Bytes twoByte = test::rtpPacket(96, 1, 2, 3, {0x10, 0x00, 0x00, 0x01, 0x03, 0x01, 0x07, 0x00});
  twoByte[0] |= 0x10;
  const Bytes before = twoByte;
  EXPECT_FALSE(addHeaderExtension(twoByte, 5, payload));
  EXPECT_EQ(twoByte, before);
}

TEST(MediaPacketize, SendFeedbackReadsTheWatchedSsrcsReport) {
  SendFeedback fb(0x55);
  auto rr = [](std::uint32_t ssrc, std::uint8_t fraction) {
    Bytes p{0x81, 201, 0x00, 0x07, 0, 0, 0, 9,
            static_cast<std::uint8_t>(ssrc >> 24), static_cast<std::uint8_t>(ssrc >> 16),
            static_cast<std::uint8_t>(ssrc >> 8), static_cast<std::uint8_t>(ssrc), fraction};
    p.resize(32, 0);
    return p;
  };
  const Bytes other = rr(0x66, 64);
  const Message a{other.data(), other.size(), true};
  fb.incoming(&a, 1, 1000);
  EXPECT_EQ(fb.reportUs, 0);
  const Bytes ours = rr(0x55, 64);
  const Message b{ours.data(), ours.size(), true};
  fb.incoming(&b, 1, 2000);
  EXPECT_EQ(fb.reportUs, 2000);
  // The fraction is in 256ths: 64 is 25 percent.
  EXPECT_EQ(fb.fractionLost * 100 / 256, 25);
}

}  // namespace
}  // namespace brv::media
