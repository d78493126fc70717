/*
 * Builds a plain-text report of the outputs and keeps it on display in a single window. The text
 * is composed from scratch on each call, out of the store's destinations, the running sessions and
 * the outputs log. The window's timer calls for it every second and touches the view only when the
 * text differs from the last one. A destination's position in the production's list is what ties
 * it to its session or sink.
 */
#include "ui/outputs/streaming_status.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScrollBar>
#include <QStringList>
#include <QUrl>
#include <QVBoxLayout>

#include "app/atomic_file.h"
#include "app/store.h"
#include "outputs/enc/clock.h"
#include "outputs/enc/secrets.h"
#include "outputs/manager/outputs.h"
#include "outputs/record/file_names.h"
#include "ui/kit/button.h"
#include "ui/kit/toast.h"
#include "ui/main_window.h"

extern "C" {
#include <libavutil/avutil.h>
}

namespace brv {

namespace {

// Returned by reference so that openStreamingStatus can fill it. The window deletes itself on
// close, and the QPointer then turns null by itself, so no stale pointer is left here.
QPointer<StreamingStatusWin>& statusWindow() {
  static QPointer<StreamingStatusWin> window;
  return window;
}

QString masked(const std::string& text) { return QString::fromStdString(enc::maskSecrets(text)); }
// The address goes through maskUrl first, and the result through maskSecrets like any other text.
QString maskedUrl(const std::string& url) { return QString::fromStdString(enc::maskSecrets(enc::maskUrl(url))); }
QString duration(double ms) { return QString::fromStdString(out::fmtDuration(ms)); }

}  // namespace

QString streamingStatusText() {
  Outputs& outputs = Outputs::get();
  const std::string hw = outputs.hw().h264;
  const std::string srt = outputs.srtSupport();
  QStringList lines;
  lines << QStringLiteral("FFmpeg: %1 (in-process)  Hardware encoder: %2  SRT: %3")
               .arg(QString::fromUtf8(av_version_info()), hw.empty() ? QStringLiteral("none") : QString::fromStdString(hw),
                    srt.empty() ? QStringLiteral("not available") : QString::fromStdString(srt));
  // Sessions and time are read once, ahead of the loop, so the durations of one report are
  // measured against the same moment.
  const auto sessions = outputs.sessions();
  const double now = enc::epochMs();
  const auto& destinations = Store::get().production.streamingDestinations;
  for (size_t i = 0; i < destinations.size(); ++i) {
    const int n = static_cast<int>(i) + 1;
    const QString name = QString::fromStdString(destinations[i].destination);
    if (name == "None") {
      lines << QStringLiteral("Stream %1: Disabled").arg(n);
      continue;
    }
    // The line to show when nothing below matches; a matching session or sink replaces it.
    QString line = QStringLiteral("Stream %1: Stopped (%2)").arg(n).arg(name);
    for (const Outputs::SessionInfo& s : sessions) {
      // A livelan session belongs to one destination, matched by its index, whereas a stream
      // session holds a list of sinks, each tagged with the destination it feeds.
      if (s.kind == "livelan" && s.index == static_cast<int>(i)) {
        line = QStringLiteral("Stream %1: LiveLAN %2 (%3) %4 kbps")
                   .arg(n)
                   .arg(maskedUrl(s.target), duration(now - s.started))
                   .arg(static_cast<qint64>(s.stats.kbps));
      } else if (s.kind == "stream") {
        for (const enc::SinkStats& sink : s.stats.sinks) {
          if (sink.tag != static_cast<int>(i)) continue;
          // The duration counts from the sink's connection; while connectedMs is not above 0 it
          // counts from the session's start instead.
          line = QStringLiteral("Stream %1: %2 %3 %4 (%5) %6 kbps, encoder %7%8%9")
                     .arg(n)
                     .arg(QString::fromStdString(sink.state), name, maskedUrl(sink.target),
                          duration(now - (sink.connectedMs > 0 ? sink.connectedMs : s.started)))
                     .arg(static_cast<qint64>(sink.kbps))
                     .arg(QString::fromStdString(s.stats.encoder),
                          sink.reconnects != 0 ? QStringLiteral(", %1 reconnects").arg(sink.reconnects) : QString(),
                          sink.error.empty() ? QString() : QStringLiteral(" \u2014 ") + masked(sink.error));
        }
      }
    }
    lines << line;
  }
  // An empty entry becomes a blank line between the streams and the log once the list is joined.
  lines << QString();
  for (const std::string& entry : outputs.log()) lines << masked(entry);
  return lines.join('\n');
}

StreamingStatusWin::StreamingStatusWin(QWidget* parent)
    : Window("Streaming Status", 680, 440, parent ? parent : MainWindow::instance(), true) {
  setAttribute(Qt::WA_DeleteOnClose);
  setWindowFlags(windowFlags() | Qt::WindowMaximizeButtonHint);
  view_ = new QPlainTextEdit;
  view_->setReadOnly(true);
  view_->setStyleSheet(
      "QPlainTextEdit{background:#000;color:#D8DADD;border:none;font-family:Menlo,Consolas,monospace;font-size:11px;}");
  bodyLayout->addWidget(view_, 1);
  Btn* save = addFooterButton("View Log Files");
  Btn* close = addFooterButton("Close", true);
  connect(save, &QPushButton::clicked, this, &StreamingStatusWin::saveLog);
  connect(close, &QPushButton::clicked, this, &QWidget::close);
  connect(&timer_, &QTimer::timeout, this, &StreamingStatusWin::refresh);
  // Fills the view at once; the timer's first tick comes only a second later.
  refresh();
  timer_.start(1000);
}

void StreamingStatusWin::refresh() {
  const QString text = streamingStatusText();
  // Leaving early on equal text keeps the operator's selection and scroll position, which
  // setPlainText would reset.
  if (text == last_) return;
  last_ = text;
  QScrollBar* bar = view_->verticalScrollBar();
  // Position and range must be read before the text is replaced, since that changes both.
  const int value = bar->value();
  const int maximum = bar->maximum();
  view_->setPlainText(text);
  // Follows the end only when the view stood within 40 steps of it. With a maximum of 200, a value
  // of 165 follows and 150 does not; a maximum of 40 or less follows from any position.
  if (value >= maximum - 40) bar->setValue(bar->maximum());
}

// Saves the text on display instead of composing it anew, so the file matches what the operator
// sees, masking included.
void StreamingStatusWin::saveLog() {
  const QString folder = QString::fromStdString(Store::get().settings.recording.folder);
  const QString path = folder + "/Brivane Streaming Log.txt";
  QDir().mkpath(QFileInfo(path).absolutePath());
  QString reason;
  // Any result but Written ends here with a message, and the folder is not opened.
  if (writeFileAtomically(path, view_->toPlainText().toUtf8(), {}, &reason) != AtomicWriteResult::Written) {
    showError("Unable to write " + path + (reason.isEmpty() ? QString() : " (" + reason + ")"), "Brivane");
    return;
  }
  QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(path).absolutePath()));
}

void openStreamingStatus() {
  QPointer<StreamingStatusWin>& window = statusWindow();
  if (!window) window = new StreamingStatusWin;
  window->show();
  window->raise();
  window->activateWindow();
}

QWidget* streamingStatusWindow() { return statusWindow().data(); }

}  // namespace brv
