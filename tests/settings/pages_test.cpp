// The Outputs and Options pages.
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QTabBar>
#include <QTableWidget>

#include "app/registries/dialog_registry.h"
#include "settings_support.h"

namespace brv::test {
namespace {

using Pages = SettingsWindowTest;

QPushButton* buttonWithTip(SettingsWindow& window, const QString& tip, int n = 0) {
  for (QPushButton* b : window.pages()->currentWidget()->findChildren<QPushButton*>())
    if (b->toolTip() == tip && n-- == 0) return b;
  return nullptr;
}

TEST_F(Pages, OutputsPageTogglesSrtBothWaysAndOpensDialogsByIndex) {
  QStringList opened;
  for (const QString id : {"outputSettings:0", "customiseLayout:1"})
    DialogRegistry::add(id, [&opened, id] { opened << id; });
  store.settings.outputs.slots[1].srt = true;
  SettingsWindow& window = open("outputs");
  EXPECT_EQ(buttonWithTip(window, "NDI")->text(), "Off");
  EXPECT_EQ(buttonWithTip(window, "SRT", 0)->text(), "Off");
  QPushButton* srt = buttonWithTip(window, "SRT", 1);
  EXPECT_EQ(srt->text(), "On");
  srt->click();
  EXPECT_FALSE(window.working.outputs.slots[1].srt);
  EXPECT_FALSE(window.working.outputs.slots[1].srtSettings.enabled);
  srt->click();
  EXPECT_TRUE(window.working.outputs.slots[1].srt);
  EXPECT_TRUE(window.working.outputs.slots[1].srtSettings.enabled);
  EXPECT_TRUE(buttonWithTip(window, "Syphon: publish this output as the Syphon server \"Output 3\"")
                  ->toolTip()
                  .endsWith("\"Output 3\""));
  int overlays = 0;
  for (QPushButton* b : window.pages()->currentWidget()->findChildren<QPushButton*>())
    if (b->text() == QString::fromUtf8("All On  ▾")) ++overlays;
  EXPECT_EQ(overlays, 12);

  buttonWithTip(window, "Output Settings", 0)->click();
  auto* tabs = window.pages()->currentWidget()->findChild<QTabBar*>();
  tabs->setCurrentIndex(1);
  for (QPushButton* b : window.pages()->currentWidget()->findChildren<QPushButton*>())
    if (b->text() == "Customise Layout") b->click();
  EXPECT_EQ(opened, QStringList({"outputSettings:0", "customiseLayout:1"}));
  DialogRegistry::map().erase("outputSettings:0");
  DialogRegistry::map().erase("customiseLayout:1");
}

TEST_F(Pages, OptionsLanguageHintAndMultipleInstancesFollowTheWorkingCopy) {
  SettingsWindow& window = open("options");
  auto* hint = window.findChild<QLabel*>("languageHint");
  ASSERT_TRUE(hint);
  EXPECT_TRUE(hint->isHidden());
  QComboBox* language = window.pages()->currentWidget()->findChildren<QComboBox*>().value(0);
  const int russian = language->findText(QString::fromUtf8("Русский"));
  ASSERT_GE(russian, 0);
  language->setCurrentIndex(russian);
  Q_EMIT language->activated(russian);
  EXPECT_FALSE(hint->isHidden());
  QCheckBox* instances = nullptr;
  for (QCheckBox* box : window.pages()->currentWidget()->findChildren<QCheckBox*>())
    if (box->text() == "Enable Multiple Instances") instances = box;
  ASSERT_TRUE(instances);
  EXPECT_FALSE(instances->isEnabled());
  window.working.showAdvanced = true;
  window.refreshAll();
  EXPECT_TRUE(instances->isEnabled());
}

// A shortcut, script or activator a remote caller brought in is marked, and
// only the operator's Make Local turns the selected one into the operator's.
TEST_F(Pages, RemoteShortcutsScriptsAndActivatorsAreMarkedUntilMadeLocal) {
  Shortcut mine, theirs;
  mine.id = "mine";
  theirs.id = "theirs";
  mine.key = theirs.key = "K";
  mine.fn = theirs.fn = "Cut";
  theirs.origin = CallOrigin::Http;
  store.settings.shortcuts = {mine, theirs};
  Script script;
  script.id = "s";
  script.name = "Theirs";
  script.origin = CallOrigin::Tcp;
  store.settings.scripts = {script};
  Activator activator;
  activator.id = "a";
  activator.event = "Input";
  activator.origin = CallOrigin::Osc;
  store.settings.activators = {activator};
  struct Page {
    const char* name;
    const char* table;
    const char* button;
    int column;
    int row;
    QString marked;
  };
  for (const Page& p :
       {Page{"shortcuts", "shortcutsTable", "shortcutMakeLocal", 2, 1, "\u26A0 Cut"},
        Page{"scripting", "scriptsTable", "scriptMakeLocal", 0, 0, "\u26A0 Theirs"},
        Page{"activators", "activatorsTable", "activatorMakeLocal", 0, 0, "\u26A0 Input"}}) {
    SCOPED_TRACE(p.name);
    SettingsWindow& window = open(p.name);
    auto* table = window.pages()->currentWidget()->findChild<QTableWidget*>(p.table);
    auto* makeLocal = window.pages()->currentWidget()->findChild<QPushButton*>(p.button);
    ASSERT_NE(table, nullptr);
    ASSERT_NE(makeLocal, nullptr);
    EXPECT_EQ(table->item(p.row, p.column)->text(), p.marked);
    EXPECT_TRUE(table->item(p.row, p.column)->toolTip().startsWith("Came from a remote caller ("));
    if (p.row > 0) {
      EXPECT_EQ(table->item(0, p.column)->text(), "Cut");
    }
    table->setCurrentCell(p.row, p.column);
    makeLocal->click();
    EXPECT_EQ(table->item(p.row, p.column)->text(), QString(p.marked).mid(2));
  }
  EXPECT_FALSE(store.settings.shortcuts[1].origin.remote());
  EXPECT_FALSE(store.settings.scripts[0].origin.remote());
  EXPECT_FALSE(store.settings.activators[0].origin.remote());
}

}  // namespace
}  // namespace brv::test

namespace brv::test {
namespace {

// The Shortcuts page names a key as the palette and the shortcut editor do.
TEST_F(Pages, ShortcutsListModifiersInTheOrderTheEditorWrites) {
  const std::pair<std::vector<std::string>, const char*> rows[] = {
      {{"Shift", "Ctrl"}, "Ctrl+Shift+K"},
      {{"Alt", "Shift", "Ctrl"}, "Ctrl+Alt+Shift+K"},
      {{"Meta", "Alt"}, "Alt+Super+K"},
      {{}, "K"},
  };
  for (const auto& [modifiers, label] : rows) {
    Shortcut s;
    s.id = label;
    s.key = "K";
    s.modifiers = modifiers;
    s.fn = "Cut";
    store.settings.shortcuts.push_back(s);
  }
  SettingsWindow& window = open("shortcuts");
  auto* table = window.pages()->currentWidget()->findChild<QTableWidget*>("shortcutsTable");
  ASSERT_NE(table, nullptr);
  ASSERT_EQ(table->rowCount(), int(std::size(rows)));
  for (int r = 0; r < table->rowCount(); ++r)
    EXPECT_EQ(table->item(r, 1)->text().toStdString(), rows[r].second);
}

}  // namespace
}  // namespace brv::test
