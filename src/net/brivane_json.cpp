// The aggregate status document: what the state document does not show
// (outputs, genlock, flags, bus delays) and the live documents that
// features publish through their routes, fetched by calling each route's
// handler directly.
#include <algorithm>
#include "state/json_reader.h"
#include <array>

#include "app/store.h"
#include "engine/engine.h"
#include "engine/sources/source.h"
#include "engine/sources/source_manager.h"
#include "net/api.h"
#include "net/http/route_registry.h"
#include "state/json_map.h"

namespace brv::net::api {

namespace {

// A feature's document as a GET of its route would answer it; null when the
// route is missing, throws, answers another status or answers no JSON.
json fetchRoute(const std::string& key, const std::string& path,
                std::map<std::string, std::string> query = {}) {
  // An entry can exist with an empty handler; calling that would throw, so it counts as a missing
  // route.
  const auto& routes = HttpRouteRegistry::map();
  const auto it = routes.find(key);
  if (it == routes.end() || !it->second) return nullptr;
  HttpReply reply;
  try {
    // The handler runs on the calling thread and the reply comes back as a value, with no socket
    // between. Catching everything keeps a failing feature from costing more than its own entry in
    // the document.
    reply = it->second(HttpRequest{"GET", path, std::move(query), {}});
  } catch (...) {
    return nullptr;
  }
  if (reply.status != 200) return nullptr;
  // A parse failure comes back as a discarded value, not as an exception. It is turned into a real
  // null here because callers test for objects or store the result as it is.
  json parsed = brv::readJson(reply.content());
  return parsed.is_discarded() ? json(nullptr) : parsed;
}

json flags(const std::vector<bool>& values) {
  json out = json::array();
  // The elements of a vector<bool> are proxy objects; the plain bool makes each entry a JSON
  // boolean.
  for (const bool v : values) out.push_back(v);
  return out;
}

json outputsObject(const OutputStatus& s, const OutputsSettings& o) {
  bool ndi = o.audioNdi || o.cameraNdi;
  bool omt = o.audioOmt || o.cameraOmt;
  for (std::size_t i = 0; i < o.slots.size() && i < 8; ++i) {
    ndi = ndi || o.slots[i].ndi;
    omt = omt || o.slots[i].omt;
  }
  return {
      {"encoderBehind", s.encoderBehind},
      {"external", s.external},
      {"fullscreen", s.fullscreen},
      {"ziredAvazoz", s.ziredAvazoz},
      {"ndi", ndi && !s.ndiOff},
      {"omt", omt && !s.omtOff},
      {"playList", s.playList},
      {"recording", s.recording},
      {"recordingStart", s.recordingStart},
      {"srt", flags(s.srt)},
      {"streaming", flags(s.streaming)},
      {"streamingReconnecting", flags(s.streamingDown)},
      {"streamingStart", s.streamingStart},
      {"virtualCam", flags(s.virtualCameras)},
  };
}

// Without a clock source, or with one whose key matches no input, the input is written as an empty
// key and title with number 0. "locked" comes from the frame loop alone and does not depend on the
// input being found.
json genlockObject(const ProductionState& p, const Engine& engine) {
  const InputState* in = nullptr;
  if (!engine.frameLoop().clockSource().empty())
    for (const InputState& candidate : std::as_const(p.inputs))
      if (candidate.key == engine.frameLoop().clockSource()) in = &candidate;
  return {
      {"input", in ? in->key : std::string()},
      {"locked", engine.frameLoop().genlocked()},
      {"number", in ? in->number : 0},
      {"title", in ? in->title : std::string()},
  };
}

// The on-air input is a still picture frozen on its frame. A parameter
// that is not a boolean counts as not frozen.
bool frozen(const ProductionState& p) {
  // The active key is optional, and an empty optional differs from every string, so with nothing
  // on air each input is skipped and the answer is false.
  for (const InputState& in : std::as_const(p.inputs)) {
    if (in.key != p.active || in.type != "Image") continue;
    const auto& params = in.source.params;
    if (!params || !params->is_object()) return false;
    const auto it = params->find("freezeFrame");
    return it != params->end() && it->is_boolean() && it->get<bool>();
  }
  return false;
}

bool isGenerator(const std::string& type) {
  static const std::array<std::string_view, 5> types = {"Clock", "TestSignal", "QRCode",
                                                        "AudioVisualizer", "AudioMonitor"};
  return std::find(types.begin(), types.end(), type) != types.end();
}

// Null tells the caller to leave the input out. The sizes must match exactly: 99 curve values or 9
// matrix values make a correction, 72 patches a reference. Either is enough to be listed, but "on"
// also needs a correction, so an input with only a reference is listed with "on" false.
json colourMatchObject(const InputState& in) {
  const ColourCorrection& cc = in.colourCorrection;
  const ChartMatch& m = cc.match;
  const bool correction = m.curves.size() == 99 || m.matrix.size() == 9;
  const bool reference = m.patches.size() == 72;
  if (!correction && !reference) return nullptr;
  return {
      {"chart", m.chart},
      {"correction", correction},
      {"date", m.date},
      {"deltaEAfter", m.deltaEAfter},
      {"deltaEBefore", m.deltaEBefore},
      {"key", in.key},
      {"number", in.number},
      {"on", cc.on && m.enabled && correction},
      {"reference", reference},
      {"target", m.target},
      {"targetTitle", m.targetTitle},
      {"title", in.title},
  };
}

}  // namespace

// Joins values read straight from the store and the engine with the answers of the feature routes.
// A route that fails leaves null under its key, so the key itself stays present. The handlers are
// called one after the other, and their time adds to the time of this call.
std::string brivaneJson() {
  const Store& store = Store::get();
  const ProductionState& p = store.production;
  const AppSettings& settings = store.settings;
  const Engine& engine = api::engine();

  json doc = json::object();
  doc["app"] = "Brivane";
  doc["version"] = BRV_VERSION;
  doc["api"] = 1;
  doc["outputs"] = outputsObject(p.outputStatus, settings.outputs);
  doc["genlock"] = genlockObject(p, engine);
  doc["frozen"] = frozen(p);
  doc["transitionPanel"] = settings.options.transitionDisplay.visible;
  doc["headphones"] = !p.audio.headphonesMuted;
  json busDelay = json::object();
  // Each bus is keyed by its letter, with kBusLetters and the bus array sharing one index. The
  // master is not part of that array and is added under "M".
  for (int i = 0; i < kBusCount; ++i)
    busDelay[std::string(1, kBusLetters[i])] = p.audio.buses[static_cast<std::size_t>(i)].delayMs;
  busDelay["M"] = p.audio.master.delayMs;
  doc["busDelay"] = std::move(busDelay);
  doc["fullscreens"] = flags(p.outputStatus.fullscreenOn);

  doc["render"] = fetchRoute("rendergraph", "/rendergraph");
  doc["rundown"] = fetchRoute("rundown", "/rundown/state");
  doc["studioClock"] = fetchRoute("clock", "/clock/state");
  json automation = fetchRoute("automation", "/automation/status");
  // Only "meters" is taken out of "ducking"; the rest of the automation document passes unchanged.
  // The type tests come first because the route can answer null or another kind of JSON.
  if (automation.is_object()) {
    const auto ducking = automation.find("ducking");
    if (ducking != automation.end() && ducking->is_object()) ducking->erase("meters");
  }
  doc["automation"] = std::move(automation);
  doc["loudness"] = fetchRoute("loudness", "/loudness");

  json scoreboards = json::array();
  json prompters = json::array();
  json generators = json::array();
  // Scoreboards and teleprompters are asked for one at a time, with the input's key in the query.
  // An answer that is not an object is dropped, so these arrays can be shorter than the number of
  // such inputs. Generators need no route: their entry is built from the input's state, with {}
  // for missing parameters.
  for (const InputState& in : std::as_const(p.inputs)) {
    if (in.type == "Scoreboard") {
      json s = fetchRoute("scoreboard", "/scoreboard/state", {{"input", in.key}});
      if (s.is_object()) scoreboards.push_back(std::move(s));
    } else if (in.type == "Teleprompter") {
      json s = fetchRoute("prompter", "/prompter/state", {{"input", in.key}});
      if (s.is_object()) prompters.push_back(std::move(s));
    } else if (isGenerator(in.type)) {
      generators.push_back({
          {"key", in.key},
          {"number", in.number},
          {"params", in.source.params ? *in.source.params : json::object()},
          {"state", in.state},
          {"title", in.title},
          {"type", in.type},
      });
    }
  }
  doc["scoreboards"] = std::move(scoreboards);
  doc["prompters"] = std::move(prompters);
  doc["generators"] = std::move(generators);
  // Each fill input whose source pairs it with a key.
  json fillKey = json::array();
  for (const InputState& in : std::as_const(p.inputs)) {
    // Inputs that are virtual copies of another are passed over before a source is looked up. An
    // input without a source, or whose source reports no pairing, is left out too, and the stats
    // start fresh for each input.
    if (!in.virtualOf.empty()) continue;
    Source* source = engine.sources().source(in.key);
    FillKeyStats s;
    if (!source || !source->fillKeyStats(s)) continue;
    fillKey.push_back({{"key", in.key},
                       {"number", in.number},
                       {"title", in.title},
                       {"keyDevice", s.keyDevice},
                       {"state", s.state},
                       {"clock", s.clock},
                       {"pairs", s.pairs},
                       {"fillDropped", s.fillDropped},
                       {"keyDropped", s.keyDropped},
                       {"keyless", s.keyless},
                       {"skewMs", s.skewMs},
                       {"maxSkewMs", s.maxSkewMs},
                       {"keyLive", s.keyLive}});
  }
  doc["fillKey"] = std::move(fillKey);
  json colourMatch = json::array();
  for (const InputState& in : std::as_const(p.inputs)) {
    json entry = colourMatchObject(in);
    if (!entry.is_null()) colourMatch.push_back(std::move(entry));
  }
  doc["colourMatch"] = std::move(colourMatch);

  json deck = fetchRoute("deck", "/deck/config");
  json deckState = fetchRoute("deck", "/deck/state");
  // The state is nested in the configuration only when both are objects. If the state fails, the
  // configuration goes out without "state"; if the configuration fails, "deck" is null and the
  // state is dropped.
  if (deck.is_object() && deckState.is_object()) deck["state"] = std::move(deckState);
  doc["deck"] = std::move(deck);
  json zoom = fetchRoute("zoom", "/zoom");
  if (zoom.is_object()) {
    const auto chat = zoom.find("chat");
    // Keeps the last 20 chat entries: of 25 the first 5 are erased. The size test must come first,
    // since end() - 20 would lie before the start of a shorter array.
    if (chat != zoom.end() && chat->is_array() && chat->size() > 20)
      chat->erase(chat->begin(), chat->end() - 20);
  }
  doc["zoom"] = std::move(zoom);
  doc["scoreOcr"] = fetchRoute("scoreocr", "/scoreocr/state");
  doc["sdi"] = fetchRoute("sdi", "/sdi/state");
  // There is no replay engine yet, so no fly-through configuration.
  doc["replayFly"] = fetchRoute("replay", "/replay/fly");
  return dumpJson(doc, -1);
}

}  // namespace brv::net::api
