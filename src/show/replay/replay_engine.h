// Instant replay: records the chosen cameras (or the program) continuously
// into per-camera files with frame indexes, keeps the marked events, and
// plays them on two channels, A and B, that the Replay inputs show.
//
// The configuration is the ReplaySource block of the first Replay input
// (input A), copied to the second (input B) with every change. Times are
// milliseconds since the Unix epoch on the recording timeline. Camera slots
// are 0 to 15 inside, 1 to 16 outside; slot 16 (17 outside) is the Clips
// track of imported clips.
//
// Everything runs on the GUI thread except onFrame (the compositor's render
// thread), which touches only the capture members under captureMutex.
#pragma once

#include <QImage>
#include <QObject>
#include <QString>
#include <QStringList>
#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "engine/view_kind.h"
#include "outputs/manager/stable_clock.h"
#include "state/function_call.h"
#include "state/replay_source.h"

namespace brv {

class AudioRecorder;
class CameraRecorder;
class Compositor;
class Engine;
class Store;
struct InputState;
class ReplayImporter;
struct ReplayImportResult;

// What the rest of the application may read about replay without touching
// the engine: refreshed at most ten times a second on the GUI thread.
struct ReplayStatus {
  bool recording = false;
  double recordedStart = 0;
  double recordedEnd = 0;
  std::int64_t freeBytes = -1;  // -1: unknown
  double position[2] = {0, 0};
  double speed[2] = {1, 1};
  int camera[2] = {1, 2};
};

class ReplayEngine : public QObject {
  Q_OBJECT

 public:
  struct Clip {
    int eventId = 0;
    int camera = 0;  // slot 0..15, 16 the Clips track
    double inPoint = 0;
    double outPoint = 0;
    double speed = 1.0;
    bool continuation = false;
  };

  struct Channel {
    int camera = 0;
    double position = 0;
    int direction = 1;
    bool playing = false;
    std::deque<Clip> queue;
    std::optional<Clip> clip;
    bool eventsActive = false;
    std::size_t queueTotal = 0;
    int clipSerial = 0;
  };

  struct CaptureRequest {
    std::string name;
    ViewKind view;
    int width = 0;
    int height = 0;
    std::shared_ptr<CameraRecorder> recorder;
  };

  static constexpr int kClips = 16;

  // The engine that named functions and Replay inputs use: the one `init`
  // attached last (tests attach their own).
  static ReplayEngine* active();

  ReplayEngine(Engine& engine, Store& store);
  ~ReplayEngine() override;

  // Wires the engine into the application: source type, call hook, frame
  // hook, frame and store signals. Makes it the active engine.
  void init();
  // Stops imports and exports and lets go of the recorders (quit).
  void shutdown();

  Engine& engine() const { return engine_; }

  // ---- seams for tests ----
  void setCompositor(Compositor* compositor) { compositor_ = compositor; }
  // Free bytes on the volume holding a folder; nullopt when unknown.
  std::function<std::optional<std::int64_t>(const QString& folder)> freeSpace;
  // The current time, ms since the epoch (the engine's wall clock).
  double nowMs() const;

  // ---- configuration and recording ----
  InputState* inputA() const;
  InputState* inputB() const;
  ReplaySource* cfg() const;
  void editCfg(const std::function<void(ReplaySource&)>& change, bool markUnsaved);
  int cameraCount() const;
  QString cameraName(int slot) const;
  std::vector<int> anglesOf(const ReplayEvent& event) const;
  std::shared_ptr<CameraRecorder> recorder(int slot) const;
  std::shared_ptr<AudioRecorder> audioRecorder(int key) const;
  bool recording() const { return recordingActive; }
  void setRecording(bool on);
  double recordedStart(int slot) const;
  double recordedEnd(int slot) const;
  std::int64_t diskBytes() const;
  void deleteAll();
  void checkDiskSpace();
  void syncRecorders();
  QString sessionFolder() const;
  void captureFrame();
  void onFrame(long long frame, double fps);
  // The capture size the configuration asks for, rounded down to even.
  static std::pair<int, int> captureSize(const std::string& size);
  // The queue limit of the camera recorders at a frame rate.
  static std::size_t queueLimit(double fps, int recordingBuffer);
  std::vector<CaptureRequest> captureRequestsCopy() const;

  // ---- playback ----
  std::string mode() const;
  void setMode(const std::string& mode);
  std::vector<int> targets(const std::string& channel) const;
  bool live() const;
  void setLive(bool on);
  void leaveClips(int channel);
  double speed() const;
  void setSpeed(double speed);
  void setCamera(int channel, int slot);
  double displayPos(int channel) const;
  void seek(double t);
  void playPause();
  void stopEvents(bool withTransition);
  void startClip(int channel, const Clip& clip);
  void cueClip(const ReplayEvent& event);
  void finishEvents(int channel);
  void tick(double now);
  // The replay input of a channel: input B for channel 1 when it exists.
  InputState* inputOfChannel(int channel) const;

