// The outputs manager: owns every running output (an encoder session with
// its sinks and audio tap), shares compositor captures between outputs that
// show the same picture, feeds the sessions from the render thread, watches
// their health and publishes the output status.
#pragma once

#include <QObject>
#include <QString>
#include <QTimer>
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "engine/view_kind.h"
#include "outputs/enc/encoder_choice.h"
#include "outputs/enc/session.h"
#include "outputs/manager/capture_source.h"
#include "outputs/manager/stable_clock.h"
#include "state/input_state.h"
#include "state/production_records.h"
#include "state/settings_streaming.h"

namespace brv {

class FullscreenWindow;
struct RecorderSettings;

class Outputs : public QObject {
  Q_OBJECT

 public:
  struct Entry {
    std::string id;
    std::string kind;
    std::string name;
    std::string source;
    std::string audio;
    std::string resolution;
    std::string codec;
    std::string target;
    std::string file;
    std::string input;
    std::string shareKey;
    int index = 0;
    double started = 0;
    // When it was asked to stop (epoch ms), 0 while it runs.
    double stoppedMs = 0;
    std::shared_ptr<enc::Session> session;
    std::shared_ptr<enc::TapReader> tap;
    std::string group;
    std::string viewName;
    std::map<int, int> streamSinks;
    // The fatal error that stopped it, if one did.
    std::string failure;
  };
  using EntryPtr = std::shared_ptr<Entry>;

  struct CaptureGroup {
    std::string key;
    ViewKind view;
    int width = 0;
    int height = 0;
    int format = 0;
    bool multiview = false;
    bool surfaces = false;
    std::vector<std::weak_ptr<enc::Session>> subscribers;
    int waiting = 0;
    std::int64_t ticks = 0;
    std::int64_t missed = 0;
    out::StableClock clock;
    // Sessions without pictures of a start group: they take the time of
    // this group's first delivered picture as their origin.
    std::vector<std::weak_ptr<enc::Session>> originWaiters;
  };

  struct PendingSubscription {
    EntryPtr entry;
    ViewKind view;
    int width = 0;
    int height = 0;
    int format = 0;
    bool surfaces = false;
    int startGroup = 0;
    std::int64_t queuedUs = 0;
  };

  struct SessionInfo {
    std::string id, kind, name, source, audio, resolution, codec, target, file, input;
    int index = 0;
    double started = 0;
    std::vector<int> streams;
    enc::SessionStats stats;
    std::int64_t fileBytes = 0;
  };

  // Services the manager uses from the audio engine and the compositor;
  // installed by the application, replaced by tests.
  struct Hooks {
    std::function<std::shared_ptr<enc::TapReader>(const std::string& name, int channels)> addTap;
    std::function<void(const std::shared_ptr<enc::TapReader>&)> removeTap;
    std::shared_ptr<out::CaptureSource> captures;
    // Raises (+1) or lowers (-1) the engine's multiview capture count.
    std::function<void(int)> multiviewCaptures;
    std::function<void(const QString&, int ms)> toast;
    // Resolves an output source name into a view.
    std::function<ViewKind(const std::string& name, int depth)> viewKind;
    // Number of output slots of the settings and slot n's source name (n from 1).
    std::function<std::string(int n)> slotSource;
    std::function<int()> slotCount;
    // Runs a named function without throwing (virtual cameras of External).
    std::function<bool(const std::string& name, const std::string& value, std::string* error)> tryFunction;
    // The input a text names (number, title or key); the production's
    // inputs by key, title or number when empty.
    std::function<std::optional<InputState>(const std::string&)> resolveInput;
    // Takes (true) or gives back a view interest, so that a view drawn only
    // on demand is drawn.
    std::function<void(const ViewKind&, bool)> viewInterest;
    // The production's picture size.
    std::function<std::pair<int, int>()> outputSize;
    // A click on multiview 0 or 1 at (x, y) in fractions of its picture.
    std::function<void(int index, double x, double y)> multiviewClick;
    // A view read at once as premultiplied RGBA rows at the output size.
    std::function<bool(const ViewKind&, std::vector<std::uint8_t>& rgba, int& width, int& height)> readPicture;
    // The LAN HLS folder; liveLanFolder() when empty.
    std::function<std::string()> liveLanDir;
    // Each new session before it starts (checks stand in for a slow encoder
    // with its onPictureEncoded).
    std::function<void(enc::Session&)> sessionMade;
  };

  static Outputs& get();
  ~Outputs() override;

  Hooks hooks;

  // Starts the timers, listens to the store and the application's quit and
  // arms the start-up outputs; `attach` (the frame hook and the engine's
  // call hooks) runs with the first call only. Later calls do nothing.
  void init(const std::function<void()>& attach = {});
  // Undoes init for a test process whose earlier tests started the manager:
  // the timers stop, the store and the application are listened to no more,
  // and the next init runs whole again, `attach` included.
  void resetInitForTests();

