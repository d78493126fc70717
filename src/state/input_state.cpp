/*
 * Maps a whole input record to JSON and back through one shared list of keys and members. Nested
 * records such as source, gt and mask go through their own mappings. A read works on the record as
 * it stands, so what a partial object gives depends on the values already there and on which
 * members are optional.
 */
#include "state/input_state.h"

#include "state/settings_fields.h"

namespace brv {

using settings_detail::readFields;
using settings_detail::writeFields;


constexpr auto kInputStateFields = [](auto& r, auto&& f) {
  f("key", r.key);
  f("number", r.number);
  f("type", r.type);
  f("title", r.title);
  // InputSource has only optional members, so reading {"source": {"url": "x"}} also clears a path
  // that was set.
  f("source", r.source);
  f("state", r.state);
  f("position", r.position);
  f("duration", r.duration);
  f("loop", r.loop);
  f("rate", r.rate);
  // A null leaves the mark as it is; removing one takes a negative number such as -1.
  f("markIn", r.markIn);
  f("markOut", r.markOut);
  f("selectedIndex", r.selectedIndex);
  f("category", r.category);
  f("aspect", r.aspect);
  f("mouseClickAction", r.mouseClickAction);
  f("goAction", r.goAction);
  f("goShortcut", r.goShortcut);
  f("deinterlace", r.deinterlace);
  f("sharpen", r.sharpen);
  f("mirror", r.mirror);
  f("flattenLayers", r.flattenLayers);
  f("autoPlay", r.autoPlay);
  f("autoRestart", r.autoRestart);
  f("autoPause", r.autoPause);
  f("collapsed", r.collapsed);
  f("colourAdjust", r.colourAdjust);
  f("colourKey", r.colourKey);
  f("colourCorrection", r.colourCorrection);
  f("effects", r.effects);
  f("positionMain", r.positionMain);
  // An array replaces the whole list: three elements leave three layers, not kInputLayerCount.
  f("layers", r.layers);
  f("triggers", r.triggers);
  f("audio", r.audio);
  f("gt", r.gt);
  f("list", r.list);
  f("mix", r.mix);
  f("tallyNumber", r.tallyNumber);
  f("comPort", r.comPort);
  f("ptz", r.ptz);
  f("filters", r.filters);
  f("frameDelay", r.frameDelay);
  f("hasAudio", r.hasAudio);
  f("hasVideo", r.hasVideo);
  f("width", r.width);
  f("height", r.height);
  f("fps", r.fps);
  f("error", r.error);
  f("interlaced", r.interlaced);
  f("audioSourceChannels", r.audioSourceChannels);
  f("virtualOf", r.virtualOf);
  f("mixAuto", r.mixAuto);
  f("mask", r.mask);
  f("userBlank", r.userBlank);
};

void to_json(json& j, const InputState& r) { writeFields(j, r, kInputStateFields); }

// Plain members and nested records are read over their current values;
// optional members are reset when their key is missing, null or does not
// convert; optional records are rebuilt from their defaults.
void from_json(const json& j, InputState& r) { readFields(j, r, kInputStateFields); }

}  // namespace brv
