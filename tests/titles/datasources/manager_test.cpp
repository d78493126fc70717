// The Data Sources window, the editor dialog and the exchange file, driven
// like an operator would: menus, dialogs and questions are answered through
// the modal answerer.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QSpinBox>
#include <QTabBar>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTimer>

#include "titles/datasources/ui/data_source_editor.h"
#include "titles/datasources/data_source_records.h"
#include "titles/datasources/data_sources.h"
#include "titles/datasources/ui/data_sources_window.h"
#include "titles/datasources/datasources_module.h"
#include "titles/datasources/table_shaping.h"
#include "engine/function_fixture.h"
#include "engine/module.h"
#include "engine/sources/source_registry.h"
#include "test_support.h"
#include "ui/ui_kit_support.h"

namespace brv::datasources {
namespace manager_checks {

using test::ModalAnswers;
using test::press;

DataSource record(const std::string& id, const std::string& name, const std::string& type = "Excel/CSV") {
  DataSource s;
  s.id = id;
  s.name = name;
  s.type = type;
  s.updateMs = 0;
  return s;
}

DataTable table(const std::string& name, std::vector<std::string> columns, Rows rows) {
  return DataTable{name, std::move(columns), std::move(rows)};
}

// Fills the line edits of an editor dialog in order (an empty optional
// leaves one as it is).
ModalAnswers::Step typeThen(std::vector<std::optional<QString>> texts, const QString& button) {
  return test::then(
      [texts](QWidget& modal) {
        const auto edits = modal.findChildren<QLineEdit*>();
        for (size_t i = 0; i < texts.size() && i < static_cast<size_t>(edits.size()); ++i)
          if (texts[i]) edits[i]->setText(*texts[i]);
      },
      button);
}

TEST(DataSourceRecords, NewRecordsPerTypeAndFreeNames) {
  std::vector<DataSource> existing{record("a", "rss"), record("b", "RSS 2"), record("c", "XML 2")};
  struct Case {
    std::string type, name;
    json options;
    double updateMs;
  } cases[] = {
      {"RSS", "RSS 3", json::object(), 30000},
      {"Google Sheets", "Google Sheets", json::object(), 30000},
      {"Excel/CSV", "Excel/CSV", {{"delimiter", ","}, {"header", true}}, 1000},
      {"XML", "XML", {{"xpath", "/*/*"}}, 1000},
      {"JSON", "JSON", {{"path", ""}}, 1000},
      {"Text", "Text", json::object(), 1000},
  };
  for (const Case& c : cases) {
    const DataSource r = newDataSource(c.type, existing);
    EXPECT_EQ(r.name, c.name) << c.type;
    EXPECT_EQ(r.options, c.options) << c.type;
    EXPECT_EQ(r.updateMs, c.updateMs) << c.type;
    EXPECT_EQ(r.type, c.type);
    EXPECT_FALSE(r.loop);
    EXPECT_EQ(r.autoNextSeconds, 5);
    EXPECT_FALSE(r.id.empty());
  }
  EXPECT_NE(newDataSource("Text", {}).id, newDataSource("Text", {}).id);
}

TEST(DataSourceRecords, ExportAndImport) {
  DataSource a = record("a", "Teams");
  a.url = "/srv/teams.csv";
  a.options = {{"delimiter", ";"}, {"bind|t|Headline", "Name"}};
  a.tables = {table("t", {"Name"}, {{"Eagles"}})};
  a.selectedRow = 2;
  DataSource ocr = record("o", "Board", "ScoreboardOCR");
  const QByteArray file = exportDataSources({a, ocr});
  const json doc = json::parse(file.toStdString());
  EXPECT_EQ(doc["format"], "Brivane-datasources");
  EXPECT_EQ(doc["version"], BRV_VERSION);
  EXPECT_TRUE(doc["dataSources"][0]["tables"].empty());
  EXPECT_TRUE(file.startsWith("{\n  \"dataSources\": [\n"));  // sorted keys, two spaces

  // Into the same production: a copy with a new id, the same settings; the
  // scoreboard source is not an importable type.
  ImportResult again = importDataSources(file, {a, ocr});
  ASSERT_TRUE(again.error.isEmpty());
  ASSERT_EQ(again.added.size(), 1u);
  EXPECT_NE(again.added[0].id, "a");
  EXPECT_EQ(again.added[0].name, "Teams");
  EXPECT_EQ(again.added[0].options, a.options);
  EXPECT_EQ(again.added[0].selectedRow, 2);
  EXPECT_TRUE(again.added[0].tables.empty());

  // A bare array: missing names and options take the new-record values, the
  // second of two equal ids gets a fresh one, tables are dropped, options
  // that are no object read as {}.
  const QByteArray bare = R"([
    {"type": "XML", "id": "x", "tables": [{"name": "t", "columns": ["A"], "rows": [["1"]]}]},
    {"type": "XML", "id": "x", "name": "Second"},
    {"type": "RSS", "options": 5},
    {"type": "Nope"}, {"name": "no type"}, 7, {"type": "ScoreboardOCR"}
  ])";
  ImportResult list = importDataSources(bare, {record("e", "xml")});
  ASSERT_TRUE(list.error.isEmpty());
  ASSERT_EQ(list.added.size(), 3u);
  EXPECT_EQ(list.added[0].id, "x");
  EXPECT_EQ(list.added[0].name, "XML 2");
  EXPECT_EQ(list.added[0].options, json({{"xpath", "/*/*"}}));
  EXPECT_TRUE(list.added[0].tables.empty());
  EXPECT_NE(list.added[1].id, "x");
  EXPECT_EQ(list.added[1].name, "Second");
  EXPECT_EQ(list.added[2].options, json::object());
  EXPECT_EQ(list.added[2].updateMs, 30000);

