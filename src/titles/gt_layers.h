// GT layer mapping: the elements of a GT composition, with their nested
// group layers, converted into layers of a custom title document.
#pragma once

#include <QString>
#include <map>
#include <utility>

#include "state/json_map.h"
#include "titles/gt_xml.h"

namespace brv::titles {

struct GtTransform {
  double offsetX = 0, offsetY = 0;
  double scaleX = 1, scaleY = 1;
  QString group;  // Name of the innermost enclosing group layer
};

struct GtAnimation {
  QString kind;
  QString direction;
  double delay = 0;
  double duration = 0.5;
};

struct GtImport {
  json layers = json::array();
  std::map<QString, GtAnimation> animations;
  std::map<QString, QString> resources;  // reference as written -> local file
  double inEnd = 0;
};

QString gtAttr(const Node& e, const QString& name, const QString& fallback);
// A decimal number with a point, finite, else the default.
double gtNumber(const QString& text, double fallback);
std::pair<double, double> gtPair(const QString& text, double a, double b);
// "#AARRGGBB" to "#RRGGBBAA"; other texts trimmed.
QString gtColour(const QString& text);
void gtBrush(const Node* property, json& layer, bool fill);
void gtLayer(GtImport& import, const Node& e, const GtTransform& t);
void gtLayers(GtImport& import, const Node& composition, const GtTransform& t);

}  // namespace brv::titles
