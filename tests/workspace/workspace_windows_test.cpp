// The workspace tools' windows, driven through their widgets: the
// Multi-Box Layouts window in both modes, the layout pictures, the Preset
// History window and Quick Setup.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QListWidget>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QSpinBox>
#include <QTableWidget>
#include <QTest>

#include "app/module_ext.h"
#include "app/presets.h"
#include "app/wayback/checkpoint.h"
#include "app/wayback/given_up.h"
#include "app/wayback/history.h"
#include "app/wayback/wayback_store.h"
#include "quiet_autosave.h"
#include "test_support.h"
#include "ui/kit/modal.h"
#include "ui/ui_kit_support.h"
#include "workspace/history/history_module.h"
#include "workspace/history/ui/given_up_status.h"
#include "workspace/history/ui/history_dialog.h"
#include "workspace/history/ui/history_ui_module.h"
#include "workspace/layouts/layout_functions.h"
#include "workspace/layouts/morph.h"
#include "workspace/layouts/ui/layout_preview.h"
#include "workspace/layouts/ui/layouts_window.h"
#include "workspace/templates/templates_module.h"
#include "workspace/templates/ui/quick_setup_window.h"
#include "workspace/templates/ui/templates_ui_module.h"
#include "workspace_fixture.h"

using namespace brv;
using namespace brv::workspace;

namespace {

void clickText(QWidget* window, const QString& text) {
  for (QPushButton* b : window->findChildren<QPushButton*>())
    if (b->text() == text) {
      b->click();
      return;
    }
  ADD_FAILURE() << "no button " << text.toStdString();
}

// The preset history's modules, with its versions written at once.
std::vector<Module> historyModules() {
  return {{"workspace_history",
           [](ModuleContext& c) {
             history::useWriter(makeInlineWriter());
             history::init(c);
           },
           &history::shutdown},
          {"workspace_history_ui", &history::initUi, &history::shutdownUi}};
}

}  // namespace

TEST(LayoutPictures, PreviewAreaAndThumbnail) {
  EXPECT_EQ(previewArea({420, 236}), QRect(0, 0, 420, 236));
  EXPECT_EQ(previewArea({600, 236}), QRect(90, 0, 419, 236));
  EXPECT_EQ(previewArea({420, 400}), QRect(0, 82, 420, 236));
  LayoutDef eleven{"Eleven", "Grid", {}};
  for (int i = 0; i < 11; ++i) eleven.boxes.push_back({i / 11.0, 0, 1 / 11.0, 1});
  const QImage image = layoutThumbnail(eleven, 220, 40, {});
  EXPECT_EQ(QColor(image.pixel(5, 20)), QColor("#2E6DB4"));
  EXPECT_EQ(QColor(image.pixel(205, 20)),
            QColor("#2E6DB4"));  // the eleventh takes the first colour
  EXPECT_EQ(QColor(layoutThumbnail({}, 20, 10, {}).pixel(5, 5)), QColor("#0A0F14"));
}

TEST(LayoutsWindow, CreatesAnInputOrArrangesOne) {
  test::WorkspaceFixture f;
  test::wsInput("a", "Cam A");
  test::wsInput("b", "Cam B");
  openLayouts(Engine::get(), std::string());
  QWidget* w = layoutsWindow();
  ASSERT_NE(w, nullptr);
  auto* list = w->findChild<QListWidget*>();
  EXPECT_EQ(list->currentItem()->text(), "Grid 2x2");
  EXPECT_EQ(list->count(), 21);
  EXPECT_TRUE(list->item(0)->toolTip().endsWith(" box"));
  EXPECT_TRUE(list->item(1)->toolTip().endsWith(" boxes"));
  clickText(w, "Apply");
  const InputState& made = Store::get().production.inputs.back();
  EXPECT_EQ(made.title, "Grid 2x2");
  EXPECT_EQ(made.source.colour, "#202830");
  EXPECT_EQ(made.layers[0].input, "a");
  EXPECT_EQ(made.layers[1].input, "b");
  EXPECT_TRUE(settingsExt("layouts").is_object());  // the options were saved
  // Retitling elsewhere refills the choosers and keeps their keys.
  Store::get().updateInput(
      "a", [](InputState& in) { in.title = "Renamed"; }, true);
  test::processPending();
  auto* first = w->findChildren<QComboBox*>()[0];
  EXPECT_EQ(first->currentText(), "1 Renamed");

  // From an input's menu: arrange its layers with the layout it had.
  const std::string key = made.key;
  closeLayouts();
  openLayouts(Engine::get(), key);
  w = layoutsWindow();
  auto* arrange = w->findChildren<QRadioButton*>()[1];
  EXPECT_TRUE(arrange->isChecked());
  EXPECT_EQ(w->findChild<QComboBox*>("lyTarget")->currentData().toString().toStdString(), key);
  EXPECT_EQ(w->findChild<QListWidget*>()->currentItem()->text(), "Grid 2x2");
  w->findChild<QListWidget*>()->setCurrentRow(1);  // Side by Side
  clickText(w, "Apply");
  EXPECT_EQ(currentLayoutName(key), "Side by Side");
  EXPECT_EQ(runningMorphs(), 1u);  // 600 ms by default
  stopMorphs();
  closeLayouts();
}

