#include "app/wayback/checkpoint.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMetaObject>
#include <QRegularExpression>
#include <QTimer>
#include <QUuid>
#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <set>
#include <thread>
#include <unordered_set>
#include <utility>

#include "app/atomic_file.h"
#include "app/background_free.h"
#include "app/call_turns.h"
#include "app/credentials/credential_store.h"
#include "app/door_wait.h"
#include "app/edit_authors.h"
#include "app/gui_thread.h"
#include "app/later_answer.h"
#include "app/one_thread_pool.h"
#include "app/paths.h"
#include "app/preset_document.h"
#include "app/preset_secrets.h"
#include "app/presets.h"
#include "app/queued_call.h"
#include "app/remote_disk_room.h"
#include "app/settings_file.h"
#include "app/settings_secrets.h"
#include "app/startup/instance_slot.h"
#include "app/store.h"
#include "app/thread_handoff.h"
#include "app/wayback/given_up.h"
#include "app/wayback/held_parts.h"
#include "app/wayback/ledger.h"
#include "app/wayback/refused_opens.h"
#include "app/wayback/settings_parts.h"
#include "app/wayback/show_parts.h"
#include "app/wayback/wayback_store.h"
#include "app/wayback/wayback_store_files.h"
#include "app/wayback/write_ahead.h"
#include "app/wayback/write_problem.h"
#include "state/json_reader.h"
#include "state/normalise.h"

namespace brv {

namespace {

// The copies of the show made for the writer and not yet freed by it:
// those within kCheckpointCopies, and those the ends of remote callers'
// work took beyond them.
struct HeldCopies {
  std::mutex lock;
  std::condition_variable freed;
  int count = 0;
  int beyond = 0;
  std::chrono::milliseconds roomWait = kCheckpointRoomWait;
};

HeldCopies& heldCopies() {
  static HeldCopies copies;
  return copies;
}

// The RemoteWorkEnding scopes open now.
int& endingsOpen() {
  static int open = 0;
  return open;
}

int copiesBeyond() {
  HeldCopies& held = heldCopies();
  std::lock_guard lock(held.lock);
  return held.beyond;
}

// The show in parts for the writer, once fewer than kCheckpointCopies are
// held: a request beyond them waits until the writer has freed one, at most
// kCheckpointRoomWait, and then takes one of its own; one from the end of a
// remote caller's work takes one of its own at once.
std::shared_ptr<WaybackShow> showForWriter(ProductionState& production,
                                           CredentialStore& credentials);

// A checkpoint asked for and not yet written: the writer takes its copies
// when it starts on it, so that they are freed as soon as it is written.
struct PendingCheckpoint {
  std::mutex lock;
  std::shared_ptr<WaybackShow> show;
  std::shared_ptr<json> record;
};

// A call waiting for the checkpoints to be written, answered once.
struct CheckpointWaiter {
  std::function<void()> ready;
  void answer() {
    if (!ready) return;
    std::function<void()> once = std::move(ready);
    ready = nullptr;
    once();
  }
};

struct CheckpointState {
  // The operator's work has changed since the last checkpoint (the show
  // running at start-up is the operator's).
  bool operatorActed = true;
  // The operator acted since the start or the last checkpoint: false for
  // the show a start found, which may hold a remote caller's changes.
  bool actedSinceStart = false;
  bool writing = false;
  std::int64_t bytes = kCheckpointBytes;
  std::chrono::seconds recentWindow = kOperatorsRecentWindow;
  // Asked for and not yet written, oldest first.
  std::vector<std::shared_ptr<PendingCheckpoint>> pending;
  // The show of a checkpoint the writer could not write, whether it
  // follows an operator's act, and when the operator's work was last
  // given to the writer again while the store was shut (keepUnkeptWork).
  std::shared_ptr<WaybackShow> unkept;
  bool unkeptAfterAct = false;
  std::optional<std::chrono::steady_clock::time_point> keptAgainAt;
  std::chrono::milliseconds keepAgainEvery = kKeepUnkeptEvery;
  std::vector<std::shared_ptr<CheckpointWaiter>> waiters;
};

CheckpointState& checkpoints() {
  static CheckpointState state;
  return state;
}

// The settings' secrets lie under references of their own on this shelf.
const std::string kSettingsShelf = "checkpoint.";

const char* const kRecord = "checkpoint";
// In the record: false when the checkpoint holds the show a start found
// rather than the state after an operator's act.
const char* const kAfterAct = "afterOperatorAct";
const char* const kStamp = "yyyyMMdd-hhmmss-zzz";

std::string newReference() {
  return QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString();
}

// The settings as the file would hold them, each secret replaced by the
// reference of its copy in the credential store.
json settingsRecord(const AppSettings& settings, CredentialStore& credentials) {
  json doc = settingsDocument(settings);
  json refs = json::object();
  for (const SecretMember& member : secretMembersIn(doc)) {
    json& node = doc[member.pointer];
    const std::string value = node.is_string() ? node.get<std::string>() : std::string();
    node = "";
    if (value.empty()) continue;
    const std::string ref = newReference();
    if (credentials.write(kSettingsShelf + ref, value)) refs[member.pointer.to_string()] = ref;
  }
  return json{{"document", std::move(doc)}, {"secrets", std::move(refs)}};
}

// The store of the data folder's way back, opened at its first use and
// again once the data folder changed or the checkpoints were reset. The
// writer's jobs hold the store they were given.
// The thread light changes' bytes are counted on, one at a time (it ends
// when idle; the pool waits for what is queued when the program ends).
QThreadPool& countingPool() {
  static OneThreadPool pool(5000);
  return pool;
}

// The bytes of what the changes handed to the counting thread hold while
// one of them still holds it: each change's pieces as the bound on what
// it brings weighed them (the change's input, a MiB for a long list). Past
// kCountingHeldBytes a change is counted in its own turn instead, so that
// however fast a caller's changes come the copies waiting to be counted
// stay within it.
std::atomic<std::int64_t>& countingHeld() {
  static std::atomic<std::int64_t> held{0};
  return held;
}
std::atomic<std::int64_t>& countingBound() {
  static std::atomic<std::int64_t> bound{kCountingHeldBytes};
  return bound;
}

// Tests: the counting thread waits while the test holds it.
struct CountingHold {
  std::mutex lock;
  std::condition_variable changed;
  bool held = false;
};
CountingHold& countingHold() {
  static CountingHold hold;
  return hold;
}
void waitWhileCountingHeld() {
  CountingHold& hold = countingHold();
  std::unique_lock lock(hold.lock);
  hold.changed.wait(lock, [&] { return !hold.held; });
}

// A light change's bytes, counted on the counting thread
// (notePendingLater): -1 until they are. Held by the account's entry
// alone: the counting thread's job only looks at it, so that an entry
// the account has counted itself (accountsNow) lets the change's copy go
// at once, however far behind the thread is. Whoever claims it first
// counts it.
struct LaterBytes {
  explicit LaterBytes(std::int64_t heldBytes) : held(heldBytes) { countingHeld() += held; }
  ~LaterBytes() { countingHeld() -= held; }
  LaterBytes(const LaterBytes&) = delete;
  LaterBytes& operator=(const LaterBytes&) = delete;

