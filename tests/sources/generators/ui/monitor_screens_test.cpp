// The audio monitor's screens: its card menu entries, the Add Input page,
// and the settings tab whose message box sends to its own monitor.
#include <gtest/gtest.h>

#include <QInputDialog>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPushButton>

#include "../generators_test_support.h"
#include "app/registries/input_menu_registry.h"
#include "app/registries/input_pages.h"
#include "app/registries/input_settings_tabs.h"
#include "app/registries/ui_catalog.h"
#include "engine/engine.h"
#include "engine/module.h"
#include "sources/generators/generators_module.h"
#include "sources/generators/monitor.h"
#include "sources/generators/ui/generators_ui_module.h"
#include "ui/kit/modal.h"

namespace brv {
namespace {

// Starts the generators module and its UI module on a fresh production, then works the audio
// monitor's screens through the registries. Whether a message comes from the tab's box or from a
// card menu entry, the result is read back by input key from one board of messages. That board,
// the modal answerer and the settings opener outlast the widgets made here, so the board is
// cleared first and the other two are emptied after use.
TEST(AudioMonitorScreens, PagesMenusAndTab) {
  test::freshProduction();
  gen::clearMonitorBoard();
  Engine engine;
  ModuleContext context{Store::get(), engine, engine.sourceTypes()};
  ModuleHost modules;
  modules.start({{"generators", &gen::init, &gen::shutdown},
                 {"generators_ui", &gen::initUi, &gen::shutdownUi}},
                context);
  test::addGenInput("mon", "AudioMonitor", json::object());
  test::addGenInput("quiet", "AudioMonitor", json{{"video", "None"}});
  test::addGenInput("col", "Colour", json::object());
  const InputState monitor = *Store::get().input("mon");
  const InputState colour = *Store::get().input("col");

  QStringList labels;
  // An entry counts when it shows for a monitor but not for the colour input, which drops entries
  // common to both and those without a visibility rule.
  for (const InputMenuEntry& e : InputMenuRegistry::list())
    if (e.visible && e.visible(monitor) && !e.visible(colour)) labels << e.label;
  labels.removeDuplicates();  // when one process started the module twice
  EXPECT_EQ(labels, QStringList({"Send Message to Audio Monitor...", "Clear Audio Monitor Message",
                                 "Audio Monitor Settings..."}));
  bool page = false;
  for (const auto& p : InputPageRegistry::list())
    page = page || (p.name == "Audio Monitor" && p.icon == "headphones");
  EXPECT_TRUE(page);
  const InputSettingsTab* tab = nullptr;
  for (const auto& t : InputSettingsTabRegistry::list())
    if (t.name == "Audio Monitor") tab = &t;
  ASSERT_NE(tab, nullptr);
  EXPECT_TRUE(tab->applies(monitor));
  EXPECT_FALSE(tab->applies(colour));
  // The tab's message box sends to its own monitor only.
  std::unique_ptr<QWidget> widget(tab->build("mon"));
  auto* edit = widget->findChild<QLineEdit*>("monitorMessageEdit");
  auto* status = widget->findChild<QLabel*>("monitorMessageStatus");
  ASSERT_TRUE(edit && status);
  // The message box stands under the settings form.
  auto* box = widget->findChild<QWidget*>("monMsg");
  ASSERT_TRUE(box && box->parentWidget() && box->parentWidget()->layout());
  QLayout* column = box->parentWidget()->layout();
  // indexOf gives -1 for a widget the layout does not hold, so a value above 0 proves both that
  // the box is in this layout and that something stands before it.
  EXPECT_GT(column->indexOf(box), 0);
  EXPECT_EQ(column->indexOf(box), column->count() - 1);
  EXPECT_EQ(status->text(), "No message on screen.");
  edit->setText("  Mic 2 is live ");
  // Emitting the signal stands in for the Enter key, so the box needs neither focus nor a shown
  // window.
  Q_EMIT edit->returnPressed();
  ASSERT_TRUE(gen::shownMonitorMessage("mon", 0).has_value());
  EXPECT_EQ(gen::shownMonitorMessage("mon", 0)->text, "Mic 2 is live");
  EXPECT_FALSE(gen::shownMonitorMessage("quiet", 0).has_value());
  EXPECT_TRUE(status->text().startsWith("On screen since ")) << status->text().toStdString();
  EXPECT_TRUE(status->text().endsWith(": Mic 2 is live"));
  for (QPushButton* b : widget->findChildren<QPushButton*>())
    if (b->text() == "Clear") b->click();
  EXPECT_FALSE(gen::shownMonitorMessage("mon", 0).has_value());
  EXPECT_EQ(status->text(), "No message on screen.");
  widget.reset();
  // The card menu: a typed message goes to that monitor; the settings entry
  // opens its tab.
  const auto run = [&](const QString& label) {
    // The return stops at the first entry with the label, so an entry registered twice still acts
    // once; an unknown label does nothing and the check after the call fails.
    for (const InputMenuEntry& e : InputMenuRegistry::list())
      if (e.label == label && e.action) return e.action("mon");
  };
  // Has to be set before the entry runs, because the dialog is answered while the action is still
  // waiting on it.
  setModalAnswerer([](QWidget& modal) {
    auto* dialog = qobject_cast<QInputDialog*>(&modal);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->labelText(), "Message to the sound engineer:");
    dialog->setTextValue("From the menu");
    dialog->accept();
  });
  run("Send Message to Audio Monitor...");
  setModalAnswerer({});
  ASSERT_TRUE(gen::shownMonitorMessage("mon", 0).has_value());
  EXPECT_EQ(gen::shownMonitorMessage("mon", 0)->text, "From the menu");
  run("Clear Audio Monitor Message");
  EXPECT_FALSE(gen::shownMonitorMessage("mon", 0).has_value());
  std::string opened;
  // The hook records key and page instead of opening anything. It refers to the local string, so
  // it must be emptied before the test returns.
  UiCatalog::openInputSettings() = [&](const std::string& key, const QString& page) {
    opened = key + "/" + page.toStdString();
  };
  run("Audio Monitor Settings...");
  EXPECT_EQ(opened, "mon/Audio Monitor");
  UiCatalog::openInputSettings() = nullptr;
  modules.stop();
}

}  // namespace
}  // namespace brv
