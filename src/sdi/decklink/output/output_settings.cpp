/*
 * Translates between the stored settings and the running outputs. The renderer entry turns an
 * External record into an OutCfg and passes it to startOutput; retargetOutputs later moves running
 * outputs to another view without restarting them. migrateOutputs rewrites an older output list
 * into External records, and the status functions read the counters of a runner. Device names
 * carry the prefix "decklink:" in the records and lose it on the way to playout.
 */
#include "sdi/decklink/output/output_settings.h"

#include "app/module_ext.h"
#include "app/store.h"
#include "sdi/decklink/device_list.h"
#include "sdi/decklink/device_texts.h"
#include "sdi/decklink/device_users.h"
#include "sdi/decklink/output/playout.h"
#include "outputs/external/external_registry.h"

namespace brv::decklink {

std::string outputLatency() {
  const nlohmann::json blob = settingsExt("decklink");
  if (!blob.is_object()) return "Lowest";
  const auto it = blob.find("latency");
  // A latency that is not text reads as the default.
  return it != blob.end() && it->is_string() ? it->get<std::string>() : "Lowest";
}

// Builds the playout configuration from the record passed in, which need not be stored yet. Index
// 0 with device "decklink:abc" gives source "External 1" and device "abc".
OutCfg outCfgOf(int index, const ExternalOutput& record) {
  OutCfg cfg;
  const std::string prefix = "decklink:";
  cfg.device = record.device.rfind(prefix, 0) == 0 ? record.device.substr(prefix.size()) : record.device;
  cfg.source = "External " + std::to_string(index + 1);
  cfg.connection = record.port;
  AppSettings copy = Store::get().settings;
  // The record replaces the stored one in a copy of the settings, so outputSource picks the audio
  // by the values about to be used.
  if (index >= 0 && index < int(copy.external.outputs.size())) copy.external.outputs[std::size_t(index)] = record;
  cfg.audio = outputSource(copy, index);
  // An alpha text outside these three turns keying off.
  cfg.keying = (record.alpha == "Premultiplied" || record.alpha == "Straight" || record.alpha == "Internal Key")
                   ? record.alpha
                   : "None";
  cfg.latency = outputLatency();
  int w = 0, h = 0;
  // Both numbers must parse, or size and mode keep the defaults of OutCfg. "1920x1080" with rate
  // "50" gives the mode name "1920x1080 50"; without a rate just the size is set.
  if (!record.useDisplay && std::sscanf(record.size.c_str(), "%dx%d", &w, &h) == 2) {
    cfg.width = w;
    cfg.height = h;
    if (!record.frameRate.empty()) cfg.mode = std::to_string(w) + "x" + std::to_string(h) + " " + record.frameRate;
  }
  return cfg;
}

// Looks up the view of each running output again after a settings change. The new view is
// requested before the old one is given up, so at no moment is neither in demand. viewMutex covers
// the copy and the assignment but not the calls into the engine.
void retargetOutputs() {
  PlayoutServices& services = playoutServices();
  if (!services.viewKind) return;
  for (const auto& [index, runner] : runners()) {
    const ViewKind next = services.viewKind(runner->cfg.source);
    ViewKind old;
    {
      std::lock_guard lock(runner->viewMutex);
      old = runner->view;
    }
    if (next == old) continue;
    if (services.demand) services.demand(next, +1);
    {
      std::lock_guard lock(runner->viewMutex);
      runner->view = next;
    }
    if (services.demand) services.demand(old, -1);
  }
}

namespace {

// One entry of the older list; the initial values apply to keys the entry lacks.
struct OldOutput {
  std::string device, source = "Output", mode = "Auto", keying = "None", latency = "Lowest", audio = "Master",
                      startWith = "External Output", connection = "Auto";
  int audioChannels = 2;
  bool enabled = true;
};

// A missing key keeps its default, while a key of the wrong type rejects the whole entry. After
// false, out may be partly filled and must not be used.
bool parseOld(const nlohmann::json& e, OldOutput& out) {
  if (!e.is_object()) return false;
  for (auto [key, field] : {std::pair{"device", &out.device}, {"source", &out.source}, {"mode", &out.mode},
                            {"keying", &out.keying}, {"latency", &out.latency}, {"audio", &out.audio},
                            {"startWith", &out.startWith}, {"connection", &out.connection}}) {
    if (!e.contains(key)) continue;
    if (!e[key].is_string()) return false;
    *field = e[key].get<std::string>();
  }
  if (e.contains("audioChannels")) {
    if (!e["audioChannels"].is_number()) return false;
    out.audioChannels = e["audioChannels"].get<int>();
  }
  if (e.contains("enabled")) {
    if (!e["enabled"].is_boolean()) return false;
    out.enabled = e["enabled"].get<bool>();
  }
  return true;
}

}  // namespace

// Moves the older list into free External records. All changes are collected in a copy and written
// at the end; the erased "outputs" key makes later calls return at the first check.
void migrateOutputs() {
  nlohmann::json blob = settingsExt("decklink");
  if (!blob.is_object() || !blob.contains("outputs") || !blob["outputs"].is_array()) return;
  std::vector<OldOutput> parsed;
  for (const nlohmann::json& e : blob["outputs"]) {
    OldOutput o;
    if (parseOld(e, o)) parsed.push_back(o);
  }
  if (parsed.empty()) return;
  AppSettings copy = Store::get().settings;
  // Latency was kept per output and is now one setting for all, so the first readable entry
  // decides, unless a value is already stored.
  if (!blob.contains("latency")) blob["latency"] = parsed.front().latency;
  auto& externals = copy.external.outputs;
  for (const OldOutput& o : parsed) {
    if (!o.enabled || o.device.empty()) continue;
    std::string src = o.source.rfind("Input:", 0) == 0 ? o.source.substr(6) : o.source;
    // "Output" may take index 0; another source starts at 1, because the slot source is written
    // below just for indices above 0.
    const int first = src == "Output" ? 0 : 1;
    int chosen = -1;
    for (int i = first; i <= 3 && i < int(externals.size()); ++i) {
      const ExternalOutput& e = externals[std::size_t(i)];
      // Records filled by earlier turns of the outer loop count as taken, since they are in the
      // same copy.
      if (!e.renderer || e.device.empty() || e.device == "None") {
        chosen = i;
        break;
      }
    }
    if (chosen < 0) continue;
    ExternalOutput& e = externals[std::size_t(chosen)];
    e.renderer = true;
    e.device = "decklink:" + o.device;
    e.port = o.connection == "Auto" ? "Default" : o.connection;
    // This field holds the name of an audio source, which outputSource reads, not a number of
    // channels.
    e.audioChannels = o.audio;
    e.alpha = o.keying == "External" ? "Straight" : o.keying == "Internal" ? "Internal Key" : o.keying;
    // The old mode is not carried over: outCfgOf skips size and mode for such a record, and
    // playout falls back to the display settings.
    e.useDisplay = true;
    if (chosen > 0 && chosen < int(copy.outputs.slots.size()))
      copy.outputs.slots[std::size_t(chosen)].source = src == "MultiView 2" ? "MultiView2" : src;
  }
  blob.erase("outputs");
  Store::get().updateSettings([&](AppSettings& s) {
    s.external.outputs = copy.external.outputs;
    s.external.audioRev = copy.external.audioRev;
    s.outputs.slots = copy.outputs.slots;
  });
  setSettingsExt("decklink", blob);
}

QString outputStatusText(int index) {
  const auto it = runners().find(index);
  if (it == runners().end()) return {};
  const Runner& r = *it->second;
  return QString::fromUtf8("%1 %2 \u2014 %3 frames, %4 dropped, \u2248%5 ms render\u2192card")
      .arg(r.deviceName, r.modeName)
      .arg(r.frames.load())
      .arg(r.dropped.load())
      .arg(r.latencyMs.load(), 0, 'f', 1);
}

// An index that is not running gives JSON null, which differs from a running output whose counts
// are zero.
nlohmann::json outputCounters(int index) {
  const auto it = runners().find(index);
  if (it == runners().end()) return nullptr;
  const Runner& r = *it->second;
  return {{"frames", r.frames.load()}, {"dropped", r.dropped.load()}, {"late", r.late.load()},
          {"packets", r.packets.load()}};
}

void addRendererEntry() {
  ExternalRendererRegistry::Entry entry;
  entry.devices = [] {
    std::vector<ExternalRendererRegistry::Device> list;
    for (const dl::Device& d : dl::devices(false))
      if (d.canPlay)
        list.push_back({"decklink:" + d.id.toStdString(), dl::listText(d, dl::usersOf(d.id)).toStdString(),
                        ("Default, " + dl::connectionNames(d.outputConnections).join(", ")).toStdString()});
    return list;
  };
  entry.owns = [](const std::string& device) { return device.rfind("decklink:", 0) == 0; };
  entry.start = [](int index, const ExternalOutput& record, std::string& error) {
    QString text;
    const bool ok = startOutput(index, outCfgOf(index, record), &text);
    // The error text is written on failure alone; after a success the caller's string is
    // unchanged.
    if (!ok) error = text.toStdString();
    return ok;
  };
  entry.stop = [](int index) { stopOutput(index); };
  entry.status = [](int index) { return outputStatusText(index).toStdString(); };
  ExternalRendererRegistry::add(std::move(entry));
}

}  // namespace brv::decklink
