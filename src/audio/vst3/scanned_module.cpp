/*
 * Turns scan results into JSON and back, and keeps a list of them in one cache file. saveCache and
 * loadCache both ask cachePath for the location, so an override applies to reading and writing
 * alike. Writing passes each module through to_json, while reading passes it through from_json,
 * which judges members one at a time, so a damaged entry costs its own fields and not the whole
 * list. Between calls nothing is kept in memory but the override path.
 */
#include "audio/vst3/scanned_module.h"
#include "state/json_reader.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <nlohmann/json.hpp>

#include "app/paths.h"
#include "app/safe_path.h"

namespace brv::vst {

namespace {

// Handed out by reference so that the setter can write to it; an empty string means that no
// override is set.
std::string& cacheOverride() {
  static std::string path;
  return path;
}

std::string text(const nlohmann::json& j, const char* key) {
  auto it = j.find(key);
  return it != j.end() && it->is_string() ? it->get<std::string>() : std::string();
}

}  // namespace

void to_json(nlohmann::json& j, const ScannedModule& m) {
  nlohmann::json classes = nlohmann::json::array();
  for (const ScannedClass& c : m.classes)
    classes.push_back({{"category", c.category},
                       {"name", c.name},
                       {"sdkVersion", c.sdkVersion},
                       {"subCategories", c.subCategories},
                       {"uid", c.uid},
                       {"vendor", c.vendor},
                       {"version", c.version}});
  j = {{"classes", classes}, {"error", m.error}, {"method", m.method},  {"mtime", m.mtime},
       {"ok", m.ok},         {"path", m.path},   {"pending", m.pending}};
}

void from_json(const nlohmann::json& j, ScannedModule& m) {
  // Starts from the defaults, so nothing of the caller's earlier value survives where a member is
  // absent.
  m = ScannedModule();
  if (!j.is_object()) return;
  m.path = text(j, "path");
  m.error = text(j, "error");
  m.method = text(j, "method");
  if (auto it = j.find("mtime"); it != j.end() && it->is_number_integer()) m.mtime = it->get<int64_t>();
  if (auto it = j.find("ok"); it != j.end() && it->is_boolean()) m.ok = it->get<bool>();
  // A stored false wins over the error text; only an entry without a boolean here is judged by its
  // error.
  if (auto it = j.find("pending"); it != j.end() && it->is_boolean())
    m.pending = it->get<bool>();
  else
    m.pending = !m.ok && m.error == kScanTimedOut;
  if (auto it = j.find("classes"); it != j.end() && it->is_array())
    for (const nlohmann::json& c : *it) {
      if (!c.is_object()) continue;
      m.classes.push_back({text(c, "name"), text(c, "vendor"), text(c, "uid"), text(c, "category"),
                           text(c, "subCategories"), text(c, "version"), text(c, "sdkVersion")});
    }
}

std::string cachePath() {
  if (!cacheOverride().empty()) return cacheOverride();
  return (Paths::dataDir() + "/vst3-cache.json").toStdString();
}

void setCachePathForTests(const std::string& path) { cacheOverride() = path; }

std::vector<ScannedModule> loadCache() {
  const QString path = QString::fromStdString(cachePath());
  // A first start has no cache, so this returns without the warning that an unreadable file gets.
  if (!QFileInfo::exists(path)) return {};
  QString reason;
  const std::optional<QByteArray> bytes = readRegularFile(path, kMaxCacheBytes, &reason);
  if (!bytes) {
    qWarning("VST3: plugin cache ignored (%s)", qPrintable(reason));
    return {};
  }
  const nlohmann::json root = brv::readJson(bytes->toStdString());
  if (!root.is_object()) return {};
  auto it = root.find("modules");
  if (it == root.end() || !it->is_array()) return {};
  std::vector<ScannedModule> modules;
  for (const nlohmann::json& m : *it)
    if (m.is_object()) modules.push_back(m.get<ScannedModule>());
  return modules;
}

void saveCache(const std::vector<ScannedModule>& modules) {
  nlohmann::json root = {{"modules", modules}, {"version", 1}};
  const QString path = QString::fromStdString(cachePath());
  QDir().mkpath(QFileInfo(path).absolutePath());
  QSaveFile file(path);
  // An early return here leaves the previous cache untouched, since only commit replaces it.
  if (!file.open(QIODevice::WriteOnly)) return;
  const std::string text = root.dump(1);
  file.write(text.data(), static_cast<qint64>(text.size()));
  file.commit();
}

}  // namespace brv::vst