  std::atomic<std::int64_t> bytes{-1};
  std::atomic<bool> claimed{false};
  const std::int64_t held;
  WaybackShow made;
  std::shared_ptr<WaybackStore> store;
};

struct OpenStore {
  std::shared_ptr<WaybackStore> store;
  WaybackShows shows;
  WaybackKeptParts kept;
  // The settings as last cut into parts, by any keeper: the next cut shares
  // the large documents that did not change.
  std::shared_ptr<const WaybackSettings> settingsCut;
  std::shared_ptr<const AppSettings> settingsCutOf;  // the settings it was cut of
  // Who changed the settings since the last cut (empty: the operator),
  // none when no one did: one at a time, since a change by another cuts
  // them first (settingsChangeComing).
  std::optional<WaybackCaller> settingsMaker;
  // What remote callers' changes that were kept made and no state holds
  // yet (accountsNow).
  struct Pending {
    WaybackCaller caller;
    std::int64_t bytes = 0;
    std::vector<std::pair<std::weak_ptr<const void>, const WaybackName*>> pieces;
    // A light change's bytes, counted on a worker (bytes -1 until taken).
    std::shared_ptr<LaterBytes> later;
  };
  std::vector<Pending> pending;
};

OpenStore& openStore() {
  static OpenStore open;
  return open;
}

// The background check's pace: its share of time per round.
struct CheckPace {
  std::chrono::milliseconds every = std::chrono::minutes(1);
  std::chrono::milliseconds budget = kWaybackCheckPerMinute;
};

CheckPace& checkPace() {
  static CheckPace pace;
  return pace;
}

std::shared_ptr<WaybackStore> wayback() {
  OpenStore& open = openStore();
  // Asked several times a remote change: the folder's path is compared,
  // and made only when a store is opened in it.
  if (!open.store || open.store->folder() != Paths::dataDirPath() + "/wayback") {
    // A cut of the settings made before the first store stays: it tells
    // what callers made of them since.
    const bool another = open.store != nullptr;
    open.store = std::make_shared<WaybackStore>(checkpointFolder());
    // The operator hears of a store that cannot write from the status bar.
    WaybackWriteProblem& problem = WaybackWriteProblem::get();
    open.store->setWriteFaultListener([&problem](const QString& cause) { problem.report(cause); });
    open.store->tidy();
    // A part the check finds changed is written again from the show in
    // memory when it still holds it.
    open.store->setRewriter(waybackHeldBytes);
    open.store->checkInBackground(checkPace().every, checkPace().budget);
    open.shows.forget();
    open.kept.forget();
    open.pending.clear();
    if (another) {
      open.settingsCut.reset();
      open.settingsCutOf.reset();
    }
  }
  return open.store;
}

// The folder checkpoints were kept in as whole preset files, by earlier
// versions: those still there are listed and read, never written.
QString wholeFileFolder() { return Paths::dataDir() + "/checkpoints"; }

// The credential store items a settings' record names.
std::vector<std::string> recordSecrets(const json& record) {
  std::vector<std::string> items;
  if (const auto it = record.find("secrets"); it != record.end() && it->is_object())
    for (const auto& [pointer, ref] : it->items())
      if (ref.is_string()) items.push_back(kSettingsShelf + ref.get<std::string>());
  return items;
}

// The long documents and items `cut` made anew beside `last` are theirs
// who changed the settings since `last` was cut: a remote caller's, or
// the remote callers' when no one's act asked for them; the operator's
// only when the operator changed them. The settings as the store found
// them, with no cut before, are the operator's.
void markSettingsCut(const WaybackSettings* last, const WaybackSettings& cut) {
  const std::optional<WaybackCaller> maker = std::exchange(openStore().settingsMaker, std::nullopt);
  if (!maker || maker->empty() || !last) return;
  std::set<const WaybackPiece*> had;
  if (last)
    for (const WaybackSettingsDocument& document : last->documents)
      had.insert(document.piece.get());
  for (const WaybackSettingsDocument& document : cut.documents)
    if (document.piece && !had.contains(document.piece.get()) &&
        document.piece->bringer.get().empty())
      document.piece->bringer.set(*maker);
}

// The settings' record cut into parts, sharing the large documents that
// did not change with the last cut. GUI thread, the store open.
std::shared_ptr<WaybackSettings> cutSettings(const AppSettings& settings,
                                             CredentialStore& credentials) {
  json record = settingsRecord(settings, credentials);
  std::vector<std::string> secrets = recordSecrets(record);
  OpenStore& open = openStore();
  const bool same = open.settingsCut && open.settingsCutOf && *open.settingsCutOf == settings;
  std::shared_ptr<WaybackSettings> cut =
      cutWaybackSettings(std::move(record), std::move(secrets), open.settingsCut.get(), same,
                         open.settingsCutOf ? &open.settingsCutOf->ext : nullptr);
  if (!same) markSettingsCut(open.settingsCut.get(), *cut);
  open.settingsCut = cut;
  if (!same) open.settingsCutOf = std::make_shared<const AppSettings>(settings);
  return cut;
}

// The settings cut as a checkpoint would cut them, for weighing what it
// would cost: its secrets blanked rather than kept, so that weighing keeps
// nothing in the credential store. The large documents are those the
// checkpoint's cut shares.
std::shared_ptr<const WaybackSettings> settingsToWeigh(const AppSettings& settings) {
  OpenStore& open = openStore();
  // The settings as last cut weigh as that cut does.
  if (open.settingsCut && open.settingsCutOf && *open.settingsCutOf == settings)
    return open.settingsCut;
  json doc = settingsDocument(settings);
  for (const SecretMember& member : secretMembersIn(doc)) doc[member.pointer] = "";
  std::shared_ptr<WaybackSettings> cut = cutWaybackSettings(
      json{{"document", std::move(doc)}, {"secrets", json::object()}}, {}, open.settingsCut.get(),
      false, open.settingsCutOf ? &open.settingsCutOf->ext : nullptr);
  markSettingsCut(open.settingsCut.get(), *cut);
  open.settingsCut = cut;
  open.settingsCutOf = std::make_shared<const AppSettings>(settings);
  return cut;
}

// The operator's recent states as of now (kOperatorsRecentStates,
// kOperatorsRecentWindow).
WaybackStore::Recent operatorsRecent() {
  const QDateTime since = QDateTime::currentDateTimeUtc().addSecs(
      -static_cast<qint64>(checkpoints().recentWindow.count()));
  return {kOperatorsRecentStates, since.toString(Qt::ISODateWithMs).toStdString()};
}

// The bytes of `parts` the store does not count yet, but for those of
// `besides`.
std::int64_t newBytes(const std::vector<std::pair<std::string, std::int64_t>>& parts,
                      const std::vector<std::pair<std::string, std::int64_t>>& besides) {
  std::set<std::string> counted;
  for (const auto& [hash, size] : besides) counted.insert(hash);
  std::int64_t total = 0;
  for (const auto& [hash, size] : parts)
    if (counted.insert(hash).second) total += size;
  return total;
}

// What remote callers' changes may still bring to the disk that holds the
// way back: its free bytes above their floor, less what was accepted for
// it and is not written yet (negative below the floor); empty with no
// floor, or when the disk's room cannot be told. A remote change is
// weighed against it with the checkpoint it makes due, by the one rule
// that weighs it against the bound: past a light change it must fit, or
// it is refused in the floor's words, whoever writes its bytes later.
std::optional<std::int64_t> roomAboveFloor() {
  const auto floor = std::int64_t(remoteFreeSpaceFloor());
  if (floor == 0) return std::nullopt;
  // The disk is the one of the data folder's nearest existing folder:
  // nothing needs making to ask it (a controller's cuts ask it each).
  const QString where = Paths::dataDirPath() + QLatin1Char('/');
  const std::optional<std::int64_t> free = freeDiskBytes(where);
  if (!free) return std::nullopt;
  return *free - std::int64_t(pendingWriteBytes(where)) - floor;
}

// The note of a checkpoint whose keeping gave up the operator's states of
// `times`: its record says which, for the Preset History.
void noteGivenUpIn(WaybackStore& kept, const QString& name, const std::vector<QDateTime>& times) {
  const std::optional<QByteArray> bytes = readStoreFile(kept.statesFolder() + "/" + name + ".json");
  json manifest;
  if (!bytes || !readJson(bytes->toStdString(), manifest) || !manifest.is_object() ||
      !manifest.contains("record") || !manifest["record"].is_object())
    return;
  json given = json::array();
  for (const QDateTime& at : times)
    given.push_back(at.toUTC().toString(Qt::ISODateWithMs).toStdString());
  manifest["record"]["gaveUp"] = std::move(given);
  QString why;
  if (!kept.commit(name, manifest, &why))
    qWarning("Checkpoints: the note of %s could not be kept: %s", qPrintable(name),
             qPrintable(why));
}

// The paths of the checkpoints asked for and not yet written or given up:
// their files are made by the writer, so that the GUI thread makes none.
std::set<QString>& namesTaken() {
  static std::set<QString> taken;
  return taken;
}

QString freeName(const QDateTime& at, const QString& folder) {
  const QString stamp = at.toString(kStamp);
  QString name = stamp;
  const auto taken = [&folder](const QString& n) {
    const QString path = folder + "/" + n + ".json";
    return namesTaken().contains(path) || QFileInfo::exists(path);
  };
  for (int n = 2; taken(name); ++n) name = stamp + "-" + QString::number(n);
  return name;
}

std::shared_ptr<WaybackShow> showForWriter(ProductionState& production,
                                           CredentialStore& credentials) {
  HeldCopies& held = heldCopies();
  bool ownCopy = false;
  {
    std::unique_lock lock(held.lock);
    if (held.count >= kCheckpointCopies && endingsOpen() > 0) {
      ownCopy = true;
      ++held.beyond;
      qInfo(
          "Checkpoints: %d states of the show wait for the writer, the end of a remote "
          "caller's work takes one of its own",
          held.count + held.beyond - 1);
    } else {
      if (held.count >= kCheckpointCopies)
        qInfo("Checkpoints: %d states of the show wait for the writer, this one waits for room",
              held.count);
      if (held.freed.wait_for(lock, held.roomWait,
                              [&held] { return held.count < kCheckpointCopies; })) {
        ++held.count;
      } else {
        // The writer freed nothing in time: the operator's state is kept
        // in a copy of its own rather than held up or lost.
        ownCopy = true;
        ++held.beyond;
        qWarning(
            "Checkpoints: the writer freed no room within %lld ms, this state of the show takes "
            "a copy of its own (%d wait for the writer)",
            static_cast<long long>(held.roomWait.count()), held.count + held.beyond);
      }
    }
  }
  const auto countOff = [ownCopy](const WaybackShow* show) {
    delete show;
    HeldCopies& held = heldCopies();
    {
      std::lock_guard lock(held.lock);
      --(ownCopy ? held.beyond : held.count);
    }
    held.freed.notify_all();
  };
  WaybackShow* show = nullptr;
  try {
    show = new WaybackShow(takeWaybackShow(production, credentials));
  } catch (...) {
    countOff(nullptr);
    throw;
  }
  return std::shared_ptr<WaybackShow>(show, countOff);
}

// The writer keeps a latest state at most this often. The job waits for
// its time beside the writer's queue, so that the checkpoints, the Last
// Preset and remote callers' writes given meanwhile never wait for it.
constexpr std::chrono::milliseconds kLatestEvery{250};

// The settings a latest state keeps: their record and its large documents
// as parts of their own, with the credential store items the record names.
// The next latest state shares them while the settings stay as they were.
struct LatestSettings {
  std::shared_ptr<WaybackSettings> parts;
  std::atomic<bool> taken{false};  // by the writer
};

// The operator's latest state on its way to the writer: the newest taken
// and not yet started on. One job at a time is given for it (`queued`): it
// takes whatever is newest when it starts, and gives the next itself when
// a newer one was taken while it wrote.
struct LatestState {
  bool on = false;
  bool failed = false;  // said once per run of failures
  std::mutex lock;
  std::shared_ptr<WaybackShow> show;
  std::shared_ptr<LatestSettings> settings;
  QDateTime at;
  bool queued = false;
  std::chrono::milliseconds every = kLatestEvery;  // the writer's pace
  // GUI thread: the settings the last record was made of, and that record.
  std::optional<AppSettings> settingsSeen;
  std::shared_ptr<LatestSettings> settingsNow;
  // GUI thread: when the parts were taken lately and what each take cost
  // the thread, whether an act came since the last take, and whether a
  // take is due from the event loop.
  std::deque<std::pair<std::chrono::steady_clock::time_point, std::chrono::nanoseconds>> takes;
  bool actSinceTake = false;
  bool later = false;
  // The writer: when it last kept a latest state (under `lock`).
  std::chrono::steady_clock::time_point committed;
};

void submitLatestWrite(BackgroundWriter& writer, std::shared_ptr<WaybackStore> kept,
                       std::chrono::steady_clock::time_point at, std::int64_t bound);

LatestState& latestState() {
  static LatestState state;
  return state;
}

// The GUI thread's processor time the takes may spend within kLatestEvery:
// past it an act's parts are taken from the event loop, once the takes of
// the last kLatestEvery cost less again.
constexpr std::chrono::milliseconds kLatestTakeShare{25};

}  // namespace

RemoteWorkEnding::RemoteWorkEnding(bool remote) : open_(remote) {
  if (!open_) return;
  BRV_GUI_THREAD_ONLY();
  ++endingsOpen();
}

RemoteWorkEnding::~RemoteWorkEnding() {
  if (open_) --endingsOpen();
}

QString checkpointFolder() { return Paths::dataDir() + "/wayback"; }

std::shared_ptr<WaybackStore> waybackStore() { return wayback(); }

void adoptWaybackParts(const ProductionState& production, const WaybackPrepared& prepared) {
  BRV_GUI_THREAD_ONLY();
  wayback();
  openStore().shows.adopt(production, prepared);
}

void removeUnkeptRestSecrets(const std::vector<std::string>& items) {
  BRV_GUI_THREAD_ONLY();
  if (items.empty()) return;
  const std::shared_ptr<WaybackStore> kept = wayback();
  CredentialStore& credentials = CredentialStore::get();
  for (const std::string& item : items)
    if (!kept->namesSecret(item)) credentials.remove(item);
}

WaybackShow takeWaybackShow(ProductionState& production, CredentialStore& credentials,
                            bool shareRest, bool forState) {
  BRV_GUI_THREAD_ONLY();
  wayback();
  return openStore().shows.take(production, credentials, shareRest, forState);
}

WaybackShows& waybackShows() {
  BRV_GUI_THREAD_ONLY();
  // Opened first, as a take opens it: parts handed over now are kept for
  // the next take rather than forgotten when the store opens.
  wayback();
  return openStore().shows;
}

void noteOperatorActed() {
  checkpoints().operatorActed = true;
  checkpoints().actedSinceStart = true;
}

void keepOperatorsLatestStates(bool on) { latestState().on = on; }

namespace {

void takeOperatorsLatest();

}  // namespace

void keepOperatorsLatest() {
  LatestState& latest = latestState();
  if (!latest.on) return;
  BRV_GUI_THREAD_ONLY();
  // Each act's parts are taken at once, at the cost of what changed, so
  // that a hold of the GUI thread right after it loses nothing: the writer
  // paces its writes on its own. Only when a burst of acts (a fader drawn,
  // a name typed) has cost the thread its share are the parts taken from
  // the event loop instead, once the share allows.
  latest.actSinceTake = true;
  const auto now = std::chrono::steady_clock::now();
  std::chrono::nanoseconds spent{0};
  while (!latest.takes.empty() && now - latest.takes.front().first >= kLatestEvery)
    latest.takes.pop_front();
  for (const auto& [at, cost] : latest.takes) spent += cost;
  if (spent < kLatestTakeShare) {
    takeOperatorsLatest();
    return;
  }
  if (latest.later) return;
  latest.later = true;
  QTimer::singleShot(std::chrono::ceil<std::chrono::milliseconds>(
                         kLatestEvery - (now - latest.takes.front().first)),
                     QCoreApplication::instance(), [] {
                       LatestState& latest = latestState();
                       latest.later = false;
                       if (latest.on && latest.actSinceTake) keepOperatorsLatest();
                     });
}

namespace {

void takeOperatorsLatest() {
  LatestState& latest = latestState();
  latest.actSinceTake = false;
  // The show of a checkpoint that could not be written goes to the writer
  // before the operator's newer state, whatever the pace: should the store
  // write again, it is the first state written.
  if (unkeptWorkHeld()) keepUnkeptWork(true);
  // What a take costs is the processor time the thread spends on it: on a
  // loaded machine the time it waits for a processor is no work of the
  // take's, and counted it would send the next act of a burst to the event
  // loop, where a hold of the thread right after it would lose it.
  struct Cost {
    LatestState& latest;
    std::chrono::steady_clock::time_point started;
    double startedCpuMs;
    ~Cost() {
      const std::chrono::duration<double, std::milli> spent(threadCpuMs() - startedCpuMs);
      latest.takes.emplace_back(started,
                                std::chrono::duration_cast<std::chrono::nanoseconds>(spent));
    }
  } cost{latest, std::chrono::steady_clock::now(), threadCpuMs()};
  CredentialStore& credentials = CredentialStore::get();
  const std::shared_ptr<WaybackStore> kept = wayback();
  auto show =
      std::make_shared<WaybackShow>(takeWaybackShow(Store::get().production, credentials, true));
  const AppSettings& settings = Store::get().settings;
  if (!latest.settingsSeen || !(*latest.settingsSeen == settings)) {
    auto made = std::make_shared<LatestSettings>();
    made->parts = cutSettings(settings, credentials);
    latest.settingsSeen = settings;
    latest.settingsNow = std::move(made);
  }
  const std::shared_ptr<const ProductionState> rest = show->rest;
  std::shared_ptr<WaybackShow> replaced;
  std::shared_ptr<LatestSettings> replacedSettings;
  bool give = false;
  std::chrono::steady_clock::time_point due;
  {
    std::lock_guard lock(latest.lock);
    replaced = std::exchange(latest.show, show);
    replacedSettings = std::exchange(latest.settings, latest.settingsNow);
    latest.at = QDateTime::currentDateTime();
    // A job given already writes this one: the newest when it starts.
    give = !std::exchange(latest.queued, true);
    due = latest.committed + latest.every;
  }
  // A rest or settings of their own that the writer never took: their
  // secrets go with them.
  if (replaced && replaced->freshRest && replaced->rest != rest)
    removeUnkeptRestSecrets(replaced->restSecrets);
  if (replacedSettings && replacedSettings != latest.settingsNow && !replacedSettings->taken)
    for (const std::string& item : replacedSettings->parts->secrets) credentials.remove(item);
  if (give) submitLatestWrite(Presets::get().writer(), kept, due, checkpoints().bytes);
}

// What nobody made gives way to `bound` in a write of its own, behind the
// program's own writes (as a remote caller's write is): the latest state's
// write and the checkpoints given meanwhile never wait for it.
void giveWayBehindOwnWrites(BackgroundWriter& writer, const std::shared_ptr<WaybackStore>& kept,
                            std::int64_t bound) {
  writer.submitFor(
      [kept, bound] {
        kept->giveUpNobodys(bound, nullptr, &BackgroundWriter::letOwnWritesGo);
        return true;
      },
      {}, true, QString());
}

// Gives the writer the job that keeps the newest latest state, to start
// at `at` (at once when that has passed). The latest state is written with
// what the show holds then (rows a data source loaded since the last
// checkpoint among them): past the checkpoints' `bound`, what nobody made
// gives way after it as after a checkpoint, not only at the next one.
void submitLatestWrite(BackgroundWriter& writer, std::shared_ptr<WaybackStore> kept,
                       std::chrono::steady_clock::time_point at, std::int64_t bound) {
  auto freed = std::make_shared<std::vector<std::string>>();
  BackgroundWriter::Job job = [kept, freed, &writer, bound, name = operatorsLatestStateName()] {
    LatestState& latest = latestState();
    std::shared_ptr<WaybackShow> show;
    std::shared_ptr<LatestSettings> settings;
    QDateTime at;
    {
      std::lock_guard lock(latest.lock);
      show = std::move(latest.show);
      settings = std::move(latest.settings);
      if (settings) settings->taken = true;
      at = latest.at;
    }
    bool ok = true;
    QString why;
    if (show) {
      const json record = {{"time", at.toUTC().toString(Qt::ISODateWithMs).toStdString()},
                           {"caller", ""},
                           {kAfterAct, true},
                           {"latest", true},
                           {"presetName", show->rest->presetName},
                           {"presetPath", show->rest->presetPath.value_or(std::string())}};
      ok = keepWaybackShow(*show, *kept, name, at.toUTC(), record,
                           settings ? settings->parts->secrets : std::vector<std::string>(), &why,
                           freed.get(), settings ? settings->parts.get() : nullptr);
    }
    std::optional<std::chrono::steady_clock::time_point> next;
    {
      std::lock_guard lock(latest.lock);
      latest.committed = std::chrono::steady_clock::now();
      // A newer take came while this one was written: it goes at the
      // pace's next time, the writer free meanwhile.
      if (latest.show)
        next = latest.committed + latest.every;
      else
        latest.queued = false;
    }
    if (next) submitLatestWrite(writer, kept, *next, bound);
    if (ok && show) giveWayBehindOwnWrites(writer, kept, bound);
    if (!ok) {
      if (!latest.failed)
        qWarning("Way back: the operator's latest state could not be kept: %s", qPrintable(why));
      latest.failed = true;
      return false;
    }
    latest.failed = false;
    return true;
  };
  BackgroundWriter::Done done = [freed](bool) {
    CredentialStore& credentials = CredentialStore::get();
    for (const std::string& item : *freed) credentials.remove(item);
  };
  if (at <= std::chrono::steady_clock::now())
    writer.submit(std::move(job), std::move(done));
  else
    writer.submitAt(at, std::move(job), std::move(done));
}

}  // namespace

std::function<bool(QString* why)> takeLastPresetState() {
  BRV_GUI_THREAD_ONLY();
  const std::shared_ptr<WaybackStore> kept = wayback();
  // The inputs and blobs that did not change since the last take are
  // shared with it. The rest gets references of its own for its secrets:
  // the operator's latest state gives up those of a rest it never wrote.
  auto show = std::make_shared<WaybackShow>(
      takeWaybackShow(Store::get().production, CredentialStore::get()));
  const QDateTime at = QDateTime::currentDateTimeUtc();
  return [kept, show, at, name = lastPresetStateName()](QString* why) mutable {
    if (!show) return false;
    // Never given up (as the operator's latest state) and not listed among
    // the checkpoints.
    const json record = {{"time", at.toString(Qt::ISODateWithMs).toStdString()},
                         {"caller", ""},
                         {"latest", true},
                         {"lastPreset", true},
                         {"presetName", show->rest->presetName},
                         {"presetPath", show->rest->presetPath.value_or(std::string())}};
    QString reason;
    auto freed = std::make_shared<std::vector<std::string>>();
    const bool ok = keepWaybackShow(*show, *kept, name, at, record, {}, &reason, freed.get());
    // Parts of a long show that only this state held are freed, and their
    // memory given back, on the freeing worker.
    freeValueInBackground(std::move(show));
    if (!ok && why)
      *why = reason.isEmpty() ? QStringLiteral("the production could not be written") : reason;
    if (!freed->empty())
      queueCall(QCoreApplication::instance(), [freed] {
        CredentialStore& credentials = CredentialStore::get();
        for (const std::string& item : *freed) credentials.remove(item);
      });
    return ok;
  };
}

QString lastPresetStateName() { return "last" + instanceNameSuffix(); }

bool isLastPresetStateName(const QString& name) {
  static const QRegularExpression named("^last(-[1-9][0-9]*)?$");
  return named.match(name).hasMatch();
}

QString operatorsLatestStateName() { return "latest" + instanceNameSuffix(); }

QString lastPresetStatePath() {
  // Named without opening the store, which reads its folder whole.
  return checkpointFolder() + "/states/" + lastPresetStateName() + ".json";
}

QString operatorsLatestStatePath() {
  return checkpointFolder() + "/states/" + operatorsLatestStateName() + ".json";
}

bool checkpointDue() {
  const CheckpointState& state = checkpoints();
  return state.operatorActed && !state.writing;
}

namespace {

// Keeps `show` as the checkpoint before a remote caller's change, with
// `settings`; empty when none is due any more. `function` names the remote
// caller's call that was made on it and answered already: should the
// checkpoint not be written, that caller is told where controllers listen.
// Empty for a checkpoint kept before the change runs (written ahead) or
// for the operator's work given to the writer again: a change refused for
// it is told so in its own answer.
QString keepCheckpoint(std::shared_ptr<WaybackShow> show, const AppSettings& settings,
                       const std::string& function);

// The remote caller's call running now, whose change was made: the one a
// checkpoint kept after it is told of.
std::string madeChangesFunction() {
  return remoteCallRunning() ? laterAnswersFunction() : std::string();
}

// Gives the operator's work held since a failed write to the writer again
// from the event loop, at the pace keepUnkeptWork keeps, so that it is the
// first state written once the disk has room again, whether or not a
// remote caller or the operator comes meanwhile.
void keepUnkeptWorkLater();

}  // namespace

bool unkeptWorkHeld() { return checkpoints().unkept != nullptr; }

bool openStoreLostState() {
  const std::shared_ptr<WaybackStore>& kept = openStore().store;
  return unkeptWorkHeld() || (kept && kept->stateUnkept());
}

void keepUnkeptWork(bool unpaced) {
  BRV_GUI_THREAD_ONLY();
  CheckpointState& state = checkpoints();
  if (state.writing || !state.pending.empty()) return;
  const auto now = std::chrono::steady_clock::now();
  // Paced while the store fails its writes; at once when it writes again.
  const std::shared_ptr<WaybackStore>& store = openStore().store;
  if (!unpaced && state.keptAgainAt && now - *state.keptAgainAt < state.keepAgainEvery && store &&
      store->stateUnkept())
    return;
  state.keptAgainAt = now;
  // The show a checkpoint could not write, else the show as it is, which
  // no remote change has reached since the store lost a state.
  std::shared_ptr<WaybackShow> show = std::move(state.unkept);
  if (show)
    state.actedSinceStart = state.actedSinceStart || state.unkeptAfterAct;
  else
    show = showForWriter(Store::get().production, CredentialStore::get());
  state.operatorActed = true;
  qInfo("Checkpoints: the way back lost a state; the operator's work is written again");
  keepCheckpoint(std::move(show), Store::get().settings, {});
}

namespace {

bool& unkeptRetryScheduled() {
  static bool scheduled = false;
  return scheduled;
}

// Counted up as the checkpoints are reset: a retry scheduled before is
// stale and leaves the next one to be scheduled at the pace set since.
std::uint64_t& unkeptRetryRound() {
  static std::uint64_t round = 0;
  return round;
}

void keepUnkeptWorkLater() {
  if (std::exchange(unkeptRetryScheduled(), true)) return;
  // Never sooner than a few milliseconds, so that a disk that stays full
  // costs the event loop nothing it would notice.
  const auto every = std::max(checkpoints().keepAgainEvery, std::chrono::milliseconds(20));
  QTimer::singleShot(every, QCoreApplication::instance(), [round = unkeptRetryRound()] {
    if (round != unkeptRetryRound()) return;
    unkeptRetryScheduled() = false;
    if (!unkeptWorkHeld()) return;
    keepUnkeptWork();
    // Paced, or behind a checkpoint still being written, whose failure
    // schedules the next try itself.
    if (unkeptWorkHeld() && checkpoints().pending.empty()) keepUnkeptWorkLater();
  });
}

}  // namespace

QString checkpointBeforeRemoteChange(ProductionState* before, const AppSettings* settingsBefore) {
  BRV_GUI_THREAD_ONLY();
  const CheckpointState& state = checkpoints();
  if (!state.operatorActed || state.writing) return {};
  Store& store = Store::get();
  // Remote callers that can wait are held before they get here
  // (checkpointBehind); the end of work one set off earlier (a transition
  // it started) is queued behind with a state of its own when the bound's
  // are all held (RemoteWorkEnding); anything else waits for room.
  // Given what they were before, the change was made: its caller is told
  // should the checkpoint fail. Kept before the change, it is not: a change
  // refused afterwards was never made.
  const bool made = before || settingsBefore;
  return keepCheckpoint(showForWriter(before ? *before : store.production, CredentialStore::get()),
                        settingsBefore ? *settingsBefore : store.settings,
                        made ? madeChangesFunction() : std::string());
}

CheckpointBeforeChange::CheckpointBeforeChange(ProductionState& production, bool weighed)
    : production_(production) {
  BRV_GUI_THREAD_ONLY();
  const CheckpointState& state = checkpoints();
  if (remoteChangeWantsCheckpoint() && state.operatorActed && !state.writing) {
    show_ = showForWriter(production, CredentialStore::get());
    checkpoint_ = true;
  } else if (weighed) {
    // Shared with the last take as the operator's latest state shares it:
    // the next take shares these parts, and the rest's references with
    // them.
    show_ = std::make_shared<WaybackShow>(
        takeWaybackShow(production, CredentialStore::get(), true, false));
  }
}

void CheckpointBeforeChange::drop() {
  // Not kept: the rest's secrets were kept for this show alone (a show
  // taken only to weigh the change shares its rest with the next take).
  if (checkpoint_ && show_->freshRest) removeUnkeptRestSecrets(show_->restSecrets);
  show_.reset();
}

namespace {

// What the way back keeps for the operator whatever remote callers do, in
// words.
// What the change `made` brought, `bytes` at most, is `caller`'s from now
// on: the next state of the show (the Last Preset's, never given up) will
// name it, and until one does the caller's account counts it all the same.
// `bytes` is asked only when the change made such pieces: a cut or a
// fader move changes none, and costs no count.
// The pieces `made` holds, as an account's entry for `caller` names them.
OpenStore::Pending pendingOf(const WaybackShow& made, const WaybackCaller& caller) {
  OpenStore::Pending pending{caller, 0, {}, {}};
  for (const std::shared_ptr<WaybackInput>& input : made.inputs)
    pending.pieces.emplace_back(input, &input->hash);
  for (const auto& [key, blob] : made.blobs) {
    if (blob->whole) pending.pieces.emplace_back(blob->whole, &blob->whole->hash);
    for (const std::shared_ptr<WaybackPiece>& chunk : blob->chunks)
      pending.pieces.emplace_back(chunk, &chunk->hash);
  }
  return pending;
}

void notePending(const WaybackShow& made, const WaybackCaller& caller,
                 const std::function<std::int64_t()>& bytes) {
  OpenStore::Pending pending = pendingOf(made, caller);
  if (pending.pieces.empty()) return;
  pending.bytes = bytes();
  if (pending.bytes > 0) openStore().pending.push_back(std::move(pending));
}
void notePending(const WaybackShow& made, const WaybackCaller& caller, std::int64_t bytes) {
  notePending(made, caller, [bytes] { return bytes; });
}
// The same for a light change whose bytes are counted on the freeing
// worker rather than on the GUI thread, as a writer serialises and names
// them: the account takes the count once it is in, and counts them itself
// should it be asked before (accountsNow).
// `most` is the bound on what it brings, and what its copy is held as
// while it waits: past the counting thread's bound it is counted here.
void notePendingLater(WaybackShow made, const WaybackCaller& caller,
                      const std::shared_ptr<WaybackStore>& kept, std::int64_t most) {
  OpenStore::Pending pending = pendingOf(made, caller);
  pending.bytes = -1;
  if (pending.pieces.empty()) return;
  if (countingHeld().load() + most > countingBound().load()) {
    pending.bytes = waybackBytesLacking(made, *kept);
    if (pending.bytes > 0) openStore().pending.push_back(std::move(pending));
    return;
  }
  auto later = std::make_shared<LaterBytes>(most);
  later->made = std::move(made);
  later->store = kept;
  pending.later = later;
  openStore().pending.push_back(std::move(pending));
  std::function<void()> count = [weak = std::weak_ptr<LaterBytes>(later)] {
    takeOver(&countingPool());
    waitWhileCountingHeld();
    const std::shared_ptr<LaterBytes> later = weak.lock();
    if (!later || later->claimed.exchange(true)) return;
    later->bytes = waybackBytesLacking(later->made, *later->store);
  };
  handOff(&countingPool());
  countingPool().start(std::move(count));
}

// The ledger's account of the states kept, with what kept remote changes
// made that no state holds yet: a change is counted while one of its
// pieces is neither written nor let go, and, given the show as it stands
// (`current`), still held by it.
WaybackAccounts accountsNow(const WaybackStore& kept, const WaybackShow* current) {
  WaybackAccounts accounts = kept.accounts(operatorsRecent());
  std::vector<OpenStore::Pending>& pending = openStore().pending;
  if (pending.empty()) return accounts;
  // A light change's count from the worker; one not in yet is counted
  // here.
  for (OpenStore::Pending& change : pending)
    if (const std::shared_ptr<LaterBytes> later = std::exchange(change.later, nullptr)) {
      // Claimed here, the counting thread leaves it; one it is counting
      // now is counted here too rather than waited for.
      later->claimed = true;
      change.bytes = later->bytes.load();
      if (change.bytes < 0) change.bytes = waybackBytesLacking(later->made, *later->store);
    }
  std::erase_if(pending, [](const OpenStore::Pending& change) { return change.bytes <= 0; });
  std::unordered_set<const void*> held;
  if (current) {
    for (const std::shared_ptr<WaybackInput>& input : current->inputs) held.insert(input.get());
    for (const auto& [key, blob] : current->blobs) {
      if (blob->whole) held.insert(blob->whole.get());
      for (const std::shared_ptr<WaybackPiece>& chunk : blob->chunks) held.insert(chunk.get());
    }
  }
  std::erase_if(pending, [&](const OpenStore::Pending& change) {
    // Its bytes shared out by its pieces: those written count in the
    // states that name them.
    const auto live = std::count_if(change.pieces.begin(), change.pieces.end(), [&](const auto& p) {
      const std::shared_ptr<const void> piece = p.first.lock();
      if (!piece || (current && !held.contains(piece.get()))) return false;
      const std::string name = p.second->get();
      return name.empty() || !kept.knows(name);
    });
    if (live == 0) return true;
    const std::int64_t bytes =
        change.bytes * live / static_cast<std::int64_t>(change.pieces.size());
    accounts.bytes += bytes;
    accounts.keptForRemote += bytes;
    accounts.callers[change.caller] += bytes;
    accounts.callersKept[change.caller] += bytes;
    return false;
  });
  return accounts;
}

QString keptForOperatorWords() {
  return QStringLiteral(
             "the way back keeps the operator's states of the last %1 minutes "
             "and the newest %2 within %3")
      .arg(std::chrono::duration_cast<std::chrono::minutes>(checkpoints().recentWindow).count())
      .arg(kOperatorsRecentStates)
      .arg(waybackSize(checkpoints().bytes));
}

}  // namespace

QString checkpointBoundReason(std::int64_t keptBytes, std::int64_t changeBytes,
                              std::int64_t remoteRowBytes, const QString& whose,
                              const QString& brings) {
  const std::int64_t bound = checkpoints().bytes;
  const QString recent = keptForOperatorWords();
  // What remote callers made that those states hold, where the settings'
  // documents tell (the macros a remote caller recorded).
  QString made;
  if (const std::shared_ptr<const WaybackSettings>& cut = openStore().settingsCut;
      cut && cut->remoteBytes() > 0)
    made = QStringLiteral("%1 of it %2")
               .arg(waybackSize(cut->remoteBytes()), QString::fromStdString(cut->remoteWhat()));
  // And the rows remote callers made (a rundown a remote caller imported).
  if (remoteRowBytes > 0)
    made +=
        (made.isEmpty() ? QString() : QStringLiteral(", ")) +
        QStringLiteral("%1 of them are rows remote callers made").arg(waybackSize(remoteRowBytes));
  // And whose those bytes are, as the ledger counts them.
  const QString owners = whose.isEmpty() ? QString() : QStringLiteral("; ") + whose;
  if (keptBytes >= bound)
    return recent +
           QStringLiteral(", and they fill it (%1%2)")
               .arg(waybackSize(keptBytes), made.isEmpty() ? QString() : ", " + made) +
           owners;
  // A change that brings nothing is not said to bring "0 KiB more".
  return recent +
         QStringLiteral(": they take %1 of it%2")
             .arg(waybackSize(keptBytes), made.isEmpty() ? QString() : " (" + made + ")") +
         (changeBytes > 0
              ? QStringLiteral(", and this change would bring %1 more%2")
                    .arg(waybackSize(changeBytes), brings.isEmpty() ? QString() : " " + brings)
              : QString()) +
         owners;
}

QString CheckpointBeforeChange::boundRefusal(bool ran, std::int64_t incoming) {
  if (!show_) return {};
  // The checkpoint before a change is the operator's work, and a change
  // that brings little besides it always fits: only what it made, once it
  // ran, or what it is known to bring can refuse it.
  if (!ran && WaybackLedger::light(incoming)) return {};
  const std::shared_ptr<WaybackStore> kept = wayback();
  WaybackKeptParts& names = openStore().kept;
  const std::int64_t bound = checkpoints().bytes;
  // What a change that is not light leaves to the light ones.
  const std::int64_t heavyBound = bound - WaybackLedger::reserve(bound);
  // What giving up the operator's own work costs, and what keeping the
  // change beside it costs.
  std::vector<WaybackStore::Coming> operators, all;
  if (checkpoint_) {
    WaybackStore::Coming checkpoint;
    if (checkpointParts_.empty()) {
      // Naming the checkpoint's parts serialises those no writer has named
      // yet, the first time every row of a long show: the operator's work,
      // which the call that sets it off is not charged for, whether it is
      // weighed before the change or only after it.
      const NotTheCallersCost operatorsWork;
      checkpointParts_ = names.parts(*show_, *kept);
      // The settings are parts too, shared while they stay as they were.
      for (auto& part : waybackSettingsWeighed(*settingsToWeigh(Store::get().settings), *kept))
        checkpointParts_.push_back(std::move(part));
    }
    checkpoint.parts = checkpointParts_;
    checkpoint.checkpoint = true;
    checkpoint.afterOperatorAct = checkpoints().actedSinceStart;
    operators.push_back(checkpoint);
    // Its manifest names each part.
    checkpoint.manifestBytes = std::int64_t(80 * checkpoint.parts.size() + 1024);
    all.push_back(std::move(checkpoint));
  }
  std::int64_t changeBytes = all.empty() ? 0 : all.front().manifestBytes;
  if (!ran && incoming > 0) {
    // Bytes no part of the store holds, under a name no part has.
    WaybackStore::Coming brought;
    brought.parts.emplace_back("incoming", incoming);
    changeBytes += incoming;
    all.push_back(std::move(brought));
    // Above the disk's floor, with the checkpoint it makes due.
    if (!WaybackLedger::light(incoming))
      if (const std::optional<std::int64_t> floorRoom = roomAboveFloor();
          floorRoom && incoming + changeBytes + newBytes(checkpointParts_, {}) > *floorRoom)
        return remoteFloorReason();
    // And within the caller's share of the bound.
    WaybackCaller caller = waybackCallerNow();
    if (caller.empty()) caller = kWaybackUnknownMaker;
    shareRefusal_ = WaybackLedger::shareRefusal(accountsNow(*kept, show_.get()), caller, incoming,
                                                bound, keptForOperatorWords());
  }
  if (ran) {
    // What the change made, as the next state kept of the show will name
    // it (the Last Preset's, the operator's latest): never given up. The
    // secrets its take kept stay with the take's references, shared with
    // the states to come (a state still being written may name them).
    const WaybackShow after = takeWaybackShow(production_, CredentialStore::get(), true, false);
    // The pieces the change made are the caller's (the ledger's), and it
    // is weighed by them alone: against its share of the bound and beside
    // the states a remote change never gives up, as the ledger counted
    // them. A change far from both is bounded without serialising what it
    // made, so a controller's burst of small changes (a fader, cuts) costs
    // what it changes, near the bound as far from it.
    WaybackCaller caller = waybackCallerNow();
    if (caller.empty()) caller = kWaybackUnknownMaker;
    WaybackShow made = waybackPiecesMade(*show_, after, caller);
    const WaybackAccounts accounts = accountsNow(*kept, show_.get());
    const auto callerHolds = accounts.callersKept.find(caller);
    // A change that brings little always fits; one that brings more, within
    // its caller's share, the remote callers' part and beside what a remote
    // change never gives up, leaving the reserve.
    std::int64_t room = std::max(
        kWaybackLightChange,
        std::min({WaybackLedger::share(bound) -
                      (callerHolds == accounts.callersKept.end() ? 0 : callerHolds->second),
                  WaybackLedger::remotePart(bound) - WaybackLedger::remoteKept(accounts),
                  accounts.recentStates == 0 ? std::numeric_limits<std::int64_t>::max()
                                             : heavyBound - accounts.keptForRemote +
                                                   accounts.nobodyGivableKept - changeBytes}));
    // A bound past what the counting thread may still be handed would be
    // counted here at once (notePendingLater), and a record's bound grows
    // with each change it was not worked out for: past that room the
    // bytes are worked out exactly instead, which starts the records'
    // bounds afresh, so that the changes after it are handed to the
    // counting thread again rather than each counted here.
    const std::int64_t countable = countingBound().load() - countingHeld().load();
    const std::optional<std::int64_t> most =
        names.bytesAtMost(*show_, made, std::min(room, countable));
    // Past a light change the disk's room above the floor weighs it too,
    // less the checkpoint it makes due: by the same rule, in the floor's
    // words. A change known or found light is never asked the disk's room
    // (asking costs a cut a few times what weighing it does).
    std::optional<std::int64_t> floorRoom;
    bool floorAsked = false;
    const auto askFloor = [&] {
      if (std::exchange(floorAsked, true)) return;
      if ((floorRoom = roomAboveFloor())) {
        *floorRoom -= changeBytes + newBytes(checkpointParts_, {});
        room = std::max(kWaybackLightChange, std::min(room, *floorRoom));
      }
    };
    if (most && !WaybackLedger::light(*most)) askFloor();
    // What it brings, counted exactly unless its bound says it is light:
    // a bound grows with each change it was not worked out for, and would
    // charge the caller for bytes it never brought.
    const auto exactly = [&] {
      std::int64_t bytes = 0;
      for (const auto& [hash, size] : names.parts(made, *kept)) bytes += size;
      return bytes;
    };
    if (most && *most <= room && (!checkpoint_ || WaybackLedger::light(*most))) {
      if (WaybackLedger::light(*most))
        notePending(made, caller, *most);
      else
        notePendingLater(std::move(made), caller, kept, *most);
      return {};
    }
    const std::int64_t need = exactly();
    madeBytes_ = need;
    if (WaybackLedger::light(need)) {
      notePending(made, caller, need);
      return {};
    }
    askFloor();
    if (floorRoom && need > *floorRoom) return remoteFloorReason();
    shareRefusal_ =
        WaybackLedger::shareRefusal(accounts, caller, need, bound, keptForOperatorWords());
    if (!checkpoint_) {
      if (!WaybackLedger::fitsBesideKept(accounts, need, bound))
        return checkpointBoundReason(accounts.keptForRemote, need, 0,
                                     WaybackLedger::whose(accounts));
      if (shareRefusal_.isEmpty()) notePending(made, caller, need);
      return std::exchange(shareRefusal_, QString());
    }
    made_ = std::make_shared<WaybackShow>(std::move(made));
    madeBy_ = caller;
    WaybackStore::Coming all_;
    all_.parts = names.parts(after, *kept);
    changeBytes += newBytes(all_.parts, checkpointParts_);
    all.push_back(std::move(all_));
  }
  if (all.empty()) return std::exchange(shareRefusal_, QString());
  // The operator's older states may go for it, oldest first; the recent
  // ones only for the operator's own work.
  const WaybackStore::Recent recent = operatorsRecent();
  const WaybackStore::Weighing with = kept->weigh(all, heavyBound, recent);
  if (with.recentGivenUp <= kept->weigh(operators, heavyBound, recent).recentGivenUp) {
    if (shareRefusal_.isEmpty() && made_) notePending(*made_, madeBy_, madeBytes_);
    made_.reset();
    return std::exchange(shareRefusal_, QString());
  }
  made_.reset();
  return checkpointBoundReason(with.keptBytes, changeBytes, with.remoteRowBytes,
                               WaybackLedger::whose(kept->accounts(recent)));
}

namespace {

// About what the rows of `production`'s data sources that load of
// themselves (from an address) take in the way back.
std::int64_t rowsLeftOnAir(const ProductionState& production) {
  std::int64_t bytes = 0;
  for (const DataSource& source : production.dataSources) {
    if (source.url.empty()) continue;
    for (const DataTable& table : source.tables)
      for (const std::vector<std::string>& row : table.rows) {
        bytes += 2;
        for (const std::string& cell : row) bytes += static_cast<std::int64_t>(cell.size()) + 3;
      }
  }
  return bytes;
}

}  // namespace

QString openBoundRefusal(const WaybackPrepared& prepared,
                         std::vector<std::pair<std::string, std::int64_t>>* lacking) {
  BRV_GUI_THREAD_ONLY();
  const std::shared_ptr<WaybackStore> kept = wayback();
  // The opened show's inputs and blobs as a take of it will share them;
  // the inputs that name secrets and its rest are a few kilobytes.
  WaybackShow opened;
  for (const auto& [key, input] : prepared.inputs)
    opened.inputs.push_back(std::const_pointer_cast<WaybackInput>(input));
  for (const auto& [key, blob] : prepared.blobs) opened.blobs.emplace(key, blob.parts);
  WaybackStore::Coming show;
  show.parts = openStore().kept.parts(opened, *kept);
  // Its data sources' rows and its play lists, as the open cut them: what
  // of them the store lacks comes with the open too.
  std::vector<std::shared_ptr<WaybackPiece>> lists;
  if (prepared.restCut) {
    lists = prepared.restCut->lists();
    std::unordered_map<std::string, std::int64_t> sizes;
    for (const auto& [hash, size] : prepared.sized) sizes.emplace(hash, size);
    for (const std::shared_ptr<WaybackPiece>& piece : lists)
      if (const auto size = sizes.find(piece->hash.get()); size != sizes.end())
        show.parts.emplace_back(size->first, size->second);
  }
  // What the way back lacks of the opened show is the caller's, once the
  // open is let go on: a refused open claims no bytes, which a later open of
  // the same show by the operator would otherwise be charged to it.
  WaybackCaller caller = waybackCallerNow();
  if (caller.empty()) caller = kWaybackUnknownMaker;
  const auto claim = [&] {
    const auto mark = [&](WaybackName& hash, WaybackName& bringer) {
      const std::string name = hash.get();
      if (name.empty() || kept->knows(name)) return;
      if (bringer.get().empty()) bringer.set(caller);
      noteWaybackClaim(name, caller);
    };
    for (const std::shared_ptr<WaybackInput>& input : opened.inputs)
      mark(input->hash, input->bringer);
    for (const auto& [key, blob] : opened.blobs) {
      if (blob->whole) mark(blob->whole->hash, blob->whole->bringer);
      for (const std::shared_ptr<WaybackPiece>& chunk : blob->chunks)
        mark(chunk->hash, chunk->bringer);
    }
    for (const std::shared_ptr<WaybackPiece>& piece : lists) mark(piece->hash, piece->bringer);
    return QString();
  };
  const std::int64_t bound = checkpoints().bytes;
  const std::int64_t need = newBytes(show.parts, {});
  // What the opened show's data sources load afterwards, from where the
  // opener chose, is the opener's too (app/wayback/show_makers.h): once
  // its share is full such an open is refused, however little it brings
  // now. Its older loaded rows gave way within its share at the
  // checkpoint before, so once what it opened has loaded it opens again.
  if (prepared.restLists && !prepared.restLists->dataSources.empty())
    if (QString full = WaybackLedger::shareFullRefusal(accountsNow(*kept, nullptr), caller, bound,
                                                       keptForOperatorWords());
        !full.isEmpty()) {
      if (lacking)
        for (const auto& part : show.parts)
          if (!kept->knows(part.first)) lacking->push_back(part);
      return full + QStringLiteral(", besides the rows the show's data sources would load");
    }
  // The rows the sources of the show on air loaded stay with the newest
  // checkpoint that holds them, no newer version of theirs to give way to
  // once another show is on air: weighed against the bound with the open,
  // and as many again twice for what the opened show's sources load in
  // their place, which the newest checkpoint and the operator's latest
  // state each keep a version of, so that opens in turn of shows that load
  // never keep the store past its bound.
  WaybackStore::Coming leftOnAir;
  if (const std::int64_t rows = rowsLeftOnAir(Store::get().production); rows > 0)
    leftOnAir.parts.emplace_back("rows left on air", 3 * rows);
  if (WaybackLedger::light(need + (leftOnAir.parts.empty() ? 0 : leftOnAir.parts[0].second)))
    return claim();
  // Above the disk's floor, by the rule that weighs a remote change.
  if (const std::optional<std::int64_t> floorRoom = roomAboveFloor();
      floorRoom && need > *floorRoom) {
    if (lacking)
      for (const auto& part : show.parts)
        if (!kept->knows(part.first)) lacking->push_back(part);
    return remoteFloorReason();
  }
  const std::int64_t heavyBound = bound - WaybackLedger::reserve(bound);
  const WaybackStore::Recent recent = operatorsRecent();
  const WaybackStore::Weighing with = kept->weigh({show, leftOnAir}, heavyBound, recent);
  const QString why =
      with.recentGivenUp <= kept->weigh({}, heavyBound, recent).recentGivenUp
          ? WaybackLedger::shareRefusal(accountsNow(*kept, nullptr), caller, need, bound,
                                        keptForOperatorWords())
          : checkpointBoundReason(
                with.keptBytes,
                need + (leftOnAir.parts.empty() ? 0 : leftOnAir.parts.front().second),
                with.remoteRowBytes, WaybackLedger::whose(kept->accounts(recent)),
                leftOnAir.parts.empty()
                    ? QString()
                    : QStringLiteral("with the rows the show's data sources would load"));
  if (why.isEmpty()) return claim();
  if (lacking)
    for (const auto& part : show.parts)
      if (!kept->knows(part.first)) lacking->push_back(part);
  return why;
}

QString remoteSettingsRefusal(const AppSettings& settings) {
  BRV_GUI_THREAD_ONLY();
  const std::shared_ptr<WaybackStore> kept = wayback();
  OpenStore& open = openStore();
  const std::shared_ptr<const WaybackSettings> last = open.settingsCut;
  // A refused change is put back: the settings it was made on stay the last
  // cut, so that the next change is told from them and is not charged
  // with what stood before the refused one.
  const auto refused = [&open, last, lastOf = open.settingsCutOf,
                        maker = open.settingsMaker](QString why) {
    if (why.isEmpty()) return why;
    open.settingsCut = last;
    open.settingsCutOf = lastOf;
    open.settingsMaker = maker;
    return why;
  };
  const std::shared_ptr<const WaybackSettings> cut = settingsToWeigh(settings);
  if (cut == last) return {};
  // The documents and items it rewrote are the caller's.
  std::set<const WaybackPiece*> had;
  if (last)
    for (const WaybackSettingsDocument& document : last->documents)
      had.insert(document.piece.get());
  WaybackCaller caller = waybackCallerNow();
  if (caller.empty()) caller = kWaybackUnknownMaker;
  WaybackSettings made;
  for (const WaybackSettingsDocument& document : cut->documents)
    if (document.piece && !had.contains(document.piece.get())) {
      if (document.piece->bringer.get().empty()) document.piece->bringer.set(caller);
      made.documents.push_back(document);
    }
  if (made.documents.empty()) return {};
  std::int64_t need = 0;
  const std::vector<std::pair<std::string, std::int64_t>> weighed =
      waybackSettingsWeighed(made, *kept);
  for (const auto& [hash, size] : weighed) need += size;
  if (need == 0) return {};
  const std::int64_t bound = checkpoints().bytes;
  const WaybackAccounts accounts = accountsNow(*kept, nullptr);
  if (!WaybackLedger::fitsBesideKept(accounts, need, bound))
    return refused(
        checkpointBoundReason(accounts.keptForRemote, need, 0, WaybackLedger::whose(accounts)));
  QString why = WaybackLedger::shareRefusal(accounts, caller, need, bound, keptForOperatorWords());
  // The bytes of a change kept are the caller's by their name too; a
  // refused one claims none, which the operator making the same items
  // afterwards would otherwise be charged to it.
  if (why.isEmpty())
    for (const auto& [hash, size] : weighed)
      if (size > 0) noteWaybackClaim(hash, caller);
  return refused(std::move(why));
}

QString remoteSettingsShareRefusal() {
  BRV_GUI_THREAD_ONLY();
  WaybackCaller caller = waybackCallerNow();
  if (caller.empty()) caller = kWaybackUnknownMaker;
  const std::int64_t bound = checkpoints().bytes;
  const WaybackAccounts accounts = accountsNow(*wayback(), nullptr);
  return WaybackLedger::shareFullRefusal(accounts, caller, bound, keptForOperatorWords());
}

void settingsChangeComing(const WaybackCaller& maker) {
  BRV_GUI_THREAD_ONLY();
  OpenStore& open = openStore();
  // With no cut yet, the settings as they stand are cut first, so that
  // what another than the operator makes of them is told from them.
  if (!open.settingsCut && !maker.empty()) {
    settingsToWeigh(Store::get().settings);
    return;
  }
  const std::optional<WaybackCaller>& last = open.settingsMaker;
  if (!last || *last == maker) return;
  // The settings as they stand are another's work: cut now, so that what
  // it made is its own, each item to who changed it last.
  settingsToWeigh(Store::get().settings);
}

void noteSettingsChangedBy(const WaybackCaller& maker) { openStore().settingsMaker = maker; }

QString incomingBoundRefusal(std::int64_t incoming) {
  BRV_GUI_THREAD_ONLY();
  if (incoming <= 0) return {};
  std::optional<CheckpointBeforeChange> parts;
  {
    // The operator's work its checkpoint takes is not the caller's cost.
    const NotTheCallersCost operators;
    parts.emplace(Store::get().production, true);
  }
  return parts->boundRefusal(false, incoming);
}

bool CheckpointBeforeChange::changed() {
  if (!show_) return false;
  if (!changed_) changed_ = waybackShowDiffers(*show_, production_);
  return *changed_;
}

bool CheckpointBeforeChange::partsKept() {
  return show_ && openStore().kept.allHeld(*show_, *wayback());
}

void CheckpointBeforeChange::putBack() {
  if (!show_) return;
  if (changed()) putWaybackShowBack(*show_, production_);
  drop();
}

CheckpointBeforeChange::~CheckpointBeforeChange() {
  if (!show_) return;
  if (!checkpoint_) {
    show_.reset();
    return;
  }
  try {
    const std::vector<std::string> restSecrets = show_->restSecrets;
    const bool freshRest = show_->freshRest;
    if ((!changed() ||
         keepCheckpoint(std::move(show_), Store::get().settings, madeChangesFunction())
             .isEmpty()) &&
        freshRest) {
      // Not kept: the rest's secrets were kept for this show alone.
      removeUnkeptRestSecrets(restSecrets);
    }
  } catch (const std::exception& e) {
    qWarning("Checkpoints: the operator's work could not be kept: %s", e.what());
  }
  show_.reset();
}

namespace {

QString keepCheckpoint(std::shared_ptr<WaybackShow> show, const AppSettings& settings,
                       const std::string& function) {
  CheckpointState& state = checkpoints();
  if (!show || !state.operatorActed || state.writing) return {};
  state.writing = true;
  struct Done {
    bool& writing;
    ~Done() { writing = false; }
  } done{state.writing};
  // One checkpoint until the operator acts again, also when this one fails:
  // a remote caller's stream of calls never retries a write per call.
  state.operatorActed = false;
  const bool afterAct = state.actedSinceStart;
  state.actedSinceStart = false;

  CredentialStore& credentials = CredentialStore::get();
  const std::shared_ptr<WaybackStore> kept = wayback();
  // Every state asked for is written, in its turn: a checkpoint still
  // waiting for the writer keeps its own parts. The GUI thread's share:
  // the parts that changed since the last checkpoint, with their secrets
  // kept under references of their own, as a copy of a preset gets them.
  const QDateTime now = QDateTime::currentDateTime();
  const std::string caller = remoteCallerName();
  // The settings are parts of their own beside the show's: a checkpoint
  // whose settings did not change since the last shares their parts.
  auto record =
      std::make_shared<json>(json{{"time", now.toUTC().toString(Qt::ISODateWithMs).toStdString()},
                                  {"caller", caller},
                                  {"slot", instanceSlot()},
                                  {kAfterAct, afterAct},
                                  {"presetName", show->rest->presetName},
                                  {"presetPath", show->rest->presetPath.value_or(std::string())}});
  const std::shared_ptr<const WaybackSettings> settingsParts = cutSettings(settings, credentials);
  const std::vector<std::string> settingsSecrets = settingsParts->secrets;

  const QString name = freeName(now, kept->statesFolder());
  const QString path = kept->statesFolder() + "/" + name + ".json";
  // Taken now, in memory: a later checkpoint of the same millisecond gets
  // another name. The writer makes the file.
  namesTaken().insert(path);
  auto pending = std::make_shared<PendingCheckpoint>();
  pending->show = std::move(show);
  pending->record = std::move(record);
  state.pending.push_back(pending);
  auto reason = std::make_shared<QString>();
  auto freed = std::make_shared<std::vector<std::string>>();
  auto givenUp = std::make_shared<std::vector<QDateTime>>();
  const std::int64_t bound = state.bytes;
  // The operator's recent states as of now: the bound gives them up only
  // for the operator's own work.
  const WaybackStore::Recent recent = operatorsRecent();
  BackgroundWriter* writer = &Presets::get().writer();
  BackgroundWriter::Job job = [pending, kept, name, path, now, reason, freed, givenUp, bound,
                               settingsSecrets, settingsParts, recent, writer] {
    std::shared_ptr<WaybackShow> show;
    std::shared_ptr<json> record;
    {
      std::lock_guard lock(pending->lock);
      show = std::move(pending->show);
      record = std::move(pending->record);
    }
    QString why;
    // The name is taken on disk first: another instance writing into the
    // same folder in the same millisecond takes another.
    const bool reserved = reserveStoreFile(path);
    const bool ok =
        reserved && keepWaybackShow(*show, *kept, name, now.toUTC(), std::move(*record),
                                    settingsSecrets, &why, nullptr, settingsParts.get());
    if (!ok) {
      if (!reserved)
        why = QStringLiteral("its name was taken by another writer of the way back");
      else
        removeStoreFile(path);
      *reason = why.isEmpty() ? QStringLiteral("the production could not be written") : why;
      // Held for the next try: the operator's work before the change is
      // in no state on disk until it is written.
      std::lock_guard lock(pending->lock);
      pending->show = std::move(show);
      return false;
    }
    show.reset();
    // The room the bound needs is made by a write of its own, after this
    // one and behind the program's own writes given before it starts (as a
    // remote caller's write is): the calls waiting for this checkpoint go
    // once it is kept, a checkpoint or a save given meanwhile goes first,
    // and one given while it runs waits for one of its steps at most (a
    // slice of the plan's walk, one manifest written again, or the states
    // given up).
    writer->submitFor(
        [kept, name, freed, givenUp, bound, recent] {
          // What nobody made goes first, and gives up no state; the
          // program's own writes given meanwhile go between its rewrites.
          kept->giveUpNobodys(bound, nullptr, &BackgroundWriter::letOwnWritesGo);
          BackgroundWriter::letOwnWritesGo();
          std::vector<WaybackStore::State> operators;
          *freed = kept->keepWithin(bound, &operators, &recent);
          for (const WaybackStore::State& s : operators)
            givenUp->push_back(
                QDateTime::fromString(QString::fromStdString(s.time), Qt::ISODateWithMs)
                    .toLocalTime());
          if (!givenUp->empty()) noteGivenUpIn(*kept, name, *givenUp);
          return true;
        },
        [freed, givenUp, bound](bool) {
          CredentialStore& credentials = CredentialStore::get();
          for (const std::string& item : *freed) credentials.remove(item);
          WaybackGivenUp::get().note(*givenUp, bound);
        },
        true, QString());
    return true;
  };
  writer->submit(std::move(job), [pending, path, caller, reason, afterAct, kept,
                                  function](bool ok) {
    CheckpointState& state = checkpoints();
    std::erase(state.pending, pending);
    namesTaken().erase(path);
    if (!ok) {
      qWarning("Checkpoints: unable to write %s: %s", qPrintable(path), qPrintable(*reason));
      // Held for the store it was meant for: one opened since (another
      // data folder, the checkpoints reset) has lost nothing.
      bool held = false;
      {
        std::lock_guard lock(pending->lock);
        if (pending->show && openStore().store == kept) {
          state.unkept = std::move(pending->show);
          state.unkeptAfterAct = afterAct;
          held = true;
        }
      }
      if (held) keepUnkeptWorkLater();
      if (held && !function.empty()) {
        const QString cause = kept->writeFault();
        tellLateRefusal(
            function,
            "The change was made, but the operator's work before it could not be kept: the way "
            "back cannot write (" +
                (cause.isEmpty() ? QStringLiteral("a state could not be written") : cause)
                    .toStdString() +
                "); remote changes are refused until a state is kept again");
      }
    } else {
      qInfo("Checkpoints: the operator's work before a remote caller's (%s) change is kept as %s",
            caller.c_str(), qPrintable(path));
    }
    checkpointWaitersMayGo();
  });
  return path;
}

}  // namespace

void waitForCheckpoints() { Presets::get().writer().waitIdle(); }

bool checkpointBehind() {
  if (checkpoints().pending.empty()) return false;
  // A copy beyond the bound is held by a checkpoint still pending: once all
  // are written, none is. While the store has lost a state, the one being
  // written decides whether it opens again.
  const std::shared_ptr<WaybackStore>& kept = openStore().store;
  return checkpointDue() || copiesBeyond() > 0 || (kept && kept->stateUnkept());
}

bool checkpointsPending() { return !checkpoints().pending.empty() || writerProbing(); }

void checkpointWaitersMayGo() {
  CheckpointState& state = checkpoints();
  if (checkpointsPending()) return;
  for (const std::shared_ptr<CheckpointWaiter>& waiter : std::exchange(state.waiters, {}))
    waiter->answer();
}

void whenCheckpointsWritten(std::function<void()> ready, std::chrono::milliseconds atMost) {
  BRV_GUI_THREAD_ONLY();
  CheckpointState& state = checkpoints();
  if (!checkpointsPending()) {
    if (ready) ready();
    return;
  }
  auto waiter = std::make_shared<CheckpointWaiter>();
  waiter->ready = std::move(ready);
  state.waiters.push_back(waiter);
  QTimer::singleShot(atMost, QCoreApplication::instance(), [waiter] {
    std::erase(checkpoints().waiters, waiter);
    waiter->answer();
  });
}

void whenCheckpointNotBehind(std::chrono::steady_clock::time_point until, std::function<void()> go,
                             std::function<void()> refused) {
  BRV_GUI_THREAD_ONLY();
  if (!checkpointsPending()) {
    if (go) go();
    return;
  }
  const auto now = std::chrono::steady_clock::now();
  if (now >= until) {
    if (refused) refused();
    return;
  }
  // Judged again from the event loop rather than inside the writer's
  // report: the operator may have acted once more meanwhile, and a timer
  // that fired early leaves the rest of the wait.
  whenCheckpointsWritten(
      [until, go = std::move(go), refused = std::move(refused)]() mutable {
        queueCall(QCoreApplication::instance(),
                  [until, go = std::move(go), refused = std::move(refused)]() mutable {
                    whenCheckpointNotBehind(until, std::move(go), std::move(refused));
                  });
      },
      std::chrono::ceil<std::chrono::milliseconds>(until - now));
}

std::optional<Checkpoint> checkpointOf(const json& document) {
  if (!document.is_object() || !document.contains(kRecord) || !document[kRecord].is_object())
    return std::nullopt;
  const json& record = document[kRecord];
  Checkpoint c;
  if (const auto it = record.find("time"); it != record.end() && it->is_string())
    c.time =
        QDateTime::fromString(QString::fromStdString(it->get<std::string>()), Qt::ISODateWithMs)
            .toLocalTime();
  if (const auto it = record.find("caller"); it != record.end() && it->is_string())
    c.caller = it->get<std::string>();
  return c;
}

std::optional<AppSettings> checkpointSettings(const json& document) {
  BRV_GUI_THREAD_ONLY();  // the credential store is the GUI thread's
  const json::json_pointer at("/checkpoint/settings/document");
  if (!document.is_object() || !document.contains(at) || !document[at].is_object())
    return std::nullopt;
  json doc = document[at];
  const json::json_pointer refsAt("/checkpoint/settings/secrets");
  CredentialStore& credentials = CredentialStore::get();
  if (document.contains(refsAt) && document[refsAt].is_object())
    for (const auto& [pointer, ref] : document[refsAt].items()) {
      if (!ref.is_string()) continue;
      try {
        const json::json_pointer where(pointer);
        if (!doc.contains(where)) continue;
        if (auto kept = credentials.read(kSettingsShelf + ref.get<std::string>()))
          doc[where] = *kept;
      } catch (const std::exception&) {
      }
    }
  AppSettings settings;
  try {
    from_json(doc, settings);
  } catch (const std::exception&) {
    return std::nullopt;
  }
  normalise(settings, Paths::documents().toStdString());
  return settings;
}

std::vector<Checkpoint> listCheckpoints(bool waitForWriter) {
  if (waitForWriter) waitForCheckpoints();
  const std::shared_ptr<WaybackStore> kept = wayback();
  std::vector<std::pair<QString, QString>> named;  // name, path
  std::map<QString, QDateTime> recorded;           // the time a state's record gives
  for (const WaybackStore::State& s : kept->states()) {
    // The preset history's versions, and the Last Preset's state.
    if (s.history || isLastPresetStateName(s.name)) continue;
    const QString path = kept->statesFolder() + "/" + s.name + ".json";
    named.emplace_back(s.name, path);
    recorded[path] =
        QDateTime::fromString(QString::fromStdString(s.time), Qt::ISODateWithMs).toLocalTime();
  }
  for (const QFileInfo& f : QDir(wholeFileFolder()).entryInfoList({"*.brvp"}, QDir::Files))
    if (f.size() > 0) named.emplace_back(f.completeBaseName(), f.absoluteFilePath());
  std::stable_sort(named.begin(), named.end(), [](const auto& a, const auto& b) {
    return waybackNameBefore(b.first, a.first);
  });
  std::vector<Checkpoint> list;
  for (const auto& [name, path] : named) {
    Checkpoint c;
    c.path = path;
    c.time = QDateTime::fromString(name.left(19), kStamp);
    if (!c.time.isValid()) c.time = recorded[path];
    if (!c.time.isValid()) c.time = QFileInfo(path).lastModified();
    list.push_back(c);
  }
  return list;
}

bool isCheckpointPath(const QString& path) {
  const QFileInfo info(path);
  const QString folder = info.absolutePath();
  return (folder == QFileInfo(checkpointFolder() + "/states").absoluteFilePath() &&
          info.suffix() == "json") ||
         (folder == QFileInfo(wholeFileFolder()).absoluteFilePath() && info.suffix() == "brvp");
}

std::optional<json> checkpointDocument(const QString& path) {
  const QFileInfo info(path);
  if (info.suffix() == "brvp") {
    QFile file(path);
    json doc;
    if (!file.open(QIODevice::ReadOnly) || !readJson(file.readAll().toStdString(), doc) ||
        !doc.is_object())
      return std::nullopt;
    return doc;
  }
  // One asked for and not yet written has no file before the writer makes
  // it.
  if (namesTaken().contains(path)) waitForCheckpoints();
  if (!QFileInfo(path).isFile()) return std::nullopt;
  const std::shared_ptr<WaybackStore> kept = wayback();
  if (info.absolutePath() == QFileInfo(kept->statesFolder()).absoluteFilePath()) {
    // One kept already is read as it is; only one asked for and not yet
    // written waits for the writer.
    if (!kept->state(info.completeBaseName())) waitForCheckpoints();
    return kept->read(info.completeBaseName());
  }
  waitForCheckpoints();
  // A state of another data folder's store.
  return WaybackStore(QFileInfo(info.absolutePath()).absolutePath()).read(info.completeBaseName());
}

QByteArray checkpointText(const QString& path) {
  const std::optional<json> doc = checkpointDocument(path);
  return doc ? QByteArray::fromStdString(dumpJson(*doc, 1)) : QByteArray();
}

std::int64_t checkpointStoreBytes() {
  waitForCheckpoints();
  return wayback()->bytes();
}

std::int64_t checkpointStoreWritten() {
  waitForCheckpoints();
  return wayback()->written();
}

void setWaybackCheckPace(std::chrono::milliseconds every, std::chrono::milliseconds budget) {
  checkPace() = every.count() > 0 ? CheckPace{every, budget} : CheckPace();
}

void setCheckpointBytes(std::int64_t bytes) { checkpoints().bytes = bytes; }

void setOperatorsRecentWindow(std::chrono::seconds window) { checkpoints().recentWindow = window; }

void setKeepUnkeptEvery(std::chrono::milliseconds every) { checkpoints().keepAgainEvery = every; }

void setCheckpointRoomWait(std::chrono::milliseconds wait) {
  HeldCopies& held = heldCopies();
  std::lock_guard lock(held.lock);
  held.roomWait = wait;
}

void setLatestStatePace(std::chrono::milliseconds every) {
  LatestState& latest = latestState();
  std::lock_guard lock(latest.lock);
  latest.every = every.count() > 0 ? every : kLatestEvery;
}

std::int64_t countingHeldBytes() { return countingHeld().load(); }

void setCountingBound(std::int64_t bytes) { countingBound() = bytes; }

void holdCounting(bool held) {
  CountingHold& hold = countingHold();
  {
    std::lock_guard lock(hold.lock);
    hold.held = held;
  }
  hold.changed.notify_all();
}

void resetCheckpoints() {
  // The store is read from disk again at its next use, and the next
  // checkpoint shares no part with an earlier one in memory.
  openStore() = OpenStore();
  forgetWriterProbe();
  forgetWaybackClaims();
  forgetRefusedOpens();
  // Those still waiting are answered: nothing is behind any more.
  std::vector<std::shared_ptr<CheckpointWaiter>> waiters = std::move(checkpoints().waiters);
  checkpoints() = CheckpointState();
  setDoorsWholeWait(kDoorsWholeWait);
  ++unkeptRetryRound();
  unkeptRetryScheduled() = false;
  for (const std::shared_ptr<CheckpointWaiter>& waiter : waiters) waiter->answer();
  // Takes of the operator's latest state made before count against no
  // later act's share.
  latestState().takes.clear();
}

}  // namespace brv
