/*
 * Turns an input's layers into JSON text and back. Writing puts, beside the fields of a layer, the
 * title and number of the input its key names in the production; reading falls back on them when
 * the key finds nothing. Reading changes no input: it returns a new list of layers, or an error
 * text, and leaves storing to the caller.
 */
#include "ui/inputsettings/layers_file.h"
#include "state/json_reader.h"

#include <cmath>

#include "state/production_state.h"

namespace brv {

QByteArray layersDocument(const InputState& input, const ProductionState& production) {
  json layers = json::array();
  for (const LayerState& layer : input.layers) {
    json j;
    to_json(j, layer);
    const InputState* found = nullptr;
    if (layer.input)
      for (const InputState& in : std::as_const(production.inputs))
        if (in.key == *layer.input) found = &in;
    // A layer without an input, or whose key no input has, still gets both members, as null.
    j["inputTitle"] = found ? json(found->title) : json(nullptr);
    j["inputNumber"] = found ? json(found->number) : json(nullptr);
    layers.push_back(std::move(j));
  }
  const json doc = {{"format", "Brivane-layers"}, {"layers", std::move(layers)}};
  // The `replace` handler turns invalid UTF-8, say in a title, into the replacement character; the
  // default handler would throw.
  return QByteArray::fromStdString(doc.dump(2, ' ', false, json::error_handler_t::replace));
}

std::optional<std::vector<LayerState>> readLayersDocument(const QByteArray& text,
                                                          const ProductionState& production,
                                                          const std::string& ownKey,
                                                          std::string& error) {
  const json doc = brv::readJson(std::string_view(text.constData(), text.constData() + text.size()));
  if (doc.is_discarded()) {
    error = "the file is not JSON";
    return std::nullopt;
  }
  if (!doc.is_object() || !doc.contains("layers")) {
    error = "the file holds no layers";
    return std::nullopt;
  }
  const json& list = doc["layers"];
  std::vector<LayerState> out;
  if (list.is_null() || (list.is_object() && list.empty())) return out;
  if (!list.is_array()) {
    error = "\"layers\" is not a list";
    return std::nullopt;
  }
  for (std::size_t k = 0; k < list.size() && k < 10; ++k) {
    // An item that is no object still yields a default layer, so the items after it keep their
    // layer numbers.
    const json& item = list[k];
    LayerState layer;
    if (item.is_object()) {
      jsonGet(item, "enabled", layer.enabled);
      if (const json* p = jsonMember(item, "position"); p && p->is_object())
        from_json(*p, layer.position);
      jsonGet(item, "cropping", layer.cropping);
      if (const json* b = jsonMember(item, "border"); b && b->is_object())
        from_json(*b, layer.border);
      const InputState* found = nullptr;
      const json* key = jsonMember(item, "input");
      const json* title = jsonMember(item, "inputTitle");
      const json* number = jsonMember(item, "inputNumber");
      if (key && key->is_string())
        for (const InputState& in : std::as_const(production.inputs))
          if (in.key == key->get<std::string>()) found = &in;
      if (!found && title && title->is_string())
        for (const InputState& in : std::as_const(production.inputs))
          if (in.title == title->get<std::string>()) {
            found = &in;
            break;
          }
      // The number is truncated before comparing: 3.7 finds input 3. The first input with that
      // number wins.
      if (!found && number && number->is_number() && std::isfinite(number->get<double>()))
        for (const InputState& in : std::as_const(production.inputs))
          if (double(in.number) == std::trunc(number->get<double>())) {
            found = &in;
            break;
          }
      // Tested after the search, so a key that names the input itself does not go on to match
      // another input by title or number. The layer's other fields are kept.
      if (found && found->key != ownKey) layer.input = found->key;
    }
    out.push_back(std::move(layer));
  }
  return out;
}

}  // namespace brv
