#include <gtest/gtest.h>

#include "meetings/media/depacketizer.h"
#include "media_test_util.h"

namespace brv::media {
namespace {

using test::Bytes;

struct Picture {
  std::vector<Bytes> pieces;
  bool damaged;
  bool key;
  std::uint32_t ts;
};

// Feeds packets of one codec and keeps the finished pictures.
struct Depack {
  explicit Depack(VideoCodec c) : codec(c) {}
  void feed(std::uint16_t seq, std::uint32_t ts, const Bytes& payload, bool marker) {
    const Bytes p = test::rtpPacket(96, seq, ts, 1, payload, marker);
    depacketize(p.data(), *parseRtp(p.data(), p.size()), codec, assembly,
                [&](const std::vector<Bytes>& pieces, bool damaged, bool key, std::uint32_t t) {
                  pictures.push_back({pieces, damaged, key, t});
                });
  }
  VideoCodec codec;
  FrameAssembly assembly;
  std::vector<Picture> pictures;
};

TEST(MediaDepacketize, H264FuAAndStapA) {
  Depack d(VideoCodec::H264);
  // FU-A of an IDR (NRI 3): start, middle, end with the marker.
  d.feed(1, 3000, {0x7C, 0x85, 0xA1, 0xA2}, false);
  d.feed(2, 3000, {0x7C, 0x05, 0xB1}, false);
  d.feed(3, 3000, {0x7C, 0x45, 0xC1}, true);
  ASSERT_EQ(d.pictures.size(), 1u);
  EXPECT_FALSE(d.pictures[0].damaged);
  EXPECT_TRUE(d.pictures[0].key);
  EXPECT_EQ(d.pictures[0].pieces, (std::vector<Bytes>{{0, 0, 0, 1, 0x65, 0xA1, 0xA2, 0xB1, 0xC1}}));

  // STAP-A with SPS, PPS and an IDR.
  d.feed(4, 6000, {0x78, 0x00, 0x02, 0x67, 0x42, 0x00, 0x01, 0x68, 0x00, 0x03, 0x65, 0x88, 0x99}, true);
  ASSERT_EQ(d.pictures.size(), 2u);
  EXPECT_TRUE(d.pictures[1].key);
  EXPECT_FALSE(d.pictures[1].damaged);
  EXPECT_EQ(d.pictures[1].pieces,
            (std::vector<Bytes>{{0, 0, 0, 1, 0x67, 0x42, 0, 0, 0, 1, 0x68, 0, 0, 0, 1, 0x65, 0x88, 0x99}}));
}

TEST(MediaDepacketize, BadH264PayloadsDamageThePicture) {
  struct Row {
    const char* what;
    std::vector<Bytes> payloads;
  };
  const Row rows[] = {
      {"FU-A without start", {{0x7C, 0x05, 0xB1}, {0x7C, 0x45, 0xC1}}},
      {"FU-A of one byte", {{0x7C}}},
      {"STAP-A NAL length past the end", {{0x78, 0x00, 0x09, 0x67, 0x42}}},
      {"STAP-A size cut in half", {{0x78, 0x00, 0x01, 0x67, 0x00}}},
      {"STAP-B", {{0x79, 0x00, 0x01}}},
      {"FU-B", {{0x7D, 0x85, 0x00}}},
      {"FU-A left open", {{0x7C, 0x85, 0xA1}, {0x65, 0x11}}},
  };
  for (const Row& r : rows) {
    Depack d(VideoCodec::H264);
    for (std::size_t i = 0; i < r.payloads.size(); ++i)
      d.feed(static_cast<std::uint16_t>(10 + i), 90, r.payloads[i], i + 1 == r.payloads.size());
    ASSERT_EQ(d.pictures.size(), 1u) << r.what;
    EXPECT_TRUE(d.pictures[0].damaged) << r.what;
  }
}

TEST(MediaDepacketize, Vp8DescriptorsAndLostFirstPacket) {
  Depack d(VideoCodec::Vp8);
  // X, S, picture id of 15 bits; the first VP8 byte has the inter bit clear.
  d.feed(1, 100, {0x90, 0x80, 0x81, 0x23, 0x10, 0x02}, false);
  d.feed(2, 100, {0x80, 0x80, 0x81, 0x23, 0x03}, true);
  ASSERT_EQ(d.pictures.size(), 1u);
  EXPECT_TRUE(d.pictures[0].key);
  EXPECT_FALSE(d.pictures[0].damaged);
  EXPECT_EQ(d.pictures[0].pieces, (std::vector<Bytes>{{0x10, 0x02, 0x03}}));

  // The start packet (3) is lost: the picture ends damaged at its marker.
  d.feed(4, 200, {0x80, 0x80, 0x81, 0x24, 0x05}, true);
  ASSERT_EQ(d.pictures.size(), 2u);
  EXPECT_TRUE(d.pictures[1].damaged);

  // An inter picture, then a new time stamp inside an unfinished picture.
  d.feed(5, 300, {0x10, 0x01, 0x07}, false);
  d.feed(6, 400, {0x10, 0x00, 0x08}, true);
  ASSERT_EQ(d.pictures.size(), 4u);
  EXPECT_TRUE(d.pictures[2].damaged);
  EXPECT_FALSE(d.pictures[2].key);
  EXPECT_EQ(d.pictures[2].ts, 300u);
  EXPECT_FALSE(d.pictures[3].damaged);
  EXPECT_TRUE(d.pictures[3].key);
}

TEST(MediaDepacketize, TruncatedVp8DescriptorsDamage) {
  const Bytes rows[] = {{0x90}, {0x90, 0x80}, {0x90, 0x80, 0x81}, {0x90, 0xC0, 0x05}, {0x90, 0x20}};
  for (const Bytes& payload : rows) {
    EXPECT_LT(vp8DescriptorSize(payload.data(), payload.size()), 0);
    Depack d(VideoCodec::Vp8);
    d.feed(1, 5, payload, true);
    ASSERT_EQ(d.pictures.size(), 1u);
    EXPECT_TRUE(d.pictures[0].damaged);
  }
  // A descriptor that covers the whole payload adds nothing.
  Depack d(VideoCodec::Vp8);
  d.feed(1, 5, {0x90, 0x80, 0x05}, true);
  EXPECT_TRUE(d.pictures.empty());
}

TEST(MediaDepacketize, PictureOverTheBoundIsDamagedAndFreed) {
  Depack d(VideoCodec::Vp8);
  Bytes chunk(1200, 0x33);
  chunk[0] = 0x10;
  d.feed(1, 7, chunk, false);
  chunk[0] = 0x00;
  std::uint16_t seq = 2;
  for (std::size_t sent = 0; sent <= kMaxCodedPicture; sent += 1199) d.feed(seq++, 7, chunk, false);
  EXPECT_LT(d.assembly.pieces.empty() ? 0 : d.assembly.pieces.back().size(), 1200u * 2);
  d.feed(seq++, 7, chunk, true);
  ASSERT_EQ(d.pictures.size(), 1u);
  EXPECT_TRUE(d.pictures[0].damaged);
}

TEST(MediaDepacketize, EmptyPacketsAndVp9Layers) {
  Depack d(VideoCodec::Vp9);
  // Two layer frames (B on each, L with spatial ids 0 and 1, flexible mode).
  d.feed(1, 10, {0xB8, 0x00, 0x00, 0xAA}, false);
  d.feed(2, 10, {0xBC, 0x00, 0x02, 0xBB}, true);
  ASSERT_EQ(d.pictures.size(), 1u);
  EXPECT_EQ(d.pictures[0].pieces, (std::vector<Bytes>{{0xAA}, {0xBB}}));
  EXPECT_TRUE(d.pictures[0].key);

  // A marker without payload does not finish the picture.
  Depack v(VideoCodec::Vp8);
  v.feed(1, 10, {0x10, 0x00}, false);
  v.feed(2, 10, {}, true);
  EXPECT_TRUE(v.pictures.empty());
  v.feed(3, 10, {0x00, 0x01}, true);
  ASSERT_EQ(v.pictures.size(), 1u);
  EXPECT_FALSE(v.pictures[0].damaged);
}

}  // namespace
}  // namespace brv::media
