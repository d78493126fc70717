// The replay engine's configuration, recorders, captures and recorded range.
#include "show/replay/replay_engine.h"

#include <QDir>
#include <QLoggingCategory>
#include <QStorageInfo>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <optional>

#include "app/store.h"
#include "engine/compositor.h"
#include "engine/engine.h"
#include "show/replay/replay_function_ops.h"
#include "show/replay/audio_recorder.h"
#include "show/replay/camera_recorder.h"
#include "show/replay/replay_import.h"

namespace brv {

namespace {

// A static inside the function exists from its first use on, whatever the order in which other
// static objects are set up.
std::atomic<ReplayEngine*>& activeEngine() {
  static std::atomic<ReplayEngine*> engine{nullptr};
  return engine;
}

bool endsWithB(const std::string& title) {
  // The length test comes first, since size() - 4 would wrap for a shorter title and compare()
  // would throw.
  return title.size() >= 4 && title.compare(title.size() - 4, 4, " - B") == 0;
}

// Both conditions matter: cfg() dereferences source.replay without a test of its own, relying on
// this one.
bool isReplayInput(const InputState& in) { return in.type == "Replay" && in.source.replay; }

constexpr std::int64_t kLowDisk = 2147483647;

// Free bytes on the volume of the folder, which need not exist yet: if /a/b/c is asked for and
// just /a is there, /a is measured. No value means unknown, and callers do not take that for a
// full disk.
std::optional<std::int64_t> volumeFree(const QString& folder) {
  QString path = folder;
  // The volume of the nearest folder that exists.
  while (!path.isEmpty() && !QFileInfo::exists(path)) {
    const QString parent = QFileInfo(path).absolutePath();
    // The root is its own parent; without this stop a root that does not exist would loop for
    // ever.
    if (parent == path) break;
    path = parent;
  }
  const QStorageInfo info(path);
  if (!info.isValid() || !info.isReady()) return std::nullopt;
  return info.bytesAvailable();
}

}  // namespace

ReplayEngine* ReplayEngine::active() { return activeEngine().load(); }

ReplayEngine::ReplayEngine(Engine& engine, Store& store)
    : freeSpace(&volumeFree), engine_(engine), store_(store) {
  // An empty status from the start, so that status_ holds an object before the first
  // refreshStatus().
  status_.store(std::make_shared<const ReplayStatus>());
}

ReplayEngine::~ReplayEngine() {
  ReplayEngine* self = this;
  // Clears the pointer only if it still names this engine; another one that has called init()
  // since then stays active. The exchange may overwrite its first argument, hence the local copy
  // of this.
  activeEngine().compare_exchange_strong(self, nullptr);
  shutdown();
  std::lock_guard lock(captureMutex_);
  captureRequests_.clear();
}

void ReplayEngine::init() {
  activeEngine().store(this);
  // Names the catalog does not list ("ReplaySelectEvents25") still reach
  // the handler, so that they too answer "No Instant Replay input".
  engine_.functions().addCallHook(
      [this](const std::string& name, const FunctionCall& call) { return handle(name, call); });
  // Two paths meet in captureRequests_: captureFrame(), run by frameRendered, puts the list
  // together, and onFrame(), run by the compositor, takes the pictures for it. captureMutex_
  // guards the list between them.
  if (Compositor* compositor = compositor_ ? compositor_ : engine_.compositor())
    compositor->addFrameHook([this](long long frame, double fps) { onFrame(frame, fps); });
  connect(&engine_, &Engine::frameRendered, this, [this] {
    captureFrame();
    tick(nowMs());
  });
  connect(&store_, &Store::changed, this, [this](const StoreChange& change) {
    // syncRecorders() compares a signature first, so changes that do not concern the recorders
    // cost little.
    if (!change.runTimeOnly()) syncRecorders();
  });
}

// Also run by the destructor, so it can come twice; the interests, requests and recorders are
// emptied the first time.
void ReplayEngine::shutdown() {
  for (const std::string& key : interests_) engine_.removeViewInterest(ViewKind{ViewKind::kInput, key});
  interests_.clear();
  stopImports();
  for (const auto& stop : replayStopHooks()) stop(*this);
  // Nothing drives the recorders any more; they and their sound taps go
  // while the audio engine is still there.
  disconnect(&engine_, nullptr, this, nullptr);
  disconnect(&store_, nullptr, this, nullptr);
  recordingActive = false;
  {
    // The requests share ownership of the camera recorders, so they are dropped before the maps
    // below.
    std::lock_guard lock(captureMutex_);
    captureRequests_.clear();
  }
  recorders_.clear();
  audioRecorders_.clear();
}

double ReplayEngine::nowMs() const { return static_cast<double>(engine_.wallMs()); }

// ---- configuration ----

namespace {

// The first Replay input whose title does (b) or does not end in " - B",
// else the first Replay input, passing over `skip`. Searched in the const
// list, so that only the input returned is reached for writing.
std::optional<std::size_t> findReplayInput(const std::vector<InputState>& inputs, bool b,
                                           std::optional<std::size_t> skip) {
  std::optional<std::size_t> first;
  for (std::size_t i = 0; i < inputs.size(); ++i) {
    // An empty skip equals no index, so nothing is passed over then.
    if (i == skip || !isReplayInput(inputs[i])) continue;
    if (endsWithB(inputs[i].title) == b) return i;
    if (!first) first = i;
  }
  return first;
}

}  // namespace

InputState* ReplayEngine::inputA() const {
  ProductionInputs& inputs = store_.production.inputs;
  const std::optional<std::size_t> a = findReplayInput(inputs.list(), false, std::nullopt);
  return a ? &inputs.write(*a) : nullptr;
}

// A is looked up first and passed over, so a lone Replay input is A even if its title ends in " -
// B", and there is no B. With "Replay - B" before "Replay", the second is A and the first is B.
InputState* ReplayEngine::inputB() const {
  ProductionInputs& inputs = store_.production.inputs;
  const std::optional<std::size_t> a = findReplayInput(inputs.list(), false, std::nullopt);
  const std::optional<std::size_t> b = findReplayInput(inputs.list(), true, a);
  return b ? &inputs.write(*b) : nullptr;
}

ReplaySource* ReplayEngine::cfg() const {
  InputState* a = inputA();
  return a ? &*a->source.replay : nullptr;
}

// Applies the change to input A and then copies A's whole configuration to B, so the two inputs
// stay alike. Without a Replay input the change is not run, but changed() is still emitted.
void ReplayEngine::editCfg(const std::function<void(ReplaySource&)>& change, bool markUnsaved) {
  if (inputA()) {
    // The inputs are remembered by key, because the update works on the state it is handed and has
    // to find them there again.
    const std::string keyA = inputA()->key;
    InputState* b = inputB();
    const std::string keyB = b ? b->key : std::string();
    store_.update(
        [&](ProductionState& p) {
          InputState* a = nullptr;
          InputState* bb = nullptr;
          for (InputState& in : p.inputs) {
            if (in.key == keyA) a = &in;
            if (!keyB.empty() && in.key == keyB) bb = &in;
          }
          if (!a || !a->source.replay) return;
          change(*a->source.replay);
          if (bb) bb->source.replay = a->source.replay;
        },
        markUnsaved);
  }
  Q_EMIT changed();
}

// The highest filled slot plus one, not the number of filled slots: with slots 0 and 3 in use the
// result is 4, so that a loop up to it reaches them both.
int ReplayEngine::cameraCount() const {
  const ReplaySource* c = cfg();
  if (!c) return 0;
  int count = 0;
  for (std::size_t i = 0; i < c->cameras.size() && i < 16; ++i)
    if (c->cameras[i] && !c->cameras[i]->empty()) count = static_cast<int>(i) + 1;
  return count;
}

QString ReplayEngine::cameraName(int slot) const {
  if (slot == kClips) return "Clips";
  const ReplaySource* c = cfg();
  if (c && slot >= 0 && slot < static_cast<int>(c->cameras.size()) && c->cameras[slot]) {
    const std::string& entry = *c->cameras[slot];
    // An entry that matches no input is shown as it stands.
    const InputState* in = std::as_const(store_).input(entry);
    return QString("%1 %2").arg(slot + 1).arg(QString::fromStdString(in ? in->title : entry));
  }
  return QString::number(slot + 1);
}

// Events number cameras from 1, slots count from 0: cameras {2, 5} give slots {1, 4}. With no
// usable entry the main camera counts, so camera 3 gives {2}. The result always has at least one
// slot.
std::vector<int> ReplayEngine::anglesOf(const ReplayEvent& event) const {
  if (event.camera == 17) return {kClips};
  std::vector<int> slots;
  for (int c : event.cameras)
    if (c >= 1 && c <= 16) slots.push_back(c - 1);
  if (slots.empty()) slots.push_back(std::clamp(event.camera - 1, 0, 15));
  return slots;
}

std::shared_ptr<CameraRecorder> ReplayEngine::recorder(int slot) const {
  const auto it = recorders_.find(slot);
  return it == recorders_.end() ? nullptr : it->second;
}

std::shared_ptr<AudioRecorder> ReplayEngine::audioRecorder(int key) const {
  const auto it = audioRecorders_.find(key);
  return it == audioRecorders_.end() ? nullptr : it->second;
}

QString ReplayEngine::sessionFolder() const {
  const ReplaySource* c = cfg();
  if (c && !c->folder.empty()) return QString::fromStdString(c->folder);
  return QString::fromStdString(store_.settings.recording.folder) + "/Replay";
}

// Reads as much of the text as fits and keeps 1920 and 1080 for the rest: "1280x721" gives 1280 by
// 720, "1281" gives 1280 by 1080. The sides are made even because NV12 stores colour at half the
// width and height.
std::pair<int, int> ReplayEngine::captureSize(const std::string& size) {
  int w = 1920;
  int h = 1080;
  int rw = 0;
  int rh = 0;
  const int read = std::sscanf(size.c_str(), "%dx%d", &rw, &rh);
  if (read >= 1) w = rw;
  if (read >= 2) h = rh;
  w = std::max(2, w - (w % 2));
  h = std::max(2, h - (h % 2));
  return {w, h};
}

// Frame rate times buffer setting, with at least 6 frames: 50 fps and 2 give 100, 25 fps and 0
// give 6. A negative setting counts as 0.
std::size_t ReplayEngine::queueLimit(double fps, int recordingBuffer) {
  const double product = std::round(std::max(fps, 1.0) * std::max(recordingBuffer, 0));
  return product <= 6 ? 6 : static_cast<std::size_t>(product);
}

void ReplayEngine::setRecorderMaps(std::map<int, std::shared_ptr<CameraRecorder>> cams,
                                   std::map<int, std::shared_ptr<AudioRecorder>> audio) {
  recorders_ = std::move(cams);
  audioRecorders_ = std::move(audio);
}

void ReplayEngine::syncRecorders() {
  const ReplaySource* c = cfg();
  std::string signature;
  if (c) {
    char bitrate[64];
    std::snprintf(bitrate, sizeof bitrate, "%.6f", c->bitrate);
    // A setting that the recorders are built from must be part of this text, or a change to it
    // would leave the old recorders running. Others, such as recording or the chosen cameras, are
    // left out so that they do not rebuild anything.
    signature = c->folder + "|" + c->quality + "|" + bitrate + "|" + c->size + "|" +
                c->audioChannels;
    for (const auto& entry : c->cameras) signature += "|" + entry.value_or(std::string());
  }
  if (signature == recorderSignature) return;
  recorderSignature = signature;
  // The clips recorders outlive a rebuild for a new quality or camera, held by these two pointers
  // while the maps are cleared. A new folder setting lets them go too.
  auto keptCam = recorder(kClips);
  auto keptAudio = audioRecorder(kClips);
  const std::string folderSetting = c ? c->folder : std::string();
  if (folderSetting != recorderFolder) {
    // An import would go on writing into the old session.
    if (importing()) stopImports();
    keptCam.reset();
    keptAudio.reset();
    recorderFolder = folderSetting;
  }
  recorders_.clear();
  audioRecorders_.clear();
  if (!c) {
    recordingActive = false;
    return;
  }
  const std::string folder = sessionFolder().toStdString();
  const int quality = c->quality == "LQ" ? 10 : c->quality == "SQ" ? 6 : 4;
  const double bitrate = c->quality == "Custom" ? std::max(c->bitrate, 1.0) : 0.0;
  AudioEngine* audio = engine_.audioEngine();
  std::map<int, std::shared_ptr<CameraRecorder>> cams;
  std::map<int, std::shared_ptr<AudioRecorder>> sounds;
  // Slots without a camera get no recorder, so the map can have gaps and its keys are the slot
  // numbers.
  for (int s = 0; s < 16 && s < static_cast<int>(c->cameras.size()); ++s) {
    const auto& entry = c->cameras[s];
    if (!entry || entry->empty()) continue;
    cams[s] = std::make_shared<CameraRecorder>(folder, s, quality, bitrate);
    // The sound name counts from 1, so slot 0 records as "cam1". The "Output" camera takes the
    // master sound, another one the sound of its own input.
    sounds[s] = std::make_shared<AudioRecorder>(
        folder, "cam" + std::to_string(s + 1), *entry == "Output" ? "Master" : "ch:" + *entry, 2,
        audio);
  }
  const std::string master =
      c->audioChannels.empty() || c->audioChannels == "Master" ? "Master" : c->audioChannels;
  // The master sound sits under key -1, apart from the camera slots. Two channels go with each
  // letter of the setting, so "AB" records 4.
  sounds[-1] = std::make_shared<AudioRecorder>(
      folder, "master", master, master == "Master" ? 2 : 2 * static_cast<int>(master.size()),
      audio);
  if (!keptCam) keptCam = std::make_shared<CameraRecorder>(folder + "/Clips", 0, 4, 0.0);
  if (!keptAudio) keptAudio = std::make_shared<AudioRecorder>(folder + "/Clips", "cam1", "", 2, nullptr);
  cams[kClips] = keptCam;
  sounds[kClips] = keptAudio;
  setRecorderMaps(std::move(cams), std::move(sounds));

  const int wanted[2] = {std::clamp(c->cameraA - 1, 0, 16), std::clamp(c->cameraB - 1, 0, 16)};
  for (int i = 0; i < 2; ++i) {
    int slot = wanted[i];
    // A channel whose camera has no recorder falls back to the lowest slot. The map holds at least
    // the clips entry by now, so begin() is valid.
    if (!recorders_.count(slot)) slot = recorders_.begin()->first;
    channels[i].camera = slot;
    if (slot == kClips && returnCamera[i] < 0) returnCamera[i] = 0;
  }
  recordingActive = c->recording;
  Q_EMIT changed();
}

void ReplayEngine::setRecording(bool on) {
  ReplaySource* c = cfg();
  if (!c) return;
  // Takes effect with the next captureFrame(). Low disk space leads to a warning but does not stop
  // the start.
  recordingActive = on;
  if (on) {
    if (!c->folder.empty()) {
      const auto free = freeSpace(QFileInfo(QString::fromStdString(c->folder)).absolutePath());
      // Quiet with autoDelete on, as checkDiskSpace() then trims old material during the
      // recording.
      if (free && *free <= kLowDisk && !c->autoDelete)
        qWarning("Instant Replay: less than 2 GB disk space available");
    }
    for (Channel& ch : channels)
      if (!ch.eventsActive) ch.playing = false;
  }
  // The recording flag is not in the signature of syncRecorders(), so starting and stopping keeps
  // the recorders and what they hold. Starting also sets live; stopping leaves it as it is.
  editCfg(
      [on](ReplaySource& r) {
        r.recording = on;
        if (on) r.live = true;
      },
      false);
}

// The earliest first time among the recorders, where 0 stands for nothing recorded: 0, 5000 and
// 4000 give 4000. A negative slot means the cameras without the clips, unless the channel of the
// current mode shows the clips; then it means them.
double ReplayEngine::recordedStart(int slot) const {
  if (slot < 0) {
    const Channel& ch = channels[mode() == "B" ? 1 : 0];
    if (ch.camera == kClips) slot = kClips;
  }
  double start = 0;
  for (const auto& [s, rec] : recorders_) {
    if (slot >= 0 ? s != slot : s == kClips) continue;
    const double t = rec->firstTime();
    if (t > 0 && (start == 0 || t < start)) start = t;
  }
  return start;
}

double ReplayEngine::recordedEnd(int slot) const {
  if (slot < 0) {
    const Channel& ch = channels[mode() == "B" ? 1 : 0];
    if (ch.camera == kClips) slot = kClips;
  }
  double end = 0;
  for (const auto& [s, rec] : recorders_) {
    // With a slot given, the others are skipped; without one, just the clips are.
    if (slot >= 0 ? s != slot : s == kClips) continue;
    end = std::max(end, rec->lastTime());
  }
  if (slot == kClips && end > 0) end += 40;
  return end;
}

std::int64_t ReplayEngine::diskBytes() const {
  std::int64_t total = 0;
  for (const auto& [s, rec] : recorders_) total += rec->videoBytes();
  for (const auto& [k, rec] : audioRecorders_) total += rec->pcmBytes();
  return total;
}

// Clears camera and master recordings; the clips stay.
void ReplayEngine::deleteAll() {
  for (const auto& [s, rec] : recorders_)
    if (s != kClips) rec->clear();
  for (const auto& [k, rec] : audioRecorders_)
    if (k != kClips) rec->clear();
  Q_EMIT changed();
}

void ReplayEngine::checkDiskSpace() {
  const ReplaySource* c = cfg();
  if (!c || !recordingActive) return;
  const double now = nowMs();
  // Runs from captureFrame() for each rendered frame, so the volume is asked at most once in 10
  // seconds.
  if (now - lastDiskCheck_ < 10000) return;
  lastDiskCheck_ = now;
  const auto free = freeSpace(sessionFolder());
  if (!free || *free > kLowDisk) return;
  if (!c->autoDelete) {
    qWarning("Instant Replay: less than 2 GB disk space available");
    return;
  }
  double earliest = 0;
  double latest = 0;
  for (const auto& [s, rec] : recorders_) {
    if (s == kClips) continue;
    const double first = rec->firstTime();
    if (first > 0 && (earliest == 0 || first < earliest)) earliest = first;
    latest = std::max(latest, rec->lastTime());
  }
  if (earliest == 0) return;
  // Removes up to 20 minutes from the start but keeps the last 60 seconds. From 1000000 to 3000000
  // the cutoff is 2200000; with the end at 1500000 it is 1440000. With the end at 1050000 it would
  // be 990000, before the start, and nothing is trimmed.
  const double cutoff = std::min(latest - 60000, earliest + 1200000);
  if (earliest >= cutoff) return;
  // Cameras and sound get the same cutoff, so that what remains of them starts at the same time.
  // The clips are left out.
  for (const auto& [s, rec] : recorders_)
    if (s != kClips) rec->requestTrim(cutoff);
  for (const auto& [k, rec] : audioRecorders_)
    if (k != kClips) rec->trim(cutoff);
  qWarning("Instant Replay: low disk space, the oldest recording was deleted");
}

// Builds the full request list anew for each rendered frame and swaps it in at the end. While not
// recording the list stays empty, which also makes onFrame() release its captures.
void ReplayEngine::captureFrame() {
  const ReplaySource* c = cfg();
  std::vector<CaptureRequest> requests;
  if (recordingActive && c) {
    const double now = nowMs();
    for (const auto& [k, rec] : audioRecorders_) rec->pump(now);
    const std::size_t limit = queueLimit(engine_.fps(), c->recordingBuffer);
    for (const auto& [s, rec] : recorders_) rec->setQueueLimit(limit);
    checkDiskSpace();
    const auto [w, h] = captureSize(c->size);
    for (const auto& [s, rec] : recorders_) {
      // The clips recorder is passed over here, as it has no camera to capture.
      if (s >= 16 || s >= static_cast<int>(c->cameras.size()) || !c->cameras[s]) continue;
      CaptureRequest request;
      request.name = "replay:" + std::to_string(s);
      if (*c->cameras[s] == "Output") {
        request.view.kind = ViewKind::kOutput;
      } else {
        request.view.kind = ViewKind::kInput;
        request.view.key = *c->cameras[s];
      }
      request.width = w;
      request.height = h;
      request.recorder = rec;
      requests.push_back(std::move(request));
    }
  } else if (!recordingActive) {
    for (const auto& [k, rec] : audioRecorders_) rec->dropWaiting();
  }
  // The compositor draws an input that nothing shows only while someone
  // is interested in its view.
  std::set<std::string> wanted;
  for (const CaptureRequest& r : requests)
    if (r.view.kind == ViewKind::kInput) wanted.insert(r.view.key);
  // interests_ mirrors what was registered with the engine, so each key is added once and removed
  // once, even if two cameras show the same input.
  if (wanted != interests_) {
    for (const std::string& key : wanted)
      if (!interests_.count(key)) engine_.addViewInterest(ViewKind{ViewKind::kInput, key});
    for (const std::string& key : interests_)
      if (!wanted.count(key)) engine_.removeViewInterest(ViewKind{ViewKind::kInput, key});
    interests_ = std::move(wanted);
  }
  {
    std::lock_guard lock(captureMutex_);
    captureRequests_.swap(requests);
  }
  // The replaced list, which may hold the last references to replaced
  // recorders, goes here, outside the lock.
}

std::vector<ReplayEngine::CaptureRequest> ReplayEngine::captureRequestsCopy() const {
  std::lock_guard lock(captureMutex_);
  return captureRequests_;
}

void ReplayEngine::onFrame(long long frame, double fps) {
  Compositor* compositor = compositor_ ? compositor_ : engine_.compositor();
  std::lock_guard lock(captureMutex_);
  std::set<std::string> names;
  for (const CaptureRequest& r : captureRequests_) names.insert(r.name);
  // Done before the early return below, so that captures are also released when recording stops
  // and the list becomes empty.
  if (compositor)
    for (const std::string& name : activeCaptures_)
      if (!names.count(name)) compositor->releaseCapture(name);
  activeCaptures_ = names;
  if (captureRequests_.empty()) {
    // A fresh clock, so that the next recording does not carry on from the timing of the last one.
    captureClock_ = out::StableClock{};
    return;
  }
  if (!compositor) return;
  const double period = 1000.0 / std::max(fps, 1.0);
  // The clock works in microseconds, the recorders in milliseconds, hence the factors of 1000: at
  // 50 fps the period is 20 ms and is passed as 20000.
  const double t = static_cast<double>(out::stableTimestamp(
                       captureClock_, frame, std::llround(nowMs() * 1000.0), nullptr,
                       period * 1000.0)) /
                   1000.0;
  for (const CaptureRequest& r : captureRequests_) {
    const auto recorder = r.recorder;
    const int w = r.width;
    const int h = r.height;
    compositor->captureAll(
        r.name, r.view, w, h, CaptureFormat::Nv12,
        [&](Compositor::Bytes& bytes, int age) {
          // The storage the recorder hands back goes to the capture for
          // its next pictures.
          if (!bytes.empty()) bytes = recorder->push(std::move(bytes), w, h, t - age * period);
        },
        frame);
  }
}

void ReplayEngine::refreshStatus(double now) {
  // At most one refresh in 100 ms. A clock that has gone backwards refreshes at once, instead of
  // waiting until it passes the old time again.
  if (lastStatus_ != 0 && now - lastStatus_ < 100 && now >= lastStatus_) return;
  lastStatus_ = now;
  // A new object is filled and then put in place as a whole, so a reader that holds the previous
  // status keeps a consistent one.
  auto s = std::make_shared<ReplayStatus>();
  s->recording = recordingActive;
  s->recordedStart = recordedStart(-1);
  s->recordedEnd = recordedEnd(-1);
  const double sp = speed();
  for (int i = 0; i < 2; ++i) {
    s->position[i] = channels[i].position;
    // A channel playing a clip reports the speed of that clip, otherwise the common speed. The
    // camera is given counted from 1.
    s->speed[i] = channels[i].clip ? channels[i].clip->speed : sp;
    s->camera[i] = channels[i].camera + 1;
  }
  if (cfg()) {
    const auto free = freeSpace(sessionFolder());
    // -1 tells that the free space could not be read, as opposed to a full disk.
    s->freeBytes = free ? *free : -1;
  }
  status_.store(std::move(s));
}

}  // namespace brv
