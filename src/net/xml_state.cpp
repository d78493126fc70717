#include "net/xml_state.h"

#include <QDateTime>
#include <algorithm>
#include <cmath>
#include <optional>

#include "app/registries/replay_channels.h"
#include "app/store.h"
#include "net/xml_text.h"
#include "state/app_settings.h"
#include "state/production_state.h"
#include "state/vocab/input_types.h"

namespace brv::net {

namespace {

constexpr const char* kVersion = "29.0.0.49";

const char* word(bool b) { return b ? "True" : "False"; }

// The gain curve of a fader position (0-100): its fourth power, 0 to 1.
double faderCurve(double fader) {
  const double f = std::clamp(fader, 0.0, 100.0) / 100.0;
  return f * f * f * f;
}

// Volume as shown: 100 times the curve, 7 significant digits.
std::string volumeText(double fader) { return xmlNumber(100.0 * faderCurve(fader), 7); }

std::string meterText(double level) { return xmlNumber(std::max(level, 0.0), 7); }

// The strips keep their levels in dB (the meter triggers compare dB); the
// document shows every meter as a linear amplitude, 1 at full scale.
double linearOfDb(double db) { return db <= -180.0 ? 0.0 : std::pow(10.0, db / 20.0); }

// Millisecond positions and durations: nearest integer, halves away from
// zero.
std::string msText(double ms) { return xmlNumber(std::round(ms), 15); }

int numberOf(const ProductionState& p, const std::string& key) {
  for (const InputState& in : p.inputs)
    if (in.key == key) return in.number;
  return 0;
}

int numberOf(const ProductionState& p, const std::optional<std::string>& key) {
  return key ? numberOf(p, *key) : 0;
}

void attr(std::string& out, std::string_view name, std::string_view value) {
  out += ' ';
  out.append(name);
  out += "=\"";
  appendXmlEscaped(out, value);
  out += '"';
}

void attr(std::string& out, std::string_view name, int value) {
  attr(out, name, std::to_string(value));
}

void element(std::string& out, std::string_view name, std::string_view text) {
  out += '<';
  out.append(name);
  out += '>';
  out.append(text);
  out += "</";
  out.append(name);
  out += '>';
}

bool isDefault(const Position& p) {
  return p.zoom == 1 && p.zoomX == 1 && p.zoomY == 1 && p.panX == 0 && p.panY == 0 &&
         p.rotate == 0 && p.rotateX == 0 && p.rotateY == 0 && p.cropX1 == 0 && p.cropY1 == 0 &&
         p.cropX2 == 1 && p.cropY2 == 1;
}

void appendPosition(std::string& out, const Position& p) {
  out += "<position";
  attr(out, "panX", xmlNumber(p.panX, 15));
  attr(out, "panY", xmlNumber(p.panY, 15));
  attr(out, "zoomX", xmlNumber(p.zoom * p.zoomX, 15));
  attr(out, "zoomY", xmlNumber(p.zoom * p.zoomY, 15));
  out += " />";
}

std::string audioBusses(const StripBuses& b) {
  std::string out;
  const std::pair<bool, char> flags[] = {{b.M, 'M'}, {b.A, 'A'}, {b.B, 'B'}, {b.C, 'C'},
                                         {b.D, 'D'}, {b.E, 'E'}, {b.F, 'F'}, {b.G, 'G'}};
  for (const auto& [set, letter] : flags) {
    if (!set) continue;
    if (!out.empty()) out += ',';
    out += letter;
  }
  return out;
}

std::string withoutBlanks(std::string s) {
  s.erase(std::remove(s.begin(), s.end(), ' '), s.end());
  return s;
}

// The name of a title field as shown: Text and Image fields without a dot
// in their name get the suffix of their kind.
std::string fieldName(const TitleField& f) {
  if (f.name.find('.') != std::string::npos) return f.name;
  if (f.type == "Text") return f.name + ".Text";
  if (f.type == "Image") return f.name + ".Source";
  return f.name;
}

void appendInput(std::string& out, const InputState& in, const ProductionState& p,
                 const XmlClock& clock) {
  out += "<input";
  attr(out, "key", in.key);
  attr(out, "number", in.number);
  const auto& types = xmlTypeNames();
  const auto shown = types.find(in.type);
  attr(out, "type", shown == types.end() ? in.type : shown->second);
  attr(out, "title", in.title);
  attr(out, "shortTitle", in.title);
  attr(out, "state", in.state);
  attr(out, "position", msText(in.position));
  attr(out, "duration", msText(in.duration));
  attr(out, "loop", word(in.loop));
  if (in.hasAudio) {
    const StripSettings& a = in.audio;
    attr(out, "muted", word(a.muted));
    attr(out, "volume", volumeText(a.volume));
    attr(out, "balance", xmlNumber(a.balance, 15));
    attr(out, "solo", word(a.solo));
    attr(out, "soloPFL", word(a.soloPfl && a.solo));
    attr(out, "audiobusses", audioBusses(a.buses));
    attr(out, "meterF1", meterText(linearOfDb(a.meterLeft)));
    attr(out, "meterF2", meterText(linearOfDb(a.meterRight)));
    attr(out, "gainDb", xmlNumber(a.gainDb, 15));
    if (a.channelMode == "SeparateMono") {
      attr(out, "volumeF1", xmlNumber(faderCurve(a.volumeChannel1), 7));
      attr(out, "volumeF2", xmlNumber(faderCurve(a.volumeChannel2), 7));
    }
  }
  if (inputTypeHas(in.type, SourceCap::Items))
    attr(out, "selectedIndex", std::to_string(static_cast<long long>(in.selectedIndex) + 1));
  if (in.type == "VideoCall" && in.source.call) {
    attr(out, "callAudioSource", withoutBlanks(in.source.call->audioSource));
    attr(out, "callVideoSource", withoutBlanks(in.source.call->videoSource));
  }
  out += '>';
  appendXmlEscaped(out, in.title);

  if (!isDefault(in.positionMain)) appendPosition(out, in.positionMain);

  for (size_t i = 0; i < in.layers.size(); ++i) {
    const LayerState& layer = in.layers[i];
    if (!layer.input) continue;
    out += "<overlay";
    attr(out, "index", std::to_string(i));
    attr(out, "key", *layer.input);
    if (const int n = numberOf(p, *layer.input)) attr(out, "number", n);
    out += '>';
    appendPosition(out, layer.position);
    out += "</overlay>";
  }

  if (in.gt) {
    for (size_t i = 0; i < in.gt->fields.size(); ++i) {
      const TitleField& f = in.gt->fields[i];
      const char* tag = f.type == "Text" ? "text" : f.type == "Image" ? "image" : "color";
      out += '<';
      out += tag;
      attr(out, "index", std::to_string(i));
      attr(out, "name", fieldName(f));
      out += '>';
      appendXmlEscaped(out, f.value);
      out += "</";
      out += tag;
      out += '>';
    }
  }

  if (in.list) {
    out += "<list>";
    for (size_t i = 0; i < in.list->items.size(); ++i) {
      const ListItem& item = in.list->items[i];
      out += "<item";
      if (static_cast<long long>(i) == in.selectedIndex) out += " selected=\"true\"";
      if (!item.enabled) out += " enabled=\"false\"";
      out += '>';
      appendXmlEscaped(out, item.path);
      out += "</item>";
    }
    out += "</list>";
  }

  if (in.type == "Replay" && in.source.replay) {
    const ReplaySource& r = *in.source.replay;
    const std::string events = std::to_string(static_cast<long long>(r.selectedList) + 1);
    const std::string speed = xmlNumber(r.speed, 15);
    // The channels' own positions and speeds when replay runs; the wall
    // clock and the configured speed otherwise.
    std::string timecode[2] = {clock.localTime, clock.localTime};
    std::string speeds[2] = {speed, speed};
    if (const auto& hook = ReplayChannels::current())
      if (const auto view = hook())
        for (int i = 0; i < 2; ++i) {
          if (view->position[i] > 0)
            timecode[i] = QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(view->position[i]))
                              .toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"))
                              .toStdString();
          speeds[i] = xmlNumber(view->speed[i], 15);
        }
    out += "<replay";
    attr(out, "live", word(r.live));
    attr(out, "recording", word(r.recording));
    attr(out, "channelMode", r.channel);
    attr(out, "events", events);
    attr(out, "eventsA", events);
    attr(out, "eventsB", events);
    attr(out, "cameraA", r.cameraA);
    attr(out, "cameraB", r.cameraB);
    attr(out, "speed", speed);
    attr(out, "speedA", speeds[0]);
    attr(out, "speedB", speeds[1]);
    out += '>';
    element(out, "timecode", timecode[0]);
    element(out, "timecodeA", timecode[0]);
    element(out, "timecodeB", timecode[1]);
    out += "</replay>";
  }
  out += "</input>";
}

void appendBusAttributes(std::string& out, const BusState& b) {
  attr(out, "volume", volumeText(b.volume));
  attr(out, "muted", word(b.muted));
  attr(out, "meterF1", meterText(b.meterF1));
  attr(out, "meterF2", meterText(b.meterF2));
}

}  // namespace

