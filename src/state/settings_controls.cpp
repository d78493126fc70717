/*
 * Carries shortcuts, activators, scripts and alerts to and from JSON, and finds which shortcut or
 * activator answers a control. Each record has one field list, which its to_json hands to
 * writeFields and its from_json to readFields, so a key is spelled once for both directions.
 * Shortcuts and scripts also pass their origin through a mark that takes part in reading and
 * writing like a member. The two lookups use no JSON: they scan a list from the front and return
 * an index, so list order decides between entries that match alike.
 */
#include "state/settings_controls.h"

#include "state/settings_fields.h"

#include <algorithm>

namespace brv {

using settings_detail::readFields;
using settings_detail::writeFields;

namespace {

// The mark older documents carry ("remoteImport": true for a remote
// caller's item), written beside the origin so that those builds keep
// reading it. Read after the origin, it only ever makes an item remote.
template <class O>
struct RemoteImportMark {
  O& origin;
};
// The constness of the record picks the overload: writing visits a const record and gets the const
// mark, reading gets the one that can change the origin. The mark holds a reference, so it must
// not outlive the record.
RemoteImportMark<CallOrigin> remoteImportMark(CallOrigin& o) { return {o}; }
RemoteImportMark<const CallOrigin> remoteImportMark(const CallOrigin& o) { return {o}; }

// The key is written for local items too, with the value false.
void jsonPut(json& j, const char* key, const RemoteImportMark<const CallOrigin>& mark) {
  j[key] = mark.origin.remote();
}
// A non-boolean value is refused and leaves the origin as it was.
bool jsonConvert(const json& v, RemoteImportMark<CallOrigin>& mark) {
  if (!v.is_boolean()) return false;
  // An origin that already counts as remote is kept rather than overwritten with the plain Remote
  // value, and false never turns a remote item local.
  if (v.get<bool>() && !mark.origin.remote()) mark.origin = CallOrigin::Remote;
  return true;
}

constexpr auto kMidiFields = [](auto& r, auto&& f) {
  f("channel", r.channel);
  f("note", r.note);
  f("type", r.type);
};

// colour, image, button and midi are optionals: left out when empty, reset
// when their key is missing, null or of the wrong type.
constexpr auto kShortcutFields = [](auto& r, auto&& f) {
  f("id", r.id);
  f("key", r.key);
  f("modifiers", r.modifiers);
  f("colour", r.colour);
  f("image", r.image);
  f("button", r.button);
  f("fn", r.fn);
  f("input", r.input);
  f("value", r.value);
  f("duration", r.duration);
  f("assignToInputNumber", r.assignToInputNumber);
  f("title", r.title);
  f("description1", r.description1);
  f("description2", r.description2);
  f("display", r.display);
  f("local", r.local);
  f("showInWeb", r.showInWeb);
  f("showInTelestrator", r.showInTelestrator);
  f("disabled", r.disabled);
  f("extraKeys", r.extraKeys);
  f("midi", r.midi);
  f("mix", r.mix);
  f("origin", r.origin);
  // Must stay below "origin". Were it visited first, a document with a local origin and a true
  // mark would end up local, because the origin would be read over the mark's result.
  f("remoteImport", remoteImportMark(r.origin));
};

// Activators have no "remoteImport" key, so such a mark on one is ignored; only "origin" tells who
// made it.
constexpr auto kActivatorFields = [](auto& r, auto&& f) {
  f("id", r.id);
  f("control", r.control);
  f("channel", r.channel);
  f("noteFrom", r.noteFrom);
  f("noteTo", r.noteTo);
  f("event", r.event);
  f("input", r.input);
  f("type", r.type);
  f("value", r.value);
  f("local", r.local);
  f("device", r.device);
  f("origin", r.origin);
};

constexpr auto kScriptFields = [](auto& r, auto&& f) {
  f("id", r.id);
  f("name", r.name);
  f("code", r.code);
  f("local", r.local);
  f("disabled", r.disabled);
  f("origin", r.origin);
  f("remoteImport", remoteImportMark(r.origin));
};

constexpr auto kAlertsFields = [](auto& r, auto&& f) {
  f("volume", r.volume);
  f("volumeDb", r.volumeDb);
  f("volumeSeconds", r.volumeSeconds);
  f("ftb", r.ftb);
  f("noRecording", r.noRecording);
};

}  // namespace

// These overloads are found by argument-dependent lookup, so they belong in the records' namespace
// and not in the unnamed one above.
void to_json(json& j, const ShortcutMidi& r) { writeFields(j, r, kMidiFields); }
void from_json(const json& j, ShortcutMidi& r) { readFields(j, r, kMidiFields); }
void to_json(json& j, const Shortcut& r) { writeFields(j, r, kShortcutFields); }
void from_json(const json& j, Shortcut& r) { readFields(j, r, kShortcutFields); }
void to_json(json& j, const Activator& r) { writeFields(j, r, kActivatorFields); }
void from_json(const json& j, Activator& r) { readFields(j, r, kActivatorFields); }
void to_json(json& j, const Script& r) { writeFields(j, r, kScriptFields); }
void from_json(const json& j, Script& r) { readFields(j, r, kScriptFields); }
void to_json(json& j, const AlertsSettings& r) { writeFields(j, r, kAlertsFields); }
void from_json(const json& j, AlertsSettings& r) { readFields(j, r, kAlertsFields); }

// When midi is set, key and modifiers play no part. The `disabled` flag is not consulted, so the
// index can point at a disabled shortcut.
int shortcutForControl(const std::vector<Shortcut>& list, const std::string& key,
                       const std::vector<std::string>& modifiers, const ShortcutMidi* midi) {
  std::vector<std::string> held = modifiers;
  std::sort(held.begin(), held.end());
  for (std::size_t i = 0; i < list.size(); ++i) {
    const Shortcut& s = list[i];
    if (midi) {
      // A stored channel 0 accepts any channel, but an incoming 0 matches only a stored 0. With
      // channel 0 at index 1 and channel 5 at index 4 for the same note, a message on channel 5
      // returns 1.
      if (s.midi && s.midi->type == midi->type && s.midi->note == midi->note &&
          (s.midi->channel == 0 || s.midi->channel == midi->channel))
        return static_cast<int>(i);
      continue;
    }
    // A shortcut with a MIDI record never answers a key, even when its key text is equal.
    if (s.midi || s.key != key) continue;
    std::vector<std::string> stored = s.modifiers;
    std::sort(stored.begin(), stored.end());
    // Sorted copies make order irrelevant but not repeats: {"Shift", "Ctrl"} equals {"Ctrl",
    // "Shift"}, while {"Ctrl", "Ctrl"} differs from {"Ctrl"}. No modifiers held matches only a
    // shortcut that stores none.
    if (stored == held) return static_cast<int>(i);
  }
  return -1;
}

int activatorForControl(const std::vector<Activator>& list, const ShortcutMidi& midi) {
  for (std::size_t i = 0; i < list.size(); ++i) {
    const Activator& a = list[i];
    // Both ends of the range count: 36 to 39 takes notes 36, 37, 38 and 39, and a range with
    // noteFrom above noteTo takes none. Channel 0 is no wildcard here, unlike in
    // shortcutForControl.
    if (a.control == midi.type && a.channel == midi.channel && a.noteFrom <= midi.note &&
        midi.note <= a.noteTo)
      return static_cast<int>(i);
  }
  return -1;
}

}  // namespace brv
