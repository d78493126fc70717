// The layers of a Title Designer document: the factory of new layers, the
// type labels, unique names, the layer commands on a document and the
// layers that come from the clipboard.
#pragma once

#include <QByteArray>
#include <QStringList>
#include <string>
#include <vector>

#include "state/json_map.h"

namespace brv::titledesign {

// "Text", "Rectangle", "Ellipse", "Image", "Ticker"; other types as given.
std::string typeLabel(const std::string& type);
// The creatable types, in the order of the add buttons.
const std::vector<std::string>& creatableTypes();
bool nameTaken(const json& doc, int excluded, const std::string& name);
// No dots, trimmed ("Layer" when empty), then the first free name of the
// base with its trailing digits replaced by 1, 2, 3 ...
std::string uniqueName(const json& doc, const std::string& name, int excluded);
// A new layer of the type for the document's page.
json newLayer(const std::string& type, const json& doc);

// The document's "layers", made an empty array when missing or not one.
json& layersOf(json& doc);

// The layer commands; each returns whether it changed the document and sets
// `selected` as the command says. Indexes that name no layer change nothing.
void addLayer(json& doc, int& selected, const std::string& type);
bool deleteLayer(json& doc, int& selected, int index);
bool duplicateLayer(json& doc, int& selected, int index);
bool moveLayer(json& doc, int& selected, int index, int delta);

// The layer objects (with a "type") of clipboard text in the designer's
// format; nothing for anything else.
std::vector<json> layersFromClipboard(const QByteArray& bytes);
// Inserts pasted layers after the selected one (or at the end), each with a
// unique name and moved by 20, 20 while a layer of its type lies at its
// place; the last one ends up selected. False when there was nothing.
bool insertPasted(json& doc, int& selected, std::vector<json> layers);

const QStringList& fontChoices();
const QStringList& weightChoices();
const QStringList& animationChoices();

}  // namespace brv::titledesign
