/*
 * Writes one input as XML in two steps. readXmlInputView copies the values to be shown out of the
 * live input into a view, and appendXmlInput turns a view into text without looking at anything of
 * the production again. Whatever can change the element must therefore pass through the view, as
 * callers compare views to decide whether an old text still holds. Views are refilled for one
 * input after another, so the reading step has to set or clear every member.
 */
#include "net/xml_input.h"

#include <QDateTime>
#include <algorithm>
#include <cmath>

#include "app/registries/replay_channels.h"
#include "net/xml_markup.h"
#include "net/xml_state.h"
#include "state/input_state.h"
#include "state/production_state.h"
#include "state/vocab/input_types.h"

namespace brv::net {

using markup::attr;
using markup::element;
using markup::meterText;
using markup::volumeText;
using markup::word;

// Gives 0 for an unknown key. The flag, not an empty table, tells whether the table was made, so a
// production without inputs is not walked again on each question. Numbers that change after the
// first question are not seen, so an object should serve one document only.
int XmlInputNumbers::of(const std::string& key) const {
  if (!made_) {
    byKey_.reserve(production_.inputs.size());
    // The first input of a key answers for it, as a walk of the list would.
    for (const InputState& in : std::as_const(production_.inputs))
      byKey_.emplace(in.key, in.number);
    made_ = true;
  }
  const auto found = byKey_.find(key);
  return found == byKey_.end() ? 0 : found->second;
}

namespace {

// The strips keep their levels in dB (the meter triggers compare dB); the
// document shows every meter as a linear amplitude, 1 at full scale.
double linearOfDb(double db) { return db <= -180.0 ? 0.0 : std::pow(10.0, db / 20.0); }

// Millisecond positions and durations: nearest integer, halves away from
// zero.
std::string msText(double ms) { return xmlNumber(std::round(ms), 15); }

// Compares exactly with the untouched position: zoom 1, no pan or rotation, and a crop from 0 to 1
// both ways. appendXmlInput leaves the position element out when this holds. Rotation and crop
// count here although appendXmlPosition shows pan and zoom only.
bool isDefault(const Position& p) {
  return p.zoom == 1 && p.zoomX == 1 && p.zoomY == 1 && p.panX == 0 && p.panY == 0 &&
         p.rotate == 0 && p.rotateX == 0 && p.rotateY == 0 && p.cropX1 == 0 && p.cropY1 == 0 &&
         p.cropX2 == 1 && p.cropY2 == 1;
}

// Letters of the buses that are on, in the fixed order M, A to G, with commas between: M and B on
// give "M,B", none gives an empty string.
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
void assignFieldName(std::string& out, const TitleField& f) {
  // A field "Headline" of type Text becomes "Headline.Text", while "Headline.Text" stays as it is.
  // Fields of other types keep their name even without a dot.
  out = f.name;
  if (f.name.find('.') != std::string::npos) return;
  if (f.type == "Text") out += ".Text";
  if (f.type == "Image") out += ".Source";
}

XmlInputView::Audio audioView(const StripSettings& a) {
  XmlInputView::Audio v;
  v.muted = a.muted;
  v.volume = a.volume;
  v.balance = a.balance;
  v.solo = a.solo;
  v.soloPfl = a.soloPfl;
  v.buses = a.buses;
  v.meterLeft = a.meterLeft;
  v.meterRight = a.meterRight;
  v.gainDb = a.gainDb;
  v.separateMono = a.channelMode == "SeparateMono";
  // The channel volumes are shown only in this mode. Left at 0 otherwise, they cannot make two
  // views differ over something the element does not show.
  if (v.separateMono) {
    v.volumeChannel1 = a.volumeChannel1;
    v.volumeChannel2 = a.volumeChannel2;
  }
  return v;
}

// The replay's own values; its channels' positions and speeds while replay
// runs, the wall clock and the configured speed otherwise.
void readReplay(XmlInputView::Replay& v, const ReplaySource& r, const XmlClock& clock) {
  v.live = r.live;
  v.recording = r.recording;
  v.channel = r.channel;
  v.selectedList = r.selectedList;
  v.cameraA = r.cameraA;
  v.cameraB = r.cameraB;
  v.speed = xmlNumber(r.speed, 15);
  // Both channels first get the fallback values, so they are complete when there is no hook or the
  // hook returns nothing.
  for (int i = 0; i < 2; ++i) {
    v.timecode[i] = clock.localTime;
    v.speeds[i] = v.speed;
  }
  if (const auto& hook = ReplayChannels::current())
    if (const auto channels = hook())
      for (int i = 0; i < 2; ++i) {
        // A position of 0 or less keeps the wall clock set above; the speed is taken from the
        // channel either way.
        if (channels->position[i] > 0)
          v.timecode[i] = QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(channels->position[i]))
                              .toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"))
                              .toStdString();
        v.speeds[i] = xmlNumber(channels->speed[i], 15);
      }
}

void appendReplay(std::string& out, const XmlInputView::Replay& r) {
  // The selected list counts from 0 and is shown from 1. It is widened before the addition so that
  // the largest int does not overflow.
  const std::string events = std::to_string(static_cast<long long>(r.selectedList) + 1);
  out += "<replay";
  attr(out, "live", word(r.live));
  attr(out, "recording", word(r.recording));
  attr(out, "channelMode", r.channel);
  attr(out, "events", events);
  attr(out, "eventsA", events);
  attr(out, "eventsB", events);
  attr(out, "cameraA", r.cameraA);
  attr(out, "cameraB", r.cameraB);
  attr(out, "speed", r.speed);
  attr(out, "speedA", r.speeds[0]);
  attr(out, "speedB", r.speeds[1]);
  out += '>';
  // The plain timecode is that of the first channel.
  element(out, "timecode", r.timecode[0]);
  element(out, "timecodeA", r.timecode[0]);
  element(out, "timecodeB", r.timecode[1]);
  out += "</replay>";
}

}  // namespace