// Arranging an input whose layer names an input no longer there shows the
// stored key, marked, and Apply keeps it in its layer.
TEST(LayoutsWindow, ArrangingKeepsALayersInputThatIsGone) {
  test::WorkspaceFixture f;
  test::wsInput("a", "Cam A");
  InputState& target = test::wsInput("t", "Multi");
  target.layers[0].input = "a";
  target.layers[1].input = "gone";
  openLayouts(Engine::get(), "t");
  QWidget* w = layoutsWindow();
  ASSERT_NE(w, nullptr);
  const auto choosers = w->findChildren<QComboBox*>();
  ASSERT_GE(choosers.size(), 2);
  EXPECT_EQ(choosers[0]->currentText(), "1 Cam A");
  EXPECT_EQ(choosers[1]->currentText(), "gone (no such input)");
  w->findChild<QListWidget*>()->setCurrentRow(1);  // Side by Side
  clickText(w, "Apply");
  stopMorphs();
  EXPECT_EQ(Store::get().input("t")->layers[0].input, "a");
  EXPECT_EQ(Store::get().input("t")->layers[1].input, "gone");
  closeLayouts();
}

TEST(PresetHistoryWindow, ListsReadsAndWritesItsSettings) {
  const test::QuietAutosave quiet;
  test::WorkspaceFixture f{historyModules()};
  test::wsInput("a", "Camera");
  f.run("PresetSnapshot", {{"Value", "first"}});
  QString opened;
  folderOpener() = [&opened](const QString& folder) { opened = folder; };
  openPresetHistory();
  QWidget* w = presetHistoryWindow();
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->windowTitle(), "Preset History (1 version)");
  auto* table = w->findChild<QTableWidget*>();
  EXPECT_EQ(table->item(0, 3)->text(), "first");
  EXPECT_EQ(table->item(0, 1)->text(), "Untitled");
  Store::get().updateInput(
      "a", [](InputState& in) { in.title = "Camera 2"; }, true);
  table->selectRow(0);
  EXPECT_TRUE(w->findChild<QPlainTextEdit*>()->toPlainText().contains(
      QString::fromUtf8("  ~ renamed: Camera → Camera 2")));
  // A damaged file lists as unreadable.
  test::writeFile(historyRoot() + "/Untitled/20000101-000000-000.brvp", "{\"stat");
  clickText(w, "Save Version Now");
  EXPECT_EQ(w->windowTitle(), "Preset History (3 versions)");
  EXPECT_EQ(table->item(2, 3)->text(), "(unreadable)");
  table->selectRow(2);
  EXPECT_EQ(w->findChild<QPlainTextEdit*>()->toPlainText(), "Unable to read this version.");
  w->findChildren<QSpinBox*>()[0]->setValue(10);
  EXPECT_EQ(settingsExt("history"),
            (nlohmann::json{{"enabled", true}, {"minutes", 10}, {"keep", 60}}));
  clickText(w, "Open Folder");
  EXPECT_EQ(opened, historyRoot());
  // A version of the way back's store selected, Open Folder puts it there
  // as a preset file that opens as an ordinary preset, listed once.
  table->selectRow(0);
  clickText(w, "Open Folder");
  const QStringList written =
      QDir(historyRoot() + "/Untitled").entryList({"2*.brvp"}, QDir::Files, QDir::Name);
  ASSERT_EQ(written.size(), 2) << written.join(", ").toStdString();  // with the damaged file
  const ProductionState asPreset = Presets::deserialise(
      test::readFile(historyRoot() + "/Untitled/" + written.last()).toStdString());
  ASSERT_EQ(asPreset.inputs.size(), 1u);
  EXPECT_EQ(asPreset.inputs[0].title, "Camera 2");
  EXPECT_EQ(listVersions().size(), 3u);
  // A note reads whole as its tooltip; a remote caller's version says whose
  // it is.
  EXPECT_EQ(table->item(1, 3)->toolTip(), table->item(1, 3)->text());
  test::writeFile(historyRoot() + "/Untitled/19990101-000000-000-remote.brvp", "{\"stat");
  clickText(w, "Save Version Now");
  const int last = table->rowCount() - 1;
  EXPECT_EQ(table->item(last, 3)->text(), QString::fromUtf8("\u26A0 Remote caller: (unreadable)"));
  EXPECT_EQ(table->item(last, 3)->toolTip(), "Written for a remote caller: (unreadable)");
  // A remote caller's PresetSnapshot without a note is named by the function.
  f.engine->functions().execute(test::wsCall("PresetSnapshot"), CallOrigin::Tcp);
  clickText(w, "Save Version Now");
  bool named = false;
  for (int row = 0; row < table->rowCount(); ++row)
    named = named || table->item(row, 3)->text() ==
                         QString::fromUtf8("\u26A0 Remote caller: PresetSnapshot");
  EXPECT_TRUE(named);
  closePresetHistory();
}

