#include "app/wayback/wayback_store.h"

#include <unistd.h>
#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <algorithm>
#include <cstdlib>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "app/wayback/given_up.h"
#include "app/wayback/rest_lists.h"
#include "app/wayback/settings_parts.h"
#include "app/wayback/tally.h"
#include "app/wayback/wayback_store_files.h"
#include "state/json_map.h"
#include "state/json_reader.h"

namespace brv {

using nlohmann::json;

namespace {

const char* const kFormat = "Brivane-wayback";

std::string hashOf(const QByteArray& bytes) {
  return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex().toStdString();
}

bool isHash(const std::string& text) {
  return text.size() == 64 && std::all_of(text.begin(), text.end(), [](char c) {
           return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
         });
}

std::optional<json> readManifest(const QString& path) {
  const std::optional<QByteArray> bytes = readStoreFile(path);
  if (!bytes) return std::nullopt;
  json doc;
  if (!readJson(bytes->toStdString(), doc) || !doc.is_object() ||
      doc.value("format", std::string()) != kFormat)
    return std::nullopt;
  return doc;
}

WaybackStore::State stateOf(const QString& name, const json& manifest, std::int64_t bytes) {
  WaybackStore::State s;
  s.name = name;
  s.manifestBytes = bytes;
  s.parts = WaybackStore::partsOf(manifest);
  if (const auto it = manifest.find("show"); it != manifest.end()) s.show = it->dump();
  if (const auto it = manifest.find("labels"); it != manifest.end() && it->is_array())
    for (const json& label : *it)
      s.inputKeys.push_back(label.is_array() && !label.empty() && label[0].is_string()
                                ? label[0].get<std::string>()
                                : std::string());
  if (const auto it = manifest.find(kWaybackRestLists); it != manifest.end() && it->is_object())
    s.restListed = true;
  if (const auto it = manifest.find(kWaybackRestLists); it != manifest.end() && it->is_object())
    for (const auto& [member, items] : it->items()) {
      if (!items.is_array()) continue;
      for (const json& item : items) {
        std::size_t n = 0;
        std::vector<std::size_t> shape;
        if (item.is_array())
          for (const json& h : item) {
            std::size_t named = h.is_string() ? 1 : 0;
            if (h.is_array())
              for (const json& chunk : h) named += chunk.is_string() ? 1 : 0;
            n += named;
            shape.push_back(named);
          }
        s.restItems.emplace_back(member, n);
        s.restShapes.push_back(std::move(shape));
      }
    }
  s.brought = WaybackLedger::broughtOf(manifest, s.parts);
  s.loaded = WaybackLedger::loadedOf(manifest, s.parts);
  if (const auto it = manifest.find("inputs"); it != manifest.end() && it->is_array())
    s.inputs = it->size();
  if (const auto it = manifest.find("settings"); it != manifest.end() && it->is_string())
    s.settings = true;
  if (s.settings) s.settingsDocuments = waybackSettingsPartsOf(manifest).size() - 1;
  if (const auto it = manifest.find("ext"); it != manifest.end() && it->is_object())
    for (const auto& [name, blob] : it->items()) {
      if (!blob.is_object()) continue;
      WaybackStore::State::Blob b;
      b.name = name;
      if (const auto p = blob.find("part"); p != blob.end()) b.whole = p->is_string();
      if (const auto c = blob.find("chunks"); c != blob.end() && c->is_array())
        for (const json& h : *c) b.chunks += h.is_string() ? 1 : 0;
      if (const auto r = blob.find("remoteRows"); r != blob.end() && r->is_object())
        for (const auto& [hash, counts] : r->items())
          if (counts.is_array() && counts.size() == 2 && counts[0].is_number_integer() &&
              counts[1].is_number_integer() && counts[0].get<std::int64_t>() > 0 &&
              counts[0].get<std::int64_t>() <= counts[1].get<std::int64_t>())
            s.remoteRows[hash] = {counts[0].get<std::int64_t>(), counts[1].get<std::int64_t>()};
      s.blobs.push_back(std::move(b));
    }
  if (const auto it = manifest.find("secrets"); it != manifest.end() && it->is_array())
    for (const json& item : *it)
      if (item.is_string()) s.secrets.push_back(item.get<std::string>());
  if (const auto it = manifest.find("record"); it != manifest.end() && it->is_object()) {
    const json& record = *it;
    if (const auto a = record.find("afterOperatorAct"); a != record.end() && a->is_boolean())
      s.afterOperatorAct = a->get<bool>();
    if (const auto l = record.find("latest"); l != record.end() && l->is_boolean())
      s.latest = l->get<bool>();
    if (const auto n = record.find("presetName"); n != record.end() && n->is_string())
      s.presetName = n->get<std::string>();
    if (const auto t = record.find("time"); t != record.end() && t->is_string())
      s.time = t->get<std::string>();
    if (const auto n = record.find("slot"); n != record.end() && n->is_number_integer())
      s.slot = n->get<int>();
    if (record.value("kind", std::string()) == "history") {
      s.history = true;
      s.remote = record.value("author", std::string()) == kHistoryByRemote;
      if (const auto n = record.find("note"); n != record.end() && n->is_string())
        s.note = n->get<std::string>();
      if (const auto p = record.find("presetPath"); p != record.end() && p->is_string())
        s.presetPath = p->get<std::string>();
    }
  }
  return s;
}

// What the part at `index` of a state's parts holds, as partsOf lists
// them: the rest, the settings, the inputs, then each blob's own part and
// its chunks.
std::string partRole(const WaybackStore::State& s, std::size_t index) {
  std::size_t named = (s.settings ? 1 + s.settingsDocuments : 0) + s.inputs;
  for (const WaybackStore::State::Blob& b : s.blobs) named += (b.whole ? 1 : 0) + b.chunks;
  std::size_t listed = 0;
  for (const auto& [member, n] : s.restItems) listed += n;
  if (s.parts.size() != named + listed + 1) return "the part " + s.parts[index].substr(0, 12);
  if (index > named) {
    // An item of the rest's long lists: its head, then its tables' rows.
    std::size_t i = index - named - 1;
    std::map<std::string, int> counted;
    for (std::size_t r = 0; r < s.restItems.size(); ++r) {
      const auto& [member, n] = s.restItems[r];
      const int which = ++counted[member];
      if (i >= n) {
        i -= n;
        continue;
      }
      const std::string item = waybackRestItemWords(member, static_cast<std::size_t>(which));
      if (i == 0) return item;
      // Which table the part is of: its rows may be in chunks.
      std::size_t table = i;
      if (r < s.restShapes.size()) {
        const std::vector<std::size_t>& shape = s.restShapes[r];
        std::size_t at = 0;
        for (std::size_t e = 0; e < shape.size(); ++e) {
          if (i < at + shape[e]) {
            table = e;
            break;
          }
          at += shape[e];
        }
      }
      return "table " + std::to_string(table) + " of " + item;
    }
  }
  if (index == 0) return "the show's record";
  std::size_t i = index - 1;
  if (s.settings && i-- == 0) return "the settings";
  if (s.settings && i < s.settingsDocuments) return "a document of the settings";
  if (s.settings) i -= s.settingsDocuments;
  if (i < s.inputs) return "input " + std::to_string(i + 1);
  i -= s.inputs;
  for (const WaybackStore::State::Blob& b : s.blobs) {
    if (b.whole && i-- == 0) return "the \"" + b.name + "\" data";
    if (i < b.chunks)
      return "rows " + std::to_string(i + 1) + " of " + std::to_string(b.chunks) + " of the \"" +
             b.name + "\" data";
    i -= b.chunks;
  }
  return "the part " + s.parts[index].substr(0, 12);
}

std::pair<QString, int> nameKey(const QString& name) {
  bool ok = false;
  const int n = name.mid(20).toInt(&ok);
  return {name.left(19), ok ? n : 1};
}

}  // namespace

bool waybackNameBefore(const QString& a, const QString& b) { return nameKey(a) < nameKey(b); }

std::optional<WaybackStore::State> WaybackStore::stateOfManifest(const QString& name,
                                                                 const QString& path,
                                                                 std::int64_t bytes) {
  const std::optional<json> manifest = readManifest(path);
  if (!manifest) return std::nullopt;
  return stateOf(name, *manifest, bytes);
}

std::vector<std::string> WaybackStore::partsOf(const json& manifest) {
  std::vector<std::string> parts;
  const auto take = [&parts](const json& v) {
    if (v.is_string()) parts.push_back(v.get<std::string>());
  };
  if (!manifest.is_object()) return parts;
  if (const auto it = manifest.find("rest"); it != manifest.end()) take(*it);
  for (std::string& hash : waybackSettingsPartsOf(manifest)) parts.push_back(std::move(hash));
  if (const auto it = manifest.find("inputs"); it != manifest.end() && it->is_array())
    for (const json& h : *it) take(h);
  if (const auto it = manifest.find("ext"); it != manifest.end() && it->is_object())
    for (const auto& [name, blob] : it->items()) {
      if (!blob.is_object()) continue;
      if (const auto p = blob.find("part"); p != blob.end()) take(*p);
      if (const auto c = blob.find("chunks"); c != blob.end() && c->is_array())
        for (const json& h : *c) take(h);
    }
  // The rest's long lists, item by item, last: the parts before them sit
  // where states of earlier builds had them.
  if (const auto it = manifest.find(kWaybackRestLists); it != manifest.end() && it->is_object())
    for (const auto& [member, items] : it->items())
      if (items.is_array())
        for (const json& item : items)
          if (item.is_array())
            for (const json& h : item) {
              take(h);
              // A table's rows in chunks.
              if (h.is_array())
                for (const json& chunk : h) take(chunk);
            }
  return parts;
}

WaybackStore::WaybackStore(QString folder)
    : folder_(std::move(folder)), index_(folder_ + "/index") {
  // Its own folders, never a link: a store whose folder is not its own
  // reads nothing there and writes nothing (folderFault_).
  for (const QString& dir : {folder_, statesFolder(), folder_ + "/parts"}) {
    StoreFileError error;
    if (makeStoreFolder(dir, &error) || folderFault_) continue;
    folderFault_ = error;
    qWarning("Way back: %s is no folder of the store's (%s): nothing is read or written there",
             qPrintable(dir), qPrintable(error.cause));
  }
  if (folderFault_) return;
  QFileInfoList manifests =
      QDir(statesFolder()).entryInfoList({"*.json"}, QDir::Files | QDir::NoSymLinks);
  for (const QFileInfo& f : manifests) {
    // A name taken for a state still being written, or one whose write a
    // stop cut short.
    if (f.size() == 0) {
      emptyManifests_ << f.fileName();
      continue;
    }
    const std::optional<json> manifest = readManifest(f.absoluteFilePath());
    if (!manifest) {
      unreadableManifests_ << f.fileName();
      continue;
    }
    states_.push_back(stateOf(f.completeBaseName(), *manifest, f.size()));
    if (const std::optional<ManifestSeen> seen = manifestSeen(f.completeBaseName()))
      seen_[f.completeBaseName()] = *seen;
  }
  std::sort(states_.begin(), states_.end(),
            [](const State& a, const State& b) { return waybackNameBefore(a.name, b.name); });
  for (const State& s : states_) {
    for (const std::string& p : s.parts) ++partRefs_[p];
    for (const std::string& item : s.secrets) ++secretRefs_[item];
  }
  checkAtOpen();
  for (const auto& [hash, size] : partBytes_)
    if (!partRefs_.contains(hash)) unnamed_.insert(hash);
}

void WaybackStore::stopChecking() {
  {
    std::lock_guard lock(checkLock_);
    stopping_ = true;
  }
  checkWake_.notify_all();
  if (checker_.joinable()) checker_.join();
}

void WaybackStore::checkAtOpen() {
  const std::map<std::string, DiskStamp> written = index_.read();
  QDir parts(folder_ + "/parts");
  for (const QString& sub : parts.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks)) {
    QDir dir(parts.filePath(sub));
    for (const QFileInfo& f : dir.entryInfoList(QDir::Files | QDir::NoSymLinks)) {
      const std::string hash = f.fileName().toStdString();
      if (!isHash(hash)) continue;
      const std::optional<DiskStamp> stamp = diskStampOf(f.absoluteFilePath());
      if (!stamp) continue;
      partBytes_[hash] = stamp->bytes;
      stamps_[hash] = *stamp;
      const auto known = written.find(hash);
      if (known != written.end() && known->second == *stamp) continue;
      // An earlier build's line, which kept no change time: vouched for as
      // that build would, its change time known from now on.
      if (known != written.end() && known->second.sameButUnknownChange(*stamp)) continue;
      // Not of the size written: hashed now, where a state names it (the
      // others go below).
      if ((known != written.end() && known->second.bytes != stamp->bytes) || stamp->bytes == 0) {
        if (partRefs_.contains(hash) && !fileHashIs(f.absoluteFilePath(), hash))
          harmed_[hash] = Harm::Changed;
        continue;
      }
      // Another time or inode, or written before the index was kept:
      // hashed in the background first, and by a commit that names it.
      unvouched_.push_back(hash);
      queued_.insert(hash);
      openUnvouched_.insert(hash);
    }
  }
  for (const auto& [hash, refs] : partRefs_)
    if (!partBytes_.contains(hash)) harmed_[hash] = Harm::Missing;
}