XmlClock XmlClock::now() {
  const QDateTime t = QDateTime::currentDateTime();
  return {t.toMSecsSinceEpoch(),
          t.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")).toStdString()};
}

const std::map<std::string, std::string>& xmlTypeNames() {
  static const std::map<std::string, std::string> table{
      {"Blank", "Blank"},
      {"Colour", "Colour"},
      {"ColourBars", "Colour"},
      {"Image", "Image"},
      {"Photos", "Photos"},
      {"Video", "Video"},
      {"List", "VideoList"},
      {"AudioFile", "AudioFile"},
      {"AudioInput", "Audio"},
      {"Camera", "Capture"},
      {"Desktop", "Capture"},
      {"NDI", "NDI"},
      {"OMT", "OMT"},
      {"Stream", "Stream"},
      {"Title", "GT"},
      {"Browser", "Browser"},
      {"Mix", "Mix"},
      {"VirtualSet", "VirtualSet"},
      {"ImageSequence", "ImageSequence"},
      {"VideoDelay", "VideoDelay"},
      {"Replay", "Replay"},
      {"VideoCall", "VideoCall"},
      {"Zoom", "Zoom"},
      {"Telemost", "Telemost"},
      {"Jitsi", "Jitsi"},
      {"Teams", "Teams"},
      {"MtsLink", "MtsLink"},
      {"Telestrator", "Telestrator"},
      {"PowerPoint", "PowerPoint"},
      {"DVD", "DVD"},
      {"Output", "Output"},
      {"Preview", "Preview"},
  };
  return table;
}

std::string positionToXml(const Position& position) {
  std::string out;
  appendPosition(out, position);
  return out;
}

std::string inputToXml(const InputState& input, const ProductionState& production,
                       const XmlClock& clock) {
  std::string out;
  out.reserve(600);
  appendInput(out, input, production, clock);
  return out;
}

std::string inputToXml(const InputState& input, const ProductionState& production) {
  return inputToXml(input, production, XmlClock::now());
}

long long recordedSeconds(const OutputStatus& s, const XmlClock& clock) {
  if (!s.recording || s.recordingStart <= 0) return 0;
  const double elapsedMs = static_cast<double>(clock.epochMs) - s.recordingStart;
  // Whole milliseconds, then whole seconds; a start in the future gives 0.
  if (!std::isfinite(elapsedMs) || elapsedMs <= 0) return 0;
  return static_cast<long long>(std::min(elapsedMs, 9e18)) / 1000;
}

std::int64_t xmlClockKey(const ProductionState& p, const XmlClock& clock) {
  for (const InputState& in : p.inputs)
    if (in.type == "Replay" && in.source.replay) return clock.epochMs;
  return recordedSeconds(p.outputStatus, clock);
}

std::string stateToXml() {
  const Store& store = Store::get();
  return stateToXml(store.production, store.settings, XmlClock::now());
}

std::string stateToXml(const ProductionState& p, const AppSettings& settings,
                       const XmlClock& clock) {
  std::string out;
  out.reserve(2048 + 600 * p.inputs.size());
  out += "<zaro><version>";
  out += kVersion;
  out += "</version><edition>4K</edition><preset>";
  if (p.presetPath) appendXmlEscaped(out, *p.presetPath);
  out += "</preset>";

  out += "<inputs>";
  for (const InputState& in : p.inputs) appendInput(out, in, p, clock);
  out += "</inputs>";

  out += "<overlays>";
  for (size_t i = 0; i < p.overlays.size(); ++i) {
    const OverlayState& o = p.overlays[i];
    out += "<overlay";
    attr(out, "number", std::to_string(i + 1));
    const int n = o.input && o.phase != "off" ? numberOf(p, *o.input) : 0;
    if (n != 0) {
      out += '>';
      out += std::to_string(n);
      out += "</overlay>";
    } else {
      out += " />";
    }
  }
  out += "</overlays>";

  element(out, "preview", std::to_string(numberOf(p, p.preview)));
  element(out, "active", std::to_string(numberOf(p, p.active)));
  element(out, "fadeToBlack", word(p.fadeToBlack));

  out += "<transitions>";
  for (size_t i = 0; i < p.transitions.size(); ++i) {
    const TransitionSlot& t = p.transitions[i];
    out += "<transition";
    attr(out, "number", std::to_string(i + 1));
    attr(out, "effect", t.effect);
    attr(out, "duration", xmlNumber(t.duration, 15));
    out += " />";
  }
  out += "</transitions>";

  const OutputStatus& s = p.outputStatus;
  out += "<recording";
  attr(out, "duration", std::to_string(recordedSeconds(s, clock)));
  out += '>';
  out += word(s.recording);
  out += "</recording>";
  element(out, "external", word(s.external));
  element(out, "streaming",
          word(std::any_of(s.streaming.begin(), s.streaming.end(), [](bool b) { return b; })));
  // A stream that lost its connection still counts as streaming while it
  // tries again; this tells a controller that it does.
  element(
      out, "streamingReconnecting",
      word(std::any_of(s.streamingDown.begin(), s.streamingDown.end(), [](bool b) { return b; })));
  element(out, "playList", word(s.playList));
  element(out, "ziredAvazoz", word(s.ziredAvazoz));
  element(out, "fullscreen", word(s.fullscreen));

  int mixNumber = 2;
  for (const InputState& in : p.inputs) {
    if (in.type != "Mix" || !in.virtualOf.empty()) continue;
    out += "<mix";
    attr(out, "number", mixNumber++);
    out += '>';
    element(out, "preview", std::to_string(in.mix ? numberOf(p, in.mix->preview) : 0));
    element(out, "active", std::to_string(in.mix ? numberOf(p, in.mix->active) : 0));
    out += "</mix>";
  }

  out += "<audio><master";
  appendBusAttributes(out, p.audio.master);
  attr(out, "headphonesVolume", volumeText(p.audio.headphonesVolume));
  out += " />";
  const auto buses = p.audio.buses;  // one copy of the seven buses
  for (int i = 0; i < kBusCount; ++i) {
    const char letter = kBusLetters[i];
    const std::string& device = settings.audioOutputs.buses.bus(letter).device;
    if (device.empty() || device == "None") continue;
    const BusState& b = buses[i];
    out += "<Bus";
    out += letter;
    appendBusAttributes(out, b);
    attr(out, "solo", word(b.solo));
    attr(out, "sendToMaster", word(b.sendToMaster));
    if (!b.name.empty()) attr(out, "name", b.name);
    out += " />";
  }
  out += "</audio>";

  out += "<dynamic>";
  for (int i = 0; i < 4; ++i) {
    const std::string tag = "input" + std::to_string(i + 1);
    std::string text;
    if (i < static_cast<int>(p.dynamic.input.size()))
      if (const int n = numberOf(p, p.dynamic.input[i])) text = std::to_string(n);
    element(out, tag, text);
  }
  for (int i = 0; i < 4; ++i) {
    const std::string tag = "value" + std::to_string(i + 1);
    out += '<' + tag + '>';
    if (i < static_cast<int>(p.dynamic.value.size())) appendXmlEscaped(out, p.dynamic.value[i]);
    out += "</" + tag + '>';
  }
  out += "</dynamic></zaro>";
  return out;
}

}  // namespace brv::net
