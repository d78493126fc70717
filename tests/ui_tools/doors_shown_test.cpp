// A control door that could not open is shown where the operator looks,
// without a scan: the status bar names it, the Settings page that sets it
// gives the log's reason, and Diagnostics lists it as not listening; once
// it opens on another port they say so.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QTcpServer>
#include <QTemporaryDir>

#include "app/paths.h"
#include "app/registries/door_states.h"
#include "app/registries/ui_catalog.h"
#include "app/store.h"
#include "engine/engine.h"
#include "engine/module.h"
#include "free_port.h"
#include "net/net_service.h"
#include "state/normalise.h"
#include "ui/kit/door_status.h"
#include "ui/kit/window.h"
#include "ui/settings/settings_window.h"
#include "ui/tools/diagnostics_window.h"

using namespace brv;

TEST(DoorsShown, AWebDoorWhosePortIsTakenIsShownShutWithoutAScan) {
  QTemporaryDir dir;
  Paths::setDataDirOverride(dir.filePath("data"));
  Store& store = Store::get();
  store.setSettingsSaveDelayMs(0);
  AppSettings settings;
  normalise(settings, Paths::documents().toStdString());
  settings.web.enabled = true;
  settings.web.tcpEnabled = false;
  // Another program holds the web door's port. It is chosen below the
  // ephemeral range: one from listen(0) could be taken by another
  // program's outgoing connection once let go, and the door, switched on
  // again below, would find it in use.
  auto other = std::make_unique<QTcpServer>();
  const quint16 taken = test::freeLoopbackPort();
  ASSERT_TRUE(other->listen(QHostAddress::LocalHost, taken));
  settings.web.port = taken;
  store.settings = settings;
  SettingsEnvironment::get().screens = [] {
    return std::vector<ScreenInfo>{{"HDMI-1", QRect(0, 0, 1920, 1080), true}};
  };
  Engine& engine = Engine::get();
  ModuleContext context{store, engine, engine.sourceTypes()};
  net::init(context);

  const QString reason = QString("Unable to listen on port %1: the port is in use").arg(taken);
  QWidget bar;
  auto* status = qobject_cast<QLabel*>(makeDoorStatus(&bar));
  ASSERT_TRUE(status);
  EXPECT_FALSE(status->isHidden());
  EXPECT_EQ(status->text(), QString::fromUtf8("\u26A0 Web Controller shut"));
  EXPECT_TRUE(status->toolTip().contains("Web Controller: " + reason))
      << status->toolTip().toStdString();

  // A click on it opens the Settings page that sets the door's port.
  QString asked;
  UiCatalog::openSettings() = [&asked](const QString& page) { asked = page; };
  QMouseEvent click(QEvent::MouseButtonRelease, QPointF(4, 4), QPointF(4, 4), Qt::LeftButton,
                    Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(status, &click);
  UiCatalog::openSettings() = nullptr;
  EXPECT_EQ(asked, "Web Controller");

  openSettingsWindow("web");
  SettingsWindow* page = settingsWindow();
  ASSERT_TRUE(page);
  auto* web = page->findChild<QLabel*>("webDoorState");
  ASSERT_TRUE(web);
  EXPECT_FALSE(web->isHidden());
  EXPECT_TRUE(web->text().startsWith("Not listening: " + reason)) << web->text().toStdString();
  EXPECT_TRUE(page->findChild<QLabel*>("tcpDoorState")->isHidden()) << "the TCP API is off";

  openDiagnostics(engine);
  Window* diagnostics = nullptr;
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->windowTitle() == "Brivane Diagnostics") diagnostics = qobject_cast<Window*>(w);
  ASSERT_TRUE(diagnostics);
  auto* doors = diagnostics->findChild<QLabel*>("doors");
  ASSERT_TRUE(doors);
  EXPECT_TRUE(doors->text().contains(
      QString("Web Controller port %1: not listening (the port is in use)").arg(taken)))
      << doors->text().toStdString();
  EXPECT_FALSE(doors->text().contains("enabled"));
  EXPECT_TRUE(diagnostics->findChild<QPlainTextEdit*>("report")->toPlainText().isEmpty())
      << "no scan ran";

  // The other program lets the port go and the door is switched off and
  // on: every place follows.
  other.reset();
  store.updateSettings([](AppSettings& s) { s.web.enabled = false; });
  store.updateSettings([](AppSettings& s) { s.web.enabled = true; });
  EXPECT_TRUE(status->isHidden());
  EXPECT_EQ(web->text(), QString("Listening on port %1").arg(taken));
  EXPECT_TRUE(doors->text().contains(QString("Web Controller port %1: listening").arg(taken)))
      << doors->text().toStdString();

  delete diagnostics;
  delete page;
  net::shutdown();
  Paths::setDataDirOverride({});
}
