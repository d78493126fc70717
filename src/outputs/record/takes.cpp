// Takes and input recordings: several sources recorded at once, each into
// its own file and all started on the same frame, and single inputs
// recorded in the same formats outside a take.
#include <QDir>
#include <QRegularExpression>
#include <algorithm>
#include <unordered_set>

#include "app/store.h"
#include "outputs/enc/clock.h"
#include "outputs/manager/outputs.h"
#include "outputs/manager/test_output.h"
#include "outputs/record/file_names.h"
#include "outputs/record/recorder_plan.h"
#include "outputs/record/take_export.h"
#include "outputs/stream/stream_quality.h"
#include "state/api_error.h"
#include "state/settings_recording.h"
#include "state/vocab/frame_rate.h"

namespace brv {

namespace nle {

TakeExport& takeExport() {
  static TakeExport hooks;
  return hooks;
}

}  // namespace nle

namespace {

constexpr const char* kTakeDate = "dd MMMM yyyy - hh-mm-ss tt";

// The take's folder, made with its parents; empty when that fails.
std::string takeFolder() {
  // The take's own folder goes before the general recording folder. mkpath() also succeeds for a
  // folder that already exists, so an empty answer means that no folder is set or that it could
  // not be made.
  const AppSettings& s = Store::get().settings;
  const std::string folder = s.ziredAvazoz.folder.empty() ? s.recording.folder : s.ziredAvazoz.folder;
  if (folder.empty() || !QDir().mkpath(QString::fromStdString(folder))) return {};
  return folder;
}

// Makes the same choice as takeFolder() but creates nothing, so an error can name the folder that
// could not be made.
std::string takeFolderText() {
  const AppSettings& s = Store::get().settings;
  return s.ziredAvazoz.folder.empty() ? s.recording.folder : s.ziredAvazoz.folder;
}

// The plan of the take's files at the production's size and rate.
RecorderPlan takePlan() {
  // Input recordings use this plan as well, so a single input is written at the production's size
  // and rate, not at its own.
  const AppSettings& s = Store::get().settings;
  RecorderPlan plan = ziredAvazozPlan(s.ziredAvazoz, s.audio.bitRate);
  const auto [w, h] = out::parseSize(s.display.outputSize, 1920, 1080);
  plan.video.width = w;
  plan.video.height = h;
  int num = 0, den = 0;
  fpsRational(frameRateToFps(s.display.frameRate), &num, &den);
  plan.video.fpsNum = num;
  plan.video.fpsDen = den;
  return plan;
}

enc::AudioSpec audioFor(const RecorderPlan& plan, const std::string& tap) {
  enc::AudioSpec a;
  a.enabled = !tap.empty();
  a.channels = tap.empty() ? 2 : out::tapChannels(tap);
  a.codec = plan.audioCodec;
  a.bitrateKbps = plan.audioBitrate;
  a.layout = plan.audioLayout;
  a.delayMs = 0;
  a.gain = 1.0f;
  return a;
}

// Sound of a WAV file: one track of every channel, uncompressed.
enc::AudioSpec wavAudio(const std::string& tap, int channels) {
  enc::AudioSpec a;
  a.enabled = true;
  a.channels = channels;
  a.codec = pcmCodec(Store::get().settings.audio.bitRate);
  a.bitrateKbps = 0;
  a.layout = 2;
  return a;
}

enc::VideoSpec noPictures() {
  enc::VideoSpec v;
  v.enabled = false;
  return v;
}

enc::SinkSpec fileSink(const std::string& path, const std::string& format, const std::string& label) {
  enc::SinkSpec sink;
  sink.url = path;
  sink.format = format;
  sink.label = label;
  sink.target = path;
  writeThrough(sink);
  return sink;
}

ViewKind inputView(const std::string& key) {
  ViewKind v;
  v.kind = ViewKind::kInput;
  v.key = key;
  return v;
}

std::string resolution(const RecorderPlan& plan) {
  return std::to_string(plan.video.width) + "x" + std::to_string(plan.video.height);
}

}  // namespace

// An installed resolver decides alone, even when it finds nothing. Without one the first input
// whose key, title or number equals the text wins, in production order: for "3", an input titled
// "3" that stands earlier is taken before input number 3.
std::optional<InputState> Outputs::findInput(const std::string& text) const {
  if (hooks.resolveInput) return hooks.resolveInput(text);
  for (const auto& in : std::as_const(Store::get().production.inputs))
    if (in.key == text || in.title == text || std::to_string(in.number) == text) return in;
  return std::nullopt;
}

// Builds the whole take or nothing. The folder and the plan are settled first, then the export is
// told, then each file gets a session inside one start group, which is closed only when all are
// made. An exception on the way goes through abandonStart(). A call during a running take returns
// at once.
void Outputs::startZiredAvazoz() {
  if (active("ziredavazoz", -1)) return;
  const std::string folder = takeFolder();
  if (folder.empty()) throw ApiError("Unable to create the ZiredAvazoz folder " + takeFolderText());
  const ZiredAvazozSettings z = Store::get().settings.ziredAvazoz;
  const RecorderPlan plan = takePlan();
  const double fps = static_cast<double>(plan.video.fpsNum) / std::max(1, plan.video.fpsDen);
  const std::string date = out::formatDate(kTakeDate);
  auto& take = nle::takeExport();
  if (take.beginTake) take.beginTake(fps, plan.video.width, plan.video.height, folder, out::safeName(date));

  openStartGroup();
  std::vector<EntryPtr> started;
  try {
    int n = 0;
    // Takes "Output" and "Output 1" to "Output 8", with or without the space; "Output 9" does not
    // match and is looked up as an input. Plain "Output" shows the view "Output 1" but keeps its
    // shorter label.
    static const QRegularExpression outputName(QStringLiteral("^Output(?:\\s*([1-8]))?$"));
    for (const std::string& selected : z.selected) {
      std::string viewName, label, key, title;
      const auto m = outputName.match(QString::fromStdString(selected));
      std::optional<InputState> input;
      if (m.hasMatch()) {
        const std::string digit = m.captured(1).toStdString();
        viewName = "Output " + (digit.empty() ? std::string("1") : digit);
        label = digit.empty() ? "Output" : "Output " + digit;
      } else {
        input = findInput(selected);
        if (!input) continue;
        label = input->title;
        key = input->key;
      }
      // With "Input", a recorded input supplies its own sound, and a recorded output, which has no
      // input, takes Master. Values other than "None" and "Input" are used directly as the tap's
      // name.
      const std::string tap = z.audio == "None" ? "" : z.audio == "Input" ? (input ? "ch:" + key : "Master") : z.audio;
      const enc::AudioSpec audio = audioFor(plan, tap);
      const std::string name = "ZiredAvazoz " + std::to_string(n + 1);
      const std::string base = out::safeName(label) + " - " + date;
      enc::SinkSpec sink = fileSink(uniquePath(joinPath(folder, base + "." + plan.extension)), plan.container, name);
      sink.muxerOptions.insert(plan.muxerOptions.begin(), plan.muxerOptions.end());
      sink.indexFirstAtClose = plan.indexFirstAtClose;
      sink.finishInPlaceAtClose = plan.finishInPlaceAtClose;
      sink.maxLatencySeconds = 10;
      if (const auto& hook = out::recordingTimecode()) sink.timecode = hook(key, fps);
      const ViewKind view = input ? inputView(key) : viewKind(viewName, 0);
      auto entry = createSession("ziredavazoz", n, name, plan.video, audio, tap, view, {sink});
      started.push_back(entry);
      entry->source = input ? std::to_string(input->number) + " " + input->title : label;
      entry->input = input ? key : selected;
      entry->audio = tap.empty() ? "None" : z.audio;
      entry->resolution = resolution(plan);
      entry->codec = z.format == "MP4"        ? z.profile
                     : z.format == "FFMPEG"   ? z.ffmpegCodec
                     : z.format == "zAro AVI" ? out::brand(z.format)
                                              : out::brand(z.codec);
      entry->target = entry->file = sink.url;
      addLog(name + ": " + entry->source + " \u2192 " + sink.url);
      if (take.addFile)
        take.addFile({label, sink.url, key, "", !input && viewName == "Output 1", true, audio.enabled, audio.channels});
      if (z.wavRecord && audio.enabled) {
        const std::string wavLabel = name + " (WAV)";
        const enc::SinkSpec wav = fileSink(uniquePath(joinPath(folder, base + ".wav")), "wav", wavLabel);
        ViewKind none;
        auto side = createSession("ziredavazoz", n + 1, wavLabel, noPictures(), wavAudio(tap, audio.channels), tap,
                                  none, {wav});
        started.push_back(side);
        side->source = entry->source;
        side->input = entry->input;
        side->audio = entry->audio;
        // The dash marks a session without pictures; recordsPicture() relies on it to leave WAV
        // files out.
        side->resolution = "-";
        side->codec = "PCM";
        side->target = side->file = wav.url;
        if (take.addFile) take.addFile({wavLabel, wav.url, key, "", false, false, true, audio.channels});
        // The WAV file took index n + 1, so the count moves on by two: with two sources the
        // picture files have the indexes 0 and 2 and names ending in 1 and 3, and the WAV files
        // have the indexes 1 and 3.
        n += 2;
      } else {
        n += 1;
      }
    }
    // Tested before the buses are added, so bus files alone never make a take: if no selection
    // could be resolved, the start fails here and the catch block cleans up.
    if (n == 0)
      throw ApiError(
          "No inputs selected for ZiredAvazoz: tick the inputs and outputs to record in the Input "
          "column of the ZiredAvazoz window (the gear beside the ZiredAvazoz button)");
    if (z.recordBuses) {
      // Master is recorded in any case, and a lettered bus only if at least one input sends to it:
      // sends to A and C give "MAC", three files.
      std::string buses = "M";
      const auto& inputs = Store::get().production.inputs;
      const auto sends = [&](auto member) {
        return std::any_of(inputs.begin(), inputs.end(), [&](const InputState& in) { return in.audio.buses.*member; });
      };
      const std::pair<char, bool StripBuses::*> letters[] = {{'A', &StripBuses::A}, {'B', &StripBuses::B},
                                                             {'C', &StripBuses::C}, {'D', &StripBuses::D},
                                                             {'E', &StripBuses::E}, {'F', &StripBuses::F},
                                                             {'G', &StripBuses::G}};
      for (const auto& [letter, member] : letters)
        if (sends(member)) buses += letter;
      for (const char bus : buses) {
        const std::string source = bus == 'M' ? "Master" : std::string("Bus") + bus;
        const std::string label = bus == 'M' ? "Master" : std::string("Bus ") + bus;
        const std::string name = "ZiredAvazoz " + label + " (WAV)";
        const enc::SinkSpec wav = fileSink(uniquePath(joinPath(folder, label + " - " + date + ".wav")), "wav", name);
        ViewKind none;
        auto entry = createSession("ziredavazoz", n, name, noPictures(), wavAudio(source, 2), source, none, {wav});
        started.push_back(entry);
        entry->source = label;
        entry->audio = source;
        entry->resolution = "-";
        entry->codec = "PCM";
        entry->target = entry->file = wav.url;
        addLog(name + " \u2192 " + wav.url);
        if (take.addFile) take.addFile({label, wav.url, "", source, false, false, true, 2});
        n += 1;
      }
    }
  } catch (...) {
    abandonStart(started);
    throw;
  }
  refreshFlags();
  // Stopped before the setting is read, so an interval left from before cannot run on when the new
  // value is zero or less. The timer counts milliseconds: 15 minutes become 900000.
  ziredTimer_.stop();
  if (const int m = newFileMinutes(z.newFileEvery); m > 0) ziredTimer_.start(m * 60000);
  closeStartGroup();
}

// Called while the exception is still being handled. It has to close the start group itself,
// because the close at the end of startZiredAvazoz() is not reached.
void Outputs::abandonStart(const std::vector<EntryPtr>& started) {
  // A take that fails part way leaves nothing running and no take open.
  for (const auto& e : started) stopEntry(e);
  if (nle::takeExport().discardTake) nle::takeExport().discardTake();
  refreshFlags();
  closeStartGroup();
}

void Outputs::stopZiredAvazoz() {
  ziredTimer_.stop();
  const auto take = entriesOf("ziredavazoz");
  // Every file of the take ends at the same time, asked before the slower
  // work of taking each one down (its tap, the take's export): however long
  // that takes on a busy machine, the last file does not run on past the
  // first.
  std::int64_t at = enc::nowUs();
  // Each session gets the time the ones before it settled on and may answer with another, so this
  // loop must end before the first requestStop(): only then is `at` final.
  for (const auto& e : take) at = e->session->endCovering(at);
  for (const auto& e : take) e->session->requestStop(at);
  // The ids are copied into the callback, which may be asked after this method has returned; it
  // holds no entries itself, so it does not keep them alive.
  std::unordered_set<std::string> ids;
  for (const auto& e : take) ids.insert(e->id);
  if (auto& end = nle::takeExport().endTake)
    end(Store::get().settings.ziredAvazoz.exportTimeline, [this, ids] {
      // A file counts as open while its entry stands in either list, so the answer turns true only
      // once every id has left both; a take with no entries is ready at once.
      for (const auto* list : {&entries_, &stopping_})
        for (const auto& e : *list)
          if (ids.count(e->id) > 0) return false;
      return true;
    });
  for (const auto& e : take) stopEntry(e);
  refreshFlags();
}

// A session whose stop flag is set no longer counts, so an input can be recorded anew while its
// last file is still being closed.
bool Outputs::inputRecording(const std::string& key) const {
  return std::any_of(entries_.begin(), entries_.end(), [&](const EntryPtr& e) {
    return e->kind == "inputrec" && e->input == key && !e->session->stop.load();
  });
}

// For an output the key to pass is the selected text, such as "Output 2", since that is what its
// entry stores.
bool Outputs::recordsPicture(const std::string& key) const {
  return std::any_of(entries_.begin(), entries_.end(), [&](const EntryPtr& e) {
    return (e->kind == "ziredavazoz" || e->kind == "inputrec") && e->input == key && e->resolution != "-" &&
           !e->session->stop.load();
  });
}

void Outputs::startInputRecording(const std::string& text) {
  if (inputRecording(text)) return;
  const std::optional<InputState> input = findInput(text);
  if (!input) throw ApiError("Input not found");
  // Entries store the key, so the check above misses a title or a number: "3" gets past it, and
  // only the key found for it shows that the input is already being recorded.
  if (inputRecording(input->key)) return;
  const std::string folder = takeFolder();
  if (folder.empty()) throw ApiError("Unable to create the recording folder " + takeFolderText());
  const RecorderPlan plan = takePlan();
  const std::string tap = input->hasAudio ? "ch:" + input->key : "";
  const enc::AudioSpec audio = audioFor(plan, tap);
  const std::string label = "Input Recording " + std::to_string(input->number);
  enc::SinkSpec sink = fileSink(
      uniquePath(joinPath(folder, out::safeName(input->title) + " - " + out::formatDate(kTakeDate) + "." + plan.extension)),
      plan.container, label);
  sink.muxerOptions.insert(plan.muxerOptions.begin(), plan.muxerOptions.end());
  sink.indexFirstAtClose = plan.indexFirstAtClose;
  sink.finishInPlaceAtClose = plan.finishInPlaceAtClose;
  sink.maxLatencySeconds = 10;
  // Looks for the lowest free index: with 0 and 2 in use the new recording gets 1, so indexes of
  // ended recordings are used again.
  int index = 0;
  while (active("inputrec", index)) ++index;
  auto entry = createSession("inputrec", index, label, plan.video, audio, tap, inputView(input->key), {sink});
  entry->source = std::to_string(input->number) + " " + input->title;
  entry->input = input->key;
  entry->audio = tap.empty() ? "None" : "Input";
  entry->resolution = resolution(plan);
  entry->target = entry->file = sink.url;
  addLog(label + ": " + entry->source + " \u2192 " + sink.url);
  refreshFlags();
}

void Outputs::stopInputRecording(const std::string& key) {
  for (const auto& e : entriesOf("inputrec"))
    if (key.empty() || e->input == key) stopEntry(e);
  refreshFlags();
}

}  // namespace brv