  struct Bad {
    QByteArray text;
    bool error;
  } bad[] = {{"not json", true}, {R"({"dataSources": 3})", true}, {"{}", false}, {"[]", false}};
  for (const Bad& b : bad) {
    const ImportResult r = importDataSources(b.text, {});
    EXPECT_EQ(!r.error.isEmpty(), b.error) << b.text.toStdString();
    EXPECT_TRUE(r.added.empty());
  }
}

TEST(DataSourceRecords, EditorSaveKeepsBindingsAndClampsTables) {
  DataSource stored = record("s", "Old");
  stored.options = {{"delimiter", ","}, {"bind|t|Headline", "Name"}};
  stored.tables = {table("a", {}, {})};
  stored.selectedTable = 5;
  stored.selectedRow = 3;
  DataSource edited = record("s", "New");
  edited.url = "x.csv";
  edited.updateMs = 2000;
  edited.options = {{"delimiter", ";"}};
  edited.selectedRow = 9;

  DataSource failed = stored;
  mergeEditedSource(failed, edited, false, {});
  EXPECT_EQ(failed.name, "New");
  EXPECT_EQ(failed.options, json({{"delimiter", ";"}, {"bind|t|Headline", "Name"}}));
  EXPECT_EQ(failed.tables.size(), 1u);
  EXPECT_EQ(failed.selectedTable, 5);
  EXPECT_EQ(failed.selectedRow, 3);

  mergeEditedSource(stored, edited, true, {table("a", {}, {}), table("b", {}, {})});
  EXPECT_EQ(stored.tables.size(), 2u);
  EXPECT_EQ(stored.selectedTable, 1);
  EXPECT_EQ(stored.updateMs, 2000);
  EXPECT_EQ(stored.url, "x.csv");
}

class ManagerTest : public test::FunctionTest {
 protected:
  ManagerTest() {
    ModuleContext context{Store::get(), engine, sources};
    init(context);
    // Title fields named like columns, and one bound already.
    title().fields[3].name = "i1.Text";
    title().fields[1].name = ".x";
  }
  ~ManagerTest() override {
    // Deleting a window deletes the dialogs it owns, which are top-level
    // widgets of the list too: pick the windows first, then delete those
    // still alive.
    QList<QPointer<QWidget>> windows;
    for (QWidget* w : QApplication::topLevelWidgets())
      if (w->windowTitle() == "Data Sources") windows << w;
    for (const QPointer<QWidget>& w : windows) delete w.data();
    test::clearToasts();
    shutdown();
  }

