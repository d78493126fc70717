#include "app/presets.h"

#include <QFile>
#include <QSaveFile>

#include "app/paths.h"
#include "app/store.h"

namespace brv {

Presets& Presets::get() {
  static Presets presets;
  return presets;
}

void Presets::init() { savedRevision_ = Store::get().editRevision(); }

QString Presets::lastPresetPath() const { return Paths::dataDir() + "/last.brvp"; }

bool Presets::open(const QString& path, bool isLastPreset, std::string* error) {
  QFile file(path);
  json doc;
  std::string reason;
  if (!file.open(QIODevice::ReadOnly) || !parseJson(file.readAll().toStdString(), doc, &reason)) {
    if (error) *error = "Unable to open " + path.toStdString();
    return false;
  }
  ProductionState production;
  from_json(doc.contains("state") ? doc["state"] : doc, production);
  Store& store = Store::get();
  store.update([&](ProductionState& p) { p = std::move(production); }, false);
  store.bumpEditRevision();
  if (isLastPreset) savedRevision_ = store.editRevision();
  Q_EMIT loaded();
  return true;
}

void Presets::flushLast() {
  Store& store = Store::get();
  if (store.editRevision() == savedRevision_) return;
  json state;
  to_json(state, store.production);
  json doc = json::object();
  doc["state"] = state;
  QSaveFile file(lastPresetPath());
  if (!file.open(QIODevice::WriteOnly)) return;
  const std::string text = dumpJson(doc, 1);
  file.write(text.data(), static_cast<qint64>(text.size()));
  if (file.commit()) savedRevision_ = store.editRevision();
}

}  // namespace brv
