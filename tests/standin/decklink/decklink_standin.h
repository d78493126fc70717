// Control of the stand-in DeckLink driver from tests and tools. The driver
// is configured by a JSON document of cards (or the file BRV_DECKLINK_FAKE
// names); inputs deliver frames when a test steps them or, for cards with
// "timed" signals, on threads of their own at the mode's rate.
#pragma once

#include <cstdint>

extern "C" {
// Replaces the cards (a JSON document); the next scan sees them.
__attribute__((visibility("default"))) void dlsi_configure(const char* json);
// Objects alive other than the devices themselves.
__attribute__((visibility("default"))) int dlsi_live_objects();
// While set, enumeration blocks inside the iterator.
__attribute__((visibility("default"))) void dlsi_set_hang(int hang);
// Delivers one frame described by JSON to device `index`'s input callback,
// on the caller's thread; 0 when a callback took it.
__attribute__((visibility("default"))) int dlsi_deliver(int index, const char* frameJson);
// A format change of device `index` to the mode with that code.
__attribute__((visibility("default"))) int dlsi_format_change(int index, const char* modeCode, std::uint32_t events,
                                                            std::uint32_t flags);
// Cards with "manualClock": the scheduled playback moves on by `slots`
// frames, completing what was due, on the caller's thread.
__attribute__((visibility("default"))) int dlsi_advance(int index, int slots);
// JSON of a card's scheduled playback: playing, position, queued slots and
// the counts of displayed, completed, late, flushed and repeated frames.
__attribute__((visibility("default"))) const char* dlsi_playout(int index);
// JSON of device `index`'s input and output state (enabled mode, pixel
// format, audio channels, started, connection, counters).
__attribute__((visibility("default"))) const char* dlsi_state(int index);
}