// The clock reaches the view only through the replay part, so the views of other inputs do not
// change just because time passes.
void readXmlInputView(XmlInputView& v, const InputState& in, const XmlInputNumbers& numbers,
                      const XmlClock& clock) {
  v.key = in.key;
  v.number = in.number;
  v.type = in.type;
  v.title = in.title;
  v.state = in.state;
  v.position = in.position;
  v.duration = in.duration;
  v.loop = in.loop;
  // Optional parts are cleared before they are set, or a reused view would show those of the input
  // read before.
  v.audio.reset();
  if (in.hasAudio) v.audio = audioView(in.audio);
  v.selectedIndex.reset();
  if (inputTypeHas(in.type, SourceCap::Items)) v.selectedIndex = in.selectedIndex;
  v.callSources.reset();
  if (in.type == "VideoCall" && in.source.call)
    v.callSources.emplace(withoutBlanks(in.source.call->audioSource),
                          withoutBlanks(in.source.call->videoSource));
  v.positionMain = in.positionMain;

  // Counts the layers that have an input; empty ones are skipped, but `index` keeps the place in
  // the input's own list. With inputs in layers 1 and 3 only, the view holds two entries with the
  // indexes 1 and 3. Existing entries are overwritten in place to reuse their strings.
  std::size_t layers = 0;
  for (std::size_t i = 0; i < in.layers.size(); ++i) {
    const LayerState& layer = in.layers[i];
    if (!layer.input) continue;
    if (layers == v.layers.size()) v.layers.emplace_back();
    XmlInputView::Layer& l = v.layers[layers++];
    l.index = i;
    l.key = *layer.input;
    l.number = numbers.of(*layer.input);
    l.position = layer.position;
  }
  // Drops entries left over from an input with more layers.
  v.layers.resize(layers);

  const std::size_t fields = in.gt ? in.gt->fields.size() : 0;
  v.fields.resize(fields);
  for (std::size_t i = 0; i < fields; ++i) {
    const TitleField& f = in.gt->fields[i];
    assignFieldName(v.fields[i].name, f);
    v.fields[i].type = f.type;
    v.fields[i].value = f.value;
  }

  if (in.list) {
    if (!v.list) v.list.emplace();
    v.list->resize(in.list->items.size());
    for (std::size_t i = 0; i < in.list->items.size(); ++i) {
      (*v.list)[i].path = in.list->items[i].path;
      (*v.list)[i].enabled = in.list->items[i].enabled;
    }
    v.listSelected = in.selectedIndex;
  } else {
    v.list.reset();
    // Reset along with the list so that a leftover selection cannot make equal inputs compare as
    // different.
    v.listSelected = -1;
  }

  if (in.type == "Replay" && in.source.replay) {
    if (!v.replay) v.replay.emplace();
    readReplay(*v.replay, *in.source.replay, clock);
  } else {
    v.replay.reset();
  }
}

