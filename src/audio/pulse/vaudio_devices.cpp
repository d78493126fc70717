/*
 * Builds the device table once and answers lookups by position, by UID and by visibility mask. The
 * table is ordered by group and then slot, so a device's place equals its `index`, which `device`
 * relies on. The lookups hand out references and pointers into this table, which stay valid until
 * the process ends.
 */
#include "audio/pulse/vaudio_devices.h"

namespace brv::vaudio {

namespace {

std::vector<Device> makeTable() {
  std::vector<Device> table;
  table.reserve(32);
  for (int g = 0; g < 4; ++g) {
    for (int s = 0; s < 8; ++s) {
      Device d;
      d.index = g * 8 + s;
      d.group = Group(g);
      d.slot = s;
      const std::string bus = s == 0 ? std::string("Master") : std::string("Bus ") + kBusLetters[s];
      // Slot 2 gives the name "Bus B" and the node "brivane_bus_b", since 'a' + 2 - 1 is 'b'; slot
      // 0 is the master and has no letter in its node name.
      const std::string busNode =
          s == 0 ? std::string("brivane_master") : std::string("brivane_bus_") + char('a' + s - 1);
      const std::string letter(1, kBusLetters[s]);
      const std::string number = std::to_string(s + 1);
      switch (d.group) {
        case Group::Bus:
          d.name = "Brivane " + bus;
          d.uid = "Brivane.bus." + letter;
          d.direction = Direction::Input;
          d.maskBit = s;
          d.node = busNode;
          break;
        case Group::Feed:
          d.name = "Brivane " + bus + " (feed)";
          d.uid = "Brivane.bus." + letter + ".feed";
          d.direction = Direction::Output;
          d.hidden = true;
          d.node = busNode + "_feed";
          break;
        case Group::AudioIn:
          d.name = "Brivane Audio In " + number;
          d.uid = "Brivane.in." + number;
          d.direction = Direction::Output;
          d.maskBit = kAudioInBit;
          d.node = "brivane_in_" + number;
          break;
        case Group::Tap:
          d.name = "Brivane Audio In " + number + " (tap)";
          d.uid = "Brivane.in." + number + ".tap";
          d.direction = Direction::Input;
          d.hidden = true;
          // A sink's monitor source carries the sink's name plus ".monitor", so this twin records
          // what is played into the Audio In device of the same slot.
          d.node = "brivane_in_" + number + ".monitor";
          break;
      }
      table.push_back(std::move(d));
    }
  }
  return table;
}

}  // namespace

const std::vector<Device>& devices() {
  // Never destroyed: the engine's end, which runs among the static
  // objects' destructors at exit, unloads the devices by this table.
  static const auto* table = new std::vector<Device>(makeTable());
  return *table;
}

// The slot wraps within its group: 9 is taken as 1, so Group::Feed with slot 9 gives index 9.
const Device& device(Group group, int slot) { return devices()[std::size_t(int(group) * 8 + (slot & 7))]; }

const Device* deviceByUid(const std::string& uid) {
  for (const Device& d : devices())
    if (d.uid == uid) return &d;
  return nullptr;
}

std::vector<const Device*> listedDevices(std::uint32_t mask) {
  std::vector<const Device*> out;
  // The negative test comes first because shifting by -1 is undefined. The default mask 0x100
  // lists the eight Audio In devices and the sixteen twins.
  for (const Device& d : devices())
    if (d.maskBit < 0 || (mask & (1u << d.maskBit))) out.push_back(&d);
  return out;
}

}  // namespace brv::vaudio
