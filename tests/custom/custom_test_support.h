// Helpers shared by the Custom input tests: a production with a Custom
// input, and stand-in hosts written in plain Python.
#pragma once

#include <QTemporaryDir>
#include <nlohmann/json.hpp>
#include <string>

#include "app/store.h"
#include "sources/custom/status_hub.h"
#include "state/input_state.h"
#include "test_support.h"

namespace brv::test {

// A fresh production holding one Custom input "cu" (title "Fx") with the
// given parameter object.
inline InputState& customInput(const nlohmann::json& params, const std::string& key = "cu") {
  Store& store = Store::get();
  InputState in;
  in.key = key;
  in.title = key == "cu" ? "Fx" : key;
  in.type = "Custom";
  in.source.params = params;
  store.production.inputs.push_back(in);
  store.renumber();
  return store.production.inputs.back();
}

// A fresh production and settings; what the inputs of an earlier test
// reported to the status hub goes with them.
inline void freshProduction() {
  Store::get().production = ProductionState();
  Store::get().settings = AppSettings();
  custom::Hub::get().resetForTests();
}

// Writes a Python file into the folder and returns its path.
inline QString writeScript(const QTemporaryDir& dir, const QString& name, const std::string& body) {
  const QString path = dir.filePath(name);
  writeFile(path, QByteArray::fromStdString(body));
  return path;
}

}  // namespace brv::test
