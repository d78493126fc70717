/*
 * Resolves a call to one field of an input's title and writes stored presets into those fields.
 * The lookup hands back a pointer into the input's own field list, so a caller's write lands
 * directly in the title, and the pointer holds only while that list is unchanged.
 */
#include "engine/functions/title_fields.h"
#include "state/json_reader.h"

#include <cmath>

#include "engine/params.h"
#include "state/ascii.h"
#include "state/json_map.h"

namespace brv {

std::string titleFieldKey(const std::string& name) {
  std::string key = asciiLower(name);
  // The order matters: "Box.Fill.Color" must meet ".fill.color" before ".color", giving "box" and
  // not "box.fill".
  for (const std::string ending : {".text", ".source", ".fill.color", ".color"}) {
    if (key.size() > ending.size() && key.compare(key.size() - ending.size(), ending.size(), ending) == 0) {
      key.resize(key.size() - ending.size());
      break;
    }
  }
  return key;
}

TitleField* findTitleField(InputState& input, const FunctionCall& call) {
  if (!input.gt) return nullptr;
  auto& fields = input.gt->fields;
  const std::string selectedName = call.get("SelectedName");
  if (!selectedName.empty()) {
    const std::string lower = asciiLower(selectedName);
    for (TitleField& f : fields)
      if (asciiLower(f.name) == lower) return &f;
    // Keys are tried only after every full name has failed, since "Score.Text" and "Score.Color"
    // share the key "score" and the first in the list would win.
    const std::string key = titleFieldKey(selectedName);
    for (TitleField& f : fields)
      if (titleFieldKey(f.name) == key) return &f;
    return nullptr;
  }
  const std::string selectedIndex = call.get("SelectedIndex");
  if (!selectedIndex.empty()) {
    // An index that is no number ("1abc", "0x1") names no field.
    const double index = std::trunc(parseNumber(selectedIndex, -1));
    // The negated test also turns away NaN; "2.9" was already truncated to 2.
    if (!(index >= 0) || index >= static_cast<double>(fields.size())) return nullptr;
    return &fields[static_cast<size_t>(index)];
  }
  for (TitleField& f : fields)
    if (f.type == "Text") return &f;
  return nullptr;
}

void applyTitlePreset(InputState& input, int index) {
  if (!input.gt) return;
  TitleState& title = *input.gt;
  title.selectedPreset = index;
  if (index < 0 || static_cast<size_t>(index) >= title.presets.size()) return;
  const auto preset = brv::readOrderedJson(title.presets[static_cast<size_t>(index)]);
  if (!preset.is_object()) return;
  for (auto it = preset.begin(); it != preset.end(); ++it) {
    // Fields written before a value that is no text keep their new values.
    if (!it.value().is_string()) return;
    for (TitleField& f : title.fields)
      if (f.name == it.key()) {
        f.value = it.value().get<std::string>();
        f.origin = CallOrigin::Local;  // the operator's preset
      }
  }
}

}  // namespace brv
