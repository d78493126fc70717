/*
 * Writes the whole production as one XML document: a head, an element for each input, and a tail
 * with overlays, transitions, outputs, mixes, audio and dynamic values. stateToXml writes all
 * inputs anew, while XmlStateWriter keeps the input elements of its last document and rewrites
 * just those whose view has changed. Both share appendHead and appendTail, so the two ways give
 * the same layout. One clock value and one number table serve a whole document, which keeps its
 * times and input references in agreement.
 */
#include "net/xml_state.h"

#include <QDateTime>
#include <algorithm>
#include <cmath>
#include <deque>
#include <iterator>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

#include "app/store.h"
#include "net/control_version.h"
#include "net/xml_input.h"
#include "net/xml_markup.h"
#include "net/xml_text.h"
#include "state/app_settings.h"
#include "state/input_state.h"
#include "state/production_state.h"

namespace brv::net {

using markup::attr;
using markup::element;
using markup::meterText;
using markup::volumeText;
using markup::word;

namespace {

// Shared by the master and the lettered buses. Bus meters go out as they are, without the dB
// conversion that the meters of input strips need; meterText raises negative levels to 0.
void appendBusAttributes(std::string& out, const BusState& b) {
  attr(out, "volume", volumeText(b.volume));
  attr(out, "muted", word(b.muted));
  attr(out, "meterF1", meterText(b.meterF1));
  attr(out, "meterF2", meterText(b.meterF2));
}

}  // namespace

XmlClock XmlClock::now() {
  // Read once, so that the milliseconds and the text name the same instant.
  const QDateTime t = QDateTime::currentDateTime();
  return {t.toMSecsSinceEpoch(),
          t.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")).toStdString()};
}

// Maps an input's type to the name shown for it. Several types may share a name, as Camera and
// Desktop are both "Capture", so the table cannot be read backwards. appendXmlInput falls back to
// the type itself when there is no entry.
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
  appendXmlPosition(out, position);
  return out;
}

std::string inputToXml(const InputState& input, const ProductionState& production,
                       const XmlClock& clock) {
  XmlInputView view;
  // The temporary number table lives until this call returns, which is enough because the view
  // receives plain numbers. It is filled only if the input has a layer that asks for one.
  readXmlInputView(view, input, XmlInputNumbers(production), clock);
  std::string out;
  out.reserve(600);
  appendXmlInput(out, view);
  return out;
}

std::string inputToXml(const InputState& input, const ProductionState& production) {
  return inputToXml(input, production, XmlClock::now());
}

// Whole seconds since the recording began, rounded down: a start 2999 ms ago gives 2. Gives 0 when
// nothing is recording or no start is set.
long long recordedSeconds(const OutputStatus& s, const XmlClock& clock) {
  if (!s.recording || s.recordingStart <= 0) return 0;
  const double elapsedMs = static_cast<double>(clock.epochMs) - s.recordingStart;
  // Whole milliseconds, then whole seconds; a start in the future gives 0.
  if (!std::isfinite(elapsedMs) || elapsedMs <= 0) return 0;
  // The cap keeps the value within long long, as converting a larger double would be undefined.
  return static_cast<long long>(std::min(elapsedMs, 9e18)) / 1000;
}

// Gives a value that stays the same as long as the passing of time alone would not change the
// document. A replay input shows the time to the millisecond, so every millisecond counts; without
// one, the recording's duration is the only thing that depends on the clock. Anything new in the
// document that reads the clock must be reflected here too.
std::int64_t xmlClockKey(const ProductionState& p, const XmlClock& clock) {
  for (const InputState& in : std::as_const(p.inputs))
    if (in.type == "Replay" && in.source.replay) return clock.epochMs;
  return recordedSeconds(p.outputStatus, clock);
}

std::string stateToXml() {
  const Store& store = Store::get();
  return stateToXml(store.production, store.settings, XmlClock::now());
}

namespace {

// The document up to its inputs' elements.
void appendHead(std::string& out, const ProductionState& p) {
  out += "<zaro><version>";
  out += kControlProtocolVersion;
  out += "</version><edition>4K</edition><preset>";
  if (p.presetPath) appendXmlEscaped(out, *p.presetPath);
  out += "</preset>";
  out += "<inputs>";
}

// The document from the end of its inputs' elements.
void appendTail(std::string& out, const ProductionState& p, const AppSettings& settings,
                const XmlClock& clock, const XmlInputNumbers& numbers) {
  out += "</inputs>";

  out += "<overlays>";
  for (size_t i = 0; i < p.overlays.size(); ++i) {
    const OverlayState& o = p.overlays[i];
    out += "<overlay";
    attr(out, "number", std::to_string(i + 1));
    // An overlay that is off is written as an empty element even if an input is still assigned to
    // it, and so is one whose input is not found.
    const int n = o.input && o.phase != "off" ? numbers.of(*o.input) : 0;
    if (n != 0) {
      out += '>';
      out += std::to_string(n);
      out += "</overlay>";
    } else {
      out += " />";
    }
  }
  out += "</overlays>";

  // `element` writes its text unescaped, which suits the numbers and words passed to it here. Free
  // text such as the dynamic values has to go through appendXmlEscaped instead.
  element(out, "preview", std::to_string(numbers.of(p.preview)));
  element(out, "active", std::to_string(numbers.of(p.active)));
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
  if (s.recordingError && !s.recordingError->empty()) attr(out, "error", *s.recordingError);
  out += '>';
  out += word(s.recording);
  out += "</recording>";
  element(out, "external", word(s.external));
  // A stream that failed keeps its reason until it starts again.
  out += "<streaming";
  if (const std::string failed = streamFailures(s); !failed.empty()) attr(out, "error", failed);
  out += '>';
  // One running stream is enough for True.
  out += word(std::any_of(s.streaming.begin(), s.streaming.end(), [](bool b) { return b; }));
  out += "</streaming>";
  // A stream that lost its connection still counts as streaming while it
  // tries again; this tells a controller that it does.
  element(
      out, "streamingReconnecting",
      word(std::any_of(s.streamingDown.begin(), s.streamingDown.end(), [](bool b) { return b; })));
  element(out, "playList", word(s.playList));
  element(out, "ziredAvazoz", word(s.ziredAvazoz));
  element(out, "fullscreen", word(s.fullscreen));

  // Mix numbers start at 2 and follow the order of the inputs. Inputs with a virtualOf are skipped
  // without using up a number: a mix, a virtual one and another mix give 2 and 3.
  int mixNumber = 2;
  for (const InputState& in : std::as_const(p.inputs)) {
    if (in.type != "Mix" || !in.virtualOf.empty()) continue;
    out += "<mix";
    attr(out, "number", mixNumber++);
    out += '>';
    // A mix without state of its own shows 0 for both, the same as for an input that is not found.
    element(out, "preview", std::to_string(in.mix ? numbers.of(in.mix->preview) : 0));
    element(out, "active", std::to_string(in.mix ? numbers.of(in.mix->active) : 0));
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
    // A bus with no output device is left out of the document altogether, not shown as muted.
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
  // All four inputs and four values are always written, empty where the production holds fewer.
  for (int i = 0; i < 4; ++i) {
    const std::string tag = "input" + std::to_string(i + 1);
    std::string text;
    if (i < static_cast<int>(p.dynamic.input.size()))
      if (const int n = numbers.of(p.dynamic.input[i])) text = std::to_string(n);
    // Unlike preview and active, an input that is not found leaves this element empty rather than
    // showing 0.
    element(out, tag, text);
  }
  for (int i = 0; i < 4; ++i) {
    const std::string tag = "value" + std::to_string(i + 1);
    out += '<' + tag + '>';
    if (i < static_cast<int>(p.dynamic.value.size())) appendXmlEscaped(out, p.dynamic.value[i]);
    out += "</" + tag + '>';
  }
  out += "</dynamic></zaro>";
}

}  // namespace

std::string stateToXml(const ProductionState& p, const AppSettings& settings,
                       const XmlClock& clock) {
  const XmlInputNumbers numbers(p);
  std::string out;
  // An estimate that saves regrowth; longer documents still fit, as the string grows.
  out.reserve(2048 + 600 * p.inputs.size());
  appendHead(out, p);
  // One view serves all inputs, so its strings and vectors are allocated once and refilled.
  XmlInputView view;
  for (const InputState& in : std::as_const(p.inputs)) {
    readXmlInputView(view, in, numbers, clock);
    appendXmlInput(out, view);
  }
  appendTail(out, p, settings, clock, numbers);
  return out;
}

// The elements of the inputs of the last document by input key, each with
// the view it was written from.
struct XmlStateWriter::Kept {
  struct Element {
    XmlInputView view;
    std::string text;
    std::uint64_t pass = 0;  // the last document that had it
  };
  std::unordered_map<std::string, Element> byKey;
  XmlInputView scratch;
  // Points into `byKey` and `once`, so the pointers hold only until the next document clears or
  // changes those.
  std::vector<const std::string*> texts;  // the elements of this document in order
  // A deque, because adding at its end leaves earlier elements in place; a vector would move them
  // and break the pointers in `texts`.
  std::deque<std::string> once;           // elements of this document only
  std::uint64_t pass = 0;
};

XmlStateWriter::XmlStateWriter() : kept_(std::make_unique<Kept>()) {}
XmlStateWriter::~XmlStateWriter() = default;

// Gives the document stateToXml would give for the same values, but renders only changed inputs.
// It changes the kept state throughout, so calls on one writer must not overlap.
std::string XmlStateWriter::write(const ProductionState& p, const AppSettings& settings,
                                  const XmlClock& clock) {
  Kept& k = *kept_;
  const XmlInputNumbers numbers(p);
  // The first document is pass 1, which leaves 0 to mean an element that was never written.
  const std::uint64_t pass = ++k.pass;
  k.texts.clear();
  k.once.clear();
  k.texts.reserve(p.inputs.size());
  std::size_t bytes = 0;
  for (const InputState& in : std::as_const(p.inputs)) {
    readXmlInputView(k.scratch, in, numbers, clock);
    // Makes an empty entry for a new key. The reference stays valid while later keys are added,
    // since an unordered_map does not move its elements.
    Kept::Element& e = k.byKey[in.key];
    // The entry was already used in this document. Rewriting it would change the text that `texts`
    // already points to for the first input, so this one goes to `once`.
    if (e.pass == pass) {
      // A second input of the same key keeps nothing of its own.
      std::string& text = k.once.emplace_back();
      appendXmlInput(text, k.scratch);
      ++inputsWritten_;
      bytes += text.size();
      k.texts.push_back(&text);
      continue;
    }
    // The check for pass 0 is needed because a new entry's default view could equal the one just
    // read, and its empty text would then be taken as current.
    if (e.pass == 0 || !(e.view == k.scratch)) {
      // The old view's storage is filled by the next input.
      std::swap(e.view, k.scratch);
      e.text.clear();
      appendXmlInput(e.text, e.view);
      ++inputsWritten_;
    }
    // Marks the entry as in use whether or not it was rewritten; the cleanup below erases by this
    // mark, so the entries that `texts` points to survive it.
    e.pass = pass;
    bytes += e.text.size();
    k.texts.push_back(&e.text);
  }
  // Inputs that went keep nothing.
  if (k.byKey.size() > p.inputs.size())
    for (auto it = k.byKey.begin(); it != k.byKey.end();)
      it = it->second.pass == pass ? std::next(it) : k.byKey.erase(it);

  std::string out;
  // The inputs' size is known exactly here; 2048 is the allowance for the head and tail.
  out.reserve(2048 + bytes);
  appendHead(out, p);
  for (const std::string* text : k.texts) out += *text;
  appendTail(out, p, settings, clock, numbers);
  return out;
}

}  // namespace brv::net
