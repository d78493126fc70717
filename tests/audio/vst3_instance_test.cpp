// Plug-in instances of the test plug-ins: processing in place, mono
// plug-ins, parameters through the lock-free queues, states, shutdown, and
// the manager's instances across mix rebuilds and scans.
#include <gtest/gtest.h>
#include <unistd.h>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>
#include <nlohmann/json.hpp>
#include <thread>

#include "app/store.h"
#include "audio/vst3/gui_release.h"
#include "audio/vst3/plugin_manager.h"
#include "audio/vst3/state_blob.h"
#include "audio/vst3/vst_plugin.h"
#include "engine/frame_fixture.h"
#include "vst3_fixture.h"

namespace brv::test {
namespace {

struct Block {
  explicit Block(int frames, float l = 1.0f, float r = 1.0f) : left(frames, l), right(frames, r) {}
  std::vector<float> left;
  std::vector<float> right;
  void run(vst::VstPlugin& p) { p.process(left.data(), right.data(), static_cast<int>(left.size())); }
};

std::shared_ptr<vst::VstPlugin> load(const std::string& bundle, const std::string& state = {}) {
  PluginSlot slot = vstSlot(bundle);
  slot.state = state;
  std::string error;
  auto p = vst::VstPlugin::create("in1", slot, &error);
  EXPECT_TRUE(p) << bundle << ": " << error;
  return p;
}

TEST(VstInstance, ProcessesTheStripsChannelsInPlace) {
  VstHostSetup setup;
  struct Case {
    const char* bundle;
    float left, right;
    float outLeft, outRight;
    bool controller;
  };
  for (const Case& c : std::vector<Case>{{"BrivaneTestGain", 0.8f, -0.4f, 0.8f, -0.4f, true},
                                         {"BrivaneTestMono", 1.0f, 0.0f, 0.5f, 0.5f, true},
                                         {"BrivaneTestNoController", 1.0f, 0.5f, 0.25f, 0.125f, false}}) {
    auto p = load(c.bundle);
    ASSERT_TRUE(p);
    Block b(2500, c.left, c.right);  // three chunks: 1024, 1024, 452
    b.run(*p);
    for (int i : {0, 1023, 1024, 2499}) {
      EXPECT_FLOAT_EQ(b.left[static_cast<size_t>(i)], c.outLeft) << c.bundle << " frame " << i;
      EXPECT_FLOAT_EQ(b.right[static_cast<size_t>(i)], c.outRight) << c.bundle << " frame " << i;
    }
    EXPECT_EQ(p->hasController(), c.controller) << c.bundle;
    EXPECT_EQ(p->setParameter(0, 0.5), c.controller) << c.bundle;
  }
}

TEST(VstInstance, ParameterEditsReachTheProcessorAndTheStateKeepsThem) {
  VstHostSetup setup;
  auto p = load("BrivaneTestGain");
  ASSERT_TRUE(p);
  const auto params = p->parameters();
  ASSERT_EQ(params.size(), 1u);
  EXPECT_EQ(params[0].title, "Gain");
  EXPECT_DOUBLE_EQ(params[0].value, 1.0);
  EXPECT_TRUE(p->setParameter(0, 1.7));  // clamped
  EXPECT_DOUBLE_EQ(p->paramValue(0), 1.0);
  ASSERT_TRUE(p->setParameter(0, 0.5));
  EXPECT_EQ(p->paramDisplay(0, 0.5), "0.50");
  EXPECT_TRUE(p->takeDirty());
  EXPECT_FALSE(p->takeDirty());
  Block b(480);
  b.run(*p);
  EXPECT_FLOAT_EQ(b.left[0], 0.5f);

  // The state carries the gain into a new instance.
  const std::string state = p->saveState();
  auto q = load("BrivaneTestGain", state);
  ASSERT_TRUE(q);
  EXPECT_DOUBLE_EQ(q->paramValue(0), 0.5);
  Block c(480);
  c.run(*q);
  EXPECT_FLOAT_EQ(c.right[0], 0.5f);
  EXPECT_EQ(q->stateText, state);
}

TEST(VstInstance, EditsBeyondTheQueueWaitAndKeepTheLastValue) {
  VstHostSetup setup;
  auto p = load("BrivaneTestGain");
  ASSERT_TRUE(p);
  for (int i = 0; i < 4097; ++i) p->queueEdit(0, i == 4096 ? 0.3 : 0.9);
  EXPECT_EQ(p->queuedEdits(), 4096u);
  EXPECT_EQ(p->parkedEdits(), 1u);
  p->queueEdit(0, 0.25);  // waits behind the parked one, replacing it
  EXPECT_EQ(p->parkedEdits(), 1u);
  Block b(480);
  b.run(*p);  // the processor takes the 4096 queued edits
  EXPECT_FLOAT_EQ(b.left[0], 0.9f);
  p->idle();  // the parked edit moves to the queue
  EXPECT_EQ(p->parkedEdits(), 0u);
  EXPECT_EQ(p->queuedEdits(), 1u);
  Block c(480);
  c.run(*p);
  EXPECT_FLOAT_EQ(c.left[0], 0.25f);
}

TEST(VstInstance, AnEditFromAnotherThreadIsQueuedOnTheGuiThread) {
  VstHostSetup setup;
  auto p = load("BrivaneTestGain");
  ASSERT_TRUE(p);
  const std::string ctrl = "edit-from-thread";
  p->loadState(vst::encodeState({0, 0, 0x80, 0x3F}, vst::Bytes(ctrl.begin(), ctrl.end())));
  EXPECT_EQ(p->queuedEdits(), 0u);  // not written from the plug-in's thread
  QElapsedTimer clock;
  clock.start();
  while (p->queuedEdits() == 0 && clock.elapsed() < 10000) QCoreApplication::processEvents();
  EXPECT_EQ(p->queuedEdits(), 1u);
  Block b(480);
  b.run(*p);
  EXPECT_FLOAT_EQ(b.left[0], 0.75f);
}

TEST(VstInstance, AfterShutdownAudioPassesAndTheStateTextStays) {
  VstHostSetup setup;
  auto p = load("BrivaneTestNoController");
  ASSERT_TRUE(p);
  p->stateText = "not a record";
  p->shutdown();
  p->shutdown();
  Block b(480, 0.7f, 0.7f);
  b.run(*p);
  EXPECT_FLOAT_EQ(b.left[0], 0.7f);
  EXPECT_EQ(p->saveState(), "not a record");
  EXPECT_TRUE(p->parameters().empty());
}

TEST(VstInstance, LoadFailuresGiveTheirReasons) {
  VstHostSetup setup;
  std::string error;
  PluginSlot none;
  none.id = "s";
  EXPECT_FALSE(vst::VstPlugin::create("in1", none, &error));
  EXPECT_EQ(error, "No plugin path");
  PluginSlot other = vstSlot("BrivaneTestGain");
  other.uid = "00000000000000000000000000000000";
  other.name = "Brivane Test Gain";  // a 32-digit uid never falls back to the name
  EXPECT_FALSE(vst::VstPlugin::create("in1", other, &error));
  EXPECT_EQ(error, "Plugin class " + other.uid + " not found in " + other.path);
}

// Destroying on the GUI thread, wherever the last reference goes.
TEST(VstInstance, TheLastReleaseOnAnotherThreadDestroysOnTheGuiThread) {
  struct Recorder {
    explicit Recorder(std::thread::id* where) : where(where) {}
    ~Recorder() { *where = std::this_thread::get_id(); }
    std::thread::id* where;
  };
  std::thread::id destroyedOn;
  auto held = vst::makeGuiReleased(new Recorder(&destroyedOn));
  std::thread mixer([p = std::move(held)]() mutable { p.reset(); });
  mixer.join();
  QElapsedTimer clock;
  clock.start();
  while (destroyedOn == std::thread::id() && clock.elapsed() < 10000)
    QCoreApplication::processEvents();
  EXPECT_EQ(destroyedOn, std::this_thread::get_id());
}

class VstManagerMix : public EngineFrameTest {
 protected:
  // Each test has a fresh manager, reading this test's cache: a shutdown
  // ends a manager for good.
  VstManagerMix() { vst::PluginManager::resetForTests(); }
  VstHostSetup setup;
};

TEST_F(VstManagerMix, EveryMixRebuildGetsTheSameInstance) {
  vst::PluginManager* m = vst::PluginManager::get();
  production().audio.fx["master"].plugins = {vstSlot("BrivaneTestGain", "g1")};
  start();
  engine->mix().setPluginFactory([m](const std::string& owner, const PluginSlot& slot) {
    return std::shared_ptr<AudioPlugin>(m->obtain(owner, slot));
  });
  engine->mix().apply();
  ASSERT_TRUE(audio->last);
  ASSERT_EQ(audio->last->master.plugins.size(), 1u);
  const AudioPlugin* first = audio->last->master.plugins[0].get();
  engine->mix().apply();
  ASSERT_EQ(audio->last->master.plugins.size(), 1u);
  EXPECT_EQ(audio->last->master.plugins[0].get(), first);
  EXPECT_EQ(m->find("master", "g1").get(), first);

  // A removed slot's instance is retired and shut down once nothing else holds it.
  production().audio.fx["master"].plugins.clear();
  m->reconcile();
  EXPECT_FALSE(m->find("master", "g1"));
  EXPECT_EQ(m->retiredCount(), 1u);
  engine->mix().apply();  // the mix lets go of it
  for (int i = 0; i < 30; ++i) m->tick();
  EXPECT_EQ(m->retiredCount(), 0u);
  engine->mix().setPluginFactory({});
}

TEST_F(VstManagerMix, AChangeIsStoredIntoTheSlotThirtyTicksLater) {
  vst::PluginManager* m = vst::PluginManager::get();
  production().audio.fx["master"].plugins = {vstSlot("BrivaneTestGain", "g1")};
  auto p = m->obtain("master", production().audio.fx["master"].plugins[0]);
  ASSERT_TRUE(p);
  ASSERT_TRUE(p->setParameter(0, 0.5));
  const int start = m->tickCount();
  while (m->tickCount() < start + 30) m->tick();
  EXPECT_TRUE(production().audio.fx["master"].plugins[0].state.empty());
  m->tick();
  const std::string stored = production().audio.fx["master"].plugins[0].state;
  EXPECT_FALSE(stored.empty());
  EXPECT_EQ(p->stateText, stored);
  // The rebuild that follows finds the slot's state equal and keeps the instance.
  EXPECT_EQ(m->obtain("master", production().audio.fx["master"].plugins[0]), p);
}

TEST_F(VstManagerMix, ScansReuseTheCacheUntilABundleChanges) {
  vst::PluginManager* m = vst::PluginManager::get();
  const QString folder = setup.dir.path() + "/plugins";
  const QString bundle = folder + "/Copy.vst3/Contents/x86_64-linux";
  QDir().mkpath(bundle);
  ASSERT_TRUE(QFile::copy(QString::fromStdString(vstBundle("BrivaneTestGain")) +
                              "/Contents/x86_64-linux/BrivaneTestGain.so",
                          bundle + "/Copy.so"));
  store().settings.vst.folders = {folder.toStdString()};
  auto scanNow = [m](bool rescan) {
    m->scan(rescan);
    QElapsedTimer clock;
    clock.start();
    while (m->scanning() && clock.elapsed() < 60000) QCoreApplication::processEvents();
    ASSERT_FALSE(m->scanning());
  };
  scanNow(false);
  ASSERT_EQ(m->modules().size(), 1u);
  ASSERT_TRUE(m->modules()[0].ok) << m->modules()[0].error;
  ASSERT_EQ(m->available().size(), 1u);
  EXPECT_EQ(vst::loadCache(), m->modules());

  // An entry with the same path and time is taken as it is.
  std::vector<vst::ScannedModule> marked = m->modules();
  marked[0].classes[0].version = "from the cache";
  m->applyScan(marked);
  scanNow(false);
  EXPECT_EQ(m->modules()[0].classes[0].version, "from the cache");
  scanNow(true);  // a forced scan reads it again
  EXPECT_EQ(m->modules()[0].classes[0].version, "1.0.0");

  marked = m->modules();
  marked[0].classes[0].version = "from the cache";
  marked[0].mtime -= 10;  // the bundle changed since
  m->applyScan(marked);
  scanNow(false);
  EXPECT_EQ(m->modules()[0].classes[0].version, "1.0.0");
  store().settings.vst.folders.clear();
}

// A scan that runs out of time gives no verdict: the good bundle is shown as
// not scanned yet, never failed, and the next start scans it again although
// its time is unchanged. A cache of an older build that stored a time-out as
// a failure reads the same.
TEST_F(VstManagerMix, AScanOutOfTimeIsJudgedAtTheNextStart) {
  const QString folder = setup.dir.path() + "/plugins";
  QDir().mkpath(folder);
  QFile::link(QString::fromStdString(vstBundle("BrivaneTestGain")),
              folder + "/BrivaneTestGain.vst3");
  store().settings.vst.folders = {folder.toStdString()};
  const auto scanNow = [](vst::PluginManager* m) {
    m->scan(false);
    QElapsedTimer clock;
    clock.start();
    while (m->scanning() && clock.elapsed() < 120000) QCoreApplication::processEvents();
    ASSERT_FALSE(m->scanning());
  };
  vst::PluginManager* busy = vst::PluginManager::get();
  busy->setScanLimitMs(0);  // the child has had no time at all
  scanNow(busy);
  ASSERT_EQ(busy->modules().size(), 1u);
  EXPECT_TRUE(busy->modules()[0].pending);
  EXPECT_TRUE(busy->failures().empty());
  ASSERT_EQ(busy->notScanned().size(), 1u);
  EXPECT_EQ(busy->notScanned()[0].second, vst::kScanTimedOut);
  EXPECT_TRUE(busy->available().empty());
  ASSERT_EQ(vst::loadCache().size(), 1u);
  EXPECT_TRUE(vst::loadCache()[0].pending);

  for (const bool olderCache : {false, true}) {
    if (olderCache) {
      nlohmann::json entry = vst::loadCache()[0];
      entry["ok"] = false;
      entry["error"] = vst::kScanTimedOut;
      entry.erase("pending");
      entry["classes"] = nlohmann::json::array();
      QFile file(QString::fromStdString(vst::cachePath()));
      ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
      file.write(QByteArray::fromStdString(
          nlohmann::json{{"modules", nlohmann::json::array({entry})}}.dump()));
      file.close();
      ASSERT_TRUE(vst::loadCache()[0].pending);
    }
    vst::PluginManager::resetForTests();
    vst::PluginManager* next = vst::PluginManager::get();
    scanNow(next);
    ASSERT_EQ(next->modules().size(), 1u) << olderCache;
    EXPECT_TRUE(next->modules()[0].ok) << next->modules()[0].error;
    EXPECT_FALSE(next->modules()[0].pending);
    EXPECT_TRUE(next->notScanned().empty());
    EXPECT_EQ(next->available().size(), 1u);
  }
  store().settings.vst.folders.clear();
}

// The children of this process whose command line names a scan.
int scanChildren() {
  int count = 0;
  for (const QString& entry : QDir("/proc").entryList(QDir::Dirs)) {
    QFile stat("/proc/" + entry + "/stat");
    if (!stat.open(QIODevice::ReadOnly)) continue;
    const QByteArray text = stat.readAll();
    const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
    if (fields.size() > 1 && fields[1].toLongLong() == static_cast<long long>(getpid())) ++count;
  }
  return count;
}

TEST_F(VstManagerMix, ShutdownEndsARunningScanAndItsChild) {
  vst::PluginManager* m = vst::PluginManager::get();
  const QString folder = setup.dir.path() + "/hang";
  QDir().mkpath(folder);
  QFile::link(QString::fromStdString(vstBundle("BrivaneTestHang")), folder + "/BrivaneTestHang.vst3");
  store().settings.vst.folders = {folder.toStdString()};
  m->scan(false);
  QElapsedTimer clock;
  clock.start();
  while (scanChildren() == 0 && clock.elapsed() < 20000) QThread::msleep(20);
  ASSERT_EQ(scanChildren(), 1);
  clock.restart();
  m->shutdownAll();
  EXPECT_LT(clock.elapsed(), 10000);  // well before the scan's own 30 s limit
  EXPECT_EQ(scanChildren(), 0);
  EXPECT_TRUE(vst::loadCache().empty());  // a cancelled scan delivers nothing
  EXPECT_FALSE(m->obtain("master", vstSlot("BrivaneTestGain")));
  store().settings.vst.folders.clear();
}

}  // namespace
}  // namespace brv::test
