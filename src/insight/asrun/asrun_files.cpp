/*
 * Picks the export folder and decides which path an export is written to. A local path passes
 * through unchanged, while a remote name is checked as text, refused if a link holds it, given a
 * free numbered name and then put to the path policy. The policy check comes last because it must
 * judge the final path, not the requested one.
 */
#include "insight/asrun/asrun_files.h"

#include <QFileInfo>

#include "app/paths.h"
#include "app/safe_path.h"
#include "app/store.h"
#include "insight/asrun/asrun_types.h"
#include "state/api_error.h"

namespace brv::asrun {

std::string exportFolder() {
  std::string folder = options().exportFolder;
  if (folder.empty()) folder = Store::get().settings.recording.folder;
  if (folder.empty()) folder = Paths::documents().toStdString();
  return folder;
}

namespace {

// "name.ext" → "name 2.ext", "name 3.ext" ... until one is free.
std::string numbered(const std::string& path) {
  // exists() follows links and reports a dangling one as absent, so links are asked about
  // separately; otherwise such a name would count as free.
  if (!QFileInfo::exists(QString::fromStdString(path)) &&
      !QFileInfo(QString::fromStdString(path)).isSymLink())
    return path;
  const std::size_t slash = path.rfind('/');
  const std::size_t dot = path.rfind('.');
  // A dot in a folder name or at the start of the file name begins no extension: "/x/.env" becomes
  // "/x/.env 2".
  const bool hasExt = dot != std::string::npos && (slash == std::string::npos || dot > slash + 1);
  const std::string stem = hasExt ? path.substr(0, dot) : path;
  const std::string ext = hasExt ? path.substr(dot) : "";
  for (long n = 2;; ++n) {
    const std::string candidate = stem + " " + std::to_string(n) + ext;
    const QFileInfo info(QString::fromStdString(candidate));
    if (!info.exists() && !info.isSymLink()) return candidate;
  }
}

}  // namespace

std::string exportPath(const std::string& requested, bool remote, const std::string& folder) {
  if (!remote) return requested;
  const QString name = QString::fromStdString(requested);
  if (!isCleanPathText(name) || name.contains('/') || name.contains('\\') || name == "." ||
      name.contains(".."))
    throw ApiError("Export file name refused: give a bare file name");
  // A link planted under the name the caller asked for is refused rather
  // than stepped around with a numbered name.
  if (QFileInfo(QString::fromStdString(folder + "/" + requested)).isSymLink())
    throw ApiError("Export file name refused: a symbolic link");
  const std::string path = numbered(folder + "/" + requested);
  const PathCheck check = checkPathForWriting(QString::fromStdString(path), PathCaller::Remote);
  if (!check.ok()) throw ApiError("Export file name refused: give a bare file name");
  return path;
}

}  // namespace brv::asrun
