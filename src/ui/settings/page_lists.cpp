// The Shortcuts, Activators and Scripting pages: the lists of the settings
// that these pages change straight in the store (enable, remove, import);
// adding and editing open the editors of those features.
#include "state/json_reader.h"
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QTableWidget>
#include <QVBoxLayout>
#include <memory>

#include "app/paths.h"
#include "app/registries/settings_formats.h"
#include "app/registries/ui_catalog.h"
#include "app/safe_path.h"
#include "app/settings_file.h"
#include "app/store.h"
#include "state/vocab/shortcut_label.h"
#include "ui/kit/modal.h"
#include "ui/kit/toast.h"
#include "ui/kit/window_registry.h"
#include "ui/settings/page_helpers.h"
#include "ui/settings/settings_window.h"

namespace brv {

namespace {

// The key as the palette and the editor write it: "Ctrl+Shift+K" whatever
// order the modifiers were stored in.
QString joinedKey(const Shortcut& s) {
  // A MIDI binding wins over a stored key. Channel 1 and note 36 read as "MIDI", the type, then "1
  // 36".
  if (s.midi)
    return QString("MIDI %1 %2 %3")
        .arg(QString::fromStdString(s.midi->type))
        .arg(s.midi->channel)
        .arg(s.midi->note);
  return shortcutLabel(s.modifiers, QString::fromStdString(s.key), QStringLiteral("+"));
}

// Starts with no rows; the page's refresher fills them. Single row selection gives the buttons one
// row to act on through currentRow.
QTableWidget* newTable(const QStringList& headings) {
  auto* table = new QTableWidget(0, static_cast<int>(headings.size()));
  table->setHorizontalHeaderLabels(headings);
  table->setSelectionBehavior(QAbstractItemView::SelectRows);
  table->setSelectionMode(QAbstractItemView::SingleSelection);
  // Stops typing in the cells. A check box still reacts to clicks, since that depends on the
  // item's own flags and not on the edit triggers.
  table->setEditTriggers(QAbstractItemView::NoEditTriggers);
  table->verticalHeader()->setVisible(false);
  table->horizontalHeader()->setStretchLastSection(true);
  table->setMinimumHeight(360);
  return table;
}

// The new item has no owner until setItem hands it to a table.
QTableWidgetItem* cell(const std::string& text) {
  return new QTableWidgetItem(QString::fromStdString(text));
}

// Opens an editor through its slot, or its window id (which tells that the
// editor is not there yet).
void openEditor(const std::function<void(const std::string&)>& slot, const QString& windowId,
                const std::string& id) {
  // An empty id asks the editor for a new entry, as the Add buttons do; the Edit buttons pass the
  // id of the selected entry.
  if (slot)
    slot(id);
  else
    openDialogByName(windowId);
}

// The Find Control dialog through its slot; `found` gets the control once
// the dialog closed with one.
void findControl(bool midiOnly, CapturedControlCallback found) {
  // Without a registered dialog nothing opens and `found` is dropped uncalled, so callers must not
  // count on being called back.
  if (const auto& open = UiCatalog::openFindControl()) open(midiOnly, std::move(found));
}

void midiDevices() {
  if (const auto& open = UiCatalog::openMidiDevices())
    open();
  else
    openDialogByName("midiDevices");
}

// Selects a row the Find Control dialog named, or says that none is bound.
void selectFound(QTableWidget* table, int row, const QString& none) {
  // A negative row is the answer for "no match". Other values index the shown list, which works as
  // a table row because the refreshers lay out entry r in row r.
  if (row < 0) {
    showToast(none, 2500, table);
    return;
  }
  table->selectRow(row);
  table->scrollToItem(table->item(row, 0));
  table->setFocus();
}

// A JSON file holding a list, or an object holding it under `key`.
std::optional<json> readListFile(const QString& path, const char* key, QString* error) {
  // Each path that returns nullopt fills `error` first, so callers can show it without a test. An
  // empty array is a valid result and not an error.
  QString reason;
  // The limit for settings files applies here too, so an oversized file is turned down before it
  // is parsed.
  const auto bytes = readRegularFile(path, kMaxSettingsBytes, &reason);
  if (!bytes) {
    *error = reason;
    return std::nullopt;
  }
  json doc;
  std::string parseError;
  if (!brv::readJson(bytes->toStdString(), doc, &parseError)) {
    *error = QString::fromStdString(parseError);
    return std::nullopt;
  }
  // Both [ ... ] and { "shortcuts": [ ... ] } are accepted when the key is "shortcuts". An object
  // without the key stays an object and fails the array test below.
  if (doc.is_object() && doc.contains(key)) doc = doc[key];
  if (!doc.is_array()) {
    *error = QString("the file holds no %1").arg(key);
    return std::nullopt;
  }
  return doc;
}

// Converts the items in file order through the from_json overload for T, so a type needs such an
// overload and a default constructor to be read here.
template <class T>
std::vector<T> readList(const json& array) {
  std::vector<T> out;
  for (const json& item : array) {
    // Declared inside the loop so that a field one item leaves out can't keep the value of the
    // item before it.
    T value;
    from_json(item, value);
    out.push_back(value);
  }
  return out;
}

}  // namespace

// The table is a view of shownShortcuts(): the refresher fills it and the handlers change the list
// through editShortcuts, not by editing rows themselves. Row r stands for entry r, so sorting or
// filtering the table would make the buttons act on the wrong entries.
QWidget* SettingsWindow::buildShortcuts() {
  auto [widget, page] = settingsPage();
  settingsSection(page, "Shortcuts");
  QTableWidget* table = newTable({"On", "Key", "Function", "Input", "Value"});
  table->setObjectName("shortcutsTable");
  page->addWidget(table);
  // Remembers the list last drawn. The optional starts empty so that the first run counts as a
  // change even when there are no shortcuts. It is shared because the refresher is copied, once
  // into refreshers and once into the connection below, and both copies must see the same memory.
  auto shown = std::make_shared<std::optional<std::vector<Shortcut>>>();
  refreshers.push_back([this, table, shown] {
    const std::vector<Shortcut>& list = shownShortcuts();
    // An unchanged list leaves the rows alone. This relies on the == of Shortcut: a field it left
    // out could change without the table showing it.
    if (*shown && **shown == list) return;
    *shown = list;
    // Filling cells emits itemChanged, and the handler below would take that for a click and write
    // the list back while it is being drawn. The blocker ends with this scope, after the last row.
    const QSignalBlocker blocker(table);
    // Drops surplus rows and adds missing ones. Items in the rows that stay are replaced by
    // setItem, which deletes the old ones.
    table->setRowCount(static_cast<int>(list.size()));
    for (int r = 0; r < static_cast<int>(list.size()); ++r) {
      const Shortcut& s = list[static_cast<std::size_t>(r)];
      auto* on = new QTableWidgetItem;
      // Leaves out the editable flag: the item can be ticked and selected but not typed in.
      on->setFlags(Qt::ItemIsUserCheckable | Qt::ItemIsEnabled | Qt::ItemIsSelectable);
      // The stored flag is the reverse of the column: disabled = true shows an empty box under
      // "On".
      on->setCheckState(s.disabled ? Qt::Unchecked : Qt::Checked);
      table->setItem(r, 0, on);
      table->setItem(r, 1, new QTableWidgetItem(joinedKey(s)));
      // One a remote caller brought in says so: it runs as that caller's call.
      QTableWidgetItem* fn = cell(s.origin.remote() ? "\u26A0 " + s.fn : s.fn);
      // The tooltip comes from the origin's label and is set under the same test as the warning
      // sign, so the two appear together.
      if (s.origin.remote()) fn->setToolTip("Came " + QString::fromStdString(s.origin.label()));
      table->setItem(r, 2, fn);
      table->setItem(r, 3, cell(s.input));
      table->setItem(r, 4, cell(s.value));
    }
  });
  // What another window adds to the stored list (an editor's OK) shows at
  // once, not the next time Settings opens.
  connect(&Store::get(), &Store::settingsChanged, table, refreshers.back());
  connect(table, &QTableWidget::itemChanged, this, [this](QTableWidgetItem* item) {
    // The check box lives in column 0. Changes to other columns are only display text and must not
    // touch the stored flag.
    if (item->column() != 0) return;
    const auto row = static_cast<std::size_t>(item->row());
    // The row and the state are copied out as plain values before the edit, because a refill of
    // the table deletes the item that was clicked.
    const bool disabled = item->checkState() != Qt::Checked;
    editShortcuts([row, disabled](std::vector<Shortcut>& list) {
      // The row is checked against the list handed to the edit, not against the table, which may
      // show an older and longer list.
      if (row < list.size()) list[row].disabled = disabled;
    });
  });
  // Gives a copy of the id, so it stays valid when the list changes afterwards. currentRow is -1
  // when nothing is current, which yields nullopt.
  auto selectedId = [this, table]() -> std::optional<std::string> {
    const int row = table->currentRow();
    const auto& list = shownShortcuts();
    if (row < 0 || row >= static_cast<int>(list.size())) return std::nullopt;
    return list[static_cast<std::size_t>(row)].id;
  };
  auto* buttons = new QHBoxLayout;
  auto* add = new QPushButton("Add");
  auto* edit = new QPushButton("Edit");
  auto* remove = new QPushButton("Remove");
  auto* import = new QPushButton("Import");
  auto* templates = new QPushButton("Templates");
  auto* find = new QPushButton("Find Control");
  auto* devices = new QPushButton("MIDI Devices");
  auto* makeLocal = new QPushButton("Make Local");
  makeLocal->setObjectName("shortcutMakeLocal");
  makeLocal->setToolTip(
      "The shortcuts marked \u26A0 came from a remote caller and run as that caller's calls "
      "would. Make Local lets the selected one run as yours.");
  for (QPushButton* b : {add, edit, remove, import, templates, find, devices, makeLocal})
    buttons->addWidget(b);
  buttons->addStretch();
  page->addLayout(buttons);
  // Changes only the origin of the selected entry; its key, function and disabled flag stay as
  // they are.
  connect(makeLocal, &QPushButton::clicked, this, [this, table] {
    const int row = table->currentRow();
    if (row < 0) return;
    editShortcuts([row](std::vector<Shortcut>& list) {
      if (row < static_cast<int>(list.size()))
        list[static_cast<std::size_t>(row)].origin = CallOrigin::Local;
    });
  });
  connect(find, &QPushButton::clicked, this, [this, table] {
    // The dialog reports back later, when the page may already be gone. The QPointer turns null
    // once the table is destroyed, and it is tested before `this` or the table is used.
    QPointer<QTableWidget> shown(table);
    findControl(false, [this, shown](const std::string& key, const std::vector<std::string>& modifiers,
                                     const CapturedMidi* event) {
      if (!shown) return;
      std::optional<ShortcutMidi> midi;
      // A keyboard control comes without an event, and the search then gets a null pointer. For
      // MIDI the fields are copied into a local value that lives through the search.
      if (event) midi = ShortcutMidi{event->channel, event->note, event->type};
      selectFound(shown, shortcutForControl(shownShortcuts(), key, modifiers, midi ? &*midi : nullptr),
                  "No shortcut uses this control");
    });
  });
  connect(devices, &QPushButton::clicked, this, [] { midiDevices(); });
  connect(add, &QPushButton::clicked, this, [] {
    openEditor(UiCatalog::openShortcutEditor(), "shortcutEditor", std::string());
  });
  connect(templates, &QPushButton::clicked, this, [] {
    // Doesn't go through openEditor, since this slot takes no id.
    if (const auto& open = UiCatalog::openShortcutTemplates())
      open();
    else
      openDialogByName("shortcutTemplates");
  });
  connect(edit, &QPushButton::clicked, this, [selectedId] {
    // Nothing opens without a selection. Passing an empty id instead would ask for a new shortcut,
    // as Add does.
    if (const auto id = selectedId())
      openEditor(UiCatalog::openShortcutEditor(), "shortcutEditor", *id);
  });
  connect(remove, &QPushButton::clicked, this, [this, table] {
    const int row = table->currentRow();
    if (row < 0) return;
    // Removes by position, so with rows 0, 1 and 2 and row 1 selected the former row 2 moves up to
    // 1. The bounds test keeps erase away from an iterator past the end.
    editShortcuts([row](std::vector<Shortcut>& list) {
      if (row < static_cast<int>(list.size())) list.erase(list.begin() + row);
    });
  });
  // Runs in a fixed order: choose and read the file, settle replace or add, try the result with
  // listsRefusal, and only then edit the list. Each failure before the edit returns with the
  // current shortcuts untouched.
  connect(import, &QPushButton::clicked, this, [this] {
    const QString path = chooseOpenFile(this, "Import Shortcuts", Paths::documents(),
                                        shortcutFileFilter("Brivane Shortcuts (*.json)"));
    // An empty path means that the file dialog was cancelled, so no message is shown.
    if (path.isEmpty()) return;
    std::vector<Shortcut> imported;
    // A registered format that claims the path does its own reading and reports failure by
    // throwing; other files are read as a JSON list. The name the importer fills in isn't used
    // here.
    if (const ShortcutFormat* format = shortcutFormatFor(path)) {
      try {
        QString name;
        imported = format->importer(path, &name);
      } catch (const std::exception& e) {
        showError("Unable to import shortcuts: " + QString::fromUtf8(e.what()));
        return;
      }
    } else {
      QString error;
      const auto list = readListFile(path, "shortcuts", &error);
      if (!list) {
        showError("Unable to import shortcuts: " + error);
        return;
      }
      imported = readList<Shortcut>(*list);
    }
    // Stands before the replace question, so a file without entries can't lead to clearing the
    // existing list.
    if (imported.empty()) {
      showError("The selected file does not contain shortcuts.");
      return;
    }
    // With no shortcuts yet the question is skipped and replace is true. With 3 existing and 2
    // imported, Yes leaves 2 and No leaves 5, the imported ones last.
    const bool replace =
        shownShortcuts().empty() ||
        askYesNo("Replace the existing shortcuts? No adds the imported ones to them.", "Brivane");
    // Tries the change on an AppSettings and gets a reason back if it is refused. This lambda and
    // the one passed to editShortcuts below must make the same change, or the lists that were
    // checked are not the lists that get stored.
    if (const auto refusal = listsRefusal([&imported, replace](AppSettings& s) {
          if (replace) s.shortcuts.clear();
          s.shortcuts.insert(s.shortcuts.end(), imported.begin(), imported.end());
        })) {
      showError("Unable to import shortcuts: " + QString::fromStdString(*refusal));
      return;
    }
    const auto count = imported.size();
    // The imported list is captured by reference, which holds only while this handler is running;
    // an edit put off until later would need its own copy.
    editShortcuts([&imported, replace](std::vector<Shortcut>& list) {
      if (replace) list.clear();
      list.insert(list.end(), imported.begin(), imported.end());
    });
    showToast(QString("%1 shortcut(s) imported").arg(count), 2500);
  });
  return widget;
}

// Follows the same pattern as the shortcuts table, but has no check boxes and no itemChanged
// handler, so the refill needs no signal blocker. Adding a cell that can be changed by hand would
// need both.
QWidget* SettingsWindow::buildActivators() {
  auto [widget, page] = settingsPage();
  settingsSection(page, "Activators");
  QTableWidget* table = newTable({"Event", "Input", "Control", "Channel", "Notes", "Device"});
  table->setObjectName("activatorsTable");
  page->addWidget(table);
  // Starts empty so that the first refresh draws even an empty list, and is shared by the two
  // copies of the refresher.
  auto shown = std::make_shared<std::optional<std::vector<Activator>>>();
  refreshers.push_back([this, table, shown] {
    const std::vector<Activator>& list = shownActivators();
    if (*shown && **shown == list) return;
    *shown = list;
    table->setRowCount(static_cast<int>(list.size()));
    for (int r = 0; r < static_cast<int>(list.size()); ++r) {
      const Activator& a = list[static_cast<std::size_t>(r)];
      // One a remote caller brought in says so.
      QTableWidgetItem* event = cell(a.origin.remote() ? "\u26A0 " + a.event : a.event);
      // The mark and tooltip sit on the first column here, the event, because an activator's row
      // begins with it.
      if (a.origin.remote()) event->setToolTip("Came " + QString::fromStdString(a.origin.label()));
      table->setItem(r, 0, event);
      table->setItem(r, 1, cell(a.input));
      table->setItem(r, 2, cell(a.control));
      table->setItem(r, 3, new QTableWidgetItem(QString::number(a.channel)));
      // Shows the stored bounds as they are: 36 to 40 reads "36-40", and a single note reads
      // "36-36".
      table->setItem(r, 4, new QTableWidgetItem(QString("%1-%2").arg(a.noteFrom).arg(a.noteTo)));
      table->setItem(r, 5, cell(a.device));
    }
  });
  // What another window adds to the stored list (an editor's OK) shows at
  // once, not the next time Settings opens.
  connect(&Store::get(), &Store::settingsChanged, table, refreshers.back());
  auto* buttons = new QHBoxLayout;
  auto* add = new QPushButton("Add");
  auto* edit = new QPushButton("Edit");
  auto* remove = new QPushButton("Remove");
  auto* import = new QPushButton("Import");
  auto* find = new QPushButton("Find Control");
  auto* devices = new QPushButton("MIDI Devices");
  auto* makeLocal = new QPushButton("Make Local");
  makeLocal->setObjectName("activatorMakeLocal");
  makeLocal->setToolTip(
      "The activators marked \u26A0 came from a remote caller. Make Local makes the selected "
      "one yours.");
  for (QPushButton* b : {add, edit, remove, import, find, devices, makeLocal})
    buttons->addWidget(b);
  buttons->addStretch();
  page->addLayout(buttons);
  connect(makeLocal, &QPushButton::clicked, this, [this, table] {
    const int row = table->currentRow();
    if (row < 0) return;
    // The edit gets the row number and not a reference to the entry, and looks the entry up in the
    // list it is handed.
    editActivators([row](std::vector<Activator>& list) {
      if (row < static_cast<int>(list.size()))
        list[static_cast<std::size_t>(row)].origin = CallOrigin::Local;
    });
  });
  connect(add, &QPushButton::clicked, this, [] {
    openEditor(UiCatalog::openActivatorEditor(), "activatorEditor", std::string());
  });
  connect(find, &QPushButton::clicked, this, [this, table] {
    QPointer<QTableWidget> shown(table);
    // The dialog is opened for MIDI only, so key and modifiers go unnamed. A report without an
    // event has nothing to search for and is dropped without a message.
    findControl(true, [this, shown](const std::string&, const std::vector<std::string>&,
                                    const CapturedMidi* event) {
      if (!shown || !event) return;
      selectFound(shown,
                  activatorForControl(shownActivators(), ShortcutMidi{event->channel, event->note, event->type}),
                  "No activator uses this control");
    });
  });
  connect(devices, &QPushButton::clicked, this, [] { midiDevices(); });
  connect(edit, &QPushButton::clicked, this, [this, table] {
    const int row = table->currentRow();
    // The list may have become shorter than the row last selected, so the row is tested against it
    // before its id is read.
    const auto& list = shownActivators();
    if (row < 0 || row >= static_cast<int>(list.size())) return;
    openEditor(UiCatalog::openActivatorEditor(), "activatorEditor",
               list[static_cast<std::size_t>(row)].id);
  });
  connect(remove, &QPushButton::clicked, this, [this, table] {
    const int row = table->currentRow();
    if (row < 0) return;
    // Bounds are tested inside the edit, where the list that is about to lose the entry is known.
    editActivators([row](std::vector<Activator>& list) {
      if (row < static_cast<int>(list.size())) list.erase(list.begin() + row);
    });
  });
  // Imported activators are added behind the existing ones; unlike the shortcuts import there is
  // no choice to replace. The same file imported twice is appended twice by this code.
  connect(import, &QPushButton::clicked, this, [this] {
    const QString path =
        chooseOpenFile(this, "Import Activators", Paths::documents(), "JSON (*.json)");
    if (path.isEmpty()) return;
    QString error;
    const auto list = readListFile(path, "activators", &error);
    if (!list) {
      showError("Unable to import activators: " + error);
      return;
    }
    std::vector<Activator> imported = readList<Activator>(*list);
    // Checked with the imported entries already appended, so existing and new ones are judged
    // together. On refusal the handler returns before the edit.
    if (const auto refusal = listsRefusal([&imported](AppSettings& s) {
          s.activators.insert(s.activators.end(), imported.begin(), imported.end());
        })) {
      showError("Unable to import activators: " + QString::fromStdString(*refusal));
      return;
    }
    editActivators([&imported](std::vector<Activator>& current) {
      current.insert(current.end(), imported.begin(), imported.end());
    });
  });
  return widget;
}

// Fills three columns from shownScripts() and sends changes through editScripts. As on the other
// list pages, the row number is the link between the table and the list, so both must keep the
// same order.
QWidget* SettingsWindow::buildScripting() {
  auto [widget, page] = settingsPage();
  settingsSection(page, "Scripts");
  QTableWidget* table = newTable({"Name", "Language", "Local"});
  table->setObjectName("scriptsTable");
  page->addWidget(table);
  auto shown = std::make_shared<std::optional<std::vector<Script>>>();
  refreshers.push_back([this, table, shown] {
    const std::vector<Script>& list = shownScripts();
    // Comparing whole lists spares a rebuild on refreshes that were caused by other settings.
    if (*shown && **shown == list) return;
    *shown = list;
    table->setRowCount(static_cast<int>(list.size()));
    for (int r = 0; r < static_cast<int>(list.size()); ++r) {
      const Script& s = list[static_cast<std::size_t>(r)];
      // One a remote caller brought in says so: its calls run as that caller's.
      QTableWidgetItem* name = cell(s.origin.remote() ? "\u26A0 " + s.name : s.name);
      if (s.origin.remote()) name->setToolTip("Came " + QString::fromStdString(s.origin.label()));
      table->setItem(r, 0, name);
      // Searching backwards from position 0 can match only at the very start, so this is a prefix
      // test. Code that begins with "// js" is shown as JavaScript; with a space or an empty line
      // before it, it is shown as VB.NET.
      const bool js = s.code.rfind("// js", 0) == 0;
      table->setItem(r, 1, new QTableWidgetItem(js ? "JavaScript" : "VB.NET"));
      // This is the script's own `local` flag. The Make Local button changes `origin` instead, so
      // it leaves this column as it is and affects the mark in the first one.
      table->setItem(r, 2, new QTableWidgetItem(s.local ? "Yes" : "No"));
    }
  });
  // What another window adds to the stored list (an editor's OK) shows at
  // once, not the next time Settings opens.
  connect(&Store::get(), &Store::settingsChanged, table, refreshers.back());
  auto* buttons = new QHBoxLayout;
  auto* add = new QPushButton("Add");
  auto* edit = new QPushButton("Edit");
  auto* remove = new QPushButton("Remove");
  auto* import = new QPushButton("Import");
  auto* makeLocal = new QPushButton("Make Local");
  makeLocal->setObjectName("scriptMakeLocal");
  makeLocal->setToolTip(
      "The scripts marked \u26A0 came from a remote caller and their calls run as that caller's "
      "would. Make Local lets the selected one run as yours.");
  for (QPushButton* b : {add, edit, remove, import, makeLocal}) buttons->addWidget(b);
  buttons->addStretch();
  page->addLayout(buttons);
  connect(makeLocal, &QPushButton::clicked, this, [this, table] {
    const int row = table->currentRow();
    if (row < 0) return;
    // Writes `origin` and nothing else; the script's code and its `local` flag are left alone.
    editScripts([row](std::vector<Script>& list) {
      if (row < static_cast<int>(list.size()))
        list[static_cast<std::size_t>(row)].origin = CallOrigin::Local;
    });
  });
  connect(add, &QPushButton::clicked, this,
          [] { openEditor(UiCatalog::openScriptEditor(), "scriptEditor", std::string()); });
  connect(edit, &QPushButton::clicked, this, [this, table] {
    const int row = table->currentRow();
    const auto& list = shownScripts();
    // Covers both no selection (-1) and a row beyond the end, so the editor isn't opened with an
    // empty id, which would mean a new script.
    if (row < 0 || row >= static_cast<int>(list.size())) return;
    openEditor(UiCatalog::openScriptEditor(), "scriptEditor",
               list[static_cast<std::size_t>(row)].id);
  });
  connect(remove, &QPushButton::clicked, this, [this, table] {
    const int row = table->currentRow();
    if (row < 0) return;
    // The captured row is a plain number, so the edit doesn't depend on table items that a refill
    // may delete.
    editScripts([row](std::vector<Script>& list) {
      if (row < static_cast<int>(list.size())) list.erase(list.begin() + row);
    });
  });
  connect(import, &QPushButton::clicked, this, [this] {
    const QString path = chooseOpenFile(this, "Import Scripts", Paths::documents(), "JSON (*.json)");
    if (path.isEmpty()) return;
    QString error;
    const auto list = readListFile(path, "scripts", &error);
    if (!list) {
      showError("Unable to import scripts: " + error);
      return;
    }
    // Converted in full before the check and the edit, so the stored list isn't touched while
    // items are still being read.
    std::vector<Script> imported = readList<Script>(*list);
    // The append here mirrors the one in editScripts below; change them together.
    if (const auto refusal = listsRefusal([&imported](AppSettings& s) {
          s.scripts.insert(s.scripts.end(), imported.begin(), imported.end());
        })) {
      showError("Unable to import scripts: " + QString::fromStdString(*refusal));
      return;
    }
    editScripts([&imported](std::vector<Script>& current) {
      current.insert(current.end(), imported.begin(), imported.end());
    });
  });
  return widget;
}

}  // namespace brv
