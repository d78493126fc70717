// The recorder's WAV files: header, sample conversion and data size.
#include <QTemporaryDir>
#include <cmath>
#include <cstring>
#include <limits>

#include "audio/recorder/wav_file.h"
#include "test_support.h"

namespace brv::test {
namespace {

using audio::WavFile;

// Reads back the bytes that WavFile puts on disk and compares them with hand-computed values. The
// two helpers decode the little-endian fields: 24-bit samples, and the 32-bit sizes and rates in
// the 44-byte header. The tests write a file, let it close so that the header holds its final
// sizes, and only then read it.
std::int32_t sample24(const QByteArray& b, int offset) {
  const auto* p = reinterpret_cast<const unsigned char*>(b.constData()) + offset;
  std::int32_t v = p[0] | (p[1] << 8) | (p[2] << 16);
  // Extends the sign from bit 23: 0xFFFFFF is 16777215, less 16777216 gives -1.
  return v & 0x800000 ? v - 0x1000000 : v;
}

std::uint32_t u32(const QByteArray& b, int offset) {
  std::uint32_t v;
  // Copied rather than cast, since the bytes carry no alignment guarantee for a 32-bit read.
  std::memcpy(&v, b.constData() + offset, 4);
  return v;
}

TEST(RecorderWav, EmptyFileIsTheHeaderAlone) {
  QTemporaryDir dir;
  const std::string path = dir.filePath("a.wav").toStdString();
  {
    WavFile f;
    ASSERT_TRUE(f.open(path));
    EXPECT_TRUE(f.close());
  }
  const QByteArray b = readFile(QString::fromStdString(path));
  ASSERT_EQ(b.size(), 44);
  EXPECT_EQ(b.left(4), "RIFF");
  // The RIFF size leaves out its own first 8 bytes: 44 - 8 = 36, plus the data once there is some.
  EXPECT_EQ(u32(b, 4), 36u);
  EXPECT_EQ(b.mid(8, 8), "WAVEfmt ");
  EXPECT_EQ(u32(b, 16), 16u);
  EXPECT_EQ(u32(b, 24), 48000u);
  // Bytes per second: 48000 frames x 2 channels x 3 bytes.
  EXPECT_EQ(u32(b, 28), 288000u);
  EXPECT_EQ(b.mid(36, 4), "data");
  EXPECT_EQ(u32(b, 40), 0u);
}

TEST(RecorderWav, SamplesClipRoundAndNaNIsZero) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // The scale is 8388607 both ways, so -1 never reaches -8388608. 0.5 gives 4194303.5, rounded to
  // 4194304; -0.25 gives -2097151.75, rounded to -2097152.
  const struct {
    float in;
    std::int32_t out;
  } cases[] = {{1.0f, 8388607},  {-1.0f, -8388607}, {1.5f, 8388607}, {-2.0f, -8388607},
               {nan, 0},         {0.5f, 4194304},   {0.0f, 0},       {-0.25f, -2097152}};
  QTemporaryDir dir;
  const std::string path = dir.filePath("b.wav").toStdString();
  std::vector<float> in;
  for (const auto& c : cases) in.push_back(c.in);
  {
    // No close() here: leaving the block destroys the file object, which must complete the header
    // by itself.
    WavFile f;
    ASSERT_TRUE(f.open(path));
    ASSERT_TRUE(f.append(in.data(), in.size() / 2));
    EXPECT_EQ(f.dataBytes(), in.size() * 3);
  }
  const QByteArray b = readFile(QString::fromStdString(path));
  ASSERT_EQ(b.size(), 44 + int(in.size()) * 3);
  EXPECT_EQ(u32(b, 40), in.size() * 3);
  EXPECT_EQ(u32(b, 4), in.size() * 3 + 36);
  for (std::size_t i = 0; i < in.size(); ++i)
    EXPECT_EQ(sample24(b, 44 + int(i) * 3), cases[i].out) << "sample " << cases[i].in;
}

TEST(RecorderWav, OneSecondIs288000BytesAndHugeSizesClamp) {
  QTemporaryDir dir;
  const std::string path = dir.filePath("c.wav").toStdString();
  std::vector<float> second(48000 * 2, 0.1f);
  WavFile f;
  ASSERT_TRUE(f.open(path));
  ASSERT_TRUE(f.append(second.data(), 48000));
  EXPECT_EQ(f.dataBytes(), 288000u);
  ASSERT_TRUE(f.close());
  EXPECT_EQ(QFileInfo(QString::fromStdString(path)).size(), 44 + 288000);

  std::uint8_t h[44];
  // 5000000000 does not fit in 32 bits. The data size is capped low enough that adding 36 for the
  // RIFF size does not wrap, and it stays a multiple of 6.
  audio::wavHeader(5000000000ull, h);
  std::uint32_t riff, data;
  std::memcpy(&riff, h + 4, 4);
  std::memcpy(&data, h + 40, 4);
  EXPECT_EQ(data, 4294967244u);
  EXPECT_EQ(riff, 4294967280u);
}

TEST(RecorderWav, AFailedWriteIsReported) {
  if (!QFileInfo::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  WavFile f;
  ASSERT_TRUE(f.open("/dev/full"));  // buffered: the header fits the buffer
  std::vector<float> chunk(4800 * 2, 0.0f);
  bool failed = false;
  // Buffering can delay the error past the first append, so up to 20 chunks of 28800 bytes are
  // tried.
  for (int i = 0; i < 20 && !failed; ++i) failed = !f.append(chunk.data(), 4800);
  EXPECT_TRUE(failed);
}

}  // namespace
}  // namespace brv::test