  EntryPtr createSession(const std::string& kind, int index, const std::string& name, const enc::VideoSpec& video,
                         const enc::AudioSpec& audio, const std::string& tapName, const ViewKind& view,
                         const std::vector<enc::SinkSpec>& sinks);
  std::vector<EntryPtr> entriesOf(const std::string& kind) const;
  EntryPtr byId(const std::string& id) const;
  bool active(const std::string& kind, int index) const;
  bool streamActive(int slot) const;
  double startedOf(const std::string& kind) const;
  ViewKind viewKind(const std::string& name, int depth) const;

  CaptureGroup& groupLocked(const ViewKind& view, int width, int height, int format, bool surfaces, bool queued);
  void subscribeLocked(const EntryPtr& entry, const ViewKind& view, int width, int height, int format,
                       bool surfaces, bool queued);
  void subscribe(const EntryPtr& entry, const ViewKind& view, int width, int height, int format, bool surfaces);
  void flushPending();
  void retarget();
  void stopEntry(const EntryPtr& entry);
  // Stops every output. With `wait` it also waits for each session to
  // finish its files and writes the timelines of a take that ran (quit).
  void stopAll(bool wait);
  void reap(const std::string& id);
  void addLog(const std::string& text);

  // Streams to the production's destinations; all of them without an index.
  void startStreaming(std::optional<int> index);
  void stopStreaming(std::optional<int> index);
  void startLiveLan(int index, const StreamDestination& destination);
  // SRT outputs of the output slots 0-7; all enabled ones without an index.
  void startSrt(std::optional<int> index);
  void stopSrt(std::optional<int> index);
  // Restarts the SRT outputs whose settings changed since the last call.
  void syncSrt();
  // Whether a sync has noted the settings yet (the first only notes them).
  bool srtSettingsNoted() const { return srtSynced_; }
  // "ffmpeg", "libsrt" or "" (none); BRV_SRT_METHOD=libsrt prefers libsrt.
  static std::string srtMethod();
  void startExternal();
  void stopExternal();
  void stopRenderers();
  bool externalOn() const { return externalOn_; }

  // Recording: recorder 1 always, recorder 2 when enabled, the WAV file
  // when asked for; split timers start new files without a gap.
  void startRecording();
  void stopRecording();
  // 0: recorder 1 and the WAV file; 1: recorder 2; below 0: all three.
  void splitRecording(int which);
  EntryPtr startRecorder(const RecorderSettings& recorder, int index);
  // The WAV file beside `beside` (recorder 1's file) with its base name,
  // or named like recorder 1's file when recorder 1 writes no file.
  EntryPtr startWav(const std::string& beside);
  // The path of a recorder's next file, free on disk and among the outputs.
  std::string recordFilename(const RecorderSettings& recorder, const std::string& extension) const;
  std::string uniquePath(const std::string& path) const;
  bool pathTaken(const std::string& path) const;
  bool splitTimerActive(int which) const { return splitTimers_[which == 1 ? 1 : 0].isActive(); }

  // A take: every selected input and output into its own file, all
  // started on one frame, with WAV side files and bus WAVs when asked.
  void startZiredAvazoz();
  void stopZiredAvazoz();
  // One input's own picture and sound into a file, outside any take.
  void startInputRecording(const std::string& key);
  bool inputRecording(const std::string& key) const;
  // An empty key stops every input recording.
  void stopInputRecording(const std::string& key);
  // A take or an input recording records the picture of that input.
  bool recordsPicture(const std::string& key) const;
  bool ziredTimerActive() const { return ziredTimer_.isActive(); }

  // Fullscreen outputs 0-3: a window on a display of its own.
  bool fullscreenOpen(int n) const;
  void openFullscreen(int n);
  // Below 0: all of them.
  void closeFullscreen(int n);
  void toggleFullscreen(int n);
  void openAllFullscreens();
  void publishFullscreens();
  // Applies slot n's view, levels and cursor to its open window.
  void syncFullscreen(int n);
  FullscreenWindow* fullscreenWindow(int n) const;

  // Saves a picture of the program (empty source) or of an input on a
  // thread of its own; returns the path at once. A remote caller names a
  // file in the recording folder only and never overwrites one. One that a
  // remote caller asked for (`heldToFloor`) is refused when the picture
  // would take the disk below the remote callers' free-space floor; every
  // picture counts as taken on its disk until it is written.
  std::string snapshot(const std::string& source, const std::string& path, bool remote = false,
                       bool heldToFloor = false);

  // The frame hook body; render thread.
  void onFrame(std::int64_t frame, double fps);

