#include "app/wayback/last_preset_places.h"

#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <nlohmann/json.hpp>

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

}  // namespace brv
