// Frame timing: the GUI frame-time recording, the render-side recording
// that the compositor supplies, and stalls of the GUI thread.
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <algorithm>
#include <chrono>

#include "engine/engine.h"
#include "updater/harness/test_api.h"

namespace brv {

namespace {

double steadyMs() {
  using namespace std::chrono;
  return duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
}

// Steady-clock ms of the last renderGapsStart; 0 before the first.
double& renderT0() {
  static double t0 = 0;
  return t0;
}

}  // namespace

void TestApi::frameGapsStart() {
  static QElapsedTimer t;
  static QMetaObject::Connection c;
  QObject::disconnect(c);
  frameTimes.clear();
  t.restart();
  c = connect(&Engine::get(), &Engine::frameRendered, this,
              [this] { frameTimes.push_back(static_cast<double>(t.nsecsElapsed()) / 1e6); });
}

QString TestApi::frameGaps() {
  double largest = 0;
  for (size_t i = 1; i < frameTimes.size(); ++i)
    largest = std::max(largest, frameTimes[i] - frameTimes[i - 1]);
  return QString("%1,%2").arg(largest, 0, 'f', 1).arg(frameTimes.size());
}

QString TestApi::frameGapsList(double minMs) {
  QStringList entries;
  for (size_t i = 1; i < frameTimes.size(); ++i) {
    const double gap = frameTimes[i] - frameTimes[i - 1];
    if (gap > minMs)
      entries << QString("%1+%2").arg(frameTimes[i] / 1000.0, 0, 'f', 2).arg(gap, 0, 'f', 0);
  }
  return entries.join(' ');
}

void TestApi::renderGapsStart() {
  renderT0() = steadyMs();
  subsystem("renderGapsStart", {renderT0()}, {});
}

QString TestApi::renderGaps() {
  return subsystem("renderGaps", {}, QString("0.0,0,0,0")).toString();
}

QString TestApi::renderGapsList(double minMs) {
  return subsystem("renderGapsList", {minMs, renderT0()}, QString()).toString();
}

double TestApi::renderClock() { return steadyMs() - renderT0(); }

QString TestApi::renderLog(double seconds) {
  return subsystem("renderLog", {seconds}, QString("{}")).toString();
}

QString TestApi::captureNowStats(int frames, int w, int h) {
  // Without a compositor no frame ever finishes: every capture fails.
  const QString neutral = QString("0,%1,0.0,0.0").arg(std::max(frames, 0));
  return subsystem("captureNowStats", {frames, w, h}, neutral).toString();
}

void TestApi::stallRender(int ms) { subsystem("stallRender", {ms}, {}); }

void TestApi::blockGui(int ms) {
  QElapsedTimer t;
  t.start();
  while (t.elapsed() < ms) {
  }
}

void TestApi::sleep(int ms) {
  QEventLoop loop;
  QTimer timer;
  timer.setSingleShot(true);
  timer.setTimerType(ms < 2000 ? Qt::PreciseTimer : Qt::CoarseTimer);
  connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
  timer.start(std::max(ms, 0));
  loop.exec();
}

}  // namespace brv
