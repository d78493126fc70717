// The Alerts and About pages: the status alerts, and the version, FFmpeg,
// bug reports and the update check.
#include <QCheckBox>
#include <QComboBox>
#include <QDesktopServices>
#include <QDoubleSpinBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QUrl>

#include "app/registries/ui_catalog.h"
#include "outputs/enc/encoder_choice.h"
#include "sources/media/ffmpeg_info.h"
#include "ui/kit/window_registry.h"
#include "ui/main/bar_helpers.h"
#include "ui/settings/page_helpers.h"
#include "ui/settings/page_rows.h"
#include "ui/settings/settings_window.h"

namespace brv {

// Each control is given a function that returns a reference to its field in whatever AppSettings
// it is passed, so one function serves both reading and writing. A copy returned here would lose
// the edit.
QWidget* SettingsWindow::buildAlerts() {
  auto [widget, page] = settingsPage();
  settingsSection(page, "Status Alerts");
  // The row reads as one sentence across its widgets: alert when the Master stays below a level in
  // dB for a number of seconds.
  QHBoxLayout* volume = formRow(page, "Low Volume");
  volume->addWidget(chk("Alert when the Master stays below",
                        [](AppSettings& s) -> bool& { return s.alerts.volume; }));
  // The threshold runs from -96 to 0, so it can't be set above full scale.
  volume->addWidget(dspin(-96, 0, 1, 0, [](AppSettings& s) -> double& {
    return s.alerts.volumeDb;
  }, 70));
  volume->addWidget(settingsHint("dB for"));
  // At least 1 second, at most 600, which is ten minutes.
  volume->addWidget(dspin(1, 600, 1, 0, [](AppSettings& s) -> double& {
    return s.alerts.volumeSeconds;
  }, 70));
  volume->addWidget(settingsHint("seconds"));
  volume->addStretch();
  page->addWidget(chk("Alert while Fade To Black is on",
                      [](AppSettings& s) -> bool& { return s.alerts.ftb; }));
  page->addWidget(chk("Alert when streaming without recording",
                      [](AppSettings& s) -> bool& { return s.alerts.noRecording; }));
  page->addStretch(1);
  return widget;
}

// Version and encoder texts are worked out once while the page is built, whereas both buttons look
// up their action when clicked.
QWidget* SettingsWindow::buildAbout() {
  auto [widget, page] = settingsPage();
  settingsSection(page, "Brivane");
  auto* version = new QLabel(QString("Version %1").arg(BRV_VERSION));
  // The object name lets findChild and style sheets reach this label.
  version->setObjectName("aboutVersion");
  version->setStyleSheet("font-size:14px;font-weight:600;");
  page->addWidget(version);
  // One copy serves both the encoder query and the version line below.
  const FfmpegInfo ffmpeg = ffmpegInfo();
  // What can encode here: the software encoders of the build, and of its
  // hardware encoders only those that opened on this machine.
  const enc::UsableEncoders usable = enc::usableEncoders(ffmpeg.encoders);
  QStringList encoders, hardware;
  for (const std::string& e : usable.software) encoders << QString::fromStdString(e);
  for (const std::string& e : usable.hardware) hardware << QString::fromStdString(e);
  page->addWidget(settingsHint(QString("FFmpeg %1").arg(QString::fromStdString(ffmpeg.version))));
  // Each half has its own wording for an empty list, so the line is a full statement in all four
  // cases. With one software encoder "x" and no hardware it reads "Encoders: x; no hardware
  // encoder is usable on this machine".
  QLabel* usableLabel = settingsHint(
      (encoders.isEmpty() ? QString("Encoders: none") : "Encoders: " + encoders.join(", ")) +
      (hardware.isEmpty() ? QString("; no hardware encoder is usable on this machine")
                          : "; hardware: " + hardware.join(", ")));
  usableLabel->setObjectName("aboutEncoders");
  page->addWidget(usableLabel);

  settingsSection(page, "Updates");
  auto* check = new QPushButton("Check for Updates");
  // The check is looked up at the click, so one registered after this page was built is still
  // found. If none is set, the dialog of that name opens instead.
  connect(check, &QPushButton::clicked, this, [] {
    if (const auto& checkNow = UiCatalog::checkForUpdates())
      checkNow();
    else
      openDialogByName("checkForUpdates");
  });
  auto* report = new QPushButton("Report a Problem");
  // Without an address the button stays visible but disabled. This is decided once, at build time.
  report->setEnabled(!bugReportUrl().isEmpty());
  // The address is asked for again at the click instead of being kept from the line above.
  connect(report, &QPushButton::clicked, this, [] { QDesktopServices::openUrl(bugReportUrl()); });
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(check);
  buttons->addWidget(report);
  buttons->addStretch();
  page->addLayout(buttons);
  page->addWidget(settingsHint("The update check shows what it finds; Help ▸ What's New lists "
                               "the changes of each release."));
  // The stretch takes the spare height and keeps the sections at the top.
  page->addStretch(1);
  return widget;
}

}  // namespace brv
