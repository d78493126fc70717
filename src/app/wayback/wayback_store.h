// The store of the way back: the operator's kept states as a journal of
// shared parts in a folder of the data folder. Each part is a JSON text
// named by the SHA-256 of its bytes and written once ("parts/ab/abcd…");
// a kept state is a small manifest ("states/<stamp>.json") that names its
// parts: the show's record without its inputs and module blobs, one part
// per input, one per blob, and a long list inside a blob (a rundown's rows)
// in chunks of rows. A state that differs from the last in one input or one
// row writes that part and its manifest only.
//
// Reading a state back puts the document together from its parts and
// checks every part against its name: a part missing or changed on disk
// makes the state unreadable, never a different show.
//
// What the store trusts it checks. It keeps, per part, the size,
// modification time, inode and change time the file had once written (app/
// wayback/part_index.h). A part is taken as held only while its file
// still shows them; a writer putting a part whose file is missing, or
// whose file differs and does not hash to its name, writes it again, so
// the next state that names it heals every older one that does. A commit
// checks each part its state names the same way (a stat each, no read)
// and writes the manifest only when all check out, then reads the
// manifest back: a state is reported kept only once it would read whole.
// At open every part a state names is looked at (present, and the size
// the index gives), the parts that differ in time or that the index
// lacks are hashed in the background first, and a pass in the background
// hashes every part within a bound of time per minute, catching a change
// that kept the size and time, and is woken after a commit for the parts
// it names that it has not hashed within its round; a part it finds
// changed is written again from the show in memory (setRewriter). States naming a part found
// missing or changed are listed in the log and say what of them cannot be read (State::damaged). A
// kill can leave a manifest of zero bytes (a name reserved for a checkpoint still being written)
// and parts no manifest names yet: the program's open of its store removes both (tidy).
//
// The bytes counted are those on disk: each part once, however many states
// name it, and the manifests. A part no state names any more is removed
// with the state that named it last, or once the writers at work when that
// state went are done (WaybackStore::Writing).
//
// Besides the checkpoints the store keeps the preset history's versions:
// states whose record says so ("kind": "history", with the version's note,
// preset name and path, author and time). They read back as a version's
// preset document (its "history" record in place of a checkpoint's), are
// given up only by the history's own bound and never by the checkpoints'.
//
// Several instances on one data folder share the folder, each keeping its
// own states in it (app/startup/instance_slot.h): before a part is removed
// the manifests another process wrote, replaced or removed since this
// store last saw them are read again, so a part another instance's state
// names stays, and no part is removed while another process is between
// its parts and its manifest (a lock on "writers.lock" in the folder, held
// shared while a Writing scope lives and taken alone to remove parts).
//
// Any thread: every call takes the store's lock, and no file is written,
// removed or opened for writing while it is held (a part, a manifest and
// its read-back, the index, a probe, the removal of the parts and
// manifests that go, the writers' lock file), so that a reader of the
// store (the GUI thread weighing a change) never waits for the disk's
// writes. What goes is decided under the lock and removed after it is
// let go, by the thread whose call gave it up.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "app/wayback/ledger.h"
#include "app/wayback/part_index.h"
#include "app/wayback/wayback_store_files.h"

