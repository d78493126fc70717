// The Settings window: its pages, the one window, and what reaches the
// store on OK, Cancel and Default.
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScopeGuard>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTcpServer>
#include <QTest>

#include "app/registries/door_states.h"
#include "settings_support.h"
#include "theme_kept.h"
#include "ui/kit/theme.h"

namespace brv::test {
namespace {

using WindowFrame = SettingsWindowTest;

// Reads the titles in the order of tabButtons(), so comparing the result with a list checks the
// order of the tabs as well as their names.
QStringList tabTitles(SettingsWindow& window) {
  QStringList out;
  for (QPushButton* b : window.tabButtons()) out << b->text();
  return out;
}

TEST_F(WindowFrame, PagesInOrderWithRegisteredTabsBeforeAlertsAndIdsSelectThem) {
  int applied = 0;
  // The fixture has emptied the registry, so OSC is the one added tab. Its apply step counts into
  // a local by reference, which is why nothing may call it once the test body has returned.
  SettingsTabRegistry::add({"OSC", [] { return new QLabel("osc page"); }, [&applied] { ++applied; },
                            "auto"});
  SettingsWindow& window = open();
  EXPECT_EQ(tabTitles(window),
            QStringList({"Display", "Outputs / NDI / OMT / SRT", "Options", "Performance",
                         "Decoders", "Recording", "External Output", "Audio", "Audio Outputs",
                         "Web Controller", "Tally Lights", "Shortcuts", "Activators",
                         "Scripting", "OSC", "Alerts", "About"}));
  EXPECT_EQ(window.current(), "Display");
  EXPECT_EQ(window.windowTitle(), "Settings");

  // Built-in pages answer to a short id and to their full title; the registered page is reached by
  // its title. OSC stands last on purpose: it leaves that page current, and the loop over unknown
  // ids below expects to stay there.
  const std::vector<std::pair<QString, QString>> ids = {
      {"display", "Display"},           {"outputs", "Outputs / NDI / OMT / SRT"},
      {"options", "Options"},           {"performance", "Performance"},
      {"decoders", "Decoders"},         {"recording", "Recording"},
      {"external", "External Output"},  {"audio", "Audio"},
      {"audioOutputs", "Audio Outputs"}, {"web", "Web Controller"},
      {"tally", "Tally Lights"},        {"shortcuts", "Shortcuts"},
      {"activators", "Activators"},     {"scripting", "Scripting"},
      {"alerts", "Alerts"},             {"about", "About"},
      {"Outputs / NDI / OMT / SRT", "Outputs / NDI / OMT / SRT"},
      {"OSC", "OSC"}};
  for (const auto& [id, title] : ids) {
    openSettingsWindow(id);
    // The window is open already, so each call has to turn the page of that same window; comparing
    // the address shows that no second one was made.
    EXPECT_EQ(settingsWindow(), &window) << id.toStdString();
    EXPECT_EQ(window.current(), title) << id.toStdString();
  }
  EXPECT_NE(onPage<QLabel>(window).size(), 0);  // the registered page was built

  // Unknown ids, "vst" without its module and "" keep the page.
  for (const QString id : {"nothing", "vst", "Display ", ""}) {
    // "Display " with its trailing blank is among them because ids match exactly and are not
    // trimmed.
    openSettingsWindow(id);
    EXPECT_EQ(window.current(), "OSC") << id.toStdString();
  }
  // The window is still read after ok(), which works because closing only schedules its deletion;
  // the object lives until the deferred deletes run.
  window.ok();
  EXPECT_EQ(applied, 1);
  EXPECT_TRUE(window.accepted);
}

// OK refuses a setting its use would refuse, beside its field with what
// to type instead, and stores nothing: a door's port another program holds
// or another door has, a recording folder that cannot be made.
TEST_F(WindowFrame, OkRefusesAPortHeldElsewhereAndAFolderThatCannotBeMade) {
  // Port 0 lets the system choose a free port, and the listening server keeps it taken until the
  // test ends.
  QTcpServer holder;
  ASSERT_TRUE(holder.listen(QHostAddress::Any, 0));
  const int held = holder.serverPort();
  store.settings.web.enabled = true;
  // The web port must differ from the held one, or the first refusal could come from the wrong
  // door: if the system gave out 8088, the Web Controller gets 8087.
  store.settings.web.port = held == 8088 ? 8087 : 8088;
  store.settings.web.tcpEnabled = true;
  // Taken after the ports are set, so it is exactly what each refused OK has to leave in the
  // store.
  const AppSettings before = store.settings;
  // A page a feature adds refuses through its own check.
  QString extraRefuses;
  SettingsTabRegistry::add({"Extra",
                            [] {
                              auto* field = new QLabel("extra");
                              field->setObjectName("extraField");
                              return field;
                            },
                            {},
                            {},
                            [&extraRefuses] {
                              // The check answers with the refusal text and the object name of the
                              // field at fault. An empty text means no objection, so the page
                              // stays quiet until the test fills extraRefuses.
                              return std::pair<QString, QString>{extraRefuses, "extraField"};
                            }});
  SettingsWindow& window = open("web");
  auto* tcp = window.findChild<QSpinBox*>("tcpPort");
  ASSERT_TRUE(tcp);
  // Presses OK and expects one toast, an untouched store and an open window. Toasts are cleared
  // first so that the count belongs to this press, and only the start of the text is compared
  // because a message may go on with a suggestion that varies, such as a free port.
  const auto refused = [&](const QString& said) {
    clearToasts();
    window.ok();
    EXPECT_FALSE(window.accepted);
    EXPECT_EQ(store.settings, before);
    const QStringList toasts = toastTexts();
    ASSERT_EQ(toasts.size(), 1) << toasts.join(" / ").toStdString();
    EXPECT_TRUE(toasts[0].startsWith(said)) << toasts[0].toStdString();
  };
  tcp->setValue(held);
  refused(QStringLiteral(
              "The TCP API cannot listen on port %1: the port is in use. Give it another port: ")
              .arg(held));
  // Now the clash is between two doors of the same settings: the TCP API gets the Web Controller's
  // own number, which nobody else needs to hold.
  tcp->setValue(store.settings.web.port);
  refused(QStringLiteral("Port %1 is the Web Controller's too: each door needs a port of its own.")
              .arg(store.settings.web.port));
  // Each cause is put right before the next is tried, since refused() accepts a single toast and
  // the one expected has to be the only reason left.
  tcp->setValue(before.web.tcpPort);
  // The call server's port, while its module runs.
  DoorStates::set(QStringLiteral("Brivane Call"), [] {
    DoorState call;
    call.name = QStringLiteral("Brivane Call");
    call.listening = DoorState::Listening::Yes;
    return call;
  });
  // A guard rather than a last line, because a failed ASSERT leaves the test early and the door's
  // state would stay registered for the tests that follow.
  const auto callGone = qScopeGuard([] { DoorStates::remove(QStringLiteral("Brivane Call")); });
  auto* call = window.findChild<QSpinBox*>("callPort");
  ASSERT_TRUE(call);
  call->setValue(held);
  refused(QStringLiteral(
              "The Brivane Call cannot listen on port %1: the port is in use. Give it another "
              "port: ")
              .arg(held));
  // An ASSERT inside refused() returns from the lambda only, so this one stops the test itself
  // before it goes on with a window that OK has accepted.
  ASSERT_FALSE(window.accepted) << "OK took a port the call server cannot listen on";
  call->setValue(before.web.callPort);
  window.select("Recording");
  auto* folder = window.findChild<QLineEdit*>("recordingFolder");
  ASSERT_TRUE(folder);
  // /proc is a kernel file system in which no folder can be created, whatever rights the test runs
  // with.
  folder->setText("/proc/nonexistent");
  // QLineEdit sends textEdited only for typing, not for setText(), so the signal is sent by hand
  // to pass the text on as an operator's edit.
  Q_EMIT folder->textEdited(folder->text());
  // Leaves the Recording page first, so that finding it current after the refusal proves OK went
  // back to it.
  window.select("Web Controller");
  refused("The recording folder /proc/nonexistent cannot be made in /proc");
  EXPECT_EQ(window.current(), "Recording") << "the page of the field refused";
  folder->setText(dir.filePath("recordings"));
  Q_EMIT folder->textEdited(folder->text());
  extraRefuses = "The extra page refuses";
  refused("The extra page refuses");
  EXPECT_EQ(window.current(), "Extra");
  extraRefuses.clear();
  window.ok();
  EXPECT_TRUE(window.accepted);
  EXPECT_EQ(store.settings.recording.folder, dir.filePath("recordings").toStdString());
}

TEST_F(WindowFrame, CancelAndDefaultThenCancelLeaveTheStoreAsItWas) {
  // Differs from the default 8099, so both the return to defaults in the window and the untouched
  // value in the store can be told apart.
  store.settings.web.tcpPort = 9100;
  const AppSettings before = store.settings;
  {
    SettingsWindow& window = open("web");
    window.working.web.tcpPort = 9200;
    window.working.display.theme = "Blue";
    window.refreshAll();
    window.reject();
    // Runs the deferred deletion now; the checks that the window and its global hooks are gone
    // depend on it.
    flushDeletes();
  }
  EXPECT_EQ(settingsWindow(), nullptr);
  EXPECT_EQ(openSettingsCopy, nullptr);
  EXPECT_FALSE(settingsRefreshHook);
  EXPECT_TRUE(store.settings == before);
  {
    // The answer has to be waiting before doDefault() is called, because the question is modal and
    // blocks until it is answered.
    ModalAnswers answers({press("Yes")});
    SettingsWindow& window = open();
    window.doDefault();
    // Default fills the working copy only: it reads 8099 here while the store keeps 9100, and
    // Cancel then drops the copy.
    EXPECT_EQ(window.working.web.tcpPort, 8099);
    EXPECT_EQ(answers.count(), 1);
    window.reject();
    flushDeletes();
  }
  EXPECT_TRUE(store.settings == before);
}

TEST_F(WindowFrame, OkStoresTheWindowsSectionsAndKeepsTheRest) {
  Shortcut shortcut;
  shortcut.id = "s1";
  shortcut.fn = "Cut";
  store.settings.shortcuts = {shortcut};
  store.settings.streaming.selectedProfile = 0;
  store.settings.recentPresets = {"/tmp/a.brvp"};
  store.settings.ext = {{"osc", {{"port", 9000}}}};
  const AppSettings before = store.settings;
  SettingsWindow& window = open();
  AppSettings& w = window.working;
  // Every section of the window changes, and so do the ones it must not store.
  w.display.theme = "Blue";
  w.outputs.cameraNdi = true;
  w.options.language = "Русский";
  w.performance.gpuAlerts = true;
  w.decoders.deintVideo = "Blend";
  w.recording.memoryBuffer = 33;
  w.external.outputs[0].udp = true;
  w.audio.soloPfl = true;
  w.audioOutputs.defaultBus = "C";
  w.web.tcpPort = 9300;
  w.tally.radioFar = true;
  w.alerts.ftb = true;
  w.ffmpegPath = "/opt/ffmpeg";
  w.showAdvanced = true;
  w.shortcuts.clear();
  w.recentPresets.clear();
  w.ext = json::object();
  w.streaming.selectedProfile = 3;
  w.vst.folders = {"/x"};
  w.window = WindowGeometry{};
  // Copied before OK, so the expected result is built from what was edited and not from what OK
  // may do to the working copy.
  const AppSettings edited = w;
  window.ok();

  AppSettings expected = before;
  copyWindowSections(edited, expected);
  EXPECT_TRUE(store.settings == expected);
  // The expected value comes from copyWindowSections(), so a section added there by mistake would
  // slip into it unnoticed. These comparisons name the sections that must stay as they were.
  EXPECT_EQ(store.settings.shortcuts, before.shortcuts);
  EXPECT_EQ(store.settings.ext, before.ext);
  EXPECT_EQ(store.settings.recentPresets, before.recentPresets);
  EXPECT_EQ(store.settings.streaming, before.streaming);
  EXPECT_EQ(store.settings.vst, before.vst);
  EXPECT_EQ(store.settings.window, before.window);
}

// Three outputs, three sources: the first takes 854x480 from the selected streaming profile, the
// second 1280x720 from the Display page, and the third follows neither and keeps its own 640x360.
TEST_F(WindowFrame, OkTakesTheSizeAndRateOfExternalsFromTheirSource) {
  store.settings.streaming.selectedProfile = 0;
  ASSERT_FALSE(store.settings.streaming.profiles.empty());
  store.settings.streaming.profiles[0].quality.width = 854;
  store.settings.streaming.profiles[0].quality.height = 480;
  SettingsWindow& window = open();
  auto& outs = window.working.external.outputs;
  window.working.display.frameRate = "50";
  window.working.display.outputSize = "1280x720";
  outs[0].videoStreaming = true;
  outs[0].useStreaming = true;
  outs[1].renderer = true;
  outs[1].useDisplay = true;
  outs[2].renderer = true;
  outs[2].useDisplay = false;
  outs[2].size = "640x360";
  window.ok();
  const auto& stored = store.settings.external.outputs;
  EXPECT_EQ(stored[0].size, "854x480");
  EXPECT_EQ(stored[0].frameRate, "50");
  EXPECT_EQ(stored[1].size, "1280x720");
  EXPECT_EQ(stored[1].frameRate, "50");
  EXPECT_EQ(stored[2].size, "640x360");
}

TEST_F(WindowFrame, LevelsPreviewIsUndoneByCancelAndKeptByOk) {
  // Cancel goes first, then OK, each with a new window.
  for (bool ok : {false, true}) {
    SettingsWindow& window = open("display");
    auto* black = window.findChild<QWidget*>("blackLevel");
    ASSERT_TRUE(black);
    auto* number = black->findChild<QDoubleSpinBox*>();
    number->setValue(20);  // the Display page's first fullscreen output
    EXPECT_TRUE(levelsPreviewed);
    // The preview writes to the store at once, before OK, which is why Cancel has something to
    // undo.
    EXPECT_EQ(store.settings.display.fullscreen[0].blackLevel, 20);
    EXPECT_EQ(window.working.display.fullscreen[0].blackLevel, 20);
    // Another preview changes an output slot in the store too.
    store.updateSettings([](AppSettings& s) { s.outputs.slots[2].whiteLevel = 200; });
    if (ok)
      window.ok();
    else
      window.reject();
    flushDeletes();
    EXPECT_FALSE(levelsPreviewed);
    EXPECT_EQ(store.settings.display.fullscreen[0].blackLevel, ok ? 20 : 0);
    // The 200 was written to the store alone and never to window.working, so it goes in both
    // rounds; OK keeps only the level that was set in the window, 20.
    EXPECT_EQ(store.settings.outputs.slots[2].whiteLevel, 255);
    store.settings.display.fullscreen[0].blackLevel = 0;
  }
}

TEST_F(WindowFrame, AdvancedNeedsAYesAndShowsAdvancedRows) {
  SettingsWindow& window = open("web");
  QWidget* advancedRow = nullptr;
  // The row has no name to look for, so it is found through its spin box, the one with the maximum
  // 4096; the row is that box's parent.
  for (QSpinBox* box : onPage<QSpinBox>(window))
    if (box->maximum() == 4096) advancedRow = box->parentWidget();
  ASSERT_TRUE(advancedRow);
  // isHidden() tells the row's own state, whereas isVisible() would also be false for a row whose
  // page is not shown.
  EXPECT_TRUE(advancedRow->isHidden());
  {
    ModalAnswers answers({press("No")});
    window.advancedBox->setChecked(true);
  }
  // The box was ticked before the question came, so a No has to untick it again.
  EXPECT_FALSE(window.advancedBox->isChecked());
  EXPECT_FALSE(window.working.showAdvanced);
  EXPECT_TRUE(advancedRow->isHidden());
  {
    ModalAnswers answers({press("Yes")});
    window.advancedBox->setChecked(true);
    EXPECT_TRUE(answers.seen.value(0).contains("Brivane Advanced Settings"));
  }
  EXPECT_TRUE(window.working.showAdvanced);
  EXPECT_FALSE(advancedRow->isHidden());
}

// At the window's own size (940 x 640) every page fits its width under every
// theme: no page scrolls sideways, no button lies past the view.
TEST_F(WindowFrame, EveryPageFitsTheWindowUnderEveryTheme) {
  const ThemeKept themeKept;
  SettingsWindow& window = open();
  ASSERT_EQ(window.size(), QSize(940, 640));
  for (const auto& [name, colours] : theme::palettes()) {
    theme::applyTheme(name.toStdString(), "#FF8C00", "#006400");
    for (QPushButton* tab : window.tabButtons()) {
      const QString page = name + " " + tab->text();
      window.select(tab->text());
      // Lets the layout settle after the change of theme and page; sizes measured sooner could be
      // those of the page before.
      QApplication::processEvents();
      auto* area = qobject_cast<QScrollArea*>(window.pages()->currentWidget());
      ASSERT_TRUE(area && area->widget()) << page.toStdString();
      // Compares the least width the content can take with the room there is, so content that is
      // too wide fails even where no scroll bar shows it.
      EXPECT_LE(area->widget()->minimumSizeHint().width(), area->viewport()->width())
          << page.toStdString();
      EXPECT_FALSE(area->horizontalScrollBar()->isVisible()) << page.toStdString();
      for (QPushButton* b : area->widget()->findChildren<QPushButton*>()) {
        if (!b->isVisible()) continue;
        // Buttons may sit several widgets deep, so their corner is mapped into the viewport's
        // coordinates before the right edge is compared.
        const QRect at(b->mapTo(area->viewport(), QPoint()), b->size());
        EXPECT_LE(at.right(), area->viewport()->width())
            << page.toStdString() << " " << b->toolTip().toStdString();
      }
    }
  }
  theme::applyTheme("Charcoal8", "#FF8C00", "#006400");
}

TEST_F(WindowFrame, EveryPageIsBuiltAndDrawn) {
  // A tab with neither a page builder nor an apply step must still give a page that can be
  // selected and drawn.
  SettingsTabRegistry::add({"Empty", {}, {}, "auto"});
  SettingsWindow& window = open();
  window.resize(940, 640);
  for (QPushButton* tab : window.tabButtons()) {
    window.select(tab->text());
    QWidget* page = window.pages()->currentWidget();
    const QImage picture = page->grab().toImage();
    EXPECT_FALSE(picture.isNull()) << tab->text().toStdString();
    EXPECT_GT(picture.width(), 100) << tab->text().toStdString();
  }
  const QImage whole = window.grab().toImage();
  // grab() multiplies by the device pixel ratio, so the sizes agree only at a ratio of 1.
  EXPECT_EQ(whole.size(), window.size());
}

// Return typed into a value field keeps the window open and the value in
// the field: only OK stores and closes. Every kind of text field on every
// page that has one gets the key, as the operator's keyboard sends it.
TEST_F(WindowFrame, ReturnInAFieldKeepsTheWindowOpen) {
  SettingsWindow& window = open();
  // Becomes null when the window is deleted, so the check after each key can tell without touching
  // a dead object.
  QPointer<SettingsWindow> guard(&window);
  const auto fields = [](QWidget* page) {
    std::vector<std::pair<QString, QWidget*>> found;
    const auto first = [&](const QString& kind, auto pick) {
      // Returning at the first match leaves at most one field of each kind per page.
      for (QWidget* w : page->findChildren<QWidget*>())
        if (w->isVisibleTo(page) && w->isEnabled() && pick(w)) return found.push_back({kind, w});
    };
    first("line", [](QWidget* w) {
      // Spin boxes and editable combo boxes contain a line edit of their own; those are left out
      // here because the two kinds below cover them.
      return qobject_cast<QLineEdit*>(w) && !qobject_cast<QAbstractSpinBox*>(w->parentWidget()) &&
             !qobject_cast<QComboBox*>(w->parentWidget());
    });
    first("spin", [](QWidget* w) { return qobject_cast<QAbstractSpinBox*>(w) != nullptr; });
    first("combo", [](QWidget* w) {
      auto* combo = qobject_cast<QComboBox*>(w);
      return combo && combo->isEditable();
    });
    return found;
  };
  int pressed = 0;
  for (QPushButton* tab : window.tabButtons()) {
    window.select(tab->text());
    for (const auto& [kind, field] : fields(window.pages()->currentWidget())) {
      const std::string where = tab->text().toStdString() + " " + kind.toStdString();
      field->setFocus();
      if (auto* line = qobject_cast<QLineEdit*>(field)) line->setText(line->text() + "1");
      QTest::keyClick(field, Qt::Key_Return);
      // The keypad's Enter is a different key from Return to Qt, so both are sent.
      QTest::keyClick(field, Qt::Key_Enter, Qt::KeypadModifier);
      ++pressed;
      ASSERT_TRUE(guard && guard->isVisible()) << where;
      EXPECT_EQ(settingsWindow(), &window) << where;
    }
  }
  // Guards against a filter that finds no fields, with which the loop would pass without pressing
  // anything.
  EXPECT_GE(pressed, 10);
  // OK is still the default button: Return on it stores and closes.
  QPushButton* ok = nullptr;
  for (QPushButton* b : window.footer->findChildren<QPushButton*>())
    if (b->text() == "OK") ok = b;
  ASSERT_NE(ok, nullptr);
  EXPECT_TRUE(ok->isDefault());
}

}  // namespace
}  // namespace brv::test
