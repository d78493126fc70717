/*
 * Remembers for the whole process, under one mutex, the folders that go with each picture path
 * noted here. Noting and asking both trim the path, so spaces around it make no difference, and a
 * path that trims to nothing is not kept.
 */
#include "app/remote_picture_files.h"

#include <deque>
#include <map>
#include <mutex>

namespace brv {

namespace {

// Far more pictures than any show names; each entry is a path and a few
// folders.
constexpr std::size_t kMostPictures = 4096;

struct NamedPictures {
  std::mutex mutex;
  std::map<QString, QStringList> folders;
  std::deque<QString> order;
};

NamedPictures& namedPictures() {
  static NamedPictures all;
  return all;
}

}  // namespace

void noteRemoteCallersPicture(const QString& path, const QStringList& folders) {
  const QString key = path.trimmed();
  if (key.isEmpty()) return;
  NamedPictures& all = namedPictures();
  const std::lock_guard<std::mutex> hold(all.mutex);
  const auto [at, added] = all.folders.insert_or_assign(key, folders);
  // A path named again takes the new folders but keeps its place in `order`; each key stands there
  // once, so dropping one entry restores the bound.
  if (!added) return;
  all.order.push_back(key);
  if (all.order.size() > kMostPictures) {
    all.folders.erase(all.order.front());
    all.order.pop_front();
  }
}

std::optional<QStringList> remoteCallersPictureFolders(const QString& path) {
  NamedPictures& all = namedPictures();
  const std::lock_guard<std::mutex> hold(all.mutex);
  const auto found = all.folders.find(path.trimmed());
  if (found == all.folders.end()) return std::nullopt;
  return found->second;
}

}  // namespace brv
