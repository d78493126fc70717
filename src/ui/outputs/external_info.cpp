/*
 * Builds the status page as rich text from the store, the renderer registry and the output
 * sessions, and shows it in a single window. A timer rebuilds the text each second, and the label
 * is touched only when the result differs. The start button only asks for a named function to run;
 * its caption follows from the state on a later refresh.
 */
#include "ui/outputs/external_info.h"

#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/store.h"
#include "outputs/enc/clock.h"
#include "outputs/enc/secrets.h"
#include "outputs/external/external_registry.h"
#include "outputs/manager/outputs.h"
#include "outputs/record/file_names.h"
#include "ui/kit/button.h"
#include "ui/kit/window_registry.h"
#include "ui/main_window.h"
#include "ui/outputs/window_services.h"

namespace brv {

namespace {

// The QPointer turns null by itself when the window is deleted on closing, so it never dangles.
QPointer<ExternalInfo>& openWindow() {
  static QPointer<ExternalInfo> window;
  return window;
}

constexpr const char* kRunning = "#FF5252";
constexpr const char* kStopped = "#8A939C";

// An index past the configured slots gives an empty source name.
QString slotSource(size_t i) {
  const auto& slots = Store::get().settings.outputs.slots;
  return i < slots.size() ? outputwindows::escaped(slots[i].source) : QString();
}

}  // namespace

QString externalInfoText() {
  const OutputStatus& status = Store::get().production.outputStatus;
  const auto& outputs = Store::get().settings.external.outputs;
  QString text = QStringLiteral("<p><b>Status:</b> <span style='color:%1'>%2</span></p>")
                     .arg(status.external ? kRunning : kStopped, status.external ? "Running" : "Stopped");
  // Read once, so that the durations in one text are all measured to the same moment.
  const double now = enc::epochMs();
  for (size_t i = 0; i < std::min<size_t>(4, outputs.size()); ++i) {
    const ExternalOutput& o = outputs[i];
    // Skips outputs with the renderer off or no device chosen, so they get no line at all.
    if (!o.renderer || o.device.empty() || o.device == "None") continue;
    std::string state;
    for (const auto& entry : ExternalRendererRegistry::entries()) {
      // The first entry that owns the device decides, and the search ends there even if it has no
      // status function. The state then stays empty, which the text below shows as stopped.
      if (!entry.owns || !entry.owns(o.device)) continue;
      if (entry.status) state = entry.status(static_cast<int>(i));
      break;
    }
    // The first output has no number in its title: i = 0 gives "External" with Output 1, i = 1
    // gives "External 2" with Output 2.
    text += QStringLiteral(
                "<p><b>External%1</b> (External Renderer): <span style='color:%2'>%3</span> &nbsp; Source: Output %4 "
                "(%5)</p>")
                .arg(i == 0 ? QString() : QStringLiteral(" %1").arg(i + 1), state.empty() ? kStopped : kRunning,
                     state.empty() ? QStringLiteral("stopped \u2014 ") + outputwindows::escaped(o.device)
                                   : outputwindows::escaped(enc::maskSecrets(state)))
                .arg(i + 1)
                .arg(slotSource(i));
  }
  for (size_t i = 0; i < std::min<size_t>(4, outputs.size()); ++i) {
    if (!outputs[i].videoStreaming) continue;
    // A status list shorter than the outputs counts as not running.
    const bool running = i < status.virtualCameras.size() && status.virtualCameras[i];
    text += QStringLiteral(
                "<p><b>Brivane Video %1</b> (virtual camera): <span style='color:%2'>%3</span> &nbsp; Source: Output %1 "
                "(%4)</p>")
                .arg(i + 1)
                .arg(running ? kRunning : kStopped, running ? "running" : "stopped", slotSource(i));
  }
  for (const Outputs::SessionInfo& s : Outputs::get().sessions()) {
    if (s.kind != "external") continue;
    // Secrets are masked first and the result is then escaped, because it goes into rich text.
    const auto e = [](const std::string& t) { return outputwindows::escaped(enc::maskSecrets(t)); };
    // The first call fills %1 to %9 with nine texts, the two after it %10 and %11; the cast drops
    // the fraction of the bit rate.
    text += QStringLiteral(
                "<p><b>%1</b><br>Target: %2 (MPEG-TS over UDP)<br>Source: %3 &nbsp; Audio: %4<br>Video: %5, %6, encoder "
                "%7<br>Duration: %8 &nbsp; Frames: %9 &nbsp; Dropped: %10 &nbsp; Bit rate: %11 kbps</p>")
                .arg(e(s.name), e(enc::maskUrl(s.target)), e(s.source), e(s.audio), e(s.resolution), e(s.codec),
                     s.stats.encoder.empty() ? QStringLiteral("-") : e(s.stats.encoder),
                     QString::fromStdString(out::fmtDuration(now - s.started)), QString::number(s.stats.frames))
                .arg(s.stats.dropped)
                .arg(static_cast<qint64>(s.stats.kbps));
  }
  text += QStringLiteral(
      "<p style='color:#8A939C'>External 1-4 with \"Brivane Video / Streaming\" (Settings \u25b8 External Output) show "
      "Output 1-4 as the webcams <b>Brivane Video 1-4</b> in Zoom, Teams, Meet, browsers \u2026 \"Also send MPEG-TS "
      "over UDP\" adds a stream for VLC, OBS or FFmpeg (<i>ffplay udp://127.0.0.1:5000</i>). NDI, OMT and SRT do not "
      "need External: they send as soon as they are switched on in Settings \u25b8 Outputs / NDI / OMT / SRT.</p>");
  return text;
}

ExternalInfo::ExternalInfo(QWidget* parent)
    : Window("External Output", 560, 360, parent ? parent : MainWindow::instance(), true) {
  // Closing deletes the window, which also ends its timer and clears the pointer openWindow keeps.
  setAttribute(Qt::WA_DeleteOnClose);
  label_ = new QLabel;
  label_->setTextFormat(Qt::RichText);
  label_->setWordWrap(true);
  label_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  label_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  bodyLayout->addWidget(label_, 1);
  startStop_ = addFooterButton("Start", false, true);
  Btn* settings = addFooterButton("External Output Settings", false, true);
  Btn* close = addFooterButton("Close", true);
  // Reads the state at the click and not from the caption, which can be up to a second old.
  connect(startStop_, &QPushButton::clicked, this, [] {
    outputwindows::runFunction(Store::get().production.outputStatus.external ? "StopExternal" : "StartExternal");
  });
  connect(settings, &QPushButton::clicked, this, [] { openSettings("External Output"); });
  connect(close, &QPushButton::clicked, this, &QWidget::close);
  connect(&timer_, &QTimer::timeout, this, &ExternalInfo::refresh);
  timer_.start(1000);
  // Fills the window at once instead of leaving it empty until the first tick.
  refresh();
}

ExternalInfo::~ExternalInfo() = default;

void ExternalInfo::refresh() {
  const bool running = Store::get().production.outputStatus.external;
  startStop_->setText(running ? "Stop" : "Start");
  startStop_->setLive(running);
  const QString text = externalInfoText();
  // Leaving an unchanged label alone also keeps text the user has selected in it.
  if (text == shown_) return;
  shown_ = text;
  label_->setText(text);
}

void openExternalInfo() {
  QPointer<ExternalInfo>& window = openWindow();
  // Null before the first opening and again after each closing; otherwise the window that is
  // already open is brought to the front.
  if (!window) window = new ExternalInfo;
  window->show();
  window->raise();
  window->activateWindow();
}

QWidget* externalInfoWindow() { return openWindow().data(); }

}  // namespace brv