// A version whose part went missing from the way back between runs is
// listed as damaged, with what of it is missing, in its row and whole in
// the pane beside the list.
TEST(PresetHistoryWindow, ADamagedVersionSaysWhatIsMissing) {
  const test::QuietAutosave quiet;
  test::WorkspaceFixture f{historyModules()};
  test::wsInput("a", "Camera");
  test::wsInput("b", "Graphics");
  f.run("PresetSnapshot", {{"Value", "first"}});
  std::string part;
  for (const WaybackStore::State& s : waybackStore()->states())
    if (s.history) part = s.parts.at(2);  // the second input's
  ASSERT_FALSE(part.empty());
  const QString h = QString::fromStdString(part);
  ASSERT_TRUE(QFile::remove(checkpointFolder() + "/parts/" + h.left(2) + "/" + h));
  resetCheckpoints();  // the store read from disk again, as at the next start

  openPresetHistory();
  QWidget* w = presetHistoryWindow();
  ASSERT_NE(w, nullptr);
  auto* table = w->findChild<QTableWidget*>();
  ASSERT_EQ(table->rowCount(), 1);
  EXPECT_EQ(table->item(0, 3)->text(), QString::fromUtf8("\u26A0 Damaged: input 2 is missing"));
  EXPECT_TRUE(table->item(0, 3)->toolTip().contains("input 2 is missing"));
  table->selectRow(0);
  const QString pane = w->findChild<QPlainTextEdit*>()->toPlainText();
  EXPECT_TRUE(pane.startsWith("This version cannot be read whole")) << pane.toStdString();
  EXPECT_TRUE(pane.contains("  input 2 is missing"));
  closePresetHistory();
}

