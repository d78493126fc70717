/*
 * Gathers palette items from the store, the function catalog and the window registries. Each item
 * carries a JSON record, which runPaletteAction later reads back by the same kinds, ids and
 * labels, so the strings written here have to agree with the ones tested there. The input, window
 * and call summary builders also serve the search when it shows recent entries or a blank field.
 * The one piece of changeable shared state is the engine pointer; it colours input items while
 * they are built, and function calls from the palette run through it.
 */
#include "control/palette/palette_sources.h"

#include <QFileInfo>
#include <map>

#include "app/registries/dialog_registry.h"
#include "app/registries/settings_tabs.h"
#include "app/store.h"
#include "control/shortcuts/key_names.h"
#include "engine/catalog/function_catalog.h"
#include "engine/engine.h"

namespace brv {

namespace {

// Borrowed, not owned: it has to stay valid until it is replaced or set to null, because its users
// test it for null only.
Engine* gEngine = nullptr;

const QColor kInputColour(0x1A, 0x3C, 0x75);

// These titles win over the word splitting in dialogTitle, which would turn "asRunLog" into "As
// Run Log" without the dash.
const std::map<QString, QString>& titleTable() {
  static const std::map<QString, QString> table = {
      {"recording", "Recording Settings"},
      {"streaming", "Streaming Settings"},
      {"streamingStatus", "Streaming Status"},
      {"ziredAvazoz", "ZiredAvazoz"},
      {"playList", "PlayList"},
      {"externalInfo", "External Output Info"},
      {"replayExport", "Replay Export"},
      {"replayExportLast", "Replay Export Last Event"},
      {"replaySettings", "Replay Settings"},
      {"replayShowHide", "Instant Replay (Show / Hide)"},
      {"shortcutsPanel", "Shortcuts Panel"},
      {"statistics", "Statistics"},
      {"titleDesigner", "Title Designer"},
      {"titleEditor", "Title Editor"},
      {"triggers", "Triggers Manager"},
      {"videoTools", "Video Tools"},
      {"webController", "Open Web Controller in Browser"},
      {"dataSources", "Data Sources Manager"},
      {"diagnostics", "Diagnostics"},
      {"mediaConverter", "Media Converter"},
      {"overlay", "Overlay Settings"},
      {"outputSettings", "Output Settings"},
      {"customiseLayout", "Customise MultiView Layout"},
      {"oscMonitor", "OSC Monitor"},
      {"buttonDeck", "Button Deck"},
      {"asRunLog", "As-Run Log"},
  };
  return table;
}

// Window ids that other entries already offer (a second id of one window),
// or that open the palette.
const std::set<QString>& skippedIds() {
  static const std::set<QString> ids = {"triggersManager",   "overlaySettings", "recordingSetup",
                                        "streamingSettings", "commandPalette",  "asrun",
                                        "loudness"};
  return ids;
}

// A label as the operator reads it: without case, blanks or dashes, so
// "As Run Log" and "As-Run Log" are one entry.
QString labelKey(const QString& label) {
  // Symbols and arrows fall away too: "Settings › Audio" becomes "settingsaudio". Two labels that
  // differ only in such characters cannot both be listed.
  QString key;
  for (const QChar c : label)
    if (c.isLetterOrNumber()) key += c.toLower();
  return key;
}

// Each text is both part of the label and the tab name handed to openSettings, and recent records
// store it as well.
const QStringList& fixedSettingsPages() {
  static const QStringList pages = {"Display",        "Outputs / NDI / OMT / SRT",
                                    "Options",        "Performance",
                                    "Decoders",       "Recording",
                                    "External Output", "Audio",
                                    "Audio Outputs",  "Web Controller",
                                    "Tally Lights",   "Shortcuts",
                                    "Activators",     "Scripting"};
  return pages;
}

// A text that QColor cannot read gives an invalid colour, which the fallback replaces.
QColor colourOf(const std::string& name, const QColor& fallback) {
  const QColor c(QString::fromStdString(name));
  return c.isValid() ? c : fallback;
}

// Function name to the label of its first plain shortcut.
std::map<std::string, QString> shortcutLabels() {
  std::map<std::string, QString> labels;
  for (const Shortcut& s : Store::get().settings.shortcuts) {
    // A shortcut with its own input or value does something narrower than the bare function, so
    // its key would be a misleading badge for the function's item.
    if (s.disabled || s.fn.empty() || s.key.empty() || s.key == "None" || !s.input.empty() ||
        !s.value.empty())
      continue;
    if (labels.count(s.fn)) continue;
    labels[s.fn] = shortcutLabel(s.modifiers, QString::fromStdString(s.key), QStringLiteral("+"));
  }
  return labels;
}

PaletteItem functionItem(const FunctionDef& def, const std::map<std::string, QString>& labels) {
  PaletteItem item;
  item.group = QStringLiteral("Functions");
  item.label = QString::fromStdString(def.name);
  item.icon = QStringLiteral("ƒ");
  // The detail falls back in steps: catalog help, generated description, then the category.
  std::string detail = def.help;
  if (detail.empty()) detail = describeFunction(def.name);
  if (detail.empty()) detail = def.category;
  item.detail = QString::fromStdString(detail);
  const auto label = labels.find(def.name);
  // The badge shows the shortcut if there is one, else the category.
  item.hint = label != labels.end() ? label->second : QString::fromStdString(def.category);
  // The trailing blank puts the search into call form, so after Tab the arguments can be typed at
  // once.
  item.completion = item.label + QLatin1Char(' ');
  // The double braces make "p" an object. With single braces the JSON library would build an array
  // of two strings, and runPaletteAction, which expects an object, would pass no function name.
  item.action = {{"t", "fn"}, {"p", {{"Function", def.name}}}, {"label", def.name}};
  return item;
}

std::vector<PaletteItem> presetItems() {
  std::vector<PaletteItem> items;
  auto add = [&items](const QString& label, const QString& detail, nlohmann::json action) {
    PaletteItem item;
    item.group = QStringLiteral("Presets");
    item.label = label;
    item.detail = detail;
    item.icon = QStringLiteral("@folder");
    item.colour = kPresetColour;
    item.completion = label;
    item.action = std::move(action);
    items.push_back(std::move(item));
  };
  for (const std::string& path : Store::get().settings.recentPresets) {
    const QString file = QString::fromStdString(path);
    // Only the last suffix is cut, so "show.v2.xml" gives "show.v2". The full path in the detail
    // line tells files of the same name apart.
    const QString label = QStringLiteral("Open Preset › ") + QFileInfo(file).completeBaseName();
    add(label, file, {{"t", "preset"}, {"path", path}, {"label", label.toStdString()}});
  }
  // runQueued compares these ids literally, and an id it does not know does nothing. The "preset"
  // at their start also picks the folder icon in the recent list.
  const std::pair<const char*, const char*> commands[] = {{"presetOpen", "Open Preset…"},
                                                          {"presetSave", "Save Preset"},
                                                          {"presetSaveAs", "Save Preset As…"},
                                                          {"presetNew", "New Preset"},
                                                          {"presetLast", "Open Last Preset"}};
  for (const auto& [id, label] : commands)
    add(QString::fromUtf8(label), QString(), {{"t", "cmd"}, {"id", id}, {"label", label}});
  return items;
}

// buildWindowItems leaves such ids out: "panel2" gets no row, "panel" does.
bool endsInDigit(const QString& id) { return !id.isEmpty() && id.back().isDigit(); }

}  // namespace

// The label identifies an action: records store it, and both the recent list and runPaletteAction
// find the action by it. After a label is changed, older recent entries with the former text are
// left out.
const std::vector<PaletteInputAction>& paletteInputActions() {
  static const std::vector<PaletteInputAction> actions = {
      {"Preview", "PreviewInput"},         {"Cut", "Cut"},
      {"Fade", "Fade"},                    {"Quick Play", "QuickPlay"},
      {"Overlay 1", "OverlayInput1"},      {"Overlay 2", "OverlayInput2"},
      {"Overlay 3", "OverlayInput3"},      {"Overlay 4", "OverlayInput4"},
      {"Audio On / Off", "Audio"},         {QString::fromUtf8("Input Settings…"), ""},
  };
  return actions;
}

void setPaletteEngine(Engine* engine) { gEngine = engine; }
Engine* paletteEngine() { return gEngine; }

PaletteItem makeInputItem(const InputState& input, const PaletteInputAction& action) {
  PaletteItem item;
  item.group = QStringLiteral("Inputs");
  const QString number = QString::number(input.number);
  // Input 2 named "Mic" with the action "Cut" reads "2 Mic › Cut". Passing the three texts in one
  // arg() call fills the places in a single pass, so a "%1" inside a title stays as it is.
  item.label = QStringLiteral("%1 %2 › %3").arg(number, QString::fromStdString(input.title), action.label);
  item.detail = QString::fromStdString(input.type);
  item.icon = number;
  item.completion = item.label;
  item.colour = kInputColour;
  // An input that is in both tallies gets the output colour. The colour is that of the moment the
  // item is built and does not follow later switching.
  if (gEngine) {
    const auto& display = Store::get().settings.display;
    if (gEngine->switcher().programTally().count(input.key))
      item.colour = colourOf(display.outputColour, kInputColour);
    else if (gEngine->switcher().previewTally().count(input.key))
      item.colour = colourOf(display.previewColour, kInputColour);
  }
  // The number and title are left out of the record, so a stored entry still finds its input after
  // either has changed.
  item.action = {{"t", "input"}, {"key", input.key}, {"a", action.label.toStdString()}};
  return item;
}

std::vector<PaletteItem> buildWindowItems() {
  std::vector<PaletteItem> items;
  std::set<QString> seen;
  auto add = [&](const QString& label, const QString& hint, nlohmann::json action) {
    // The first entry with a label wins, so the order of the blocks below is a priority: dialogs,
    // tools entries, fixed entries, settings pages.
    if (!seen.insert(labelKey(label)).second) return;
    PaletteItem item;
    item.group = QStringLiteral("Windows");
    item.label = label;
    item.hint = hint;
    // The hint is more than badge text: "Settings" selects the gear here and puts the entry in the
    // last part of the list in the sort below.
    item.icon = hint == QLatin1String("Settings") ? QStringLiteral("@gear") : QStringLiteral("@grid");
    item.completion = label;
    item.action = std::move(action);
    items.push_back(std::move(item));
  };
  for (const auto& entry : DialogRegistry::map()) {
    const QString& id = entry.first;
    if (id.contains(QLatin1Char(':')) || endsInDigit(id) || skippedIds().count(id)) continue;
    const QString title = dialogTitle(id);
    add(title, QStringLiteral("Window"),
        {{"t", "dlg"}, {"id", id.toStdString()}, {"label", title.toStdString()}});
  }
  for (const auto& entry : ToolsMenuRegistry::list()) {
    // Keeps the palette from listing itself, whatever follows these words in the title.
    if (entry.title.startsWith(QLatin1String("Command Palette"))) continue;
    // The record has no id; runQueued finds the entry again by its exact title.
    add(entry.title, QStringLiteral("Tools"), {{"t", "tool"}, {"label", entry.title.toStdString()}});
  }
  add(QString::fromUtf8("Add Input…"), QStringLiteral("Window"),
      {{"t", "cmd"}, {"id", "addInput"}, {"label", "Add Input…"}});
  // Recorded as a function call and not as a window, so it runs through the engine and can report
  // an error.
  add(QStringLiteral("Audio Mixer (Show / Hide)"), QStringLiteral("Window"),
      {{"t", "fn"}, {"p", {{"Function", "AudioMixerShowHide"}}}, {"label", "Audio Mixer (Show / Hide)"}});
  add(QStringLiteral("Transition Panel (Show / Hide)"), QStringLiteral("Window"),
      {{"t", "fn"},
       {"p", {{"Function", "TransitionPanelShowHide"}}},
       {"label", "Transition Panel (Show / Hide)"}});
  add(QStringLiteral("Settings"), QStringLiteral("Settings"),
      {{"t", "settings"}, {"tab", ""}, {"label", "Settings"}});
  // A copy, because the registered tabs are appended and the fixed list is shared. The order of
  // the pages matters only for repeated labels, since the result is sorted.
  QStringList pages = fixedSettingsPages();
  for (const SettingsTab& tab : SettingsTabRegistry::list()) pages << tab.title;
  pages << QStringLiteral("Alerts") << QStringLiteral("About");
  for (const QString& page : pages) {
    const QString label = QStringLiteral("Settings › ") + page;
    add(label, QStringLiteral("Settings"),
        {{"t", "settings"}, {"tab", page.toStdString()}, {"label", label.toStdString()}});
  }
  // Comparing the hints first keeps all settings entries behind the others; within each part the
  // labels are ordered without regard to case.
  std::stable_sort(items.begin(), items.end(), [](const PaletteItem& a, const PaletteItem& b) {
    const bool sa = a.hint == QLatin1String("Settings");
    const bool sb = b.hint == QLatin1String("Settings");
    if (sa != sb) return sb;
    return a.label.compare(b.label, Qt::CaseInsensitive) < 0;
  });
  return items;
}

QString dialogTitle(const QString& id) {
  const auto known = titleTable().find(id);
  if (known != titleTable().end()) return known->second;
  QString title;
  for (int i = 0; i < id.size(); ++i) {
    const QChar c = id[i];
    if (i == 0) {
      title += c.toUpper();
      continue;
    }
    // A blank goes only between a lower-case and an upper-case letter, so a run of capitals stays
    // together: "webNDI" gives "Web NDI".
    if (c.isUpper() && id[i - 1].isLower()) title += QLatin1Char(' ');
    title += c;
  }
  return title;
}

QString describeCallParams(const FunctionCall& params) {
  // Sets both the choice and the order of what is shown. The function name is not among the keys,
  // so a bare call gives an empty text, which addRecentItems tests for.
  static const char* const keys[] = {"Input",   "Value",        "Duration", "SelectedName",
                                     "SelectedIndex", "Mix", "Channel",  "Layer"};
  QStringList parts;
  for (const char* key : keys) {
    if (!params.has(key)) continue;
    QString value = QString::fromStdString(params.get(key));
    // The typed text stays and the input it resolves to follows in brackets; a text that resolves
    // to no input is shown alone.
    if (std::string(key) == "Input")
      if (const InputState* in = std::as_const(Store::get()).resolve(params.get(key)))
        value += QStringLiteral(" (%1 %2)").arg(in->number).arg(QString::fromStdString(in->title));
    parts << QStringLiteral("%1=%2").arg(QString::fromLatin1(key), value);
  }
  return parts.join(QStringLiteral("  ·  "));
}

// The order of the four parts has an effect later: when two groups have equal best scores, rank
// puts the one found first ahead, so inputs come before functions, windows and presets. Every
// input adds ten items.
std::vector<PaletteItem> buildPaletteItems() {
  const std::map<std::string, QString> labels = shortcutLabels();
  std::vector<PaletteItem> items;
  for (const InputState& input : std::as_const(Store::get().production.inputs))
    for (const PaletteInputAction& action : paletteInputActions())
      items.push_back(makeInputItem(input, action));
  for (const FunctionDef& def : functions()) items.push_back(functionItem(def, labels));
  for (PaletteItem& item : buildWindowItems()) items.push_back(std::move(item));
  for (PaletteItem& item : presetItems()) items.push_back(std::move(item));
  return items;
}

}  // namespace brv
