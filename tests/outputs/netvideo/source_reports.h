// The reports a source makes, collected from whichever thread makes them.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "engine/sources/source.h"

namespace brv::test {

struct SourceReports {
  std::mutex mutex;
  std::vector<SourceInfo> list;
  void attach(Source& s) {
    s.onInfo = [this](const SourceInfo& info) {
      std::lock_guard lock(mutex);
      list.push_back(info);
    };
  }
  std::vector<SourceInfo> copy() {
    std::lock_guard lock(mutex);
    return list;
  }
  int errors(const std::string& text) {
    int n = 0;
    for (const SourceInfo& i : copy()) n += i.error == text;
    return n;
  }
};

}  // namespace brv::test