namespace brv {

// A list longer than this many rows is kept in chunks of rows, about this
// many each. A chunk ends after a row whose hash meets a condition (one row
// in kWaybackChunkRows - kWaybackChunkMinRows does), once it holds at least
// kWaybackChunkMinRows and at the latest at kWaybackChunkMaxRows: where the
// chunks end depends on the rows around each end, not on the rows before
// them, so a row inserted or removed changes the chunk it falls in and
// leaves the chunks after it as they were.
inline constexpr std::size_t kWaybackChunkRows = 128;
inline constexpr std::size_t kWaybackChunkMinRows = 32;
inline constexpr std::size_t kWaybackChunkMaxRows = 512;

// The background check of the parts hashes at most about this long in
// each minute (a part begun is hashed whole; the next minute's share is
// shorter by what it ran over).
inline constexpr std::chrono::milliseconds kWaybackCheckPerMinute{1000};

// Who made a version of the preset history, as its record's "author"
// keeps it: a remote caller's, whichever caller it was, or the operator's.
inline constexpr const char* kHistoryByRemote = "remote";
inline constexpr const char* kHistoryByOperator = "operator";

class WaybackTally;

class WaybackStore {
 public:
  // A kept state as the store knows it.
  struct State {
    QString name;  // the manifest's file name without ".json"
    bool afterOperatorAct = true;
    // The operator's latest state: replaced by the next, never given up.
    bool latest = false;
    std::string presetName;
    std::string time;
    std::int64_t manifestBytes = 0;
    std::vector<std::string> parts;
    std::vector<std::string> secrets;
    // A version of the preset history, a remote caller's when `remote`.
    bool history = false;
    bool remote = false;
    std::string note;
    std::string presetPath;
    std::size_t inputs = 0;  // the inputs it names
    // The slot of the instance that kept it (app/startup/instance_slot.h);
    // 1 for a state whose record names none.
    int slot = 1;
    // What of it cannot be read back, one entry per part that is missing
    // or changed on disk ("input 3 is missing", "the settings changed on
    // disk"): empty while it reads whole. A part written again makes it
    // whole again.
    std::vector<std::string> damaged;
    // Where each part sits in the manifest, to say which is damaged: a
    // part for the settings, and each module blob's name, whether it has
    // a part of its own and its chunks of rows.
    struct Blob {
      std::string name;
      bool whole = false;
      std::size_t chunks = 0;
    };
    bool settings = false;
    std::size_t settingsDocuments = 0;  // the settings' large documents' parts
    // Each item of the rest's long lists, as the manifest lists them: its
    // list's member ("dataSources", "playLists") and how many parts it has.
    std::vector<std::pair<std::string, std::size_t>> restItems;
    // For each item, how many parts each of its entries has (its head one,
    // a table's rows one, or as many as its chunks).
    std::vector<std::vector<std::size_t>> restShapes;
    // Whether its record is a part apart from the rest's lists (a manifest
    // with kWaybackRestLists), the show it is of (its identity's text) and
    // each input's key as its labels give it (empty where none is known).
    bool restListed = false;
    std::string show;
    std::vector<std::string> inputKeys;
    std::vector<Blob> blobs;
    // The chunks of rows remote callers made rows of, by part: how many
    // of how many rows (app/wayback/remote_rows.h).
    std::map<std::string, std::pair<std::int64_t, std::int64_t>> remoteRows;
    // The parts of it remote callers brought, by part, as its manifest
    // says (app/wayback/ledger.h).
    std::map<std::string, WaybackCaller> brought;
    // The parts of it a data source loaded of itself, whoever's account
    // they are on: they give way as nobody's do.
    std::set<std::string> loaded;
    // Each thing of it with versions of its own (the show's record, an
    // input, an item of the rest's lists) by its key, and where its parts
    // lie among `parts`, sorted by key: worked out under the store's lock
    // at the first weighing that asks.
    struct Thing {
      std::string key;
      std::size_t at = 0;
      std::size_t n = 0;
    };
    mutable std::optional<std::vector<Thing>> things;
    // Whether the account kept from change to change counts it among the
    // states a remote change never gives up (app/wayback/tally.h).
    mutable bool tallyKept = false;
  };

  // While one lives, the parts no state names are kept: a writer holds one
  // from before it puts (or finds held) the parts of a state until it has
  // committed it, so that neither another writer's removal of a state nor
  // keepWithin takes away a part it is about to name. When the last one
  // ends, every part no state names is removed: those of a write that
  // failed, and those only a state given up meanwhile named.
  class Writing {
   public:
    explicit Writing(WaybackStore& store);
    ~Writing();
    Writing(const Writing&) = delete;
    Writing& operator=(const Writing&) = delete;

   private:
    WaybackStore& store_;
  };

  // The store in `folder`, read from what is on disk and checked: every
  // part a state names present and of the size written. It changes
  // nothing on disk: another handle on the folder may be at work.
  explicit WaybackStore(QString folder);
  ~WaybackStore();
  // For the program's own store, once opened: removes what a stop left
  // (manifests of zero bytes or that do not read, parts no state names,
  // the new files of writes cut short whose writers are gone), writes the
  // index whole again and lists in the log the states that
  // cannot be read whole.
  void tidy();
  WaybackStore(const WaybackStore&) = delete;
  WaybackStore& operator=(const WaybackStore&) = delete;

