#include "app/operator_checkpoint.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMetaObject>
#include <QTimer>
#include <QUuid>
#include <algorithm>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <utility>

#include "app/atomic_file.h"
#include "app/credentials/credential_store.h"
#include "app/edit_authors.h"
#include "app/gui_thread.h"
#include "app/paths.h"
#include "app/preset_document.h"
#include "app/preset_secrets.h"
#include "app/presets.h"
#include "app/settings_file.h"
#include "app/settings_secrets.h"
#include "app/store.h"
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

// A copy of the show for the writer, once fewer than kCheckpointCopies are
// held: a request beyond them waits until the writer has freed one, unless
// it comes from the end of a remote caller's work, which takes a copy of
// its own at once.
std::shared_ptr<ProductionState> copyForWriter(const ProductionState& production) {
  HeldCopies& held = heldCopies();
  bool ownCopy = false;
  {
    std::unique_lock lock(held.lock);
    if (held.count >= kCheckpointCopies && endingsOpen() > 0) {
      ownCopy = true;
      ++held.beyond;
      qInfo(
          "Checkpoints: %d copies of the show wait for the writer, the end of a remote "
          "caller's work takes one of its own",
          held.count + held.beyond - 1);
    } else {
      if (held.count >= kCheckpointCopies)
        qInfo("Checkpoints: %d copies of the show wait for the writer, this one waits for room",
              held.count);
      held.freed.wait(lock, [&held] { return held.count < kCheckpointCopies; });
      ++held.count;
    }
  }
  const auto countOff = [ownCopy](const ProductionState* copy) {
    delete copy;
    HeldCopies& held = heldCopies();
    {
      std::lock_guard lock(held.lock);
      --(ownCopy ? held.beyond : held.count);
    }
    held.freed.notify_all();
  };
  ProductionState* copy = nullptr;
  try {
    copy = new ProductionState(production);
  } catch (...) {
    countOff(nullptr);
    throw;
  }
  return std::shared_ptr<ProductionState>(copy, countOff);
}

// A checkpoint asked for and not yet written: the writer takes its copies
// when it starts on it, so that they are freed as soon as it is written.
struct PendingCheckpoint {
  std::mutex lock;
  std::shared_ptr<ProductionState> production;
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
  std::chrono::milliseconds waitBound = kCheckpointWaitBound;
  // Asked for and not yet written, oldest first.
  std::vector<std::shared_ptr<PendingCheckpoint>> pending;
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

// The credential store items a checkpoint file refers to.
std::vector<std::string> secretItemsOf(const QString& path) {
  std::vector<std::string> items;
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return items;
  json doc;
  if (!readJson(file.readAll().toStdString(), doc) || !doc.is_object()) return items;
  try {
    PresetDocument preset = readPresetDocument(dumpJson(doc, -1));
    forEachPresetSecret(preset.production, [&](std::string&, std::string& ref) {
      if (!ref.empty()) items.push_back(secretItem(SecretShelf::Preset, ref));
    });
  } catch (const std::exception&) {
  }
  const json::json_pointer at("/checkpoint/settings/secrets");
  if (doc.contains(at) && doc[at].is_object())
    for (const auto& [pointer, ref] : doc[at].items())
      if (ref.is_string()) items.push_back(kSettingsShelf + ref.get<std::string>());
  return items;
}

// The checkpoint files, oldest first: by their stamp, then by the number a
// second checkpoint of the same millisecond got ("…-zzz-2").
QFileInfoList checkpointFiles() {
  QFileInfoList files = QDir(checkpointFolder()).entryInfoList({"*.brvp"}, QDir::Files, QDir::Name);
  const auto key = [](const QFileInfo& f) {
    const QString base = f.completeBaseName();
    bool ok = false;
    const int n = base.mid(20).toInt(&ok);
    return std::make_pair(base.left(19), ok ? n : 1);
  };
  std::stable_sort(files.begin(), files.end(),
                   [&](const QFileInfo& a, const QFileInfo& b) { return key(a) < key(b); });
  return files;
}

// Whether a checkpoint file holds the state after an operator's act (a
// checkpoint of an earlier version, which does not say, is taken for one).
bool afterOperatorAct(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return false;
  json doc;
  if (!readJson(file.readAll().toStdString(), doc) || !doc.is_object()) return false;
  const json::json_pointer at(std::string("/") + kRecord + "/" + kAfterAct);
  return !doc.contains(at) || !doc[at].is_boolean() || doc[at].get<bool>();
}

// While the folder holds more than its bound, checkpoints are given up:
// first those between the newest one written after an operator's act and
// the newest of all (states after the operator's newest), oldest first,
// then those before it, oldest first. Those two are always kept, however
// large: they hold the operator's newest work.
void keepWithinBound() {
  // A name taken for a checkpoint still being written is left alone.
  QFileInfoList files = checkpointFiles();
  files.removeIf([](const QFileInfo& f) { return f.size() == 0; });
  std::int64_t total = 0;
  for (const QFileInfo& f : files) total += f.size();
  if (files.isEmpty() || total <= checkpoints().bytes) return;
  const int newest = static_cast<int>(files.size()) - 1;
  int keeper = newest;
  while (keeper > 0 && !afterOperatorAct(files[keeper].absoluteFilePath())) --keeper;
  std::vector<int> order;
  for (int i = keeper + 1; i < newest; ++i) order.push_back(i);
  for (int i = 0; i < keeper; ++i) order.push_back(i);
  CredentialStore& credentials = CredentialStore::get();
  for (const int i : order) {
    if (total <= checkpoints().bytes) break;
    const QFileInfo& f = files[i];
    for (const std::string& item : secretItemsOf(f.absoluteFilePath())) credentials.remove(item);
    if (QFile::remove(f.absoluteFilePath())) {
      total -= f.size();
      qInfo("Checkpoints: %s was given up for a newer one", qPrintable(f.fileName()));
    }
  }
}

QString freeName(const QDateTime& at) {
  const QString stamp = at.toString(kStamp);
  QString path = checkpointFolder() + "/" + stamp + ".brvp";
  for (int n = 2; QFileInfo::exists(path); ++n)
    path = checkpointFolder() + "/" + stamp + "-" + QString::number(n) + ".brvp";
  return path;
}

}  // namespace

