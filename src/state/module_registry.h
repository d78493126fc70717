// The module registry: how feature units attach themselves to the program.
//
// Every feature unit registers one initialiser, with an order number and a
// module name, while static objects are initialised (before `main` runs).
// Start-up calls `initModules()` once, after the engine is up and before the
// presets and the main window exist; it runs the initialisers sorted by
// order number, lowest first.
//
// A feature unit registers with the macro below and then defines its
// initialiser:
//
//   BRV_REGISTER_MODULE(40, shortcuts);
//   static void brv_module_init_shortcuts() { ... }
//
// Modules of equal order run in registration order, which is the order of
// static initialisation: units run their initialisers in link order. Every
// src folder is built as a CMake OBJECT library, so all object files reach
// the executable (the linker never drops a unit that only registers), in
// the glob order of the folder's files and the order of the folders in
// src/CMakeLists.txt.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace brv {

struct ModuleRegistration {
  int order = 0;     // lower numbers run first
  std::string name;  // lower case, words joined by "_" ("automation_web")
  std::function<void()> init;
};

class ModuleRegistry {
 public:
  // The process-wide list of registrations, in registration order. Entries
  // are only appended; running the modules sorts a copy.
  static std::vector<ModuleRegistration>& list();
};

// Appends {order, name, init} to the registry and returns 1. Registering the
// same name or order twice gives two entries.
int registerModule(int order, std::string name, std::function<void()> init);

// Runs the given registrations: a stable sort by order (ties keep their
// position in `modules`), then each initialiser in turn. An entry without a
// function throws std::bad_function_call when its turn comes; an exception
// from an initialiser propagates and the remaining ones do not run.
void runModules(std::vector<ModuleRegistration> modules);

// Runs every registered initialiser once, on the calling (GUI) thread. It
// works on a copy of the registry, so an initialiser that registers further
// modules does not change this run.
void initModules();

}  // namespace brv

// Registers the unit's module `name` with order number `order`. Declares the
// unit's initialiser `brv_module_init_<name>`, which the unit then defines.
#define BRV_REGISTER_MODULE(order, name)                           \
  static void brv_module_init_##name();                            \
  [[maybe_unused]] static const int brv_module_registered_##name = \
      ::brv::registerModule((order), #name, &brv_module_init_##name)
