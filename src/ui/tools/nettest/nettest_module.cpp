/*
 * Connects the network tester to the application: named functions, a dialog id, a menu entry, a
 * status-bar label, an HTTP route and a periodic monitor. The monitor functions just write a
 * setting. The settings signal then reaches applyMonitor(), which starts, changes or stops the
 * timer, and the timer asks the Tester singleton for a short run. The label and the route read the
 * same Tester and settings, so they show one state without a copy here.
 */
#include "ui/tools/nettest/nettest_module.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QLabel>
#include <QPointer>
#include <QTimer>
#include <algorithm>
#include <nlohmann/json.hpp>

#include "app/registries/dialog_registry.h"
#include "app/registries/status_bar_registry.h"
#include "app/store.h"
#include "engine/catalog/function_catalog.h"
#include "engine/catalog/function_engine.h"
#include "engine/engine.h"
#include "engine/module.h"
#include "net/http/route_registry.h"
#include "ui/kit/window_registry.h"
#include "ui/tools/nettest/network_test_window.h"
#include "ui/tools/nettest/tester.h"

namespace brv::nettest {

namespace {

// The status-bar label: a click opens or closes the Network Test window.
class NetStatus : public QLabel {
 public:
  using QLabel::QLabel;

 protected:
  void mousePressEvent(QMouseEvent*) override { toggleDialogByName("networkTest"); }
};

// The stored value is limited on reading: 0 counts as 1 and 1000 as 240. The upper bound also
// keeps the interval in milliseconds, 14,400,000 at most, within an int.
int minutes() { return std::clamp(Store::get().settings.options.netMonitorMinutes, 1, 240); }

// Returns a reference so that applyMonitor() can fill the pointer on its first call. The
// application object owns the timer.
QTimer*& monitorTimer() {
  static QTimer* timer = nullptr;
  return timer;
}

// Why nothing changed, empty when the monitor was switched.
std::string setMonitor(bool on) {
  if (Store::get().settings.options.netMonitor == on)
    return on ? "the network monitor is already on" : "the network monitor is already off";
  // Touches no timer itself; applyMonitor(), connected to the settings signal in init(), acts on
  // the new value.
  Store::get().updateSettings([on](AppSettings& s) { s.options.netMonitor = on; });
  return {};
}

// `run` gives why the call found nothing to do, empty when it acted.
FunctionDef function(const char* name, const char* help, std::function<std::string()> run) {
  FunctionDef def;
  def.name = name;
  def.category = "General";
  def.help = help;
  def.owner = "nettest";
  // `run` is copied into the handler, which outlives this call. A reason such as "a network test
  // is already running" is reported as "Nothing changed: a network test is already running".
  def.handler = [run](Engine& engine, const CallArgs&) {
    if (const std::string why = run(); !why.empty())
      engine.functions().setNothingMatched("Nothing changed: " + why);
  };
  return def;
}

}  // namespace

std::string stateJson() {
  // The figures are those of the last finished test, even while another one is running, and a
  // negative figure means it was not measured. "at" is the time the test started, in milliseconds
  // since the epoch.
  const Tester& tester = Tester::get();
  const NetTestResult& last = tester.lastResult();
  // nlohmann's object keeps its keys sorted, as the document wants.
  nlohmann::json j = {{"busy", tester.busy()},
                      {"monitor", Store::get().settings.options.netMonitor},
                      {"minutes", minutes()},
                      {"pingMs", last.pingMs},
                      {"downMbps", last.downMbps},
                      {"upMbps", last.upMbps},
                      {"error", last.error.toStdString()},
                      {"at", last.at}};
  return j.dump();
}

// Runs after any settings change, related or not, so calling it again with the same settings must
// change nothing.
void applyMonitor() {
  QTimer*& timer = monitorTimer();
  if (!timer) {
    timer = new QTimer(qApp);
    QObject::connect(timer, &QTimer::timeout, [] { Tester::get().start(false); });
  }
  if (!Store::get().settings.options.netMonitor) {
    timer->stop();
    return;
  }
  const int interval = minutes() * 60000;
  // Without this return, each unrelated settings change would restart the countdown, and a steady
  // flow of changes could hold the test back for good.
  if (timer->isActive() && timer->interval() == interval) return;
  timer->start(interval);
  // Gives a first result soon after switching on or changing the interval, instead of after a
  // whole interval. The setting is read again because the monitor may have been switched off
  // within the 1.5 seconds.
  QTimer::singleShot(1500, Qt::PreciseTimer, qApp, [] {
    if (Store::get().settings.options.netMonitor) Tester::get().start(false);
  });
}

void updateNetStatus(QLabel* label) {
  const Tester& tester = Tester::get();
  const bool monitor = Store::get().settings.options.netMonitor;
  // With the monitor off, the label still appears for as long as a manual test runs.
  label->setVisible(monitor || tester.busy());
  if (tester.busy()) {
    label->setText(QString::fromUtf8("NET …"));
    label->setToolTip("Network test: " + tester.statusText());
    return;
  }
  const NetTestResult& last = tester.lastResult();
  if (!last.error.isEmpty()) {
    label->setText(QString::fromUtf8("NET ✕"));
    label->setStyleSheet("QLabel{padding:0 6px;color:#FF5050;font-weight:700;}");
    label->setToolTip(last.error);
    return;
  }
  // No error and no upload figure means that no test has finished yet.
  if (last.upMbps < 0) {
    label->setText("NET");
    label->setToolTip("Network Monitor: waiting for the first test");
    return;
  }
  // The highest stream rate in kbps, 0 when no stream is set, which gives the neutral colour. At
  // 6000 the label is green from 8.4 Mbps, amber from 6 and red below that. The factor 1.4 must
  // match kHeadroom in the Network Test window, or the two would rate the same line differently.
  const int k = streamKbps();
  const double s = k / 1000.0;
  const double u = last.upMbps;
  const char* colour = k < 1 ? "#D8DADD" : u >= 1.4 * s ? "#2EB82E" : u >= s ? "#E8A000" : "#FF5050";
  label->setStyleSheet(QString("QLabel{padding:0 6px;color:%1;font-weight:700;}").arg(colour));
  // One decimal below 10 and none from there on: 8.44 shows as 8.4 and 23.7 as 24.
  label->setText(QString::fromUtf8("NET ↑%1").arg(u, 0, 'f', u < 10 ? 1 : 0));
  label->setToolTip(QString("Network Monitor (every %1 min): %2\nLast test %3%4\nClick: Network Test")
                        .arg(QString::number(minutes()), Tester::resultSummary(last),
                             QDateTime::fromMSecsSinceEpoch(last.at).toString("hh:mm:ss"),
                             k >= 1 ? "\nStream setting " + QString::number(s, 'f', 1) + " Mbps"
                                    : QString()));
}

void init(ModuleContext& context) {
  // The entries registered below keep this reference, so the function engine must outlive them.
  FunctionEngine& functions = context.functions();
  context.addFunctions(
      "General",
      {function("NetworkTest",
                "Run the Network Test (latency, download, upload) — Tools ▸ Network Test.",
                [] {
                  // start() returns silently while a test runs, so the caller is told here.
                  if (Tester::get().busy()) return std::string("a network test is already running");
                  Tester::get().start(true);
                  return std::string();
                }),
       function("NetworkMonitorOn",
                "Network Monitor on: a short upload test every few minutes, shown in the status "
                "bar.",
                [] { return setMonitor(true); }),
       function("NetworkMonitorOff", "Network Monitor off.", [] { return setMonitor(false); }),
       function("NetworkMonitorOnOff", "Network Monitor on / off.",
                [] { return setMonitor(!Store::get().settings.options.netMonitor); }),
       function("NetworkTestShowHide", "Show or hide the Network Test window.", [&functions] {
         openNetworkTest(functions);
         return std::string();
       })});
  DialogRegistry::add("networkTest", [&functions] { openNetworkTest(functions); });
  ToolsMenuRegistry::add({QString::fromUtf8("Network Test…"),
                          [&functions] { openNetworkTest(functions); }, "Network", 91});
  StatusBarRegistry::add([](QWidget* parent) -> QWidget* {
    auto* label = new NetStatus(parent);
    label->setObjectName("netStatus");
    label->setCursor(Qt::PointingHandCursor);
    label->setStyleSheet("QLabel{padding:0 6px;}");
    auto refresh = [label] { updateNetStatus(label); };
    // The label is the context object of these connections, so they end when the status bar
    // deletes it. The Tester lives on.
    QObject::connect(&Tester::get(), &Tester::progress, label, refresh);
    QObject::connect(&Tester::get(), &Tester::finished, label, refresh);
    QObject::connect(&Store::get(), &Store::settingsChanged, label, refresh);
    refresh();
    return label;
  });
  HttpRouteRegistry::add("nettest", [](const HttpRequest&) {
    return HttpReply{200, "application/json", stateJson()};
  });
  // With the delay in applyMonitor(), the first monitor test comes about 4.5 seconds after this
  // call. Settings changed in the first 3 seconds are not lost, since applyMonitor() reads the
  // current values before the signal is connected.
  QTimer::singleShot(3000, Qt::CoarseTimer, qApp, [] {
    applyMonitor();
    QObject::connect(&Store::get(), &Store::settingsChanged, qApp, [] { applyMonitor(); });
  });
}

// The monitor timer needs no release here, because the application object is its parent.
void shutdown() {}

}  // namespace brv::nettest
