// The operator's checkpoint before a remote caller's change. Before the
// first change a remote caller makes to what the operator made (the open
// show with its inputs and lists, the preset-local shortcuts and scripts it
// carries, the settings, the stored keys and passwords), the whole of it is
// kept once in the way back, the data folder's "wayback" store of shared
// parts (app/wayback/wayback_store.h): a checkpoint writes only the parts that
// changed since the last one, and the GUI thread copies only those
// (app/wayback/show_parts.h). The next one is kept only after the operator acted
// again, so remote activity alone never adds, prunes or replaces one. The
// store is bounded in bytes, each shared part counted once: the states a
// start found go first, then the operator's, oldest first, each with a log
// line naming it; the newest and the operator's newest always stay. The
// operator's own work may give up any of the operator's older states; a
// remote caller's change gives up the states a start found and the
// operator's oldest, but never the operator's recent ones
// (kOperatorsRecentStates, kOperatorsRecentWindow): while those and what
// the change brings would not fit, the change is refused, changes nothing
// and is told what fills the bound (CheckpointBeforeChange::boundRefusal).
//
// Each checkpoint asked for is written, in order: one still waiting for the
// background writer never takes a newer state in place of its own. The
// doors write ahead (app/wayback/write_ahead.h): before a remote caller's
// first change since the operator acted runs, the operator's work is given
// to the writer, and that change and every later remote one wait on their
// own connections until it is committed and read back (checkpointsPending,
// whenCheckpointsWritten); one that could not be written refuses them with
// its cause. Past the doors' whole wait (app/door_wait.h) a call is refused
// and changes nothing.
//
// A checkpoint reads back as a preset document with a "checkpoint" record
// (the time, the caller's surface and the settings, which the store keeps
// as parts of their own: app/wayback/settings_parts.h). Secrets are kept as
// a preset keeps them: every part holds references, the credential store
// the values.
//
// GUI thread only.
#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <vector>

#include "state/app_settings.h"

namespace brv {

class CredentialStore;
struct ProductionState;
struct WaybackPrepared;
struct WaybackShow;
class WaybackShows;
class WaybackStore;

// The bytes the checkpoints' store may take on disk.
inline constexpr std::int64_t kCheckpointBytes = 256ll << 20;

// The operator's recent work, which no remote caller's change gives up to
// the bound: the operator's newest kOperatorsRecentStates states and every
// one of the last kOperatorsRecentWindow. Beyond them the operator's oldest
// states go first, each named in the log, in the status bar and in the
// note of the checkpoint whose keeping gave them up, so that the
// checkpoint before a remote caller's change has room; the change is
// refused only while the recent states and what it brings would not fit.
inline constexpr std::size_t kOperatorsRecentStates = 10;
inline constexpr std::chrono::minutes kOperatorsRecentWindow{30};

// The most copies of the show held for the checkpoints' writer at one
// time: a checkpoint asked for beyond them waits until the writer has freed
// one, at most kCheckpointRoomWait on the GUI thread; past it the
// checkpoint takes a copy of its own (and says so in the log), so the
// operator's state is kept whatever the writer does, and remote callers
// are behind (checkpointBehind) until the writer has freed it.
inline constexpr int kCheckpointCopies = 2;
inline constexpr std::chrono::milliseconds kCheckpointRoomWait{1000};

// The end of work a remote caller set off earlier that comes by itself,
// outside any turn of that caller's: its timed transition reaching its last
// frame or ended by someone else's switch, a step of its call left to the
// event loop. Such an end cannot wait for the writer: it would either put
// on air later than asked or hold the GUI thread. While one lives, a
// checkpoint its change asks for takes a copy of its own when the
// kCheckpointCopies are all held, instead of waiting for the writer; while
// such a copy waits for the writer, every remote caller is behind
// (checkpointBehind), so that none of them starts more such work until it
// is written. The copies held stay within kCheckpointCopies plus the ends
// of the work already under way: one transition per mix context, and the
// steps of calls already answered. Scopes nest; GUI thread only.
class RemoteWorkEnding {
 public:
  // Opens nothing unless `remote`: the operator's own work ends as before.
  explicit RemoteWorkEnding(bool remote);
  ~RemoteWorkEnding();
  RemoteWorkEnding(const RemoteWorkEnding&) = delete;
  RemoteWorkEnding& operator=(const RemoteWorkEnding&) = delete;

