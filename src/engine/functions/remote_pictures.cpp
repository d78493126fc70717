/*
 * Decides whether a picture may be drawn for a remote caller and keeps the answer, yes or no, in a
 * cache shared by all threads. Web addresses go through the address rule, other values through the
 * folder and file kind checks.
 */
#include "engine/functions/remote_pictures.h"

#include <chrono>
#include <mutex>

#include "app/bytes_lru.h"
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
  // Each answer's key is a caller's text: the answers are bounded in bytes.
  static BytesLru<Answer> answers(1024 * 1024);
  const auto now = std::chrono::steady_clock::now();
  {
    // The lock covers the look-up and not the checks below, so a slow check does not hold up other
    // titles. Two threads may then work out the same answer, and the later one replaces the
    // earlier.
    const std::lock_guard<std::mutex> hold(lock);
    if (const Answer* found = answers.find(key); found && now - found->at < std::chrono::seconds(1))
      return found->allowed;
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
  answers.put(key, {allowed, now}, sizeof(Answer));
  return allowed;
}

}  // namespace brv
