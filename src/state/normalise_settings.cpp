// The repair pass of loaded application settings.
#include <algorithm>

#include "state/defaults.h"
#include "state/normalise.h"
#include "state/streaming_profiles.h"
#include "state/vocab/interface_tables.h"

namespace brv {

namespace {

constexpr size_t kMinFullscreen = 4;
constexpr size_t kOutputSlots = 8;
constexpr size_t kMinMultiViews = 2;
// A MultiView with this many cells or fewer is a layout of an older version.
constexpr size_t kMaxOldMultiViewCells = 7;
constexpr size_t kMinRecorders = 2;

void normaliseFullscreen(std::vector<FullscreenOutput>& list, const AppSettings& defaults) {
  const std::vector<FullscreenOutput>& standard = defaults.display.fullscreen;
  if (list.size() <= 1) list = standard;
  while (list.size() < kMinFullscreen) list.push_back(standard[1]);
}

void normaliseSlots(std::vector<OutputSlot>& slots) {
  slots.resize(kOutputSlots);
  for (OutputSlot& slot : slots) slot.overlays.resize(kOutputOverlayChannels, true);
}

void normaliseMultiViews(std::vector<MultiViewSettings>& views, const AppSettings& defaults) {
  const MultiViewSettings& standard = defaults.outputs.multiView.front();
  while (views.size() < kMinMultiViews) views.push_back(standard);
  for (MultiViewSettings& view : views) {
    if (view.slots.size() <= kMaxOldMultiViewCells) view.slots = standard.slots;
  }
}

// Older versions offered "Blend" deinterlacing, now "Motion Adaptive".
void migrateDeinterlacing(DecoderSettings& decoders) {
  if (decoders.deintRev >= 1) return;
  for (std::string* name : {&decoders.deintCamera, &decoders.deintVideo}) {
    if (*name == "Blend") *name = "Motion Adaptive";
  }
  decoders.deintRev = 1;
}

// Older versions kept a "limited range" switch instead of levels: an output
// still at full levels takes the limited ones, other levels stay.
void migrateLimitedRange(std::vector<FullscreenOutput>& list) {
  for (FullscreenOutput& f : list) {
    if (!f.limitedRange) continue;
    if (f.blackLevel <= 0 && f.whiteLevel >= 255) {
      f.blackLevel = 16;
      f.whiteLevel = 235;
    }
    f.limitedRange = false;
  }
}

void padRecorders(std::vector<RecorderSettings>& recorders) {
  while (recorders.size() < kMinRecorders) recorders.push_back(defaultRecorder(recorders.empty()));
}

// Older versions named the output's own sound "Master" or left it empty.
void migrateExternalAudio(ExternalSettings& external) {
  if (external.audioRev >= 1) return;
  for (ExternalOutput& out : external.outputs) {
    if (out.audioChannels.empty() || out.audioChannels == "Master") out.audioChannels = "Output";
  }
  external.audioRev = 1;
}

void normaliseStreaming(StreamingSettings& streaming, const AppSettings& defaults) {
  if (streaming.profiles.empty()) streaming.profiles = defaults.streaming.profiles;
  for (StreamingProfile& profile : streaming.profiles) {
    padStreamDestinations(profile.destinations);
  }
  // selectedProfile stays as read: whoever applies it clamps it to the list.
}

// Older settings stored a MIDI controller binding's type as "CC".
void normaliseMidiTypes(std::vector<Shortcut>& shortcuts) {
  for (Shortcut& s : shortcuts)
    if (s.midi && s.midi->type == "CC") s.midi->type = "ControlChange";
}

// A shortcut is opened, edited and replaced by its id: one written without
// an id (by hand, or by an older version) gets a fresh one.
void giveShortcutsIds(std::vector<Shortcut>& shortcuts) {
  for (Shortcut& s : shortcuts)
    if (s.id.empty()) s.id = uid();
}

void normaliseLanguage(std::string& language) {
  const auto& known = kLanguages.list();
  if (std::find(known.begin(), known.end(), language) != known.end()) return;
  language = language == "русский" ? "Русский" : "English";
}

}  // namespace

void normalise(AppSettings& settings, const std::string& documentsFolder) {
  const AppSettings defaults = defaultSettings(documentsFolder);
  normaliseFullscreen(settings.display.fullscreen, defaults);
  normaliseSlots(settings.outputs.slots);
  normaliseMultiViews(settings.outputs.multiView, defaults);
  migrateDeinterlacing(settings.decoders);
  migrateLimitedRange(settings.display.fullscreen);
  if (settings.recording.folder.empty()) settings.recording.folder = defaults.recording.folder;
  padRecorders(settings.recording.recorders);
  settings.external.outputs.resize(kExternalOutputs);
  migrateExternalAudio(settings.external);
  if (settings.tally.arduino.empty()) settings.tally.arduino = defaults.tally.arduino;
  normaliseStreaming(settings.streaming, defaults);
  if (settings.ziredAvazoz.folder.empty())
    settings.ziredAvazoz.folder = defaults.ziredAvazoz.folder;
  normaliseLanguage(settings.options.language);
  normaliseMidiTypes(settings.shortcuts);
  giveShortcutsIds(settings.shortcuts);
}

}  // namespace brv
