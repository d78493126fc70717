// The show most benchmarks start from: a data folder of their own that is
// removed with them, and a number of colour inputs named "Cam 1", "Cam 2"…
#pragma once

#include <QTemporaryDir>
#include <string>

#include "app/paths.h"
#include "app/store.h"
#include "state/defaults.h"

namespace brv::bench {

class ScratchShow {
 public:
  explicit ScratchShow(int cameras) {
    Paths::setDataDirOverride(dir_.path());
    ProductionState& p = Store::get().production;
    for (int i = 1; i <= cameras; ++i)
      p.inputs.push_back(defaultInput("Colour", i, "Cam " + std::to_string(i)));
  }

 private:
  QTemporaryDir dir_;
};

}  // namespace brv::bench
