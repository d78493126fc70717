/*
 * Joins three sources for one input: its stored source parameters, the global SDI settings and its
 * capture log. The parameters pass through paramsOf and readParam, which fall back to defaults, so
 * callers get usable settings even for an unknown input. tileBadges and inputState then judge the
 * log against the current time, since old entries stay in it after a signal stops. Both use
 * camRecording, so the tile and the JSON follow the same recording rule.
 */
#include "sdi/data/input_state.h"

#include <QtGlobal>
#include <cstdio>

#include "app/store.h"
#include "sdi/codec/anc_kinds.h"
#include "sdi/data/clock.h"
#include "sdi/data/controls.h"
#include "sdi/data/settings.h"

namespace brv::sdidata {

namespace {

using nlohmann::json;

// The input's source parameters when they are an object, else null.
json paramsOf(const std::string& inputKey) {
  const InputState* input = std::as_const(Store::get()).input(inputKey);
  if (!input || !input->source.params || !input->source.params->is_object()) return nullptr;
  return *input->source.params;
}

// A missing key or a wrong type leaves field as the caller set it, which is how the defaults
// survive. Any T other than bool is checked as a string, so a numeric setting would need its own
// test here.
template <typename T>
void readParam(const json& params, const char* key, T& field) {
  const auto it = params.find(key);
  if (it == params.end()) return;
  const bool fits = std::is_same_v<T, bool> ? it->is_boolean() : it->is_string();
  if (!fits) {
    qWarning("SDI input setting %s has the wrong type; using its default", key);
    return;
  }
  field = it->template get<T>();
}

json logWithAges(const std::deque<json>& log, double now) {
  json out = json::array();
  for (const json& entry : log) {
    json e = entry;
    const auto at = e.find("at");
    const double age = at != e.end() && at->is_number() ? now - at->get<double>() : 0;
    // The iterator at points into e, so the age has to be computed before this erase. An entry
    // without a numeric "at" reports age 0.
    e.erase("at");
    e["ageMs"] = age;
    out.push_back(std::move(e));
  }
  return out;
}

}  // namespace

std::string captureMode(const std::string& inputKey) {
  std::string mode = "Auto";
  const json params = paramsOf(inputKey);
  if (params.is_object()) readParam(params, "sdiData", mode);
  return mode;
}

TileBadgeSettings tileBadgeSettings(const std::string& inputKey) {
  TileBadgeSettings t;
  const json params = paramsOf(inputKey);
  if (!params.is_object()) return t;
  readParam(params, "sdiTileCamRec", t.camRec);
  readParam(params, "sdiTileCamRecBlink", t.camRecBlink);
  readParam(params, "sdiTileTimecode", t.timecode);
  readParam(params, "sdiCamRecFrom", t.camRecFrom);
  return t;
}

// With "Timecode" a timecode that changed 400 ms ago counts as recording and one that changed 600
// ms ago does not. Any other camRecFrom value uses the recording flag, which must be under 300 ms
// old. Either way, timecodes older than 2000 ms end the recording state.
bool camRecording(const InputLog& r, const std::string& camRecFrom, double now) {
  if (r.timecodes.empty() || now - r.timecodesMs > 2000) return false;
  if (camRecFrom == "Timecode") return now - r.timecodeChangedMs < 500;
  return now - r.recordingFlagMs < 300;
}

bool tileBadges(const std::string& inputKey, InputTileBadges::Info& info) {
  const SdiSettings s = currentSettings();
  if (!s.tileCamRec && !s.tileTimecode) return false;
  const InputState* input = std::as_const(Store::get()).input(inputKey);
  if (!input || input->type != "DeckLink") return false;
  const TileBadgeSettings t = tileBadgeSettings(inputKey);
  // A badge needs both the input's and the global switch, while blinking below needs just one of
  // the two.
  const bool wantTimecode = t.timecode && s.tileTimecode;
  const bool wantCamRec = t.camRec && s.tileCamRec;
  if (!wantTimecode && !wantCamRec) return false;
  const double now = nowMs();
  bool shown = false;
  withInput(inputKey, [&](const InputLog& r) {
    // Leaves info untouched when timecodes are missing or stale or frames have stopped for over
    // 1000 ms, so the badges vanish with the signal.
    if (r.timecodes.empty() || now - r.timecodesMs > 2000 || now - r.lastFrameMs > 1000) return;
    info.rec = wantCamRec;
    info.recActive = camRecording(r, t.camRecFrom, now);
    info.recBlink = t.camRecBlink || s.tileCamRecBlink;
    if (wantTimecode) info.timecode = r.timecodes.front().timecode.str();
    shown = true;
  });
  return shown;
}

json inputState(const std::string& inputKey) {
  json out = json::object();
  if (const InputState* input = std::as_const(Store::get()).input(inputKey)) {
    out["key"] = input->key;
    out["number"] = input->number;
    out["title"] = input->title;
    out["device"] = input->source.deviceLabel.value_or("");
  }
  out["captureMode"] = captureMode(inputKey);
  out["camera"] = cameraOf(inputKey);
  const TileBadgeSettings tile = tileBadgeSettings(inputKey);
  InputLog r;
  // Copies the whole log inside the callback, so everything below reads one consistent snapshot.
  // An input without a log returns early with its identity, capture mode, camera and "capturing"
  // false; readers of the JSON can't count on the other keys.
  if (!withInput(inputKey, [&r](const InputLog& log) { r = log; })) {
    out["capturing"] = false;
    return out;
  }
  const double now = nowMs();
  out["capturing"] = now - r.lastFrameMs < 1000;
  out["fps"] = r.fps;
  out["frames"] = r.frames;
  out["packetsRead"] = r.packetsRead;
  out["packetsRefused"] = r.packetsRefused;
  out["captionFramesLost"] = r.captionFramesLost;
  out["captionFramesRepeated"] = r.captionFramesRepeated;
  json timecodes = json::array();
  for (const CapturedTimecode& tc : r.timecodes)
    timecodes.push_back({{"kind", tc.kind},
                         {"timecode", tc.timecode.str()},
                         {"userBits", sdi::userBitsText(tc.userBits)},
                         {"dropFrame", tc.timecode.dropFrame},
                         {"fieldMark", tc.timecode.fieldMark},
                         {"colorFrame", tc.timecode.colorFrame},
                         {"recordingTrigger", tc.recordingTrigger},
                         {"recording", tc.recording}});
  out["timecodes"] = timecodes;
  // Goes empty once the reading is 2000 ms old, while the "timecodes" list above still shows the
  // last ones captured.
  out["timecode"] = !r.timecodes.empty() && now - r.timecodesMs < 2000
                        ? r.timecodes.front().timecode.str()
                        : std::string();
  out["camRecording"] = camRecording(r, tile.camRecFrom, now);
  out["camRecFrom"] = tile.camRecFrom;
  out["tile"] = {{"camRec", tile.camRec}, {"camRecBlink", tile.camRecBlink}, {"timecode", tile.timecode}};
  out["format"] = r.format;
  out["psf"] = r.psf;
  out["colorspace"] = r.colorspace;
  out["hdr"] = r.hdr;
  json anc = json::array();
  for (const auto& [key, stats] : r.packets) {
    // The map key holds the DID in its high byte and the SDID in its low byte: 0x6101 splits into
    // 0x61 and 0x01.
    const uint8_t did = static_cast<uint8_t>(key >> 8), sdid = static_cast<uint8_t>(key & 0xFF);
    const sdi::AncKind kind = sdi::kindOf(did, sdid);
    json lines = json::array();
    for (uint32_t l : stats.lines) lines.push_back(l);
    std::string text;
    // Decoded data can be something other than an object, and its "text" something other than a
    // string; both cases report an empty text.
    if (stats.decoded.is_object()) {
      const auto t = stats.decoded.find("text");
      if (t != stats.decoded.end() && t->is_string()) text = t->get<std::string>();
    }
    // The stored rate is replaced by 0 when the last packet is more than 1500 ms old, so a kind
    // that has stopped doesn't keep showing its old rate.
    anc.push_back({{"did", did},
                   {"sdid", sdid},
                   {"id", sdi::hexByte(did) + sdi::hexByte(sdid)},
                   {"name", kind.name},
                   {"standard", kind.standard},
                   {"group", kind.group},
                   {"count", stats.count},
                   {"perSecond", now - stats.lastMs > 1500 ? 0.0 : stats.perSecond},
                   {"lines", lines},
                   {"stream", stats.last.stream},
                   {"ageMs", now - stats.lastMs},
                   {"length", stats.last.data.size()},
                   {"bytes", sdi::hex(stats.last.data, 64)},
                   {"text", text},
                   {"info", stats.decoded}});
  }
  out["anc"] = anc;
  json captions = json::object();
  for (int c = 1; c <= 4; ++c) captions["CC" + std::to_string(c)] = r.captions.channelText(c);
  for (int sv = 1; sv <= 6; ++sv) captions["S" + std::to_string(sv)] = r.captions.serviceText(sv);
  captions["active"] = r.captions.active();
  captions["teletext"] = r.teletext.pageText(0);
  captions["teletextPage"] = r.teletext.lastSubtitlePage;
  captions["teletextPages"] = r.teletext.pages();
  out["captions"] = captions;
  out["scte104"] = logWithAges(r.scte104, now);
  out["cameraControl"] = logWithAges(r.cameraControl, now);
  out["tally"] = r.tally;
  out["afd"] = r.afd;
  out["payloadId"] = r.payloadId;
  return out;
}

}  // namespace brv::sdidata
