// How feature modules start and stop. Each module exposes two functions,
//
//   void init(ModuleContext& context);  // registers and starts its parts
//   void shutdown();                    // stops what init started
//
// and the composition root (src/modules.cpp) lists every module once, in the
// order they start. Start-up runs the list after the engine is up and before
// the presets and the main window exist; shutdown stops the started modules
// in reverse order before the engine goes. There is no registration at
// static initialisation: the list is the order. GUI thread only.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "engine/catalog/function_catalog.h"

namespace brv {

class AudioEngine;
class Compositor;
class Engine;
class FramePlanner;
class FunctionEngine;
class InputList;
class SourceManager;
class SourceRegistry;
class Store;
class Switcher;

// What a module's init receives: the store, the engine's services and the
// registries it attaches its parts to. A module takes the services it uses
// from here (and keeps them in what it registers) rather than reaching for
// the engine's singleton.
struct ModuleContext {
  Store& store;
  Engine& engine;
  SourceRegistry& sourceTypes;

  Switcher& switcher() const;
  InputList& inputList() const;
  SourceManager& sources() const;
  FunctionEngine& functions() const;  // runs named functions
  FramePlanner& planner() const;      // view interest, multiview hits
  // Null until the devices are open (and in tests without them).
  Compositor* compositor() const;
  AudioEngine* audioEngine() const;

  // Adds the module's named functions to the catalog (registerFunctions).
  void addFunctions(const std::string& category,
                    const std::vector<FunctionDef>& definitions) const {
    registerFunctions(category, definitions);
  }
};

struct Module {
  std::string name;                         // lower case, words joined by "_"
  std::function<void(ModuleContext&)> init;
  std::function<void()> shutdown;           // may be empty
};

// Starts a list of modules and stops the started ones.
class ModuleHost {
 public:
  // Runs each init in list order. An init that throws (or is empty) ends the
  // run with that exception; the modules started before it stay started.
  void start(const std::vector<Module>& modules, ModuleContext& context);
  // Runs the shutdown of every started module in reverse order, once.
  void stop();
  // The names of the started modules in start order.
  std::vector<std::string> started() const;

 private:
  std::vector<Module> started_;
};

}  // namespace brv