  const QString& folder() const { return folder_; }
  QString statesFolder() const { return folder_ + "/states"; }

  // Whether the part `hash` is on disk as it was written: known, not found
  // damaged, and its file of the size, time and inode written (a stat).
  bool holds(const std::string& hash) const;
  // Whether the store wrote the part `hash` and has not found it damaged,
  // from memory alone: for judging on the GUI thread what keeping a show
  // would cost, where a stat per part would cost more than the judgement
  // (the writer's put looks at the file, and writes a part that is gone).
  bool knows(const std::string& hash) const;
  // Of `hashes`, the indices of those whose bytes the store does not
  // count (as operatorsGivenUp counts them: by what it wrote, unchecked),
  // under one lock.
  std::vector<std::size_t> uncounted(const std::vector<std::string>& hashes) const;
  // Writes `bytes` as a part unless the store holds it; returns its name,
  // empty when it could not be written (`why` says why). A part whose file
  // is missing, or differs from what was written and does not hold these
  // bytes, is written again. A writer puts and commits inside a Writing
  // scope.
  std::string put(const QByteArray& bytes, QString* why = nullptr);
  // Writes the manifest of the state `name`: "record", "rest", "saved", "inputs",
  // "ext" and "secrets" as the checkpoints give them, and "settings" and
  // "settingsParts" where the settings' record and its large documents are
  // parts (app/wayback/settings_parts.h; read back into the record). Every part it names must have
  // been put, and is checked as holds() checks it (one whose file differs is hashed); the manifest
  // is read back once written. False, with `why`, when a part is not held or the manifest does not
  // read back: the state is not kept. A state of that name already kept is replaced: the credential
  // store items it alone named are added to `freedSecrets`.
  bool commit(const QString& name, const nlohmann::json& manifest, QString* why = nullptr,
              std::vector<std::string>* freedSecrets = nullptr);

  // errno's words for why the store's last write failed (a part, a
  // manifest, its read-back, or its folders not its own), empty once a
  // state was committed since.
  QString writeFault() const;
  // The same, but only for a write of a state (a part or a manifest) that
  // failed: a probe's failure alone leaves it empty. While it is not, the
  // store has lost a state it was given and keeps it lost until a state
  // is committed again. Any thread, without waiting for the lock.
  bool stateUnkept() const { return stateUnkept_.load(); }
  // Writes a small file in the states' and the parts' folders as a commit
  // writes a manifest (a new file, put in place, read back) and removes
  // it: empty when all of that works, else errno's words for what failed
  // (noted as the store's write fault).
  QString probeWrites();
  // The store's last word on whether it writes, when it came within
  // `within`: empty when its last probe or state written worked, else
  // errno's words for the last that failed; nullopt when none came so
  // lately (or a test's fault was set since: storeFileFaultsSet). Any
  // thread; nothing is written or read.
  std::optional<QString> lastVerdict(std::chrono::steady_clock::duration within) const;
  // Forgets the last word: the next question asks the disk again.
  void forgetVerdict();
  // `listener` is called (under the store's lock, from any thread) with
  // errno's words when a write fails after writes worked, and with nothing
  // once a state is committed after a failure; at once with the fault
  // there is (nothing when none).
  void setWriteFaultListener(std::function<void(const QString& cause)> listener);

  // Tests: `hook` is called with the manifest as each commit starts,
  // before the parts it names are looked at: a part removed there went
  // between its put and the commit.
  void setBeforeCommit(std::function<void(const nlohmann::json& manifest)> hook);

  // Whether every part `manifest` names is held (holds()).
  bool allNamedHeld(const nlohmann::json& manifest) const;