bool WaybackStore::ownManifestName(const QString& file) {
  static const QRegularExpression named(
      "^([0-9]{8}-[0-9]{6}-[0-9]{3}(-[0-9]+)?(-version(-[0-9]+)?)?(-remote)?|"
      "latest(-[1-9][0-9]*)?|last(-[1-9][0-9]*)?)\\.json$");
  return named.match(file).hasMatch();
}

void WaybackStore::tidy() {
  {
    const std::lock_guard lock(lock_);
    if (folderFault_) return;
  }
  // The parts of a write a stop cut short go first, without the locks.
  removeGone();
  const std::lock_guard io(indexLock_);
  const std::lock_guard lock(lock_);
  removeLeftovers();
  // Only a file by one of the store's own names is the store's to remove.
  const auto own = [](const QString& file) {
    if (ownManifestName(file)) return true;
    qWarning("Way back: %s in the states' folder is no state of the store's and is left",
             qPrintable(file));
    return false;
  };
  int emptied = 0;
  for (const QString& name : std::exchange(emptyManifests_, {})) {
    const QString path = statesFolder() + "/" + name;
    // One a writer of this store's filled since it was read stays.
    if (own(name) && QFileInfo(path).size() == 0) emptied += removeStoreFile(path) ? 1 : 0;
  }
  if (emptied > 0) qInfo("Way back: %d empty manifests a stop left were removed", emptied);
  for (const QString& name : std::exchange(unreadableManifests_, {})) {
    if (!own(name)) continue;
    // It names no part that could be found again.
    qWarning("Way back: %s cannot be read and is removed", qPrintable(name));
    removeStoreFile(statesFolder() + "/" + name);
  }
  index_.rewrite(stamps_);
  indexLines_.clear();
  indexWhole_ = false;
  indexAppended_ = 0;
  std::size_t listed = 0, damaged = 0;
  for (const State& kept : states_) {
    State s = kept;
    fillDamaged(s);
    if (s.damaged.empty()) continue;
    if (++damaged > 20) continue;
    ++listed;
    // A state can name thousands of parts: the line names the first few.
    constexpr std::size_t kNamed = 20;
    std::string what;
    for (std::size_t i = 0; i < s.damaged.size() && i < kNamed; ++i)
      what += (what.empty() ? "" : "; ") + s.damaged[i];
    if (s.damaged.size() > kNamed)
      what += "; and " + std::to_string(s.damaged.size() - kNamed) + " more parts";
    qWarning("Way back: the state %s (%s, %s) is damaged: %s", qPrintable(s.name), s.time.c_str(),
             s.presetName.c_str(), what.c_str());
  }
  if (damaged > listed) qWarning("Way back: %zu more states are damaged", damaged - listed);
}

