/*
 * Drives the OSC monitor window, settings page and status dot through their real widgets, while a
 * client exchanges UDP messages with the fixture's server. Widgets are looked up by type, text,
 * placeholder or object name, so the wording and names checked here are part of what the tests pin
 * down. Results that arrive through the event loop are awaited with waitFor or waitForAddress,
 * while effects of a click or a settings change are checked directly after it. The monitor is one
 * shared window reached through oscMonitorWindow(), so it has to be gone before the next test
 * starts.
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QTest>
#include <QUdpSocket>

#include "control/osc/osc_fixture.h"
#include "control/osc/ui/osc_ui.h"
#include "ui/kit/button.h"

namespace brv::test {
namespace {

// Returns the first descendant that `pick` accepts, or null. T must be spelled out at the call,
// because it cannot be deduced from a lambda passed as std::function.
template <typename T>
T* childWith(QWidget* root, const std::function<bool(T*)>& pick) {
  for (T* w : root->findChildren<T*>())
    if (pick(w)) return w;
  return nullptr;
}

QPushButton* button(QWidget* root, const QString& text) {
  return childWith<QPushButton>(root, [&](QPushButton* b) { return b->text() == text; });
}

// Column 3 holds the address. Each row needs an item there, since its text is read without a null
// check.
QStringList addresses(QTableWidget* table) {
  QStringList list;
  for (int r = 0; r < table->rowCount(); ++r) list << table->item(r, 3)->text();
  return list;
}

class OscUi : public ::testing::Test {
 protected:
  void SetUp() override {
    resetProduction();
    addInput("k1", "Cam");
  }
  // A closed monitor waits for an event loop to delete it: the test's goes now.
  void TearDown() override { delete oscMonitorWindow(); }
};

TEST_F(OscUi, MonitorFollowsFiltersClearsAndSends) {
  // The log must hold just the ping and its pong for the row numbers below to fit.
  OscFixture f(nlohmann::json{{"replyToSender", false}});
  OscClient client;
  // The exchange ends before the monitor opens, so the first rows can only come from what the
  // server had already logged.
  client.send(osc::Message{"/brv/ping", {}}, f.port);
  ASSERT_TRUE(client.waitForAddress("/brv/pong"));
  openOscMonitor();
  QWidget* monitor = oscMonitorWindow();
  ASSERT_NE(monitor, nullptr);
  auto* table = monitor->findChild<QTableWidget*>();
  EXPECT_EQ(addresses(table), (QStringList{"/brv/ping", "/brv/pong"}));
  EXPECT_EQ(table->item(0, 1)->text(), "IN");
  EXPECT_EQ(table->item(1, 1)->text(), "OUT");

  client.send(osc::Message{"/brv/nothing", {}}, f.port);
  // An unknown address adds three rows to the two already there. Row 3 is the error; the other two
  // are ordinary traffic, which is why unticking both directions below leaves a single row.
  ASSERT_TRUE(waitFor([&] { return addresses(table).size() == 5; }));
  EXPECT_EQ(table->item(3, 1)->text(), "ERR");
  EXPECT_EQ(table->item(3, 5)->text(), "Unknown address");

  auto* filter = childWith<QLineEdit>(monitor, [](QLineEdit* e) { return e->placeholderText().startsWith("Filter"); });
  // Upper case on purpose: the filter ignores case and matches inside the address.
  filter->setText("PONG");
  EXPECT_EQ(addresses(table), QStringList{"/brv/pong"});
  filter->clear();
  for (const char* box : {"Incoming", "Outgoing"})
    childWith<QCheckBox>(monitor, [&](QCheckBox* c) { return c->text() == box; })->setChecked(false);
  EXPECT_EQ(addresses(table), QStringList{"/brv/nothing"});  // errors stay

  // A second open only raises the same window.
  openOscMonitor();
  EXPECT_EQ(oscMonitorWindow(), monitor);

  auto* sendLine =
      childWith<QLineEdit>(monitor, [](QLineEdit* e) { return e->placeholderText().startsWith("host:port"); });
  // The label is found by its style because its text is empty until a send fails.
  auto* error = childWith<QLabel>(monitor, [](QLabel* l) { return l->styleSheet() == "color:#FF6B6B;"; });
  button(monitor, "Send")->click();
  EXPECT_EQ(error->text(), "OSCSend: Value must be \"host:port /address arguments\"");
  // The target is the client's own port, so arrival there proves the send, and a good send also
  // wipes the earlier error.
  sendLine->setText(QStringLiteral("127.0.0.1:%1 /hello 1").arg(client.port()));
  button(monitor, "Send")->click();
  EXPECT_EQ(error->text(), "");
  EXPECT_TRUE(client.waitForAddress("/hello"));

  button(monitor, "Clear")->click();
  EXPECT_EQ(table->rowCount(), 0);
  // Clear empties the server's log itself, not just the table's view of it.
  EXPECT_TRUE(f.server->log.empty());
  monitor->close();
}

// Return in the send line sends and leaves the window open with the text
// kept, so the same message goes again with Return.
TEST_F(OscUi, ReturnInTheSendLineSendsAndKeepsTheWindow) {
  OscFixture f(nlohmann::json{{"replyToSender", false}});
  OscClient client;
  openOscMonitor();
  // QPointer turns null if Return destroys the window, so the check in the loop fails cleanly
  // instead of touching a deleted widget.
  QPointer<QWidget> monitor = oscMonitorWindow();
  ASSERT_NE(monitor, nullptr);
  auto* sendLine = childWith<QLineEdit>(
      monitor, [](QLineEdit* e) { return e->placeholderText().startsWith("host:port"); });
  const QString text = QStringLiteral("127.0.0.1:%1 /again 1").arg(client.port());
  sendLine->setText(text);
  sendLine->setFocus();
  for (int round = 0; round < 2; ++round) {
    QTest::keyClick(sendLine, Qt::Key_Return);
    EXPECT_TRUE(waitFor([&] {
      int count = 0;
      for (const auto& m : client.messages()) count += m.address == "/again";
      // Exact, not "at least": round 0 needs one "/again" and round 1 needs two, so a Return that
      // sends twice is caught once both have arrived.
      return count == round + 1;
    })) << round;
    ASSERT_TRUE(monitor && monitor->isVisible()) << round;
    EXPECT_EQ(oscMonitorWindow(), monitor.data());
    EXPECT_EQ(sendLine->text(), text);
  }
  monitor->close();
}

// The monitor follows the server running now: one that ended leaves it
// idle, and the log of the next one shows.
TEST_F(OscUi, MonitorFollowsTheServerRunningNow) {
  // Held by pointer so that it can end while the second fixture lives on.
  auto first = std::make_unique<OscFixture>();
  openOscMonitor();
  QWidget* monitor = oscMonitorWindow();
  ASSERT_NE(monitor, nullptr);
  auto* table = monitor->findChild<QTableWidget*>();
  OscFixture second(nlohmann::json{{"replyToSender", false}});
  first.reset();  // its end leaves no server running
  processPending();
  // The second server was created before the first one ended, and that end cleared the running
  // instance, so it has to be set again by hand.
  OscServer::setInstance(second.server.get());
  OscClient client;
  client.send(osc::Message{"/brv/ping", {}}, second.port);
  ASSERT_TRUE(client.waitForAddress("/brv/pong"));
  EXPECT_TRUE(waitFor([&] {
    return addresses(table) == QStringList{"/brv/ping", "/brv/pong"};
  })) << addresses(table).join(' ').toStdString();
}

// The server's status reads whole at the size the monitor opens with, with
// errors counted and many messages seen.
TEST_F(OscUi, MonitorShowsTheServersStatusWhole) {
  OscFixture f(nlohmann::json{{"replyToSender", false}});
  OscClient client;
  for (int i = 0; i < 3; ++i) client.send(osc::Message{"/brv/nothing", {}}, f.port);
  client.send(osc::Message{"/brv/ping", {}}, f.port);
  ASSERT_TRUE(client.waitForAddress("/brv/pong"));
  openOscMonitor();
  QWidget* monitor = oscMonitorWindow();
  ASSERT_NE(monitor, nullptr);
  // Qt lays out a shown widget with this attribute without putting it on the screen, so widths can
  // still be measured.
  monitor->setAttribute(Qt::WA_DontShowOnScreen);
  monitor->show();
  auto* status = monitor->findChild<QLabel*>("oscStatus");
  ASSERT_NE(status, nullptr);
  // The width is only worth measuring once the longer text with the error count is in place.
  ASSERT_TRUE(waitFor([&] { return status->text().contains("errors"); }))
      << status->text().toStdString();
  processPending();
  // contentsRect leaves out the label's frame and margins, so this compares the room really left
  // for the text with the width it needs.
  EXPECT_GE(status->contentsRect().width(), status->fontMetrics().horizontalAdvance(status->text()))
      << status->text().toStdString() << " in " << status->width() << " px";
  monitor->close();
}

TEST_F(OscUi, SettingsPageValidatesTargetsAndSavesOnlyWhenBuilt) {
  OscFixture f;
  saveOscSettings();  // never built: nothing stored
  EXPECT_FALSE(settingsExt("osc").contains("targets"));
  std::unique_ptr<QWidget> page(buildOscSettings());
  auto* edit = childWith<QLineEdit>(page.get(), [](QLineEdit* e) { return e->placeholderText() == "host:port"; });
  auto* bad = page->findChild<QLabel*>("oscBad");
  auto* list = page->findChild<QListWidget*>();
  // In turn: no host, no port, port 0, one above the highest port 65535, and a port that is no
  // number. Refused text stays in the field to be corrected.
  for (const char* refused : {":9001", "host:", "host:0", "host:65536", "host:ab"}) {
    edit->setText(refused);
    button(page.get(), "Add")->click();
    EXPECT_EQ(bad->text(), "Enter host:port") << refused;
    EXPECT_EQ(edit->text(), refused);
  }
  // Blanks around the text are trimmed, and a host may itself contain colons. The third entry
  // equals the trimmed first, so it is accepted without an error but not added again, leaving two
  // in the list.
  for (const char* accepted : {" 192.168.1.20:9001 ", "::1:9002", "192.168.1.20:9001"}) {
    edit->setText(accepted);
    button(page.get(), "Add")->click();
    EXPECT_EQ(bad->text(), "");
    EXPECT_EQ(edit->text(), "");
  }
  ASSERT_EQ(list->count(), 2);
  auto* meters = childWith<QCheckBox>(page.get(), [](QCheckBox* c) { return c->text().startsWith("Send meters"); });
  auto* inputMeters =
      childWith<QCheckBox>(page.get(), [](QCheckBox* c) { return c->text().startsWith("Include input"); });
  meters->setChecked(true);
  inputMeters->setChecked(true);
  // Turning meters off greys out the dependent box but keeps its tick, and the tick is saved, so
  // turning meters on again restores the choice.
  meters->setChecked(false);
  EXPECT_FALSE(inputMeters->isEnabled());
  EXPECT_TRUE(inputMeters->isChecked());
  saveOscSettings();
  const OscConfig saved = OscConfig::load();
  EXPECT_EQ(saved.targets, (std::vector<std::string>{"192.168.1.20:9001", "::1:9002"}));
  EXPECT_FALSE(saved.meters);
  EXPECT_TRUE(saved.inputMeters);
  EXPECT_EQ(f.server->config, saved);  // the server applied it
  auto* hint = childWith<QLabel>(page.get(), [](QLabel* l) { return l->text().startsWith("Point your"); });
  ASSERT_NE(hint, nullptr);
  EXPECT_TRUE(hint->text().endsWith(QStringLiteral("port %1.").arg(f.port)));
}

// The Settings window's OK waits for a listen port OSC could bind: one
// another program holds is refused with a free one to give instead; the
// server's own port and a free one are taken.
TEST_F(OscUi, APortAnotherProgramHoldsIsRefusedBeforeOk) {
  OscFixture f;
  EXPECT_EQ(oscSettingsRefusal().first, "") << "never built: nothing to judge";
  std::unique_ptr<QWidget> page(buildOscSettings());
  auto* enabled =
      childWith<QCheckBox>(page.get(), [](QCheckBox* c) { return c->text() == "Enabled"; });
  auto* port = page->findChild<QSpinBox*>("oscPort");
  ASSERT_TRUE(enabled && port);
  enabled->setChecked(true);
  // Lives to the end of the test, so the port stays taken while the page is judged. Binding to
  // port 0 lets the system pick a free one.
  QUdpSocket holder;
  // Held as another program holds it: not to be shared.
  ASSERT_TRUE(holder.bind(QHostAddress::Any, 0, QAbstractSocket::DontShareAddress));
  port->setValue(holder.localPort());
  // The pair is the message and the object name of the field at fault. Only the start of the
  // message is compared, because the port offered at its end varies.
  const auto [text, field] = oscSettingsRefusal();
  EXPECT_TRUE(text.startsWith(
      QStringLiteral("OSC cannot listen on UDP port %1: the port is in use. Give it "
                     "another port: ")
          .arg(holder.localPort())))
      << text.toStdString();
  EXPECT_EQ(field, "oscPort");
  // This port is in use as well, but by the server itself; refusing it would block OK on unchanged
  // settings.
  port->setValue(f.port);
  EXPECT_EQ(oscSettingsRefusal().first, "") << "the server's own port";
}

TEST_F(OscUi, StatusDotShowsListeningAndHidesWhileDisabled) {
  OscFixture f;
  QWidget bar;
  QWidget* dot = makeOscIndicator(&bar);
  // isVisible() is true only when the ancestors are shown too, so the bar has to be shown first.
  bar.show();
  EXPECT_TRUE(dot->isVisible());
  QImage image(dot->size(), QImage::Format_ARGB32);
  // A new QImage holds undefined pixels, so it gets a known background before the dot is drawn
  // over it.
  image.fill(Qt::black);
  dot->render(&image);
  EXPECT_EQ(image.pixelColor(7, 8).name(), "#189618");
  // No events are processed before the next check, so the dot has to hide within this call.
  setSettingsExt("osc", {{"enabled", false}});
  EXPECT_FALSE(dot->isVisible());
}

}  // namespace
}  // namespace brv::test
