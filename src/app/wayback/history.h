// The preset history: dated versions of the production. A version is a
// state of the way back's store of shared parts in the data folder
// (app/wayback/wayback_store.h, beside the operator's checkpoints) whose record
// says why it was written, the preset name and path of that moment and
// whose it is: it writes only the parts not in the store already, so its
// cost follows what changed since the last version rather than the show's
// size. Versions earlier builds wrote as whole preset files in the data
// folder's "history" folder (one sub-folder per preset name) stay listed,
// restorable and counted with the others. A version reads back as a
// complete preset document with its "history" record, so it opens as an
// ordinary preset.
//
// Versions are written automatically while the production changes, after a
// save, on request and before a restore; the newest `keep` of a preset name
// stay, counted apart for the operator's versions and those of remote
// callers, so that no number of a remote caller's versions prunes the
// operator's. A version is the operator's when the operator asked for it,
// or when it holds an edit of the operator's that no earlier operator's
// version holds; a remote caller's PresetSnapshot, and a version of remote
// callers' edits only, is the remote callers'.
//
// The versions of all preset names together are bounded in bytes, counted
// as the store counts them (each shared part once): past the bound the
// remote callers' versions go first, oldest first, then the operator's,
// each with a line in the log that names it; the operator's newest version
// stays. A remote caller's version is not written where it would leave less
// free on the disk than the floor remote callers' writes leave
// (app/remote_disk_room.h); the operator's is, the remote callers' versions
// being given up first to make room for it.
//
// The GUI thread takes only the parts that changed since the way back's last
// take (app/wayback/show_parts.h): the history shares one set of parts with the
// checkpoints, the operator's latest state and the Last Preset's state
// (takeWaybackShow), so a version after a checkpoint of the same show
// copies nothing. The change test (a digest of the parts, each
// part's taken once) and the writing run on a background writer. Secrets
// are kept in the credential store under references of the version's own.
//
// The preset history module (workspace/history/history_module.h) runs the
// one HistoryStore, in its namespace; the Preset History window lists,
// reads and restores versions through it.
#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/autosave.h"
#include "app/wayback/room.h"
#include "app/wayback/show_parts.h"

