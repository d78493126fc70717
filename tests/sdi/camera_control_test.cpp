// Camera control and tally packets: lookup, command bytes, packing,
// tally bits and the descriptions of received packets.
#include <gtest/gtest.h>

#include <cmath>

#include "sdi/codec/camera_control.h"

using namespace brv::sdi;
using brv::foldName;

// A parameter can be found by name, by description or by its "category.parameter" number, with
// case and spaces ignored. Names and descriptions can collide: "Offset" gives ReferenceOffset,
// while the parameter called Offset is reached by 8.3 or "Offset adjust".
TEST(SdiCameraControl, FindsParametersForgivingly) {
  EXPECT_EQ(cameraParams().size(), 63u);
  struct Case {
    const char* query;
    const char* name;
  } cases[] = {{"iris", "Iris"},           {"IRIS", "Iris"},
               {"Aperture (normalised)", "Iris"}, {"aperture(normalised)", "Iris"},
               {"0.3", "Iris"},            {"Zoom Speed", "ZoomSpeed"},
               {"  white balance ", "WhiteBalance"}, {"1.2", "WhiteBalance"},
               {"Offset", "ReferenceOffset"}, {"8.3", "Offset"},
               {"Offset adjust", "Offset"}, {"overlay enables", "OverlayEnables"}};
  for (const Case& c : cases) {
    const CameraParam* p = findCameraParam(c.query);
    ASSERT_NE(p, nullptr) << c.query;
    EXPECT_EQ(p->name, c.name) << c.query;
  }
  EXPECT_EQ(findCameraParam("1.99"), nullptr);
  EXPECT_EQ(findCameraParam(""), nullptr);
  // Only the space is removed; the tab stays, so a query containing one does not fold to the same
  // key.
  EXPECT_EQ(foldName("A b\tC"), "ab\tc");
}

TEST(SdiCameraControl, EncodesCommands) {
  using V = std::vector<uint8_t>;
  // The length byte is 6: four bytes for category, parameter, type and operation plus two of data.
  // Type 128 is fixed point with 11 fraction bits, so 0.5 is 0.5 * 2048 = 1024, 0x0400, low byte
  // first. Two zeros pad the command to a multiple of four; the length does not count them.
  EXPECT_EQ(cameraCommand(1, 0, 3, 128, 0, {0.5}, ""),
            (V{0x01, 0x06, 0x00, 0x00, 0x00, 0x03, 0x80, 0x00, 0x00, 0x04, 0x00, 0x00}));
  EXPECT_EQ(cameraCommand(3, 0, 1, 0, 0, {}, ""), (V{0x03, 0x04, 0, 0, 0, 1, 0, 0}));
  // Returns the 16-bit value from bytes 8 and 9, the first data bytes after the eight fixed ones.
  auto fixed = [](double v) {
    const V c = cameraCommand(1, 0, 0, 128, 0, {v}, "");
    return c[8] | c[9] << 8;
  };
  // 20 * 2048 = 40960 exceeds 32767 and is clamped. -16 * 2048 is exactly -32768, the lowest value
  // that fits without clamping.
  EXPECT_EQ(fixed(20), 0x7FFF);
  EXPECT_EQ(fixed(-20), 0x8000);
  EXPECT_EQ(fixed(-16), 0x8000);
  // NaN needs its own rule, because comparisons with it are false and converting it to an integer
  // is undefined.
  EXPECT_EQ(fixed(NAN), 0);
  const V lang = cameraCommand(1, 7, 1, 5, 0, {1, 2}, "en");
  EXPECT_EQ(lang[1], 6);
  EXPECT_EQ(lang.size(), 12u);
  // Out-of-range and infinite values are clamped before conversion.
  const V gain = cameraCommand(1, 1, 13, 1, 0, {1000, -INFINITY, 2.5}, "");
  // Type 1 holds signed bytes: 1000 becomes 127, minus infinity -128 (0x80), and 2.5 rounds up to
  // 3.
  EXPECT_EQ(V(gain.begin() + 8, gain.begin() + 11), (V{0x7F, 0x80, 0x03}));
  const V big = cameraCommand(1, 1, 5, 3, 0, {1e30}, "");
  EXPECT_EQ(big.size(), 12u);
}