 private:
  bool open_;
};

// The data folder's "wayback".
QString checkpointFolder();
// The store there (app/wayback/wayback_store.h), opened at its first use and again
// once the data folder changed or the checkpoints were reset; the preset
// history keeps its versions in it beside the checkpoints. GUI thread.
std::shared_ptr<WaybackStore> waybackStore();
// The production in the parts the way back keeps (app/wayback/show_parts.h),
// sharing what did not change since the last take, whoever took it: the
// checkpoints, the operator's latest state, the Last Preset's state and the
// preset history all take from the one set of parts, so a show is copied
// into parts once and held in memory once. The store is opened first: one
// opened anew shares nothing with the parts taken for the last. With
// `shareRest` and `forState`, as WaybackShows::take. GUI thread.
WaybackShow takeWaybackShow(ProductionState& production, CredentialStore& credentials,
                            bool shareRest = false, bool forState = true);
// The production just installed from an open readied off the GUI thread
// takes the parts prepared of it there (WaybackShows::adopt): the first
// take of it, whoever takes it, shares them. GUI thread.
void adoptWaybackParts(const ProductionState& production, const WaybackPrepared& prepared);
// The credential store items of the rest of a show taken for the way back
// that was never kept (WaybackShow::restSecrets) are removed, but for those
// a kept state names: a secret that did not change keeps the reference an
// earlier take gave it, and the states kept of that take name it. GUI
// thread.
void removeUnkeptRestSecrets(const std::vector<std::string>& items);

// The parts the way back took last (app/wayback/show_parts.h), for a copy of the
// show that shares them and hands it what it cut anew. GUI thread.
WaybackShows& waybackShows();

// A remote caller's change now would write a checkpoint: the operator acted
// since the last one.
bool checkpointDue();
// A remote caller is about to change something: the first time since the
// operator last acted, the operator's work is written to a checkpoint, the
// store's production and settings or, when given, what they were before
// the change. The copies are taken at once; the document is serialised and
// written on the presets' background writer. Returns the checkpoint's
// path, empty when none was needed (a failed write is logged and leaves no
// file). Given what they were before, the change was made already: a
// checkpoint that then fails tells the caller's call where controllers
// listen (later_answer.h); kept before the change, it tells nobody, since
// the change may yet be refused.
// `production`, when given, is as it was on return (its inputs and blobs
// are moved aside while the rest is copied).
QString checkpointBeforeRemoteChange(ProductionState* production = nullptr,
                                     const AppSettings* settings = nullptr);
// A remote caller's change is about to be made on `production` (the
// store's): when it wants a checkpoint, the show's parts are taken now, at
// the cost of what changed since the last checkpoint rather than a copy of
// the whole show, and when the scope ends they are kept as the checkpoint
// if the change changed anything. With `weighed` (a remote caller's call
// that may still be refused), they are taken also when no checkpoint is
// due, so that a change whose bytes the way back's bound has no room for
// can be put back (boundRefusal); those are kept as nothing. GUI thread
// only.
class CheckpointBeforeChange {
 public:
  explicit CheckpointBeforeChange(ProductionState& production, bool weighed = false);
  ~CheckpointBeforeChange();
  CheckpointBeforeChange(const CheckpointBeforeChange&) = delete;
  CheckpointBeforeChange& operator=(const CheckpointBeforeChange&) = delete;

