#include "app/bundle/bundle_writer.h"
#include "state/json_reader.h"

#include <unistd.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>

#include "app/bundle/bundle_format.h"
#include "app/bundle/zip_archive.h"
#include "app/preset_document.h"
#include "app/remote_write.h"
#include "state/json_map.h"
#include "state/production_state.h"

namespace brv::bundle {

namespace {

// Gathers the media files of a preset tree and rewrites their paths to the
// archive entries that will hold them.
class MediaCollector {
 public:
  // Entry name -> file on disk; a map iterates in ascending byte order.
  const std::map<std::string, QString>& files() const { return files_; }

  void offer(json& value) {
    if (!value.is_string()) return;
    const std::string text = value.get<std::string>();
    if (text.empty() || text.find("://") != std::string::npos) return;  // URLs stay
    const QString path = QString::fromStdString(text);
    const QFileInfo info(path);
    // Missing media are not an error: the preset keeps the path it had.
    if (!info.exists()) return;
    // A folder cannot be one entry, and a file we cannot read would make the
    // whole archive fail: both keep their paths.
    if (!info.isFile()) return;
    if (QFile probe(path); !probe.open(QIODevice::ReadOnly)) {
      qWarning("Bundle: %s cannot be read and keeps its path", qPrintable(path));
      return;
    }
    // The reader refuses backslashes in entry names.
    std::string fileName = info.fileName().toStdString();
    for (char& c : fileName)
      if (c == '\\') c = '_';
    std::string entry = std::string(kMediaPrefix) + std::to_string(files_.size()) + "_" + fileName;
    value = std::string(kBundleScheme) + entry;
    files_.emplace(std::move(entry), path);
  }

  // The places of an input that may name media files.
  void collectInput(json& input) {
    if (!input.is_object()) return;
    if (json* source = member(input, "source"); source && source->is_object()) {
      if (json* path = member(*source, "path")) offer(*path);
      if (json* files = member(*source, "files"); files && files->is_array())
        for (json& file : *files) offer(file);
    }
    if (json* list = member(input, "list"); list && list->is_object()) {
      if (json* items = member(*list, "items"); items && items->is_array())
        for (json& item : *items)
          if (json* path = item.is_object() ? member(item, "path") : nullptr) offer(*path);
    }
    if (json* effects = member(input, "effects"); effects && effects->is_array()) {
      for (json& effect : *effects)
        if (json* file = effect.is_object() ? member(effect, "file") : nullptr) offer(*file);
    }
    if (json* gt = member(input, "gt"); gt && gt->is_object()) {
      if (json* fields = member(*gt, "fields"); fields && fields->is_array()) {
        for (json& field : *fields) {
          if (!field.is_object()) continue;
          const json* type = member(field, "type");
          if (!type || !type->is_string() || type->get<std::string>() != "Image") continue;
          if (json* value = member(field, "value")) offer(*value);
        }
      }
    }
  }

 private:
  static json* member(json& object, const char* key) {
    auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
  }

  std::map<std::string, QString> files_;
};

// The archive is written under a name of the zip writer's own beside the
// bundle and renamed at the end; a run that was killed meanwhile leaves it
// behind. Removed are only regular files of exactly those names, old enough
// that no writer can still be at work on them: a file the operator named
// like a temporary ("show.brvpz.backup") is not the writer's.
void removeStaleTemporaries(const QString& path) {
  const QFileInfo target(path);
  const QDir dir = target.absoluteDir();
  const QDateTime before = QDateTime::currentDateTimeUtc().addSecs(-kStaleTemporarySeconds);
  const QString pattern = ZipWriter::partialPrefix(path) + QLatin1Char('*');
  for (const QFileInfo& info : dir.entryInfoList({pattern}, QDir::Files | QDir::Hidden)) {
    if (!ZipWriter::isPartialName(path, info.fileName()) || info.isSymLink() || !info.isFile() ||
        info.lastModified() > before)
      continue;
    if (QFile::remove(info.filePath()))
      qInfo("Removed %s, left by an unfinished bundle save", qPrintable(info.filePath()));
  }
}

[[noreturn]] void fail(const QString& path, const std::string& reason) {
  qWarning("Unable to create bundle %s: %s", qPrintable(path), reason.c_str());
  throw std::runtime_error("Unable to create bundle");
}

// The production's preset document, its media paths rewritten to the
// entries that will hold them, which `collector` lists.
json bundleDocument(const QString& path, const ProductionState& production,
                    MediaCollector& collector) {
  // The paths are rewritten on the parsed document, so no character of a
  // file name can change the document's structure.
  json doc;
  std::string error;
  const std::string text =
      writePresetDocument(production, std::nullopt, QDateTime::currentDateTimeUtc());
  // A show the open would refuse is not made into a bundle.
  if (const auto refusal = presetBytesRefusal(static_cast<long long>(text.size()))) {
    qWarning("Unable to create bundle %s: %s", qPrintable(path), refusal->c_str());
    throw std::runtime_error("Unable to create bundle: " + *refusal);
  }
  if (!brv::readJson(text, doc, &error)) fail(path, error);
  if (auto state = doc.find("state"); state != doc.end() && state->is_object()) {
    if (auto inputs = state->find("inputs"); inputs != state->end() && inputs->is_array())
      for (json& input : *inputs) collector.collectInput(input);
  }
  return doc;
}

}  // namespace

qint64 bundleMediaBytes(const ProductionState& production) {
  MediaCollector collector;
  bundleDocument(QString(), production, collector);
  qint64 bytes = 0;
  for (const auto& [entry, file] : collector.files()) bytes += QFileInfo(file).size();
  return bytes;
}

void writeBundle(const QString& path, const ProductionState& production,
                 const QStringList& remoteFolders) {
  MediaCollector collector;
  json doc = bundleDocument(path, production, collector);

  // Where the archive is made: the path itself, or for a remote caller the
  // same name in its folder as opened and judged. The open folder is
  // reached through its descriptor's entry under /proc, which leads to that
  // very folder whatever its name stands for since; the zip library's own
  // temporary file and the final rename then stay within it.
  QString where = path;
  int folder = -1;
  const auto closeFolder = qScopeGuard([&folder] {
    if (folder >= 0) ::close(folder);
  });
  if (!remoteFolders.isEmpty()) {
    const QFileInfo info(path);
    QString why;
    folder = openRemoteFolderForWriting(info.absolutePath(), remoteFolders, &why);
    if (folder < 0) fail(path, why.toStdString());
    where = QStringLiteral("/proc/self/fd/%1/").arg(folder) + info.fileName();
  }

  removeStaleTemporaries(where);
  ZipWriter zip;
  std::string reason;
  if (!zip.create(where, &reason)) fail(path, reason);
  for (const auto& [entry, file] : collector.files())
    if (!zip.addFileStored(entry, file, &reason)) fail(path, reason);
  if (!zip.addDeflated(std::string(kPresetEntry), dumpJson(doc, -1), 1, &reason))
    fail(path, reason);
  if (!zip.commit(&reason)) fail(path, reason);
}

}  // namespace brv::bundle