namespace brv {

class LaterAnswer;
struct ProductionState;

struct Version {
  QString path;         // absolute path of the file
  QString preset;       // its sub-folder
  QString note;         // empty until read
  QDateTime time;       // from the file name, else the file's modification time
  int inputs = 0;       // 0 until read
  bool remote = false;  // a remote caller's, from the file name
  // The operator's work kept before a remote caller's change
  // (app/wayback/checkpoint.h), with the caller's surface once read.
  bool checkpoint = false;
  std::string caller;
  // Of the states listed with the checkpoints: the operator's latest
  // state, or the Last Preset's state the timed autosave keeps (which
  // holds the show alone, no settings), once read; the Last Preset's is
  // known from the listing too.
  bool latest = false;
  bool lastPreset = false;
  // A state of the way back's store rather than a file of its own.
  bool stored = false;
  // For a state of the store: what of it cannot be read back, as the
  // store found it (WaybackStore::State::damaged); empty while it reads
  // whole.
  std::vector<std::string> damaged;
};

// Whose a version is asked to be: the operator's, a remote caller's, or
// the operator's only when it holds an edit of the operator's that the
// operator's last version lacks.
enum class VersionAuthor { Operator, RemoteCaller, ByEdits };

struct HistorySettings {
  bool enabled = true;
  int minutes = 5;  // 1..120
  int keep = 60;    // 5..1000
};

HistorySettings historySettingsFrom(const nlohmann::json& blob);
HistorySettings historySettings();
void saveHistorySettings(const HistorySettings& settings);

// The data folder's "history".
QString historyRoot();
// A preset name as a folder name: letters, digits, " ", "-" and "_" kept
// (other characters "_"), trimmed, "Untitled" when empty, 80 UTF-16 units.
QString safeFolderName(const QString& presetName);
// A note as a version keeps it: control characters dropped, 100 characters.
std::string safeNote(const std::string& note);
// The 20-byte SHA-1 of the production whole, the play states, positions,
// errors, T-bar and unsaved flag left out.
QByteArray productionDigest(const ProductionState& production);
// The same, taking a copy the caller no longer needs instead of copying it.
QByteArray productionDigest(ProductionState&& production);
// The time a version's file name (or, failing that, its file) gives.
QDateTime versionTime(const QString& path);

// Fills the note and input count; the parsed document when asked. False
// when the file cannot be read, is not JSON, or its "history" or note has
// the wrong type; for a version of the store, when its manifest is gone or,
// with the document asked for, a part of it is missing or damaged.
bool readVersion(Version& version, nlohmann::json* document = nullptr);
// A complete preset document: an object whose "state" is an object.
bool isPresetDocument(const nlohmann::json& document);
// The preset file of a version: a file version's own; for a version of the
// store its whole document, written (once) as the file an earlier build
// would have written in the history folder, where it opens as an ordinary
// preset and goes with the version. Empty when it cannot be read or
// written (`why`).
QString versionPresetFile(const Version& version, QString* why = nullptr);
// Every version of every preset (in the store and in files), every
// checkpoint with the operator's latest state, and this instance's Last
// Preset's state, newest first. With `waitForWriter` false, the checkpoints
// written by now, without waiting for the writer (listCheckpoints).
std::vector<Version> listVersions(bool waitForWriter = true);

// Remote callers' versions that wait for the writer or are being written,
// past which another remote caller's version is refused with kHistoryBusy,
// so that remote callers never pile up parts of a show in memory faster
// than the writer writes them. Nothing waits for the writer to take a
// version's parts: they cost what changed since the last version, and the
// operator's are taken whatever the writer holds, so that none is lost.
inline constexpr int kHistoryHeldCopies = 2;
inline constexpr const char* kHistoryBusy =
    "Busy: earlier versions of the show are still being written; this one was not kept, "
    "sending it again is safe";

// The longest the GUI thread waits for the writer when a call asks for a
// version and its answer (saveVersionNow).
inline constexpr std::chrono::milliseconds kHistoryWaitBound{2000};
// For tests: the bound from now on.
void setHistoryWaitBound(std::chrono::milliseconds bound);
// The answer of a version still being written when its caller's wait ended.
inline constexpr const char* kHistoryUnderWay =
    "Not completed yet: the version of the show is taken and still being written; the Preset "
    "History lists it once it is, and the log says if it fails";

// The bytes the versions of all preset names may take on disk together,
// each part of the store counted once.
inline constexpr std::int64_t kHistoryBytes = 1ll << 30;
// Tests: another bound.
void setHistoryBytes(std::int64_t bytes);

class HistoryStore {
 public:
  explicit HistoryStore(std::unique_ptr<BackgroundWriter> writer = makeThreadWriter());
  ~HistoryStore();