  // The show's parts were taken for a checkpoint: one was due.
  bool tookParts() const { return show_ != nullptr && checkpoint_; }
  // The show's parts were taken, for a checkpoint or to weigh the change.
  bool weighs() const { return show_ != nullptr; }
  // Empty when keeping the change gives up none of the operator's states
  // beyond those the operator's own work gives up; else the reason of its
  // refusal (refuseForWayBackRoom). Whatever the checkpoint due holds that
  // the store lacks is the operator's work, at the operator's cost; its
  // manifest and what the change made that the store lacks are the remote
  // caller's, paid for by giving up the remote callers' own states (the
  // shows a start found) and never an operator's. Before the change
  // (`ran` false) the checkpoint is weighed alone; after it, what the
  // change made too (its parts taken now, at the cost of what changed):
  // the pieces it made are marked as the caller's (app/wayback/ledger.h)
  // and weighed alone against the caller's share of the bound and beside
  // the states a remote change never gives up, as the ledger counted them,
  // without serialising them while both are far.
  // With `incoming` (before the change), the change is weighed as
  // bringing at least that many bytes the store lacks besides (what a
  // remote caller's import holds, known before it is installed), so that
  // a change the bound would refuse once it ran is refused before.
  QString boundRefusal(bool ran, std::int64_t incoming = 0);
  // Whether the change made since changed the production (worked out once).
  bool changed();
  // Whether the way back holds every part of the show before the change
  // that its checkpoint would name but the record: keeping it needs no
  // room on the disk beyond the record's few kilobytes.
  bool partsKept();
  // For a change refused after it ran: puts the production back as the
  // parts hold it and keeps no checkpoint.
  void putBack();

 private:
  void drop();