QString WaybackStore::partPath(const std::string& hash) const {
  const QString h = QString::fromStdString(hash);
  return folder_ + "/parts/" + h.left(2) + "/" + h;
}

bool WaybackStore::stampHolds(const std::string& hash) const {
  const auto it = stamps_.find(hash);
  if (it == stamps_.end()) return false;
  const std::optional<DiskStamp> now = diskStampOf(partPath(hash));
  return now && *now == it->second;
}

bool WaybackStore::allNamedHeld(const json& manifest) const {
  std::lock_guard lock(lock_);
  for (const std::string& p : partsOf(manifest))
    if (!partBytes_.contains(p) || harmed_.contains(p) || !stampHolds(p)) return false;
  return true;
}

bool WaybackStore::knows(const std::string& hash) const {
  std::lock_guard lock(lock_);
  return partBytes_.contains(hash) && !harmed_.contains(hash);
}

std::vector<std::size_t> WaybackStore::uncounted(const std::vector<std::string>& hashes) const {
  std::vector<std::size_t> out;
  std::lock_guard lock(lock_);
  for (std::size_t i = 0; i < hashes.size(); ++i)
    if (!partBytes_.contains(hashes[i])) out.push_back(i);
  return out;
}

bool WaybackStore::holds(const std::string& hash) const {
  std::lock_guard lock(lock_);
  return partBytes_.contains(hash) && !harmed_.contains(hash) && stampHolds(hash);
}

void WaybackStore::noteHashed(const std::string& hash) {
  hashedAt_[hash] = std::chrono::steady_clock::now();
  openUnvouched_.erase(hash);
}

void WaybackStore::noteWritten(const std::string& hash, std::int64_t bytes) {
  partBytes_[hash] = bytes;
  if (!partRefs_.contains(hash)) unnamed_.insert(hash);
  if (tally_ && tallyListing_ == listing_) tally_->sized(hash, bytes);
  harmed_.erase(hash);
  noteHashed(hash);
  const std::optional<DiskStamp> stamp = diskStampOf(partPath(hash));
  if (!stamp) {
    stamps_.erase(hash);
    return;
  }
  restamp(hash, *stamp);
}

void WaybackStore::restamp(const std::string& hash, const DiskStamp& stamp) {
  stamps_[hash] = stamp;
  queueIndex(hash, stamp);
}

void WaybackStore::queueIndex(const std::string& hash, const DiskStamp& stamp) {
  // The index is written whole again once it holds many lines of parts
  // gone since: its cost follows the parts written.
  if (indexAppended_ > stamps_.size() + 4096) {
    indexWhole_ = true;
    indexLines_.clear();
    indexAppended_ = 0;
    return;
  }
  ++indexAppended_;
  // The whole index to come holds it.
  if (!indexWhole_) indexLines_.emplace_back(hash, stamp);
}

void WaybackStore::flushIndex() {
  const std::lock_guard io(indexLock_);
  std::vector<std::pair<std::string, DiskStamp>> lines;
  std::optional<std::map<std::string, DiskStamp>> whole;
  {
    const std::lock_guard lock(lock_);
    lines.swap(indexLines_);
    if (std::exchange(indexWhole_, false)) whole = stamps_;
  }
  if (whole) index_.rewrite(*whole);
  for (const auto& [hash, stamp] : lines) index_.append(hash, stamp);
}

void WaybackStore::noteHarm(const std::string& hash, Harm harm) const {
  const auto [it, added] = harmed_.emplace(hash, harm);
  if (!added) {
    it->second = harm;
    return;
  }
  const auto refs = partRefs_.find(hash);
  qWarning(
      "Way back: the part %s %s: the %d kept states that name it are damaged until it is "
      "written again",
      hash.substr(0, 12).c_str(), harm == Harm::Missing ? "is missing" : "changed on disk",
      refs == partRefs_.end() ? 0 : refs->second);
}

std::string WaybackStore::put(const QByteArray& bytes, QString* why) {
  const std::string hash = hashOf(bytes);
  const QString path = partPath(hash);
  StoreFileError error;
  {
    std::unique_lock lock(lock_);
    if (partBytes_.contains(hash) && !harmed_.contains(hash)) {
      if (stampHolds(hash)) return hash;
      // The file is not as it was written: kept when it still holds these
      // bytes (touched, or copied with the folder), else written again.
      const std::optional<DiskStamp> now = diskStampOf(path);
      std::optional<QByteArray> held;
      if (now && now->bytes == bytes.size()) {
        held = readStoreFile(path);
        if (held && *held == bytes) {
          restamp(hash, *now);
          noteHashed(hash);
          lock.unlock();
          flushIndex();
          return hash;
        }
      }
      // A file that could not be read tells nothing of its bytes: it is
      // written again all the same, and no state is taken as damaged.
      if (!now || now->bytes != bytes.size() || held)
        noteHarm(hash, now ? Harm::Changed : Harm::Missing);
    }
    if (!foldersOwn(&error)) {
      if (why) *why = error.what;
      noteWriteFault(error);
      return {};
    }
  }
  // Written without the store's lock, so that whoever reads the store
  // meanwhile (the GUI thread weighing a change) never waits for the disk.
  // Another writer of the same part writes the same bytes under the same
  // name; a Writing scope keeps it from being removed meanwhile.
  const bool written = makeStoreFolder(QFileInfo(path).absolutePath(), &error) &&
                       writeStoreFile(path, bytes, &error);
  {
    const std::lock_guard lock(lock_);
    if (!written) {
      if (why) *why = error.what;
      noteWriteFault(error);
      return {};
    }
    if (harmed_.contains(hash))
      qInfo("Way back: the part %s is written again", hash.substr(0, 12).c_str());
    noteWritten(hash, bytes.size());
    written_ += bytes.size();
  }
  flushIndex();
  return hash;
}

