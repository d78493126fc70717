#include "engine/functions/remote_pictures.h"

#include <chrono>
#include <map>
#include <mutex>

#include "app/file_kinds.h"
#include "app/remote_address.h"
#include "app/remote_requests.h"
#include "app/safe_path.h"

namespace brv {

bool remoteTitleImageAllowed(const std::string& path, const QString& templateFolder) {
  const std::string key = path + '\n' + templateFolder.toStdString();
  struct Answer {
    bool allowed;
    std::chrono::steady_clock::time_point at;
  };
  static std::mutex lock;
  static std::map<std::string, Answer> answers;
  const auto now = std::chrono::steady_clock::now();
  {
    const std::lock_guard<std::mutex> hold(lock);
    const auto found = answers.find(key);
    if (found != answers.end() && now - found->second.at < std::chrono::seconds(1))
      return found->second.allowed;
  }
  const QString value = QString::fromStdString(path);
  const QString lower = value.toLower();
  bool allowed = false;
  if (lower.startsWith(QLatin1String("http://")) || lower.startsWith(QLatin1String("https://"))) {
    allowed = remoteAddressRefusal(value).isEmpty();
    // What fetches it connects only where the rule approves then.
    if (allowed) noteRemoteCallersAddress(value.trimmed());
  } else {
    QStringList folders = remoteDefaultFolders();
    if (!templateFolder.isEmpty()) folders << templateFolder;
    const PathCheck check = checkRemotePath(value, PathAccess::Read, folders);
    allowed = check.ok() && remoteKindRefusal(check.path, "picture").isEmpty();
  }
  const std::lock_guard<std::mutex> hold(lock);
  if (answers.size() > 256) answers.clear();
  answers[key] = {allowed, now};
  return allowed;
}

}  // namespace brv
