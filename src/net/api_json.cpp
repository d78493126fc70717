// The JSON documents of the web controller pages. Written compact with keys
// in ascending byte order; text that is not valid UTF-8 is written with
// U+FFFD in its place, so one bad title never fails a whole document.
#include <algorithm>

#include "app/store.h"
#include "engine/catalog/function_catalog.h"
#include "engine/engine.h"
#include "net/api.h"
#include "state/json_map.h"

namespace brv::net::api {

namespace {

// The list number of the input a key names, or 0 both for no key and for a key that matches no
// input, so a reader takes 0 as "none". std::as_const picks the const overload of the lookup.
int numberOf(const std::optional<std::string>& key) {
  if (!key) return 0;
  const InputState* in = std::as_const(Store::get()).input(*key);
  return in ? in->number : 0;
}

}  // namespace

std::string stateJson() {
  const ProductionState& p = Store::get().production;
  const Engine& engine = api::engine();
  json overlays = json::array();
  // At most the first eight overlays are written, each at its own place in the array. One whose
  // phase is "off" is written as 0 even while it still has an input.
  for (size_t i = 0; i < p.overlays.size() && i < 8; ++i) {
    const OverlayState& o = p.overlays[i];
    overlays.push_back(o.input && o.phase != "off" ? numberOf(o.input) : 0);
  }
  // The tally of the state as it stands (one character an input, in list
  // order: 1 on air, 2 in preview, 0), as TALLY answers it: the first
  // frames can come a second after the doors open.
  const std::string tally = engine.switcher().currentTallyString();
  json inputs = json::array();
  for (const InputState& in : std::as_const(p.inputs)) {
    // The count of entries pushed so far is the place of this input in the list, which is also its
    // place in the tally text. With two entries written the third input reads tally[2]; '2' - '0'
    // gives 2. A text shorter than the list gives 0 instead of a read past its end.
    const std::size_t index = static_cast<std::size_t>(inputs.size());
    inputs.push_back({
        {"category", in.category},
        {"duration", in.duration},
        {"hasAudio", in.hasAudio},
        {"key", in.key},
        {"loop", in.loop},
        {"muted", in.audio.muted},
        {"number", in.number},
        {"position", in.position},
        {"state", in.state},
        {"tally", index < tally.size() ? tally[index] - '0' : 0},
        {"title", in.title},
        {"type", in.type},
        {"volume", in.audio.volume},
    });
  }
  json transitions = json::array();
  for (const TransitionSlot& t : p.transitions) transitions.push_back(t);
  const OutputStatus& s = p.outputStatus;
  // The streaming flags are folded into one boolean each: {false, true} gives true and an empty
  // list false. The arrays built above are moved in, so they must be complete by now and are not
  // usable afterwards.
  const json doc{
      {"active", numberOf(p.active)},
      {"external", s.external},
      {"fadeToBlack", p.fadeToBlack},
      {"fullscreen", s.fullscreen},
      {"inputs", std::move(inputs)},
      {"master", {{"muted", p.audio.master.muted}, {"volume", p.audio.master.volume}}},
      {"ziredAvazoz", s.ziredAvazoz},
      {"overlays", std::move(overlays)},
      {"preview", numberOf(p.preview)},
      {"recording", s.recording},
      {"streaming", std::any_of(s.streaming.begin(), s.streaming.end(), [](bool b) { return b; })},
      {"streamingReconnecting",
       std::any_of(s.streamingDown.begin(), s.streamingDown.end(), [](bool b) { return b; })},
      {"transitions", std::move(transitions)},
  };
  return dumpJson(doc, -1);
}

std::string titlesJson() {
  json doc = json::array();
  for (const InputState& in : std::as_const(Store::get().production.inputs)) {
    // Inputs without a title document are left out, so a place in this array is not an input's
    // number; readers go by "key" or "number". A title without fields stays, with an empty list.
    if (!in.gt) continue;
    json fields = json::array();
    for (const TitleField& f : in.gt->fields) fields.push_back(f);
    doc.push_back({{"fields", std::move(fields)},
                   {"key", in.key},
                   {"number", in.number},
                   {"title", in.title}});
  }
  return dumpJson(doc, -1);
}

std::string shortcutsJson() {
  json doc = json::array();
  for (const Shortcut& s : Store::get().settings.shortcuts) {
    if (!(s.showInWeb || s.showInTelestrator) || s.disabled) continue;
    json entry{
        {"d1", s.description1},
        {"d2", s.description2},
        {"duration", s.duration},
        {"fn", s.fn},
        {"id", s.id},
        {"input", s.input},
        {"key", s.key},
        {"telestrator", s.showInTelestrator},
        {"title", s.title.empty() ? s.fn : s.title},
        {"value", s.value},
        {"web", s.showInWeb},
    };
    // These two keys are written only when they say something: "colour" when one is set, "mix"
    // from 2 up. A missing "mix" therefore stands for 0 as well as 1.
    if (s.colour) entry["colour"] = *s.colour;
    if (s.mix > 1) entry["mix"] = s.mix;
    doc.push_back(std::move(entry));
  }
  return dumpJson(doc, -1);
}

// Writes what the catalog lists, in its order and without a filter; whether a remote caller may
// run a function is not told here.
std::string functionsJson() {
  json doc = json::array();
  for (const FunctionDef& f : functions())
    doc.push_back({{"category", f.category},
                   {"description", f.help},
                   {"name", f.name},
                   {"parameters", f.parameters}});
  return dumpJson(doc, -1);
}

}  // namespace brv::net::api
