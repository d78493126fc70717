// The Preset History window: every version of every preset, newest first,
// how the selected one differs from the current production, Restore, Save
// Version Now, Open Folder and the three history settings.
#pragma once

#include <QString>
#include <functional>
#include <nlohmann/json.hpp>

class QWidget;

namespace brv {
struct ProductionState;
struct Version;
}  // namespace brv

namespace brv::workspace {

void openPresetHistory();
void closePresetHistory();
QWidget* presetHistoryWindow();

// How a version's document differs from the production, as the window
// shows it.
QString versionDifferences(const nlohmann::json& document, const ProductionState& current);

// A damaged version as its row's note says it (the first few things of
// it that cannot be read) and as the pane beside the list says it (all).
QString damagedNote(const Version& version);
QString damagedText(const Version& version);

// Opens a folder on the desktop; tests put their own in place.
std::function<void(const QString& folder)>& folderOpener();

}  // namespace brv::workspace
