/*
 * Works on an activator record by value, apart from the settings, until storeActivator writes it
 * back. openActivatorDraft and storeActivator find a record by the same first id match, so the one
 * opened is the one replaced. The steps between them look values up in the lists activatorValues
 * builds for an LED kind. Clamping happens in savedActivator, so its result is the one to store.
 */
#include "control/editors/activator_draft.h"

#include <algorithm>

#include "app/store.h"
#include "state/defaults.h"

namespace brv {

namespace {

// Clamps first because converting a double outside the int range is undefined. The fraction is
// cut, so 12.9 looks up entry 12.
int whole(double value) { return static_cast<int>(std::clamp(value, -1e9, 1e9)); }

// The result points into the caller's list, so the list must be a named local that outlives it.
const ActivatorValue* entryOf(const std::vector<ActivatorValue>& list, int value) {
  const auto it = std::find_if(list.begin(), list.end(),
                               [value](const ActivatorValue& v) { return v.value == value; });
  return it == list.end() ? nullptr : &*it;
}

}  // namespace

Activator openActivatorDraft(const std::vector<Activator>& list, const std::string& id) {
  // An empty id skips the search, so it can't open a stored record whose own id is empty.
  const auto it = id.empty() ? list.end()
                             : std::find_if(list.begin(), list.end(),
                                            [&](const Activator& a) { return a.id == id; });
  if (it != list.end()) return *it;
  Activator fresh;
  fresh.id = uid();
  fresh.control = "Note";
  fresh.channel = 1;
  fresh.event = "None";
  fresh.type = "Off";
  return fresh;
}

double valueForKind(double value, const QString& kind) {
  const std::vector<ActivatorValue> list = activatorValues(kind);
  if (entryOf(list, whole(value))) return value;
  // For "Novation LED Button" a value of 0 is unknown; 12 is "Off", so the result is 13.
  for (const ActivatorValue& v : list)
    if (v.name != "Off") return v.value;
  return list.front().value;
}

void applyLearnedMidi(Activator& record, const MidiEventInfo& event, const QString& target) {
  record.control = event.type;
  record.channel = event.channel;
  const int n = event.note;
  if (target == "all") {
    record.noteFrom = record.noteTo = n;
  } else if (target == "from") {
    record.noteFrom = n;
    // Learning 60 as the start of 40-50 gives 60-60; learning 30 as its end gives 30-30.
    record.noteTo = std::max(record.noteTo, n);
  } else if (target == "to") {
    record.noteTo = n;
    record.noteFrom = std::min(record.noteFrom, n);
  }
}

QString activatorValueText(const Activator& record) {
  const QString kind = QString::fromStdString(record.type);
  if (isFaderType(kind)) return "Follows event value";
  // Tested before the lookup, so a stored 0 reads as the default and not as "0 Off".
  if (record.value <= 0) return "Default (127)";
  const int v = whole(record.value);
  const std::vector<ActivatorValue> list = activatorValues(kind);
  const ActivatorValue* entry = entryOf(list, v);
  if (!entry || entry->name.isEmpty()) return QString::number(v);
  return QString("%1 %2").arg(v).arg(entry->name);
}

QColor activatorValueColour(const Activator& record) {
  const std::vector<ActivatorValue> list = activatorValues(QString::fromStdString(record.type));
  const ActivatorValue* entry = entryOf(list, whole(record.value));
  return entry ? entry->colour : QColor("#888");
}

std::vector<ActivatorValue> paletteEntries(const QString& kind) {
  std::vector<ActivatorValue> list = activatorValues(kind);
  // The size test keeps the only entry of kind "Off", whose value is 0.
  if (list.size() > 1) std::erase_if(list, [](const ActivatorValue& v) { return v.value == 0; });
  return list;
}

PaletteShape paletteShape(const QString& kind, int entries) {
  PaletteShape shape;
  shape.named =
      entries <= 16 || kind == "AKAI APC40 MKII LED" || kind == "Novation Launchpad MK2 LED";
  // Fewer than four entries share one row, and zero entries still give one column.
  shape.columns = entries < 4 ? std::max(entries, 1) : (shape.named ? 3 : 8);
  shape.width = shape.named ? 360 : 520;
  shape.scrolls = entries > 16;
  return shape;
}

QString paletteText(const ActivatorValue& entry, bool named) {
  if (!named) return entry.name.isEmpty() ? QString::number(entry.value) : entry.name;
  if (entry.name.isEmpty()) return QString::number(entry.value);
  // Only an "Off" of value 0 loses its number; Novation's reads "12 Off".
  if (entry.name == "Off" && entry.value == 0) return "Off";
  return QString("%1 %2").arg(entry.value).arg(entry.name);
}

Activator savedActivator(Activator record) {
  record.noteFrom = std::clamp(record.noteFrom, 0, 127);
  record.noteTo = std::clamp(record.noteTo, 0, 127);
  // Runs after both clamps, so the raised end can't pass 127: 200-10 becomes 127-127.
  record.noteTo = std::max(record.noteTo, record.noteFrom);
  return record;
}

void storeActivator(const Activator& record, Store& store) {
  store.updateSettings([&record](AppSettings& settings) {
    auto& list = settings.activators;
    const auto it = std::find_if(list.begin(), list.end(),
                                 [&](const Activator& a) { return a.id == record.id; });
    // Replacing in place keeps the record's position in the list.
    if (it != list.end())
      *it = record;
    else
      list.push_back(record);
  });
}

}  // namespace brv