bool WaybackStore::checkNamed(const std::string& hash, QString* why) {
  const auto fail = [why](const char* text) {
    if (why) *why = QString::fromUtf8(text);
    return false;
  };
  if (!partBytes_.contains(hash)) return fail("a part of the state is not in the store");
  if (harmed_.contains(hash)) return fail("a part of the state is damaged on disk");
  // The stat vouches for a part as this store wrote or hashed it; one the
  // open found under another time or inode is hashed first.
  if (stampHolds(hash) && !openUnvouched_.contains(hash)) return true;
  const QString path = partPath(hash);
  const PartFileRead read = readPartFile(path, hash);
  switch (read.found) {
    case PartFileRead::Found::Missing:
      noteHarm(hash, Harm::Missing);
      return fail("a part of the state is missing from the store");
    case PartFileRead::Found::Differs:
      noteHarm(hash, Harm::Changed);
      return fail("a part of the state changed on disk");
    case PartFileRead::Found::Unread:
      // Nothing is known of its bytes: the writer puts it again.
      return fail("a part of the state could not be read");
    case PartFileRead::Found::Whole:
      break;
  }
  restamp(hash, read.stamp);
  noteHashed(hash);
  return true;
}

void WaybackStore::setBeforeCommit(std::function<void(const json&)> hook) {
  std::lock_guard lock(lock_);
  beforeCommit_ = std::move(hook);
}

bool WaybackStore::commit(const QString& name, const json& manifest, QString* why,
                          std::vector<std::string>* freedSecrets) {
  // The parts only the state it replaces named go after it.
  const RemovesAfter removes{*this};
  std::function<void(const json&)> before;
  {
    std::lock_guard lock(lock_);
    before = beforeCommit_;
  }
  if (before) before(manifest);
  json doc = manifest;
  doc["format"] = kFormat;
  doc["version"] = 1;
  const QByteArray bytes = QByteArray::fromStdString(dumpJson(doc, -1));
  std::unique_lock lock(lock_);
  State state = stateOf(name, doc, bytes.size());
  bool named = true;
  for (const std::string& p : state.parts)
    if (!checkNamed(p, why)) {
      named = false;
      break;
    }
  const QString path = statesFolder() + "/" + name + ".json";
  // A manifest of this name given up and not removed yet: this one takes
  // its place; one being removed is let go first.
  manifestsDue_.erase(name);
  manifestsGone_.wait(lock, [&] { return !manifestsGoing_.contains(name); });
  StoreFileError error;
  if (named && !foldersOwn(&error)) {
    if (why) *why = error.what;
    noteWriteFault(error);
    return false;
  }
  lock.unlock();
  flushIndex();
  if (!named) return false;
  // The manifest is written and read back without the store's lock, as a
  // part is: only this store's writer commits under this name, and the
  // Writing scope it commits in keeps the parts it names.
  const bool written = writeStoreFile(path, bytes, &error);
  std::optional<QByteArray> back;
  if (written) {
    back = readStoreFile(path, &error, true);
    if (back && *back != bytes) {
      error.cause = QStringLiteral("the manifest does not read back as it was written");
      error.what = "the state's manifest does not read back as it was written: " + path;
    }
    if (!back || *back != bytes) removeStoreFile(path);
  }
  lock.lock();
  if (!written) {
    if (why) *why = error.what;
    noteWriteFault(error);
    return false;
  }
  written_ += bytes.size();
  // The state it replaces, its manifest overwritten already.
  const auto same = std::find_if(states_.begin(), states_.end(),
                                 [&name](const State& s) { return s.name == name; });
  if (!back || *back != bytes) {
    if (why) *why = error.what;
    noteWriteFault(error);
    seen_.erase(name);
    if (same != states_.end()) {
      std::vector<std::string> freed;
      drop(static_cast<std::size_t>(same - states_.begin()), freed, false);
      if (freedSecrets) freedSecrets->insert(freedSecrets->end(), freed.begin(), freed.end());
    }
    return false;
  }
  if (const std::optional<ManifestSeen> seen = manifestSeen(name)) seen_[name] = *seen;
  for (const std::string& p : state.parts) {
    ++partRefs_[p];
    unnamed_.erase(p);
  }
  for (const std::string& item : state.secrets) ++secretRefs_[item];
  // A checkpoint written again in its place (giving way): the account
  // follows it from what it was.
  std::optional<State> replaced;
  if (same != states_.end()) {
    if (tally_ && tallyListing_ == listing_ && !same->latest && !same->history) replaced = *same;
    std::vector<std::string> freed;
    drop(static_cast<std::size_t>(same - states_.begin()), freed, false);
    if (freedSecrets) freedSecrets->insert(freedSecrets->end(), freed.begin(), freed.end());
  }
  // The background check reaches the parts the state names soon after.
  const bool queued = queueForCheck(state.parts);
  const auto at = std::upper_bound(
      states_.begin(), states_.end(), state,
      [](const State& a, const State& b) { return waybackNameBefore(a.name, b.name); });
  const bool inStep = tally_ && tallyListing_ == listing_;
  const std::size_t index = static_cast<std::size_t>(at - states_.begin());
  states_.insert(at, std::move(state));
  ++listing_;
  ++generation_;
  // The account follows the state kept, at the cost of what it names.
  if (replaced) {
    if (tally_->replace(states_, index, *replaced, partBytes_)) tallyListing_ = listing_;
  } else if (inStep && tally_->add(states_, index, partBytes_)) {
    tallyListing_ = listing_;
  }
  // It is counted again here, on the writer, rather than on the GUI
  // thread at the next remote caller's change; a giving way writing states
  // again counts once after them all.
  if (tallyHeld_ == 0) recount();
  noteWriteWorked();
  lock.unlock();
  if (queued) wakeChecker();
  return true;
}

bool WaybackStore::foldersOwn(StoreFileError* error) {
  if (folderFault_) {
    // Made again where they can be now (a file in a folder's place gone):
    // a link stays refused.
    std::optional<StoreFileError> fault;
    for (const QString& dir : {folder_, statesFolder(), folder_ + "/parts"}) {
      StoreFileError now;
      if (!makeStoreFolder(dir, &now) && !fault) fault = now;
    }
    folderFault_ = fault;
  }
  if (folderFault_) {
    if (error) *error = *folderFault_;
    return false;
  }
  // A folder swapped for a link while the store is open is not followed.
  for (const QString& dir : {statesFolder(), folder_ + "/parts"})
    if (!isStoreFolder(dir)) {
      if (error) {
        error->cause = QStringLiteral("its folder is a link or no folder");
        error->what = dir + " is a link or no folder, and the store writes only in its own";
      }
      return false;
    }
  return true;
}

void WaybackStore::noteVerdict(const QString& cause) {
  verdict_ = Verdict{cause, std::chrono::steady_clock::now(), storeFileFaultsSet()};
}

std::optional<QString> WaybackStore::lastVerdict(std::chrono::steady_clock::duration within) const {
  const std::lock_guard lock(lock_);
  if (!verdict_ || verdict_->faults != storeFileFaultsSet() ||
      std::chrono::steady_clock::now() - verdict_->at > within)
    return std::nullopt;
  return verdict_->cause;
}

void WaybackStore::forgetVerdict() {
  const std::lock_guard lock(lock_);
  verdict_.reset();
}

void WaybackStore::noteWriteFault(const StoreFileError& error, bool probe) {
  noteVerdict(error.cause.isEmpty() ? QStringLiteral("a file could not be written") : error.cause);
  if (!probe) stateUnkept_ = true;
  const bool first = !writeFault_;
  writeFault_ = error;
  if (!first) return;
  qWarning("Way back: the store cannot write (%s): %s", qPrintable(error.cause),
           qPrintable(error.what));
  if (onWriteFault_) onWriteFault_(error.cause);
}

void WaybackStore::noteWriteWorked() {
  noteVerdict({});
  stateUnkept_ = false;
  if (!writeFault_) return;
  writeFault_.reset();
  qInfo("Way back: the store writes again");
  if (onWriteFault_) onWriteFault_(QString());
}

