/*
 * Turns a shortcut file into a new entry of importedTemplates() and a shortcut list back into JSON
 * text. importShortcutFile takes a registered format when one matches the path, else the JSON
 * route. Both routes drop the rows whose Value is refused, settle a free name and append as their
 * last step, so an exception on the way leaves no half-made template. What is appended is a
 * builder that hands out the rows under new ids at each call.
 */
#include "control/editors/shortcut_files.h"
#include "state/json_reader.h"

#include <QFileInfo>
#include <QStringList>
#include <stdexcept>

#include "app/registries/settings_formats.h"
#include "app/safe_path.h"
#include "engine/catalog/function_catalog.h"
#include "state/defaults.h"
#include "state/json_map.h"

namespace brv {

namespace {

const char* const kNoShortcuts = "No shortcuts found in file";

// Name fragments of known controllers, tried in order.
const struct {
  // Found anywhere in the name, whatever its case, so a fragment that contains another has to come
  // first: "XKE-64 v3" stands before "XKE-64", which would otherwise claim its names.
  const char* fragment;
  const char* kind;
} kNameKinds[] = {{"LaunchControl", "LaunchControlXL"},
                  {"APC40", "AKAI APC40 MKII"},
                  {"APC Mini", "AKAI APC Mini"},
                  {"Shuttle", "ShuttlePro v2"},
                  {"XBOX", "Joystick / XBOX Controller"},
                  {"Joystick", "Joystick / XBOX Controller"},
                  {"X-keys Video", "X-keys Video Switcher Kit"},
                  {"XKE-64 v3", "X-keys XKE-64 Replay v3"},
                  {"XKE-64", "X-keys XKE-64 Replay"},
                  {"Stream Deck", "Stream Deck 15"}};

// Works on its own copy, so the list kept by a template's builder is not altered.
std::vector<Shortcut> withFreshIds(std::vector<Shortcut> shortcuts) {
  for (Shortcut& s : shortcuts) s.id = uid();
  return shortcuts;
}

// A shortcut read from a file: key "None" until the file says otherwise.
Shortcut readShortcut(const json& item) {
  Shortcut s;
  s.key = "None";
  from_json(item, s);
  // Set after from_json, so no id taken from the file survives.
  s.id = uid();
  return s;
}

// The line naming the file's shortcut `number` when its function would
// refuse its Value when the key is pressed ("Shortcut 3 (F1): SetCountdown:
// ..."); empty when it takes it.
QString refusalLine(std::size_t number, const Shortcut& s) {
  const std::string why = storedValueRefusal(s.fn, s.value);
  if (why.empty()) return {};
  // The three texts go in through one arg() call: a "%3" inside a key or a message is then left as
  // text and not filled in.
  return QString("Shortcut %1 (%2): %3: %4")
      .arg(number)
      .arg(QString::fromStdString(s.key), QString::fromStdString(s.fn),
           QString::fromStdString(why));
}

// Numbers follow the place in the incoming list, from 1: with the second of four rows refused, the
// line says "Shortcut 2" and rows 1, 3 and 4 are kept in order. With a null `refused` the row is
// dropped without a line.
std::vector<Shortcut> withoutRefusedValues(std::vector<Shortcut> shortcuts, QStringList* refused) {
  std::vector<Shortcut> kept;
  kept.reserve(shortcuts.size());
  for (std::size_t i = 0; i < shortcuts.size(); ++i) {
    const QString line = refusalLine(i + 1, shortcuts[i]);
    if (line.isEmpty())
      kept.push_back(std::move(shortcuts[i]));
    else if (refused)
      *refused << line;
  }
  return kept;
}

// Does not check the name; both callers pass it through uniqueTemplateName first.
void appendTemplate(QString name, QString kind, std::function<std::vector<Shortcut>()> build) {
  importedTemplates().push_back({std::move(name), std::move(kind), std::move(build)});
}

QString importRegistered(const ShortcutFormat& format, const QString& path, QStringList* refused) {
  QString nameOut;
  std::vector<Shortcut> shortcuts = format.importer(path, &nameOut);
  if (shortcuts.empty()) throw std::runtime_error(kNoShortcuts);
  shortcuts = withoutRefusedValues(std::move(shortcuts), refused);
  // Reached when the importer found rows but each was refused; their lines are in `refused` by
  // then.
  if (shortcuts.empty()) throw std::runtime_error(kNoShortcuts);
  const QString name =
      uniqueTemplateName(nameOut.isEmpty() ? QFileInfo(path).completeBaseName() : nameOut);
  const QString kind = importedTemplateKind(name, shortcuts);
  appendTemplate(name, kind, [shortcuts] { return withFreshIds(shortcuts); });
  return name;
}

QString importJson(const QString& path, QStringList* refused) {
  QString reason;
  const auto bytes = readRegularFile(path, kMaxShortcutFileBytes, &reason);
  if (!bytes) throw std::runtime_error(reason.toStdString());
  json root;
  std::string error;
  if (!brv::readJson(bytes->toStdString(), root, &error)) throw std::runtime_error(error);
  if (!root.is_array() && !root.is_object())
    throw std::runtime_error("the file holds neither a list nor an object");
  // A bare array is the list itself. An object without "shortcuts" yields an empty array here and
  // so ends in the kNoShortcuts error below.
  json list = root.is_array() ? root : root.value("shortcuts", json::array());
  if (!list.is_array() || list.empty()) throw std::runtime_error(kNoShortcuts);
  QString name = QFileInfo(path).completeBaseName();
  QString kind = "Keyboard";
  if (root.is_object()) {
    if (const auto it = root.find("name"); it != root.end() && it->is_string())
      name = QString::fromStdString(it->get<std::string>());
    if (const auto it = root.find("display"); it != root.end() && it->is_string()) {
      const QString display = QString::fromStdString(it->get<std::string>());
      // A display text that is not in the list leaves the kind at "Keyboard".
      if (templateDisplayKinds().contains(display)) kind = display;
    }
  }
  // Rows are read again at each use, with fresh ids; the refused ones are
  // left out of the file's list here.
  json taken = json::array();
  for (std::size_t i = 0; i < list.size(); ++i) {
    const QString line = refusalLine(i + 1, readShortcut(list[i]));
    if (line.isEmpty())
      taken.push_back(std::move(list[i]));
    else if (refused)
      *refused << line;
  }
  if (taken.empty()) throw std::runtime_error(kNoShortcuts);
  name = uniqueTemplateName(name);
  // Shared and const because shortcutTemplates() copies the templates at each call: the copies of
  // the builder then point to one set of rows.
  auto rows = std::make_shared<const json>(std::move(taken));
  appendTemplate(name, kind, [rows] {
    std::vector<Shortcut> shortcuts;
    shortcuts.reserve(rows->size());
    for (const json& item : *rows) shortcuts.push_back(readShortcut(item));
    return shortcuts;
  });
  return name;
}

}  // namespace

// Compares exactly, case included, against one snapshot of the catalogue. "Current" is part of it,
// so a file of that name becomes "Current (2)".
QString uniqueTemplateName(const QString& name) {
  const std::vector<ShortcutTemplate> catalogue = shortcutTemplates();
  auto taken = [&catalogue](const QString& candidate) {
    for (const ShortcutTemplate& t : catalogue)
      if (t.name == candidate) return true;
    return false;
  };
  QString candidate = name;
  for (int n = 2; taken(candidate); ++n) candidate = QString("%1 (%2)").arg(name).arg(n);
  return candidate;
}

QString importedTemplateKind(const QString& name, const std::vector<Shortcut>& shortcuts) {
  for (const auto& row : kNameKinds)
    if (name.contains(QLatin1String(row.fragment), Qt::CaseInsensitive)) return row.kind;
  // The key "MIDIControlChange" counts only if some row has a MIDI binding; one such row among
  // many notes is then enough for "MIDI ControlChange".
  bool anyMidi = false, anyController = false;
  for (const Shortcut& s : shortcuts) {
    anyMidi |= s.midi.has_value();
    anyController |= s.key == "MIDIControlChange";
  }
  if (!anyMidi) return "Keyboard";
  return anyController ? "MIDI ControlChange" : "X-keys / MIDI Note";
}

QString importShortcutFile(const QString& path, QStringList* refused) {
  if (const ShortcutFormat* format = shortcutFormatFor(path))
    return importRegistered(*format, path, refused);
  return importJson(path, refused);
}

// importJson reads back "name", "display" and "shortcuts"; it does not look at "format".
QByteArray shortcutFileText(const QString& name, const QString& display,
                            const std::vector<Shortcut>& shortcuts) {
  json doc = json::object();
  doc["display"] = display.toStdString();
  doc["format"] = "Brivane-shortcuts";
  doc["name"] = name.toStdString();
  json list = json::array();
  for (const Shortcut& s : shortcuts) {
    json item;
    to_json(item, s);
    list.push_back(std::move(item));
  }
  doc["shortcuts"] = std::move(list);
  return QByteArray::fromStdString(dumpJson(doc, 2));
}

// Spaces around the name and its case are ignored. "SendKeys" has to match whole, "Script" just as
// a beginning.
bool runsScriptOrKeys(const Shortcut& shortcut) {
  const QString fn = QString::fromStdString(shortcut.fn).trimmed();
  return fn.compare(QLatin1String("SendKeys"), Qt::CaseInsensitive) == 0 ||
         fn.startsWith(QLatin1String("Script"), Qt::CaseInsensitive);
}

}  // namespace brv
