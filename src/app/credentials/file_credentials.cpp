#include "app/credentials/file_credentials.h"
#include "state/json_reader.h"

#include <QFile>
#include <QFileDevice>

#include "app/atomic_file.h"
#include "app/paths.h"
#include "state/json_map.h"

namespace brv {

namespace {

constexpr auto kOwnerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

// The stored items; an empty object when the file is missing or unusable.
// `damaged` tells that a file exists but does not hold an object of items.
json load(bool* damaged = nullptr) {
  if (damaged) *damaged = false;
  QFile file(FileCredentials::path());
  if (!file.open(QIODevice::ReadOnly)) return json::object();
  // A file that others could read is narrowed at once.
  if ((file.permissions() & ~kOwnerOnly) != 0) file.setPermissions(kOwnerOnly);
  json doc;
  if (!brv::readJson(file.readAll().toStdString(), doc) || !doc.is_object()) {
    if (damaged) *damaged = true;
    return json::object();
  }
  return doc;
}

// A damaged file is moved aside before it is replaced, so the secrets in it
// can still be recovered by hand.
void keepDamagedAside() {
  const QString path = FileCredentials::path();
  const QString aside = path + ".damaged";
  QFile::remove(aside);
  if (QFile::rename(path, aside))
    qWarning("%s could not be read; it was kept as %s", qPrintable(path), qPrintable(aside));
}

bool store(const json& doc, bool damaged) {
  if (damaged) keepDamagedAside();
  QString reason;
  const std::string text = dumpJson(doc, 1);
  const auto result = writeFileAtomically(FileCredentials::path(), QByteArray::fromStdString(text),
                                          AtomicWriteOptions{.ownerOnly = true}, &reason);
  if (result == AtomicWriteResult::Written) return true;
  qWarning("Unable to write %s: %s", qPrintable(FileCredentials::path()), qPrintable(reason));
  return false;
}

}  // namespace

QString FileCredentials::path() { return Paths::dataDir() + "/credentials.json"; }

std::optional<std::string> FileCredentials::read(const std::string& item) {
  const json doc = load();
  auto it = doc.find(item);
  if (it == doc.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

bool FileCredentials::write(const std::string& item, const std::string& value) {
  bool damaged = false;
  json doc = load(&damaged);
  auto it = doc.find(item);
  if (it != doc.end() && it->is_string() && it->get<std::string>() == value) return true;
  doc[item] = value;
  return store(doc, damaged);
}

bool FileCredentials::remove(const std::string& item) {
  bool damaged = false;
  json doc = load(&damaged);
  if (doc.erase(item) == 0) return true;
  return store(doc, damaged);
}

std::vector<std::string> FileCredentials::items() {
  std::vector<std::string> names;
  const json doc = load();
  for (auto it = doc.begin(); it != doc.end(); ++it)
    if (it->is_string()) names.push_back(it.key());
  return names;
}

}  // namespace brv