  // Hashes parts for about `budget`, going on where the last call ended
  // (first those queued: the parts of the newest states kept that were not
  // hashed within the pace's round, newest first, and those an open could
  // not vouch for); with `onlyQueued`, those alone. A part that does not
  // hash to its name is taken as damaged until a writer puts it again, and
  // is written again at once when the rewriter has its bytes; one that
  // could not be read (no descriptor left, the disk failing the read, the
  // file gone from under its name meanwhile) damages nothing and is read
  // again by a later round. Returns the parts found damaged. Any thread;
  // the store's lock is not held while a part is read.
  std::size_t checkParts(std::chrono::milliseconds budget, bool onlyQueued = false);
  // Starts a thread that calls checkParts every `every` with `budget`,
  // the first at once when the open found parts it could not vouch for,
  // and in between for the parts a commit queued, within the same `budget`
  // per `every`; it ends with the store.
  void checkInBackground(std::chrono::milliseconds every = std::chrono::minutes(1),
                         std::chrono::milliseconds budget = kWaybackCheckPerMinute);
  // Where the bytes of a part found damaged come from to write it again:
  // the show in memory (app/wayback/held_parts.h); nullopt when it holds
  // none. Called on the checking thread, without the store's lock.
  void setRewriter(std::function<std::optional<QByteArray>(const std::string& hash)> rewriter);
  // The document of a kept state, nullopt when its manifest or any of its
  // parts is missing, damaged or not what its name says.
  std::optional<nlohmann::json> read(const QString& name) const;

  // A state that cannot be read whole, read with what it holds
  // (wayback_store_salvage.cpp): each part that is missing or damaged is taken
  // from the newest of `donors` (state names, newest first) that holds a
  // readable version of the same thing (the show's record, the input of
  // the same key, the same module's data: each of a state of the same show,
  // app/wayback/show_identity.h; the settings of any); else an input is
  // kept as a placeholder under its key and name, a module's rows that
  // cannot be read are left out, and each is named. Nullopt when the
  // manifest cannot be read or none of the show can.
  struct Salvaged {
    nlohmann::json document;
    std::vector<std::string> taken;    // "input 2 (Camera 2)": from another state
    std::vector<std::string> missing;  // "input 2 (Camera 2)": left out or a placeholder
  };
  std::optional<Salvaged> readWithWhatHolds(const QString& name,
                                            const std::vector<QString>& donors) const;

  // The kept states, oldest first, each saying what of it is damaged.
  std::vector<State> states() const;
  // Goes up each time a state is kept or given up here or seen come or go
  // from another process: a list of the states is current while it stands.
  // Taken without the lock.
  std::uint64_t listingRevision() const { return listing_.load(std::memory_order_relaxed); }
  // The kept state `name`, from its manifest alone (its parts unread; what
  // is damaged as far as the store knows).
  std::optional<State> state(const QString& name) const;
  // The bytes on disk: every part once, and the manifests (the index of
  // what was written, a line per part, is not counted).
  std::int64_t bytes() const;
  // The bytes on disk of the parts no state names: those a writer at work
  // put and has not committed yet, and those that go once it is done.
  std::int64_t unnamedBytes() const;
  // Whether a kept state names the credential store item `item`.
  bool namesSecret(const std::string& item) const;
  // The bytes this store wrote: parts and manifests.
  std::int64_t written() const;

  // Gives states up until the bytes are within `bound`; the preset
  // history's versions are neither counted nor given up. States that do
  // not hold the state after an operator's act (the show a start found,
  // which may hold a remote caller's changes) go first: those after the
  // operator's newest, then those before it, oldest first; then the
  // operator's, oldest first, each with a log line that names it. The
  // operator's latest state and the Last Preset's stay and count as none
  // of these.
  // The newest state and the newest after an operator's act are never
  // given up. Parts no state names (left by a write that failed or never
  // finished) go first unless a writer is at work (they go when it is
  // done) and never count. With `recent`, the operator's recent states
  // go only while the operator's own bytes do not fit in the bound
  // (WaybackLedger::mayGiveUpRecent): remote callers' bytes never cost
  // them, and the store stays over its bound meanwhile. Returns the
  // credential store items no kept state names any more; the operator's
  // states given up are added to `operatorsGivenUp`.
  struct Recent;
  std::vector<std::string> keepWithin(std::int64_t bound,
                                      std::vector<State>* operatorsGivenUp = nullptr,
                                      const Recent* recent = nullptr);