QString WaybackStore::writeFault() const {
  std::lock_guard lock(lock_);
  return writeFault_ ? writeFault_->cause : QString();
}

void WaybackStore::setWriteFaultListener(std::function<void(const QString& cause)> listener) {
  std::lock_guard lock(lock_);
  onWriteFault_ = std::move(listener);
  if (onWriteFault_) onWriteFault_(writeFault_ ? writeFault_->cause : QString());
}

QString WaybackStore::probeWrites() {
  // One probe at a time, as they share a file's name; the store's readers
  // never wait for one.
  const std::lock_guard probing(probeLock_);
  StoreFileError error;
  {
    const std::lock_guard lock(lock_);
    if (!foldersOwn(&error)) {
      noteWriteFault(error, true);
      return error.cause;
    }
  }
  const auto tryIn = [&error](const QString& folder) {
    // Written, put in place and read back as a manifest is, then removed:
    // a name of its own that no listing of states or parts takes.
    const QString path = folder + "/.probe-" + QString::number(::getpid());
    const QByteArray bytes = "way back";
    const bool ok = writeStoreFile(path, bytes, &error);
    if (!ok) return false;
    const std::optional<QByteArray> back = readStoreFile(path, &error, true);
    removeStoreFile(path);
    if (back && *back == bytes) return true;
    if (back) {
      error.cause = QStringLiteral("a file written does not read back as it was written");
      error.what = path + " does not read back as it was written";
    }
    return false;
  };
  if (tryIn(statesFolder()) && tryIn(folder_ + "/parts")) {
    const std::lock_guard lock(lock_);
    noteVerdict({});
    return {};
  }
  const std::lock_guard lock(lock_);
  noteWriteFault(error, true);
  return error.cause;
}

std::optional<QByteArray> WaybackStore::readPart(const std::string& hash) const {
  if (!isHash(hash)) return std::nullopt;
  std::optional<QByteArray> read = readStoreFile(partPath(hash));
  if (!read) {
    if (partRefs_.contains(hash)) noteHarm(hash, Harm::Missing);
    return std::nullopt;
  }
  QByteArray bytes = std::move(*read);
  if (hashOf(bytes) != hash) {
    if (partRefs_.contains(hash)) noteHarm(hash, Harm::Changed);
    return std::nullopt;
  }
  return bytes;
}

std::optional<json> WaybackStore::read(const QString& name) const {
  std::lock_guard lock(lock_);
  const std::optional<json> manifest = readManifest(statesFolder() + "/" + name + ".json");
  if (!manifest) return std::nullopt;
  return documentOf(*manifest, {});
}

std::optional<json> WaybackStore::manifestOf(const QString& name) const {
  return readManifest(statesFolder() + "/" + name + ".json");
}

std::optional<json> WaybackStore::documentOf(const json& m,
                                             const std::map<std::string, json>& read) const {
  const auto part = [this, &read](const json& hash) -> std::optional<json> {
    if (!hash.is_string()) return std::nullopt;
    if (const auto known = read.find(hash.get<std::string>()); known != read.end())
      return known->second;
    const std::optional<QByteArray> bytes = readPart(hash.get<std::string>());
    if (!bytes) return std::nullopt;
    json value;
    if (!readJson(bytes->toStdString(), value)) return std::nullopt;
    return value;
  };
  std::optional<json> doc = part(m.value("rest", json()));
  if (!doc || !doc->is_object() || !doc->contains("state") || !(*doc)["state"].is_object())
    return std::nullopt;
  // States kept before the time moved to the manifest hold it in the rest.
  if (const auto saved = m.find("saved"); saved != m.end()) (*doc)["saved"] = *saved;
  json& state = (*doc)["state"];
  json inputs = json::array();
  const auto in = m.find("inputs");
  if (in == m.end() || !in->is_array()) return std::nullopt;
  for (const json& h : *in) {
    std::optional<json> input = part(h);
    if (!input) return std::nullopt;
    inputs.push_back(std::move(*input));
  }
  state["inputs"] = std::move(inputs);
  json ext = json::object();
  const auto blobs = m.find("ext");
  if (blobs == m.end() || !blobs->is_object()) return std::nullopt;
  for (const auto& [key, entry] : blobs->items()) {
    if (!entry.is_object()) return std::nullopt;
    std::optional<json> blob;
    if (entry.contains("part")) {
      blob = part(entry["part"]);
      if (!blob) return std::nullopt;
    }
    if (const auto c = entry.find("chunks"); c != entry.end()) {
      if (!c->is_array()) return std::nullopt;
      json rows = json::array();
      for (const json& h : *c) {
        std::optional<json> chunk = part(h);
        if (!chunk || !chunk->is_array()) return std::nullopt;
        for (json& row : *chunk) rows.push_back(std::move(row));
      }
      const auto rowsKey = entry.find("rows");
      if (rowsKey != entry.end() && rowsKey->is_string()) {
        if (!blob || !blob->is_object()) return std::nullopt;
        (*blob)[rowsKey->get<std::string>()] = std::move(rows);
      } else {
        blob = std::move(rows);
      }
    }
    if (!blob) return std::nullopt;
    ext[key] = std::move(*blob);
  }
  state["ext"] = std::move(ext);
  // The rest's long lists, kept item by item (a state of an earlier build
  // holds them in its rest).
  if (const auto lists = m.find(kWaybackRestLists); lists != m.end()) {
    if (!lists->is_object()) return std::nullopt;
    for (const auto& [member, items] : lists->items()) {
      if (!items.is_array()) return std::nullopt;
      json list = json::array();
      for (const json& item : items) {
        std::optional<json> value = waybackRestItemOf(item, part);
        if (!value) return std::nullopt;
        list.push_back(std::move(*value));
      }
      state[member] = std::move(list);
    }
  }
  if (const auto record = m.find("record"); record != m.end()) {
    if (record->is_object() && record->value("kind", std::string()) == "history") {
      // A version reads as a preset file the history wrote: its record in
      // place of the unsaved flag.
      doc->erase("unsaved");
      json history = json::object();
      for (const char* key : {"note", "presetName", "presetPath"})
        if (const auto it = record->find(key); it != record->end()) history[key] = *it;
      (*doc)["history"] = std::move(history);
    } else {
      (*doc)["checkpoint"] = *record;
    }
  }
  if (m.contains("settings")) {
    std::optional<json> kept = readWaybackSettings(m, part);
    if (!kept) return std::nullopt;
    (*doc)["checkpoint"]["settings"] = std::move(*kept);
  }
  return doc;
}

void WaybackStore::fillDamaged(State& state) const {
  state.damaged.clear();
  if (harmed_.empty()) return;
  for (std::size_t i = 0; i < state.parts.size(); ++i) {
    const auto it = harmed_.find(state.parts[i]);
    if (it == harmed_.end()) continue;
    state.damaged.push_back(partRole(state, i) +
                            (it->second == Harm::Missing ? " is missing" : " changed on disk"));
  }
}

std::vector<WaybackStore::State> WaybackStore::states() const {
  std::lock_guard lock(lock_);
  std::vector<State> all = states_;
  if (!harmed_.empty())
    for (State& s : all) fillDamaged(s);
  return all;
}

std::optional<WaybackStore::State> WaybackStore::state(const QString& name) const {
  std::lock_guard lock(lock_);
  for (const State& s : states_)
    if (s.name == name) {
      State copy = s;
      fillDamaged(copy);
      return copy;
    }
  return std::nullopt;
}

