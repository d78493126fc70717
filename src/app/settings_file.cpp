#include "app/settings_file.h"

#include <QFile>
#include <QSaveFile>
#include <QtGlobal>

#include "app/paths.h"

namespace brv {

AppSettings readSettingsFile(const AppSettings& fallback) {
  QFile file(Paths::settingsFile());
  if (!file.open(QIODevice::ReadOnly)) return fallback;
  const QByteArray text = file.readAll();
  json doc;
  std::string error;
  if (!parseJson(text.toStdString(), doc, &error)) {
    qWarning("settings.json: %s", error.c_str());
    return fallback;
  }
  AppSettings settings;
  from_json(doc, settings);
  return settings;
}

bool writeSettingsFile(const AppSettings& settings) {
  json doc;
  to_json(doc, settings);
  QSaveFile file(Paths::settingsFile());
  if (!file.open(QIODevice::WriteOnly)) return false;
  const std::string text = dumpJson(doc, 2);
  file.write(text.data(), static_cast<qint64>(text.size()));
  return file.commit();
}

}  // namespace brv