  // Gives up what nobody made while the checkpoints take more than
  // `bound`: in an older checkpoint, a thing that only nobody made there
  // and in the next newer checkpoint (the show's record, an input, a data
  // source whatever its number of tables or rows, a play list: a data
  // source reloading, a play list stepping, a clock) takes the next newer
  // checkpoint's version, so the state keeps everything the operator and
  // remote callers made in it and shows the thing as nobody made it a
  // moment later. The newest four checkpoints keep their own versions while
  // an older one's can go; of the rest, the version named by the fewest
  // states goes first, the oldest of those first; the plan is made once,
  // and each manifest it changes is written once, with one log line for
  // all. No state is given up; the names of those written again are added
  // to `thinned`, and their number returned. Writer threads; takes the
  // store's lock only between its writes. `between` runs before each
  // manifest is written again, and every few hundred checkpoints the plan
  // walks, outside the lock (the writer lets the program's own writes
  // given meanwhile go there); a plan whose states changed meanwhile
  // starts again.
  // Before that, each remote caller whose bytes pass its share of `bound`
  // gives way the older rows its data sources loaded (those whose address
  // it chose) the same way, whatever room the store has, until it is
  // within its share or none of them can go (the newest checkpoint's).
  std::size_t giveUpNobodys(std::int64_t bound, std::vector<QString>* thinned = nullptr,
                            const std::function<void()>& between = {});

  // A state about to be kept, as operatorsGivenUp weighs it: the parts it
  // would name, each with the bytes it takes (those the store holds count
  // as the store has them), and the bytes of its manifest. A checkpoint
  // comes as the newest state; any other (a show about to be the Last
  // Preset's or the operator's latest state) is never given up.
  struct Coming {
    std::vector<std::pair<std::string, std::int64_t>> parts;
    std::int64_t manifestBytes = 0;
    bool checkpoint = false;
    bool afterOperatorAct = true;
  };
  // How many of the operator's states keepWithin(bound) would give up,
  // in its order, were `coming` kept beside the states kept now. Nothing
  // is given up or written.
  std::size_t operatorsGivenUp(const std::vector<Coming>& coming, std::int64_t bound) const;

  // The operator's recent work: the newest `newest` of the operator's
  // states (checkpoints after an operator's act) and every one whose time
  // is `since` or later. A state to come is recent.
  struct Recent {
    std::size_t newest = 0;
    std::string since;  // UTC, as a state's time is written ("…T…Z")
  };
  // What keepWithin(bound) would give up, in its order, were `coming` kept
  // beside the states kept now: how many of the operator's states, how
  // many of them recent, and, when a recent one is given up, the bytes the
  // states it never gives up for a remote caller's change take (the
  // recent ones, the newest, the operator's latest and the Last Preset's
  // states and a checkpoint to come, each part once). Nothing is given up
  // or written.
  struct Weighing {
    std::size_t operatorsGivenUp = 0;
    std::size_t recentGivenUp = 0;
    std::int64_t keptBytes = 0;
    // Of keptBytes, those of rows remote callers made, each chunk's
    // bytes shared out by its rows.
    std::int64_t remoteRowBytes = 0;
  };
  Weighing weigh(const std::vector<Coming>& coming, std::int64_t bound, const Recent& recent) const;
  // The ledger's account of the states kept now (app/wayback/ledger.h),
  // those a remote change never gives up as `recent` says. Counted again
  // once a state was kept or given up, else at most every few seconds (a
  // state that stopped being recent meanwhile still counts as kept).
  WaybackAccounts accounts(const Recent& recent) const;

  // The bytes on disk of the states `which` picks: the parts they name,
  // each once, and their manifests.
  std::int64_t bytesOf(const std::function<bool(const State&)>& which) const;
  // Gives up the state `name` and the parts no other state names (those at
  // once, or when the writers at work are done); false
  // when no such state is kept. The credential store items no kept state
  // names any more are added to `freedSecrets`.
  bool remove(const QString& name, std::vector<std::string>* freedSecrets = nullptr);

