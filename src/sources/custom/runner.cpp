/*
 * Drives one Custom input from a loop in run(): start Python, load the script, configure a shared
 * frame file, then exchange one message pair per frame. Each turn copies the wishes of other
 * threads from Shared under its mutex and compares generation numbers with those last handled,
 * which decides the stage to repeat. Pictures and sound travel through the file at the offsets of
 * layout_, while the JSON lines say when they are ready. Errors go through fail(), which reports
 * them and can stop the process so that a later turn starts over.
 */
#include "sources/custom/runner.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QPainter>
#include <chrono>
#include <cstring>
#include <thread>
#include <unistd.h>

#include "app/thread_role.h"
#include "engine/mix/audio_types.h"
#include "engine/sources/video_frame.h"
#include "sources/custom/status_hub.h"

namespace brv::custom {

namespace {

using nlohmann::json;

// Members of the host's messages read by type: a member of another type
// counts as absent.
std::string textOf(const json& object, const char* key, const std::string& fallback = {}) {
  const auto it = object.find(key);
  return it != object.end() && it->is_string() ? it->get<std::string>() : fallback;
}

// Accepts true as well as a non-zero number, so 1 and true mean the same.
bool flagOf(const json& object, const char* key) {
  const auto it = object.find(key);
  if (it == object.end()) return false;
  if (it->is_boolean()) return it->get<bool>();
  if (it->is_number()) return it->get<double>() != 0;
  return false;
}

double numberOf(const json& object, const char* key) {
  const auto it = object.find(key);
  return it != object.end() && it->is_number() ? it->get<double>() : 0.0;
}

QString q(const std::string& text) { return QString::fromStdString(text); }

}  // namespace

Runner::Runner(std::shared_ptr<Shared> shared, RunnerEnv env)
    : shared_(std::move(shared)), env_(std::move(env)) {
  key_ = shared_->key;
}

// Harmless after run() has stopped the process itself: stopProcess() copes with nothing left to
// stop.
Runner::~Runner() { stopProcess(); }

// Seconds on the steady clock, so a change of the system time does not disturb delays and
// statistics.
double Runner::now() const {
  using namespace std::chrono;
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}

// Leaves only a flag; the process is stopped by the loop in run(), which owns it. A notify that
// falls outside the wait is not lost for good, as the flag is read on each turn.
void Runner::requestRestart() {
  restartRequested_.store(true, std::memory_order_release);
  shared_->wake.notify_all();
}

void Runner::status(const std::function<void(Status&)>& edit, bool notify) {
  Hub::get().setStatus(key_, edit, notify);
}

void Runner::log(const QString& text) { Hub::get().addLog(key_, text); }

void Runner::run() {
  setThreadRole(ThreadRole::Interactive, 0);
  startTime_ = statsStart_ = now();
  for (;;) {
    QString script;
    QString blocked;
    std::string approvedHash;
    std::uint64_t configGeneration = 0, scriptGeneration = 0, readyCount = 0, readyAck = 0;
    bool frameWanted = false;
    {
      std::unique_lock lock(shared_->mutex);
      if (shared_->stop) break;
      // Without a frame request the turn still goes on after at most 100 ms, which keeps file
      // checks, restarts and log collection alive while no frames are asked for.
      if (!shared_->frameWanted) {
        shared_->wake.wait_for(lock, std::chrono::milliseconds(100));
        if (shared_->stop) break;
      }
      script = shared_->script;
      blocked = shared_->blocked;
      approvedHash = shared_->approvedHash;
      configGeneration = shared_->configGeneration;
      scriptGeneration = shared_->scriptGeneration;
      readyCount = shared_->readyCount;
      readyAck = shared_->readyAck;
      frameWanted = shared_->frameWanted;
      // Requests that arrive during one turn merge into a single frame. A turn that ends early,
      // for instance by loading the script, uses up its request without a frame.
      shared_->frameWanted = false;
    }
    if (restartRequested_.exchange(false, std::memory_order_acq_rel)) stopProcess();
    if (!blocked.isEmpty()) {
      // Not allowed to run: no process, and the reason shown once per
      // change of the script setting.
      if (link_.exists()) stopProcess();
      if (blockedGeneration_ != scriptGeneration) {
        blockedGeneration_ = scriptGeneration;
        scriptPath_ = script;
        const std::string text = blocked.toStdString();
        status([&](Status& s) {
          s.ports.clear();
          s.controls.clear();
          s.state = "error";
          s.error = text;
        }, true);
        showMessage(blocked);
      }
      continue;
    }
    // Forgotten here so that a later block is reported again.
    blockedGeneration_ = 0;
    if (!link_.exists()) {
      // Until the delay after a failure has passed, the loop idles through its short waits and
      // remains able to see a stop.
      if (now() < restartAfter_) continue;
      if (!startProcess()) continue;
    }
    if (!link_.running()) {
      // Takes the last error output, unfinished line included, so that it stands in the log before
      // the message of fail().
      collectLog(true);
      fail(QStringLiteral("Python stopped (see the log)."), true);
      continue;
    }
    const double t = now();
    if (t - lastFileCheck_ > env_.timeouts.fileCheckMs / 1000.0) {
      if (loadedGeneration_ == scriptGeneration && !scriptPath_.isEmpty()) {
        const QDateTime modified = QFileInfo(scriptPath_).lastModified();
        if (modified.isValid() && modified != scriptTime_) {
          // An invalid scriptTime_ means that the file was missing when it was last looked for;
          // its appearance causes a load too, but is not logged as a change.
          if (scriptTime_.isValid()) log(QStringLiteral("Script changed, reloading"));
          // 0 stands for "nothing loaded" and forces a load below. This relies on scriptGeneration
          // not being 0 itself.
          loadedGeneration_ = 0;
        }
      }
      collectLog(false);
      lastFileCheck_ = t;
    }
    if (loadedGeneration_ != scriptGeneration) {
      // A file that cannot be read hashes to an empty string, which differs from the approved hash
      // and is refused as well.
      if (!approvedHash.empty() && !script.isEmpty() && fileHash(script) != approvedHash) {
        // The file changed since the operator approved it.
        loadedGeneration_ = scriptGeneration;
        scriptPath_.clear();
        loaded_ = configured_ = false;
        status([](Status& s) {
          s.state = "error";
          s.error = "Script not approved";
        }, true);
        showMessage(QStringLiteral("Script not approved"));
        if (env_.approvalLost) env_.approvalLost();
        continue;
      }
      loadScript(script, scriptGeneration);
      // The copies taken at the top are out of date now, readyCount above all, so a new turn has
      // to read them again.
      continue;
    }
    // loadScript() raises readyCount when it has new ports. Configuring waits until readyAck has
    // caught up, so that the slots read by configure() belong to this script.
    if (loaded_ && readyAck == readyCount) {
      if (!configured_ || configuredGeneration_ != configGeneration) {
        if (!configure()) continue;
        clock_.restart();
      }
      if (frameWanted) frame();
    }
  }
  stopProcess();
}

bool Runner::startProcess() {
  const QString python = env_.python ? env_.python() : QString();
  const QString host = env_.host ? env_.host() : QString();
  const double retry = env_.timeouts.restartMs / 1000.0;
  if (python.isEmpty()) {
    // No process exists yet, so fail() is told not to restart and the delay is set by hand.
    // Without it the loop would try and report again on each turn.
    fail(QString::fromUtf8(kNoPython), false);
    restartAfter_ = now() + retry;
    return false;
  }
  if (!QFileInfo(host).isFile()) {
    fail(QStringLiteral("Missing file: ") + host, false);
    restartAfter_ = now() + retry;
    return false;
  }
  QString error;
  if (!link_.start(python, host, env_.timeouts.startMs, &error)) {
    fail(QStringLiteral("Cannot start Python (%1): %2").arg(python, error), false);
    restartAfter_ = now() + retry;
    return false;
  }
  {
    std::lock_guard lock(shared_->mutex);
    // Published before the greeting arrives, so other threads know the process while it is still
    // starting; stopProcess() sets it back to 0.
    shared_->pid = link_.pid();
  }
  // The first object line counts as the greeting, whatever its type, unless it says "fatal".
  const auto first = readMessage(env_.timeouts.greetingMs);
  if (!first) {
    fail(QStringLiteral("Python (%1) did not start the Brivane host.").arg(python), true);
    return false;
  }
  if (textOf(*first, "t") == "fatal") {
    QString text = q(textOf(*first, "err", "error"));
    if (textOf(*first, "code") == "numpy")
      text += QStringLiteral("\nInput Settings > Custom > Set up Python... installs numpy into "
                             "Brivane's own Python environment.");
    fail(text, true);
    // Must follow fail(), which has just set the ordinary restart delay; this replaces it with the
    // one for fatal errors.
    restartAfter_ = now() + env_.timeouts.fatalRestartMs / 1000.0;
    return false;
  }
  const std::string version = textOf(*first, "python") + ", numpy " + textOf(*first, "numpy");
  status([&](Status& s) {
    s.python = version;
    s.state = "starting";
  }, true);
  log(QStringLiteral("Python %1 (%2)").arg(q(version), python));
  return true;
}

void Runner::loadScript(const QString& path, std::uint64_t generation) {
  scriptPath_ = path;
  loaded_ = configured_ = false;
  lastError_.clear();
  const QFileInfo info(path);
  if (path.isEmpty() || !info.exists() || !info.isFile()) {
    // A missing script counts as handled, so the message is shown once. The invalid time lets
    // run() notice when the file appears.
    loadedGeneration_ = generation;
    scriptTime_ = QDateTime();
    const std::string error = path.isEmpty() ? "No script chosen" : "Script not found: " + path.toStdString();
    status([&](Status& s) {
      s.ports.clear();
      s.controls.clear();
      s.state = "error";
      s.error = error;
    }, true);
    showMessage(path.isEmpty() ? QStringLiteral("No script chosen.\nInput Settings > Custom > Script")
                               : QStringLiteral("Script not found:\n") + path);
    return;
  }
  // Read before the host loads the file: a change made during loading then differs from this time
  // and causes another load.
  scriptTime_ = info.lastModified();
  if (!link_.send(json{{"t", "load"}, {"script", path.toStdString()}})) {
    fail(QStringLiteral("Python stopped."), true);
    return;
  }
  std::optional<json> ready;
  // Messages of other types are thrown away, and each wait gets the full loadMs again.
  while ((ready = readMessage(env_.timeouts.loadMs)) && textOf(*ready, "t") != "ready") {
  }
  if (!ready) {
    fail(QStringLiteral("The script did not finish loading (60 s): ") + path, true);
    return;
  }
  // Set even when the script reports an error, so a broken script is not loaded again until its
  // file or the setting changes.
  loadedGeneration_ = generation;
  std::vector<PortDef> ports;
  std::vector<ControlDef> controls;
  if (const auto it = ready->find("ports"); it != ready->end() && it->is_array())
    for (const json& e : *it) {
      if (!e.is_object()) continue;
      PortDef p;
      p.name = textOf(e, "name");
      // Any kind other than "audio" becomes video; below, entries without a name are left out.
      p.kind = textOf(e, "kind", "video") == "audio" ? "audio" : "video";
      p.label = textOf(e, "label", p.name);
      p.declared = true;
      if (!p.name.empty()) ports.push_back(std::move(p));
    }
  if (const auto it = ready->find("controls"); it != ready->end() && it->is_array())
    for (const json& e : *it) {
      ControlDef c = controlFromJson(e, true);
      if (!c.name.empty()) controls.push_back(std::move(c));
    }
  const QString error = q(textOf(*ready, "err"));
  {
    std::lock_guard lock(shared_->mutex);
    ++shared_->readyCount;
  }
  // After a hang the note from frame() stays visible as an error although the script loaded; the
  // first frame without an error clears it.
  loadNote_ = error.isEmpty() ? restartNote_ : QString();
  const std::string shown = (error.isEmpty() ? loadNote_ : error).toStdString();
  const bool bad = !error.isEmpty() || !loadNote_.isEmpty();
  status([&](Status& s) {
    s.ports = ports;
    s.controls = controls;
    s.state = bad ? "error" : "running";
    s.error = shown;
  }, true);
  if (!error.isEmpty()) {
    log(error);
    showMessage(error);
    // loaded_ stays false, so run() neither configures nor asks for frames.
    return;
  }
  log(QStringLiteral("Loaded ") + path);
  loaded_ = true;
  lastError_.clear();
}

bool Runner::configure() {
  int width = 0, height = 0;
  double fps = 30;
  std::uint64_t generation = 0, valuesGeneration = 0;
  json controls, values;
  std::vector<std::string> videoNames, audioNames;
  {
    // One lock for all of these, so that the size, the slots and the generation describe the same
    // moment.
    std::lock_guard lock(shared_->mutex);
    width = shared_->width;
    height = shared_->height;
    fps = shared_->fps;
    generation = shared_->configGeneration;
    controls = shared_->controls;
    values = shared_->values;
    valuesGeneration = shared_->valuesGeneration;
    for (const VideoSlot& slot : shared_->video) videoNames.push_back(slot.name);
    for (const AudioSlot& slot : shared_->audio) audioNames.push_back(slot.name);
  }
  layout_ = exchangeLayout(width, height, videoNames, audioNames);
  file_.close();
  // A file that could not be removed is remembered and tried again once the host has answered for
  // the new one.
  if (!file_.path().isEmpty() && !QFile::remove(file_.path()) && QFile::exists(file_.path()))
    pendingRemovals_.push_back(file_.path());
  file_.forget();
  const QString folder = frameFolder();
  // The counter gives each file its own name: process 4242 with a key starting "abcdef12" names
  // its third file brivane-custom-4242-abcdef12-3.shm.
  const QString path = folder + QStringLiteral("/brivane-custom-%1-%2-%3.shm")
                                    .arg(::getpid())
                                    .arg(q(key_.substr(0, 8)))
                                    .arg(++fileCounter_);
  if (folder.isEmpty() || !file_.create(path, layout_.size)) {
    fail(QStringLiteral("Cannot create shared memory: ") + path, true);
    return false;
  }
  json video = json::array(), audio = json::array();
  for (const auto& [name, offset] : layout_.video) video.push_back({{"name", name}, {"off", offset}});
  for (const auto& [name, offset] : layout_.audio) audio.push_back({{"name", name}, {"off", offset}});
  // Offsets are sent along with the path because the host must read and write at the same places
  // as this side.
  const json config = {{"t", "config"},      {"shm", path.toStdString()}, {"size", layout_.size},
                       {"w", width},         {"h", height},               {"fps", fps},
                       {"amax", kSampleRate}, {"video", video},           {"audio", audio},
                       {"out", layout_.out}, {"aout", layout_.aout},      {"controls", controls},
                       {"values", values}};
  if (!link_.send(config)) {
    fail(QStringLiteral("Python stopped."), true);
    return false;
  }
  std::optional<json> answer;
  while ((answer = readMessage(env_.timeouts.configMs)) && textOf(*answer, "t") != "configured") {
  }
  if (!answer) {
    fail(QStringLiteral("Python does not answer."), true);
    return false;
  }
  if (answer->contains("err")) {
    const json& err = (*answer)["err"];
    fail(err.is_string() ? q(err.get<std::string>()) : q(err.dump()), true);
    return false;
  }
  removePending(1);
  configuredWidth_ = width;
  configuredHeight_ = height;
  // The generation copied at the start, not the current one: a change made while the host was
  // answering still differs and leads to another configure().
  configuredGeneration_ = generation;
  // The configuration carried these values already, so frame() sends them only after they change
  // again.
  sentValuesGeneration_ = valuesGeneration;
  configured_ = true;
  status([&](Status& s) {
    s.width = width;
    s.height = height;
  }, false);
  return true;
}

void Runner::frame() {
  const double sent = now();
  json message = {{"t", "frame"}, {"n", frameNumber_++}, {"time", sent - startTime_}};
  const int samples = clock_.next(sent);
  // Bytes of one RGBA picture: 1920 x 1080 gives 8,294,400. The cast comes first so that the
  // product is not computed as an int.
  const std::size_t picture = std::size_t(configuredWidth_) * configuredHeight_ * 4;
  // Checked before anything is written through data(), and again before the answer's picture is
  // read, because the file can change while the script runs.
  if (!file_.intact()) {
    fail(QStringLiteral("The frame file was cut short; restarting the script."), true);
    return;
  }
  json video = json::object();
  {
    std::lock_guard lock(shared_->mutex);
    // The size has changed since configure(), so the offsets no longer fit the slots. The frame is
    // given up before anything is copied.
    if (shared_->width != configuredWidth_ || shared_->height != configuredHeight_) return;
    for (VideoSlot& slot : shared_->video) {
      // Looked up by name, since the slots may have changed since the layout was made. A video
      // slot without a place is reported as 0, and an audio slot is passed over.
      const auto at = std::find_if(layout_.video.begin(), layout_.video.end(),
                                   [&](const auto& e) { return e.first == slot.name; });
      // The size test keeps memcpy() from reading past a picture smaller than the configured one.
      const bool send = at != layout_.video.end() && slot.capturing && slot.fresh &&
                        slot.ready.size() >= picture;
      if (send) std::memcpy(file_.data() + at->second, slot.ready.data(), picture);
      video[slot.name] = send ? 1 : 0;
    }
    for (AudioSlot& slot : shared_->audio) {
      const auto at = std::find_if(layout_.audio.begin(), layout_.audio.end(),
                                   [&](const auto& e) { return e.first == slot.name; });
      if (at == layout_.audio.end()) continue;
      readSoundPort(slot.tap ? &slot.tap->ring : nullptr, slot.port,
                    reinterpret_cast<float*>(file_.data() + at->second), samples, underruns_);
    }
    if (!shared_->events.empty()) {
      message["events"] = shared_->events;
      // Cleared under the same lock that copied them, so no event is sent twice and none added in
      // between is lost.
      shared_->events.clear();
    }
    if (shared_->valuesGeneration != sentValuesGeneration_) {
      message["values"] = shared_->values;
      sentValuesGeneration_ = shared_->valuesGeneration;
    }
    message["live"] = shared_->live;
    message["preview"] = shared_->preview;
  }
  message["samples"] = samples;
  message["video"] = video;
  if (!link_.send(message)) {
    fail(QStringLiteral("Python stopped."), true);
    return;
  }
  std::optional<json> done;
  while ((done = readMessage(env_.timeouts.frameMs)) && textOf(*done, "t") != "done") {
  }
  if (!done) {
    bool stopping = false;
    {
      std::lock_guard lock(shared_->mutex);
      stopping = shared_->stop;
    }
    // A requested stop ends readMessage() early as well; it is not a failure and must not be
    // reported as one.
    if (!stopping)
      fail(link_.running()
               ? QStringLiteral("The script did not answer for 8 seconds; restarting it.")
               : QStringLiteral("Python stopped while the script ran (see the log)."),
           true);
    // Outlives stopProcess(), so the next loadScript() can show why the script was restarted.
    restartNote_ = QString::fromUtf8(kHangNote);
    return;
  }
  if (!done->contains("err")) {
    if (!lastError_.isEmpty() || !restartNote_.isEmpty()) {
      lastError_.clear();
      restartNote_.clear();
      status([](Status& s) {
        s.state = "running";
        s.error.clear();
      }, true);
    }
    if (flagOf(*done, "video")) {
      const bool sizeNamed = done->contains("w") || done->contains("h");
      // A size is optional in the answer, but when one is named it has to match, since the picture
      // is read with the configured width and height.
      if (sizeNamed && (numberOf(*done, "w") != configuredWidth_ ||
                        numberOf(*done, "h") != configuredHeight_)) {
        log(QStringLiteral("Dropped a picture of a size the script was not given"));
      } else if (!file_.intact()) {
        log(QStringLiteral("Dropped a picture: the frame file was cut short"));
      } else if (auto out = VideoFrame::allocate(flagOf(*done, "premul") ? PixFmt::RgbaPremultiplied
                                                                           : PixFmt::Rgba,
                                                 configuredWidth_, configuredHeight_)) {
        const std::uint8_t* from = file_.data() + layout_.out;
        const std::size_t row = std::size_t(configuredWidth_) * 4;
        // Rows lie without gaps in the file but may be padded in the frame, hence the copy row by
        // row. At a width of 100 a row is 400 bytes, and row 2 is read from byte 800.
        for (int y = 0; y < configuredHeight_; ++y)
          std::memcpy(out->data[0] + std::size_t(y) * out->stride[0], from + y * row, row);
        // Based on the moment of sending, the same time the script was given, not on when its
        // answer came: 1.5 s becomes 1,500,000.
        out->timeUs = static_cast<std::int64_t>((sent - startTime_) * 1e6);
        if (env_.publish) env_.publish(std::move(out));
        ++published_;
      }
    }
    // The first answer with sound switches output on for good. From then on each answer without an
    // error that covers samples writes its block, even if it does not set the flag.
    if (flagOf(*done, "audio") && !audioSeen_) {
      audioSeen_ = true;
      status([](Status& s) { s.audio = true; }, false);
      if (env_.audioStarted) env_.audioStarted();
    }
    if (samples > 0 && audioSeen_ && env_.ring)
      writeSoundOut(*env_.ring, reinterpret_cast<const float*>(file_.data() + layout_.aout), samples,
                    outputPad_, outputGaps_);
  } else {
    const json& err = (*done)["err"];
    const QString text = err.is_string() ? q(err.get<std::string>()) : QString();
    // A script that fails the same way on each frame is reported once, until the text changes or a
    // frame succeeds.
    if (text != lastError_) {
      lastError_ = text;
      log(text);
      status([&](Status& s) {
        s.state = "error";
        s.error = text.toStdString();
      }, true);
      showMessage(text);
    }
  }
  // Applied after a failed frame too.
  if (const auto set = done->find("set"); set != done->end() && set->is_object() && !set->empty() &&
                                          env_.applySet)
    env_.applySet(*set);
  msSum_ += numberOf(*done, "ms");
  ++answered_;
  roundTripSum_ += (now() - sent) * 1000.0;
  const double elapsed = now() - statsStart_;
  // Averages cover at least one second and use the real span: 45 pictures in 1.5 s give 30 fps.
  // The underrun and gap counts are not reset here and keep adding up.
  if (elapsed >= 1.0) {
    const double ms = answered_ ? msSum_ / answered_ : 0;
    const double trip = answered_ ? roundTripSum_ / answered_ : 0;
    const double fps = published_ / elapsed;
    const int underruns = underruns_, gaps = outputGaps_;
    status([&](Status& s) {
      s.ms = ms;
      s.roundTripMs = trip;
      s.fps = fps;
      s.underruns = underruns;
      s.outputGaps = gaps;
    }, false);
    msSum_ = roundTripSum_ = 0;
    answered_ = published_ = 0;
    statsStart_ = now();
  }
}

// Shows the message as status, log line and picture. With `restart` the process is stopped first
// and the delay counted from then on; otherwise the caller sets restartAfter_ where it needs a
// pause.
void Runner::fail(const QString& message, bool restart) {
  const std::string text = message.toStdString();
  status([&](Status& s) {
    s.state = "error";
    s.error = text;
  }, true);
  log(message);
  showMessage(message);
  if (restart) {
    stopProcess();
    restartAfter_ = now() + env_.timeouts.restartMs / 1000.0;
  }
}

// Ends the process before its frame file is closed and removed, then resets the generations so
// that the next start loads and configures from the beginning. Can be called again with nothing
// running.
void Runner::stopProcess() {
  if (link_.exists()) {
    link_.stop(env_.timeouts.stop);
    // link_ keeps the error text it read while stopping, so the last lines are still available
    // here.
    collectLog(true);
  }
  {
    std::lock_guard lock(shared_->mutex);
    shared_->pid = 0;
  }
  const QString path = file_.path();
  file_.close();
  if (!path.isEmpty() && !QFile::remove(path) && QFile::exists(path))
    pendingRemovals_.push_back(path);
  file_.forget();
  // Ten attempts with nine pauses of 50 ms hold the thread for at least 450 ms when a file will
  // not go; after that its path is dropped.
  removePending(10);
  pendingRemovals_.clear();
  loaded_ = configured_ = false;
  loadedGeneration_ = configuredGeneration_ = 0;
}

void Runner::removePending(int attempts) {
  for (int i = 0; i < attempts && !pendingRemovals_.empty(); ++i) {
    if (i > 0) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    // A path leaves the list when its file was removed now or is already gone.
    std::erase_if(pendingRemovals_,
                  [](const QString& p) { return QFile::remove(p) || !QFile::exists(p); });
  }
}

void Runner::collectLog(bool all) {
  const QString text = link_.takeLog(all);
  if (!text.isEmpty()) log(text);
  if (const int dropped = link_.takeDroppedLines())
    log(QStringLiteral("Dropped %1 over-long line(s) from the host").arg(dropped));
}

// Gives up early on a stop request. The check takes shared_->mutex, so callers must not hold it.
// Error output is collected after each wait, which puts the script's own lines in the log before
// any failure reported by the caller.
std::optional<json> Runner::readMessage(int timeoutMs) {
  auto message = link_.readMessage(timeoutMs, [this] {
    std::lock_guard lock(shared_->mutex);
    return shared_->stop;
  });
  collectLog(false);
  return message;
}

// Takes shared_->mutex itself, so it must be called without it.
void Runner::showMessage(const QString& text) {
  int width = 0, height = 0;
  {
    std::lock_guard lock(shared_->mutex);
    width = shared_->width;
    height = shared_->height;
  }
  if (env_.publishImage) env_.publishImage(messageCard(width, height, scriptPath_, text));
}

QImage Runner::messageCard(int width, int height, const QString& script, const QString& text) {
  QImage card(width, height, QImage::Format_ARGB32_Premultiplied);
  card.fill(QColor(QStringLiteral("#14171C")));
  // Sizes are given for a height of 540 and scaled: at 1080 the factor is 2, the bar 88 pixels
  // high and the title 44. On small pictures the lower limits of 8 and 7 pixels apply.
  const double c = height / 540.0;
  QPainter p(&card);
  p.setRenderHint(QPainter::TextAntialiasing);
  p.fillRect(QRectF(0, 0, width, 44 * c), QColor(QStringLiteral("#8B0000")));
  QFont title(QStringLiteral("Arial"));
  title.setPixelSize(std::max(8, int(22 * c)));
  title.setWeight(QFont::Bold);
  p.setFont(title);
  p.setPen(Qt::white);
  p.drawText(QRectF(16 * c, 0, width - 32 * c, 44 * c), Qt::AlignLeft | Qt::AlignVCenter,
             QStringLiteral("Custom input: ") + QFileInfo(script).fileName());
  QFont body = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  body.setPixelSize(std::max(7, int(15 * c)));
  p.setFont(body);
  p.setPen(QColor(QStringLiteral("#FFB4A8")));
  QStringList lines = text.split(QLatin1Char('\n'));
  // Keeps the last 26 lines, because a Python traceback names the error at its end.
  if (lines.size() > 26) lines = lines.mid(lines.size() - 26);
  p.drawText(QRectF(16 * c, 56 * c, width - 32 * c, height - 64 * c),
             Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, lines.join(QLatin1Char('\n')));
  return card;
}

// Lower-case hexadecimal SHA-256 of the file's content, or an empty string when it cannot be read.
// run() compares the text exactly, so an approved hash has to be in the same form.
std::string Runner::fileHash(const QString& path) {
  const QFileInfo info(path);
  if (!info.isFile()) return {};
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {};
  QCryptographicHash hash(QCryptographicHash::Sha256);
  if (!hash.addData(&file)) return {};
  return hash.result().toHex().toStdString();
}

}  // namespace brv::custom
