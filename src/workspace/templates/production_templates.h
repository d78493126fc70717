// The production templates of Quick Setup: nine kinds of show, each with
// its camera and content roles, the multi-box compositions that combine
// them and the graphics it wants. Building one adds a Placeholder per role
// not mapped to an existing input, a Colour input per composition with its
// layout applied, the graphics, and puts the first role on Preview.
#pragma once

#include <string>
#include <vector>

#include "engine/catalog/function_catalog.h"

namespace brv {
class Engine;
}

namespace brv::workspace {

struct TemplateLayout {
  std::string name;        // title of the Colour input that carries it
  std::string layout;      // a layout of the catalogue
  std::vector<int> boxes;  // role index of each box, in box order
};

struct ProductionTemplate {
  std::string name;
  std::string description;
  std::vector<std::string> roles;
  std::vector<TemplateLayout> layouts;
  bool lowerThird = false;
  bool countdown = false;
  bool scoreboard = false;
};

const std::vector<ProductionTemplate>& productionTemplates();

// The first template whose lower-cased name starts with the lower-cased
// text (never for an empty text), or null.
const ProductionTemplate* findTemplate(const std::string& text);

// Entry i of `sources` is the input for role i; an empty entry or a role
// past the end gets a new placeholder. Exceptions of the engine pass
// through.
void buildTemplate(Engine& engine, const ProductionTemplate& production,
                   const std::vector<std::string>& sources, bool createLayouts, bool addGraphics);

// "QuickSetup": Value = a template name (a prefix will do).
FunctionDef quickSetupFunction();

}  // namespace brv::workspace