RemoteWorkEnding::RemoteWorkEnding(bool remote) : open_(remote) {
  if (!open_) return;
  BRV_GUI_THREAD_ONLY();
  ++endingsOpen();
}

RemoteWorkEnding::~RemoteWorkEnding() {
  if (open_) --endingsOpen();
}

QString checkpointFolder() { return Paths::dataDir() + "/checkpoints"; }

void noteOperatorActed() {
  checkpoints().operatorActed = true;
  checkpoints().actedSinceStart = true;
}

bool checkpointDue() {
  const CheckpointState& state = checkpoints();
  return state.operatorActed && !state.writing;
}

QString checkpointBeforeRemoteChange(const ProductionState* before,
                                     const AppSettings* settingsBefore) {
  BRV_GUI_THREAD_ONLY();
  CheckpointState& state = checkpoints();
  if (!state.operatorActed || state.writing) return {};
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

  const Store& store = Store::get();
  CredentialStore& credentials = CredentialStore::get();
  // Every state asked for is written, in its turn: a checkpoint still
  // waiting for the writer keeps its own copies. Remote callers that can
  // wait are held before they get here (checkpointBehind); the end of work
  // one set off earlier (a transition it started) is queued behind with a
  // copy of its own when the bound's copies are all held
  // (RemoteWorkEnding); anything else waits for room.
  // The GUI thread's share: the copies, with their secrets kept under
  // references of their own, as a copy of a preset gets them.
  std::shared_ptr<ProductionState> production = copyForWriter(before ? *before : store.production);
  revealAddresses(*production);
  keepPresetSecrets(*production, credentials, SecretShelf::Preset, true);
  const QDateTime now = QDateTime::currentDateTime();
  const std::string caller = remoteCallerName();
  auto record = std::make_shared<json>(
      json{{"time", now.toUTC().toString(Qt::ISODateWithMs).toStdString()},
           {"caller", caller},
           {kAfterAct, afterAct},
           {"presetName", production->presetName},
           {"presetPath", production->presetPath.value_or(std::string())},
           {"settings",
            settingsRecord(settingsBefore ? *settingsBefore : store.settings, credentials)}});

  QDir().mkpath(checkpointFolder());
  QFile::setPermissions(checkpointFolder(),
                        QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
  const QString path = freeName(now);
  // Taken now: a later checkpoint of the same millisecond gets another name.
  QFile reserved(path);
  reserved.open(QIODevice::WriteOnly | QIODevice::NewOnly);
  reserved.close();
  auto pending = std::make_shared<PendingCheckpoint>();
  pending->production = std::move(production);
  pending->record = std::move(record);
  state.pending.push_back(pending);
  auto reason = std::make_shared<QString>();
  BackgroundWriter::Job job = [pending, path, now, reason] {
    std::shared_ptr<ProductionState> production;
    std::shared_ptr<json> record;
    {
      std::lock_guard lock(pending->lock);
      production = std::move(pending->production);
      record = std::move(pending->record);
    }
    json doc;
    if (!readJson(writePresetDocument(*production, production->unsaved, now.toUTC()), doc) ||
        !doc.is_object()) {
      *reason = QStringLiteral("the production could not be written");
      return false;
    }
    production.reset();
    doc[kRecord] = std::move(*record);
    QString why;
    if (writeFileAtomically(path, QByteArray::fromStdString(dumpJson(doc, 1)), {}, &why) !=
        AtomicWriteResult::Written) {
      *reason = why;
      return false;
    }
    return true;
  };
  Presets::get().writer().submit(std::move(job), [pending, path, caller, reason](bool ok) {
    CheckpointState& state = checkpoints();
    std::erase(state.pending, pending);
    if (!ok) {
      QFile::remove(path);
      qWarning("Checkpoints: unable to write %s: %s", qPrintable(path), qPrintable(*reason));
    } else {
      qInfo("Checkpoints: the operator's work before a remote caller's (%s) change is kept as %s",
            caller.c_str(), qPrintable(path));
      keepWithinBound();
    }
    if (state.pending.empty())
      for (const std::shared_ptr<CheckpointWaiter>& waiter : std::exchange(state.waiters, {}))
        waiter->answer();
  });
  return path;
}

void waitForCheckpoints() { Presets::get().writer().waitIdle(); }

bool checkpointBehind() {
  // A copy beyond the bound is held by a checkpoint still pending: once all
  // are written, none is.
  return (checkpointDue() || copiesBeyond() > 0) && !checkpoints().pending.empty();
}

void whenCheckpointsWritten(std::function<void()> ready, std::chrono::milliseconds atMost) {
  BRV_GUI_THREAD_ONLY();
  CheckpointState& state = checkpoints();
  if (state.pending.empty()) {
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
  if (!checkpointBehind()) {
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
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [until, go = std::move(go), refused = std::move(refused)]() mutable {
              whenCheckpointNotBehind(until, std::move(go), std::move(refused));
            },
            Qt::QueuedConnection);
      },
      std::chrono::ceil<std::chrono::milliseconds>(until - now));
}

std::chrono::milliseconds checkpointWaitBound() { return checkpoints().waitBound; }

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

std::vector<Checkpoint> listCheckpoints() {
  waitForCheckpoints();
  std::vector<Checkpoint> list;
  const QFileInfoList files = checkpointFiles();
  for (auto it = files.rbegin(); it != files.rend(); ++it) {
    const QFileInfo& f = *it;
    Checkpoint c;
    c.path = f.absoluteFilePath();
    c.time = QDateTime::fromString(f.completeBaseName().left(19), kStamp);
    if (!c.time.isValid()) c.time = f.lastModified();
    list.push_back(c);
  }
  return list;
}

void setCheckpointBytes(std::int64_t bytes) { checkpoints().bytes = bytes; }

void setCheckpointWaitBound(std::chrono::milliseconds bound) { checkpoints().waitBound = bound; }

void resetCheckpoints() {
  // Those still waiting are answered: nothing is behind any more.
  std::vector<std::shared_ptr<CheckpointWaiter>> waiters = std::move(checkpoints().waiters);
  checkpoints() = CheckpointState();
  for (const std::shared_ptr<CheckpointWaiter>& waiter : waiters) waiter->answer();
}

}  // namespace brv
