// The board of the director's messages: one message per audio monitor
// input, written by the functions on the GUI thread and read by every
// monitor's render thread. It is not part of the production.
#include <map>
#include <mutex>

#include "sources/generators/monitor.h"

namespace brv::gen {

namespace {

std::mutex& boardMutex() {
  static std::mutex mutex;
  return mutex;
}

std::map<std::string, MonitorMessage>& board() {
  static std::map<std::string, MonitorMessage> messages;
  return messages;
}

}  // namespace

QString cleanMonitorMessage(const QString& text) {
  QString out;
  out.reserve(std::min<qsizetype>(text.size(), 4 * kMonitorMessageMax));
  for (const QChar c : text) {
    // Leading blanks are never kept, and enough is kept to fill 500
    // characters after trimming.
    if (out.size() > 4 * kMonitorMessageMax) break;
    if (out.isEmpty() && (c.isSpace() || c.category() == QChar::Other_Control)) continue;
    if (c == '\t' || c == '\n' || c == '\r' || c == QChar::LineSeparator ||
        c == QChar::ParagraphSeparator)
      out += ' ';
    else if (c.category() != QChar::Other_Control)
      out += c;
  }
  out = out.trimmed();
  if (out.size() > kMonitorMessageMax) {
    qsizetype n = kMonitorMessageMax;
    if (out[n - 1].isHighSurrogate()) --n;  // never split a character in two
    out = out.left(n).trimmed();
  }
  return out;
}

void postMonitorMessage(const std::vector<std::string>& keys, const QString& text) {
  const QString clean = cleanMonitorMessage(text);
  const std::int64_t now = wallClockMs();
  for (const std::string& key : keys) {
    std::lock_guard lock(boardMutex());
    if (clean.isEmpty())
      board().erase(key);
    else
      board()[key] = {clean, now};
  }
}

std::optional<MonitorMessage> shownMonitorMessage(const std::string& key, double seconds) {
  std::lock_guard lock(boardMutex());
  const auto found = board().find(key);
  if (found == board().end()) return std::nullopt;
  if (seconds > 0 && double(wallClockMs() - found->second.posted) > seconds * 1000)
    return std::nullopt;
  return found->second;
}

void clearMonitorBoard() {
  std::lock_guard lock(boardMutex());
  board().clear();
}

}  // namespace brv::gen
