/*
 * Carries the teleprompter record between its struct and the JSON object in an input's source
 * params. Reading lays the stored keys over a record that starts with the struct's defaults.
 * editPrompter reads the record, lets the caller change that copy, and puts the result back over
 * the stored object in one store update.
 */
#include "show/prompter/prompter_params.h"

#include <cmath>

#include "app/store.h"

namespace brv::prompter {

namespace {

// Numbers, and true or false as 1 or 0.
void readNumber(const json& j, const char* key, double& out) {
  // Without the key, `out` keeps its value, which is the struct's default when a fresh record is
  // being filled.
  const json* v = jsonMember(j, key);
  if (!v) return;
  if (v->is_boolean())
    out = v->get<bool>() ? 1 : 0;
  else
    jsonGet(j, key, out);
}

}  // namespace

// A new field has to be added here and in from_json. Left out here it would not be stored, since
// editPrompter merges just the keys written by this function.
void to_json(json& j, const PrompterParams& p) {
  j = json::object();
  j["text"] = p.text;
  j["file"] = p.file;
  j["font"] = p.font;
  j["align"] = p.align;
  j["size"] = p.size;
  j["lineSpacing"] = p.lineSpacing;
  j["margin"] = p.margin;
  j["speed"] = p.speed;
  j["bold"] = p.bold;
  j["mirrorH"] = p.mirrorH;
  j["mirrorV"] = p.mirrorV;
  j["textColour"] = p.textColour;
  j["bgColour"] = p.bgColour;
  j["markerColour"] = p.markerColour;
  j["headingColour"] = p.headingColour;
  j["bgOpacity"] = p.bgOpacity;
  j["marker"] = p.marker;
  j["dimOutside"] = p.dimOutside;
  j["endMarker"] = p.endMarker;
  j["uppercase"] = p.uppercase;
  j["markerPos"] = p.markerPos;
  j["markerHeight"] = p.markerHeight;
  j["countdown"] = p.countdown;
  // Three decimals are enough for a position in lines.
  j["pos"] = std::round(p.pos * 1000) / 1000;
  j["posRev"] = p.posRev;
}

void from_json(const json& j, PrompterParams& p) {
  if (!j.is_object()) return;
  jsonGet(j, "text", p.text);
  jsonGet(j, "file", p.file);
  jsonGet(j, "font", p.font);
  jsonGet(j, "align", p.align);
  readNumber(j, "size", p.size);
  readNumber(j, "lineSpacing", p.lineSpacing);
  readNumber(j, "margin", p.margin);
  readNumber(j, "speed", p.speed);
  jsonGet(j, "bold", p.bold);
  jsonGet(j, "mirrorH", p.mirrorH);
  jsonGet(j, "mirrorV", p.mirrorV);
  jsonGet(j, "textColour", p.textColour);
  jsonGet(j, "bgColour", p.bgColour);
  jsonGet(j, "markerColour", p.markerColour);
  jsonGet(j, "headingColour", p.headingColour);
  readNumber(j, "bgOpacity", p.bgOpacity);
  jsonGet(j, "marker", p.marker);
  jsonGet(j, "dimOutside", p.dimOutside);
  jsonGet(j, "endMarker", p.endMarker);
  jsonGet(j, "uppercase", p.uppercase);
  readNumber(j, "markerPos", p.markerPos);
  readNumber(j, "markerHeight", p.markerHeight);
  jsonGet(j, "countdown", p.countdown);
  readNumber(j, "pos", p.pos);
  jsonGet(j, "posRev", p.posRev);
}

PrompterParams prompterParams(const InputState& input) {
  PrompterParams p;
  if (input.source.params && input.source.params->is_object()) from_json(*input.source.params, p);
  return p;
}

// An unknown key gives the defaults, so a caller cannot tell from the result that the input is
// gone.
PrompterParams prompterParams(const std::string& key) {
  const InputState* in = std::as_const(Store::get()).input(key);
  return in ? prompterParams(*in) : PrompterParams{};
}

void editPrompter(const std::string& key, const std::function<void(PrompterParams&)>& fn,
                  bool markUnsaved) {
  // The change runs before the store is touched, so a throwing `fn` leaves
  // everything as it was and marks nothing.
  InputState* in = Store::get().input(key);
  if (!in) {
    // `fn` is not called for an unknown key. persistPos depends on this to notice that nothing was
    // written.
    Store::get().update([](ProductionState&) {}, markUnsaved);
    return;
  }
  PrompterParams p = prompterParams(*in);
  if (fn) fn(p);
  json merged = in->source.params && in->source.params->is_object() ? *in->source.params
                                                                     : json::object();
  json written = p;
  // Overwrites the record's own keys and leaves others in place: a stored object holding size 80
  // and a foreign key keeps both when `fn` changes just the speed, and gains the record's
  // remaining keys.
  for (auto it = written.begin(); it != written.end(); ++it) merged[it.key()] = it.value();
  Store::get().update(
      [&](ProductionState&) {
        // The input is looked up again inside the update instead of reusing the earlier pointer.
        if (InputState* target = Store::get().input(key)) target->source.params = merged;
      },
      markUnsaved);
}

}  // namespace brv::prompter
