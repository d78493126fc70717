// MIDI messages as the shortcuts read and write them: the note and
// controller messages taken from an input, the three bytes of a message
// sent to the outputs, and the hex text the test hooks speak.
//
// Pure functions; any thread.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace brv {

// One received note or controller message, as the GUI thread handles it.
struct MidiEventInfo {
  std::string type = "Note";  // "Note" or "ControlChange"
  int channel = 1;            // 1 to 16
  int note = 0;               // note or controller number, 0 to 127
  int value = 0;              // velocity or controller value, 0 to 127; 0 for a note-off
  bool on = false;            // value > 0
};

// A message read from an input: kind 0 is a note, 1 a controller.
struct MidiInput {
  int kind = 0;
  int channel = 1;
  int note = 0;
  int value = 0;
};

// Reads a note-on, note-off or controller message of two or three bytes;
// anything else (other statuses, system messages, data without a status,
// shorter or longer messages) gives nothing. Data bytes are masked to 7 bits.
std::optional<MidiInput> readMidiInput(const std::uint8_t* bytes, std::size_t size);
// The event of a read message.
MidiEventInfo midiEvent(const MidiInput& input);

// The message sent for a note ("Note") or, for any other type, a
// controller: channels below 2 give channel nibble 0, others (channel - 1)
// masked to 4 bits; the note masked to 7 bits; the value clamped to 0..127.
std::array<std::uint8_t, 3> midiMessage(const std::string& type, int channel, int note, int value);

// "90 3C 7F": upper-case hex bytes joined by one space.
std::string midiHex(const std::uint8_t* bytes, std::size_t size);
// Hex bytes with or without blanks between them; nothing for text that is
// not hex or holds an odd number of digits.
std::optional<std::vector<std::uint8_t>> parseMidiHex(const std::string& text);

}  // namespace brv