  // The parts a manifest names.
  static std::vector<std::string> partsOf(const nlohmann::json& manifest);

  // Whether every count of the account is checked against a whole count
  // of the states (for tests): each difference is logged and counted.
  static void setCountsChecked(bool checked);
  static std::uint64_t countsDiffering();
  // How many whole counts of the account this store made.
  std::uint64_t wholeCounts() const;

 private:
  QString partPath(const std::string& hash) const;
  // Without the lock: removes the manifests of the states given up, and,
  // when no writer of any process is between its parts and its manifest,
  // the parts no state names (after reading again the manifests other
  // processes wrote): looked for only among those no state may name
  // (unnamed_), and only when there are some, a state was given up or a
  // second has passed. Called as each call that gives states up, and the
  // last Writing scope, ends.
  void removeGone();
  // Runs removeGone when it goes: declared before a call's lock, so that
  // the removal comes once the lock is let go.
  struct RemovesAfter {
    WaybackStore& store;
    ~RemovesAfter() { store.removeGone(); }
  };
  void drop(std::size_t index, std::vector<std::string>& freedSecrets, bool removeManifest = true);
  // The bytes of the checkpoints (all states but the history's versions),
  // each part once, and their manifests. Under lock_.
  std::int64_t checkpointsBytes() const;
  std::int64_t checkpointsBytesWhole() const;
  std::optional<QByteArray> readPart(const std::string& hash) const;
  // The manifest of the state `name` as it is on disk.
  std::optional<nlohmann::json> manifestOf(const QString& name) const;
  // Under the lock: the document `manifest` names, each part taken from
  // `read` where it holds it, else from its file; nullopt when a part
  // cannot be read.
  std::optional<nlohmann::json> documentOf(const nlohmann::json& manifest,
                                           const std::map<std::string, nlohmann::json>& read) const;
  // The sharing of the folder with other processes (wayback_store_shared.cpp),
  // under the lock. A manifest as this store last saw it on disk.
  struct ManifestSeen {
    std::uint64_t inode = 0;
    std::int64_t size = 0;
    std::int64_t modifiedNs = 0;
    bool operator==(const ManifestSeen&) const = default;
  };
  std::optional<ManifestSeen> manifestSeen(const QString& name) const;
  // The state a manifest read from disk names; nullopt when it is no
  // manifest of the way back's.
  static std::optional<State> stateOfManifest(const QString& name, const QString& path,
                                              std::int64_t bytes);
  // The manifests the states folder holds, each with what it is on disk,
  // walked without the store's lock; nullopt when the folder cannot be
  // read.
  using Listing = std::vector<std::pair<QString, ManifestSeen>>;
  std::optional<Listing> listManifests() const;
  // Reads again the manifests other processes wrote, replaced or removed
  // since they were seen, and counts the parts and items they name; the
  // parts no state names any more because of them are added to `unnamed`.
  // Of `listing` when given (listed while no writer of any process was at
  // work), else of the folder as it is now.
  void rereadOtherWriters(std::vector<std::string>* unnamed = nullptr,
                          const std::optional<Listing>* listing = nullptr);
  // Under the lock: `state`'s parts and items count once less; the parts
  // no state names any more are added to `unnamed`.
  void forgetNames(const State& state, std::vector<std::string>* unnamed);
  // Holds or lets go the folder's writers' lock, shared (under holdLock_,
  // never under lock_: a removal of another process, or of this one,
  // holds it alone meanwhile).
  void holdWriters(bool hold);

