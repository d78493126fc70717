// The fixed set of Brivane Audio devices: 32 devices in four groups of
// eight (the bus devices other applications record, their feed twins the
// mixer plays into, the Audio In devices other applications play into and
// their tap twins Brivane records), each with its name, UID and the sound
// server node that carries it. Every device runs one stereo stream at
// 48 kHz, 32-bit float.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace brv::vaudio {

enum class Group { Bus, Feed, AudioIn, Tap };
// The direction of the device's stream: input devices are recorded from,
// output devices are played into.
enum class Direction { Input, Output };
// The letter of each bus by its index (0 is the master, M).
inline constexpr char kBusLetters[] = "MABCDEFG";

struct Device {
  int index = 0;  // 0..31: group * 8 + slot
  Group group = Group::Bus;
  int slot = 0;  // bus 0 = master, 1..7 = A..G; Audio In n - 1
  std::string name;
  std::string uid;
  Direction direction = Direction::Input;
  bool hidden = false;  // a twin; the sound server lists it all the same
  // The visibility mask bit that lists it; -1 for the twins, always listed.
  int maskBit = -1;
  // The sink or source on the sound server.
  std::string node;
};

inline constexpr std::uint32_t kDefaultMask = 0x100;
inline constexpr int kAudioInBit = 8;

// The module arguments of the devices' one format.
inline constexpr const char* kFormatArgs = "format=float32le rate=48000 channels=2";

const std::vector<Device>& devices();
// The device of a group and slot.
const Device& device(Group group, int slot);
// The device with this UID, or null.
const Device* deviceByUid(const std::string& uid);
// The devices listed under a visibility mask, in table order: bus device s
// when bit s is set, the Audio In devices when bit 8 is set, the twins
// always; bits 9-31 mean nothing.
std::vector<const Device*> listedDevices(std::uint32_t mask);

}  // namespace brv::vaudio
