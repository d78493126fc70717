// The outputs manager's start and stop: the timers and signals it listens
// to, the outputs the options start shortly after launch, the statistics
// printer, and stopping everything at quit.
#include <QCoreApplication>
#include <QTimer>
#include <cstdio>

#include "app/store.h"
#include "outputs/manager/outputs.h"
#include "outputs/record/take_export.h"

namespace brv {

void Outputs::init(const std::function<void()>& attach) {
  if (initialised_) return;
  initialised_ = true;
  if (auto* app = QCoreApplication::instance()) {
    setParent(app);
    connect(app, &QCoreApplication::aboutToQuit, this, [this] { stopAll(true); });
  }
  if (attach) attach();
  connect(&splitTimers_[0], &QTimer::timeout, this, [this] { splitRecording(0); });
  connect(&splitTimers_[1], &QTimer::timeout, this, [this] { splitRecording(1); });
  connect(&ziredTimer_, &QTimer::timeout, this, [this] {
    stopZiredAvazoz();
    try {
      startZiredAvazoz();
    } catch (const std::exception& e) {
      addLog(std::string("ZiredAvazoz: ") + e.what());
    }
  });
  connect(&Store::get(), &Store::changed, this, &Outputs::refreshFlags);
  connect(&healthTimer_, &QTimer::timeout, this, &Outputs::checkHealth);
  healthTimer_.start(500);
  connect(&Store::get(), &Store::settingsChanged, this, [this] {
    for (int i = 0; i < 4; ++i)
      if (fullscreenOpen(i)) syncFullscreen(i);
    syncSrt();
    retarget();
  });
  // The first sync only notes the SRT settings; later changes restart what changed.
  syncSrt();
  // The options as they are now decide what starts two seconds later.
  const auto& options = Store::get().settings.options;
  const bool startFullscreen = options.startFullscreen;
  const bool startExternal = options.startExternal;
  const bool startSrt = options.startSrt;
  QTimer::singleShot(2000, this, [this, startFullscreen, startExternal, startSrt] {
    auto attempt = [this](const std::function<void()>& start) {
      try {
        start();
      } catch (const std::exception& e) {
        addLog(e.what());
      }
    };
    if (startFullscreen) attempt([this] { openAllFullscreens(); });
    if (startExternal) attempt([this] { this->startExternal(); });
    if (startSrt) attempt([this] { this->startSrt(std::nullopt); });
  });
  if (qEnvironmentVariableIsSet("BRV_OUTPUTS_STATS")) {
    connect(&statsTimer_, &QTimer::timeout, this, [this] {
      if (entries_.empty() && stopping_.empty()) return;
      std::fputs(statsLines().c_str(), stdout);
      std::fflush(stdout);
    });
    statsTimer_.start(1000);
  }
}

void Outputs::resetInitForTests() {
  if (!initialised_) return;
  initialised_ = false;
  if (auto* app = QCoreApplication::instance()) disconnect(app, nullptr, this, nullptr);
  disconnect(&Store::get(), nullptr, this, nullptr);
  for (QTimer* timer :
       {&splitTimers_[0], &splitTimers_[1], &ziredTimer_, &healthTimer_, &statsTimer_}) {
    timer->stop();
    disconnect(timer, nullptr, this, nullptr);
  }
}

void Outputs::stopAll(bool wait) {
  closeFullscreen(-1);
  for (auto& t : splitTimers_) t.stop();
  ziredTimer_.stop();
  const bool tookPart = active("ziredavazoz", -1);
  auto& takes = nle::takeExport();
  if (takes.endTake) takes.endTake(false, nullptr);
  const auto running = entries_;
  for (const auto& entry : running) stopEntry(entry);
  if (wait) {
    // The event loop may not turn again: reap here rather than on onEnded.
    std::vector<std::string> ids;
    for (const auto& entry : stopping_) ids.push_back(entry->id);
    for (const auto& id : ids) reap(id);
    if (tookPart && Store::get().settings.ziredAvazoz.exportTimeline && takes.exportLastTake)
      for (const auto& path : takes.exportLastTake()) addLog("ZiredAvazoz timeline written: " + path);
  }
  refreshFlags();
}

}  // namespace brv
