/*
 * Builds, for an LED kind, the list of values with their names and swatch colours. activatorValues
 * picks a fixed table, the RGB palette or the generic ramp by the exact kind string, and makes a
 * new list on each call, so callers own the result and share no state. Row order matters beyond
 * display, since valueForKind falls back to the first row not named "Off".
 */
#include "control/editors/activator_values.h"

#include <tuple>

namespace brv {

// These strings are also compared literally in activatorValues, isFaderType and paletteShape. A
// spelling changed only here would send a kind with its own table to the generic ramp.
const QStringList kActivatorTypes = {"Off",
                                     "Button LED",
                                     "Fader",
                                     "AKAI APCmini Square LED",
                                     "AKAI APCmini Circle LED",
                                     "AKAI APC40 MKII LED",
                                     "Behringer CMD LED Button",
                                     "Behringer CMD Encoder Ring",
                                     "Behringer CMD Pitch Meter",
                                     "Novation LED Button",
                                     "Novation Launchpad MK2 LED",
                                     "Numark ORBIT",
                                     "StreamDeck",
                                     "X-Keys Button LED"};

namespace {

// Keeps the rows in the order given. QColor parses the colour text, and the short "#333" means
// "#333333".
std::vector<ActivatorValue> named(
    std::initializer_list<std::tuple<int, const char*, const char*>> rows) {
  std::vector<ActivatorValue> out;
  for (const auto& [value, name, colour] : rows) out.push_back({value, name, QColor(colour)});
  return out;
}

// Gives 128 entries whose value equals their index: 0-3 greys, 4-63 fifteen hues in four shades,
// 64-127 computed colours without names.
std::vector<ActivatorValue> rgbPalette() {
  std::vector<ActivatorValue> out = named({{0, "Black", "#000000"},
                                           {1, "Dark Grey", "#1C1C1C"},
                                           {2, "Grey", "#7C7C7C"},
                                           {3, "White", "#FCFCFC"}});
  struct Hue {
    const char* name;
    int degrees;
  };
  // A hue's position sets its values, so inserting one shifts those after it. "Green" occurs
  // twice, at 110 and 130 degrees, so a name doesn't identify an entry; the value does.
  static const Hue hues[] = {{"Red", 0},       {"Orange", 25}, {"Yellow", 55}, {"Lime", 80},
                             {"Green", 110},   {"Green", 130}, {"Mint", 150},  {"Cyan", 175},
                             {"Sky", 195},     {"Azure", 210}, {"Blue", 235},  {"Purple", 265},
                             {"Magenta", 300}, {"Pink", 330},  {"Amber", 20}};
  struct Shade {
    const char* prefix;
    int lightness;
  };
  static const Shade shades[] = {{"Light ", 75}, {"", 50}, {"Dark ", 30}, {"Darker ", 16}};
  // The bounds must match the two tables. With g = 1 and s = 2 the value is 4 + 4 + 2 = 10, "Dark
  // Orange"; the last is 63, "Darker Amber", just below the next block.
  for (int g = 0; g < 15; ++g)
    for (int s = 0; s < 4; ++s)
      out.push_back(
          {4 + 4 * g + s, QString(shades[s].prefix) + hues[g].name,
           QColor::fromHslF(hues[g].degrees / 360.0, 1.0, shades[s].lightness / 100.0, 1.0)});
  static const int lightness[] = {50, 40, 62, 30};
  // Steps of 37 degrees share no factor with 360, so the 64 hues all differ. For k = 10 the value
  // is 74, the hue 370 % 360 = 10 degrees and the lightness 62%.
  for (int k = 0; k < 64; ++k)
    out.push_back(
        {64 + k, QString(),
         QColor::fromHslF(((37 * k) % 360) / 360.0, 0.85, lightness[k % 4] / 100.0, 1.0)});
  return out;
}

std::vector<ActivatorValue> genericRamp() {
  std::vector<ActivatorValue> out = named({{0, "Off", "#333"}});
  for (int v = 1; v <= 127; ++v) {
    // Lightness rises from about 12.3% at 1 to 50% at 127, so a higher value shows as a brighter
    // green.
    const double lightness = (12.0 + 38.0 * v / 127.0) / 100.0;
    out.push_back({v, v == 127 ? QString("On") : QString(),
                   QColor::fromHslF(1.0f / 3.0f, 0.6f, static_cast<float>(lightness), 1.0f)});
  }
  return out;
}

}  // namespace

// These kinds still get the generic ramp from activatorValues, so activatorValueText has to ask
// here before it looks up a name.
bool isFaderType(const QString& kind) {
  return kind == "Fader" || kind == "Behringer CMD Encoder Ring" ||
         kind == "Behringer CMD Pitch Meter";
}

std::vector<ActivatorValue> activatorValues(const QString& kind) {
  if (kind == "Off") return named({{0, "Off", "#FFFFFF"}});
  if (kind == "AKAI APCmini Square LED")
    return named({{0, "Off", "#333"},
                  {1, "Green", "#2DBE2D"},
                  {2, "Green Blink", "#1C7A1C"},
                  {3, "Red", "#E53935"},
                  {4, "Red Blink", "#962420"},
                  {5, "Yellow", "#FDD835"},
                  {6, "Yellow Blink", "#A08A20"}});
  if (kind == "AKAI APCmini Circle LED")
    return named({{0, "Off", "#333"}, {1, "On", "#E53935"}, {2, "Blink", "#962420"}});
  if (kind == "Behringer CMD LED Button")
    return named({{0, "Off", "#333"}, {1, "On", "#1E88E5"}, {2, "Blink", "#145A96"}});
  // Has no entry 0, and its "Off" is 12. The first row after it, 13, is what valueForKind falls
  // back to.
  if (kind == "Novation LED Button")
    return named({{12, "Off", "#333"},
                  {13, "Red Low", "#8E1E1E"},
                  {15, "Red", "#E53935"},
                  {29, "Amber Low", "#8E6A1E"},
                  {63, "Amber", "#FFB300"},
                  {62, "Yellow", "#FDD835"},
                  {28, "Green Low", "#1E6A1E"},
                  {60, "Green", "#2DBE2D"}});
  // Entry 0 is named "Black", not "Off", so valueForKind turns an unknown value into 0 for these
  // kinds.
  if (kind == "AKAI APC40 MKII LED" || kind == "Novation Launchpad MK2 LED") return rgbPalette();
  return genericRamp();
}

}  // namespace brv
