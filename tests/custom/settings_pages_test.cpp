/*
 * Drives the pages and dialogs of a Custom input as an operator would and compares what they store
 * through paramsOf and settingsExt. Modal dialogs block their caller, so each test queues its
 * replies in a ModalAnswers before the call that opens them; the replies are used in order. The
 * pages follow the store and the status hub through events, so settle() or sync() comes between a
 * change made elsewhere and a look at the widgets. The fixture gives each test an empty home
 * folder and a new production.
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>
#include <memory>

#include "app/module_ext.h"
#include "custom_test_support.h"
#include "sources/custom/approval.h"
#include "sources/custom/ui/controls_editor.h"
#include "sources/custom/ui/input_page.h"
#include "sources/custom/ui/port_editor.h"
#include "sources/custom/python_env.h"
#include "sources/custom/ui/settings_tab.h"
#include "sources/custom/status_hub.h"
#include "ui/ui_kit_support.h"

namespace brv {
namespace {

using nlohmann::json;

// A home of its own, so that Documents/Brivane/Custom Scripts is a fresh
// folder.
class CustomPages : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(home_.isValid());
    // The old value is kept before HOME is replaced, as TearDown has to put it back for the tests
    // that follow.
    savedHome_ = qgetenv("HOME");
    qputenv("HOME", home_.path().toUtf8());
    qputenv("XDG_CONFIG_HOME", (home_.path() + "/.config").toUtf8());
    test::freshProduction();
  }
  void TearDown() override {
    qputenv("HOME", savedHome_);
    // The hub outlives the fixture; without this the status and log of "cu" would show up in the
    // next test's tab.
    custom::Hub::get().drop("cu");
  }
  QString scripts() const { return home_.path() + "/Documents/Brivane/Custom Scripts"; }

  QTemporaryDir home_;
  QByteArray savedHome_;
};

// Catches the files the tab would open in the system's editor.
class ScriptOpener : public QObject {
  Q_OBJECT
 public:
  // Qt calls the handler by the name of the slot, so open() must stay a slot and the class needs
  // Q_OBJECT. The handler holds for the whole process and points to this object, hence the removal
  // in the destructor.
  ScriptOpener() { QDesktopServices::setUrlHandler("file", this, "open"); }
  ~ScriptOpener() override { QDesktopServices::unsetUrlHandler("file"); }
  QList<QUrl> urls;
 public Q_SLOTS:
  void open(const QUrl& url) { urls << url; }
};

// Picks the item as the operator would, so that `activated` fires.
void choose(QComboBox* list, int index) {
  // Setting the index from code does not emit activated, which Qt keeps for the user's own choice,
  // so it is emitted by hand.
  list->setCurrentIndex(index);
  Q_EMIT list->activated(index);
}

// Handling one round of events can post new ones, such as a refresh asked for by a signal, so the
// queue is worked through three times.
void settle() {
  for (int i = 0; i < 3; ++i) test::processPending();
}

TEST_F(CustomPages, AddInputPageMakesOneInputFromAnExampleACopyOrAFile) {
  InputPageRegistry::NewInputs collect;
  // inputPage fills collect with the function that turns the page's present choices into inputs.
  // It reads the widgets at each call, so the test changes them and calls it again.
  std::unique_ptr<QWidget> page(custom::inputPage(collect));
  auto* list = page->findChild<QComboBox*>("customScript");
  auto* copy = page->findChild<QCheckBox*>();
  ASSERT_TRUE(list && copy && collect);
  const QStringList examples = custom::exampleScripts();
  ASSERT_EQ(list->count(), examples.size());
  const int invert = list->findData("example:invert.py");
  ASSERT_GE(invert, 0);
  EXPECT_EQ(list->itemText(invert), "Example: invert.py");
  EXPECT_EQ(page->findChild<QComboBox*>("customSize")->currentData().toString(), "Half");
  list->setCurrentIndex(invert);

  QString error;
  std::vector<NewInput> made = collect(error);
  ASSERT_EQ(made.size(), 1u);
  EXPECT_TRUE(error.isEmpty());
  EXPECT_EQ(made[0].type, "Custom");
  EXPECT_EQ(made[0].title, "Custom - invert");
  // Just two parameters are stored, the script and the size; the rate is left out while nobody has
  // chosen one.
  EXPECT_EQ(*made[0].source.params, (json{{"script", "example:invert.py"}, {"size", "Half"}}));

  // An editable copy takes the first free name; it is the operator's to run.
  QDir().mkpath(scripts());
  // With invert.py and invert 2.py taken, the copy must become invert 3.py and leave both files
  // alone. The title follows the name of the copy, not that of the example.
  test::writeFile(scripts() + "/invert.py", "x = 1\n");
  test::writeFile(scripts() + "/invert 2.py", "x = 2\n");
  copy->setChecked(true);
  made = collect(error);
  ASSERT_EQ(made.size(), 1u);
  const QString copied = scripts() + "/invert 3.py";
  EXPECT_EQ(made[0].source.params->at("script"), copied.toStdString());
  EXPECT_EQ(made[0].title, "Custom - invert 3");
  EXPECT_TRUE(QFileInfo(copied).isWritable());
  // An empty blocked text means that the script may run: making the copy counts as approval.
  EXPECT_TRUE(custom::checkScript("cu", copied.toStdString()).blocked.isEmpty());

  // A file from the dialog, twice: one item, no copy box for it; only the
  // last suffix leaves the title.
  QTemporaryDir dir;
  const QString mine = test::writeScript(dir, "a.b.py", "x = 3\n");
  auto* browse = page->findChild<QPushButton*>();
  ASSERT_EQ(browse->text(), "Browse…");
  {
    // Two replies for two clicks. The second choice of the same file selects the item already
    // there, so the list grows by one and not by two.
    test::ModalAnswers answers({test::fileAnswer(mine), test::fileAnswer(mine)});
    browse->click();
    browse->click();
  }
  EXPECT_EQ(list->count(), examples.size() + 1);
  EXPECT_EQ(list->currentData().toString(), mine);
  EXPECT_FALSE(copy->isEnabled());
  made = collect(error);
  ASSERT_EQ(made.size(), 1u);
  EXPECT_EQ(made[0].title, "Custom - a.b");
  // The copy box was ticked earlier, but the file itself is used here and not a copy of it.
  EXPECT_EQ(made[0].source.params->at("script"), mine.toStdString());
  // The operator chose it here: it runs without another question.
  EXPECT_TRUE(custom::checkScript("cu", mine.toStdString()).blocked.isEmpty());

  // A scripts folder that cannot be written: the error box, then the page's
  // own answer, and no input.
  list->setCurrentIndex(invert);
  copy->setChecked(true);
  // A plain file takes the place of the folder, so the folder can be neither used nor made again
  // and the copy must fail.
  QDir(scripts()).removeRecursively();
  test::writeFile(scripts(), "not a folder");
  {
    test::ModalAnswers answers({test::press("OK")});
    made = collect(error);
    ASSERT_EQ(answers.count(), 1);
    EXPECT_TRUE(answers.seen[0].contains("Cannot write " + scripts() + "/invert.py"))
        << answers.seen[0].toStdString();
  }
  EXPECT_TRUE(made.empty());
  EXPECT_EQ(error, "The example could not be copied.");
  // Emptied so that the next message can only come from the next call.
  error.clear();

  // An empty list stands for a page without a choice; collect answers with a message and no input.
  list->clear();
  made = collect(error);
  EXPECT_TRUE(made.empty());
  EXPECT_EQ(error, "Please choose a script.");
}

TEST_F(CustomPages, TabShowsTheStoredParametersAndStoresOneKeyAtATime) {
  test::customInput({{"script", "example:invert.py"},
                     {"controls", json::array({{{"name", "b"}, {"type", "knob"}},
                                               {{"name", "c"}, {"type", "text"}}})}});
  // The script declares a and b, the input stores b and c. Merged by name that makes three
  // controls, and b counts among those added here because a stored one exists, hence 1 and 2 in
  // the summary.
  custom::Hub::get().setStatus(
      "cu",
      [](custom::Status& s) {
        s.controls = {custom::controlFromJson({{"name", "a"}, {"type", "knob"}}, true),
                      custom::controlFromJson({{"name", "b"}, {"type", "slider"}}, true)};
      },
      true);
  std::unique_ptr<QWidget> tab(custom::settingsTab("cu"));
  auto* script = tab->findChild<QLineEdit*>("customScript");
  auto* size = tab->findChild<QComboBox*>("customSize");
  auto* rate = tab->findChild<QComboBox*>("customRate");
  auto* status = tab->findChild<QLabel*>("customStatus");
  auto* summary = tab->findChild<QLabel*>("customControlsSummary");
  ASSERT_TRUE(script && size && rate && status && summary);
  EXPECT_EQ(script->text(), "Example: invert.py");
  EXPECT_EQ(size->currentText(), "Half (fast; recommended)");
  EXPECT_EQ(rate->currentText(), "Every frame");
  EXPECT_EQ(summary->text(), "3 controls (1 from the script, 2 added here)");

  choose(size, size->findData("Full"));
  // Choosing a size writes only the size. The rate shown as "Every frame" must not be stored along
  // with it, and the script stays as it was.
  EXPECT_EQ(custom::paramsOf("cu")["size"], "Full");
  EXPECT_FALSE(custom::paramsOf("cu").contains("rate"));
  choose(rate, 1);
  EXPECT_EQ(custom::paramsOf("cu")["rate"], "Half");
  EXPECT_EQ(custom::paramsOf("cu")["script"], "example:invert.py");

  // Changes made elsewhere show; a size no item has shows as stored.
  custom::patch("cu", {{"script", "/srv/fx.py"}, {"size", "Huge"}}, true);
  settle();
  EXPECT_EQ(script->text(), "/srv/fx.py");
  EXPECT_EQ(size->currentText(), "Huge");
  EXPECT_EQ(custom::paramsOf("cu")["size"], "Huge");

  // Red only for an error.
  custom::Hub::get().setStatus(
      "cu", [](custom::Status& s) { s.state = "error", s.error = "bad"; }, true);
  settle();
  EXPECT_TRUE(status->styleSheet().contains("#FF6B6B"));
  EXPECT_EQ(status->text(), "Error: bad");
  // This call changes the state and not the error text, so the green colour shows that the state
  // decides.
  custom::Hub::get().setStatus(
      "cu", [](custom::Status& s) { s.state = "starting"; }, true);
  settle();
  EXPECT_TRUE(status->styleSheet().contains("#3CC83C"));

  // The log keeps the operator's selection while no line comes.
  auto* log = tab->findChild<QPlainTextEdit*>("customLog");
  custom::Hub::get().addLog("cu", "one\ntwo");
  settle();
  EXPECT_EQ(log->toPlainText(), "one\ntwo");
  QTextCursor cursor = log->textCursor();
  cursor.setPosition(0);
  cursor.setPosition(3, QTextCursor::KeepAnchor);
  log->setTextCursor(cursor);
  // The signal comes without a new line. Setting the text again would clear the selection, so the
  // tab has to leave an unchanged log alone.
  Q_EMIT custom::Hub::get().logged("cu");
  settle();
  EXPECT_EQ(log->textCursor().selectedText(), "one");
}

TEST_F(CustomPages, EditOnAnExampleSwitchesToACopyAndOpensIt) {
  test::customInput({{"script", "example:invert.py"}});
  // Must exist before the first click, or the system's own editor would be opened.
  ScriptOpener opened;
  std::unique_ptr<QWidget> tab(custom::settingsTab("cu"));
  QPushButton* edit = nullptr;
  for (QPushButton* b : tab->findChildren<QPushButton*>())
    if (b->text() == "Edit") edit = b;
  ASSERT_TRUE(edit);
  edit->click();
  const QString copy = scripts() + "/invert.py";
  // The input now points to the copy. That makes the second click an edit of the operator's own
  // file, which is opened as it is.
  EXPECT_EQ(custom::paramsOf("cu")["script"], copy.toStdString());
  EXPECT_TRUE(QFileInfo::exists(copy));
  // Again: the same copy, no new one.
  edit->click();
  EXPECT_FALSE(QFileInfo::exists(scripts() + "/invert 2.py"));
  EXPECT_EQ(opened.urls, (QList<QUrl>{QUrl::fromLocalFile(copy), QUrl::fromLocalFile(copy)}));
}

TEST_F(CustomPages, InterpreterDialogStoresOrRemovesTheSetting) {
  setSettingsExt("custom", json{{"python", "/opt/py/bin/python3"}, {"approved", json::array()}});
  int changed = 0;
  QObject context;
  // The connection is tied to a local object and ends with it, since the hub lives on after the
  // test.
  QObject::connect(&custom::Hub::get(), &custom::Hub::pythonChanged, &context, [&] { ++changed; });
  QString prefilled;
  // Builds a reply that notes the text the dialog opened with and then accepts it. A null text
  // leaves the field as it is, whereas three spaces are typed in as a real entry.
  const auto answer = [&](const QString& text) {
    return [&prefilled, text](QWidget& modal) {
      auto* dialog = qobject_cast<QInputDialog*>(&modal);
      ASSERT_TRUE(dialog);
      prefilled = dialog->textValue();
      if (!text.isNull()) dialog->setTextValue(text);
      dialog->accept();
    };
  };
  {
    // The replies belong to the three calls below: blank removes the setting, unchanged stores the
    // automatic path and Cancel does nothing. Hence two change signals for three dialogs.
    test::ModalAnswers answers({answer("   "), answer(QString()), test::press("Cancel")});
    custom::editInterpreter(nullptr);
    EXPECT_FALSE(settingsExt("custom").contains("python"));
    // Only the python entry goes; the others under "custom" must survive.
    EXPECT_TRUE(settingsExt("custom").contains("approved"));
    // Unchanged, the automatic interpreter becomes an explicit setting.
    custom::editInterpreter(nullptr);
    EXPECT_EQ(settingsExt("custom")["python"], custom::pythonPath().toStdString());
    EXPECT_EQ(QString::fromStdString(settingsExt("custom")["python"]), prefilled);
    custom::editInterpreter(nullptr);
    EXPECT_EQ(answers.count(), 3);
  }
  EXPECT_EQ(changed, 2);
}

// A ports grid without the tab around it. The state holds pointers to the widgets beside it, and
// the layout belongs to container, which deletes it.
struct PortGrid {
  QWidget tab, container;
  custom::PortState state;
  PortGrid() {
    state.key = "cu";
    state.container = &container;
    state.grid = new QGridLayout(&container);
    state.context = &tab;
  }
  void sync() {
    custom::syncPorts(state);
    // Rows taken out are deleted later by Qt. Carrying that out now keeps list() from finding a
    // box that is no longer shown.
    test::flushDeletes();
  }
  QStringList labels() const {
    QStringList out;
    for (int i = 0; i < state.grid->count(); ++i) {
      int row, column, rows, columns;
      state.grid->getItemPosition(i, &row, &column, &rows, &columns);
      if (column != 0) continue;
      if (auto* l = qobject_cast<QLabel*>(state.grid->itemAt(i)->widget())) out << l->text();
    }
    return out;
  }
  // Gives null when the row does not exist or has something other than a button in its third
  // column, as the rows of ports declared by the script do.
  QPushButton* remove(int row) const {
    QLayoutItem* item = state.grid->itemAtPosition(row, 2);
    return item ? qobject_cast<QPushButton*>(item->widget()) : nullptr;
  }
  // The box is named after the kind and the name of the port, as in "port:video:picture", so
  // picture and sound ports of the same name stay apart.
  QComboBox* list(const QString& port) const {
    return container.findChild<QComboBox*>("port:" + port);
  }
};

TEST_F(CustomPages, PortsGridAddsPicksAndRemovesPorts) {
  test::customInput({});
  PortGrid grid;
  grid.sync();
  ASSERT_EQ(grid.labels().size(), 1);
  EXPECT_TRUE(grid.labels()[0].startsWith("The script declares no inputs"));

  const auto name = [](const QString& text) {
    return [text](QWidget& modal) {
      auto* dialog = qobject_cast<QInputDialog*>(&modal);
      ASSERT_TRUE(dialog);
      if (!text.isNull()) dialog->setTextValue(text);
      dialog->accept();
    };
  };
  {
    // Five replies for the five calls below, in the same order. The blank name and the Cancel add
    // nothing, which leaves three stored ports.
    test::ModalAnswers answers(
        {name(QString()), name("  "), name("picture"), name("picture"), test::press("Cancel")});
    custom::addPort("cu", &grid.tab, "video");  // the prefilled "picture"
    custom::addPort("cu", &grid.tab, "video");  // blank: nothing
    custom::addPort("cu", &grid.tab, "audio");  // a sound port of the same name
    custom::addPort("cu", &grid.tab, "video");  // stored twice, listed once
    custom::addPort("cu", &grid.tab, "audio");
    EXPECT_TRUE(answers.seen[0].startsWith("Add Picture Input"));
    EXPECT_TRUE(answers.seen[2].startsWith("Add Sound Input"));
  }
  EXPECT_EQ(custom::paramsOf("cu")["ports"].size(), 3u);
  custom::Hub::get().setStatus(
      "cu",
      [](custom::Status& s) {
        s.ports = {{"cam", "video", "Main camera", true}, {"mic", "audio", "mic", true}};
      },
      true);
  grid.sync();
  // Declared ports come first, then the stored ones. The name follows in brackets only where the
  // label differs from it, and the picture port stored twice has a single row.
  EXPECT_EQ(grid.labels(),
            (QStringList{"🎬  Main camera (cam)", "🔊  mic", "🎬  picture", "🔊  picture"}));
  EXPECT_EQ(grid.state.grid->itemAtPosition(0, 2)->widget()->metaObject()->className(),
            QString("QLabel"));
  ASSERT_TRUE(grid.remove(2));
  QComboBox* picture = grid.list("video:picture");
  ASSERT_TRUE(picture);
  EXPECT_EQ(picture->currentText(), "None");

  // Picking a source must touch the assignment alone, so the ports are kept for a comparison.
  const json portsBefore = custom::paramsOf("cu")["ports"];
  choose(picture, picture->findData("Output 2"));
  EXPECT_EQ(custom::paramsOf("cu")["assign"], (json{{"video:picture", "Output 2"}}));
  EXPECT_EQ(custom::paramsOf("cu")["ports"], portsBefore);
  // A store refresh with an unchanged model keeps the rows and shows the
  // stored source; an input the choices lack shows as stored, marked.
  grid.sync();
  // The same pointer means that the row was not built again; a rebuild would take an open list
  // away from the operator.
  EXPECT_EQ(grid.list("video:picture"), picture);
  EXPECT_EQ(picture->currentText(), "Output 2");
  custom::patch("cu", {{"assign", {{"video:picture", "in:gone"}}}}, true);
  grid.sync();
  EXPECT_EQ(picture->currentText(), "gone (no such input)");
  // Puts the source back, because the last check of this test expects to find it after the port
  // was removed and added again.
  custom::patch("cu", {{"assign", {{"video:picture", "Output 2"}}}}, true);

  // Remove takes both stored entries of the port; its assignment stays and
  // comes back with the port.
  grid.remove(2)->click();
  // The two picture entries are gone, while the sound port of the same name stays: a port is known
  // by its kind and its name together.
  EXPECT_EQ(custom::paramsOf("cu")["ports"],
            (json::array({{{"name", "picture"}, {"kind", "audio"}}})));
  grid.sync();
  EXPECT_EQ(grid.labels().size(), 3);
  {
    test::ModalAnswers answers({name(QString())});
    custom::addPort("cu", &grid.tab, "video");
  }
  grid.sync();
  ASSERT_TRUE(grid.list("video:picture"));
  EXPECT_EQ(grid.list("video:picture")->currentText(), "Output 2");
}

TEST_F(CustomPages, ControlsTableReadsAndWritesControlObjects) {
  QTableWidget table(0, 8);
  // Adds the control as a row, then types into its last column, the default, as an operator would.
  // The text there is read according to the type of the row.
  const auto row = [&](const json& control, const QString& cell) {
    custom::addControlRow(table, control);
    table.item(table.rowCount() - 1, 7)->setText(cell);
  };
  row({{"name", "k"}, {"type", "knob"}}, "");
  row({{"name", "t"}, {"type", "toggle"}}, "ON");
  row({{"name", "t2"}, {"type", "toggle"}}, "yes");
  row({{"name", "c"}, {"type", "color"}}, "");
  row({{"name", "ch"}, {"type", "choice"}}, "a, b,,c");
  row({{"name", "p"}, {"type", "xy"}}, "0.2, 0.8");
  row({{"name", "p2"}, {"type", "xy"}}, "0.2");
  // A text control has no range, so the stored min must not come back from the table.
  row({{"name", "tx"}, {"type", "text"}, {"min", 5}}, " hi ");
  row({{"name", "b"}, {"type", "button"}}, "");
  row({{"name", "w"}, {"type", "weird"}}, "abc");
  // A row without a name is left out, so eleven rows give ten controls.
  row({{"name", ""}, {"type", "knob"}}, "");
  // A Min that is not a number reads as 0.
  table.item(0, 4)->setText(" nope ");
  const json got = custom::controlsFromTable(table);
  // Cells that cannot be read fall back by type: "yes" is off, a single number for xy gives 0.5,
  // 0.5 and a blank colour is white. An unknown type becomes a knob, and its "abc" becomes 0.
  // Choices lose the blank entry between two commas and get no default.
  const json want = json::array({
      {{"name", "k"},
       {"type", "knob"},
       {"label", "k"},
       {"group", ""},
       {"min", 0},
       {"max", 1},
       {"step", 0},
       {"default", 0}},
      {{"name", "t"}, {"type", "toggle"}, {"label", "t"}, {"group", ""}, {"default", true}},
      {{"name", "t2"}, {"type", "toggle"}, {"label", "t2"}, {"group", ""}, {"default", false}},
      {{"name", "c"}, {"type", "color"}, {"label", "c"}, {"group", ""}, {"default", "#FFFFFF"}},
      {{"name", "ch"},
       {"type", "choice"},
       {"label", "ch"},
       {"group", ""},
       {"options", {"a", "b", "c"}}},
      {{"name", "p"}, {"type", "xy"}, {"label", "p"}, {"group", ""}, {"default", {0.2, 0.8}}},
      {{"name", "p2"}, {"type", "xy"}, {"label", "p2"}, {"group", ""}, {"default", {0.5, 0.5}}},
      {{"name", "tx"}, {"type", "text"}, {"label", "tx"}, {"group", ""}, {"default", "hi"}},
      {{"name", "b"}, {"type", "button"}, {"label", "b"}, {"group", ""}},
      {{"name", "w"},
       {"type", "knob"},
       {"label", "w"},
       {"group", ""},
       {"min", 0},
       {"max", 1},
       {"step", 0},
       {"default", 0}},
  });
  // Stops here if the sizes differ, so the loop below cannot index past the end of got.
  ASSERT_EQ(got.size(), want.size()) << got.dump();
  for (std::size_t i = 0; i < want.size(); ++i) EXPECT_EQ(got[i], want[i]) << i;

  // What a stored control shows.
  const std::pair<json, QStringList> shown[] = {
      {{{"name", "g"},
        {"type", "slider"},
        {"min", -2.5},
        {"max", 1e7},
        {"step", 0.125},
        {"default", 0.1234567}},
       {"g", "-2.5", "1e+07", "0.125", "0.123457"}},
      {{{"name", "x"}, {"type", "xy"}, {"default", {0.25, 0.75}}},
       {"x", "0", "1", "0", "0.25, 0.75"}},
      {{{"name", "o"}, {"type", "toggle"}, {"default", false}}, {"o", "0", "1", "0", "off"}},
      {{{"name", "ch"}, {"type", "choice"}, {"options", {"lo", 3, "hi"}}, {"default", "lo"}},
       {"ch", "0", "1", "0", "lo, hi"}},
      {{{"name", "ch2"}, {"type", "choice"}, {"default", "mid"}}, {"ch2", "0", "1", "0", "mid"}},
      {{{"name", "n"}, {"type", "number"}, {"default", {"a", "b"}}}, {"n", "0", "1", "0", ""}},
  };
  for (const auto& [control, cells] : shown) {
    QTableWidget t(0, 8);
    custom::addControlRow(t, control);
    const QStringList seen{t.item(0, 0)->text(), t.item(0, 4)->text(), t.item(0, 5)->text(),
                           t.item(0, 6)->text(), t.item(0, 7)->text()};
    EXPECT_EQ(seen, cells) << control.dump();
  }
}

TEST_F(CustomPages, ControlsDialogStoresOnlyOnOk) {
  test::customInput(
      {{"controls", json::array({{{"name", "old"}, {"type", "text"}, {"default", "x"}}})},
       {"size", "Full"}});
  {
    // The first dialog adds a row and is cancelled. The second must therefore open with the one
    // stored control again before it replaces it.
    test::ModalAnswers answers({[](QWidget& modal) {
                                  clickModalButton(modal, "Add Control");
                                  clickModalButton(modal, "Cancel");
                                },
                                [](QWidget& modal) {
                                  auto* table = modal.findChild<QTableWidget*>("customControls");
                                  ASSERT_TRUE(table);
                                  EXPECT_EQ(table->rowCount(), 1);
                                  // Remove works on the current row, so one has to be picked
                                  // first.
                                  table->setCurrentCell(0, 0);
                                  clickModalButton(modal, "Remove");
                                  clickModalButton(modal, "Add Control");
                                  clickModalButton(modal, "OK");
                                }});
    custom::editControls("cu", nullptr);
    EXPECT_EQ(custom::paramsOf("cu")["controls"].size(), 1u);
    custom::editControls("cu", nullptr);
  }
  EXPECT_EQ(custom::paramsOf("cu")["controls"], (json::array({{{"name", "control1"},
                                                               {"type", "knob"},
                                                               {"label", "control1"},
                                                               {"group", ""},
                                                               {"min", 0},
                                                               {"max", 1},
                                                               {"step", 0},
                                                               {"default", 0}}})));
  // Storing the controls leaves the input's other parameters alone.
  EXPECT_EQ(custom::paramsOf("cu")["size"], "Full");
}

// A range, step or default that its row cannot read stays in the cell's
// editor, with the focus, and says why, leaving the cell as it was; a
// default its row's changed type cannot read keeps the dialog open on OK.
TEST_F(CustomPages, ControlsDialogRefusesNumbersItCannotRead) {
  // Written with the members the table gives back, so that the final OK without a real change must
  // store an equal value.
  const json stored = json::array(
      {{{"name", "k"},
        {"type", "knob"},
        {"label", "k"},
        {"group", ""},
        {"min", 0},
        {"max", 1},
        {"step", 0},
        {"default", 0.5}},
       {{"name", "p"}, {"type", "xy"}, {"label", "p"}, {"group", ""}, {"default", {0.25, 0.75}}}});
  test::customInput({{"controls", stored}});
  test::ModalAnswers answers({[](QWidget& modal) {
    auto* table = modal.findChild<QTableWidget*>("customControls");
    ASSERT_TRUE(table);
    // Qt reports a focus widget only for the active window, and the checks below go by the focus.
    QApplication::setActiveWindow(&modal);
    struct Case {
      int row, column;
      QString typed, reason;
    };
    const Case cases[] = {
        {0, 5, "one", "Invalid Max: type a number, such as 0.5"},
        {0, 6, "0,1", "Invalid Step: type a number, such as 0.5"},
        {0, 7, "half", "Invalid default: a knob takes a number, such as 0.5"},
        {1, 7, "0.2", "Invalid default: an xy control takes two numbers, such as 0.5, 0.5"},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(c.typed.toStdString());
      const QString before = table->item(c.row, c.column)->text();
      table->setCurrentCell(c.row, c.column);
      table->editItem(table->item(c.row, c.column));
      QLineEdit* cell = nullptr;
      // The editor gets the focus through events. Asking that it lies inside the table keeps
      // another field from being taken for it.
      ASSERT_TRUE(test::waitFor([&] {
        cell = qobject_cast<QLineEdit*>(QApplication::focusWidget());
        return cell && table->isAncestorOf(cell);
      }));
      cell->setText(c.typed);
      // Return would normally store the text and close the editor. Here the editor must stay open
      // with the focus, showing the old text again.
      QTest::keyClick(cell, Qt::Key_Return);
      EXPECT_EQ(QApplication::focusWidget(), cell);
      EXPECT_EQ(cell->text(), before);
      EXPECT_TRUE(test::toastTexts().contains(c.reason))
          << test::toastTexts().join(" | ").toStdString();
      // Leaving the cell on the refused text leaves the cell as it was.
      table->setFocus();
      test::processPending();
      EXPECT_EQ(table->item(c.row, c.column)->text(), before);
      // The reason for a knob's default is expected again after the loop; a message left over from
      // the third case would satisfy that check.
      test::clearToasts();
    }
    auto* type = qobject_cast<QComboBox*>(table->cellWidget(1, 1));
    ASSERT_TRUE(type);
    // The cell still holds "0.25, 0.75", which is fine for xy but not a single number. No cell is
    // being edited, so only the check on OK can notice it.
    type->setCurrentText("knob");
    clickModalButton(modal, "OK");
    EXPECT_TRUE(modal.isVisible());
    EXPECT_TRUE(test::toastTexts().contains("Invalid default: a knob takes a number, such as 0.5"));
    // The dialog leads the operator to the cell at fault, the default in the second row.
    EXPECT_EQ(table->currentRow(), 1);
    EXPECT_EQ(table->currentColumn(), 7);
    // Back as xy the same text can be read again, so this OK closes the dialog and lets
    // editControls return.
    type->setCurrentText("xy");
    clickModalButton(modal, "OK");
    test::clearToasts();
  }});
  custom::editControls("cu", nullptr);
  EXPECT_EQ(answers.count(), 1);
  // None of the refused entries has reached the store.
  EXPECT_EQ(custom::paramsOf("cu")["controls"], stored);
}

}  // namespace
}  // namespace brv

#include "settings_pages_test.moc"