// The status bar says when the way back gave up the operator's oldest
// states, how many and of when, until the operator opens the Preset
// History (a click on it does).
TEST(PresetHistoryWindow, TheStatusBarSaysWhichOfTheOperatorsStatesWereGivenUp) {
  const test::QuietAutosave quiet;
  test::WorkspaceFixture f{historyModules()};
  WaybackGivenUp& givenUp = WaybackGivenUp::get();
  givenUp.seen();
  QWidget bar;
  auto* status = qobject_cast<QLabel*>(workspace::makeGivenUpStatus(&bar));
  ASSERT_NE(status, nullptr);
  bar.show();
  EXPECT_FALSE(status->isVisible());
  const QDateTime at = QDateTime::fromString("2026-05-01T10:02:11", Qt::ISODate);
  givenUp.note({at, at.addSecs(150)}, 256ll << 20);
  givenUp.note({at.addSecs(60)}, 256ll << 20);
  EXPECT_TRUE(status->isVisible());
  // How old they are, never "old" for states of the last minute.
  EXPECT_TRUE(status->text().contains("gave up 3 states, ")) << status->text().toStdString();
  const struct {
    std::vector<qint64> secsBefore;
    const char* says;
  } ages[] = {
      {{15}, "\u26A0 Way back gave up a state 15 s old"},
      {{61, 15}, "\u26A0 Way back gave up 2 states, the oldest 1 min old, the newest 15 s old"},
      {{2100, 2110}, "\u26A0 Way back gave up 2 states, each 35 min old"},
      {{3 * 3600 + 300, 7200, 40},
       "\u26A0 Way back gave up 3 states, the oldest 3 h 5 min old, "
       "the newest 40 s old"},
      {{3 * 86400}, "\u26A0 Way back gave up a state 3 days old"},
  };
  for (const auto& c : ages) {
    givenUp.seen();
    std::vector<QDateTime> times;
    for (qint64 s : c.secsBefore) times.push_back(at.addSecs(-s));
    givenUp.note(times, 256ll << 20);
    EXPECT_EQ(givenUp.status(at), QString::fromUtf8(c.says));
  }
  givenUp.seen();
  givenUp.note({at, at.addSecs(150)}, 256ll << 20);
  givenUp.note({at.addSecs(60)}, 256ll << 20);
  EXPECT_TRUE(
      status->toolTip().startsWith("The way back gave up the operator's 3 oldest states "
                                   "(of 10:02:11 to 10:04:41) to keep within 256 MiB"))
      << status->toolTip().toStdString();
  Q_EMIT status->linkActivated("history");
  EXPECT_NE(presetHistoryWindow(), nullptr);
  EXPECT_FALSE(status->isVisible()) << "seen once the Preset History opened";
  closePresetHistory();
}

// At the window's opening size a checkpoint's note reads whole.
TEST(PresetHistoryWindow, ACheckpointsNoteReadsWholeAtTheOpeningSize) {
  const test::QuietAutosave quiet;
  test::WorkspaceFixture f{historyModules()};
  test::wsInput("a", "Camera");
  const QString note = QString::fromUtf8("Before a remote caller's change \u2014 TCP");
  f.run("PresetSnapshot", {{"Value", note.toStdString()}});
  openPresetHistory();
  QWidget* w = presetHistoryWindow();
  ASSERT_NE(w, nullptr);
  ASSERT_EQ(w->width(), 940);
  auto* table = w->findChild<QTableWidget*>();
  ASSERT_EQ(table->rowCount(), 1);
  ASSERT_EQ(table->item(0, 3)->text(), note);
  test::processPending();
  EXPECT_GE(table->visualItemRect(table->item(0, 3)).width(),
            table->fontMetrics().horizontalAdvance(note) + 8);
  closePresetHistory();
}

// At the window's opening size two long notes are drawn apart, each from
// its start (cut at its end), and read whole as their tooltips.
TEST(PresetHistoryWindow, LongNotesReadFromTheirStartAndWholeAsTooltips) {
  const test::QuietAutosave quiet;
  test::WorkspaceFixture f{historyModules()};
  test::wsInput("a", "Camera");
  f.run("PresetSnapshot",
        {{"Value",
          "Before a remote caller's change to the show's inputs, titles and settings - TCP"}});
  f.run("PresetSnapshot",
        {{"Value", "Before a remote caller's open of a preset from the shared folder - TCP"}});
  openPresetHistory();
  QWidget* w = presetHistoryWindow();
  ASSERT_NE(w, nullptr);
  auto* table = w->findChild<QTableWidget*>();
  ASSERT_EQ(table->rowCount(), 2);
  table->clearSelection();
  table->setCurrentItem(nullptr);
  test::processPending();
  const QRect first = table->visualItemRect(table->item(0, 3));
  const QRect second = table->visualItemRect(table->item(1, 3));
  ASSERT_GT(first.width(), 20);
  ASSERT_LT(first.width(), table->fontMetrics().horizontalAdvance(table->item(0, 3)->text()))
      << "the notes are longer than their cells at the opening size";
  const QImage picture = table->viewport()->grab().toImage();
  EXPECT_NE(picture.copy(first), picture.copy(second)) << "both notes are drawn alike";
  EXPECT_EQ(table->textElideMode(), Qt::ElideRight);
  for (int row = 0; row < 2; ++row)
    EXPECT_EQ(table->item(row, 3)->toolTip(), table->item(row, 3)->text());
  closePresetHistory();
}

