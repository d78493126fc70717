// The sample tables written from a track's samples, read back box by box:
// runs of durations and offsets, sync samples, sizes, chunk runs, and the
// 64-bit chunk offsets of files past 4 GiB, which no test file reaches.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "outputs/enc/iso_box.h"
#include "outputs/enc/sample_tables.h"

using namespace brv::enc::iso;

namespace {

// Each box's fields after its version and flags, as 32-bit words.
std::map<std::string, std::vector<std::uint32_t>> tables(const Writer& w) {
  std::map<std::string, std::vector<std::uint32_t>> out;
  Reader r(w.bytes.data(), w.bytes.size());
  std::vector<Box> boxes;
  EXPECT_TRUE(r.children(&boxes));
  for (const Box& b : boxes) {
    Reader body(w.bytes.data() + b.payload(), b.size - b.headerSize);
    body.u32();
    auto& words = out[typeName(b.type)];
    while (body.left() >= 4) words.push_back(body.u32());
  }
  return out;
}

using Words = std::vector<std::uint32_t>;

TEST(SampleTables, RunsSyncSamplesSizesAndChunks) {
  TrackSamples t;
  // Five pictures in two chunks: a keyframe, two shown later, a keyframe.
  t.samples = {{100, 512, 1024, true}, {50, 512, 0, false}, {60, 512, 0, false}, {70, 512, 1024, true},
               {80, 1024, 0, false}};
  t.chunks = {{1000, 0, 2, 1}, {5000, 2, 2, 1}, {9000, 4, 1, 1}};
  Writer w;
  std::string error;
  ASSERT_TRUE(writeSampleTables(w, t, 0, &error)) << error;
  auto b = tables(w);
  EXPECT_EQ(b["stts"], (Words{2, 4, 512, 1, 1024}));
  EXPECT_EQ(b["ctts"], (Words{4, 1, 1024, 2, 0, 1, 1024, 1, 0}));
  EXPECT_EQ(b["stss"], (Words{2, 1, 4}));
  EXPECT_EQ(b["stsz"], (Words{0, 5, 100, 50, 60, 70, 80}));
  EXPECT_EQ(b["stsc"], (Words{2, 1, 2, 1, 3, 1, 1}));
  EXPECT_EQ(b["stco"], (Words{3, 1000, 5000, 9000}));
  EXPECT_EQ(b.count("co64"), 0u);
}

TEST(SampleTables, AllSyncEqualSizesAndOffsetsPast4GiB) {
  TrackSamples t;
  t.samples = {{40, 512, 0, true}, {40, 512, 0, true}, {40, 512, 0, true}};
  t.chunks = {{4096, 0, 2, 1}, {(1ull << 32) + 8, 2, 1, 1}};
  Writer w;
  std::string error;
  ASSERT_TRUE(writeSampleTables(w, t, 0, &error)) << error;
  auto b = tables(w);
  EXPECT_EQ(b.count("stss"), 0u);  // every sample is a sync sample
  EXPECT_EQ(b.count("ctts"), 0u);
  EXPECT_EQ(b["stsz"], (Words{40, 3}));
  EXPECT_EQ(b.count("stco"), 0u);
  EXPECT_EQ(b["co64"], (Words{2, 0, 4096, 1, 8}));
}

TEST(SampleTables, UncompressedSoundFrameByFrame) {
  TrackSamples t;
  // Stereo 16-bit: 4 bytes a frame, 1024 and 512 frames a sample.
  t.samples = {{4096, 1024, 0, true}, {4096, 1024, 0, true}, {2048, 512, 0, true}};
  t.chunks = {{100, 0, 2, 1}, {9000, 2, 1, 1}};
  ASSERT_EQ(frameBytes(t), 4u);
  Writer w;
  std::string error;
  ASSERT_TRUE(writeSampleTables(w, t, 4, &error)) << error;
  auto b = tables(w);
  EXPECT_EQ(b["stts"], (Words{1, 2560, 1}));
  EXPECT_EQ(b["stsz"], (Words{4, 2560}));
  EXPECT_EQ(b["stsc"], (Words{2, 1, 2048, 1, 2, 512, 1}));
  // A sample lasting longer than the frames it holds is not frame by frame.
  t.samples[1].duration = 2000;
  EXPECT_EQ(frameBytes(t), 0u);
}

TEST(SampleTables, NegativeCompositionOffsetsAreRefused) {
  TrackSamples t;
  t.samples = {{10, 512, 0, true}, {10, 512, -512, false}};
  t.chunks = {{0, 0, 2, 1}};
  Writer w;
  std::string error;
  EXPECT_FALSE(writeSampleTables(w, t, 0, &error));
  EXPECT_FALSE(error.empty());
}

}  // namespace
