/*
 * Translates between effect numbers and names through one table, and sets element attributes only
 * when the stored text means something else than the new value. The number and flag writers
 * compare parsed values, so a different spelling of the same value survives.
 */
#include "interop/zaro/effects.h"

#include <cmath>
#include <limits>

#include "interop/zaro/net_text.h"

namespace brv::zaro {

namespace {

struct EffectRow {
  int code;
  const char* name;
};

// The numbers have gaps, so both lookups scan the rows instead of indexing. Numbers and names must
// each stay unique, or the two directions would stop being inverses.
constexpr EffectRow kEffects[] = {
    {0, "Fade"},
    {1, "Zoom"},
    {2, "Wipe"},
    {3, "Slide"},
    {4, "Fly"},
    {5, "CrossZoom"},
    {6, "FlyRotate"},
    {7, "Cube"},
    {8, "CubeZoom"},
    {20, "VerticalWipe"},
    {25, "VerticalSlide"},
    {30, "Merge"},
    {40, "WipeReverse"},
    {42, "SlideReverse"},
    {44, "VerticalWipeReverse"},
    {46, "VerticalSlideReverse"},
    {50, "BarnDoor"},
    {52, "RollerDoor"},
    {60, "AlphaFade"},
    {100, "Cut"},
};

}  // namespace

std::string effectName(int code) {
  for (const EffectRow& row : kEffects)
    if (row.code == code) return row.name;
  return {};
}

int effectCode(const std::string& name) {
  for (const EffectRow& row : kEffects)
    if (name == row.name) return row.code;
  // An unknown name turns into 0 and therefore reads back as "Fade".
  return 0;
}

void putAttr(XNode& node, const QString& name, const QString& value) {
  if (node.hasAttr(name) && node.attr(name) == value) return;
  node.setAttr(name, value);
}

void putAttrF(XNode& node, const QString& name, double value) {
  if (node.hasAttr(name)) {
    // The NaN fallback fails the tolerance test below. That tolerance is relative above 1 and
    // absolute below: 0.001 for a value of 1000, 0.000001 for 0.5.
    const double old = toDouble(node.attr(name), std::numeric_limits<double>::quiet_NaN());
    if (sameFloat(old, value) ||
        std::fabs(old - value) <= std::max(std::fabs(value), 1.0) * 0.000001)
      return;
  }
  node.setAttr(name, netFloat(value));
}

void putAttrB(XNode& node, const QString& name, bool value) {
  // The opposite of the wanted value serves as the fallback, so text that does not parse as a flag
  // counts as different and is replaced.
  if (node.hasAttr(name) && toBool(node.attr(name), !value) == value) return;
  node.setAttr(name, netBool(value));
}

}  // namespace brv::zaro
