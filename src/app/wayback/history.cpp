#include "app/wayback/history.h"
#include "state/json_reader.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <algorithm>
#include <atomic>
#include <map>
#include <set>

#include "app/atomic_file.h"
#include "app/call_turns.h"
#include "app/credentials/credential_store.h"
#include "app/edit_authors.h"
#include "app/later_answer.h"
#include "app/module_ext.h"
#include "app/open_undo.h"
#include "app/paths.h"
#include "app/preset_document.h"
#include "app/preset_secrets.h"
#include "app/presets.h"
#include "app/remote_disk_room.h"
#include "app/store.h"
#include "app/wayback/checkpoint.h"
#include "app/wayback/wayback_store.h"
#include "state/api_error.h"
#include "state/json_map.h"
#include "state/production_state.h"

namespace brv {
namespace {

using json = nlohmann::json;

HistoryStore*& current() {
  static HistoryStore* store = nullptr;
  return store;
}

// "yyyyMMdd-hhmmss-zzz", then "-n" for the n-th version of one millisecond,
// then "-remote" for a remote caller's.
constexpr QLatin1StringView kRemoteMark("-remote");

struct NameKey {
  QString stamp;
  int counter = 1;
  bool remote = false;
  bool operator<(const NameKey& o) const {
    return stamp != o.stamp ? stamp < o.stamp : counter < o.counter;
  }
};

NameKey versionNameKey(const QString& fileName) {
  QString base = QFileInfo(fileName).completeBaseName();
  const bool remote = base.endsWith(kRemoteMark);
  if (remote) base.chop(kRemoteMark.size());
  NameKey key{base, 1, remote};
  const int dash = base.lastIndexOf('-');
  if (base.size() > 19 && dash == 19) {
    bool ok = false;
    const int n = base.mid(20).toInt(&ok);
    if (ok && n > 1) key = {base.left(19), n, remote};
  }
  return key;
}

std::int64_t& historyBytesBound() {
  static std::int64_t bytes = kHistoryBytes;
  return bytes;
}

// A version in the store: "<stamp>-version", then "-n" for the n-th of one
// millisecond, then "-remote" for a remote caller's.
constexpr QLatin1StringView kVersionMark("-version");

NameKey stateKey(const QString& name) {
  QString base = name;
  const bool remote = base.endsWith(kRemoteMark);
  if (remote) base.chop(kRemoteMark.size());
  NameKey key{base.left(19), 1, remote};
  const QString rest = base.mid(19);
  if (rest.startsWith(kVersionMark + QLatin1Char('-'))) {
    bool ok = false;
    const int n = rest.mid(kVersionMark.size() + 1).toInt(&ok);
    if (ok && n > 1) key.counter = n;
  }
  return key;
}

// The file a state of the store is written as when the operator asks for it
// as a preset: the name an earlier build gave the version's file.
QString fileNameOf(const QString& stateName) {
  const NameKey key = stateKey(stateName);
  return key.stamp + (key.counter > 1 ? "-" + QString::number(key.counter) : QString()) +
         (stateName.endsWith(kRemoteMark) ? QString(kRemoteMark) : QString()) + ".brvp";
}

// A version as the bound and the retention see it: a file of its own, or a
// state of the store (with the file it was written as, if any).
struct StoredVersion {
  QString path;            // a file's
  QString state;           // a state's name
  QString folder;          // its preset name's folder name
  std::int64_t bytes = 0;  // a file's
  NameKey key;
  std::string describe;  // a state's preset, time and note
};

// Every version of every preset name, oldest first.
std::vector<StoredVersion> storedVersions(const WaybackStore* store) {
  std::vector<StoredVersion> all;
  std::map<QString, std::size_t> written;  // a state's file, by its path under the root
  if (store)
    for (const WaybackStore::State& s : store->states())
      if (s.history) {
        StoredVersion v;
        v.state = s.name;
        v.folder = safeFolderName(QString::fromStdString(s.presetName));
        v.key = stateKey(s.name);
        v.key.remote = s.remote;
        v.describe = "of " + s.presetName + " of " + s.time + " (" + s.note + ")";
        written[v.folder + "/" + fileNameOf(s.name)] = all.size();
        all.push_back(std::move(v));
      }
  QDir root(historyRoot());
  if (root.exists())
    for (const QString& sub : root.entryList(QDir::Dirs | QDir::NoDotAndDotDot))
      for (const QFileInfo& info : QDir(root.filePath(sub)).entryInfoList(QDir::Files)) {
        if (!info.fileName().endsWith(".brvp", Qt::CaseInsensitive)) continue;
        if (const auto it = written.find(sub + "/" + info.fileName()); it != written.end()) {
          // Written for the operator from a state: it goes with the state.
          all[it->second].path = info.absoluteFilePath();
          all[it->second].bytes = info.size();
          continue;
        }
        all.push_back(
            {info.absoluteFilePath(), {}, sub, info.size(), versionNameKey(info.fileName()), {}});
      }
  std::stable_sort(all.begin(), all.end(),
                   [](const StoredVersion& a, const StoredVersion& b) { return a.key < b.key; });
  return all;
}

// The versions in the order they are given up: the remote callers' first,
// then the operator's, each oldest first. The operator's newest and the
// state `kept` are never given up.
std::vector<StoredVersion> givingUpOrder(const WaybackStore* store, const QString& kept) {
  const std::vector<StoredVersion> all = storedVersions(store);
  std::vector<StoredVersion> order;
  std::ptrdiff_t newestOwn = -1;
  for (std::size_t i = 0; i < all.size(); ++i) {
    if (!all[i].key.remote) newestOwn = std::ptrdiff_t(i);
    if (all[i].key.remote && (all[i].state.isEmpty() || all[i].state != kept))
      order.push_back(all[i]);
  }
  for (std::size_t i = 0; i < all.size(); ++i)
    if (!all[i].key.remote && std::ptrdiff_t(i) != newestOwn &&
        (all[i].state.isEmpty() || all[i].state != kept))
      order.push_back(all[i]);
  return order;
}

bool giveUp(WaybackStore* store, const StoredVersion& version, const char* why,
            std::vector<std::string>& freedSecrets) {
  QString name = version.path;
  if (version.state.isEmpty()) {
    if (!QFile::remove(version.path)) return false;
  } else {
    if (!store || !store->remove(version.state, &freedSecrets)) return false;
    if (!version.path.isEmpty()) QFile::remove(version.path);
    name = QStringLiteral("The version %1 %2")
               .arg(version.state, QString::fromStdString(version.describe));
  }
  if (version.key.remote)
    qInfo("History: %s, a remote caller's version, was given up %s", qPrintable(name), why);
  else
    qWarning("History: %s, a version of the operator's, was given up %s", qPrintable(name), why);
  return true;
}

// The bytes the versions take: the store's as it counts them, each part
// once, and the files.
std::int64_t historyBytes(const WaybackStore* store) {
  std::int64_t total = 0;
  for (const StoredVersion& v : storedVersions(nullptr)) total += v.bytes;
  if (store) total += store->bytesOf([](const WaybackStore::State& s) { return s.history; });
  return total;
}

// The newest `keep` versions of one author and preset name stay.
void keepNewest(WaybackStore* store, const QString& folder, int keep, bool remote,
                std::vector<std::string>& freedSecrets) {
  std::vector<StoredVersion> all;
  for (StoredVersion& v : storedVersions(store))
    if (v.folder == folder && v.key.remote == remote) all.push_back(std::move(v));
  for (std::size_t i = 0; i + std::size_t(keep) < all.size(); ++i) {
    if (!all[i].path.isEmpty()) QFile::remove(all[i].path);
    if (!all[i].state.isEmpty()) store->remove(all[i].state, &freedSecrets);
  }
}

// While the versions take more than `bound`, they are given up in their
// order.
void keepWithinBytes(WaybackStore* store, std::int64_t bound, const QString& written,
                     std::vector<std::string>& freedSecrets) {
  if (historyBytes(store) <= bound) return;
  const std::string why = "for the history's bound of " + std::to_string(bound) + " bytes";
  for (const StoredVersion& v : givingUpOrder(store, written)) {
    if (giveUp(store, v, why.c_str(), freedSecrets) && historyBytes(store) <= bound) break;
  }
}

QString hexSha256(const QByteArray& bytes) {
  return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

// The change test of a production in parts: the rest's digest, each
// input's (its play state, position and error left out) and the names of
// the blobs' parts. Only what is new since the last show is serialised:
// the inputs' digests are kept while their parts live, and a blob part's
// name, once given, is the store's name of it. Adds to `newBytes` what the
// parts the store lacks would take (an estimate for the inputs).
QByteArray showDigest(
    WaybackShow& show, const WaybackStore& store,
    std::map<const WaybackInput*, std::pair<std::weak_ptr<const WaybackInput>, QByteArray>>&
        inputDigests,
    std::int64_t& newBytes) {
  QCryptographicHash digest(QCryptographicHash::Sha1);
  digest.addData(productionDigest(*show.restSeen));
  std::map<const WaybackInput*, std::pair<std::weak_ptr<const WaybackInput>, QByteArray>> kept;
  for (const std::shared_ptr<WaybackInput>& input : show.inputs) {
    QByteArray own;
    if (const auto it = inputDigests.find(input.get());
        it != inputDigests.end() && it->second.first.lock() == input) {
      own = it->second.second;
    } else {
      json j;
      to_json(j, *input->seen);
      for (const char* key : {"state", "position", "error"}) j.erase(key);
      const QByteArray text = QByteArray::fromStdString(dumpJson(j, -1));
      own = QCryptographicHash::hash(text, QCryptographicHash::Sha1);
      if (const std::string hash = input->hash.get(); hash.empty() || !store.knows(hash))
        newBytes += text.size();
    }
    digest.addData(own);
    kept[input.get()] = {input, own};
  }
  inputDigests = std::move(kept);
  const auto name = [&store, &newBytes](WaybackPiece& piece) {
    std::string hash = piece.hash.get();
    if (hash.empty()) {
      const QByteArray text = QByteArray::fromStdString(dumpJson(*piece.value, -1));
      hash = hexSha256(text).toStdString();
      piece.hash.set(hash);
      if (!store.knows(hash)) newBytes += text.size();
    }
    return QByteArray::fromStdString(hash);
  };
  for (auto& [key, blob] : show.blobs) {
    digest.addData(QByteArray::fromStdString(key));
    if (blob->whole) digest.addData(name(*blob->whole));
    digest.addData(blob->split ? QByteArrayView("split:") : QByteArrayView("whole"));
    digest.addData(QByteArray::fromStdString(blob->rowsKey));
    for (const std::shared_ptr<WaybackPiece>& chunk : blob->chunks) digest.addData(name(*chunk));
  }
  return digest.result();
}

int clampInt(const json& blob, const char* key, int fallback, int low, int high) {
  const auto it = blob.find(key);
  if (it == blob.end() || !it->is_number()) return fallback;
  const double v = it->get<double>();
  if (!(v == v)) return fallback;
  return static_cast<int>(std::clamp(v, double(low), double(high)));
}

}  // namespace

HistorySettings historySettingsFrom(const json& blob) {
  HistorySettings s;
  if (!blob.is_object()) return s;
  if (const auto it = blob.find("enabled"); it != blob.end() && it->is_boolean())
    s.enabled = it->get<bool>();
  s.minutes = clampInt(blob, "minutes", s.minutes, 1, 120);
  s.keep = clampInt(blob, "keep", s.keep, 5, 1000);
  return s;
}

HistorySettings historySettings() { return historySettingsFrom(settingsExt("history")); }

void saveHistorySettings(const HistorySettings& s) {
  setSettingsExt("history", json{{"enabled", s.enabled}, {"minutes", s.minutes}, {"keep", s.keep}});
}

void setHistoryBytes(std::int64_t bytes) { historyBytesBound() = bytes; }

QString historyRoot() { return Paths::dataDir() + "/history"; }

QString safeFolderName(const QString& presetName) {
  QString out;
  out.reserve(presetName.size());
  for (const QChar c : presetName) {
    const ushort u = c.unicode();
    if (u < 128) {
      const bool keep = (u >= '0' && u <= '9') || (u >= 'a' && u <= 'z') ||
                        (u >= 'A' && u <= 'Z') || u == ' ' || u == '-' || u == '_';
      out += keep ? c : QChar('_');
    } else {
      out += (c.isLetter() || c.isNumber()) && !c.isSurrogate() ? c : QChar('_');
    }
  }
  while (out.startsWith(' ')) out.remove(0, 1);
  while (out.endsWith(' ')) out.chop(1);
  if (out.isEmpty()) return "Untitled";
  return out.left(80);
}

std::string safeNote(const std::string& note) {
  QString text;
  for (const QChar c : QString::fromStdString(note))
    if (c.category() != QChar::Other_Control) text += c;
  return text.left(100).toStdString();
}

QByteArray productionDigest(const ProductionState& production) {
  // The stored form without what does not count, taken out of the form
  // rather than out of a copy of a long show.
  json j;
  to_json(j, production);
  j.erase("tbar");
  if (const auto inputs = j.find("inputs"); inputs != j.end() && inputs->is_array())
    for (json& in : *inputs)
      if (in.is_object())
        for (const char* key : {"state", "position", "error"}) in.erase(key);
  return QCryptographicHash::hash(QByteArray::fromStdString(dumpJson(j, -1)),
                                  QCryptographicHash::Sha1);
}

QByteArray productionDigest(ProductionState&& production) {
  const ProductionState taken = std::move(production);
  return productionDigest(taken);
}

QDateTime versionTime(const QString& path) {
  const NameKey key = versionNameKey(path);
  QDateTime time = QDateTime::fromString(key.stamp, "yyyyMMdd-hhmmss-zzz");
  if (!time.isValid()) time = QFileInfo(path).lastModified();
  return time;
}

bool readVersion(Version& version, json* document) {
  json doc;
  if (!document) {
    // A version of the store lists from its manifest: its parts are read
    // (and checked) when its document is asked for.
    const QFileInfo info(version.path);
    const std::shared_ptr<WaybackStore> store = waybackStore();
    if (info.suffix() == "json" &&
        info.absolutePath() == QFileInfo(store->statesFolder()).absoluteFilePath())
      if (const std::optional<WaybackStore::State> s = store->state(info.completeBaseName());
          s && s->history) {
        version.note = QString::fromStdString(s->note);
        version.inputs = static_cast<int>(s->inputs);
        return true;
      }
  }
  if (isCheckpointPath(version.path)) {
    // Put together from the checkpoints' store.
    std::optional<json> kept = checkpointDocument(version.path);
    if (!kept) return false;
    doc = std::move(*kept);
  } else {
    QFile file(version.path);
    if (!QFileInfo(version.path).isFile() || !file.open(QIODevice::ReadOnly)) return false;
    if (!brv::readJson(file.readAll().toStdString(), doc)) return false;
  }
  QString note;
  if (doc.is_object() && doc.contains("history")) {
    const json& history = doc["history"];
    if (!history.is_object()) return false;
    const auto it = history.find("note");
    if (it != history.end() && !it->is_string()) return false;
    if (it != history.end()) note = QString::fromStdString(it->get<std::string>());
  }
  if (const std::optional<Checkpoint> kept = checkpointOf(doc)) {
    version.checkpoint = true;
    version.caller = kept->caller;
    const json& record = doc["checkpoint"];
    const auto flag = [&record](const char* key) {
      const auto it = record.find(key);
      return it != record.end() && it->is_boolean() && it->get<bool>();
    };
    version.lastPreset = flag("lastPreset");
    version.latest = !version.lastPreset && flag("latest");
    note = version.lastPreset ? QStringLiteral("The Last Preset's state")
           : version.latest   ? QStringLiteral("The operator's latest state")
                              : QStringLiteral("Before a remote caller's change");
    // The operator's older states its keeping gave up for room.
    if (const auto it = record.find("gaveUp"); it != record.end() && it->is_array()) {
      QStringList times;
      for (const json& at : *it)
        if (at.is_string())
          times << QDateTime::fromString(QString::fromStdString(at.get<std::string>()),
                                         Qt::ISODateWithMs)
                       .toLocalTime()
                       .toString("hh:mm:ss");
      if (!times.isEmpty())
        note +=
            QStringLiteral("; gave up the operator's %1 of %2")
                .arg(times.size() == 1 ? QStringLiteral("state")
                                       : QStringLiteral("%1 oldest states").arg(times.size()))
                .arg(times.size() <= 3 ? times.join(", ") : times.first() + " to " + times.last());
    }
    if (const auto it = record.find("presetName"); it != record.end() && it->is_string())
      version.preset = QString::fromStdString(it->get<std::string>());
  }
  version.note = note;
  const json* state = doc.is_object() && doc.contains("state") ? &doc["state"] : &doc;
  version.inputs = 0;
  if (state->is_object() && state->contains("inputs")) {
    const json& inputs = (*state)["inputs"];
    version.inputs = inputs.is_array() || inputs.is_object() ? static_cast<int>(inputs.size())
                     : inputs.is_null()                      ? 0
                                                             : 1;
  }
  if (document) *document = std::move(doc);
  return true;
}

bool isPresetDocument(const json& document) {
  return document.is_object() && document.contains("state") && document["state"].is_object();
}

QString versionPresetFile(const Version& version, QString* why) {
  if (!version.stored) return version.path;
  Version read = version;
  json doc;
  if (!readVersion(read, &doc) || !isPresetDocument(doc)) {
    if (why) *why = QStringLiteral("this version cannot be read");
    return {};
  }
  const QString path = historyRoot() + "/" + version.preset + "/" +
                       fileNameOf(QFileInfo(version.path).completeBaseName());
  if (QFileInfo::exists(path)) return path;
  QDir().mkpath(QFileInfo(path).absolutePath());
  if (writeFileAtomically(path, QByteArray::fromStdString(dumpJson(doc, 1)), {}, why) !=
      AtomicWriteResult::Written)
    return {};
  return path;
}

std::vector<Version> listVersions(bool waitForWriter) {
  std::vector<Version> list;
  const std::shared_ptr<WaybackStore> store = waybackStore();
  const std::vector<WaybackStore::State> states = store->states();
  // The files written for the operator from a state are listed as the state.
  std::set<QString> written;
  for (const WaybackStore::State& s : states)
    if (s.history)
      written.insert(safeFolderName(QString::fromStdString(s.presetName)) + "/" +
                     fileNameOf(s.name));
  QDir root(historyRoot());
  for (const QString& sub :
       root.exists() ? root.entryList(QDir::Dirs | QDir::NoDotAndDotDot) : QStringList()) {
    QDir dir(root.filePath(sub));
    for (const QFileInfo& info : dir.entryInfoList(QDir::Files)) {
      if (!info.fileName().endsWith(".brvp", Qt::CaseInsensitive)) continue;
      if (written.contains(sub + "/" + info.fileName())) continue;
      Version v;
      v.path = info.absoluteFilePath();
      v.preset = sub;
      v.time = versionTime(v.path);
      v.remote = versionNameKey(v.path).remote;
      list.push_back(v);
    }
  }
  for (const WaybackStore::State& s : states) {
    if (!s.history) continue;
    Version v;
    v.path = store->statesFolder() + "/" + s.name + ".json";
    v.preset = safeFolderName(QString::fromStdString(s.presetName));
    v.time = QDateTime::fromString(stateKey(s.name).stamp, "yyyyMMdd-hhmmss-zzz");
    if (!v.time.isValid())
      v.time =
          QDateTime::fromString(QString::fromStdString(s.time), Qt::ISODateWithMs).toLocalTime();
    v.remote = s.remote;
    v.stored = true;
    v.damaged = s.damaged;
    list.push_back(v);
  }
  std::map<QString, std::vector<std::string>> damaged;  // a checkpoint's path, what is damaged
  for (const WaybackStore::State& s : states)
    if (!s.history && !s.damaged.empty())
      damaged[QFileInfo(store->statesFolder() + "/" + s.name + ".json").absoluteFilePath()] =
          s.damaged;
  for (const Checkpoint& kept : listCheckpoints(waitForWriter)) {
    Version v;
    v.path = kept.path;
    v.preset = "Checkpoint";
    v.time = kept.time;
    v.checkpoint = true;
    if (const auto it = damaged.find(QFileInfo(kept.path).absoluteFilePath()); it != damaged.end())
      v.damaged = it->second;
    list.push_back(v);
  }
  // The Last Preset's state, which the notice after an abnormal end names
  // beside the operator's latest state, restores from here as they do.
  for (const WaybackStore::State& s : states) {
    if (s.name != lastPresetStateName()) continue;
    Version v;
    v.path = store->statesFolder() + "/" + s.name + ".json";
    v.preset = "Checkpoint";
    v.time = QDateTime::fromString(QString::fromStdString(s.time), Qt::ISODateWithMs).toLocalTime();
    if (!v.time.isValid()) v.time = QFileInfo(v.path).lastModified();
    v.checkpoint = true;
    v.lastPreset = true;
    v.damaged = s.damaged;
    list.push_back(v);
  }
  const auto key = [](const Version& v) {
    return v.stored ? stateKey(QFileInfo(v.path).completeBaseName()) : versionNameKey(v.path);
  };
  std::sort(list.begin(), list.end(), [&key](const Version& a, const Version& b) {
    if (a.time != b.time) return a.time > b.time;
    return key(b) < key(a);
  });
  return list;
}

HistoryStore* historyStore() { return current(); }
void setHistoryStore(HistoryStore* store) { current() = store; }

HistoryStore::HistoryStore(std::unique_ptr<BackgroundWriter> writer) : writer_(std::move(writer)) {}

HistoryStore::~HistoryStore() {
  writer_->waitIdle();
  if (current() == this) current() = nullptr;
}

QByteArray HistoryStore::lastDigest() const {
  std::lock_guard lock(shared_->mutex);
  return shared_->lastDigest[0];
}

void HistoryStore::saveVersion(const std::string& note, bool force, VersionAuthor author,
                               std::function<void(bool, const QString&)> done) {
  const bool remote = authorIsRemote(author);
  const ProductionState& production = Store::get().production;
  const std::uint64_t revision = Store::get().editRevision();
  if (!force && referenceRevision_ == revision) {
    // Nothing was edited since the production was installed. Answered in
    // its turn, after the versions asked for before.
    writer_->submit([] { return true; },
                    [done = std::move(done)](bool) {
                      if (done) done(true, QString());
                    });
    return;
  }
  if (remote && heldRemoteCopies() >= kHistoryHeldCopies) {
    // The writer is behind with remote callers' versions: another one is
    // refused at once rather than waited for, and nothing is taken.
    qInfo("History: a remote caller's version is not kept, %d of theirs wait for the writer",
          heldRemoteCopies());
    writer_->submit([] { return true; },
                    [done = std::move(done)](bool) {
                      if (done) done(false, QString::fromUtf8(kHistoryBusy));
                    });
    return;
  }
  noteDigestOf(production);
  std::shared_ptr<WaybackShow> show;
  {
    // The GUI thread's share: the parts that changed since the history's
    // last version. Kept for the operator, it is no remote caller's cost,
    // whichever call asked.
    std::optional<NotTheCallersCost> operators;
    if (author != VersionAuthor::RemoteCaller) operators.emplace();
    show = showForWriter(remote);
  }
  // A version not written leaves the production without a digest taken.
  submitVersion(std::move(show), production.presetName, note, force, remote,
                [shared = shared_, revision, done = std::move(done)](bool ok, const QString& why) {
                  if (!ok && shared->digestRevision == revision) shared->digestRevision.reset();
                  if (done) done(ok, why);
                });
}

void HistoryStore::noteDigestOf(const ProductionState& production) {
  if (&production == &Store::get().production)
    shared_->digestRevision = Store::get().editRevision();
}

std::optional<std::uint64_t> HistoryStore::bytesBefore(WayBackChange change) const {
  std::uint64_t bytes = 0;
  {
    std::lock_guard lock(shared_->mutex);
    bytes = shared_->lastBytes;
  }
  switch (change) {
    case WayBackChange::Setting:
      return bytes;
    case WayBackChange::Open:
      if (shared_->digestRevision == Store::get().editRevision()) return std::nullopt;
      return bytes;
    case WayBackChange::Edit:
      break;
  }
  return std::nullopt;
}

bool HistoryStore::authorIsRemote(VersionAuthor author) {
  const bool remote =
      author == VersionAuthor::RemoteCaller ||
      (author == VersionAuthor::ByEdits && operatorEditRevision() <= operatorRevision_);
  if (!remote) operatorRevision_ = operatorEditRevision();
  return remote;
}

void HistoryStore::submitVersion(std::shared_ptr<WaybackShow> show, const std::string& presetName,
                                 const std::string& note, bool force, bool remote,
                                 std::function<void(bool, const QString&)> done) {
  const std::shared_ptr<WaybackStore> store = waybackStore();
  const QString folder = safeFolderName(QString::fromStdString(presetName));
  const int keep = historySettings().keep;
  const std::string kept = safeNote(note);
  const std::int64_t bound = historyBytesBound();
  const auto floor = std::int64_t(remoteFreeSpaceFloor());
  const QString floorWords = remoteFloorReason();
  // The rest's secrets were kept for this version alone.
  const std::vector<std::string> restSecrets = show->restSecrets;
  auto state = shared_;
  auto reason = std::make_shared<QString>();
  auto committed = std::make_shared<bool>(false);
  auto freed = std::make_shared<std::vector<std::string>>();
  BackgroundWriter::Job job = [show, store, folder, keep, kept, force, remote, bound, floor,
                               floorWords, state, reason, committed, freed]() mutable {
    // The parts go once the job is done, whenever the writer lets go of it.
    const auto release = qScopeGuard([&] { show.reset(); });
    std::int64_t bytes = 0;
    const QByteArray digest = showDigest(*show, *store, state->inputDigests, bytes);
    if (!force) {
      // A remote caller's version is not needed where the operator's last
      // one holds the same production.
      std::lock_guard lock(state->mutex);
      if (digest == state->lastDigest[remote] || digest == state->lastDigest[0]) return true;
    }
    const auto leavesTheFloor = [&] {
      const std::optional<std::int64_t> free = freeDiskBytes(store->folder());
      // Parts no state names any more leave the disk once the other
      // writer at work is done with its state.
      return floor == 0 || !free || *free + store->unnamedBytes() - bytes >= floor;
    };
    if (!leavesTheFloor()) {
      if (remote) {
        *reason = floorWords;
        qWarning("History: a remote caller's version of %s is not written: %s", qPrintable(folder),
                 qPrintable(floorWords));
        return false;
      }
      // The room below the floor is the operator's: the remote callers'
      // versions make way for the operator's.
      for (const StoredVersion& v : givingUpOrder(store.get(), QString())) {
        if (!v.key.remote || leavesTheFloor()) break;
        giveUp(store.get(), v, "to make room for the operator's", *freed);
      }
    }
    const QDateTime now = QDateTime::currentDateTime();
    const QString stamp = now.toString("yyyyMMdd-hhmmss-zzz");
    const QString mark = remote ? QString(kRemoteMark) : QString();
    // The n-th version of one millisecond, counted over both authors' names,
    // so that versions of one millisecond list in the order they were kept.
    const auto taken = [&store](const QString& base) {
      const QString states = store->statesFolder() + "/" + base;
      return QFileInfo::exists(states + ".json") ||
             QFileInfo::exists(states + kRemoteMark + ".json");
    };
    QString base = stamp + kVersionMark;
    for (int n = 2; taken(base); ++n) base = stamp + kVersionMark + "-" + QString::number(n);
    const QString name = base + mark;
    const json record = {{"kind", "history"},
                         {"note", kept},
                         {"presetName", show->rest->presetName},
                         {"presetPath", show->rest->presetPath.value_or(std::string())},
                         {"author", remote ? kHistoryByRemote : kHistoryByOperator},
                         {"time", now.toUTC().toString(Qt::ISODateWithMs).toStdString()}};
    const std::int64_t before = store->written();
    QString why;
    if (!keepWaybackShow(*show, *store, name, now.toUTC(), record, {}, &why)) {
      *reason = why.isEmpty() ? QStringLiteral("the version could not be written") : why;
      qWarning("History: unable to keep a version of %s: %s", qPrintable(folder),
               qPrintable(*reason));
      return false;
    }
    *committed = true;
    {
      std::lock_guard lock(state->mutex);
      state->lastDigest[remote] = digest;
      state->lastBytes = std::uint64_t(std::max<std::int64_t>(0, store->written() - before));
    }
    keepNewest(store.get(), folder, keep, remote, *freed);
    keepWithinBytes(store.get(), bound, name, *freed);
    return true;
  };
  writer_->submit(std::move(job),
                  [done = std::move(done), reason, committed, freed, restSecrets](bool ok) {
                    CredentialStore& credentials = CredentialStore::get();
                    if (!*committed) removeUnkeptRestSecrets(restSecrets);
                    for (const std::string& item : *freed) credentials.remove(item);
                    if (done) done(ok, *reason);
                  });
}

namespace {

std::atomic<std::chrono::milliseconds::rep>& historyWaitBound() {
  static std::atomic<std::chrono::milliseconds::rep> bound{kHistoryWaitBound.count()};
  return bound;
}

// What the caller of a version that was not written is told.
std::string versionRefusal(const QString& why) {
  if (why == QString::fromUtf8(kHistoryBusy)) return kHistoryBusy;
  return "Unable to save a version of the production";
}

}  // namespace

void setHistoryWaitBound(std::chrono::milliseconds bound) { historyWaitBound() = bound.count(); }

void HistoryStore::saveVersionNow(const std::string& note, bool force, VersionAuthor author) {
  struct Outcome {
    std::optional<QString> failed;
    bool late = false;  // its caller stopped waiting
  };
  auto outcome = std::make_shared<Outcome>();
  saveVersion(note, force, author, [outcome, note](bool ok, const QString& why) {
    if (!ok) outcome->failed = why;
    if (!outcome->late) return;
    if (ok)
      qInfo("History: the version \"%s\" was written after its caller stopped waiting",
            note.c_str());
    else
      qWarning("History: the version \"%s\" its caller stopped waiting for was not written: %s",
               note.c_str(), qPrintable(why));
  });
  if (!writer_->waitIdleFor(std::chrono::milliseconds(historyWaitBound().load()))) {
    // The version is taken and stays queued: nothing of the operator's is
    // lost by not waiting for it.
    outcome->late = true;
    qInfo(
        "History: the version \"%s\" is still being written after %lld ms; it is written "
        "when the writer reaches it",
        note.c_str(), static_cast<long long>(historyWaitBound().load()));
    if (author == VersionAuthor::RemoteCaller) throw ApiError(kHistoryUnderWay);
    return;
  }
  if (outcome->failed) throw ApiError(versionRefusal(*outcome->failed));
}

void HistoryStore::saveVersionAnswering(const std::string& note, bool force, VersionAuthor author,
                                        std::shared_ptr<LaterAnswer> answer) {
  answer->boundWithin(laterAnswerBound(), {}, {}, kHistoryUnderWay);
  saveVersion(note, force, author, [answer, note](bool ok, const QString& why) {
    if (answer->gaveUp()) {
      if (ok)
        qInfo("History: the version \"%s\" was written after its caller was answered",
              note.c_str());
      else
        qWarning("History: the version \"%s\" its caller was told of was not written: %s",
                 note.c_str(), qPrintable(why));
    }
    answer->finish(ok ? std::string() : versionRefusal(why));
  });
}

int HistoryStore::heldCopies() const {
  std::lock_guard lock(shared_->mutex);
  return shared_->copies;
}

int HistoryStore::heldRemoteCopies() const {
  std::lock_guard lock(shared_->mutex);
  return shared_->remoteCopies;
}

std::shared_ptr<WaybackShow> HistoryStore::showForWriter(bool remote) {
  {
    std::lock_guard lock(shared_->mutex);
    ++shared_->copies;
    if (remote) ++shared_->remoteCopies;
  }
  // Counted off when the parts go, whether their job ran or not.
  const auto countOff = [keep = shared_, remote](const WaybackShow* show) {
    delete show;
    std::lock_guard lock(keep->mutex);
    --keep->copies;
    if (remote) --keep->remoteCopies;
  };
  WaybackShow* show = nullptr;
  try {
    show = new WaybackShow(takeWaybackShow(Store::get().production, CredentialStore::get()));
  } catch (...) {
    countOff(nullptr);
    throw;
  }
  return std::shared_ptr<WaybackShow>(show, countOff);
}

void HistoryStore::setReference(const ProductionState& production) {
  noteDigestOf(production);
  if (&production == &Store::get().production)
    referenceRevision_ = Store::get().editRevision();
  else
    referenceRevision_.reset();
  auto shared = shared_;
  // In the writer's turn: a version asked for before the install keeps its
  // digest until then.
  writer_->submit(
      [shared] {
        std::lock_guard lock(shared->mutex);
        shared->lastDigest[0] = shared->lastDigest[1] = QByteArray();
        return true;
      },
      [](bool) {});
}

void HistoryStore::autoCheck(std::int64_t nowMs) {
  const HistorySettings s = historySettings();
  if (!s.enabled) return;
  if (nowMs - lastAutoCheck_ < std::int64_t(s.minutes) * 60000) return;
  lastAutoCheck_ = nowMs;
  if (Store::get().production.inputs.empty()) return;
  saveVersion("Auto", false, VersionAuthor::ByEdits);
}

void HistoryStore::onProductionChanged() {
  const ProductionState& p = Store::get().production;
  if (wasUnsaved_ && !p.unsaved && p.presetPath && !p.presetPath->empty())
    saveVersion("Saved", false, VersionAuthor::ByEdits);
  wasUnsaved_ = p.unsaved;
}

void HistoryStore::onLoaded() {
  setReference(Store::get().production);
  // What was installed is in a file: the edits that count come after it.
  operatorRevision_ = operatorEditRevision();
  wasUnsaved_ = false;
}

void HistoryStore::onRemoteOpening() {
  saveVersion("Before a remote caller's open", false, VersionAuthor::ByEdits);
}

void HistoryStore::restoreNow(const Version& version) {
  Version copy = version;
  json doc;
  if (!readVersion(copy, &doc)) throw std::runtime_error("This version cannot be read");
  // The name and path the version recorded, checked before anything is
  // replaced.
  std::string name = "Restored", path;
  const char* record = doc.is_object() && doc.contains("checkpoint") ? "checkpoint" : "history";
  if (doc.is_object() && doc.contains(record)) {
    const json& history = doc[record];
    const auto n = history.find("presetName");
    const auto p = history.find("presetPath");
    if ((n != history.end() && !n->is_string()) || (p != history.end() && !p->is_string()))
      throw std::runtime_error("This version's record is damaged");
    if (n != history.end()) name = n->get<std::string>();
    if (p != history.end()) path = p->get<std::string>();
  }
  if (!isPresetDocument(doc)) throw std::runtime_error("This version is not a preset");
  const std::optional<AppSettings> settings = checkpointSettings(doc);
  doc.erase("checkpoint");
  ProductionState production = Presets::deserialise(dumpJson(doc, -1));
  restorePresetSecrets(production, CredentialStore::get(), SecretShelf::Preset, version.path);
  if (settings)
    Store::get().updateSettings([&settings](AppSettings& s) {
      // The recent presets stay the operator's latest.
      std::vector<std::string> recent = std::move(s.recentPresets);
      s = *settings;
      s.recentPresets = std::move(recent);
    });
  {
    // What the operator ran before the remote caller's change asks no
    // approval again.
    std::optional<KeptShowRestore> kept;
    if (settings) kept.emplace();
    Presets::get().replace(std::move(production));
  }
  Store::get().update(
      [&name, &path](ProductionState& p) {
        p.presetName = name;
        if (path.empty())
          p.presetPath.reset();
        else
          p.presetPath = path;
        p.unsaved = true;
      },
      true);
  setReference(Store::get().production);
}

}  // namespace brv