  QWidget* open() {
    openDataSources();
    settle();
    for (QWidget* w : QApplication::topLevelWidgets())
      if (w->windowTitle() == "Data Sources" && w->isVisible()) return w;
    ADD_FAILURE() << "no window";
    return nullptr;
  }
  // Runs the store's pending change notice.
  void settle() {
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
  }
  template <class W>
  W* find(QWidget* window, const std::function<bool(W*)>& match = {}) {
    for (W* w : window->findChildren<W*>())
      if (w->isVisibleTo(window) && (!match || match(w))) return w;
    return nullptr;
  }
  QPushButton* button(QWidget* window, const QString& textOrTip) {
    return find<QPushButton>(window, [&](QPushButton* b) { return b->text() == textOrTip || b->toolTip() == textOrTip; });
  }
  QLabel* label(QWidget* window, const QString& start) {
    return find<QLabel>(window, [&](QLabel* l) { return l->text().startsWith(start); });
  }
  QString csv(const QString& name, const QByteArray& text) {
    const QString path = dir.filePath(name);
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(text);
    return path;
  }

  SourceRegistry sources;
  QTemporaryDir dir;
};

TEST_F(ManagerTest, EmptyWindowAddsSourcesThroughTheMenuAndEditor) {
  QWidget* window = open();
  ASSERT_TRUE(window);
  EXPECT_TRUE(label(window, "No Data Sources."));
  EXPECT_EQ(find<QTabBar>(window)->count(), 0);

  // The menu offers the seven types; Export and Remove All are disabled.
  QStringList entries;
  bool exportEnabled = true;
  {
    ModalAnswers answers({[&](QWidget& modal) {
      for (QAction* a : static_cast<QMenu&>(modal).actions()) {
        if (!a->isSeparator()) entries << a->text();
        if (a->text() == "Export") exportEnabled = a->isEnabled();
      }
      modal.close();
    }});
    button(window, "+  Add Data Source")->click();
  }
  EXPECT_EQ(entries.join(","), "Excel/CSV,Google Sheets,JSON,RSS,Text,XML,ZoomChat,Import,Export,Remove All");
  EXPECT_FALSE(exportEnabled);

  // A Text source without a location is saved without a question.
  {
    ModalAnswers answers({test::pick("Text"), typeThen({QString("  Notes  ")}, "OK")});
    button(window, "Add Data Source")->click();
    EXPECT_EQ(answers.count(), 2);
  }
  settle();
  ASSERT_EQ(production().dataSources.size(), 1u);
  EXPECT_EQ(production().dataSources[0].name, "Notes");
  EXPECT_TRUE(production().dataSources[0].tables.empty());
  EXPECT_EQ(find<QTableWidget>(window)->horizontalHeaderItem(0)->text(),
            "No file or URL specified. Click Settings to configure this Data Source.");

  // An Excel/CSV source loads its file on OK and is shown at once.
  const QString path = csv("teams.csv", "Name,Goals\nEagles,3\nBears\nLions,7\n");
  {
    ModalAnswers answers({test::pick("Excel/CSV"), typeThen({std::nullopt, path}, "OK")});
    button(window, "Add Data Source")->click();
  }
  settle();
  ASSERT_EQ(production().dataSources.size(), 2u);
  EXPECT_EQ(production().dataSources[1].name, "Excel/CSV");
  auto* tabs = find<QTabBar>(window);
  EXPECT_EQ(tabs->count(), 2);
  EXPECT_EQ(tabs->currentIndex(), 1);
  auto* grid = find<QTableWidget>(window);
  ASSERT_EQ(grid->rowCount(), 3);
  ASSERT_EQ(grid->columnCount(), 2);
  EXPECT_EQ(grid->item(1, 1)->text(), "");
  EXPECT_EQ(grid->item(2, 1)->text(), "7");
  EXPECT_TRUE(grid->selectionModel()->isRowSelected(0, {}));
  EXPECT_TRUE(label(window, "Row 1 of 3"));
  EXPECT_TRUE(label(window, QString("Excel/CSV \u00b7 ") + path));

  // Next Row and a click in the grid select rows.
  button(window, "Next Row")->click();
  settle();
  EXPECT_EQ(production().dataSources[1].selectedRow, 1);
  EXPECT_TRUE(grid->selectionModel()->isRowSelected(1, {}));
  grid->selectRow(2);
  settle();
  EXPECT_EQ(production().dataSources[1].selectedRow, 2);
  EXPECT_TRUE(label(window, "Row 3 of 3"));

  // Toggles write the record.
  button(window, "Auto Next")->click();
  button(window, "Loop")->click();
  settle();
  EXPECT_TRUE(production().dataSources[1].autoNext);
  EXPECT_TRUE(production().dataSources[1].loop);
  EXPECT_GT(DataSources::instance().autoNextInterval(production().dataSources[1].id), 0);
}