std::int64_t WaybackStore::bytes() const {
  std::lock_guard lock(lock_);
  std::int64_t total = 0;
  for (const auto& [hash, size] : partBytes_) total += size;
  for (const State& s : states_) total += s.manifestBytes;
  return total;
}

std::int64_t WaybackStore::unnamedBytes() const {
  std::lock_guard lock(lock_);
  std::int64_t total = 0;
  for (const auto& [hash, size] : partBytes_)
    if (!partRefs_.contains(hash)) total += size;
  return total;
}

bool WaybackStore::namesSecret(const std::string& item) const {
  std::lock_guard lock(lock_);
  return secretRefs_.contains(item);
}

std::int64_t WaybackStore::written() const {
  std::lock_guard lock(lock_);
  return written_;
}

void WaybackStore::drop(std::size_t index, std::vector<std::string>& freedSecrets,
                        bool removeManifest) {
  const State state = std::move(states_[index]);
  const bool inStep = tally_ && tallyListing_ == listing_;
  states_.erase(states_.begin() + static_cast<std::ptrdiff_t>(index));
  ++listing_;
  ++generation_;
  if (inStep && tally_->remove(state)) tallyListing_ = listing_;
  // Its manifest goes once the lock is let go (removeGone).
  if (removeManifest) {
    manifestsDue_.insert(state.name);
    seen_.erase(state.name);
  }
  // While a writer is between its parts and its manifest, it may name a
  // part (found in the store) in the state it is about to commit: the
  // parts no state names go when no writer is at work (removeGone).
  for (const std::string& p : state.parts) {
    const auto it = partRefs_.find(p);
    if (it == partRefs_.end() || --it->second > 0) continue;
    partRefs_.erase(it);
    unnamed_.insert(p);
  }
  // A state given up sends the next removal to read the other processes'
  // manifests at once. One written again under its own name (the
  // operator's latest state, at every act) does not: the parts it alone
  // named are among the unnamed, which send the removal on their own, and
  // the folder is not walked whole at every act.
  if (removeManifest) givenUp_ = true;
  // What other instances kept meanwhile counts before an item is freed.
  if (!state.secrets.empty()) rereadOtherWriters();
  for (const std::string& item : state.secrets) {
    const auto it = secretRefs_.find(item);
    if (it == secretRefs_.end() || --it->second > 0) continue;
    secretRefs_.erase(it);
    freedSecrets.push_back(item);
  }
}

WaybackStore::Writing::Writing(WaybackStore& store) : store_(store) {
  // The first scope takes the writers' lock, shared, without the store's
  // lock: a removal holding it alone (another process's, or this store's
  // as the last scope ended) holds up this writer alone.
  const std::lock_guard hold(store_.holdLock_);
  bool first = false;
  {
    const std::lock_guard lock(store_.lock_);
    first = store_.writing_++ == 0;
  }
  if (first) store_.holdWriters(true);
}

WaybackStore::Writing::~Writing() {
  bool last = false;
  {
    const std::lock_guard hold(store_.holdLock_);
    {
      const std::lock_guard lock(store_.lock_);
      last = --store_.writing_ == 0;
    }
    if (last) store_.holdWriters(false);
  }
  if (last) store_.removeGone();
}

void WaybackStore::forgetPart(const std::string& hash) {
  stamps_.erase(hash);
  harmed_.erase(hash);
  hashedAt_.erase(hash);
  openUnvouched_.erase(hash);
}

std::int64_t WaybackStore::bytesOf(const std::function<bool(const State&)>& which) const {
  std::lock_guard lock(lock_);
  std::set<std::string> parts;
  std::int64_t total = 0;
  for (const State& s : states_) {
    if (!which(s)) continue;
    total += s.manifestBytes;
    parts.insert(s.parts.begin(), s.parts.end());
  }
  for (const std::string& p : parts)
    if (const auto it = partBytes_.find(p); it != partBytes_.end()) total += it->second;
  return total;
}

bool WaybackStore::remove(const QString& name, std::vector<std::string>* freedSecrets) {
  const RemovesAfter removes{*this};
  std::lock_guard lock(lock_);
  const auto it = std::find_if(states_.begin(), states_.end(),
                               [&name](const State& s) { return s.name == name; });
  if (it == states_.end()) return false;
  std::vector<std::string> freed;
  drop(static_cast<std::size_t>(it - states_.begin()), freed);
  if (freedSecrets) freedSecrets->insert(freedSecrets->end(), freed.begin(), freed.end());
  return true;
}

namespace {

// A state as keepWithin ranks it: a checkpoint it may give up (neither the
// operator's latest state, the Last Preset's, a version of the history
// nor one given up already), and whether it holds the state after an
// operator's act.
struct Ranked {
  bool checkpoint = false;
  bool afterOperatorAct = true;
};

// The state keepWithin gives up next among `states` (oldest first), none
// while fewer than two checkpoints are kept. The newest checkpoint and the
// newest after an operator's act stay. A remote caller's own states (the
// shows a start found, which may hold its changes) go first: those after
// the operator's newest, then those before it, oldest first; then the
// operator's, oldest first.
std::optional<std::size_t> nextGivenUp(const std::vector<Ranked>& states) {
  std::vector<std::size_t> kept;
  for (std::size_t i = 0; i < states.size(); ++i)
    if (states[i].checkpoint) kept.push_back(i);
  if (kept.size() < 2) return std::nullopt;
  const std::size_t newest = kept.back();
  std::size_t operatorsNewest = newest;
  for (auto it = kept.rbegin(); it != kept.rend(); ++it)
    if (states[*it].afterOperatorAct) {
      operatorsNewest = *it;
      break;
    }
  const auto givable = [&](std::size_t i) {
    return states[i].checkpoint && i != newest && i != operatorsNewest;
  };
  for (std::size_t i = operatorsNewest + 1; i < newest; ++i)
    if (givable(i) && !states[i].afterOperatorAct) return i;
  for (std::size_t i = 0; i < operatorsNewest; ++i)
    if (givable(i) && !states[i].afterOperatorAct) return i;
  for (std::size_t i = 0; i < newest; ++i)
    if (givable(i)) return i;
  return std::nullopt;
}

Ranked rankOf(const WaybackStore::State& s) {
  return {!s.latest && !s.history, s.afterOperatorAct};
}

}  // namespace

namespace {

// Whether the account kept from change to change is checked against a
// whole count (tests), and how often the two differed.
std::atomic<bool> countsChecked{false};
std::atomic<std::uint64_t> countsDiffered{0};

}  // namespace

std::int64_t WaybackStore::checkpointsBytes() const {
  // The tally keeps the same figure from state to state; counted whole
  // while it is out of step (a checkpoint given up or written again).
  if (tally_ && tallyListing_ == listing_) {
    const std::int64_t kept = tally_->bytes();
    if (countsChecked && kept != checkpointsBytesWhole()) {
      ++countsDiffered;
      qCritical(
          "Way back: the checkpoints' bytes kept from change to change (%lld) differ from "
          "a whole count (%lld)",
          static_cast<long long>(kept), static_cast<long long>(checkpointsBytesWhole()));
    }
    return kept;
  }
  return checkpointsBytesWhole();
}

std::int64_t WaybackStore::checkpointsBytesWhole() const {
  std::set<std::string> named;
  std::int64_t sum = 0;
  for (const State& s : states_) {
    if (s.history) continue;
    sum += s.manifestBytes;
    named.insert(s.parts.begin(), s.parts.end());
  }
  for (const std::string& hash : named)
    if (const auto it = partBytes_.find(hash); it != partBytes_.end()) sum += it->second;
  return sum;
}

