// The contexts of one zAro preset import and export that the input and
// source exchanges share: where the preset lies, the report, the input
// records kept with the production, and the input numbers of the file.
#pragma once

#include <QString>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "state/input_state.h"
#include "state/json_map.h"
#include "interop/zaro/report.h"
#include "interop/zaro/shortcut_nodes.h"

namespace brv::zaro {

// zAro's key for "no input" counts as an empty value.
inline bool isNoKey(const QString& key) { return key.isEmpty() || key == kNilKey; }

// Reading one preset.
struct Ctx {
  QString folder;         // absolute folder of the preset file
  double presetFps = 0;   // the preset's output frame rate; 0: none
  double displayFps = 0;  // the application's output frame rate
  Report* report = nullptr;
  json kept = json::object();  // input key -> input record
  KeyByNumber keyByNumber;     // "1", "2", ... -> Key attribute of that Input
};

// Writing one preset.
struct ExportCtx {
  NumberByKey numberByKey;  // input key -> 1-based place in the list
  const std::vector<InputState>* inputs = nullptr;
  std::map<std::string, std::string> typeByKey;
  const json* keptInputs = nullptr;  // input key -> input record
  Report* report = nullptr;          // null: no report lines
  double displayFps = 0;             // the application's output frame rate
};

// The per-type source exchange of one Input element.
struct SourceIo {
  std::function<QString(const QString&)> mediaResolver;   // import only
  std::function<QString(const QString&)> folderResolver;  // import only
  Report* report = nullptr;
  int inputNumber = 0;
  json* inputRecord = nullptr;  // may be null on export
  double presetFps = 0;
  double displayFps = 0;  // the application's output frame rate
};

}  // namespace brv::zaro
