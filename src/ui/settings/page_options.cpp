// The Options page: language, start-up, the network test, user interface
// choices, the transition panel, QuickPlay and fade timings, controllers.
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include "state/vocab/interface_tables.h"
#include "state/vocab/picture_tables.h"
#include "ui/marks/new_features.h"
#include "ui/settings/page_helpers.h"
#include "ui/settings/settings_window.h"

namespace brv {

namespace {

// Passed to each settingsRow of this page so that the controls behind the labels start in one
// column.
constexpr int kLabelWidth = 175;

// Makes an accessor that returns a reference into the settings it is given, so one function serves
// for both reading and writing an option. The `auto&` matters: plain `auto` would return a copy
// and writes would be lost. Nested members work as well, so transitionDisplay.ftb becomes
// s.options.transitionDisplay.ftb.
#define BRV_OPTION(member) [](AppSettings& s) -> auto& { return s.options.member; }

}  // namespace

// Most controls here are bound to an option by an accessor rather than by a handler of their own:
// chk, cmb, spin and dspin each get one. Adding an option usually takes a member in the options
// and one line here, placed before the closing stretch.
QWidget* SettingsWindow::buildOptions() {
  auto [widget, page] = settingsPage();
  // Puts a bound check box on a line of its own and returns it, so a tooltip or a condition can be
  // attached to the result. Boxes that share a row use chk directly.
  auto check = [this, page](const QString& text, BoolField field) {
    QCheckBox* box = chk(text, std::move(field));
    page->addWidget(box);
    return box;
  };

  QHBoxLayout* language = settingsRow(page, "Language", kLabelWidth);
  language->addWidget(cmb(toQStringList(kLanguages), BRV_OPTION(language), 160));
  QLabel* languageHint =
      settingsHint(QString::fromUtf8("Перевод интерфейса пока не готов: он остаётся на английском."));
  languageHint->setObjectName("languageHint");
  language->addWidget(languageHint, 1);
  // With the hint hidden (English) the space goes here, not between the
  // label and the list: the label stays in the page's label column.
  language->addStretch();
  // Shows the hint for a language other than English, and follows the working settings on each
  // refresh. The parent test is there because un-hiding a label without a parent would open it as
  // a separate window.
  refreshers.push_back([this, languageHint] {
    if (languageHint->parentWidget())
      languageHint->setHidden(working.options.language == "English");
  });

  settingsSection(page, "Startup");
  check("Start in Advanced mode", BRV_OPTION(startAdvanced));
  check("Start Fullscreen display", BRV_OPTION(startFullscreen));
  check("Start Maximised", BRV_OPTION(startMaximised));
  check("Start External Output", BRV_OPTION(startExternal));
  check("Start SRT Output", BRV_OPTION(startSrt));

  settingsSection(page, "Network Test");
  QHBoxLayout* monitor = settingsRow(page, "Monitor", kLabelWidth);
  // The row reads as one sentence across three widgets: this box, the number and the word
  // "minutes". Changing one text means checking the other two.
  QCheckBox* netMonitor = chk("Network Monitor in the status bar, every", BRV_OPTION(netMonitor));
  netMonitor->setToolTip(
      "A short upload test every few minutes; the status bar shows the upload (green: it "
      "carries the stream with headroom). Off by default");
  monitor->addWidget(netMonitor);
  // The lower bound of 1 keeps the interval from being zero; 240 minutes are four hours.
  monitor->addWidget(spin(1, 240, BRV_OPTION(netMonitorMinutes), 60));
  monitor->addWidget(settingsHint("minutes"));
  monitor->addStretch();
  QHBoxLayout* serverRow = settingsRow(page, "Server", kLabelWidth);
  QComboBox* server = cmb({"Yandex", "Cloudflare"}, BRV_OPTION(netTestServer), 160);
  // Lets the user type an address, so code that reads netTestServer must expect text other than
  // the two listed names.
  server->setEditable(true);
  server->setToolTip(
      "Yandex: the Internetometer's servers in Russia. Cloudflare: speed.cloudflare.com. Or the "
      "address of a server with the same /__down and /__up");
  serverRow->addWidget(server);
  serverRow->addWidget(settingsHint("the other built-in server is tried when this one does not "
                                    "answer"));
  serverRow->addStretch();

  settingsSection(page, "User Interface");
  check("Remember Window Position", BRV_OPTION(rememberWindow));
  auto* marks = new QCheckBox(
      "Mark new features with a yellow dot (it goes when the pointer rests on them, or after 30 "
      "days)");
  marks->setObjectName("newFeatureMarks");
  // This box has no option accessor. It is set from newFeaturesOff(), reversed: marks not switched
  // off means ticked. It is set before the connection is made, so building the page doesn't write
  // the value back.
  marks->setChecked(!newFeaturesOff());
  // Reversed again on the way out, and applied at the click through its own setter instead of an
  // edit of AppSettings.
  connect(marks, &QCheckBox::toggled, this, [](bool on) { setNewFeaturesOff(!on); });
  page->addWidget(marks);
  check("Display confirmation for Record, External, Stream and ZiredAvazoz buttons",
        BRV_OPTION(confirmOutputs));
  check("Display confirmation for Input Close button", BRV_OPTION(confirmInputClose));
  check("Display confirmation when closing Brivane", BRV_OPTION(confirmExit));
  check("Show video controls under Output", BRV_OPTION(videoControlsUnderOutput))
      ->setToolTip(
          "Restart, Play / Pause and seeking of the Output input under the Output window. Off: "
          "only its position and remaining time");
  // Shared by the next three boxes, since each sets only a default and the input's own setting is
  // what the user may be looking for.
  const QString perInput =
      QString::fromUtf8("Default for new inputs: each input has its own Auto Play / Restart / "
                        "Pause (Input Settings ▸ General)");
  check("Automatically Play Output Input with Transition", BRV_OPTION(autoPlayWithTransition))
      ->setToolTip(perInput);
  check("Automatically Restart Output Input with Transition",
        BRV_OPTION(autoRestartWithTransition))
      ->setToolTip(perInput);
  check("Automatically Pause Preview Input after Transition", BRV_OPTION(autoPauseAfterTransition))
      ->setToolTip(perInput);

  settingsSection(page, "Transition Display");
  // A row without a label, built by hand because settingsRow would put a label column in front.
  // Its boxes switch the separate parts of the transition panel.
  auto* panel = new QHBoxLayout;
  panel->setSpacing(12);
  panel->addWidget(chk("Show Panel", BRV_OPTION(transitionDisplay.visible)));
  panel->addWidget(chk("QuickPlay", BRV_OPTION(transitionDisplay.quickPlay)));
  panel->addWidget(chk("Transitions 2-4", BRV_OPTION(transitionDisplay.transitions24)));
  panel->addWidget(chk("FTB", BRV_OPTION(transitionDisplay.ftb)));
  panel->addWidget(chk("Overlay", BRV_OPTION(transitionDisplay.overlay)));
  panel->addWidget(chk("T-Bar", BRV_OPTION(transitionDisplay.tbar)));
  panel->addWidget(chk("Production Clocks", BRV_OPTION(transitionDisplay.productionClocks)));
  panel->addStretch();
  page->addLayout(panel);
  QHBoxLayout* position = settingsRow(page, "Panel Position", kLabelWidth);
  position->addWidget(cmb({"Centre", "Bottom Left", "Bottom Centre", "Bottom Right"},
                          BRV_OPTION(transitionDisplay.position), 140));
  position->addWidget(settingsHint("Bottom: the transition buttons in a row under Preview and "
                                   "Output, which move together; Fullscreen goes next to Pause "
                                   "Inputs"));
  position->addStretch();

  settingsSection(page, "Transitions");
  QHBoxLayout* quickPlay = settingsRow(page, "QuickPlay Transition", kLabelWidth);
  quickPlay->addWidget(
      cmb(toQStringList(kTransitionEffects), BRV_OPTION(quickPlayTransition), 140));
  quickPlay->addWidget(settingsHint("Duration"));
  // Durations are in milliseconds, so the upper limit of 60000 is one minute. Zero is allowed, and
  // code that uses the duration has to cope with it.
  quickPlay->addWidget(dspin(0, 60000, 50, 0, BRV_OPTION(quickPlayDuration), 70));
  quickPlay->addWidget(settingsHint("Milliseconds"));
  quickPlay->addStretch();
  QHBoxLayout* ftb = settingsRow(page, "Fade To Black Duration", kLabelWidth);
  // Uses the same limits as the QuickPlay duration above, so that both fields behave alike.
  ftb->addWidget(dspin(0, 60000, 50, 0, BRV_OPTION(ftbDuration), 70));
  ftb->addWidget(settingsHint("Milliseconds"));
  ftb->addStretch();
  check("Activate QuickPlay by clicking Preview Window", BRV_OPTION(quickPlayOnPreviewClick));
  check("Enable Sony VISCA over IP with NDI", BRV_OPTION(viscaOverNdi));
  check("Enable Triggers on T-Bar", BRV_OPTION(triggersOnTbar));

  settingsSection(page, "Controllers");
  check("Brivane Control Surface Enabled", BRV_OPTION(controlSurface));
  check("Controller Plug And Play Enabled", BRV_OPTION(controllerPnP));
  check("Save Data Sources in Global Settings", BRV_OPTION(dataSourcesGlobal));
  QCheckBox* instances = check("Enable Multiple Instances", BRV_OPTION(multipleInstances));
  instances->setToolTip(
      "Off: starting Brivane again (or opening a preset from Finder / Explorer) switches to the "
      "running Brivane. Takes effect at the next start.");
  // The condition is handed over as a function of the settings and not as a fixed value, so it can
  // be asked again after showAdvanced changes.
  enable(instances, [](const AppSettings& s) { return s.showAdvanced; });
  // Takes up the spare height below the last row and keeps the rows together at the top. New rows
  // belong before it.
  page->addStretch(1);
  return widget;
}

}  // namespace brv