// Versions that come while the window is open are listed as they come,
// the chosen one staying chosen, and the pane compares the chosen version
// with the production as it now stands, not as it was when it was chosen.
TEST(PresetHistoryWindow, VersionsComingInAreListedAndThePaneFollowsTheShow) {
  const test::QuietAutosave quiet;
  test::WorkspaceFixture f{historyModules()};
  test::wsInput("a", "Camera");
  f.run("PresetSnapshot", {{"Value", "first"}});
  openPresetHistory();
  QWidget* w = presetHistoryWindow();
  ASSERT_NE(w, nullptr);
  auto* table = w->findChild<QTableWidget*>();
  auto* pane = w->findChild<QPlainTextEdit*>();
  ASSERT_EQ(table->rowCount(), 1);
  table->selectRow(0);
  EXPECT_EQ(pane->toPlainText(), "Inputs in this version: 1 (now 1)\n\n1. Camera  (Colour)");

  test::wsInput("b", "Graphics");
  f.run("PresetSnapshot", {{"Value", "second"}});
  ASSERT_TRUE(test::waitFor([&] { return table->rowCount() == 2; }));
  EXPECT_EQ(w->windowTitle(), "Preset History (2 versions)");
  EXPECT_EQ(table->item(0, 3)->text(), "second");
  ASSERT_EQ(table->currentRow(), 1);
  EXPECT_EQ(table->item(1, 3)->text(), "first");
  EXPECT_EQ(table->selectionModel()->selectedRows().size(), 1);

  Store::get().updateInput(
      "a", [](InputState& in) { in.title = "Camera 2"; }, true);
  EXPECT_TRUE(test::waitFor([&] {
    return pane->toPlainText().startsWith(
        QString::fromUtf8("Inputs in this version: 1 (now 2)\n  + added since: Graphics\n"
                          "  ~ renamed: Camera → Camera 2"));
  })) << pane->toPlainText().toStdString();
  closePresetHistory();
}

// The highlight stays on the version the operator chose through a restore
// that brings new versions in above it, and the pane beside the list speaks
// of that version: a second Restore brings back the same one.
TEST(PresetHistoryWindow, TheSelectionFollowsTheVersionThroughARestore) {
  const test::QuietAutosave quiet;
  test::WorkspaceFixture f{historyModules()};
  test::wsInput("a", "Camera");
  f.run("PresetSnapshot", {{"Value", "first"}});
  test::wsInput("b", "Graphics");
  f.run("PresetSnapshot", {{"Value", "second"}});
  test::wsInput("c", "Remote guest");
  openPresetHistory();
  QWidget* w = presetHistoryWindow();
  ASSERT_NE(w, nullptr);
  auto* table = w->findChild<QTableWidget*>();
  auto* pane = w->findChild<QPlainTextEdit*>();
  ASSERT_EQ(table->rowCount(), 2);
  table->selectRow(1);
  ASSERT_EQ(table->item(1, 3)->text(), "first");
  const QString chosen = listVersions().at(1).path;
  {
    test::ModalAnswers answers({test::press("Yes")});
    clickText(w, "Restore");
    ASSERT_EQ(answers.count(), 1);
  }
  ASSERT_EQ(Store::get().production.inputs.size(), 1u);
  ASSERT_GT(table->rowCount(), 2) << "the restore wrote the show it replaced first";
  const int row = table->currentRow();
  ASSERT_GE(row, 0);
  EXPECT_EQ(listVersions().at(row).path, chosen);
  EXPECT_EQ(table->item(row, 3)->text(), "first");
  EXPECT_EQ(table->selectionModel()->selectedRows().size(), 1);
  EXPECT_EQ(pane->toPlainText(), "Inputs in this version: 1 (now 1)\n\n1. Camera  (Colour)")
      << "the pane compares the chosen version with the show now on air";
  // A version that is gone leaves nothing highlighted rather than another.
  test::wsInput("d", "Extra");
  table->selectRow(row);
  ASSERT_TRUE(waybackStore()->remove(QFileInfo(chosen).completeBaseName()));
  clickText(w, "Save Version Now");
  EXPECT_LT(table->currentRow(), 0);
  EXPECT_TRUE(pane->toPlainText().isEmpty());
  closePresetHistory();
}

