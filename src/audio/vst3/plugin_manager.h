// The one owner of the VST3 host's run-time state: the scanned modules and
// their classes, the live instances of the production's plug-in slots (one
// per owner and slot id), the memo of slots whose load failed, released
// instances waiting until the mixer has let go of them, and the debounce of
// state write-backs into the production. GUI thread; only the scan runs on
// a worker thread, one child process at a time.
#pragma once

#include <QObject>
#include <QPointer>
#include <QTimer>
#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "audio/vst3/scanned_module.h"
#include "audio/vst3/vst_plugin.h"

class QThread;

namespace brv::vst {

// One class offered for insertion.
struct AvailablePlugin {
  std::string name;
  std::string vendor;
  std::string path;
  std::string uid;
  std::string subCategories;
  std::string version;
};

// "master", "bus:" and a bus letter, or the key of an existing input.
bool isPluginOwner(const std::string& owner);

class PluginManager : public QObject {
  Q_OBJECT

 public:
  static PluginManager* get();
  // Whether a manager exists yet (shutdown paths must not create one).
  static bool exists();
  // Shuts the manager down and forgets it, so a test process can start the
  // module again: the next get() makes a fresh manager.
  static void resetForTests();

  bool supported() const { return true; }
  std::vector<std::string> folders() const;
  void scan(bool rescan);
  void applyScan(std::vector<ScannedModule> modules);
  std::vector<AvailablePlugin> available() const;
  // The bundles a scan judged unusable, with the reason.
  std::vector<std::pair<std::string, std::string>> failures() const;
  // The bundles no scan has judged yet (it ran out of time or was stopped),
  // with what stopped it: they are scanned again by the next scan.
  std::vector<std::pair<std::string, std::string>> notScanned() const;
  // How long one bundle's scan may take before it is left for the next scan.
  void setScanLimitMs(int ms) { scanLimitMs_ = ms; }
  const std::vector<ScannedModule>& modules() const { return modules_; }
  bool scanning() const { return scanning_; }

  std::shared_ptr<VstPlugin> obtain(const std::string& owner, const PluginSlot& slot);
  std::shared_ptr<VstPlugin> find(const std::string& owner, const std::string& slotId) const;
  void release(const std::string& owner, const std::string& slotId);
  // False when it stored nothing: no live instance, or no state other than
  // the one stored.
  bool storeState(const std::string& owner, const std::string& slotId);
  void reconcile();
  void tick();
  std::vector<PluginSlot> slots(const std::string& owner) const;

  bool showEditor(const std::string& owner, const PluginSlot& slot);
  bool showEditor(const std::string& owner, int index);
  void hideEditor(const std::string& owner, const std::string& slotId);
  std::optional<PluginSlot> addPlugin(const std::string& owner, const std::string& query);
  bool removePlugin(const std::string& owner, const std::string& slotId);
  bool movePlugin(const std::string& owner, const std::string& slotId, int delta);
  void shutdownAll();
  bool isShutDown() const { return shutDown_; }

  // Asked after a scan that cleared failed loads, so they are tried again.
  void setRebuildMix(std::function<void()> rebuild) { rebuildMix_ = std::move(rebuild); }
  std::size_t retiredCount() const { return retired_.size(); }
  int tickCount() const { return tickCount_; }

 Q_SIGNALS:
  void scanStarted();
  void scanFinished();

 private:
  PluginManager();
  static std::string key(const std::string& owner, const std::string& slotId) {
    return owner + "\n" + slotId;
  }

  std::map<std::string, std::shared_ptr<VstPlugin>> instances_;
  std::map<std::string, std::string> failedLoads_;
  std::vector<std::shared_ptr<VstPlugin>> retired_;
  std::map<std::string, std::pair<int, int>> dirty_;
  std::vector<ScannedModule> modules_;
  int scanLimitMs_ = 30000;
  // Whether the bundles a scan left without a verdict were tried again.
  bool retriedPending_ = false;
  bool scanning_ = false;
  bool scanPending_ = false;
  bool pendingRescan_ = false;
  bool shutDown_ = false;
  QTimer tickTimer_;
  int tickCount_ = 0;
  QPointer<QThread> scanThread_;
  std::shared_ptr<std::atomic<bool>> cancelScan_ = std::make_shared<std::atomic<bool>>(false);
  std::function<void()> rebuildMix_;
};

}  // namespace brv::vst