  // Why a part cannot be read: its file is gone, or holds other bytes.
  enum class Harm { Missing, Changed };
  // Under the lock: the file of `hash` checked as holds() checks it.
  bool stampHolds(const std::string& hash) const;
  // Under the lock: whether the part `hash` of the state about to be
  // committed is on disk as written; a file that differs is hashed.
  bool checkNamed(const std::string& hash, QString* why);
  // Under the lock: the part `hash` was written as `bytes` now.
  void noteWritten(const std::string& hash, std::int64_t bytes);
  // Under the lock: the file of `hash` is as `stamp` says and holds its
  // bytes; the index learns it (queueIndex).
  void restamp(const std::string& hash, const DiskStamp& stamp);
  // Under the lock: a line of the index to write, or the whole index once
  // it holds many lines of parts gone since.
  void queueIndex(const std::string& hash, const DiskStamp& stamp);
  // Writes what was queued for the index, without the store's lock: the
  // index's writes hold no reader of the store. Any thread.
  void flushIndex();
  // Under the lock: the part `hash` was found missing or changed.
  void noteHarm(const std::string& hash, Harm harm) const;
  // Under the lock: `state`'s damaged list as the harmed parts give it.
  void fillDamaged(State& state) const;
  // Whether `file` is a manifest's name the store gives ("latest.json",
  // "20260501-100001-000-version.json"…).
  static bool ownManifestName(const QString& file);
  // Under the lock, at tidy: removes the temporary files of the store's own
  // writes that a stop cut short, whose writers cannot be at work on them
  // (wayback_store_leftovers.cpp).
  void removeLeftovers();
  // At open: the parts on disk against the index.
  void checkAtOpen();
  void forgetPart(const std::string& hash);
  // Ends the background check (the store is going).
  void stopChecking();
  // Under the lock: whether the store's folders are its own (no link);
  // else `error` says why.
  bool foldersOwn(StoreFileError* error);
  // Under the lock: a write failed (a state's, or a probe's), or a state
  // was committed.
  void noteWriteFault(const StoreFileError& error, bool probe = false);
  void noteWriteWorked();
  // Under the lock: the parts of a state just kept that were not hashed
  // within the check's round go first in its queue. Whether any did.
  bool queueForCheck(const std::vector<std::string>& parts);
  // Wakes the background check for what was queued (without the lock).
  void wakeChecker();
  // Writes the part `hash` again from the rewriter's bytes (without the
  // lock).
  void rewriteFromMemory(const std::string& hash);
  // Under the lock: the part's bytes were seen to hash to its name now.
  void noteHashed(const std::string& hash);

  // Under the lock: which of states_ a remote change never gives up, as
  // `recent` says (a history version: never counted).
  std::vector<char> keptForRemote(const Recent& recent) const;
  // Under the lock: the account of states_.
  WaybackAccounts countAccounts(const Recent& recent) const;
  // Under the lock: the parts nobody brought that giving way
  // (giveUpNobodys) frees when the bound needs room: each state naming one
  // is a checkpoint whose version of the thing holding it gives way to the
  // next newer checkpoint's. A version with no newer one to give way to (a
  // thing removed since, the newest checkpoint's) stays, and so do the
  // parts the operator's latest state, the Last Preset's or a version of
  // the history names. Worked out again once the states changed.
  const std::set<std::string>& givableNobodys() const;
  // The same worked out from every state, as the tally is checked against.
  std::set<std::string> givableWhole() const;
  // giveUpNobodys's giving way: to `bound`, or, with `loadedOf`, only the
  // rows loaded on that caller's account, to its share of `bound`.
  std::size_t giveWay(std::int64_t bound, const WaybackCaller* loadedOf,
                      std::vector<QString>* thinned, const std::function<void()>& between);
  // Under the lock: the account kept from change to change, in step with
  // states_ (counted whole when a change of them was not followed).
  WaybackTally& tally() const;
  // Under the lock: the account counted again, if it was ever asked for,
  // on the thread that changed the states (a writer), not at the next ask.
  void recount();

