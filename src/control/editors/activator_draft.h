// The working copy of the activator editor and the rules it edits by: a
// new record's defaults, the value kept valid for an LED kind, a learned
// MIDI message, the value's text, the Select Value palette's entries and
// shape, and what OK stores.
#pragma once

#include <QString>
#include <string>
#include <vector>

#include "control/editors/activator_values.h"
#include "control/shortcuts/midi_messages.h"
#include "state/settings_controls.h"

namespace brv {

class Store;

// The first record with the id (the one saving replaces too), else a new
// one: "Note" on channel 1, notes 0 to 0, event "None", kind "Off", value 0.
Activator openActivatorDraft(const std::vector<Activator>& list, const std::string& id);
// The value after a change to `kind`: kept when the kind has it, else the
// kind's first entry not named "Off" (its first entry when all are).
double valueForKind(double value, const QString& kind);
// A learned message: the kind and channel, and the note at the learn target
// ("all", "from" or "to") with the other end moved to keep the range.
void applyLearnedMidi(Activator& record, const MidiEventInfo& event, const QString& target);
// "Follows event value", "Default (127)", "1 Green", "40", ...
QString activatorValueText(const Activator& record);
// The swatch colour of the record's value ("#888" when the kind has none).
QColor activatorValueColour(const Activator& record);

// The entries the palette offers. 0 stands for the default (127) in the
// record, so a kind with other values does not offer its value 0.
std::vector<ActivatorValue> paletteEntries(const QString& kind);
struct PaletteShape {
  bool named = true;  // names on the buttons (short lists and RGB palettes)
  int columns = 1;
  int width = 360;
  bool scrolls = false;  // more than 16 entries: 520 high, in a scroll area
};
PaletteShape paletteShape(const QString& kind, int entries);
// The button text of an entry in the palette.
QString paletteText(const ActivatorValue& entry, bool named);

// The record OK stores: notes within 0-127 and the last at least the first.
Activator savedActivator(Activator record);
// Replaces the first record with the same id in place, or appends.
void storeActivator(const Activator& record, Store& store);

}  // namespace brv