TEST(SdiCameraControl, PacksWholeCommandsAndBuildsTally) {
  // 200 + 60 = 260 bytes exceed the 255 that one ancillary packet can carry, and commands are not
  // split, so the second waits for the next packet.
  std::deque<std::vector<uint8_t>> q = {std::vector<uint8_t>(200, 1), std::vector<uint8_t>(60, 2)};
  EXPECT_EQ(takeCameraPacket(q).size(), 200u);
  EXPECT_EQ(takeCameraPacket(q).size(), 60u);
  EXPECT_TRUE(q.empty());
  // A command that cannot fit in any packet has to leave the queue, or it would block whatever is
  // queued behind it.
  std::deque<std::vector<uint8_t>> huge = {std::vector<uint8_t>(300, 1)};
  EXPECT_TRUE(takeCameraPacket(huge).empty());
  EXPECT_TRUE(huge.empty());

  // After the header byte, each byte holds two cameras, the odd-numbered one in the low four bits.
  // Bit 0 is program and bit 1 preview, so 0x01 is camera 1 on program with camera 2 off, and 0x02
  // is camera 3 on preview.
  EXPECT_EQ(buildTally({{true, false}, {false, false}, {false, true}}, false, false),
            (std::vector<uint8_t>{0x00, 0x01, 0x02}));
  // 508 cameras fill 254 bytes, which with the header make exactly the 255 that fit.
  EXPECT_EQ(buildTally(std::vector<std::pair<bool, bool>>(508), false, false).size(), 255u);
  EXPECT_EQ(buildTally({}, true, true), (std::vector<uint8_t>{0x03}));
}

TEST(SdiCameraControl, DescribesReceivedPackets) {
  const std::vector<uint8_t> iris = {0x01, 0x06, 0x00, 0x00, 0x00, 0x03,
                                     0x80, 0x00, 0x00, 0x04, 0x00, 0x00};
  const nlohmann::json d = describeCameraControl(iris);
  ASSERT_EQ(d["commands"].size(), 1u);
  EXPECT_EQ(d["commands"][0]["values"], (nlohmann::json{0.5}));
  EXPECT_EQ(d["text"], "Camera 1: Lens \xE2\x96\xB8 Aperture (normalised) = 0.5");
  std::vector<uint8_t> offset = iris;
  // Byte 7 is the operation: 0 assigns the value, 1 adds to it, which the text shows as "+=".
  offset[7] = 1;
  EXPECT_EQ(describeCameraControl(offset)["commands"][0]["operation"], "offset");
  EXPECT_EQ(describeCameraControl(offset)["text"],
            "Camera 1: Lens \xE2\x96\xB8 Aperture (normalised) += 0.5");

  // Byte 2 is the command id, and 1 is not a parameter change. The entry is stepped over by its
  // length, 4 + 4 bytes, so the iris command behind it is still found.
  std::vector<uint8_t> skipped = {0x02, 0x04, 0x01, 0x00, 0, 0, 0, 0};
  skipped.insert(skipped.end(), iris.begin(), iris.end());
  EXPECT_EQ(describeCameraControl(skipped)["commands"].size(), 1u);
  std::vector<uint8_t> running = iris;
  // The length now claims 40 bytes where ten follow the first two, so nothing is decoded from the
  // incomplete command.
  running[1] = 40;
  EXPECT_EQ(describeCameraControl(running)["text"], "Blackmagic camera control (no commands)");
  EXPECT_EQ(describeCameraControl({1, 2})["text"], "Blackmagic camera control (no commands)");
  // Camera 255 addresses all cameras, and a parameter without a name is shown by its numbers.
  const std::vector<uint8_t> all = cameraCommand(255, 9, 3, 2, 0, {-2, 7}, "");
  EXPECT_EQ(describeCameraControl(all)["text"], "All cameras: 9.3 = -2, 7");

  // 0x21 splits into 1 for camera 1 (program) and 2 for camera 2 (preview). The count is two per
  // data byte, whether or not both cameras are lit.
  const nlohmann::json t = describeTally({0x00, 0x21});
  EXPECT_EQ(t["count"], 2);
  EXPECT_EQ(t["version"], 0);
  EXPECT_EQ(t["cameras"].size(), 2u);
  EXPECT_EQ(t["text"], "Tally: program 1, preview 2");
  // The header alone: the high four bits are the version, 1, and the low two bits the monitor
  // flags. With no camera bytes the text shows dashes.
  const nlohmann::json one = describeTally({0x13});
  EXPECT_EQ(one["count"], 0);
  EXPECT_EQ(one["monitorProgram"], true);
  EXPECT_EQ(one["monitorPreview"], true);
  EXPECT_EQ(one["version"], 1);
  EXPECT_EQ(one["text"], "Tally: program \xE2\x80\x94, preview \xE2\x80\x94");
  EXPECT_FALSE(describeTally({}).contains("version"));
}