std::vector<std::string> WaybackStore::keepWithin(std::int64_t bound,
                                                  std::vector<State>* operatorsGivenUp,
                                                  const Recent* recent) {
  std::vector<std::string> freed;
  // The bytes of the checkpoints: the parts they name, each once, and
  // their manifests. The history's versions have a bound of their own; the
  // parts no state names go when no writer is between its parts and its
  // manifest (at once, or when the last writer is done), so none of them
  // is a reason to give a state up.
  const auto total = [this] { return checkpointsBytes(); };
  const RemovesAfter removes{*this};
  std::lock_guard lock(lock_);
  bool dropped = false;
  while (total() > bound) {
    std::vector<Ranked> ranked;
    ranked.reserve(states_.size());
    for (const State& s : states_) ranked.push_back(rankOf(s));
    const std::optional<std::size_t> victim = nextGivenUp(ranked);
    if (!victim) break;
    const State& s = states_[*victim];
    // A recent state of the operator's goes only for the operator's own
    // work: while what the operator brought fits, remote callers' bytes
    // never cost one, and the store stays over its bound meanwhile.
    if (recent && s.afterOperatorAct && keptForRemote(*recent)[*victim]) {
      const WaybackAccounts accounts = countAccounts(*recent);
      if (!WaybackLedger::mayGiveUpRecent(accounts, bound)) {
        qWarning("Way back: over its bound of %s (%s); the operator's recent states are kept",
                 qPrintable(waybackSize(bound)), qPrintable(WaybackLedger::holders(accounts)));
        break;
      }
    }
    if (s.afterOperatorAct)
      qWarning(
          "Way back: the operator's state %s of %s (%s) was given up to keep the way back "
          "within %s",
          qPrintable(s.name), s.time.c_str(), s.presetName.c_str(), qPrintable(waybackSize(bound)));
    else
      qInfo("Checkpoints: %s was given up for a newer one", qPrintable(s.name));
    if (s.afterOperatorAct && operatorsGivenUp) operatorsGivenUp->push_back(s);
    drop(*victim, freed);
    dropped = true;
  }
  // Counted again here, on the writer, not at the next checkpoint.
  if (dropped) recount();
  return freed;
}

std::size_t WaybackStore::operatorsGivenUp(const std::vector<Coming>& coming,
                                           std::int64_t bound) const {
  return weigh(coming, bound, Recent{}).operatorsGivenUp;
}

WaybackStore::Weighing WaybackStore::weigh(const std::vector<Coming>& coming, std::int64_t bound,
                                           const Recent& recent) const {
  Weighing out;
  std::lock_guard lock(lock_);
  // Within the bound whatever is counted: every part on disk once, every
  // manifest, and all that comes.
  std::int64_t most = 0;
  for (const auto& [hash, size] : partBytes_) most += size;
  for (const State& s : states_) most += s.manifestBytes;
  for (const Coming& c : coming) {
    most += c.manifestBytes;
    for (const auto& [hash, size] : c.parts)
      if (!partBytes_.contains(hash)) most += size;
  }
  if (most <= bound) return out;

  // The states counted, as keepWithin counts them, then those to come.
  struct Weighed {
    const State* state = nullptr;
    const std::vector<std::string>* parts = nullptr;
    const std::vector<std::pair<std::string, std::int64_t>>* coming = nullptr;
    std::int64_t manifestBytes = 0;
    bool recent = false;
  };
  std::vector<Weighed> weighed;
  std::vector<Ranked> ranked;
  for (const State& s : states_) {
    if (s.history) continue;
    const Ranked rank = rankOf(s);
    weighed.push_back({&s, &s.parts, nullptr, s.manifestBytes,
                       rank.checkpoint && rank.afterOperatorAct && !recent.since.empty() &&
                           s.time >= recent.since});
    ranked.push_back(rank);
  }
  // The operator's newest states are recent, whatever their time.
  std::size_t newest = 0;
  for (std::size_t i = ranked.size(); i-- > 0 && newest < recent.newest;)
    if (ranked[i].checkpoint && ranked[i].afterOperatorAct) {
      weighed[i].recent = true;
      ++newest;
    }
  for (const Coming& c : coming) {
    weighed.push_back(
        {nullptr, nullptr, &c.parts, c.manifestBytes, c.checkpoint && c.afterOperatorAct});
    ranked.push_back({c.checkpoint, c.afterOperatorAct});
  }
  std::unordered_map<std::string, std::pair<int, std::int64_t>> named;  // states, bytes
  std::int64_t total = 0;
  // Nobody's parts counted as room already: a state given up that named
  // one frees nothing more.
  std::unordered_set<std::string_view> room;
  const auto name = [&](const std::string& hash, std::int64_t size, int by) {
    auto [it, added] = named.try_emplace(hash, 0, size);
    if (added)
      if (const auto held = partBytes_.find(hash); held != partBytes_.end())
        it->second.second = held->second;
    if (it->second.first == 0 && by > 0) total += it->second.second;
    it->second.first += by;
    if (it->second.first == 0 && !room.contains(hash)) total -= it->second.second;
  };
  for (const Weighed& w : weighed) {
    total += w.manifestBytes;
    if (w.parts)
      for (const std::string& hash : *w.parts) name(hash, 0, 1);
    if (w.coming)
      for (const auto& [hash, size] : *w.coming) name(hash, size, 1);
  }
  // Nobody's bytes that give way before any state goes (giveUpNobodys):
  // room, as far as giving way frees them, and named by no state to come.
  {
    std::unordered_set<std::string_view> staying;
    for (const Coming& c : coming)
      for (const auto& [hash, size] : c.parts) staying.insert(hash);
    for (const std::string& hash : givableNobodys()) {
      const auto it = named.find(hash);
      if (it == named.end() || it->second.first <= 0 || staying.contains(hash)) continue;
      total -= it->second.second;
      room.insert(hash);
    }
  }
  // What a remote caller's change never gives up, but for what the change
  // brings: the recent states, the newest checkpoint, the states that are
  // none (the operator's latest and the Last Preset's) and a checkpoint to
  // come. Their bytes are worked out only for a refusal's words.
  std::vector<char> keptForRemote(weighed.size(), 0);
  {
    std::optional<std::size_t> newestCheckpoint;
    for (std::size_t i = 0; i < ranked.size(); ++i)
      if (ranked[i].checkpoint) newestCheckpoint = i;
    for (std::size_t i = 0; i < weighed.size(); ++i)
      keptForRemote[i] = weighed[i].coming
                             ? ranked[i].checkpoint
                             : weighed[i].recent || !ranked[i].checkpoint || newestCheckpoint == i;
  }
  while (total > bound) {
    const std::optional<std::size_t> victim = nextGivenUp(ranked);
    if (!victim) break;
    if (ranked[*victim].afterOperatorAct) {
      ++out.operatorsGivenUp;
      if (weighed[*victim].recent) ++out.recentGivenUp;
    }
    ranked[*victim].checkpoint = false;
    const Weighed& w = weighed[*victim];
    total -= w.manifestBytes;
    if (w.parts)
      for (const std::string& hash : *w.parts) name(hash, 0, -1);
    if (w.coming)
      for (const auto& [hash, size] : *w.coming) name(hash, size, -1);
  }
  if (out.recentGivenUp > 0) {
    std::set<std::string> parts;
    // Rows remote callers made, as the states that name a chunk say.
    std::map<std::string, std::pair<std::int64_t, std::int64_t>> remoteRows;
    for (std::size_t i = 0; i < weighed.size(); ++i) {
      if (!keptForRemote[i]) continue;
      const Weighed& w = weighed[i];
      out.keptBytes += w.manifestBytes;
      if (w.parts) parts.insert(w.parts->begin(), w.parts->end());
      if (w.coming)
        for (const auto& [hash, size] : *w.coming) parts.insert(hash);
      if (w.state) remoteRows.insert(w.state->remoteRows.begin(), w.state->remoteRows.end());
    }
    for (const std::string& hash : parts)
      if (const auto it = named.find(hash); it != named.end()) {
        out.keptBytes += it->second.second;
        if (const auto remote = remoteRows.find(hash); remote != remoteRows.end())
          out.remoteRowBytes += it->second.second * remote->second.first /
                                std::max<std::int64_t>(1, remote->second.second);
      }
  }
  return out;
}

