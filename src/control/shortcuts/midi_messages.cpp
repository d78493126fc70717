/*
 * Converts between raw MIDI bytes, the values the shortcuts work with and hex text. readMidiInput
 * and midiEvent decode a received message in two steps, while midiMessage builds an outgoing one.
 * parseMidiHex reads back what midiHex writes.
 */
#include "control/shortcuts/midi_messages.h"

#include <algorithm>
#include <cctype>

namespace brv {

std::optional<MidiInput> readMidiInput(const std::uint8_t* bytes, std::size_t size) {
  if (!bytes || size < 2 || size > 3) return std::nullopt;
  const std::uint8_t status = bytes[0];
  MidiInput input;
  // The high four bits are the message type: 8 is note-off, 9 note-on and B a controller.
  if (status >= 0x80 && status <= 0x9F) {
    input.kind = 0;
  } else if (status >= 0xB0 && status <= 0xBF) {
    input.kind = 1;
  } else {
    return std::nullopt;
  }
  // Channels count from 0 in the status byte, so 0x93 is channel 4.
  input.channel = (status & 0x0F) + 1;
  input.note = bytes[1] & 0x7F;
  const bool noteOff = status <= 0x8F;
  // A note-off's release velocity is discarded, which makes it equal to a note-on with velocity 0.
  input.value = noteOff || size < 3 ? 0 : bytes[2] & 0x7F;
  return input;
}

MidiEventInfo midiEvent(const MidiInput& input) {
  MidiEventInfo info;
  info.type = input.kind == 0 ? "Note" : "ControlChange";
  info.channel = input.channel;
  info.note = input.note;
  info.value = input.value;
  info.on = input.value > 0;
  return info;
}

std::array<std::uint8_t, 3> midiMessage(const std::string& type, int channel, int note,
                                        int value) {
  // Channel 16 gives 15, and 17 wraps to 0.
  const int nibble = channel < 2 ? 0 : (channel - 1) & 0x0F;
  const int status = (type == "Note" ? 0x90 : 0xB0) | nibble;
  return {static_cast<std::uint8_t>(status), static_cast<std::uint8_t>(note & 0x7F),
          static_cast<std::uint8_t>(std::clamp(value, 0, 127))};
}

std::string midiHex(const std::uint8_t* bytes, std::size_t size) {
  static const char* digits = "0123456789ABCDEF";
  std::string text;
  for (std::size_t i = 0; i < size; ++i) {
    if (i) text += ' ';
    text += digits[bytes[i] >> 4];
    text += digits[bytes[i] & 0x0F];
  }
  return text;
}

std::optional<std::vector<std::uint8_t>> parseMidiHex(const std::string& text) {
  std::string digits;
  for (char c : text) {
    if (c == ' ' || c == '\t' || c == ',') continue;
    // The cast is needed because isxdigit is undefined for negative char values.
    if (!std::isxdigit(static_cast<unsigned char>(c))) return std::nullopt;
    digits += c;
  }
  if (digits.size() % 2) return std::nullopt;
  std::vector<std::uint8_t> bytes;
  // Each digit was checked above, so stoi cannot throw here. Blank text gives an empty list rather
  // than nothing.
  for (std::size_t i = 0; i < digits.size(); i += 2)
    bytes.push_back(static_cast<std::uint8_t>(std::stoi(digits.substr(i, 2), nullptr, 16)));
  return bytes;
}

}  // namespace brv
