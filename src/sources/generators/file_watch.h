// Whether picture files a generator draws from disk changed since it last
// drew them: each path's modification time and size, looked at no more than
// once a second, so a logo rewritten on disk is drawn again within a second
// or two although no setting changed.
#pragma once

#include <QDateTime>
#include <QFileInfo>
#include <QString>
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace brv::gen {

class FileWatch {
 public:
  // True when one of `paths` (empty ones skipped) differs from the last
  // look: changed, gone or come back. `seconds` is the caller's clock; a
  // call less than a second after the last look answers false.
  bool changed(const std::vector<std::string>& paths, double seconds) {
    if (seconds - lastLook_ < 1.0 && seconds >= lastLook_) return false;
    lastLook_ = seconds;
    bool differs = false;
    std::map<std::string, Stamp> now;
    for (const std::string& path : paths) {
      if (path.empty()) continue;
      const QFileInfo info(QString::fromStdString(path));
      const Stamp stamp = info.exists()
                              ? Stamp{info.lastModified().toMSecsSinceEpoch(), info.size()}
                              : Stamp{-1, -1};
      const auto before = stamps_.find(path);
      if (before != stamps_.end() && before->second != stamp) differs = true;
      now[path] = stamp;
    }
    stamps_ = std::move(now);
    return differs;
  }

 private:
  using Stamp = std::pair<std::int64_t, std::int64_t>;
  std::map<std::string, Stamp> stamps_;
  double lastLook_ = -1e9;
};

}  // namespace brv::gen