std::vector<char> WaybackStore::keptForRemote(const Recent& recent) const {
  std::vector<char> kept(states_.size(), 0);
  std::optional<std::size_t> newestCheckpoint, operatorsNewest;
  std::size_t newest = 0;
  for (std::size_t i = states_.size(); i-- > 0;) {
    const State& s = states_[i];
    if (s.history) continue;
    const Ranked rank = rankOf(s);
    if (!rank.checkpoint) {
      // The operator's latest state and the Last Preset's.
      kept[i] = 1;
      continue;
    }
    if (!newestCheckpoint) {
      newestCheckpoint = i;
      kept[i] = 1;
    }
    if (!rank.afterOperatorAct) continue;
    // The operator's newest after an act is never given up either.
    if (!operatorsNewest) {
      operatorsNewest = i;
      kept[i] = 1;
    }
    const bool recentNow =
        newest++ < recent.newest || (!recent.since.empty() && s.time >= recent.since);
    if (recentNow && kept[i] == 0) kept[i] = 2;  // recent, and a giving up could take it
  }
  return kept;
}

namespace {

// The account's figures in words, for a difference found.
std::string accountWords(const WaybackAccounts& a) {
  std::string out = "bytes " + std::to_string(a.bytes) + ", kept " +
                    std::to_string(a.keptForRemote) + ", nobody " + std::to_string(a.nobody) + "/" +
                    std::to_string(a.nobodyKept) + ", givable " + std::to_string(a.nobodyGivable) +
                    "/" + std::to_string(a.nobodyGivableKept);
  for (const auto* callers : {&a.callers, &a.callersKept})
    for (const auto& [caller, bytes] : *callers)
      if (bytes != 0) out += ", " + caller + " " + std::to_string(bytes);
  for (const auto* loaded : {&a.loaded, &a.loadedKept})
    for (const auto& [caller, bytes] : *loaded)
      if (bytes != 0) out += ", loaded " + caller + " " + std::to_string(bytes);
  return out;
}

// The callers' figures but those of no bytes, which a whole count may list.
std::map<WaybackCaller, std::int64_t> withBytes(std::map<WaybackCaller, std::int64_t> callers) {
  std::erase_if(callers, [](const auto& c) { return c.second == 0; });
  return callers;
}

}  // namespace

void WaybackStore::setCountsChecked(bool checked) { countsChecked = checked; }

std::uint64_t WaybackStore::countsDiffering() { return countsDiffered; }

std::uint64_t WaybackStore::wholeCounts() const {
  std::lock_guard lock(lock_);
  return tally_ ? tally_->rebuilds() : 0;
}

WaybackTally& WaybackStore::tally() const {
  if (!tally_) tally_ = std::make_unique<WaybackTally>();
  if (tallyListing_ != listing_) {
    tally_->rebuild(states_, partBytes_);
    tallyListing_ = listing_;
  }
  return *tally_;
}

void WaybackStore::recount() {
  if (counted_.generation == ~std::uint64_t{0}) {
    tally();
    return;
  }
  counted_.accounts = countAccounts(counted_.recent);
  counted_.generation = generation_;
  counted_.at = std::chrono::steady_clock::now();
}

WaybackAccounts WaybackStore::countAccounts(const Recent& recent) const {
  const std::vector<char> kept = keptForRemote(recent);
  WaybackTally& tallied = tally();
  tallied.keep(states_, kept);
  WaybackAccounts accounts = tallied.accounts();
  accounts.recentStates = static_cast<std::size_t>(std::count(kept.begin(), kept.end(), 2));
  if (!countsChecked) return accounts;
  std::vector<WaybackLedger::Entry> entries;
  entries.reserve(states_.size());
  for (std::size_t i = 0; i < states_.size(); ++i) {
    const State& s = states_[i];
    if (s.history) continue;
    entries.push_back({&s.parts, &s.brought, s.manifestBytes, kept[i] != 0});
  }
  const std::set<std::string> givable = givableWhole();
  std::set<std::string> loaded;
  for (const State& s : states_) loaded.insert(s.loaded.begin(), s.loaded.end());
  const WaybackAccounts whole = WaybackLedger::count(entries, partBytes_, givable, loaded);
  const bool same =
      whole.bytes == accounts.bytes && whole.keptForRemote == accounts.keptForRemote &&
      whole.nobody == accounts.nobody && whole.nobodyKept == accounts.nobodyKept &&
      whole.nobodyGivable == accounts.nobodyGivable &&
      whole.nobodyGivableKept == accounts.nobodyGivableKept &&
      withBytes(whole.callers) == withBytes(accounts.callers) &&
      withBytes(whole.callersKept) == withBytes(accounts.callersKept) &&
      withBytes(whole.loaded) == withBytes(accounts.loaded) &&
      withBytes(whole.loadedKept) == withBytes(accounts.loadedKept) && givable == tallied.givable();
  if (!same) {
    ++countsDiffered;
    qCritical(
        "Way back: the account kept from change to change (%s; %zu parts give way) differs "
        "from a whole count of %zu states (%s; %zu parts give way)",
        accountWords(accounts).c_str(), tallied.givable().size(), states_.size(),
        accountWords(whole).c_str(), givable.size());
  }
  return accounts;
}

WaybackAccounts WaybackStore::accounts(const Recent& recent) const {
  std::lock_guard lock(lock_);
  // While giving way writes states again, the count before it: it is
  // counted once they are all written, on the writer.
  if (tallyHeld_ > 0 && counted_.generation != ~std::uint64_t{0}) return counted_.accounts;
  // Counted again once the states changed; else only now and then, for a
  // state that stopped being recent.
  const auto now = std::chrono::steady_clock::now();
  // A window of recent states moved by more than the time since the count
  // (another window) counts again at once.
  const auto sinceMoved = [&] {
    if (recent.since == counted_.recent.since) return false;
    const QDateTime was =
        QDateTime::fromString(QString::fromStdString(counted_.recent.since), Qt::ISODateWithMs);
    const QDateTime is =
        QDateTime::fromString(QString::fromStdString(recent.since), Qt::ISODateWithMs);
    if (!was.isValid() || !is.isValid()) return true;
    const auto elapsed =
        std::chrono::duration_cast<std::chrono::milliseconds>(now - counted_.at).count();
    return std::llabs(was.msecsTo(is) - elapsed) > 1000;
  };
  if (counted_.generation != generation_ || counted_.recent.newest != recent.newest ||
      now - counted_.at > std::chrono::seconds(5) || sinceMoved()) {
    counted_.accounts = countAccounts(recent);
    counted_.generation = generation_;
    counted_.recent = recent;
    counted_.at = now;
  }
  return counted_.accounts;
}

}  // namespace brv