TEST_F(ManagerTest, LargeTablesMessagesAndDeleting) {
  DataSource big = record("big", "Big");
  Rows rows(12000, std::vector<std::string>{"x"});
  rows[0] = {"x", "extra"};  // a value past the last column is not shown
  rows[1] = {};               // a short row shows an empty cell
  big.tables = {table("t", {"A"}, rows)};
  DataSource ocr = record("ocr", "Board", "ScoreboardOCR");
  DataSource chat = record("chat", "Chat", "ZoomChat");
  DataSource missing = record("m", "Missing");
  missing.url = "/nowhere.csv";
  production().dataSources = {big, ocr, chat, missing};
  QWidget* window = open();
  ASSERT_TRUE(window);
  auto* grid = find<QTableWidget>(window);
  EXPECT_EQ(grid->rowCount(), 5000);
  EXPECT_EQ(grid->columnCount(), 1);
  EXPECT_EQ(grid->item(0, 0)->text(), "x");
  EXPECT_EQ(grid->item(1, 0)->text(), "");
  EXPECT_TRUE(grid->selectionModel()->isRowSelected(0, {}));
  EXPECT_TRUE(label(window, "Row 1 of 12000"));
  Store::get().update([](ProductionState& p) { p.dataSources[0].selectedRow = 6000; }, false);
  settle();
  EXPECT_TRUE(grid->selectionModel()->selectedRows().isEmpty());
  EXPECT_TRUE(label(window, "Row 6001 of 12000"));

  auto* tabs = find<QTabBar>(window);
  const std::pair<int, QString> messages[] = {
      {1, QString::fromUtf8("No values read yet: Tools \u25B8 Scoreboard OCR.")},
      {2, "No data loaded."},
      {3, "No data loaded."}};
  for (const auto& [tab, text] : messages) {
    tabs->setCurrentIndex(tab);
    EXPECT_EQ(grid->horizontalHeaderItem(0)->text(), text);
    EXPECT_TRUE(label(window, "Row 0 of 0"));
  }

  // A failed refresh shows a toast.
  button(window, "Refresh")->click();
  EXPECT_TRUE(test::toastTexts().join("|").startsWith("Refresh failed: ")) << test::toastTexts().join("|").toStdString();

  // Delete asks first; No keeps the source, Yes removes it and shows the
  // first source; deleting the last shows the empty panel.
  {
    ModalAnswers answers({press("No")});
    button(window, "Delete")->click();
    EXPECT_TRUE(answers.seen.join("").contains("Are you sure you want to remove the Missing Data Source?"));
  }
  EXPECT_EQ(production().dataSources.size(), 4u);
  {
    ModalAnswers answers({press("Yes")});
    button(window, "Delete")->click();
  }
  settle();
  EXPECT_EQ(production().dataSources.size(), 3u);
  EXPECT_EQ(tabs->count(), 3);
  EXPECT_EQ(tabs->currentIndex(), 0);
  {
    ModalAnswers answers({test::pick("Remove All"), press("Yes")});
    button(window, "Add Data Source")->click();
  }
  settle();
  EXPECT_TRUE(production().dataSources.empty());
  EXPECT_TRUE(label(window, "No Data Sources."));
}

// A source whose load fails says why in the window: where its rows would
// be when it has none, and in its status line when the rows are those of an
// earlier load.
TEST_F(ManagerTest, AFailedLoadSaysWhyInTheWindow) {
  DataSource bad = record("bad", "Sheet");
  bad.url = csv("scores.xlsx", "not a workbook").toStdString();
  DataSource held = record("held", "Held");
  held.url = csv("held.xlsx", "not a workbook either").toStdString();
  held.tables = {table("t", {"A"}, Rows{{"kept"}})};
  production().dataSources = {bad, held};
  QWidget* window = open();
  ASSERT_TRUE(window);
  auto* grid = find<QTableWidget>(window);
  auto* tabs = find<QTabBar>(window);
  const auto loaded = [&](const char* id) {
    DataSources::instance().refresh(id);
    return test::waitFor([&] { return !DataSources::instance().loading(id); });
  };
  ASSERT_TRUE(loaded("bad"));
  settle();
  EXPECT_EQ(grid->horizontalHeaderItem(0)->text().toStdString(),
            "No data loaded: Not an xlsx file");
  EXPECT_TRUE(label(window, "Not loaded: Not an xlsx file"));

  tabs->setCurrentIndex(1);
  ASSERT_TRUE(loaded("held"));
  settle();
  EXPECT_EQ(grid->item(0, 0)->text(), "kept");
  EXPECT_TRUE(label(window,
                    "The last load failed, the rows are those loaded before: Not an xlsx "
                    "file"));
}