  void onError(const std::string& id, const std::string& message, bool fatal, int tag);
  void checkHealth();
  // The health check on the sinks' findings: per stream slot 0-4 whether a
  // sink is down, per SRT output 0-7 whether a peer is connected.
  void applyHealth(std::vector<bool> downNow, const std::vector<bool>& connectedNow);
  // A stream slot that starts begins unseen by the health check: whether
  // its last stream was down, or reconnecting, went with that stream.
  void streamSlotStarts(int slot);
  // The sessions (by id, with their lag) whose encoder does not keep up:
  // logs who falls behind and who catches up, and sets the status flag.
  void applyLag(const std::map<std::string, double>& behindNow);
  void refreshFlags();
  // The stream destinations an output sends to: its sinks' slots for a
  // stream, its own slot for LiveLAN, none for the others.
  static std::vector<int> streamSlots(const Entry& entry);
  // Keeps `reason` in the state as why the streams of `slots` failed, until
  // they start again (an empty reason clears it).
  static void noteStreamFailure(const std::vector<int>& slots, const std::string& reason);
  // One destination of an output that took nothing for most of its time:
  // its stream slot (-1 for a file), its target and why it failed.
  struct SlotShortfall {
    int slot = -1;
    std::string target;
    std::string reason;
    bool refused = false;  // never reached: the reason is its refusal
  };
  static std::vector<SlotShortfall> deliveryShortfalls(const Entry& entry,
                                                       const enc::SessionStats& stats);
  // Tells one such destination's failure: the log, its slot's state, a toast.
  void noteUndelivered(const SlotShortfall& one);
  std::vector<SessionInfo> sessions() const;
  Q_INVOKABLE QString statsJson() const;
  enc::HwEncoders hw() const;
  std::string srtSupport() const;
  // The statistics printer's lines: "[outputs-stats]" and one
  // "[outputs-capture]" per capture group.
  std::string statsLines();

  static std::string groupKey(const ViewKind& view, int width, int height, int format, bool surfaces);

  const std::vector<EntryPtr>& entries() const { return entries_; }
  const std::vector<EntryPtr>& stopping() const { return stopping_; }
  const std::vector<std::string>& log() const { return log_; }
  std::mutex& mutex() { return mutex_; }
  std::map<std::string, CaptureGroup>& groupsLocked() { return groups_; }
  std::vector<PendingSubscription>& pendingLocked() { return pending_; }
  int startGroup = 0;
  int startGroupCounter = 0;
  // Opens a start group: the sessions created until `closeStartGroup` start
  // on the same frame, and those without pictures share its time origin.
  void openStartGroup();
  void closeStartGroup();

 Q_SIGNALS:
  void sessionsChanged();
  void logAdded(QString line);

 private:
  Outputs();

  std::vector<EntryPtr> entries_;
  std::vector<EntryPtr> stopping_;
  std::map<std::string, CaptureGroup> groups_;
  std::vector<PendingSubscription> pending_;
  // Start group -> its sessions without pictures, until the group starts.
  std::map<int, std::vector<std::weak_ptr<enc::Session>>> originWaiters_;
  // The start group being built; it is not released before it is complete.
  int buildingGroup_ = 0;
  bool flushAgain_ = false;
  int sessionCounter_ = 0;
  std::vector<std::string> log_;
  mutable std::mutex mutex_;

  std::vector<bool> streamDown_ = std::vector<bool>(5, false);
  // Every SRT output slot is watched, all eight of them.
  static constexpr int kSrtOutputs = 8;
  std::vector<bool> srtConnected_ = std::vector<bool>(kSrtOutputs, false);
  std::set<std::string> behind_;  // sessions whose encoder falls behind
  int streamState_[5] = {0, 0, 0, 0, 0};
  int streamUpCount_[5] = {0, 0, 0, 0, 0};

  std::vector<std::string> srtSignatures_ = std::vector<std::string>(kSrtOutputs);
  bool srtSynced_ = false;
  bool externalOn_ = false;
  std::vector<int> startedRenderers_;
  // Stops what a failed take start began and discards the take.
  void abandonStart(const std::vector<EntryPtr>& started);
  std::optional<InputState> findInput(const std::string& text) const;
  std::vector<int> startedCameras_;
  void startExternalUdp(int index, const StreamingQualitySettings& quality);

  bool initialised_ = false;
  std::set<std::string> snapshotsPending_;  // files a snapshot thread is still writing
  FullscreenWindow* fullscreens_[4] = {nullptr, nullptr, nullptr, nullptr};
  QTimer splitTimers_[2];
  QTimer ziredTimer_;
  QTimer healthTimer_;
  QTimer statsTimer_;
};

}  // namespace brv
