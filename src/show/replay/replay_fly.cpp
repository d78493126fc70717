// Fly-throughs: an event plays its first camera up to a frozen moment, a
// rendered flight around that moment through several cameras, then the
// last camera. The engine marks the moment, waits until the cameras have
// recorded past it, cuts a short clip of each on a job thread, asks the
// fly-through worker to render, and puts the rendered video on the Clips
// track. Results carry the event's fly request number; stale ones are
// dropped.
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <algorithm>
#include <cmath>
#include <thread>

extern "C" {
#include <libavutil/frame.h>
#include <libswscale/swscale.h>
}

#include "app/queued_call.h"
#include "app/store.h"
#include "app/thread_role.h"
#include "engine/engine.h"
#include "show/replay/camera_recorder.h"
#include "show/replay/fly_worker.h"
#include "show/replay/replay_decoder.h"
#include "show/replay/replay_engine.h"
#include "show/replay/replay_export.h"
#include "show/replay/replay_import.h"
#include "state/api_error.h"

namespace brv {

using nlohmann::json;

namespace {

std::string trimmed(const std::string& s) {
  return QString::fromStdString(s).trimmed().toStdString();
}

// Checks only the lengths: nine, nine and three numbers. An entry that lacks one of them is
// treated by flyCamera as if the camera had no calibration.
bool calibrated(const FlyCamera& c) { return c.K.size() == 9 && c.R.size() == 9 && c.t.size() == 3; }

// Finds the event by id at the moment of writing, because most callers run long after the request;
// if the event was deleted meanwhile, no event changes.
void setFlyState(ReplayEngine& engine, int id, const std::string& state) {
  engine.editCfg(
      [&](ReplaySource& c) {
        for (ReplayEvent& e : c.events)
          if (e.id == id) e.flyState = state;
      },
      false);
}

}  // namespace

// Returns a pointer into the configuration, or null. An exact name wins over a match that ignores
// case and outer spaces, so of two presets "Goal" and "goal" each stays reachable, while " GOAL "
// finds whichever comes first.
FlyPreset* ReplayEngine::flyPreset(const std::string& name) const {
  ReplaySource* c = cfg();
  if (!c) return nullptr;
  for (FlyPreset& p : c->fly.presets)
    if (p.name == name) return &p;
  const QString wanted = QString::fromStdString(name).trimmed();
  for (FlyPreset& p : c->fly.presets)
    if (QString::fromStdString(p.name).trimmed().compare(wanted, Qt::CaseInsensitive) == 0) return &p;
  return nullptr;
}

// Takes the camera number counted from 1. A camera that is listed without complete calibration
// gives null, the same as one that is not listed.
FlyCamera* ReplayEngine::flyCamera(int camera) const {
  ReplaySource* c = cfg();
  if (!c) return nullptr;
  for (FlyCamera& f : c->fly.cameras)
    if (f.camera == camera && calibrated(f)) return &f;
  return nullptr;
}

// Creates the folder on each call, so callers can write into the returned path at once.
QString ReplayEngine::flyFolder() const {
  const QString folder = QDir(sessionFolder()).filePath("fly");
  QDir().mkpath(folder);
  return folder;
}

// Returns the id of the new event, or 0 without a configuration. An unknown preset or one with
// fewer than two cameras throws before an event is added, so a refused call leaves nothing behind.
int ReplayEngine::markFly(const std::string& name) {
  if (!cfg()) return 0;
  const FlyPreset* preset = flyPreset(name);
  if (!preset)
    throw ApiError("No fly-through '" + name + "' (Configure Instant Replay ▸ Fly-throughs)");
  if (preset->cameras.size() < 2)
    throw ApiError("Fly-through '" + name + "' needs at least two cameras");
  // Presets and events count cameras from 1, while recordedEnd and recorder take an index from 0;
  // hence the "camera - 1" below.
  const int camera = std::clamp(preset->cameras.front(), 1, 16);
  // Copied out of the preset because the pointer leads into the configuration, which addEvent and
  // editCfg change further down.
  const std::string stored = preset->name;
  const double before = preset->before;
  const double after = preset->after;
  double t = 0;
  if (live()) {
    t = recordedEnd(camera - 1);
  } else {
    // Outside live the moment is where the operator is looking: the position of the first targeted
    // channel, or of channel 0 when there is no target.
    const std::vector<int> ts = targets("");
    t = channels[ts.empty() ? 0 : ts.front()].position;
  }
  // A channel that was never positioned or a camera without footage gives no usable time;
  // recordedEnd(-1) and then the clock stand in, so the event gets a moment in any case.
  if (t <= 0) t = recordedEnd(-1);
  if (t <= 0) t = nowMs();
  // The preset's lengths are in seconds and times in milliseconds: with t = 100000, before = 2 and
  // after = 3 the event runs from 98000 to 103000.
  const int id = addEvent(t - before * 1000, t + after * 1000, -1);
  editCfg(
      [&](ReplaySource& c) {
        for (ReplayEvent& e : c.events)
          if (e.id == id) {
            e.camera = camera;
            e.cameras = {camera};
            e.fly = stored;
            e.flyAt = t;
            // 0 stands for "use the preset's flight length", which flyExport looks up when it
            // builds the command.
            e.flySeconds = 0;
          }
      },
      true);
  // Comes after the edit, since renderFly reads the fly-through name and the moment back from the
  // event.
  renderFly(id);
  return id;
}

// An unknown id is ignored, but an unknown preset name throws. An absent `at` or `seconds` keeps
// what the event has, so the same method serves to assign a preset, move the moment or change the
// length; each of these starts a new render.
void ReplayEngine::setEventFly(int id, const std::string& name, std::optional<double> at,
                               std::optional<double> seconds) {
  const ReplayEvent* event = cfg() ? eventById(id) : nullptr;
  if (!event) return;
  if (trimmed(name).empty() || trimmed(name) == "None") {
    // Raising the number makes a render that is still running miss its comparison, so its late
    // result cannot bring the removed fly-through back.
    ++flyGeneration[id];
    flyPending.erase(id);
    flyProgress.erase(id);
    editCfg(
        [&](ReplaySource& c) {
          for (ReplayEvent& e : c.events)
            if (e.id == id) {
              e.fly.clear();
              e.flyState.clear();
              e.flyChain.clear();
              e.flyIn = e.flyOut = 0;
            }
        },
        true);
    return;
  }
  const FlyPreset* preset = flyPreset(name);
  if (!preset)
    throw ApiError("No fly-through '" + name + "' (Configure Instant Replay ▸ Fly-throughs)");
  const int camera =
      preset->cameras.empty() ? event->camera : std::clamp(preset->cameras.front(), 1, 16);
  // The moment is the one passed in, else the one the event already has, else the playhead when it
  // lies strictly inside the event and the engine is not live, else the middle. For an event from
  // 10000 to 16000 with the playhead at 20000 that gives 13000.
  double t = at ? *at : event->flyAt;
  if (!at && t <= 0) {
    const std::vector<int> ts = targets("");
    t = channels[ts.empty() ? 0 : ts.front()].position;
    if (live() || !(t > event->inPoint && t < event->outPoint))
      t = (event->inPoint + event->outPoint) / 2;
  }
  // std::clamp needs its lower bound not above its upper one; the maximum keeps that true for an
  // event whose out point lies before its in point, and the moment then falls on the in point.
  const double top = std::max(event->inPoint, event->outPoint);
  t = std::clamp(t, event->inPoint, top);
  const std::string stored = preset->name;
  editCfg(
      [&](ReplaySource& c) {
        for (ReplayEvent& e : c.events)
          if (e.id == id) {
            e.fly = stored;
            e.flyAt = t;
            // A negative length is stored as 0 and so means the preset's length again.
            if (seconds) e.flySeconds = std::max(*seconds, 0.0);
            // An event that has a clip keeps its cameras; the others switch to the preset's first
            // camera, from which the flight starts.
            if (e.clip.empty()) {
              e.camera = camera;
              e.cameras = {camera};
            }
          }
      },
      true);
  renderFly(id);
}

// Checks whether the event can be rendered, stores the outcome in its state and, if it can, queues
// it for flyTick. Problems end up as an "error: ..." state and are not thrown, because the event
// exists already and its label shows the failure.
void ReplayEngine::renderFly(int id) {
  const ReplayEvent* event = cfg() ? eventById(id) : nullptr;
  if (!event || event->fly.empty()) return;
  std::vector<int> chain;
  std::string reason;
  const FlyPreset* preset = flyPreset(event->fly);
  if (!preset) {
    reason = "the fly-through '" + event->fly + "' no longer exists";
  } else if (preset->cameras.empty()) {
    reason = "it needs two cameras that Instant Replay records";
  } else {
    // Cameras outside 1 to 16 or without a recorder are skipped, not refused: a preset of 1, 20
    // and 3 flies from 1 to 3 if both have recorders. The count is therefore checked on the chain
    // and not on the preset.
    for (int n : preset->cameras)
      if (n >= 1 && n <= 16 && recorder(n - 1)) chain.push_back(n);
    if (chain.size() < 2) {
      reason = "it needs two cameras that Instant Replay records";
    } else if (preset->engine != "AI") {
      // Calibration is demanded of every camera in the chain unless the engine is "AI"; flyExport
      // still sends it along wherever it is present.
      for (int n : chain)
        if (!flyCamera(n)) {
          reason = "camera " + std::to_string(n) + " is not calibrated";
          break;
        }
    }
  }
  // Raised for a refused request too, so that the result of an earlier render cannot replace the
  // error written below.
  ++flyGeneration[id];
  flyProgress.erase(id);
  editCfg(
      [&](ReplaySource& c) {
        for (ReplayEvent& e : c.events)
          if (e.id == id) {
            e.flyChain = chain;
            // The span of the previous video is cleared at once; finishFlyImport fills it again
            // when the new one is in.
            e.flyIn = e.flyOut = 0;
            e.flyState = reason.empty() ? "waiting" : "error: " + reason;
          }
      },
      false);
  if (!reason.empty()) {
    flyPending.erase(id);
    return;
  }
  flyPending.insert(id);
  FlyWorker::get().start();
  // Resets the 200 ms limit in flyTick, so an event whose footage is already complete goes to
  // export within this call and does not wait for the next tick.
  lastFlyCheck = 0;
  flyTick(nowMs());
}

// Moves waiting events on to export once their footage is there. Calls closer together than 200 ms
// return at once, so it can be called often.
void ReplayEngine::flyTick(double now) {
  if (flyPending.empty() || now - lastFlyCheck <= 200) return;
  lastFlyCheck = now;
  // A copy, because the loop erases from flyPending while it walks the ids.
  const std::set<int> ids = flyPending;
  for (int id : ids) {
    const ReplayEvent* e = eventById(id);
    if (!e || e->fly.empty() || e->flyChain.size() < 2) {
      flyPending.erase(id);
      continue;
    }
    // A preset removed while waiting would keep the event waiting for ever.
    if (!flyPreset(e->fly)) {
      flyPending.erase(id);
      setFlyState(*this, id, "error: preset removed");
      continue;
    }
    bool recorded = true;
    for (int n : e->flyChain) {
      // One camera that is missing or behind holds back the whole event, since the clips are cut
      // together in one job.
      auto rec = recorder(n - 1);
      if (!rec || rec->lastTime() < e->flyAt + 1150) recorded = false;
    }
    // Waiting ends in one of three ways: all cameras are 1150 ms past the moment, recording has
    // stopped so no more footage will come, or 8 seconds have gone by. For a moment at 100000 that
    // means from 101150 on, and at 108000 at the latest check.
    if (recorded || !recording() || now >= e->flyAt + 8000) {
      // Erased before the export starts, so later ticks do not export the same request again.
      flyPending.erase(id);
      flyExport(id, flyGeneration[id]);
    }
  }
}

// Gathers all that the job needs while still on the caller's side: the recorders are held by
// shared pointer and the calibrations are copied, so the thread reads neither the event nor the
// preset.
void ReplayEngine::flyExport(int id, int request) {
  const ReplayEvent* event = cfg() ? eventById(id) : nullptr;
  if (!event) return;
  const FlyPreset* preset = flyPreset(event->fly);
  if (!preset) return;
  struct Entry {
    int camera;
    std::shared_ptr<CameraRecorder> recorder;
    std::optional<FlyCamera> calibration;
  };
  std::vector<Entry> entries;
  for (int n : event->flyChain) {
    Entry entry{n, recorder(n - 1), std::nullopt};
    if (const FlyCamera* c = flyCamera(n)) entry.calibration = *c;
    entries.push_back(entry);
  }
  const QString fly = flyFolder();
  // Event id and request number are both in the names, so a job that is still cutting for an older
  // request does not write into the folder of a newer one.
  const QString work = QDir(fly).filePath(QString("event%1_%2").arg(id).arg(request));
  QDir(work).removeRecursively();
  QDir().mkpath(work);
  const QString out = QDir(fly).filePath(QString("event%1_%2.avi").arg(id).arg(request));
  // The event's own length goes first and 0 falls back to the preset; the result is kept between
  // 0.5 and 20 seconds, so 30 becomes 20.
  const double seconds = std::clamp(event->flySeconds > 0 ? event->flySeconds : preset->flySeconds, 0.5, 20.0);
  json command = {{"cmd", "render"},
                  {"engine", preset->engine},
                  {"provider", preset->provider},
                  {"prompt", preset->prompt},
                  {"freeze", event->flyAt},
                  {"seconds", seconds},
                  {"fps", std::clamp(engine_.fps(), 10.0, 120.0)},
                  {"out", out.toStdString()},
                  {"workdir", work.toStdString()},
                  {"event", id}};
  const double flyAt = event->flyAt;
  setFlyState(*this, id, "rendering");
  QPointer<ReplayEngine> self(this);
  std::thread([self, id, request, entries, flyAt, work, command]() mutable {
    setThreadRole(ThreadRole::Interactive, 0);
    json cameras = json::array();
    std::string reason;
    int p = 1;
    // The first camera that fails ends the loop, and the request as a whole becomes an error. The
    // list is then incomplete, but it is not sent because the reason is tested first.
    for (const Entry& entry : entries) {
      // The running number keeps the files apart when a chain names a camera twice: cameras 1, 2,
      // 1 give cam1_1, cam2_2 and cam1_3.
      const QString clip = QDir(work).filePath(QString("cam%1_%2.mov").arg(entry.camera).arg(p++));
      QString failure;
      std::vector<double> times;
      bool done = false;
      if (entry.recorder) {
        ReplayExportJob job;
        job.recorder = entry.recorder;
        // Each clip spans 2.6 seconds with the frozen moment in its middle, whatever the in and
        // out points of the event are.
        job.from = flyAt - 1300;
        job.to = flyAt + 1300;
        job.path = clip;
        job.frameTimes = &times;
        done = exportReplayClip(job, 0, {}, &failure);
      }
      if (!done) {
        reason = "camera " + std::to_string(entry.camera) + ": " + failure.toStdString();
        break;
      }
      json cam = {{"slot", entry.camera},
                  {"video", clip.toStdString()},
                  {"times", times},
                  {"mjpegLimited", !entry.recorder->isProRes()}};
      if (entry.calibration) {
        const FlyCamera& c = *entry.calibration;
        cam["calibration"] = {{"K", c.K},         {"R", c.R},           {"t", c.t},
                              {"width", c.width}, {"height", c.height}, {"mode", c.mode},
                              {"reference", c.reference}};
      }
      cameras.push_back(cam);
    }
    command["cameras"] = cameras;
    ReplayEngine* engine = self.data();
    if (!engine) return;
    queueCall(engine, [self, id, request, command, reason] {
      ReplayEngine* e = self.data();
      // The number may have moved on while the clips were cut. It is compared here, in the queued
      // call, and not on the job thread, which leaves the configuration and the fly maps alone.
      if (!e || !e->cfg() || e->flyGeneration[id] != request) return;
      if (!reason.empty()) {
        setFlyState(*e, id, "error: " + reason);
        return;
      }
      FlyWorker::get().send(
          command,
          [self, id, request](const json& reply) {
            ReplayEngine* e = self.data();
            if (!e || !e->cfg() || e->flyGeneration[id] != request) return;
            // "done" is the one reply that counts as success; any other event in this callback
            // ends the request as an error, with the worker's message if it sent one as a string.
            const std::string event = reply.value("event", std::string());
            if (event == "done") {
              e->importFly(reply.contains("out") && reply["out"].is_string()
                               ? reply["out"].get<std::string>()
                               : std::string(),
                           id, request);
              return;
            }
            e->flyProgress.erase(id);
            std::string message = "failed";
            if (reply.contains("message") && reply["message"].is_string())
              message = reply["message"].get<std::string>();
            setFlyState(*e, id, "error: " + message);
          },
          [self, id, request](const json& reply) {
            ReplayEngine* e = self.data();
            if (!e || e->flyGeneration[id] != request) return;
            // A missing or non-numeric percentage reads as 0. It is stored as a fraction, 45
            // becoming 0.45, which flyLabel turns back into a percentage.
            const int pct = reply.contains("pct") && reply["pct"].is_number()
                                ? static_cast<int>(reply["pct"].get<double>())
                                : 0;
            e->flyProgress[id] = pct / 100.0;
            Q_EMIT e->changed();
          });
    });
  }).detach();
}

// Hands the rendered video to the importer, aimed at the Clips recorder. The state stays
// "rendering" until finishFlyImport runs; a path that is empty or leads to no file becomes an
// error here.
void ReplayEngine::importFly(const std::string& path, int id, int request) {
  syncRecorders();
  auto clips = recorder(kClips);
  if (!clips || path.empty() || !QFileInfo(QString::fromStdString(path)).isFile()) {
    setFlyState(*this, id, "error: no clip");
    return;
  }
  ReplayImportJob job;
  job.path = path;
  job.camera = clips;
  job.audio = audioRecorder(kClips);
  std::tie(job.width, job.height) = ReplayImporter::canvasSize(cfg() ? cfg()->size : std::string());
  // Event id and request number travel with the job, so that finishFlyImport can tell which event
  // the result belongs to and whether it is still wanted.
  job.flyEvent = id;
  job.flyRequest = request;
  importer().enqueue({std::move(job)}, true, false);
}

void ReplayEngine::finishFlyImport(const ReplayImportResult& result) {
  const int id = result.flyEvent;
  if (!cfg()) return;
  const auto it = flyGeneration.find(id);
  // An id without an entry counts as request 0. Using find keeps this check from adding entries to
  // the map.
  if ((it == flyGeneration.end() ? 0 : it->second) != result.flyRequest) return;
  flyProgress.erase(id);
  editCfg(
      [&](ReplaySource& c) {
        for (ReplayEvent& ev : c.events) {
          if (ev.id != id) continue;
          // Span and "ready" are set in the same edit. On an error the span stays as renderFly
          // cleared it.
          if (result.error.isEmpty()) {
            ev.flyIn = result.in;
            ev.flyOut = result.out;
            ev.flyState = "ready";
          } else {
            ev.flyState = "error: " + result.error.toStdString();
          }
        }
      },
      true);
}

QString ReplayEngine::flyLabel(const ReplayEvent& event) const {
  if (event.fly.empty()) return {};
  const QString name = QString::fromStdString(event.fly);
  const std::string& s = event.flyState;
  if (s == "ready") return QString::fromUtf8("✈ %1").arg(name);
  if (s == "waiting") return QString::fromUtf8("✈ %1 · waiting").arg(name);
  if (s == "rendering") {
    const auto it = flyProgress.find(event.id);
    const int pct = static_cast<int>(std::trunc(100 * (it == flyProgress.end() ? 0 : it->second)));
    return QString::fromUtf8("✈ %1 · %2 %").arg(name).arg(pct);
  }
  // Compares the beginning only, because the reason follows the word "error"; the label shows a
  // cross without that reason.
  if (s.rfind("error", 0) == 0) return QString::fromUtf8("✈ %1 · ✗").arg(name);
  return QString::fromUtf8("✈ %1").arg(name);
}

// Decodes a single frame of a camera, counted from 1, at the given time; a time of 0 or less asks
// for the latest one. Every failure, from a missing recorder to a packet that does not decode,
// gives a null image.
QImage ReplayEngine::cameraImage(int camera, double time) {
  syncRecorders();
  auto rec = recorder(camera - 1);
  if (!rec) return {};
  if (time <= 0) time = rec->lastTime();
  if (time <= 0) return {};
  const auto entry = rec->entryAt(time);
  if (!entry) return {};
  std::vector<std::uint8_t> packet;
  if (!rec->readPacket(*entry, packet)) return {};
  ReplayDecoder decoder;
  AVFrame* frame = av_frame_alloc();
  QImage image;
  if (decoder.decode(rec->isProRes(), rec->qualityCode() < 5 ? 1 : 0, packet.data(), packet.size(),
                     frame)) {
    AVPixelFormat format = static_cast<AVPixelFormat>(frame->format);
    // The J format has its full range built into the name; the plain one is used instead because
    // the range is passed explicitly below.
    if (format == AV_PIX_FMT_YUVJ420P) format = AV_PIX_FMT_YUV420P;
    SwsContext* sws = sws_getContext(frame->width, frame->height, format, frame->width,
                                     frame->height, AV_PIX_FMT_RGB24, SWS_BILINEAR, nullptr,
                                     nullptr, nullptr);
    if (sws) {
      const int* coefficients = sws_getCoefficients(SWS_CS_ITU709);
      // Reads the source as limited-range BT.709 and writes full-range RGB. 1 << 16 is 1.0 in
      // 16.16 fixed point, so contrast and saturation stay unchanged.
      sws_setColorspaceDetails(sws, coefficients, 0, coefficients, 1, 0, 1 << 16, 1 << 16);
      image = QImage(frame->width, frame->height, QImage::Format_RGB888);
      uint8_t* dst[1] = {image.bits()};
      // The image's own line length must be used, since QImage pads lines to four bytes: 1918
      // pixels take 5754 bytes but occupy 5756.
      int stride[1] = {static_cast<int>(image.bytesPerLine())};
      sws_scale(sws, frame->data, frame->linesize, 0, frame->height, dst, stride);
      sws_freeContext(sws);
    }
  }
  // Reached on success and failure alike; the early returns above come before the frame is
  // allocated.
  av_frame_free(&frame);
  return image;
}

// Gives JSON null without a configuration, otherwise the presets with only their cameras and
// names, plus the worker's status text.
json ReplayEngine::flyJson() const {
  const ReplaySource* c = cfg();
  if (!c) return nullptr;
  json presets = json::array();
  for (const FlyPreset& p : c->fly.presets) presets.push_back({{"cameras", p.cameras}, {"name", p.name}});
  return {{"presets", presets}, {"worker", FlyWorker::get().status().toStdString()}};
}

}  // namespace brv