// A source a remote caller's production brought in is marked on its tab, and
// only the operator's Make Local turns it into the operator's.
TEST_F(ManagerTest, ARemoteCallersSourceIsMarkedUntilMadeLocal) {
  DataSource theirs = record("theirs", "Theirs");
  theirs.origin = CallOrigin::Http;
  production().dataSources = {record("mine", "Mine"), theirs};
  QWidget* window = open();
  ASSERT_TRUE(window);
  auto* tabs = find<QTabBar>(window);
  EXPECT_EQ(tabs->tabText(0), "Mine");
  EXPECT_EQ(tabs->tabToolTip(0), "");
  EXPECT_EQ(tabs->tabText(1), QString::fromUtf8("\u26A0 Theirs"));
  EXPECT_TRUE(tabs->tabToolTip(1).startsWith("Came from a remote caller (HTTP)"));
  tabs->setCurrentIndex(0);
  settle();
  EXPECT_EQ(button(window, "Make Local"), nullptr);
  tabs->setCurrentIndex(1);
  settle();
  QPushButton* makeLocal = button(window, "Make Local");
  ASSERT_NE(makeLocal, nullptr);
  makeLocal->click();
  settle();
  EXPECT_FALSE(production().dataSources[1].origin.remote());
  EXPECT_EQ(tabs->tabText(1), "Theirs");
  EXPECT_EQ(button(window, "Make Local"), nullptr);
}

TEST_F(ManagerTest, BindingsPanelAndMatchNames) {
  DataSource s = record("s", "Scores");
  s.tables = {table("t", {"Name", " I1 ", ".x", "Goals"}, {{"Ann", "one", "ex", "3"}, {"Bo", "two", "wy", "4"}})};
  s.options = {{"bind|t|Sub", 4}};  // an entry of any value counts as bound
  production().dataSources = {s};
  QWidget* window = open();
  ASSERT_TRUE(window);
  auto* scroll = find<QScrollArea>(window);
  ASSERT_TRUE(scroll);
  const auto combos = scroll->widget()->findChildren<QComboBox*>();
  ASSERT_EQ(combos.size(), 3);  // Headline, .x and i1.Text; the colour field has none
  EXPECT_EQ(combos[0]->count(), 5);
  EXPECT_EQ(combos[0]->currentText(), "(None)");

  // Choosing a column stores the binding and applies it at once.
  combos[0]->setCurrentIndex(1);
  Q_EMIT combos[0]->activated(1);
  EXPECT_EQ(production().dataSources[0].options["bind|t|Headline"], "Name");
  EXPECT_EQ(title().fields[0].value, "Ann");

  // Match Names: ".x" is matched by its whole name, i1.Text is left alone
  // because a binding entry exists; the already bound Headline too.
  production().dataSources[0].options.erase("bind|t|Sub");
  Store::get().touch();
  settle();
  button(window, "Match Names")->click();
  const json& options = production().dataSources[0].options;
  EXPECT_EQ(options["bind|t|.x"], ".x");
  EXPECT_EQ(options["bind|t|i1.Text"], " I1 ");
  EXPECT_EQ(options["bind|t|Headline"], "Name");
  EXPECT_EQ(test::toastTexts().join("|"), "Bound 2 fields by name");
  EXPECT_EQ(title().fields[3].value, "one");
  test::clearToasts();
  button(window, "Match Names")->click();
  EXPECT_EQ(test::toastTexts().join("|"), "No unbound Title field has the name of a column");

  // "(None)" removes the entry.
  settle();
  auto* combo = scroll->widget()->findChildren<QComboBox*>()[0];
  EXPECT_EQ(combo->currentText(), "Name");
  combo->setCurrentIndex(0);
  Q_EMIT combo->activated(0);
  EXPECT_FALSE(production().dataSources[0].options.contains("bind|t|Headline"));

  // Hidden, the panel is not rebuilt; shown again, it is.
  settle();
  QWidget* before = scroll->widget();
  button(window, "Bindings")->click();
  production().dataSources[0].options["bind|t|Headline"] = "Goals";
  Store::get().touch();
  settle();
  EXPECT_EQ(scroll->widget(), before);
  button(window, "Bindings")->click();
  EXPECT_NE(scroll->widget(), before);
  EXPECT_EQ(scroll->widget()->findChildren<QComboBox*>()[0]->currentText(), "Goals");
  // A column the table no longer has shows as the binding holds it.
  production().dataSources[0].options["bind|t|Headline"] = "Retired";
  Store::get().touch();
  settle();
  EXPECT_EQ(scroll->widget()->findChildren<QComboBox*>()[0]->currentText(), "Retired");
}

