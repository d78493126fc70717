#include "engine/functions/virtual_ptz.h"

#include <algorithm>

#include "engine/catalog/function_engine.h"
#include "engine/catalog/function_patterns.h"
#include "engine/catalog/input_kinds.h"
#include "engine/functions/function_services.h"
#include "engine/inputs/input_list.h"
#include "engine/params.h"
#include "state/input_state.h"

namespace brv {

namespace {

// Moves `p` by one step of the named PTZ function; false for the names
// that do not move the picture.
bool movePosition(const std::string& name, double step, Position& p) {
  if (name == "PTZMoveLeft") p.panX += step;
  else if (name == "PTZMoveRight") p.panX -= step;
  else if (name == "PTZMoveUp") p.panY -= step;
  else if (name == "PTZMoveDown") p.panY += step;
  else if (name == "PTZMoveUpLeft") p.panX += step, p.panY -= step;
  else if (name == "PTZMoveUpRight") p.panX -= step, p.panY -= step;
  else if (name == "PTZMoveDownLeft") p.panX += step, p.panY += step;
  else if (name == "PTZMoveDownRight") p.panX -= step, p.panY += step;
  else if (name == "PTZZoomIn") p.zoom = std::min(p.zoom * (1 + step), 5.0);
  else if (name == "PTZZoomOut") p.zoom = std::max(p.zoom / (1 + step), 1.0);
  else if (name == "PTZHome") p = Position{};
  else return false;
  // A zoomed picture never shows beyond its edges; at zoom 1 it stays
  // centred.
  const double limit = std::max(p.zoom - 1, 0.0);
  p.panX = std::clamp(p.panX, -limit, limit);
  p.panY = std::clamp(p.panY, -limit, limit);
  return true;
}

// Why a step of the named function left the picture at `p`, as the end of
// an answer.
std::string unmovedWhy(const std::string& name, const Position& p) {
  if (name == "PTZHome") return ", and its picture is at the home position already";
  if (name == "PTZZoomIn") return ", and its picture is zoomed in all the way";
  if (p.zoom <= 1) return ", and its picture is not zoomed in";
  return ", and its picture is at the edge already";
}

void virtualPtz(const FunctionServices& services, const CallArgs& args, const PatternGroups&) {
  InputState& input = services.functions.requireInput(args);
  if (args.name == "PTZCreateVirtualInput") {
    services.inputList.duplicate(input.key);
    return;
  }
  const double step = std::max(requireValueNumber(args.value, 0.5), 0.01) * 0.08;
  Position p = input.positionMain;
  // No camera took the call: what the picture cannot do is the reason.
  const std::string noCamera = "Nothing changed: " + inputInAnswer(input) + " has no PTZ camera";
  if (!movePosition(args.name, step, p)) return services.functions.setNothingMatched(noCamera);
  if (p == input.positionMain)
    return services.functions.setNothingMatched(noCamera + unmovedWhy(args.name, p));
  services.functions.updateInput(
      input, [&](InputState& in) { in.positionMain = p; }, true);
}

}  // namespace

void registerVirtualPtz() {
  registerFunctionPatterns({{"PTZ.*", "ptz", true, withServices(virtualPtz)}});
}

}  // namespace brv
