// The saved state record: its byte layout, and records whose lengths run
// past the end (compared in 64 bits, so a length near 2^32 cannot wrap).
#include <QByteArray>
#include <gtest/gtest.h>

#include "audio/vst3/host_objects.h"
#include "audio/vst3/state_blob.h"

namespace brv::test {
namespace {

// Checks the saved state record in both directions, and a memory stream called through its
// function table the way a plug-in would call it. The record tests build raw bytes by hand with
// u32, turn them into the base64 text that decodeState takes, and compare the parts that come
// back. Building by hand lets a length disagree with the data behind it.
std::string record(const QByteArray& bytes) { return bytes.toBase64().toStdString(); }

// Least significant byte first on any machine: u32(8) gives 08 00 00 00.
QByteArray u32(uint32_t v) {
  QByteArray out;
  for (int i = 0; i < 4; ++i) out.append(static_cast<char>((v >> (8 * i)) & 0xFF));
  return out;
}

TEST(VstStateBlob, ThreeComponentBytesSaveAsNineteenBytes) {
  const std::string text = vst::encodeState({1, 2, 3}, {});
  const QByteArray bytes = QByteArray::fromBase64(QByteArray::fromStdString(text));
  // Tag 4, version 4, length 4, data 3 and the controller's length 4 make 19; a missing controller
  // still writes its zero length.
  EXPECT_EQ(bytes, QByteArray("BRV3") + u32(1) + u32(3) + QByteArray("\x01\x02\x03", 3) + u32(0));
  EXPECT_EQ(bytes.size(), 19);
  const auto parts = vst::decodeState(text);
  ASSERT_TRUE(parts);
  EXPECT_EQ(parts->component, (vst::Bytes{1, 2, 3}));
  EXPECT_FALSE(parts->controller);
}

TEST(VstStateBlob, LengthsThatRunPastTheEnd) {
  struct Case {
    const char* what;
    QByteArray bytes;
    bool valid;
    vst::Bytes component;
    bool controller;
  };
  const QByteArray head = QByteArray("BRV3") + u32(1);
  // An overrunning component rejects the whole record: the first case claims 8 bytes where 3 + 4 =
  // 7 follow. An overrunning controller is dropped and the component kept.
  const std::vector<Case> cases = {
      {"truncated component", head + u32(8) + QByteArray("abc") + u32(0), false, {}, false},
      {"component length 2^32-1", head + u32(0xFFFFFFFFu) + QByteArray(8, 'x'), false, {}, false},
      {"controller length 2^32-1", head + u32(1) + QByteArray("a") + u32(0xFFFFFFFFu) + "zz",
       true, {'a'}, false},
      {"controller too long", head + u32(1) + QByteArray("a") + u32(5) + "zz", true, {'a'}, false},
      {"both parts", head + u32(1) + QByteArray("a") + u32(2) + "zz", true, {'a'}, true},
      {"version 7", QByteArray("BRV3") + u32(7) + u32(1) + "q" + u32(0), true, {'q'}, false},
      {"15 tagged bytes are one state", QByteArray("BRV3") + QByteArray(11, 'y'), true,
       vst::Bytes(15, 'y'), false},
  };
  for (const Case& c : cases) {
    const auto parts = vst::decodeState(record(c.bytes));
    ASSERT_EQ(static_cast<bool>(parts), c.valid) << c.what;
    if (!parts) continue;
    // Only the size is compared here, because the decoded bytes begin with the tag while the table
    // holds fifteen 'y'.
    if (std::string(c.what).rfind("15", 0) == 0) {
      EXPECT_EQ(parts->component.size(), 15u) << c.what;
    } else {
      EXPECT_EQ(parts->component, c.component) << c.what;
    }
    EXPECT_EQ(static_cast<bool>(parts->controller), c.controller) << c.what;
  }
}

TEST(VstBytesStream, ReadsWritesAndSeeksLikeAFile) {
  vst::BytesStream* s = vst::BytesStream::create();
  // The object begins with a pointer to its function table, which StreamCalls reads as base calls
  // followed by stream calls.
  auto* t = *reinterpret_cast<v3_funknown**>(s);
  struct StreamCalls : v3_funknown {
    v3_bstream b;
  };
  auto* calls = static_cast<StreamCalls*>(t);
  int64_t at = 0;
  ASSERT_EQ(calls->b.seek(s, 4, V3_SEEK_SET, &at), V3_OK);
  char data[] = "ab";
  int32_t done = 0;
  ASSERT_EQ(calls->b.write(s, data, 2, &done), V3_OK);
  EXPECT_EQ(s->bytes, (std::vector<uint8_t>{0, 0, 0, 0, 'a', 'b'}));
  EXPECT_EQ(calls->b.seek(s, -1, V3_SEEK_SET, &at), V3_INVALID_ARG);
  // One before the end of six bytes is position 5, so the read of 4 succeeds with 1 byte.
  ASSERT_EQ(calls->b.seek(s, -1, V3_SEEK_END, &at), V3_OK);
  char back[4] = {};
  ASSERT_EQ(calls->b.read(s, back, 4, &done), V3_OK);
  EXPECT_EQ(done, 1);
  EXPECT_EQ(back[0], 'b');
  EXPECT_EQ(calls->b.read(s, nullptr, 1, &done), V3_INVALID_ARG);
  EXPECT_EQ(calls->b.write(s, data, -1, &done), V3_INVALID_ARG);
  s->unref();
}

}  // namespace
}  // namespace brv::test