TEST_F(ManagerTest, EditorSavesRefusesAndCancels) {
  const QString path = csv("teams.csv", "Name\nEagles\n");
  DataSource s = record("s", "Scores");
  s.url = path.toStdString();
  s.options = {{"delimiter", "#"}, {"header", true}};
  s.tables = {table("old", {"A"}, {{"1"}})};
  production().dataSources = {s};

  // Cancel: nothing saved.
  {
    ModalAnswers answers({press("Cancel")});
    EXPECT_EQ(editDataSource(nullptr, s, false), "");
  }
  EXPECT_EQ(production().dataSources[0], s);

  // A blank name is refused; then a binding made meanwhile survives the save,
  // and an unknown delimiter is shown and saved as a comma.
  QString delimiterShown;
  {
    ModalAnswers answers({[&](QWidget& modal) {
                            delimiterShown = modal.findChildren<QComboBox*>()[0]->currentText();
                            modal.findChildren<QLineEdit*>()[0]->setText("   ");
                            clickModalButton(modal, "OK");
                            production().dataSources[0].options["bind|t|Headline"] = "Name";
                            modal.findChildren<QLineEdit*>()[0]->setText(" Teams ");
                            clickModalButton(modal, "OK");
                          },
                          press("OK")});
    EXPECT_EQ(editDataSource(nullptr, s, false), "s");
    EXPECT_TRUE(answers.seen.join("|").contains("Please enter a name for the Data Source.")) << answers.seen.join("|").toStdString();
  }
  EXPECT_EQ(delimiterShown, "Comma (,)");
  const DataSource& saved = production().dataSources[0];
  EXPECT_EQ(saved.name, "Teams");
  EXPECT_EQ(saved.options["delimiter"], ",");
  EXPECT_EQ(saved.options["bind|t|Headline"], "Name");
  ASSERT_EQ(saved.tables.size(), 1u);
  EXPECT_EQ(saved.tables[0].rows[0][0], "Eagles");
  EXPECT_EQ(title().fields[0].value, "Eagles");

  // A failed load asks; No keeps the dialog open, Yes saves and keeps the
  // old tables.
  const auto tablesBefore = saved.tables;
  {
    const QString gone = dir.filePath("gone.csv");
    ModalAnswers answers({[gone](QWidget& modal) {
                            modal.findChildren<QLineEdit*>()[1]->setText(gone);
                            clickModalButton(modal, "OK");  // answered No: the dialog stays
                            clickModalButton(modal, "OK");
                          },
                          press("No"), press("Yes")});
    EXPECT_EQ(editDataSource(nullptr, production().dataSources[0], false), "s");
    EXPECT_TRUE(answers.seen.join("|").contains("Unable to load data: ")) << answers.seen.join("|").toStdString();
    EXPECT_EQ(answers.count(), 3);
  }
  EXPECT_EQ(production().dataSources[0].url, dir.filePath("gone.csv").toStdString());
  EXPECT_EQ(production().dataSources[0].tables, tablesBefore);

  // A JSON path keeps its trailing blank; a scoreboard source saves 0 ms.
  DataSource j = newDataSource("JSON");
  {
    ModalAnswers answers({typeThen({std::nullopt, std::nullopt, QString("data.items ")}, "OK")});
    EXPECT_EQ(editDataSource(nullptr, j, true), QString::fromStdString(j.id));
  }
  EXPECT_EQ(production().dataSources.back().options["path"], "data.items ");
  DataSource ocr = record("ocr", "Board", "ScoreboardOCR");
  ocr.updateMs = 1000;
  production().dataSources.push_back(ocr);
  {
    ModalAnswers answers({[](QWidget& modal) {
                            // No location field for a fed source.
                            EXPECT_EQ(modal.findChildren<QLineEdit*>().size(), 1);
                            clickModalButton(modal, "OK");
                          },
                          press("Yes")});
    EXPECT_EQ(editDataSource(nullptr, ocr, false), "ocr");
  }
  EXPECT_EQ(production().dataSources.back().updateMs, 0);
}

