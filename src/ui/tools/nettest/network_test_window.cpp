/*
 * Shows the tester's progress and last result in a window and rates the measured upload against
 * common stream rates and the configured stream. The window does no measuring: its buttons run
 * named functions, its fields write settings, and the Tester's signals call refreshNetworkTest()
 * to redraw the texts. A single guarded pointer holds the open window and lets one function both
 * open and close it. The stream rate is found by searching the settings as JSON, and the
 * status-bar label uses the same figure.
 */
#include "ui/tools/nettest/network_test_window.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSpinBox>
#include <algorithm>
#include <functional>
#include <nlohmann/json.hpp>

#include "app/store.h"
#include "engine/catalog/function_engine.h"
#include "engine/engine.h"
#include "state/app_settings.h"
#include "state/function_call.h"
#include "ui/kit/button.h"
#include "ui/kit/fit_window.h"
#include "ui/kit/window.h"
#include "ui/marks/new_features.h"
#include "ui/tools/nettest/tester.h"

namespace brv {

namespace {

struct PresetRate {
  const char* name;
  double mbps;
};

// Shown in this order, from the highest rate to the lowest. The figures are video rates in Mbps.
const PresetRate kStreamPresetRates[] = {
    {"4K (2160p) 60 fps", 35.0}, {"4K (2160p) 30 fps", 25.0}, {"1440p 60 fps", 18.0},
    {"1080p 60 fps", 9.0},       {"1080p 30 fps", 6.0},       {"720p 60 fps", 4.5},
    {"720p 30 fps", 3.0},        {"480p 30 fps", 1.5},
};

// Upload must reach this multiple of a stream's rate to count as fitting: 9 Mbps needs 12.6. The
// advice text about 40 % and the status-bar colours use the same factor and have to change with
// it.
constexpr double kHeadroom = 1.4;

// Becomes null by itself when the window is deleted, so no close handler has to reset it.
QPointer<Window>& slot() {
  static QPointer<Window> window;
  return window;
}

// Walks the whole tree and raises `best` for any object with a numeric "videoKbps"; a missing
// audio rate counts as 0. Video 6000 with audio 160 gives 6160. The caller must set `best`
// beforehand, as it is raised but not reset.
void largestRate(const nlohmann::json& j, int& best) {
  if (j.is_object()) {
    auto video = j.find("videoKbps");
    if (video != j.end() && video->is_number()) {
      int sum = video->get<int>();
      auto audio = j.find("audioKbps");
      if (audio != j.end() && audio->is_number()) sum += audio->get<int>();
      best = std::max(best, sum);
    }
    for (const auto& item : j.items()) largestRate(item.value(), best);
  } else if (j.is_array()) {
    for (const auto& item : j) largestRate(item, best);
  }
}

void execute(FunctionEngine& functions, const char* name) {
  functions.tryExecute(makeCall(name));
}

}  // namespace

QWidget* networkTestWindow() { return slot().data(); }

int streamKbps() {
  nlohmann::json all;
  // Searching the serialised settings finds stream entries at any depth under "streaming", without
  // naming them here. The result is the largest single stream and not a sum: 6000 and 4500 give
  // 6000.
  to_json(all, Store::get().settings);
  int best = 0;
  if (all.contains("streaming")) largestRate(all["streaming"], best);
  return best;
}

QString networkTestDetails(double u, int kbps) {
  QString rows;
  for (const PresetRate& p : kStreamPresetRates) {
    // An upload of 10 Mbps fits 1080p 30 fps, which needs 8.4, is tight for 1080p 60 fps, which
    // needs 9 and 12.6 with headroom, and is too little for 1440p.
    const bool fits = u >= kHeadroom * p.mbps;
    const bool tight = !fits && u >= p.mbps;
    rows += QString("<tr><td style='padding-right:14px'>%1</td><td style='padding-right:14px'>%2 "
                    "Mbps video</td><td style='color:%3'>%4</td></tr>")
                .arg(p.name, QString::number(p.mbps, 'f', 1),
                     fits ? "#2EB82E" : tight ? "#E8A000" : "#D33",
                     fits ? "fits" : tight ? "tight (no headroom)" : "too much");
  }
  QString stream;
  // Left out when no stream is configured. There are two verdicts here, so a rate the table would
  // call tight reads "needs more upload": a stream of 8 Mbps fits from 11.2.
  if (kbps >= 1)
    stream = QString::fromUtf8("<p>Your stream setting: %1 Mbps → %2</p>")
                 .arg(QString::number(kbps / 1000.0, 'f', 1),
                      u >= kHeadroom * kbps / 1000.0
                          ? "<span style='color:#2EB82E'>fits</span>"
                          : "<span style='color:#D33'>needs more upload</span>");
  return "<table>" + rows + "</table>" + stream +
         "<p style='color:#AEB4BA'>Upload is what matters for streaming; keep about 40 % above the "
         "stream bitrate. Several destinations at once need the sum. SRT / RTMP over a shaky line: "
         "lower the bitrate before the resolution.</p>";
}

void refreshNetworkTest(QPushButton* start, QLabel* result, QLabel* details) {
  const Tester& tester = Tester::get();
  start->setEnabled(!tester.busy());
  // While a test runs just the status line changes; the details of the previous test stay in view
  // until the new one ends.
  if (tester.busy()) {
    result->setText(tester.statusText());
    return;
  }
  const NetTestResult& last = tester.lastResult();
  // A start time of 0 means that no test has finished in this session.
  if (last.at == 0) {
    result->clear();
    details->clear();
    return;
  }
  QString text = Tester::resultSummary(last);
  if (!tester.serverLabel().isEmpty()) text += "\n" + tester.serverLabel();
  result->setText(text);
  result->setStyleSheet(QString("font-weight:700;font-size:14px;color:%1;")
                            .arg(last.error.isEmpty() ? "#FFFFFF" : "#FF5050"));
  // Without an upload figure there is nothing to rate, so an older table must not stay beside the
  // new error.
  if (!last.error.isEmpty() || last.upMbps < 0) {
    details->clear();
    return;
  }
  details->setText(networkTestDetails(last.upMbps, streamKbps()));
}

void openNetworkTest(FunctionEngine& functions) {
  // A second call closes the window, which makes the menu entry and the status-bar label work as
  // toggles.
  if (slot()) {
    slot()->close();
    return;
  }
  seenFeature("networkTest");
  auto* w = new Window("Network Test", 620, 0, nullptr, true);
  slot() = w;
  const OptionsSettings& options = Store::get().settings.options;

  auto* intro = new QLabel(
      "Measures the connection of this computer: latency, download and upload against a "
      "speed-test server (random data only). About 20 seconds; streams keep running.");
  intro->setWordWrap(true);
  intro->setStyleSheet("color:#AEB4BA;");
  w->bodyLayout->addWidget(intro);
  QHBoxLayout* serverRow = row();
  serverRow->addWidget(lbl("Server", 60));
  auto* server = new QComboBox;
  server->setObjectName("server");
  server->setEditable(true);
  server->addItems({"Yandex", "Cloudflare"});
  // The stored values go into the widgets before the signals are connected further down. Connected
  // earlier, merely opening the window would write settings, and ticking the monitor box would run
  // its function.
  server->setCurrentText(QString::fromStdString(options.netTestServer));
  server->setToolTip(
      "Yandex: the Internetometer's servers in Russia (https://yandex.ru/internet). Cloudflare: "
      "speed.cloudflare.com.\nOr the address of another server with the same /__down and /__up. "
      "When the chosen one does not answer, the other is tried.");
  serverRow->addWidget(server, 1);
  w->bodyLayout->addLayout(serverRow);
  auto* start = new QPushButton("Start Test");
  start->setMinimumHeight(30);
  w->bodyLayout->addWidget(start);
  auto* result = new QLabel;
  result->setObjectName("result");
  result->setWordWrap(true);
  result->setStyleSheet("font-weight:700;font-size:14px;");
  w->bodyLayout->addWidget(result);
  auto* details = new QLabel;
  details->setObjectName("details");
  details->setWordWrap(true);
  details->setTextFormat(Qt::RichText);
  w->bodyLayout->addWidget(details);
  QHBoxLayout* monitorRow = row();
  auto* monitor = new QCheckBox("Network Monitor in the status bar, every");
  monitor->setChecked(options.netMonitor);
  auto* minutes = new QSpinBox;
  minutes->setRange(1, 240);
  minutes->setSuffix(" min");
  minutes->setValue(std::clamp(options.netMonitorMinutes, 1, 240));
  monitorRow->addWidget(monitor);
  monitorRow->addWidget(minutes);
  monitorRow->addStretch(1);
  w->bodyLayout->addLayout(monitorRow);
  auto* note = new QLabel(
      "A short upload test (about 5 s); the status bar shows the upload, green when it carries the "
      "stream bitrate with headroom.");
  note->setWordWrap(true);
  note->setStyleSheet("color:#AEB4BA;");
  w->bodyLayout->addWidget(note);

  auto refresh = [start, result, details] { refreshNetworkTest(start, result, details); };
  // The window is the context object, so these connections end with it. The Tester outlives the
  // window, and the captured label pointers would dangle otherwise.
  QObject::connect(&Tester::get(), &Tester::progress, w, refresh);
  QObject::connect(&Tester::get(), &Tester::finished, w, refresh);
  // Fires while a name is being typed, so partial text is stored too; the tester reads the setting
  // when a test starts. An empty field is stored as "Yandex".
  QObject::connect(server, &QComboBox::currentTextChanged, w, [](const QString& text) {
    const QString value = text.trimmed().isEmpty() ? QString("Yandex") : text.trimmed();
    Store::get().updateSettings(
        [&](AppSettings& s) { s.options.netTestServer = value.toStdString(); });
  });
  // Goes through the named function and not straight to the Tester, so a click is handled like any
  // other call of that function.
  QObject::connect(start, &QPushButton::clicked, w, [&functions] { execute(functions, "NetworkTest"); });
  QObject::connect(monitor, &QCheckBox::toggled, w,
                   [&functions](bool on) { execute(functions, on ? "NetworkMonitorOn" : "NetworkMonitorOff"); });
  // Saving is enough: the settings signal leads to applyMonitor(), which restarts the timer with
  // the new interval.
  QObject::connect(minutes, &QSpinBox::valueChanged, w, [](int value) {
    Store::get().updateSettings([&](AppSettings& s) { s.options.netMonitorMinutes = value; });
  });
  // Shows the result of an earlier test at once, or the running one, before any signal arrives.
  refresh();
  QPushButton* close = w->addFooterButton("Close", true);
  QObject::connect(close, &QPushButton::clicked, w, &QWidget::close);
  w->show();
  fitWindow(w, {.pages = {}, .heightFromContents = true});
  w->raise();
  w->activateWindow();
}

}  // namespace brv
