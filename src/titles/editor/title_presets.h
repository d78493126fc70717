// Title presets in the editor: the list's summaries, adding and removing a
// preset, and the preset files (JSON, CSV and plain text) read and written.
#pragma once

#include <QByteArray>
#include <QString>
#include <optional>
#include <string>
#include <vector>

#include "state/input_records.h"

namespace brv::titleedit {

// "Name | Role" from a preset's first two plain texts, "Preset N" when it has
// none; a text that is no JSON shows as it is.
QString presetSummary(const std::string& preset, int index);
// Appends the fields' stored values as a preset and selects it.
void addPreset(TitleState& gt);
// Removes the selected preset (clamped) and keeps the selection in range.
void removePreset(TitleState& gt);
// The presets of a file's bytes: JSON when the path ends in ".json" or the
// text starts with "[" or "{", else one preset per line of comma or tab
// separated values for `textFields`. nullopt with `error` set when the JSON
// is bad.
std::optional<std::vector<std::string>> readPresetFile(const QByteArray& bytes, const QString& path,
                                                      const std::vector<std::string>& textFields,
                                                      QString* error);
// The export file: a JSON array of the presets, indented by 2.
QByteArray presetFileBytes(const std::vector<std::string>& presets);

}  // namespace brv::titleedit
