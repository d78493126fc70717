/*
 * Turns function names that carry their own target, such as a layer number and a property, into
 * changes of one input's picture. registerPicturePatterns ties each name pattern to a handler,
 * which takes the target from the captured groups and the amount from the call's Value, then
 * writes inside one updateInput call. The dynamic layer form reaches its handler by rewriting its
 * name and going through the engine again.
 */
#include "engine/functions/picture_patterns.h"

#include <array>
#include <cmath>

#include "app/store.h"
#include "engine/catalog/function_engine.h"
#include "engine/catalog/function_patterns.h"
#include "engine/functions/function_services.h"
#include "engine/functions/function_support.h"
#include "engine/params.h"
#include "state/api_error.h"
#include "state/input_state.h"

namespace brv {

namespace {


// Changes one layer's position by a property; `value` in output pixels for
// the X, Y, Width, Height and Rectangle properties, in layout units else.
void applyLayerProperty(LayerState& layer, const std::string& property, const std::string& value) {
  // The position holds the layer's centre, not its corner: a pan of 0 is the middle of the output,
  // -1 and 1 are its edges, and panY grows upwards. The drawn width is zoom * zoomX * W.
  Position& p = layer.position;
  const fn::OutputSize out = fn::outputSize();
  const double W = out.width, H = out.height;
  // The pan and zoom properties read their value as a change of their own.
  const bool relative = property.rfind("Pan", 0) == 0 || property.rfind("Zoom", 0) == 0;
  // Crop and Rectangle read a list of numbers below, one by one.
  const bool list = property == "Crop" || property == "Rectangle";
  const double v = relative || list ? 0 : requireValueNumber(value, 0);
  if (property == "X") {
    // With W = 1920, zoom 1 and zoomX 0.5, X = 0 puts the centre at 480 and gives panX -0.5. The
    // present size enters the sum, so a Width set afterwards keeps the centre and moves the left
    // edge.
    p.panX = 2 * (v + p.zoom * W * p.zoomX / 2) / W - 1;
  } else if (property == "Y") {
    p.panY = 1 - 2 * (v + p.zoom * H * p.zoomY / 2) / H;
  } else if (property == "Width") {
    const double d = p.zoom * W;
    p.zoomX = v / (d == 0 ? 1 : d);
  } else if (property == "Height") {
    const double d = p.zoom * H;
    p.zoomY = v / (d == 0 ? 1 : d);
  } else if (property == "PanX") {
    p.panX = parseRelative(value, p.panX, -10, 10);
  } else if (property == "PanY") {
    p.panY = parseRelative(value, p.panY, -10, 10);
  } else if (property == "Zoom") {
    // A new Zoom drops the separate stretch of both axes, so a Width set earlier does not outlive
    // it.
    p.zoom = parseRelative(value, p.zoom, 0, 5);
    p.zoomX = 1;
    p.zoomY = 1;
  } else if (property == "ZoomX" || property == "ZoomY") {
    // The value applies to the whole zoom of the axis and is divided back for storing: with zoom 2
    // and zoomX 0.5 the present value is 1, and a result of 1.5 is stored as 0.75.
    const double z = p.zoom > 0 ? p.zoom : 1;
    double& axis = property == "ZoomX" ? p.zoomX : p.zoomY;
    axis = parseRelative(value, axis * z, 0, 5) / z;
  } else if (property == "CropX1" || property == "CropY1" || property == "CropX2" ||
             property == "CropY2") {
    double& edge = property == "CropX1"   ? p.cropX1
                   : property == "CropY1" ? p.cropY1
                   : property == "CropX2" ? p.cropX2
                                          : p.cropY2;
    edge = v;
    layer.cropping = true;
  } else if (property == "Crop") {
    const auto parts = splitList(value);
    const std::array<double, 4> defaults{0, 0, 1, 1};
    // Missing numbers take the full picture's edge and extra ones are ignored: 0.1 and 0.2 alone
    // give 0.1, 0.2, 1, 1.
    std::array<double, 4> edges{};
    for (size_t i = 0; i < 4; ++i)
      edges[i] = i < parts.size() ? requireValueNumber(parts[i], defaults[i]) : defaults[i];
    p.cropX1 = edges[0];
    p.cropY1 = edges[1];
    p.cropX2 = edges[2];
    p.cropY2 = edges[3];
    layer.cropping = true;
  } else if (property == "Rectangle") {
    const auto parts = splitList(value);
    if (parts.size() != 4) return;
    const double x = requireValueNumber(parts[0], 0), y = requireValueNumber(parts[1], 0);
    const double w = requireValueNumber(parts[2], 0), h = requireValueNumber(parts[3], 0);
    // A rectangle of 480, 270, 960, 540 on 1920 x 1080 gives zoomX and zoomY 0.5 and both pans 0;
    // zoom goes to 1 so that the axes alone hold the size.
    p.zoom = 1;
    p.zoomX = w / W;
    p.zoomY = h / H;
    p.panX = 2 * (x + w / 2) / W - 1;
    p.panY = 1 - 2 * (y + h / 2) / H;
  }
}

void setLayerDynamic(const FunctionServices& services, const CallArgs& args,
                     const PatternGroups& g) {
  const auto& values = Store::get().production.dynamic.value;
  const double number = std::trunc(parseNumber(values.empty() ? std::string() : values[0], 0));
  // The negated range also turns away NaN; 3.7 was cut to 3 above and passes.
  if (!(number >= 1 && number <= 10))
    throw ApiError("Dynamic Value 1 must be a layer number 1-10");
  FunctionCall rewritten = args.call;
  // The copy keeps the call's other members; layer 3 with Zoom runs as SetLayer3Zoom, which
  // setLayer handles.
  rewritten["Function"] = "SetLayer" + std::to_string(static_cast<int>(number)) + g[1];
  services.functions.execute(rewritten);
}

void setLayer(const FunctionServices& services, const CallArgs& args, const PatternGroups& g) {
  InputState& input = services.functions.requireInput(args);
  const int index = fn::indexFromDigits(g[1]);
  const std::string property = g[2];
  const std::string value = args.value;
  services.functions.updateInput(
      input,
      [&](InputState& in) {
        if (index < 0 || static_cast<size_t>(index) >= in.layers.size()) return;
        applyLayerProperty(in.layers[static_cast<size_t>(index)], property, value);
      },
      true);
}

void effect(const FunctionServices& services, const CallArgs& args, const PatternGroups& g) {
  InputState& input = services.functions.requireInput(args);
  // The pattern admits one digit from 1 to 4, so the first character is the whole number: "2"
  // gives index 1.
  const size_t index = static_cast<size_t>(g[1][0] - '1');
  const std::string suffix = g[2];
  services.functions.updateInput(
      input,
      [&](InputState& in) {
        if (index < in.effects.size())
          in.effects[index].enabled = fn::applyOnOff(suffix, in.effects[index].enabled);
      },
      true);
}

void effectStrength(const FunctionServices& services, const CallArgs& args,
                    const PatternGroups& g) {
  InputState& input = services.functions.requireInput(args);
  const size_t index = static_cast<size_t>(g[1][0] - '1');
  const double v = requireValueNumber(args.value, 0);
  services.functions.updateInput(
      input,
      [&](InputState& in) {
        if (index < in.effects.size()) in.effects[index].strength = v;
      },
      true);
}

void colourCorrection(const FunctionServices& services, const CallArgs& args,
                      const PatternGroups& g) {
  InputState& input = services.functions.requireInput(args);
  const std::string range = g[1], channel = g[2];
  const double v = requireValueNumber(args.value, 0);
  services.functions.updateInput(
      input,
      [&](InputState& in) {
        ColourCorrection& cc = in.colourCorrection;
        // The last choice of each chain stands for the one name left in the pattern: Gain here,
        // RGB below. RGB leaves the separate Y value as it was.
        auto& rgb = range == "Lift" ? cc.lift : range == "Gamma" ? cc.gamma : cc.gain;
        double& y = range == "Lift" ? cc.liftY : range == "Gamma" ? cc.gammaY : cc.gainY;
        if (channel == "R")
          rgb[0] = v;
        else if (channel == "G")
          rgb[1] = v;
        else if (channel == "B")
          rgb[2] = v;
        else if (channel == "Y")
          y = v;
        else
          rgb = {v, v, v};
      },
      true);
}

}  // namespace

void registerPicturePatterns() {
  const std::string owner = "picture";
  // The handlers read the capture groups by position, so a new group in a pattern shifts them. A
  // layer property added here also needs its branch in applyLayerProperty, or the call changes
  // nothing.
  registerFunctionPatterns({
      {"SetLayerDynamic(Crop|CropX1|CropX2|CropY1|CropY2|Height|PanX|PanY|Rectangle|Width|X|Y|"
       "Zoom|ZoomX|ZoomY)",
       owner, false, withServices(setLayerDynamic), true},
      {"SetLayer(\\d+)(Crop|CropX1|CropX2|CropY1|CropY2|Height|PanX|PanY|Rectangle|Width|X|Y|"
       "Zoom|ZoomX|ZoomY)",
       owner, false, withServices(setLayer), true},
      {"Effect([1-4])(On|Off)?", owner, false, withServices(effect), true},
      {"SetEffect([1-4])Strength", owner, false, withServices(effectStrength), true},
      {"SetCC(Lift|Gamma|Gain)(R|G|B|Y|RGB)", owner, false, withServices(colourCorrection), true},
  });
}

}  // namespace brv
