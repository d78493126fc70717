// The Black Level / White Level editor of an output. It edits the pair in
// the caller's copy (through `getter`) and, on every change, also in the
// store's settings (through `accessor`), so the outputs show the levels
// while the operator drags; the Settings window puts the old levels back
// when it closes without OK.
#pragma once

#include <QString>
#include <array>
#include <functional>

#include "state/app_settings.h"

class QWidget;

namespace brv {

struct LevelsEditor {
  QWidget* widget = nullptr;
  std::function<void()> refresh;
};

LevelsEditor levelsUi(std::function<std::array<int*, 2>()> getter,
                      std::function<std::array<int*, 2>(AppSettings&)> accessor,
                      std::function<void()> onChange, const char* key, int labelWidth,
                      const QString& what, int sliderWidth);

}  // namespace brv