  ProductionState& production_;
  std::shared_ptr<WaybackShow> show_;
  bool checkpoint_ = false;  // show_ is to be kept as the checkpoint
  // The checkpoint's parts as boundRefusal weighed them first.
  std::vector<std::pair<std::string, std::int64_t>> checkpointParts_;
  std::optional<bool> changed_;
  // The caller's share of the bound refuses what the change made, said
  // unless the bound refuses it first.
  QString shareRefusal_;
  // What the change made, weighed, and whose it is: counted to the caller
  // once the change is kept.
  std::shared_ptr<WaybackShow> made_;
  std::string madeBy_;
  std::int64_t madeBytes_ = 0;
};
// Blocks until every checkpoint asked for is on disk.
void waitForCheckpoints();

// A remote caller's change now would ask for a checkpoint of a newer state
// while one asked for earlier is not written yet, or the end of a remote
// caller's work took a copy of its own that the writer has not freed yet
// (RemoteWorkEnding): a call that could not wait for its turn is refused
// with kCheckpointBusy.
bool checkpointBehind();
// A checkpoint asked for is not written yet, or the writer's probe of the
// store before one is not answered yet: the doors hold a remote caller's
// change until it is (app/wayback/write_ahead.h), since whether the
// operator's work before the change is kept, or the change is to be
// refused, is not known before.
bool checkpointsPending();
// Answers those waiting (whenCheckpointsWritten) once nothing is pending.
void checkpointWaitersMayGo();
// Calls `ready` once, on the GUI thread: when every checkpoint asked for is
// written (at once when none waits), or after `atMost`, whichever is first.
void whenCheckpointsWritten(std::function<void()> ready, std::chrono::milliseconds atMost);
// Calls `go` on the GUI thread once a remote caller's change no longer
// has to wait for the writer (checkpointsPending is false): at once when it
// need not, else from the event loop once the writer has written what it
// waits for. When the writer is still behind at `until`, `refused` is
// called instead. For what runs later in a remote caller's name (a step of
// the macro it played, a trigger it set off), so that it waits as that
// caller's own calls do.
void whenCheckpointNotBehind(std::chrono::steady_clock::time_point until, std::function<void()> go,
                             std::function<void()> refused);
// The answer of a remote caller's call that still waited for the writer at
// the end of the doors' whole wait (app/door_wait.h), counted from when
// its door took it: refused, it changed nothing.
inline constexpr const char* kCheckpointBusy =
    "Busy: the operator's work is still being kept, try again";
// The operator acted: the next remote change writes a checkpoint again.
void noteOperatorActed();

// While the store has lost a state it was given (WaybackStore::
// stateUnkept: a part or a manifest that could not be written, for want
// of room, a read-only disk, an I/O error or a read-back that differs),
// every remote change that would need the operator's work kept is
// refused with the cause (app/wayback/room.h), and the operator's work is
// given to the writer again, at most once every kKeepUnkeptEvery (from the
// event loop too, whoever comes), and `unpaced` ahead of the operator's
// next latest state, so that it is the first state written once the store
// writes again: the show of the checkpoint that could not be written, else
// the show as it is.
// The first state kept, this one or any other (the operator's next act),
// opens the store to remote changes again; meanwhile remote callers that
// can wait are behind (checkpointBehind) while it is written. GUI thread.
inline constexpr std::chrono::milliseconds kKeepUnkeptEvery{2000};
void keepUnkeptWork(bool unpaced = false);
// Whether the show of a checkpoint that could not be written waits to be
// given to the writer again: the operator's work before a remote change
// is in no state until it is, whatever state was kept since.
bool unkeptWorkHeld();
// The same, or the store as it was opened last lost a state it was given
// (wayBackStateLost), looked at without opening the store again: cheap
// enough for every remote call.
bool openStoreLostState();

// The operator's latest state: while on (the program turns it on at its
// start), each act of the operator's on the production or the settings
// takes the show's parts at once, at the cost of what changed, and the
// presets' writer keeps them as the way back's "latest" state, at most four
// times a second (an act taken while one waits for the writer takes its
// place, so the newest is written). Only a burst of acts that has cost the
// GUI thread a tenth of its time has the next parts taken from the event
// loop, once the burst's takes allow. The settings are kept as a
// checkpoint keeps them (parts shared while they stay as they were), so
// that restoring it brings back what a checkpoint would. The writer needs
// no GUI thread, so a forced stop while the GUI thread is held (the stop
// signal's guard, app/startup/quit_signals.h) still leaves the state of
// the last act before the hold: it is listed among the checkpoints as the
// operator's latest state, replaced by the next one and never given up to
// the bound.
void keepOperatorsLatestStates(bool on);
// An act of the operator's changed the production or the settings
// (edit_authors.h's countEdit and countSettingsEdit call it).
void keepOperatorsLatest();

// The Last Preset as the timed autosave keeps it: a state of the way back
// named lastPresetStateName(), which shares its parts with the checkpoints and
// the operator's latest state. It holds the production as the Last
// Preset's document does (with its "unsaved" key), any author's edits; it
// is never given up to the bound and not listed among the checkpoints.
// Named "last" by the first instance on the data folder and "last-n" by
// the instance of slot n (app/startup/instance_slot.h).
QString lastPresetStateName();
// Whether `name` is the Last Preset's state of any instance.
bool isLastPresetStateName(const QString& name);
// The operator's latest state of this instance: "latest", or "latest-n".
QString operatorsLatestStateName();
// GUI thread: takes the parts of the store's production that changed since
// the way back's last take and returns the job that keeps them as the
// Last Preset's state (any thread; false, with `why`, when it could not).
// The credential store items its previous state alone named go once it is
// kept.
std::function<bool(QString* why)> takeLastPresetState();
// The manifest of the Last Preset's state, named without opening the
// store; it is read from waybackStore() (any thread may read it: the store
// takes its lock).
QString lastPresetStatePath();
// The manifest of the operator's latest state, named the same way.
QString operatorsLatestStatePath();

struct Checkpoint {
  QString path;
  QDateTime time;
  std::string caller;  // the surface's stored name: "tcp", "http", "osc", "remote"
};
// Every checkpoint, newest first, once those asked for are written; with
// `waitForWriter` false, those written by now, without waiting for the
// writer (one being written comes in once it is: WaybackStore::
// listingRevision), as a window the operator looks at lists them.
std::vector<Checkpoint> listCheckpoints(bool waitForWriter = true);
// Whether `path` names a checkpoint (listCheckpoints' paths).
bool isCheckpointPath(const QString& path);
// The document a checkpoint holds, nullopt when it cannot be read whole: a
// part missing or damaged makes the checkpoint unreadable, never another
// show. Waits for the checkpoints asked for when `path` names one the
// store has not kept yet.
std::optional<nlohmann::json> checkpointDocument(const QString& path);
// The same as text, empty when unreadable.
QByteArray checkpointText(const QString& path);
// The bytes the checkpoints' store takes on disk, shared parts once, and
// the bytes it wrote since it was opened.
std::int64_t checkpointStoreBytes();
std::int64_t checkpointStoreWritten();
// The checkpoint record of a document, nullopt for any other document.
std::optional<Checkpoint> checkpointOf(const nlohmann::json& document);
// The settings a checkpoint holds, with its secrets back from the
// credential store (GUI thread only); nullopt when it holds none.
std::optional<AppSettings> checkpointSettings(const nlohmann::json& document);

// The reason a remote caller's change is refused when keeping it would
// give up one of the operator's recent states to the checkpoints' byte
// bound: what fills the bound, the `keptBytes` the way back never gives up
// for a remote change (the operator's recent states with the rest it always
// keeps), and the `changeBytes` the change would bring beside them. Of
// `keptBytes`, what remote callers made is named: the macros they recorded
// or imported, and the `remoteRowBytes` of rows they made.
// `whose` says whose those bytes are, as the ledger counts them
// (WaybackLedger::whose); `brings`, when given, what `changeBytes` are
// ("with the rows the show's data sources would load").
QString checkpointBoundReason(std::int64_t keptBytes, std::int64_t changeBytes,
                              std::int64_t remoteRowBytes = 0, const QString& whose = {},
                              const QString& brings = {});
// A remote caller's change of the settings just made them `settings`:
// empty when what it made (the long documents and items of them it
// rewrote, marked as the caller's) keeps within the caller's share of the
// bound and beside the states a remote change never gives up; else the
// reason of its refusal, naming whose bytes fill the bound. GUI thread.
QString remoteSettingsRefusal(const AppSettings& settings);
// Before a remote caller's change of the settings runs: empty unless that
// caller's bytes fill its share of the bound already; else the words a
// refusal would give. Such a change runs on a copy of the settings before
// it and is weighed once it ran (app/wayback/kept_before.h). GUI thread.
QString remoteSettingsShareRefusal();
// `maker` (waybackMakerNow, app/wayback/ledger.h) is about to change the
// settings: when another changed them since they were last cut, they are
// cut now, what that one made marked as its own. GUI thread.
void settingsChangeComing(const std::string& maker);
// The settings were changed by `maker` (empty: the operator): the long
// documents and items the next cut of them makes are that maker's
// (nobody's for kWaybackNobody). GUI thread.
void noteSettingsChangedBy(const std::string& maker);
// For a remote caller's open, before the show it opens is installed: empty
// when keeping that show (its parts as `prepared` made them, which the
// Last Preset's state and the operator's next latest state will name)
// gives up none of the operator's recent states; else the reason, as
// checkpointBoundReason gives it, with the parts of that show the way back
// lacks in `lacking` when given (app/wayback/refused_opens.h). GUI thread.
QString openBoundRefusal(const WaybackPrepared& prepared,
                         std::vector<std::pair<std::string, std::int64_t>>* lacking = nullptr);

// For a remote caller's import before it is installed: empty when a
// change that brings at least `incoming` bytes the store lacks may be
// kept beside the operator's recent states, else the reason, as
// boundRefusal gives it. Weighs the checkpoint due with it, not the show
// the import would make. GUI thread.
QString incomingBoundRefusal(std::int64_t incoming);

// A remote caller's light change whose bytes are not known before it ran
// is counted on a thread of its own, which holds a copy of what it made
// (a long list's input, a MiB) until it is counted: the copies waiting
// there hold at most kCountingHeldBytes, as the bound on what each brings
// weighs them; a change past it is counted in its own turn, on the GUI
// thread. The account takes a count that is not in yet itself when it is
// asked for one, and the change's copy goes then. The bytes held now:
inline constexpr std::int64_t kCountingHeldBytes = std::int64_t{16} << 20;
std::int64_t countingHeldBytes();
// Tests: another bound for the copies waiting to be counted, and the
// counting thread held back (true) until let go.
void setCountingBound(std::int64_t bytes);
void holdCounting(bool held);

// Tests: another byte bound, another span of the operator's recent states,
// another wait for room among the copies, another pace of the latest
// state's writes (zero: the program's), and forgetting that the operator
// acted.
void setCheckpointBytes(std::int64_t bytes);
void setOperatorsRecentWindow(std::chrono::seconds window);
// Tests: how often keepUnkeptWork gives the writer the operator's work.
void setKeepUnkeptEvery(std::chrono::milliseconds every);
void setCheckpointRoomWait(std::chrono::milliseconds wait);
void setLatestStatePace(std::chrono::milliseconds every);
// Tests: the background check's pace for the store opened next (zero: the
// program's, kWaybackCheckPerMinute a minute).
void setWaybackCheckPace(std::chrono::milliseconds every, std::chrono::milliseconds budget);
void resetCheckpoints();

}  // namespace brv
