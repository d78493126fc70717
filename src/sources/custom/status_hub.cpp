/*
 * Keeps one status and one list of log lines per input key, and hands readers copies, so no caller
 * holds a reference into the maps once the lock is released. Reading an unknown key gives defaults
 * and adds no entry; the first write creates it.
 */
#include "sources/custom/status_hub.h"

namespace brv::custom {

Hub& Hub::get() {
  static Hub* hub = new Hub;  // lives until the program ends
  return *hub;
}

Status Hub::status(const std::string& key) {
  std::lock_guard lock(mutex_);
  const auto it = statuses_.find(key);
  return it == statuses_.end() ? Status{} : it->second;
}

QStringList Hub::log(const std::string& key) {
  std::lock_guard lock(mutex_);
  const auto it = logs_.find(key);
  return it == logs_.end() ? QStringList{} : it->second;
}

void Hub::setStatus(const std::string& key, const std::function<void(Status&)>& edit, bool notify) {
  {
    std::lock_guard lock(mutex_);
    Status& status = statuses_[key];
    // `edit` must not call the hub: the mutex is not recursive.
    edit(status);
    if (!notify) return;
    ++status.revision;
  }
  Q_EMIT changed(QString::fromStdString(key));
}

void Hub::addLog(const std::string& key, const QString& text) {
  {
    std::lock_guard lock(mutex_);
    QStringList& lines = logs_[key];
    for (QString line : text.split(QLatin1Char('\n'))) {
      if (line.endsWith(QLatin1Char('\r'))) line.chop(1);
      lines.append(line);
    }
    // Keeps the newest lines: with 405 held, the first 5 go.
    if (lines.size() > kLogLines) lines.erase(lines.begin(), lines.end() - kLogLines);
  }
  Q_EMIT logged(QString::fromStdString(key));
}

void Hub::drop(const std::string& key) {
  std::lock_guard lock(mutex_);
  statuses_.erase(key);
  logs_.erase(key);
}

void Hub::resetForTests() {
  std::lock_guard lock(mutex_);
  statuses_.clear();
  logs_.clear();
}

}  // namespace brv::custom
