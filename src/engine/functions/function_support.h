// Small helpers the built-in function families share: on/off suffixes,
// list indexes read from names and values without overflow, and the
// output size in pixels.
#pragma once

#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/catalog/function_catalog.h"
#include "engine/functions/function_services.h"

namespace brv::fn {

// "On" sets, "Off" clears, anything else toggles.
inline bool applyOnOff(std::string_view suffix, bool current) {
  if (suffix == "On") return true;
  if (suffix == "Off") return false;
  return !current;
}

// What a switch function does to a flag: sets it, clears it or toggles it.
enum class Switch { On, Off, Toggle };

inline bool switched(Switch how, bool current) {
  return how == Switch::On ? true : how == Switch::Off ? false : !current;
}

// A 0-based index from a 1-based number written in decimal digits (a
// pattern's "\d+" group); -1 when the number is 0 or too long to hold.
int indexFromDigits(std::string_view digits);

// A 0-based index from a 1-based number read as a double (truncated toward
// zero); -1 for numbers below 1, NaN or beyond any list.
int indexFromNumber(double number);

// The output size of the display settings ("%dx%d"); a part that does not
// read keeps 1920 or 1080. GUI thread.
struct OutputSize {
  double width = 1920;
  double height = 1080;
};
OutputSize outputSize();

// Gives each catalog name that no handler runs and a family of names
// matches (function_patterns.h) a handler that runs the call through the
// families, so that it counts as built.
void bindFamilyNames();

// Runs one call with the services of the engine that runs it.
using ServicesHandler = std::function<void(const FunctionServices&, const CallArgs&)>;

// Collects one family's catalog handlers for registerFunctions.
struct DefList {
  std::string owner;
  std::vector<FunctionDef> defs;
  // What FunctionDef::storeOnly says for the handlers added.
  bool storeOnly = true;

  void add(const std::string& name, std::vector<std::string> parameters, ServicesHandler handler) {
    FunctionDef def;
    def.name = name;
    def.parameters = std::move(parameters);
    def.owner = owner;
    def.handler = withServices(std::move(handler));
    def.storeOnly = storeOnly;
    defs.push_back(std::move(def));
  }
};

}  // namespace brv::fn