// The source whose settings are open is taken away (another show opened,
// a controller's or a script's change): the settings close and say so, and
// nothing brings it back.
TEST_F(ManagerTest, SettingsOfASourceThatGoesClose) {
  DataSource s = record("s", "Scores");
  production().dataSources = {s};
  test::clearToasts();
  bool stayed = false;
  {
    ModalAnswers answers({[&](QWidget& modal) {
      modal.findChildren<QLineEdit*>()[0]->setText("Typed");
      Store::get().update([](ProductionState& p) { p.dataSources.clear(); }, true);
      QPointer<QWidget> shown(&modal);
      QTimer::singleShot(30000, &modal, [shown, &stayed] {
        if (!shown || !shown->isVisible()) return;
        stayed = true;
        clickModalButton(*shown, "OK");
      });
    }});
    EXPECT_EQ(editDataSource(nullptr, s, false), "");
  }
  EXPECT_FALSE(stayed);
  EXPECT_TRUE(production().dataSources.empty());
  EXPECT_TRUE(
      test::toastTexts().join('\n').contains("The data source Scores is gone: its settings closed"))
      << test::toastTexts().join('\n').toStdString();
}

TEST_F(ManagerTest, ImportWaitsForTheOperatorAndExportWritesTheFile) {
  const QString path = csv("teams.csv", "Name\nEagles\n");
  DataSource s = record("s", "Teams");
  s.url = path.toStdString();
  s.updateMs = 1000;
  s.options = {{"bind|t|Headline", "Name"}};
  production().dataSources = {s};
  QWidget* window = open();
  ASSERT_TRUE(window);
  const QString exported = dir.filePath("out.json");
  {
    ModalAnswers answers({test::pick("Export"), test::fileAnswer(exported)});
    button(window, "Add Data Source")->click();
  }
  EXPECT_EQ(test::toastTexts().join("|"), "Data Sources exported");
  test::clearToasts();
  ASSERT_TRUE(QFile::exists(exported));

  // "Later": added at once, held until a refresh.
  {
    ModalAnswers answers({test::pick("Import"), test::fileAnswer(exported), press("Later")});
    button(window, "Add Data Source")->click();
    EXPECT_TRUE(answers.seen.join("|").contains(path)) << answers.seen.join("|").toStdString();
  }
  settle();
  ASSERT_EQ(production().dataSources.size(), 2u);
  const DataSource copy = production().dataSources[1];
  EXPECT_NE(copy.id, "s");
  EXPECT_EQ(copy.options, s.options);
  EXPECT_TRUE(copy.tables.empty());
  EXPECT_TRUE(DataSources::instance().held(copy.id));
  EXPECT_EQ(test::toastTexts().join("|"), "Imported 1 Data Source");
  test::clearToasts();
  // "Load now" reads the locations.
  {
    ModalAnswers answers({test::pick("Import"), test::fileAnswer(exported), press("Load now")});
    button(window, "Add Data Source")->click();
  }
  ASSERT_EQ(production().dataSources.size(), 3u);
  EXPECT_EQ(production().dataSources[2].tables.size(), 1u);
  EXPECT_FALSE(DataSources::instance().held(production().dataSources[2].id));

  // Too large or not JSON: an error box, nothing added.
  const QString big = csv("big.json", QByteArray(kMaxImportBytes + 1, ' '));
  const QString text = csv("text.json", "not json");
  for (const QString& file : {big, text}) {
    ModalAnswers answers({test::pick("Import"), test::fileAnswer(file), press("OK")});
    button(window, "Add Data Source")->click();
    EXPECT_TRUE(answers.seen.join("|").contains("Unable to import data sources: ")) << answers.seen.join("|").toStdString();
  }
  EXPECT_EQ(production().dataSources.size(), 3u);
}

}  // namespace manager_checks
}  // namespace brv::datasources