// Versions that come in at the top of the list while the operator aims at a
// row leave the rows in sight where they are: the click lands on the row
// aimed at, with no row chosen yet, with one chosen, and with the list
// scrolled to its top.
TEST(PresetHistoryWindow, ARowClickedWhileVersionsComeInIsTheRowAimedAt) {
  const test::QuietAutosave quiet;
  test::WorkspaceFixture f{historyModules()};
  test::wsInput("a", "Camera");
  for (int i = 0; i < 30; ++i) f.run("PresetSnapshot", {{"Value", "v" + std::to_string(i)}});
  openPresetHistory();
  QWidget* w = presetHistoryWindow();
  ASSERT_NE(w, nullptr);
  w->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
  auto* table = w->findChild<QTableWidget*>();
  ASSERT_EQ(table->rowCount(), 30);
  int made = 30;
  const struct {
    const char* what;
    int scrolledTo;  // the scroll bar's value before
    int chosen;      // the row chosen before, -1 for none
    int aimed;       // the row aimed at
  } cases[] = {
      {"none chosen, scrolled", 5, -1, 8},
      {"one chosen, scrolled", 4, 6, 9},
      {"the list at its top", 0, -1, 2},
      {"the chosen row aimed at again", 0, 3, 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    table->clearSelection();
    table->setCurrentItem(nullptr);
    table->verticalScrollBar()->setValue(c.scrolledTo);
    if (c.chosen >= 0) {
      table->selectRow(c.chosen);
      table->verticalScrollBar()->setValue(c.scrolledTo);
    }
    test::processPending();
    const QString aimed = table->item(c.aimed, 3)->text();
    const QPoint at = table->visualItemRect(table->item(c.aimed, 3)).center();
    ASSERT_TRUE(table->viewport()->rect().contains(at));
    // Two versions, as two controllers' calls after an operator's act.
    for (int i = 0; i < 2; ++i) f.run("PresetSnapshot", {{"Value", "v" + std::to_string(made++)}});
    ASSERT_TRUE(test::waitFor([&] { return table->rowCount() == made; }));
    EXPECT_EQ(table->item(0, 3)->text(), QString("v%1").arg(made - 1)) << "new ones at the top";
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, at);
    ASSERT_GE(table->currentRow(), 0);
    EXPECT_EQ(table->item(table->currentRow(), 3)->text().toStdString(), aimed.toStdString());
    EXPECT_EQ(table->selectionModel()->selectedRows().size(), 1);
  }
  closePresetHistory();
}

TEST(QuickSetupWindow, OneWindowThatBuildsTheChosenTemplate) {
  test::WorkspaceFixture f{
      {{"workspace_templates", &templates::init, &templates::shutdown},
       {"workspace_templates_ui", &templates::initUi, &templates::shutdownUi}}};
  test::wsInput("x", "Existing");
  Store::get().production.unsaved = true;
  openQuickSetup(Engine::get());
  openQuickSetup(Engine::get());
  QWidget* w = nullptr;
  int count = 0;
  for (QWidget* top : QApplication::topLevelWidgets())
    if (top->windowTitle() == "Quick Setup" && top->isVisible()) {
      w = top;
      ++count;
    }
  ASSERT_EQ(count, 1);
  QList<QComboBox*> choosers = w->findChildren<QComboBox*>();
  ASSERT_EQ(choosers.size(), 3);  // Host 1, Host 2, Wide
  EXPECT_EQ(choosers[0]->itemText(1), "1 Existing");
  choosers[0]->setCurrentIndex(1);
  // A new production first, but New Preset cancelled: nothing is built.
  w->findChildren<QCheckBox*>()[2]->setChecked(true);
  setModalAnswerer([](QWidget& modal) {
    if (!clickModalButton(modal, "Cancel")) clickModalButton(modal, "No");
  });
  clickText(w, "Create");
  setModalAnswerer({});
  EXPECT_EQ(Store::get().production.inputs.size(), 1u);
  w->findChildren<QCheckBox*>()[2]->setChecked(false);
  w->findChildren<QCheckBox*>()[0]->setChecked(false);
  w->findChildren<QCheckBox*>()[1]->setChecked(false);
  w->findChildren<QComboBox*>()[0]->setCurrentIndex(1);
  clickText(w, "Create");
  std::vector<std::string> titles;
  for (const InputState& in : Store::get().production.inputs) titles.push_back(in.title);
  EXPECT_EQ(titles, (std::vector<std::string>{"Existing", "Host 2", "Wide"}));
  EXPECT_EQ(Store::get().production.preview, "x");
  EXPECT_EQ(w->findChildren<QComboBox*>()[0]->count(), 4);  // the new inputs are listed
  closeQuickSetup();
}
