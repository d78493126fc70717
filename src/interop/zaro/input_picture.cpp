/*
 * Maps the picture settings of an input to VideoShader_ attributes and back: colour adjustment,
 * colour correction, keying, filters and the main crop. readPicture converts the file's scales
 * into those of the state, and writePicture applies the inverse through small put helpers. Because
 * a conversion there and back can shift a value slightly, levels, hue and the anti-aliasing step
 * are compared with a tolerance or by group before they are rewritten. The main crop belongs to
 * this code, and readLayers relies on finding it already set.
 */
#include "interop/zaro/input_picture.h"

#include <cmath>

#include "interop/zaro/conversions.h"
#include "interop/zaro/effects.h"
#include "interop/zaro/input_node.h"
#include "interop/zaro/net_text.h"
#include "interop/zaro/preset_context.h"

namespace brv::zaro {

namespace {

QString shaderName(const char* name) {
  return QStringLiteral("VideoShader_") + QLatin1String(name);
}

bool shaderBool(const XNode& node, const char* name) {
  return toBool(node.attr(shaderName(name)), false);
}

// The key colour is read as a double and cut to a whole number. Zero means that no colour key is
// set.
long long keyCode(const XNode& node) {
  return static_cast<long long>(std::trunc(shaderValue(node, "ColorKey", 0)));
}

const char* const kRgb[] = {"R", "G", "B"};

}  // namespace

double shaderValue(const XNode& node, const char* name, double fallback) {
  return toDouble(node.attr(shaderName(name)), fallback);
}

void putShaderF(XNode& node, const char* name, double value) {
  putAttrF(node, shaderName(name), value);
}

void putShaderB(XNode& node, const char* name, bool value) {
  putAttrB(node, shaderName(name), value);
}

void putShaderLevel(XNode& node, const char* name, double value) {
  const double current = shaderValue(node, name, 0);
  if (std::fabs(current / 255 - value) > 1.0 / 510)
    putShaderF(node, name, static_cast<double>(std::llround(value * 255)));
}

void readPicture(const XNode& node, InputState& input) {
  ColourAdjust& adjust = input.colourAdjust;
  adjust.red = shaderValue(node, "Red", 0);
  adjust.green = shaderValue(node, "Green", 0);
  adjust.blue = shaderValue(node, "Blue", 0);
  // The file's neutral factor 1 becomes 0 in the state; writePicture adds the 1 again.
  adjust.saturation = shaderValue(node, "Saturation", 1) - 1;
  adjust.blackStretch = shaderValue(node, "Black", 0) * 255;
  adjust.whiteStretch = shaderValue(node, "White", 1) * 255;
  adjust.alpha = shaderValue(node, "Alpha", 1) * 255;
  adjust.premultiplied = shaderBool(node, "PremultipliedAlpha");
  adjust.rec601to709 = shaderBool(node, "Rec601Fix");

  ColourCorrection& cc = input.colourCorrection;
  for (int i = 0; i < 3; ++i) {
    const QByteArray lift = QByteArray("CCLift") + kRgb[i];
    const QByteArray gamma = QByteArray("CCGamma") + kRgb[i];
    const QByteArray gain = QByteArray("CCGain") + kRgb[i];
    cc.lift[static_cast<std::size_t>(i)] = shaderValue(node, lift.constData(), 0);
    const double g = shaderValue(node, gamma.constData(), 1);
    // The file holds a divisor and the state an offset around 0: 2 becomes 1 / 2 - 1 = -0.5, and
    // writePicture turns -0.5 back into 1 / 0.5 = 2. The test also avoids dividing by zero.
    cc.gamma[static_cast<std::size_t>(i)] = g > 0 ? 1 / g - 1 : 0;
    cc.gain[static_cast<std::size_t>(i)] = shaderValue(node, gain.constData(), 1);
  }
  cc.saturation = shaderValue(node, "Saturation2", 0);
  // The file's value times 180 gives the state's hue, kept to two decimals. 0.3333 gives 59.994,
  // stored as 59.99; writePicture accepts a difference up to 0.01, so that rounding doesn't
  // rewrite the attribute.
  cc.hue = std::llround(shaderValue(node, "Hue", 0) * 180 * 100) / 100.0;

  ColourKey& key = input.colourKey;
  const long long k = keyCode(node);
  key.enabled = k != 0;
  // With the key off, the default colour stays instead of being replaced by one derived from 0.
  if (k != 0) key.colour = hexFromArgb(k, nullptr).toStdString();
  key.red = shaderValue(node, "ToleranceRed", 0) / 255;
  key.green = shaderValue(node, "ToleranceGreen", 0) / 255;
  key.blue = shaderValue(node, "ToleranceBlue", 0) / 255;
  const double gap = shaderValue(node, "ToleranceGreenGap", 0);
  // While the key is off, a gap of 0 carries no information and the default remains. The filter
  // amount below follows the same idea with its neutral value 1.
  if (key.enabled || gap != 0) key.chromaKey = gap / 255;
  const QString fill = node.attr(QStringLiteral("KeyFill"));
  if (!isNoKey(fill)) key.keyFillInput = fill.toStdString();
  key.chromaFilter = shaderBool(node, "GreenFilter");
  const double amount = shaderValue(node, "GreenFilterTransparencyThreshold", 1);
  if (key.enabled || key.chromaFilter || amount != 1) key.chromaFilterAmount = amount;
  key.lumaKey = shaderValue(node, "LumaKeyThreshold", 0);
  key.antiAliasing = shaderBool(node, "AntiAliasing");
  const double level = std::trunc(shaderValue(node, "AntiAliasingFilter", 0));
  // Values from 50 to 99 are Medium, those above are High and those below are Low. writePicture
  // groups by the same limits.
  key.antiAliasingLevel = level > 99 ? "High" : level > 49 ? "Medium" : "Low";

  input.deinterlace = shaderBool(node, "Deinterlace");
  input.sharpen = shaderBool(node, "Sharpen");
  Position& main = input.positionMain;
  main.cropX1 = shaderValue(node, "ClippingX1", 0);
  main.cropX2 = shaderValue(node, "ClippingX2", 1);
  main.cropY1 = shaderValue(node, "ClippingY1", 0);
  main.cropY2 = shaderValue(node, "ClippingY2", 1);
}

void writePicture(XNode& node, const InputState& input) {
  const ColourAdjust& adjust = input.colourAdjust;
  putShaderF(node, "Red", adjust.red);
  putShaderF(node, "Green", adjust.green);
  putShaderF(node, "Blue", adjust.blue);
  putShaderF(node, "Saturation", adjust.saturation + 1);
  putShaderF(node, "Black", adjust.blackStretch / 255);
  putShaderF(node, "White", adjust.whiteStretch / 255);
  putShaderF(node, "Alpha", adjust.alpha / 255);
  putShaderB(node, "PremultipliedAlpha", adjust.premultiplied);
  putShaderB(node, "Rec601Fix", adjust.rec601to709);

  const ColourCorrection& cc = input.colourCorrection;
  // The lower bound of 0.05 in the gamma line keeps the division defined at an offset of -1 or
  // less and limits the written divisor to 20.
  for (int i = 0; i < 3; ++i) {
    const auto n = static_cast<std::size_t>(i);
    putShaderF(node, (QByteArray("CCLift") + kRgb[i]).constData(), cc.lift[n]);
    // A gamma of zero or below in the file reads as no change and comes
    // back as 1, zAro's neutral divisor.
    putShaderF(node, (QByteArray("CCGamma") + kRgb[i]).constData(),
               1 / std::max(cc.gamma[n] + 1, 0.05));
    putShaderF(node, (QByteArray("CCGain") + kRgb[i]).constData(), cc.gain[n]);
  }
  putShaderF(node, "Saturation2", cc.saturation);
  if (std::fabs(shaderValue(node, "Hue", 0) * 180 - cc.hue) > 0.01)
    putShaderF(node, "Hue", cc.hue / 180);

  const ColourKey& key = input.colourKey;
  const long long k = keyCode(node);
  const QString colour = QString::fromStdString(key.colour).toUpper();
  // A nonzero code that already yields the wanted colour is kept as it stands. Turning the key off
  // writes 0, because the code itself is the switch.
  if (key.enabled) {
    if (!(k != 0 && hexFromArgb(k, nullptr) == colour))
      node.setAttr(shaderName("ColorKey"), QString::number(argbFromHex(colour, 255)));
  } else if (k != 0) {
    node.setAttr(shaderName("ColorKey"), QStringLiteral("0"));
  }
  putShaderLevel(node, "ToleranceRed", key.red);
  putShaderLevel(node, "ToleranceGreen", key.green);
  putShaderLevel(node, "ToleranceBlue", key.blue);
  // With the key off the gap is left as the file has it, since readPicture may have kept a default
  // in its place.
  if (key.enabled) putShaderLevel(node, "ToleranceGreenGap", key.chromaKey);
  {
    QString current = node.attr(QStringLiteral("KeyFill"));
    // A nil key means no fill input, just like a missing attribute, so it isn't removed when the
    // state has none either.
    if (current == kNilKey) current.clear();
    const QString wanted = QString::fromStdString(key.keyFillInput.value_or(""));
    if (current != wanted) {
      if (!wanted.isEmpty()) {
        // The anchors run from the last overlay down, which puts KeyFill behind the highest
        // overlay present. Overlays that writeLayers adds afterwards go directly behind their own
        // anchor and so still end up ahead of it. The count passed below must match this list.
        static const char* const anchors[] = {"Overlay9", "Overlay8", "Overlay7",      "Overlay6",
                                              "Overlay5", "Overlay4", "Overlay3",      "Overlay2",
                                              "Overlay1", "Overlay0", "FlattenLayers", "Rate"};
        putAttrAfter(node, QStringLiteral("KeyFill"), wanted, anchors, 12);
      } else {
        node.removeAttr(QStringLiteral("KeyFill"));
      }
    }
  }
  putShaderB(node, "GreenFilter", key.chromaFilter);
  if (key.enabled || key.chromaFilter)
    putShaderF(node, "GreenFilterTransparencyThreshold", key.chromaFilterAmount);
  putShaderF(node, "LumaKeyThreshold", key.lumaKey);
  putShaderB(node, "AntiAliasing", key.antiAliasing);
  {
    const int wanted = key.antiAliasingLevel == "High"     ? 100
                       : key.antiAliasingLevel == "Medium" ? 50
                                                           : 0;
    const int current = wholeNumber(node.attr(shaderName("AntiAliasingFilter")));
    // Comparing groups preserves values between the steps: 75 belongs to Medium and stays 75 until
    // another level is chosen.
    const int group = current >= 100 ? 100 : current >= 50 ? 50 : 0;
    if (group != wanted) node.setAttr(shaderName("AntiAliasingFilter"), QString::number(wanted));
  }
  putShaderB(node, "Deinterlace", input.deinterlace);
  putShaderB(node, "Sharpen", input.sharpen);
  // The main crop is stored in these attributes; readLayers ignores the one in the position array.
  const Position& main = input.positionMain;
  putShaderF(node, "ClippingX1", main.cropX1);
  putShaderF(node, "ClippingX2", main.cropX2);
  putShaderF(node, "ClippingY1", main.cropY1);
  putShaderF(node, "ClippingY2", main.cropY2);
}

}  // namespace brv::zaro