void appendXmlPosition(std::string& out, const Position& p) {
  out += "<position";
  attr(out, "panX", xmlNumber(p.panX, 15));
  attr(out, "panY", xmlNumber(p.panY, 15));
  // The common zoom is multiplied into each axis: zoom 2 with zoomX 0.5 shows zoomX as 1.
  attr(out, "zoomX", xmlNumber(p.zoom * p.zoomX, 15));
  attr(out, "zoomY", xmlNumber(p.zoom * p.zoomY, 15));
  out += " />";
}

void appendXmlInput(std::string& out, const XmlInputView& v) {
  out += "<input";
  attr(out, "key", v.key);
  attr(out, "number", v.number);
  const auto& types = xmlTypeNames();
  const auto shown = types.find(v.type);
  // A type without an entry in the table is shown under its own name.
  attr(out, "type", shown == types.end() ? v.type : shown->second);
  attr(out, "title", v.title);
  attr(out, "shortTitle", v.title);
  attr(out, "state", v.state);
  attr(out, "position", msText(v.position));
  attr(out, "duration", msText(v.duration));
  attr(out, "loop", word(v.loop));
  if (v.audio) {
    const XmlInputView::Audio& a = *v.audio;
    attr(out, "muted", word(a.muted));
    // The volume runs to 100 and the channel volumes below to 1, on the same curve: a fader at 50
    // gives 0.5 to the fourth power, shown as 6.25 here and as 0.0625 there.
    attr(out, "volume", volumeText(a.volume));
    attr(out, "balance", xmlNumber(a.balance, 15));
    attr(out, "solo", word(a.solo));
    // PFL shows as True only while solo itself is on.
    attr(out, "soloPFL", word(a.soloPfl && a.solo));
    attr(out, "audiobusses", audioBusses(a.buses));
    // Strip meters arrive in dB and are shown linear: -20 dB gives 0.1, and -180 dB or less gives
    // 0.
    attr(out, "meterF1", meterText(linearOfDb(a.meterLeft)));
    attr(out, "meterF2", meterText(linearOfDb(a.meterRight)));
    attr(out, "gainDb", xmlNumber(a.gainDb, 15));
    if (a.separateMono) {
      attr(out, "volumeF1", xmlNumber(markup::faderCurve(a.volumeChannel1), 7));
      attr(out, "volumeF2", xmlNumber(markup::faderCurve(a.volumeChannel2), 7));
    }
  }
  // Counted from 0 inside and from 1 in the document.
  if (v.selectedIndex) attr(out, "selectedIndex", std::to_string(*v.selectedIndex + 1));
  if (v.callSources) {
    attr(out, "callAudioSource", v.callSources->first);
    attr(out, "callVideoSource", v.callSources->second);
  }
  out += '>';
  // The title is also the element's leading text, ahead of any child element.
  appendXmlEscaped(out, v.title);

  if (!isDefault(v.positionMain)) appendXmlPosition(out, v.positionMain);

  for (const XmlInputView::Layer& layer : v.layers) {
    out += "<overlay";
    attr(out, "index", std::to_string(layer.index));
    attr(out, "key", layer.key);
    // A layer whose input is not in the production has number 0; the attribute is then left out
    // and the key still tells which input was meant.
    if (layer.number) attr(out, "number", layer.number);
    out += '>';
    appendXmlPosition(out, layer.position);
    out += "</overlay>";
  }

  for (std::size_t i = 0; i < v.fields.size(); ++i) {
    const XmlInputView::Field& f = v.fields[i];
    // Every type other than Text and Image is written as a color element.
    const char* tag = f.type == "Text" ? "text" : f.type == "Image" ? "image" : "color";
    out += '<';
    out += tag;
    attr(out, "index", std::to_string(i));
    attr(out, "name", f.name);
    out += '>';
    appendXmlEscaped(out, f.value);
    out += "</";
    out += tag;
    out += '>';
  }

  if (v.list) {
    out += "<list>";
    for (std::size_t i = 0; i < v.list->size(); ++i) {
      const XmlInputView::Item& item = (*v.list)[i];
      out += "<item";
      // A selection of -1 matches no item. Both item attributes are written only when they differ
      // from the usual case, so a plain enabled item has none.
      if (static_cast<long long>(i) == v.listSelected) out += " selected=\"true\"";
      if (!item.enabled) out += " enabled=\"false\"";
      out += '>';
      appendXmlEscaped(out, item.path);
      out += "</item>";
    }
    out += "</list>";
  }

  if (v.replay) appendReplay(out, *v.replay);
  out += "</input>";
}

}  // namespace brv::net