  QString folder_;
  mutable std::mutex lock_;
  // The states kept or given up so far, and the account last counted.
  std::uint64_t generation_ = 0;
  struct CountedAccounts {
    std::uint64_t generation = ~std::uint64_t{0};
    Recent recent;
    std::chrono::steady_clock::time_point at;
    WaybackAccounts accounts;
  };
  mutable CountedAccounts counted_;
  std::vector<State> states_;              // oldest first
  std::atomic<std::uint64_t> listing_{0};  // bumped with every change of states_
  std::map<std::string, std::int64_t> partBytes_;
  // What was written of each part on disk, and the parts found missing or
  // changed (those a state names, or whose file is still there).
  std::map<std::string, DiskStamp> stamps_;
  mutable std::map<std::string, Harm> harmed_;
  // The index file, written under indexLock_ (taken before lock_, never
  // while lock_ is held), from what restamp queued under lock_.
  WaybackPartIndex index_;
  std::mutex indexLock_;
  std::vector<std::pair<std::string, DiskStamp>> indexLines_;
  bool indexWhole_ = false;
  std::size_t indexAppended_ = 0;
  // Held by a probe of the folders' writes alone.
  std::mutex probeLock_;
  // Manifests found empty or unreadable at open (tidy removes them).
  QStringList emptyManifests_, unreadableManifests_;
  // The background check: where it goes on, the parts to hash first.
  std::string checkedUpTo_;
  std::vector<std::string> unvouched_;  // the queue, its back first
  std::set<std::string> queued_;        // what unvouched_ holds
  // Parts the open could not vouch for and no hash has since: a commit
  // naming one hashes it rather than trust its stat.
  std::set<std::string> openUnvouched_;
  // When each part's bytes were last seen to hash to its name (written,
  // compared or hashed).
  std::map<std::string, std::chrono::steady_clock::time_point> hashedAt_;
  std::chrono::steady_clock::duration checkEvery_ = std::chrono::minutes(1);
  std::function<std::optional<QByteArray>(const std::string&)> rewriter_;
  bool woken_ = false;  // under checkLock_
  std::atomic<bool> stopping_{false};
  std::mutex checkLock_;
  std::condition_variable checkWake_;
  std::thread checker_;
  // The account kept from change to change, in step with states_ while
  // tallyListing_ is listing_; while giving way writes states again
  // (tallyHeld_), each rewrite leaves it to one count after them all.
  mutable std::unique_ptr<WaybackTally> tally_;
  mutable std::uint64_t tallyListing_ = ~std::uint64_t{0};
  int tallyHeld_ = 0;
  std::map<std::string, int> partRefs_;
  // The parts no state may name (put and not named yet, or whose last
  // state went): all a removal has to look at once the manifests other
  // processes wrote are read again; when they last were, and whether a
  // state was given up since (the other processes' states may be all
  // that names a part it named).
  std::set<std::string> unnamed_;
  std::chrono::steady_clock::time_point reread_{};
  bool givenUp_ = false;
  std::map<std::string, int> secretRefs_;
  std::int64_t written_ = 0;
  int writing_ = 0;  // Writing scopes open
  std::map<QString, ManifestSeen> seen_;
  int writersLock_ = -1;  // "writers.lock", held shared while writing_ > 0
  // Taken by a Writing scope as it begins and ends, before lock_: the
  // first waits there, without lock_, for a removal holding the writers'
  // lock alone; the others wait for it to hold it shared.
  std::mutex holdLock_;
  // The removal of what goes (removeGone), one at a time, before lock_;
  // it holds "writers.lock" alone through its own descriptor while it
  // removes parts.
  std::mutex removalLock_;
  int removerLock_ = -1;
  // Manifests of states given up, to be removed, and those being removed:
  // no reading again takes them for another process's, and a commit of
  // the same name takes a queued one's place or waits for its removal.
  std::set<QString> manifestsDue_, manifestsGoing_;
  std::condition_variable manifestsGone_;
  std::function<void(const nlohmann::json&)> beforeCommit_;
  // Why the store's folders cannot be used (one is a link, or a file in
  // its place), from its open until they can be made.
  std::optional<StoreFileError> folderFault_;
  std::optional<StoreFileError> writeFault_;
  std::atomic<bool> stateUnkept_{false};
  // The last word on the store's writes (lastVerdict), under lock_.
  struct Verdict {
    QString cause;
    std::chrono::steady_clock::time_point at;
    std::uint64_t faults = 0;
  };
  std::optional<Verdict> verdict_;
  void noteVerdict(const QString& cause);
  std::function<void(const QString&)> onWriteFault_;
};

// A state's manifest name ordered as the checkpoints name them
// ("yyyyMMdd-hhmmss-zzz", then "-2", "-3"… for another in the same
// millisecond).
bool waybackNameBefore(const QString& a, const QString& b);

}  // namespace brv
