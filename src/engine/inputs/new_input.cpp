// The complete state of a new input: its default title, the title state of
// a title input and the type-dependent defaults.
#include <QFileInfo>
#include <QRandomGenerator>
#include <algorithm>
#include <cmath>

#include "app/safe_path.h"
#include "app/store.h"
#include "engine/catalog_slots.h"
#include "engine/engine_clock.h"
#include "engine/inputs/input_list.h"
#include "state/address_secret.h"
#include "state/defaults.h"
#include "state/input_origin.h"
#include "state/masked_address.h"
#include "state/vocab/input_types.h"

namespace brv {

namespace {

// The value of an optional text field, else `fallback`.
std::string valueOr(const std::optional<std::string>& field, const std::string& fallback) {
  return field ? *field : fallback;
}

// The last part of the path: "/media/a.mp4" gives "a.mp4". An absent path, or one ending in a
// slash, gives an empty name, which makes defaultTitle fall back to the type.
std::string fileName(const std::optional<std::string>& path) {
  if (!path) return {};
  return QFileInfo(QString::fromStdString(*path)).fileName().toStdString();
}

// A new call's password: ten decimal digits from a secure random source.
std::string newCallPassword() {
  // The upper bound is excluded, so the number runs from 1000000000 to 1899999999 and needs no
  // padding to reach ten digits.
  return std::to_string(QRandomGenerator::system()->bounded(1000000000u, 1900000000u));
}

// Fills in the slide effect from the settings. An effect already in the source's params wins,
// together with its time, and an empty default effect leaves the params untouched.
void setSlideEffect(InputSource& source, const SlideDefaults& slides) {
  if (slides.effect.empty()) return;
  if (source.params && source.params->is_object() && source.params->contains("slideEffect")) return;
  // Params that are absent or not an object start as an empty object, because a key can't be set
  // on an array or a number. Other keys of an existing object are kept.
  json params = source.params && source.params->is_object() ? *source.params : json::object();
  params["slideEffect"] = slides.effect;
  params["slideEffectMs"] = slides.effectMs;
  source.params = std::move(params);
}

}  // namespace

// Chooses the title from the type and whatever the source says about itself. Each optional field
// has a fallback, and a type without a rule of its own is titled with its type name.
std::string InputList::defaultTitle(const std::string& type, const InputSource& source) const {
  if (inputTypeHas(type, SourceCap::FileTitle)) {
    const std::string name = fileName(source.path);
    if (!name.empty()) return name;
    return type;
  }
  if (type == "Colour") {
    // A missing mode falls back to "Colour", which matches neither special mode and so reaches the
    // last return, where the colour value follows the word.
    const std::string mode = valueOr(source.colourMode, "Colour");
    if (mode == "Transparent") return "Transparent";
    if (mode == "ColourBars") return "Colour Bars";
    return "Colour " + valueOr(source.colour, "");
  }
  if (type == "ColourBars") return "Colour Bars";
  if (type == "Camera") return valueOr(source.deviceLabel, "Camera");
  if (type == "AudioInput") return valueOr(source.audioDeviceLabel, "Audio Input");
  if (type == "Desktop") return valueOr(source.deviceLabel, "Desktop Capture");
  if (type == "NDI" || type == "OMT" || type == "Syphon") return valueOr(source.deviceLabel, type);
  // An address's user information and secret query items never make a
  // title: the title is in every state document, log and as-run line.
  if (type == "Stream") return maskedAddress(valueOr(source.url, "Stream"));
  if (type == "Browser") return maskedAddress(valueOr(source.url, "Web Browser"));
  if (type == "Title") {
    // The catalog hook may be unset, so it is tested before the call. No hook or an empty answer
    // both end in plain "Title".
    const auto& titleName = Catalog::titleName();
    const std::string name = titleName ? titleName(valueOr(source.path, "classic-Blue")) : "";
    return name.empty() ? "Title" : name;
  }
  if (type == "Mix") {
    const auto& inputs = store_.production.inputs;
    // Counts the Mix inputs already in the production, leaving out virtual ones, which stand for
    // another input. Numbering starts at 2: with no mix yet the title is "Mix 2", with two it is
    // "Mix 4".
    const auto mixes = std::count_if(inputs.begin(), inputs.end(), [](const InputState& in) {
      return in.type == "Mix" && in.virtualOf.empty();
    });
    return "Mix " + std::to_string(2 + mixes);
  }
  if (type == "VirtualSet") return valueOr(source.virtualSet, "Virtual Set");
  if (type == "VideoDelay") return "Video Delay";
  if (type == "Replay") return "Instant Replay";
  if (type == "VideoCall") return "Brivane Call";
  if (type == "TestSignal") return "Test Signal";
  if (type == "QRCode") return "QR Code";
  if (type == "AudioVisualizer") return "Audio Visualizer";
  if (type == "AudioMonitor") return "Audio Monitor";
  return type;
}

// Builds the state of a title from its template. When the catalog hook is installed it supplies
// the whole state, and the defaults below apply only without it. Both ways get "classic-Blue" for
// an empty id.
TitleState InputList::newTitleState(const std::string& templateId) const {
  const std::string id = templateId.empty() ? "classic-Blue" : templateId;
  if (const auto& hook = Catalog::titleState()) return hook(id);
  TitleState t;
  t.templateId = id;
  t.selectedPreset = 0;
  t.tickerSpeed = 5;
  t.animating = false;
  t.renderPaused = false;
  t.countdown = Countdown();
  t.countdown.duration = 5 * 60 * 1000;  // five minutes
  return t;
}

// Builds the input in layers, where a later layer overrides an earlier one: type defaults, the
// source, the application settings, the type's own rules, then the caller's changes. Keep that
// order when adding a step. The method is const and returns the input by value; putting it in the
// production is left to the caller.
InputState InputList::makeInput(const std::string& type, const InputSource& source,
                             const std::string& title,
                             const std::function<void(InputState&)>& customise, int number) const {
  const AppSettings& settings = store_.settings;
  // A remote caller's title document is read, from here on, only as that
  // caller may read it: the name it passed the checks by may be swapped.
  if (type == "Title" && source.path && inputOrigin(source).remote())
    if (const auto& note = Catalog::remoteTitleFile()) note(*source.path, remoteMediaFolders());
  // A title given by the caller wins; only an empty one is replaced by the default.
  InputState s = defaultInput(type, number, title.empty() ? defaultTitle(type, source) : title);
  s.source = source;
  // What connects keeps its secret apart, on the address shelf; every copy
  // of the production shows the masked address.
  keepAddressSecret(s.source);
  shelveAddressSecret(s.source);

  if (source.interlaced && *source.interlaced) s.deinterlace = true;

  // Only a Stream with SRT settings takes the decoder delay into account; for other inputs it
  // counts as 0.
  const bool srtStream = type == "Stream" && source.srt.has_value();
  const int srtDelayMs = srtStream ? source.srt->decoderDelay : 0;
  // Turns the decoder delay into whole frames, at most 60. At 50 frames per second, 200 ms gives
  // 10 frames, while 2000 ms would give 100 and is cut to 60.
  if (srtStream && srtDelayMs > 0)
    s.frameDelay = std::min(60.0, std::round(time_.fps() * srtDelayMs / 1000.0));

  // The decoder delay is added to the default audio delay, in milliseconds: a default of 20 and a
  // decoder delay of 200 give 220.
  s.audio.delayMs = settings.audio.defaultDelay + (srtStream ? srtDelayMs : 0);
  s.audio.autoMix = settings.audio.autoMix;
  s.autoPlay = settings.options.autoPlayWithTransition;
  s.autoRestart = settings.options.autoRestartWithTransition;
  s.autoPause = settings.options.autoPauseAfterTransition;

  const std::string& bus = settings.audioOutputs.defaultBus;
  // An empty name or "Master" leaves the default routing alone. Otherwise the strip leaves the
  // master and goes to one bus, chosen by the first character only: "B" clears M and sets B.
  // Testing for empty first also makes sure that bus[0] is a real character.
  if (!bus.empty() && bus != "Master") {
    StripBuses& b = s.audio.buses;
    b.M = false;
    switch (bus[0]) {
      case 'A':
        b.A = true;
        break;
      case 'B':
        b.B = true;
        break;
      case 'C':
        b.C = true;
        break;
      case 'D':
        b.D = true;
        break;
      case 'E':
        b.E = true;
        break;
      case 'F':
        b.F = true;
        break;
      case 'G':
        b.G = true;
        break;
      default:
        // A name that starts with no known bus letter goes back to the master, so the strip is
        // never left without a route.
        b.M = true;
        break;
    }
  }

  // Uses the same fallback template as defaultTitle, so the title and the state describe the same
  // template.
  if (type == "Title") s.gt = newTitleState(valueOr(source.path, "classic-Blue"));
  if (type == "Mix") s.mix = MixState{std::nullopt, std::nullopt, "Fade", 500, true};
  // A list already present is kept. Otherwise one item is made per file, in the order given, and a
  // source without files gives an empty list.
  if (type == "List" && !s.list) {
    ListState list;
    if (source.files)
      for (const std::string& path : *source.files)
        list.items.push_back({path, true, std::nullopt});
    list.shuffle = false;
    list.autoPlayFirst = false;
    list.autoPlayNext = true;
    s.list = std::move(list);
  }
  if (inputTypeHas(type, SourceCap::Live)) s.state = "Running";
  // Must follow the copy of the autoMix setting above, which would otherwise switch it on again
  // for these types.
  if (inputTypeHas(type, SourceCap::ManualMix))
    s.audio.autoMix = false;
  // A source that already carries a call keeps it, password included; a new password is made only
  // when there is none.
  if (type == "VideoCall" && !s.source.call) {
    CallSource call;
    call.password = newCallPassword();
    s.source.call = std::move(call);
  }
  if (type == "Replay" && !s.source.replay) {
    ReplaySource replay;
    // Eight camera slots, all unassigned.
    replay.cameras.assign(8, std::nullopt);
    s.source.replay = std::move(replay);
  }
  // Replaces the two values taken from the settings above; autoPause still follows the settings.
  if (type == "ImageSequence") {
    s.autoPlay = true;
    s.autoRestart = true;
  }
  // Here autoRestart is the value that still follows the settings.
  if (type == "PowerPoint") {
    s.autoPlay = false;
    s.autoPause = false;
  }
  // Works on the new input's own copy of the source, so the caller's source stays unchanged.
  if (type == "Photos") setSlideEffect(s.source, settings.options.photosSlides);
  if (type == "PowerPoint") setSlideEffect(s.source, settings.options.presentationSlides);

  // Runs last so that the caller can override anything set above. An empty function is skipped,
  // since calling one would throw.
  if (customise) customise(s);
  return s;
}

}  // namespace brv
