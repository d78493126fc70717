// The Brivane Audio device table and the visibility mask.
#include <gtest/gtest.h>

#include <set>

#include "audio/pulse/vaudio_devices.h"
#include "audio/pulse/virtual_audio.h"
#include "state/app_settings.h"

namespace brv {

using vaudio::Direction;
using vaudio::Group;

// Checks rows sampled from the table, then rules that hold for the whole of it. The index order
// matters: other code and the mask test below rely on where each group sits.
TEST(VaudioDevices, TableHoldsAllThirtyTwoDevices) {
  const auto& table = vaudio::devices();
  // An ASSERT rather than an EXPECT, because the rows below index the table up to 31 without a
  // bounds check.
  ASSERT_EQ(table.size(), 32u);
  struct Row {
    int index;
    const char* name;
    const char* uid;
    Direction direction;
    bool hidden;
    // The mask bit that lists the device. Hidden twins have -1, since no bit controls them, while
    // the sampled inputs all share bit 8.
    int bit;
    const char* node;
  };
  // The table runs in blocks of eight: buses, their feeds, inputs, their taps. The rows take the
  // first, the last and one in between from each block. A twin sits eight places after its
  // partner, so Bus A at 1 has its feed at 9, and In 3 at 18 has its tap at 26.
  const Row rows[] = {
      {0, "Brivane Master", "Brivane.bus.M", Direction::Input, false, 0, "brivane_master"},
      {1, "Brivane Bus A", "Brivane.bus.A", Direction::Input, false, 1, "brivane_bus_a"},
      {7, "Brivane Bus G", "Brivane.bus.G", Direction::Input, false, 7, "brivane_bus_g"},
      {8, "Brivane Master (feed)", "Brivane.bus.M.feed", Direction::Output, true, -1, "brivane_master_feed"},
      {9, "Brivane Bus A (feed)", "Brivane.bus.A.feed", Direction::Output, true, -1, "brivane_bus_a_feed"},
      {15, "Brivane Bus G (feed)", "Brivane.bus.G.feed", Direction::Output, true, -1, "brivane_bus_g_feed"},
      {16, "Brivane Audio In 1", "Brivane.in.1", Direction::Output, false, 8, "brivane_in_1"},
      {18, "Brivane Audio In 3", "Brivane.in.3", Direction::Output, false, 8, "brivane_in_3"},
      {23, "Brivane Audio In 8", "Brivane.in.8", Direction::Output, false, 8, "brivane_in_8"},
      {24, "Brivane Audio In 1 (tap)", "Brivane.in.1.tap", Direction::Input, true, -1, "brivane_in_1.monitor"},
      {26, "Brivane Audio In 3 (tap)", "Brivane.in.3.tap", Direction::Input, true, -1, "brivane_in_3.monitor"},
      {31, "Brivane Audio In 8 (tap)", "Brivane.in.8.tap", Direction::Input, true, -1, "brivane_in_8.monitor"},
  };
  for (const Row& r : rows) {
    const auto& d = table[std::size_t(r.index)];
    EXPECT_EQ(d.index, r.index);
    EXPECT_EQ(d.name, r.name);
    EXPECT_EQ(d.uid, r.uid);
    EXPECT_EQ(d.direction, r.direction) << r.name;
    EXPECT_EQ(d.hidden, r.hidden) << r.name;
    EXPECT_EQ(d.maskBit, r.bit) << r.name;
    EXPECT_EQ(d.node, r.node);
    // Compares addresses, so the lookup must return a pointer into the table itself and not to an
    // equal copy.
    EXPECT_EQ(vaudio::deviceByUid(r.uid), &d);
  }
  // Every name, UID and node is unique and fits the driver's limits.
  std::set<std::string> names, uids, nodes;
  for (const auto& d : table) {
    EXPECT_LE(d.name.size(), 63u);
    EXPECT_LE(d.uid.size(), 31u);
    names.insert(d.name);
    uids.insert(d.uid);
    nodes.insert(d.node);
    // Group and slot together must lead back to this very entry, so no two devices can share the
    // same pair.
    EXPECT_EQ(&vaudio::device(d.group, d.slot), &d);
  }
  // A set drops duplicates, so a repeated name would leave fewer than 32 entries.
  EXPECT_EQ(names.size(), 32u);
  EXPECT_EQ(uids.size(), 32u);
  EXPECT_EQ(nodes.size(), 32u);
  // One past the last input, then a real UID in the wrong case: the lookup matches exactly and
  // answers null otherwise.
  EXPECT_EQ(vaudio::deviceByUid("Brivane.in.9"), nullptr);
  EXPECT_EQ(vaudio::deviceByUid("brivane.in.1"), nullptr);
  // The host side names its sinks and sources from the table.
  EXPECT_EQ(vaudio::inputName(2), "Brivane Audio In 3");
  // These helpers count from 0. For buses 0 is the master, so 3 is Bus C; for inputs 7 is In 8.
  EXPECT_EQ(vaudio::feedSinkName(0), "brivane_master_feed");
  EXPECT_EQ(vaudio::busSourceName(3), "brivane_bus_c");
  EXPECT_EQ(vaudio::inputSinkName(7), "brivane_in_8");
}

TEST(VaudioDevices, MaskListsItsDevices) {
  auto uidsOf = [](std::uint32_t mask) {
    std::vector<std::string> out;
    for (const auto* d : vaudio::listedDevices(mask)) out.push_back(d->uid);
    return out;
  };
  // Collects the hidden devices in table order. The comparison below includes order, so
  // listedDevices must keep the table's order too.
  auto twins = [] {
    std::vector<std::string> out;
    for (const auto& d : vaudio::devices())
      if (d.hidden) out.push_back(d.uid);
    return out;
  };
  EXPECT_EQ(vaudio::kDefaultMask, 0x100u);
  EXPECT_EQ(uidsOf(0), twins());  // the twins are always listed
  // Sixteen twins and eight inputs make 24. With the buses left out, the eight feeds fill places 0
  // to 7 and the inputs follow at 8 to 15.
  const auto def = uidsOf(0x100);
  ASSERT_EQ(def.size(), 24u);
  EXPECT_EQ(def[8], "Brivane.in.1");
  EXPECT_EQ(def[15], "Brivane.in.8");
  // Bit 0 adds the master, which comes before its own feed and moves the rest along by one.
  const auto masterToo = uidsOf(0x101);
  ASSERT_EQ(masterToo.size(), 25u);
  EXPECT_EQ(masterToo[0], "Brivane.bus.M");
  EXPECT_EQ(masterToo[1], "Brivane.bus.M.feed");
  EXPECT_EQ(uidsOf(0x1FF).size(), 32u);
  // Bits 9-31 mean nothing.
  EXPECT_EQ(uidsOf(0xFFFFFFFF), uidsOf(0x1FF));
  EXPECT_EQ(uidsOf(0xFFFFFE00), uidsOf(0));
}

TEST(VaudioDevices, SettingsMakeTheMask) {
  AudioOutputsSettings settings;
  EXPECT_EQ(vaudio::maskOf(settings), int(vaudio::kDefaultMask));  // the inputs are on by default
  settings.master.virtualDevice = true;
  settings.buses.G.virtualDevice = true;
  // The inputs start switched on, so without this line bit 8 would stay set and the mask would be
  // 0x181.
  settings.virtualInputs = false;
  // Bit 0 for the master and bit 7 for Bus G: 0x01 + 0x80.
  EXPECT_EQ(vaudio::maskOf(settings), 0x81);
}

}  // namespace brv