  // Writes a version of the current production unless it equals the last
  // one of its author written or loaded (always with `force`). `done`
  // comes on the GUI thread with whether the file was written (true also
  // when nothing needed writing) and the failure's reason (kHistoryBusy for
  // a remote caller's while kHistoryHeldCopies of theirs are held).
  void saveVersion(const std::string& note, bool force,
                   VersionAuthor author = VersionAuthor::Operator,
                   std::function<void(bool ok, const QString& reason)> done = {});
  // The same, waiting for the write at most kHistoryWaitBound; a failure
  // is thrown as ApiError. Past the bound the version, taken already, is
  // left to the writer: a remote caller's call is told kHistoryUnderWay,
  // the operator's returns, and the log says so.
  void saveVersionNow(const std::string& note, bool force,
                      VersionAuthor author = VersionAuthor::Operator);
  // The same for a caller that waits for `answer` off the GUI thread
  // (app/later_answer.h): it comes when the version is written, or past
  // laterAnswerBound() as kHistoryUnderWay.
  void saveVersionAnswering(const std::string& note, bool force, VersionAuthor author,
                            std::shared_ptr<LaterAnswer> answer);
  // The production just installed becomes the reference of the change test:
  // a version of it is not written while the store's edits stand as they
  // were. Nothing of it is copied.
  void setReference(const ProductionState& production);
  // The digest of the operator's last version; empty after an install.
  QByteArray lastDigest() const;
  // Blocks until every write given so far has run.
  void waitIdle() { writer_->waitIdle(); }
  // Calls `done` on the GUI thread once what the writer was given so far is
  // written.
  void whenWritten(std::function<void()> done) {
    writer_->submit([] { return true; }, [done = std::move(done)](bool) { done(); });
  }
  // The productions in parts the writer holds now, all and remote
  // callers'.
  int heldCopies() const;
  int heldRemoteCopies() const;
  // The bytes a version before a remote caller's change of this kind would
  // take, as the last one written did; empty when none would be written (a
  // remote open over a show unchanged since its last version or install).
  // GUI thread (app/wayback/room.h).
  std::optional<std::uint64_t> bytesBefore(WayBackChange change) const;

  // The automatic check, every 15 s: a version when enabled, the interval
  // has passed since the last check and the production changed.
  void autoCheck(std::int64_t nowMs);
  void setLastAutoCheck(std::int64_t ms) { lastAutoCheck_ = ms; }
  // A change of the production: a "Saved" version after the unsaved flag
  // went off on a production with a preset file.
  void onProductionChanged();
  void onLoaded();
  // A remote caller's open is about to replace the production: a version
  // of it, unless its author's last version holds it already or nothing
  // was edited since it was installed.
  void onRemoteOpening();

  // Installs the version without asking; throws with a message. A
  // checkpoint brings back the settings it kept as well. The Preset
  // History asks the operator first (workspace/history/history_restore.h).
  void restoreNow(const Version& version);

 private:
  struct Shared {
    std::mutex mutex;
    QByteArray lastDigest[2];     // the operator's, the remote callers'
    int copies = 0;               // taken for the writer and not yet freed
    int remoteCopies = 0;         // of those, remote callers' versions
    std::uint64_t lastBytes = 0;  // written by the last version
    // The store's edit revision of the production on air when its digest
    // was last taken (a version asked for, the reference): a remote open
    // needs no version while it stands. GUI thread.
    std::optional<std::uint64_t> digestRevision;
    // The writer's: each input's share of the digest, kept while its part
    // lives, so that only the inputs that changed are serialised for it.
    std::map<const WaybackInput*, std::pair<std::weak_ptr<const WaybackInput>, QByteArray>>
        inputDigests;
  };
  // The parts of the production on air for the writer, counted while they
  // live.
  std::shared_ptr<WaybackShow> showForWriter(bool remote);
  // Whether a version asked for by `author` is a remote caller's; the
  // operator's moves the revision its edits are counted from.
  bool authorIsRemote(VersionAuthor author);
  // Writes a version of `show`, a production of the preset `presetName`.
  void submitVersion(std::shared_ptr<WaybackShow> show, const std::string& presetName,
                     const std::string& note, bool force, bool remote,
                     std::function<void(bool ok, const QString&)> done);
  std::shared_ptr<Shared> shared_ = std::make_shared<Shared>();
  std::int64_t lastAutoCheck_ = 0;
  bool wasUnsaved_ = false;
  // The store's operatorEditRevision when the operator's last version was
  // asked for: a later one holds edits of the operator's.
  std::uint64_t operatorRevision_ = 0;
  // The store's edit revision of the production installed last, while it
  // is the reference.
  std::optional<std::uint64_t> referenceRevision_;
  // The digest of `production` is being taken: when it is the one on air,
  // its edit revision is noted.
  void noteDigestOf(const ProductionState& production);
  std::unique_ptr<BackgroundWriter> writer_;
};

// The module's store, or null while the module is not running.
HistoryStore* historyStore();
void setHistoryStore(HistoryStore* store);

}  // namespace brv
