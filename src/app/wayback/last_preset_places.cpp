#include "app/wayback/last_preset_places.h"

#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <algorithm>
#include <exception>
#include <map>
#include <nlohmann/json.hpp>
#include <stdexcept>

#include "app/preset_document.h"
#include "app/startup/instance_slot.h"
#include "app/wayback/checkpoint.h"
#include "app/wayback/show_identity.h"
#include "app/wayback/wayback_store.h"
#include "state/json_reader.h"

namespace brv {

namespace {

// A manifest is small (the names of its parts): one larger than this is
// no manifest of the way back's, and its time is taken from the file.
constexpr qint64 kManifestReadBound = 64ll << 20;

// When the state of the manifest at `path` was taken, as its record says;
// the manifest's own time when the record says none. Invalid when there
// is no manifest, or an empty one (a name taken by a write a kill cut).
QDateTime stateTime(const QString& path) {
  const QFileInfo info(path);
  if (!info.isFile() || info.size() == 0) return {};
  QFile file(path);
  if (info.size() <= kManifestReadBound && file.open(QIODevice::ReadOnly)) {
    nlohmann::json manifest;
    if (readJson(file.readAll().toStdString(), manifest) && manifest.is_object())
      if (const auto record = manifest.find("record");
          record != manifest.end() && record->is_object())
        if (const auto time = record->find("time"); time != record->end() && time->is_string()) {
          const QDateTime taken = QDateTime::fromString(
              QString::fromStdString(time->get<std::string>()), Qt::ISODateWithMs);
          if (taken.isValid()) return taken.toUTC();
        }
  }
  return info.lastModified().toUTC();
}

// The manifest at `path`; nullopt when it does not read.
std::optional<nlohmann::json> manifestAt(const QString& path) {
  QFile file(path);
  if (file.size() > kManifestReadBound || !file.open(QIODevice::ReadOnly)) return std::nullopt;
  nlohmann::json manifest;
  if (!readJson(file.readAll().toStdString(), manifest) || !manifest.is_object())
    return std::nullopt;
  return manifest;
}

// The identity of the show the manifest at `path` keeps; empty when it
// keeps none or does not read.
std::string showIdentityAt(const QString& path) {
  const std::optional<nlohmann::json> manifest = manifestAt(path);
  return manifest ? waybackShowIdentityOf(*manifest) : std::string();
}

// The checkpoints of `store` this instance kept, newest first: its states
// of this instance's slot that are neither a version of the preset history
// nor an instance's latest or Last Preset's state. Another instance's are
// the operator's to open, through the Preset History.
std::vector<LastPresetPlace> checkpointPlaces(const WaybackStore& store) {
  std::vector<LastPresetPlace> places;
  const int slot = instanceSlot();
  for (const WaybackStore::State& s : store.states()) {
    if (s.latest || s.history || s.slot != slot) continue;
    LastPresetPlace place;
    place.kind = LastPresetPlace::Kind::Checkpoint;
    place.state = s.name;
    place.path = store.statesFolder() + "/" + s.name + ".json";
    place.kept = QDateTime::fromString(QString::fromStdString(s.time), Qt::ISODateWithMs).toUTC();
    places.push_back(std::move(place));
  }
  std::stable_sort(
      places.begin(), places.end(), [](const LastPresetPlace& a, const LastPresetPlace& b) {
        return a.kept.isValid() && b.kept.isValid() ? a.kept > b.kept
                                                    : waybackNameBefore(b.state, a.state);
      });
  return places;
}

// The document a state of the way back holds, read whole, with the
// settings it keeps beside the show when `withSettings`; nullopt when a
// part is missing or damaged. Throws when what it holds is no preset
// document.
std::optional<PresetDocument> readState(const WaybackStore* store, const QString& name,
                                        bool withSettings, std::optional<AppSettings>& settings) {
  std::optional<nlohmann::json> doc = store ? store->read(name) : std::nullopt;
  if (!doc) return std::nullopt;
  if (withSettings) settings = checkpointSettings(*doc);
  doc->erase("checkpoint");
  return readParsedPresetDocument(std::move(*doc), true);
}

}  // namespace

std::vector<LastPresetPlace> lastPresetPlaces(const QString& file, const QString& stateManifest,
                                              const QString& latestManifest) {
  std::vector<LastPresetPlace> places;
  const auto add = [&places](LastPresetPlace::Kind kind, const QString& path, QDateTime kept) {
    if (!kept.isValid()) return;
    LastPresetPlace place;
    place.kind = kind;
    place.path = path;
    if (kind != LastPresetPlace::Kind::File) place.state = QFileInfo(path).completeBaseName();
    place.kept = std::move(kept);
    places.push_back(std::move(place));
  };
  add(LastPresetPlace::Kind::State, stateManifest, stateTime(stateManifest));
  add(LastPresetPlace::Kind::Latest, latestManifest, stateTime(latestManifest));
  const QFileInfo info(file);
  if (info.isFile()) add(LastPresetPlace::Kind::File, file, info.lastModified().toUTC());
  std::stable_sort(
      places.begin(), places.end(),
      [](const LastPresetPlace& a, const LastPresetPlace& b) { return a.kept > b.kept; });
  return places;
}

QString lastPresetPlaceName(LastPresetPlace::Kind kind) {
  switch (kind) {
    case LastPresetPlace::Kind::Latest:
      return QStringLiteral("the operator's latest state");
    case LastPresetPlace::Kind::State:
      return QStringLiteral("the Last Preset's state");
    case LastPresetPlace::Kind::Checkpoint:
      return QStringLiteral("the checkpoint");
    case LastPresetPlace::Kind::File:
      break;
  }
  return QStringLiteral("the Last Preset's file");
}

QString describeLastPresetPlace(const LastPresetPlace& place) {
  const QDateTime local = place.kept.toLocalTime();
  const QString when = local.date() == QDate::currentDate()
                           ? local.toString("HH:mm:ss")
                           : local.toString("dd MMM yyyy HH:mm:ss");
  return lastPresetPlaceName(place.kind) + " of " + when;
}

PresetDocument readLastPreset(const LastPresetSource& source, LastPresetOpened& opened,
                              const std::function<PresetDocument(const QString& path)>& readFile,
                              bool withSettings) {
  opened = LastPresetOpened();
  if (source.newestFirst.empty()) return readFile(source.file);
  std::exception_ptr failure;
  const QString lastResort = source.store && !checkpointPlaces(*source.store).empty()
                                 ? QStringLiteral("the newest checkpoint that reads whole")
                                 : QStringLiteral("the newest state with what it holds");
  for (std::size_t i = 0; i < source.newestFirst.size(); ++i) {
    const LastPresetPlace& place = source.newestFirst[i];
    const QString next = i + 1 < source.newestFirst.size()
                             ? describeLastPresetPlace(source.newestFirst[i + 1])
                             : lastResort;
    try {
      PresetDocument read;
      std::optional<AppSettings> settings;
      if (place.kind == LastPresetPlace::Kind::File) {
        read = readFile(place.path);
      } else {
        std::optional<PresetDocument> doc =
            readState(source.store.get(), place.state, withSettings, settings);
        if (!doc) {
          qWarning("Way back: %s cannot be read whole: opening %s",
                   qPrintable(describeLastPresetPlace(place)), qPrintable(next));
          opened.unreadable.push_back(place);
          continue;
        }
        read = std::move(*doc);
      }
      opened.read = place;
      opened.settings = std::move(settings);
      if (place.kind != LastPresetPlace::Kind::File) opened.show = showIdentityAt(place.path);
      opened.older.assign(source.newestFirst.begin() + static_cast<std::ptrdiff_t>(i) + 1,
                          source.newestFirst.end());
      return read;
    } catch (const std::exception& e) {
      qWarning("%s cannot be read (%s): opening %s", qPrintable(describeLastPresetPlace(place)),
               e.what(), qPrintable(next));
      opened.unreadable.push_back(place);
      failure = std::current_exception();
    }
  }
  // None of the places reads whole (a part only they named went between
  // runs): the operator's work as the newest checkpoint of the same show
  // that reads holds it, rather than an empty show. The show is the one
  // the newest state holds: a checkpoint of the show the operator left
  // for it (another preset opened since) would put that whole show back
  // on air for this one; it comes only when nothing of this one reads.
  std::optional<nlohmann::json> newestShow;
  for (const LastPresetPlace& place : source.newestFirst)
    if (place.kind != LastPresetPlace::Kind::File)
      if ((newestShow = manifestAt(place.path))) break;
  std::map<QString, bool> sameShow;  // by manifest, each read once
  const auto ofTheNewestShow = [&newestShow, &sameShow](const LastPresetPlace& place) {
    if (!newestShow) return true;
    const auto known = sameShow.find(place.path);
    if (known != sameShow.end()) return known->second;
    const std::optional<nlohmann::json> manifest = manifestAt(place.path);
    return sameShow[place.path] = manifest && waybackSameShow(*newestShow, *manifest);
  };
  std::vector<LastPresetPlace> otherShows;
  // Which show a place is of, in words, for the lines that say what opens.
  const std::string newestWords = newestShow ? waybackShowWords(*newestShow) : std::string();
  const auto showOf = [&](const LastPresetPlace& place) {
    const std::optional<nlohmann::json> manifest = manifestAt(place.path);
    const std::string words = manifest ? waybackShowWords(*manifest) : std::string("a show");
    if (!newestShow || ofTheNewestShow(place)) return QString::fromStdString(words);
    return QString::fromStdString(words + ", not " + newestWords +
                                  " the newest state holds, of which nothing reads");
  };
  const auto openWholeCheckpoint =
      [&](const LastPresetPlace& place) -> std::optional<PresetDocument> {
    try {
      std::optional<AppSettings> settings;
      std::optional<PresetDocument> doc =
          readState(source.store.get(), place.state, withSettings, settings);
      if (!doc) return std::nullopt;
      qWarning("Way back: opening %s, the newest checkpoint that reads whole, of %s",
               qPrintable(describeLastPresetPlace(place)), qPrintable(showOf(place)));
      opened.read = place;
      opened.settings = std::move(settings);
      opened.show = showIdentityAt(place.path);
      return doc;
    } catch (const std::exception& e) {
      qWarning("%s cannot be read (%s)", qPrintable(describeLastPresetPlace(place)), e.what());
    }
    return std::nullopt;
  };
  if (source.store)
    for (const LastPresetPlace& place : checkpointPlaces(*source.store)) {
      if (!ofTheNewestShow(place)) {
        otherShows.push_back(place);
        continue;
      }
      if (std::optional<PresetDocument> doc = openWholeCheckpoint(place)) return std::move(*doc);
    }
  // No state reads whole: the newest opens with what it holds, each part
  // it cannot read taken from the newest other state that holds it, else
  // named as missing, rather than an empty show while the store holds
  // most of it.
  if (source.store) {
    std::vector<LastPresetPlace> states;
    for (const LastPresetPlace& place : source.newestFirst)
      if (place.kind != LastPresetPlace::Kind::File) states.push_back(place);
    for (LastPresetPlace& place : checkpointPlaces(*source.store))
      states.push_back(std::move(place));
    std::stable_sort(
        states.begin(), states.end(),
        [](const LastPresetPlace& a, const LastPresetPlace& b) { return a.kept > b.kept; });
    std::vector<QString> donors;
    for (const LastPresetPlace& place : states) donors.push_back(place.state);
    const auto salvage = [&](const LastPresetPlace& place) -> std::optional<PresetDocument> {
      try {
        std::optional<WaybackStore::Salvaged> salvaged =
            source.store->readWithWhatHolds(place.state, donors);
        if (!salvaged) return std::nullopt;
        std::optional<AppSettings> settings;
        if (withSettings) settings = checkpointSettings(salvaged->document);
        salvaged->document.erase("checkpoint");
        PresetDocument doc = readParsedPresetDocument(std::move(salvaged->document), true);
        // Thousands of inputs can be missing: the line names the first few.
        const auto joined = [](const std::vector<std::string>& what) {
          constexpr std::size_t kNamed = 20;
          QStringList list;
          for (std::size_t i = 0; i < what.size() && i < kNamed; ++i)
            list << QString::fromStdString(what[i]);
          if (what.size() > kNamed) list << QStringLiteral("and %1 more").arg(what.size() - kNamed);
          return list.join(", ");
        };
        qWarning("Way back: opening %s of %s with what it holds: %s%s%s%s",
                 qPrintable(describeLastPresetPlace(place)), qPrintable(showOf(place)),
                 salvaged->missing.empty() ? "" : "missing ", qPrintable(joined(salvaged->missing)),
                 salvaged->taken.empty() || salvaged->missing.empty() ? "" : "; ",
                 salvaged->taken.empty()
                     ? ""
                     : qPrintable("taken from older states " + joined(salvaged->taken)));
        opened.read = place;
        opened.settings = std::move(settings);
        opened.show = showIdentityAt(place.path);
        opened.withWhatHolds = true;
        opened.missing = std::move(salvaged->missing);
        opened.takenFromOthers = std::move(salvaged->taken);
        std::erase_if(opened.unreadable, [&place](const LastPresetPlace& p) {
          return p.kind == place.kind && p.state == place.state;
        });
        return doc;
      } catch (const std::exception& e) {
        qWarning("%s cannot be read (%s)", qPrintable(describeLastPresetPlace(place)), e.what());
      }
      return std::nullopt;
    };
    for (const LastPresetPlace& place : states)
      if (ofTheNewestShow(place))
        if (std::optional<PresetDocument> doc = salvage(place)) return std::move(*doc);
    // Nothing of the newest show reads: another show is better than none,
    // a whole checkpoint of it first.
    for (const LastPresetPlace& place : otherShows)
      if (std::optional<PresetDocument> doc = openWholeCheckpoint(place)) return std::move(*doc);
    for (const LastPresetPlace& place : states)
      if (!ofTheNewestShow(place))
        if (std::optional<PresetDocument> doc = salvage(place)) return std::move(*doc);
  }
  if (failure) std::rethrow_exception(failure);
  throw std::runtime_error("Unable to open the Last Preset: none of its states can be read");
}

}  // namespace brv
