/*
 * Creates layers and edits the "layers" array of a document, in which a later entry lies above an
 * earlier one. The commands fetch the array through layersOf, which repairs it, and then set
 * `selected` to match the new order. New, duplicated and pasted layers get their names from
 * uniqueName, which relies on nameTaken seeing the document as it is at that moment. For that
 * reason a name is settled just before its layer is inserted.
 */
#include "titles/designer/layer_rules.h"
#include "state/json_reader.h"

#include <QString>
#include <cmath>

#include "titles/title_json.h"

namespace brv::titledesign {
namespace {

double roundAway(double v) { return std::round(v); }

int layerCount(const json& doc) {
  const auto it = doc.find("layers");
  return it != doc.end() && it->is_array() ? int(it->size()) : 0;
}

double coordinate(const json& layer, const char* key) { return titles::jsonNumber(layer, key, 0); }

}  // namespace

std::string typeLabel(const std::string& type) {
  if (type == "text") return "Text";
  if (type == "rect") return "Rectangle";
  if (type == "ellipse") return "Ellipse";
  if (type == "image") return "Image";
  if (type == "ticker") return "Ticker";
  return type;
}

const std::vector<std::string>& creatableTypes() {
  static const std::vector<std::string> types = {"text", "rect", "ellipse", "image", "ticker"};
  return types;
}

// Pass -1 as `excluded` to compare with every layer, or a layer's own index so that it may keep
// its name when renamed.
bool nameTaken(const json& doc, int excluded, const std::string& name) {
  const auto layers = doc.find("layers");
  if (layers == doc.end() || !layers->is_array()) return false;
  for (std::size_t i = 0; i < layers->size(); ++i)
    if (int(i) != excluded && titles::jsonString((*layers)[i], "name", "\x01") == name) return true;
  return false;
}

std::string uniqueName(const json& doc, const std::string& name, int excluded) {
  QString cleaned = QString::fromStdString(name).remove('.').trimmed();
  if (cleaned.isEmpty()) cleaned = "Layer";
  if (!nameTaken(doc, excluded, cleaned.toStdString())) return cleaned.toStdString();
  // With "Text12" taken, the base is "Text" and the search starts at "Text1", not "Text13". A
  // taken name of digits only leaves no base and yields plain numbers. The loop ends because a
  // document holds finitely many names.
  QString base = cleaned;
  while (!base.isEmpty() && base.back().isDigit()) base.chop(1);
  for (long n = 1;; ++n) {
    const std::string candidate = (base + QString::number(n)).toStdString();
    if (!nameTaken(doc, excluded, candidate)) return candidate;
  }
}

json newLayer(const std::string& type, const json& doc) {
  const double W = titles::jsonNumber(doc, "width", 1920);
  const double H = titles::jsonNumber(doc, "height", 1080);
  // The added "1" makes the first text layer "Text1"; uniqueName then counts on to "Text2" and so
  // forth.
  json layer = {{"name", uniqueName(doc, typeLabel(type) + "1", -1)},
                {"type", type},
                {"rotation", 0},
                {"opacity", 1},
                {"visible", true},
                {"animation", "Fade"},
                {"delay", 0}};
  if (type == "text") {
    layer.update({{"x", roundAway(W / 2 - 400)}, {"y", roundAway(H / 2 - 60)}, {"w", 800}, {"h", 120},
                  {"text", "Text"}, {"font", "Segoe UI"}, {"size", 72}, {"weight", "700"},
                  {"italic", false}, {"colour", "#FFFFFF"}, {"align", "center"}, {"valign", "middle"},
                  {"wrap", true}});
  } else if (type == "rect") {
    // The offsets are half the layer's size, which centres it: on a 1920 x 1080 page the rectangle
    // lands at 660, 440.
    layer.update({{"x", roundAway(W / 2 - 300)}, {"y", roundAway(H / 2 - 100)}, {"w", 600}, {"h", 200},
                  {"fill", "#1F4FA8"}, {"stroke", "#FFFFFF"}, {"strokeWidth", 0}, {"radius", 0}});
  } else if (type == "ellipse") {
    layer.update({{"x", roundAway(W / 2 - 150)}, {"y", roundAway(H / 2 - 150)}, {"w", 300}, {"h", 300},
                  {"fill", "#C62828"}, {"stroke", "#FFFFFF"}, {"strokeWidth", 0}});
  } else if (type == "ticker") {
    // Spans the page and leaves 40 free below: at height 1080 it covers 960 to 1040. The
    // "animation" here overwrites the "Fade" set above.
    layer.update({{"x", 0}, {"y", H - 120}, {"w", W}, {"h", 80},
                  {"text", "Scrolling ticker text • add your text here •"}, {"font", "Segoe UI"},
                  {"size", 44}, {"weight", "600"}, {"italic", false}, {"colour", "#FFFFFF"},
                  {"speed", 150}, {"animation", "None"}});
  } else {
    // Any type not named above also gets the image fields, under its own type.
    layer.update({{"x", roundAway(W / 2 - 200)}, {"y", roundAway(H / 2 - 200)}, {"w", 400}, {"h", 400},
                  {"src", ""}});
  }
  return layer;
}

// The reference points into `doc` and is good only until the document or its "layers" value is
// replaced.
json& layersOf(json& doc) {
  if (!doc.is_object()) doc = json::object();
  json& layers = doc["layers"];
  if (!layers.is_array()) layers = json::array();
  return layers;
}

void addLayer(json& doc, int& selected, const std::string& type) {
  json layer = newLayer(type, doc);
  json& layers = layersOf(doc);
  layers.push_back(std::move(layer));
  selected = int(layers.size()) - 1;
}

bool deleteLayer(json& doc, int& selected, int index) {
  json& layers = layersOf(doc);
  if (index < 0 || index >= int(layers.size())) return false;
  layers.erase(layers.begin() + index);
  // The layer that moves into the gap is selected, or the new last one. Of three layers, deleting
  // index 2 selects 1 and deleting index 0 selects 0.
  selected = layers.empty() ? -1 : std::min(index, int(layers.size()) - 1);
  return true;
}

bool duplicateLayer(json& doc, int& selected, int index) {
  json& layers = layersOf(doc);
  if (index < 0 || index >= int(layers.size())) return false;
  json copy = layers[index];
  // The original is still in the document, so a copy of "Bar" cannot keep that name and becomes
  // "Bar1" if that is free.
  copy["name"] = uniqueName(doc, titles::jsonString(copy, "name", ""), -1);
  copy["x"] = coordinate(copy, "x") + 20.0;
  copy["y"] = coordinate(copy, "y") + 20.0;
  layers.insert(layers.begin() + index + 1, std::move(copy));
  selected = index + 1;
  return true;
}

bool moveLayer(json& doc, int& selected, int index, int delta) {
  json& layers = layersOf(doc);
  const int n = int(layers.size());
  if (index < 0 || index >= n || index + delta < 0 || index + delta >= n) return false;
  // Exchanges two layers; with a delta beyond 1 or -1 the layers between them stay where they are.
  std::swap(layers[index], layers[index + delta]);
  selected = index + delta;
  return true;
}

std::vector<json> layersFromClipboard(const QByteArray& bytes) {
  std::vector<json> out;
  const json parsed = brv::readJson(std::string_view(bytes.constData(), bytes.constData() + bytes.size()));
  if (!parsed.is_array()) return out;
  // Elements that do not qualify are skipped one by one, so the rest of the array is still used in
  // its order.
  for (const json& element : parsed)
    if (element.is_object() && element.contains("type")) out.push_back(element);
  return out;
}

bool insertPasted(json& doc, int& selected, std::vector<json> pasted) {
  if (pasted.empty()) return false;
  const int count = layerCount(doc);
  // Worked out once, before `selected` starts to follow the inserted layers.
  int at = selected >= 0 && selected < count ? selected + 1 : count;
  for (json& layer : pasted) {
    const std::string type = titles::jsonString(layer, "type", "text");
    const std::string name = layer.contains("name") && layer["name"].is_string()
                                 ? layer["name"].get<std::string>()
                                 : typeLabel(type);
    layer["name"] = uniqueName(doc, name, -1);
    const std::string ownType = titles::jsonString(layer, "type", "");
    // Earlier layers of the same paste are already in the document and count as well. With a "Bar"
    // at 140, 790, two pasted copies from that spot land at 160, 810 and 180, 830. The cap of 100
    // ends the search, and the layer is then inserted where it stands.
    for (int shift = 0; shift < 100; ++shift) {
      bool hit = false;
      for (const json& other : layersOf(doc))
        if (titles::jsonString(other, "type", "") == ownType &&
            coordinate(other, "x") == coordinate(layer, "x") &&
            coordinate(other, "y") == coordinate(layer, "y"))
          hit = true;
      if (!hit) break;
      layer["x"] = coordinate(layer, "x") + 20.0;
      layer["y"] = coordinate(layer, "y") + 20.0;
    }
    json& layers = layersOf(doc);
    layers.insert(layers.begin() + at, std::move(layer));
    // `at` advances with each insert, which keeps the pasted order and leaves the last layer
    // selected.
    selected = at++;
  }
  return true;
}

const QStringList& fontChoices() {
  static const QStringList fonts = {"Segoe UI",     "Arial",           "Arial Black", "Helvetica Neue",
                                    "Verdana",      "Tahoma",          "Trebuchet MS", "Georgia",
                                    "Times New Roman", "Courier New",  "Impact",      "Roboto",
                                    "Open Sans",    "Montserrat"};
  return fonts;
}

const QStringList& weightChoices() {
  // Kept as text because the "weight" of a layer is stored as a string.
  static const QStringList weights = {"100", "200", "300", "400", "500", "600", "700", "800", "900"};
  return weights;
}

const QStringList& animationChoices() {
  static const QStringList animations = {"None", "Fade", "Fly", "Zoom", "Wipe"};
  return animations;
}

}  // namespace brv::titledesign
