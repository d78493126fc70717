// Recording to files: starting every configured recorder at once, the WAV
// file beside them, new files on the split timers without a gap, and stop.
#include <QDir>
#include <QFileInfo>
#include <set>

#include "app/store.h"
#include "outputs/enc/clock.h"
#include "outputs/manager/outputs.h"
#include "outputs/manager/test_output.h"
#include "outputs/record/file_names.h"
#include "outputs/stream/stream_quality.h"
#include "outputs/record/recorder_plan.h"
#include "state/api_error.h"
#include "state/settings_recording.h"

namespace brv {

namespace {

// Gathers the application settings a plan depends on into one value, so that recorderPlan and
// recorderStart see the same figures and need not read the store themselves.
PlanSettings currentPlanSettings() {
  const AppSettings& s = Store::get().settings;
  PlanSettings p;
  p.audioBitRate = s.audio.bitRate;
  p.memoryBuffer = s.recording.memoryBuffer;
  p.interlaced = s.recording.interlaced;
  p.productionRate = s.display.frameRate;
  p.productionSize = s.display.outputSize;
  return p;
}

// The recorder list, or one default recorder when it is empty.
std::vector<RecorderSettings> recorderList() {
  std::vector<RecorderSettings> list = Store::get().settings.recording.recorders;
  if (list.empty()) list.emplace_back();
  return list;
}

// A served recorder has no file: startRecorder leaves its path empty and splitRecording passes it
// over.
bool served(const RecorderSettings& r) { return r.format == "WMV Streaming"; }

// The path with its extension replaced.
std::string withExtension(const std::string& path, const std::string& extension) {
  // A dot counts only after the last slash, so one in a folder name is left alone: "/rec.d/take"
  // with "wav" becomes "/rec.d/take.wav", while "/rec/take.mp4" becomes "/rec/take.wav".
  const size_t slash = path.find_last_of('/');
  const size_t dot = path.rfind('.');
  const bool has = dot != std::string::npos && (slash == std::string::npos || dot > slash);
  return (has ? path.substr(0, dot) : path) + "." + extension;
}

}  // namespace

// The disk alone is not enough: a pending snapshot, or an entry running or still stopping, may
// hold a name before its file can be seen there.
bool Outputs::pathTaken(const std::string& path) const {
  if (QFileInfo::exists(QString::fromStdString(path)) || snapshotsPending_.count(path) > 0) return true;
  for (const auto* list : {&entries_, &stopping_})
    for (const auto& e : *list)
      if (e->file == path) return true;
  return false;
}

std::string Outputs::uniquePath(const std::string& path) const {
  return out::numberedPath(path, [this](const std::string& p) { return pathTaken(p); });
}

std::string Outputs::recordFilename(const RecorderSettings& recorder, const std::string& extension) const {
  const RecordingSettings& rec = Store::get().settings.recording;
  const std::string name = out::templateName(rec.filenameFormat, out::recordingBaseName(recorder.filename));
  return uniquePath(joinPath(rec.folder, name + "." + extension));
}

// The plan comes first because the file name needs its extension. The session is created from the
// plan and the start texts, and the entry is then labelled from those same texts. Failures are
// left to the caller, which knows what else it has started.
Outputs::EntryPtr Outputs::startRecorder(const RecorderSettings& recorder, int index) {
  const PlanSettings settings = currentPlanSettings();
  const RecorderPlan plan = recorderPlan(recorder, settings);
  const std::string path = served(recorder) ? std::string() : recordFilename(recorder, plan.extension);
  const RecorderStart s = recorderStart(recorder, index, plan, settings, path);
  auto entry = createSession(s.kind, index, s.name, plan.video, s.audio, s.tap, viewKind(s.source, 0), {s.sink});
  entry->source = s.source;
  entry->viewName = s.source;
  entry->audio = s.audioText;
  entry->resolution = s.resolution;
  entry->codec = s.codec;
  entry->target = s.sink.target;
  entry->file = s.file;
  for (const auto& line : s.log) addLog(line);
  return entry;
}

// `beside` is the file recorder 1 was just given, or empty when that recorder is served; the name
// is then built from recorder 1's settings. Sound source, channels and delay come from recorder 1
// too, whatever recorder 2 uses.
Outputs::EntryPtr Outputs::startWav(const std::string& beside) {
  const RecorderSettings recorder = recorderList().front();
  enc::VideoSpec video;
  video.enabled = false;
  enc::AudioSpec audio;
  audio.enabled = true;
  audio.channels = out::tapChannels(recorder.audioChannels);
  audio.codec = pcmCodec(Store::get().settings.audio.bitRate);
  audio.bitrateKbps = 0;
  audio.layout = 2;
  audio.delayMs = recorder.audioDelay;
  audio.gain = 1.0f;
  // Recorder 1's name read again could carry a later second (the encoders
  // took a while to start) or a number of its own: the WAV file takes the
  // name recorder 1's file was given.
  const std::string path = beside.empty() ? recordFilename(recorder, "wav") : uniquePath(withExtension(beside, "wav"));
  enc::SinkSpec sink;
  sink.url = path;
  sink.format = "wav";
  sink.label = "Audio Recording (WAV)";
  sink.target = path;
  sink.maxLatencySeconds = 20;
  writeThrough(sink);
  ViewKind program;
  auto entry = createSession("wav", 0, sink.label, video, audio, recorder.audioChannels, program, {sink});
  entry->source = "Audio";
  entry->audio = recorder.audioChannels;
  entry->resolution = "-";
  entry->codec = "PCM";
  entry->target = path;
  entry->file = path;
  return entry;
}

void Outputs::startRecording() {
  if (active("record", -1) || active("record2", -1)) return;
  const RecordingSettings rec = Store::get().settings.recording;
  // mkpath also succeeds for a folder that is already there, so this throws only when no folder is
  // set or it cannot be made. It runs before any session exists, so there is nothing to undo.
  if (rec.folder.empty() || !QDir().mkpath(QString::fromStdString(rec.folder)))
    throw ApiError("Unable to create the recording folder " + rec.folder);
  const std::vector<RecorderSettings> recorders = recorderList();
  // A start that fails part way leaves nothing of it running.
  std::vector<EntryPtr> started;
  try {
    started.push_back(startRecorder(recorders[0], 0));
    // Empty when recorder 1 is served, which makes startWav choose a name of its own.
    const std::string first = started.back()->file;
    if (recorders.size() > 1 && recorders[1].enabled) started.push_back(startRecorder(recorders[1], 1));
    if (rec.wavRecord) started.push_back(startWav(first));
  } catch (...) {
    for (const auto& e : started) stopEntry(e);
    refreshFlags();
    throw;
  }
  // Reached only when every start succeeded. The time stored here is the zero point of the
  // durations written to the recording log, and an error left from an earlier recording is cleared
  // with it.
  Store::get().update(
      [](ProductionState& p) {
        p.outputStatus.recordingStart = enc::epochMs();
        p.outputStatus.recordingError.reset();
      },
      false);
  refreshFlags();
  // Both timers are stopped first, because an interval of 0 starts none and an earlier one would
  // otherwise run on. Intervals are in milliseconds: 30 minutes gives 30 * 60000 = 1800000.
  for (auto& t : splitTimers_) t.stop();
  if (const int m = newFileMinutes(recorders[0].newFileEvery); m > 0) splitTimers_[0].start(m * 60000);
  if (recorders.size() > 1 && recorders[1].enabled)
    if (const int m = newFileMinutes(recorders[1].newFileEvery); m > 0) splitTimers_[1].start(m * 60000);
}

void Outputs::stopRecording() {
  // The timers go first, so that none is left to open new files once the entries are stopped.
  for (auto& t : splitTimers_) t.stop();
  for (const char* kind : {"record", "record2", "wav"})
    for (const auto& e : entriesOf(kind)) stopEntry(e);
  refreshFlags();
}

// `which` 0 splits recorder 1 together with the WAV file, 1 splits recorder 2 alone, and a
// negative value splits all of them. Settings are read afresh, so a changed name or format takes
// effect with the new file.
void Outputs::splitRecording(int which) {
  const std::vector<RecorderSettings> recorders = recorderList();
  const bool wav = Store::get().settings.recording.wavRecord;
  std::vector<std::string> kinds;
  if (which != 1) kinds = {"record", "wav"};
  if (which == 1 || which < 0) kinds.push_back("record2");
  // Collected before anything new starts: the new entries have the same kinds and would otherwise
  // be stopped along with the old ones.
  std::vector<EntryPtr> old;
  for (const auto& kind : kinds)
    for (const auto& e : entriesOf(kind)) {
      const size_t i = static_cast<size_t>(e->index);
      if (kind != "wav" && i < recorders.size() && served(recorders[i])) continue;  // a served stream is never split
      old.push_back(e);
    }
  // Nothing here can be split, so the timer concerned is stopped instead of firing again for
  // nothing.
  if (old.empty()) {
    splitTimers_[which == 1 ? 1 : 0].stop();
    return;
  }
  // New files first, so the recording has no gap. A kind whose new file
  // fails to start keeps its old file running.
  struct Start {
    const char* kind;
    int recorder;  // -1: the WAV file
  };
  std::vector<Start> starts;
  if (which <= 0 && !served(recorders[0])) starts.push_back({"record", 0});
  if ((which == 1 || which < 0) && recorders.size() > 1 && recorders[1].enabled && !served(recorders[1]))
    starts.push_back({"record2", 1});
  if (which != 1 && wav) starts.push_back({"wav", -1});
  std::set<std::string> keep;
  std::string first;  // recorder 1's new file
  // Recorder 1 is first in the list, so its new name is known by the time the WAV file asks for
  // it.
  for (size_t i = 0; i < starts.size(); ++i) {
    try {
      const int r = starts[i].recorder;
      if (r < 0)
        startWav(first);
      else if (const EntryPtr e = startRecorder(recorders[static_cast<size_t>(r)], r); r == 0)
        first = e->file;
    } catch (const std::exception& e) {
      addLog(std::string("New file: ") + e.what());
      if (hooks.toast) hooks.toast(QString::fromStdString(std::string("New file: ") + e.what()), 5000);
      // The failed kind and those after it keep their old files. With record, record2 and wav to
      // start and record2 failing, record moves to its new file while record2 and wav carry on in
      // the old ones.
      for (size_t j = i; j < starts.size(); ++j) keep.insert(starts[j].kind);
      break;
    }
  }
  // An old entry without a new start is stopped as well, for example recorder 2 after it was
  // disabled in the settings.
  for (const auto& e : old)
    if (keep.count(e->kind) == 0) stopEntry(e);
  refreshFlags();
}

}  // namespace brv
