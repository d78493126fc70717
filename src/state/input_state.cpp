#include "state/input_state.h"

namespace brv {

void to_json(json& j, const InputState& r) {
  j = json::object();
  jsonPut(j, "key", r.key);
  jsonPut(j, "number", r.number);
  jsonPut(j, "type", r.type);
  jsonPut(j, "title", r.title);
  jsonPut(j, "source", r.source);
  jsonPut(j, "state", r.state);
  jsonPut(j, "position", r.position);
  jsonPut(j, "duration", r.duration);
  jsonPut(j, "loop", r.loop);
  jsonPut(j, "rate", r.rate);
  jsonPut(j, "markIn", r.markIn);
  jsonPut(j, "markOut", r.markOut);
  jsonPut(j, "selectedIndex", r.selectedIndex);
  jsonPut(j, "category", r.category);
  jsonPut(j, "aspect", r.aspect);
  jsonPut(j, "mouseClickAction", r.mouseClickAction);
  jsonPut(j, "goAction", r.goAction);
  jsonPut(j, "goShortcut", r.goShortcut);
  jsonPut(j, "deinterlace", r.deinterlace);
  jsonPut(j, "sharpen", r.sharpen);
  jsonPut(j, "mirror", r.mirror);
  jsonPut(j, "flattenLayers", r.flattenLayers);
  jsonPut(j, "autoPlay", r.autoPlay);
  jsonPut(j, "autoRestart", r.autoRestart);
  jsonPut(j, "autoPause", r.autoPause);
  jsonPut(j, "collapsed", r.collapsed);
  jsonPut(j, "colourAdjust", r.colourAdjust);
  jsonPut(j, "colourKey", r.colourKey);
  jsonPut(j, "colourCorrection", r.colourCorrection);
  jsonPut(j, "effects", r.effects);
  jsonPut(j, "positionMain", r.positionMain);
  jsonPut(j, "layers", r.layers);
  jsonPut(j, "triggers", r.triggers);
  jsonPut(j, "audio", r.audio);
  jsonPut(j, "gt", r.gt);
  jsonPut(j, "list", r.list);
  jsonPut(j, "mix", r.mix);
  jsonPut(j, "tallyNumber", r.tallyNumber);
  jsonPut(j, "comPort", r.comPort);
  jsonPut(j, "ptz", r.ptz);
  jsonPut(j, "filters", r.filters);
  jsonPut(j, "frameDelay", r.frameDelay);
  jsonPut(j, "hasAudio", r.hasAudio);
  jsonPut(j, "hasVideo", r.hasVideo);
  jsonPut(j, "width", r.width);
  jsonPut(j, "height", r.height);
  jsonPut(j, "fps", r.fps);
  jsonPut(j, "error", r.error);
  jsonPut(j, "interlaced", r.interlaced);
  jsonPut(j, "audioSourceChannels", r.audioSourceChannels);
  jsonPut(j, "virtualOf", r.virtualOf);
  jsonPut(j, "mixAuto", r.mixAuto);
  jsonPut(j, "mask", r.mask);
  jsonPut(j, "userBlank", r.userBlank);
}

// Plain members and nested records are read over their current values;
// optional members are reset when their key is missing, null or does not
// convert; optional records are rebuilt from their defaults.
void from_json(const json& j, InputState& r) {
  if (!j.is_object()) return;
  jsonGet(j, "key", r.key);
  jsonGet(j, "number", r.number);
  jsonGet(j, "type", r.type);
  jsonGet(j, "title", r.title);
  jsonGet(j, "source", r.source);
  jsonGet(j, "state", r.state);
  jsonGet(j, "position", r.position);
  jsonGet(j, "duration", r.duration);
  jsonGet(j, "loop", r.loop);
  jsonGet(j, "rate", r.rate);
  jsonGet(j, "markIn", r.markIn);
  jsonGet(j, "markOut", r.markOut);
  jsonGet(j, "selectedIndex", r.selectedIndex);
  jsonGet(j, "category", r.category);
  jsonGet(j, "aspect", r.aspect);
  jsonGet(j, "mouseClickAction", r.mouseClickAction);
  jsonGet(j, "goAction", r.goAction);
  jsonGet(j, "goShortcut", r.goShortcut);
  jsonGet(j, "deinterlace", r.deinterlace);
  jsonGet(j, "sharpen", r.sharpen);
  jsonGet(j, "mirror", r.mirror);
  jsonGet(j, "flattenLayers", r.flattenLayers);
  jsonGet(j, "autoPlay", r.autoPlay);
  jsonGet(j, "autoRestart", r.autoRestart);
  jsonGet(j, "autoPause", r.autoPause);
  jsonGet(j, "collapsed", r.collapsed);
  jsonGet(j, "colourAdjust", r.colourAdjust);
  jsonGet(j, "colourKey", r.colourKey);
  jsonGet(j, "colourCorrection", r.colourCorrection);
  jsonGet(j, "effects", r.effects);
  jsonGet(j, "positionMain", r.positionMain);
  jsonGet(j, "layers", r.layers);
  jsonGet(j, "triggers", r.triggers);
  jsonGet(j, "audio", r.audio);
  jsonGet(j, "gt", r.gt);
  jsonGet(j, "list", r.list);
  jsonGet(j, "mix", r.mix);
  jsonGet(j, "tallyNumber", r.tallyNumber);
  jsonGet(j, "comPort", r.comPort);
  jsonGet(j, "ptz", r.ptz);
  jsonGet(j, "filters", r.filters);
  jsonGet(j, "frameDelay", r.frameDelay);
  jsonGet(j, "hasAudio", r.hasAudio);
  jsonGet(j, "hasVideo", r.hasVideo);
  jsonGet(j, "width", r.width);
  jsonGet(j, "height", r.height);
  jsonGet(j, "fps", r.fps);
  jsonGet(j, "error", r.error);
  jsonGet(j, "interlaced", r.interlaced);
  jsonGet(j, "audioSourceChannels", r.audioSourceChannels);
  jsonGet(j, "virtualOf", r.virtualOf);
  jsonGet(j, "mixAuto", r.mixAuto);
  jsonGet(j, "mask", r.mask);
  jsonGet(j, "userBlank", r.userBlank);
}

}  // namespace brv