  // ---- events and marks ----
  int currentList() const;
  std::vector<ReplayEvent*> listEvents(int list) const;
  ReplayEvent* eventById(int id) const;
  QString formatId(int id) const;
  static QString formatTime(double t, bool withDate);
  static QString formatDuration(double d);
  int addEvent(double in, double out, int list);
  void markIn();
  void markOut();
  void markInOut(double seconds, bool recorded);
  void playEvents(const std::vector<int>& ids, bool toProgram, bool allAngles);
  void playLastEvent(bool toProgram);

  // ---- fly-throughs ----
  FlyPreset* flyPreset(const std::string& name) const;
  FlyCamera* flyCamera(int camera) const;
  QString flyFolder() const;
  int markFly(const std::string& name);
  void setEventFly(int id, const std::string& name, std::optional<double> at,
                   std::optional<double> seconds);
  void renderFly(int id);
  void flyTick(double now);
  void flyExport(int id, int request);
  void importFly(const std::string& path, int id, int request);
  // A rendered fly-through back from the import queue: the event's flight
  // when the request is still the current one.
  void finishFlyImport(const ReplayImportResult& result);
  QString flyLabel(const ReplayEvent& event) const;
  QImage cameraImage(int camera, double time);
  // The fly-through object of the control API: the presets (names and
  // cameras) and the worker's status; null without a configuration.
  nlohmann::json flyJson() const;

  std::map<int, int> flyGeneration;
  std::map<int, double> flyProgress;
  std::set<int> flyPending;
  double lastFlyCheck = 0;

  // ---- clip import ----
  // Queues video files for the Clips track, each becoming an event of the
  // current list. Throws ApiError "No file to import", "File not found: "
  // with the path (nothing queued then) or "No Instant Replay session".
  // A remote caller's files (`remoteFolders` set) are judged again inside
  // those folders as each import opens them.
  void importClips(const std::vector<std::string>& paths,
                   const std::optional<QStringList>& remoteFolders = std::nullopt);
  // The status line's import text: progress, else the last failure.
  QString importStatus() const;
  void stopImports();
  bool importing() const;
  // The queue and thread of imports, made on first use.
  ReplayImporter& importer();
  // One imported clip: its event, or the failure in the status and log.
  void finishClipImport(const ReplayImportResult& result);

  // ---- named functions ----
  // Runs a replay function; false when the name is not one. Throws
  // ApiError "No Instant Replay input" for every claimed name while there
  // is no Replay input.
  bool handle(const std::string& name, const FunctionCall& call);
  // The same for a caller that names a replay function: a name that is
  // none fails with ApiError "Function not found: <name>", as every other
  // unknown function does.
  void run(const std::string& name, const FunctionCall& call);

  // ---- status ----
  std::shared_ptr<const ReplayStatus> status() const { return status_.load(); }
  void refreshStatus(double now);

  Channel channels[2];
  std::set<int> selectedIds;
  int lastEventId = 0;
  int markInId = 0;
  bool markPending = false;
  std::string programBeforeReplay;
  double lastTick = 0;
  bool recordingActive = false;
  std::string recorderSignature;
  std::string recorderFolder;
  int returnCamera[2] = {-1, -1};

 Q_SIGNALS:
  void changed();
  void positionChanged();

 private:
  void setRecorderMaps(std::map<int, std::shared_ptr<CameraRecorder>> cams,
                       std::map<int, std::shared_ptr<AudioRecorder>> audio);
  void advance(int index, double dt, bool& moved);
  void transitionBack(const std::string& effectSource);
  bool handleNamed(const std::string& name, const FunctionCall& call);

  Engine& engine_;
  Store& store_;
  Compositor* compositor_ = nullptr;
  std::map<int, std::shared_ptr<CameraRecorder>> recorders_;
  std::map<int, std::shared_ptr<AudioRecorder>> audioRecorders_;
  mutable std::mutex captureMutex_;
  std::vector<CaptureRequest> captureRequests_;
  std::set<std::string> activeCaptures_;
  std::set<std::string> interests_;  // input keys whose views the captures need drawn
  out::StableClock captureClock_;
  double lastDiskCheck_ = 0;
  double lastStatus_ = 0;
  std::atomic<std::shared_ptr<const ReplayStatus>> status_;
  std::unique_ptr<ReplayImporter> importer_;
};

}  // namespace brv
