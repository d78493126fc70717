// The operator's actions on presets (New, Open, Save, Save As, Save As
// Bundle, Last Preset) and the two ways of quitting, shared by menus, the
// command palette, files opened from outside, start-up and the harness.
// The preset manager does the work; these add the dialogs, the question
// about unsaved changes (and what New, Open and Last Preset stop of the
// show on air: app/show_replace_words.h), the file filters and the
// messages. GUI thread.
#pragma once

#include <QString>
#include <vector>

namespace brv {

// One row of the New Preset dialog's format list.
struct PresetFormat {
  const char* label;
  const char* outputSize;
  const char* frameRate;
};
const std::vector<PresetFormat>& presetFormats();

// True when the caller may go on: nothing unsaved, saved, or discarded.
// `replacing`, when given, says below the question what the action that
// asks stops of the show on air.
bool askSaveChanges(const QString& replacing = QString());
void presetNew();
// Opens a preset; shows "Unable to open preset: <reason>" on failure.
void presetOpenFile(const QString& path);
// Asks about unsaved changes first, then opens.
void presetOpenAsk(const QString& path);
// The Open dialog; an empty filter offers every preset format.
void presetOpen(const QString& filter = QString());
void presetSave(bool saveAs);
void presetSaveBundle();
// Opens the Last Preset, or shows "No last preset yet".
void presetLast();
// True when the application may quit; asks at most once per event-loop
// turn.
bool confirmQuit();
void quitWithoutPrompt();

}  // namespace brv
