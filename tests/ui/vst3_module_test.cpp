// The module "vst3_ui" started as the application starts it: its functions on
// the test plug-ins, their errors, the folder watch, the editors (the
// generic one without a display to embed into) and the Settings page.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QLabel>
#include <QListWidget>
#include <QScopeGuard>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QUuid>
#include <QWidget>
#include <nlohmann/json.hpp>

#include "../audio/vst3_fixture.h"
#include "app/registries/plugin_host.h"
#include "app/registries/settings_tabs.h"
#include "app/safe_path.h"
#include "app/store.h"
#include "audio/vst3/plugin_manager.h"
#include "audio/vst3/ui/vst_module.h"
#include "audio/vst3/ui/vst_tab.h"
#include "engine/engine.h"
#include "engine/engine_test_support.h"
#include "engine/module.h"
#include "path_flipper.h"
#include "state/api_error.h"
#include "test_support.h"

namespace brv::test {
namespace {

// Runs the module on an engine of its own with one input, "Mic". The plug-in folder is filled and
// entered in the settings before the module starts, so the scan at the start finds it, and the
// constructor returns once that scan has ended. The tests can therefore rely on a complete plug-in
// list.
class VstModule : public ::testing::Test {
 protected:
  VstModule() {
    resetProduction();
    addInput("in1", "Mic");
    // The test plug-ins but the one that hangs, which would hold every scan
    // for its whole time limit.
    const QString folder = setup.dir.path() + "/plugins";
    QDir().mkpath(folder);
    // Links are enough, as the scan follows them to the built bundles. Each gets the .vst3 ending,
    // whatever the target is called.
    for (const char* name : {"BrivaneTestGain", "BrivaneTestMono", "BrivaneTestNoController",
                             "BrivaneTestCrash", "BrivaneTestExit3"})
      QFile::link(QString::fromStdString(vstBundle(name)), folder + "/" + name + ".vst3");
    Store::get().settings.vst.folders = {folder.toStdString()};
    context = std::make_unique<ModuleContext>(ModuleContext{Store::get(), engine, engine.sourceTypes()});
    modules.start({{"vst3_ui", &vst::init, &vst::shutdown}}, *context);
    waitScan();
  }
  ~VstModule() override {
    // Stopped before the manager is reset, because the module's shutdown still works with it.
    modules.stop();
    // The module shuts the manager down for good; the next test starts one anew.
    vst::PluginManager::resetForTests();
    resetProduction();
  }
  void waitScan() {
    // Up to two minutes, given in milliseconds; the scan includes plug-ins that fail.
    EXPECT_TRUE(waitFor([] { return !vst::PluginManager::get()->scanning(); }, 120000));
  }
  // Runs a function on the input "Mic" and returns its answer text; a refusal leaves as an
  // ApiError.
  std::string call(const std::string& name, const std::string& value,
                   CallOrigin origin = CallOrigin::Local) {
    return engine.functions().execute(makeCall(name, "Mic", value), origin);
  }
  nlohmann::json dump() { return nlohmann::json::parse(call("VstDump", "")); }
  // Gives the running instance behind the first entry of the strip, or null when the strip has
  // none. The Store holds just the saved entry; the instance comes from the manager.
  std::shared_ptr<vst::VstPlugin> first() {
    const auto& plugins = Store::get().input("in1")->audio.plugins;
    if (plugins.empty()) return nullptr;
    return vst::PluginManager::get()->obtain("in1", plugins[0]);
  }

  // Members are destroyed from the last to the first, so the module host and the context go before
  // the engine they refer to, and the temporary folder goes last.
  VstHostSetup setup;
  Engine engine;
  std::unique_ptr<ModuleContext> context;
  ModuleHost modules;
};

TEST_F(VstModule, AddsPluginsAndSetsTheirParameters) {
  const nlohmann::json d = dump();
  // Five bundles were linked: three can be used and two are listed as failed.
  EXPECT_EQ(d["available"].size(), 3u);
  EXPECT_EQ(d["failed"].size(), 2u);
  EXPECT_EQ(PluginHostApi::get().list().size(), 3u);

  const std::string added = call("VstAddPlugin", "brivane test gain");
  // rfind() with position 0 tests the beginning only, since more text follows the name. The name
  // was given in lower case and is still found.
  EXPECT_EQ(added.rfind("added Brivane Test Gain ", 0), 0u) << added;
  EXPECT_THROW(call("VstAddPlugin", "No Such Plugin"), ApiError);
  ASSERT_TRUE(first());
  // Value holds the plug-in's number, counted from 1, the parameter, counted from 0, and the new
  // value.
  call("VstSetParameter", "1,0,0.5");
  EXPECT_DOUBLE_EQ(first()->paramValue(0), 0.5);

  // Bad values and unknown parameters fail and change nothing.
  for (const char* bad : {"1,0,nan", "1,7,0.2", "2,0,0.2", "1,0"})
    EXPECT_THROW(call("VstSetParameter", bad), ApiError) << bad;
  // A part that does not read as a number is refused, quoted, not taken as
  // 0 or as the first plug-in.
  for (const auto& [bad, part] : {std::pair{"1,0,loud", "loud"}, {"one,0,0.2", "one"}}) {
    try {
      call("VstSetParameter", bad);
      // Reached only if the call did not throw. ADD_FAILURE records the failure without throwing,
      // so the handler below is not entered.
      ADD_FAILURE() << bad << " was taken";
    } catch (const ApiError& e) {
      EXPECT_EQ(e.what(), "Value is not a number: " + std::string(part));
    }
  }
  EXPECT_DOUBLE_EQ(first()->paramValue(0), 0.5);

  const nlohmann::json after = dump();
  ASSERT_EQ(after["instances"].size(), 1u);
  EXPECT_TRUE(after["instances"][0]["running"].get<bool>());
  EXPECT_DOUBLE_EQ(after["instances"][0]["params"][0]["value"].get<double>(), 0.5);

  call("VstStoreState", "1");
  // Storing copies the running plug-in's state into its entry in the Store.
  EXPECT_FALSE(Store::get().input("in1")->audio.plugins[0].state.empty());
  call("VstRemovePlugin", "5");  // no such number: nothing removed
  EXPECT_EQ(Store::get().input("in1")->audio.plugins.size(), 1u);
  call("VstRemovePlugin", "");
  EXPECT_TRUE(Store::get().input("in1")->audio.plugins.empty());
}

// A call on a plug-in the strip does not have, or on an editor that is
// not open, changes nothing and says so.
TEST_F(VstModule, CallsThatFindNoPlugInOrEditorSaySo) {
  const std::string snapshot = (setup.dir.path() + "/editor.png").toStdString();
  const std::string none = "Nothing changed: Input 1 (Mic) has no plug-in ";
  const std::string closed =
      "Nothing changed: the editor of plug-in 1 of Input 1 (Mic) is not open";
  // The order of the rows matters. Those with `added` false need an empty strip and come first;
  // the rest share one plug-in, and the last row removes it, so that the strip is empty again at
  // the end.
  const struct {
    bool added;  // with a plug-in on the strip
    const char* name;
    std::string value;
    std::string answer;
  } rows[] = {{false, "VstRemovePlugin", "", none + "1"},
              {false, "VstHideEditor", "2", none + "2"},
              {false, "VstSetState", "1,abc", none + "1"},
              {false, "VstStoreState", "", none + "1"},
              {false, "VstSnapshotEditor", "1," + snapshot, none + "1"},
              {false, "VstSnapshotEditor", "",
               "Nothing changed: Value names no file (plug-in number,file)"},
              {true, "VstHideEditor", "1", closed},
              {true, "VstSnapshotEditor", "1," + snapshot, closed},
              {true, "VstSetState", "1,",
               "Nothing changed: plug-in 1 of Input 1 (Mic) holds that state already"},
              {true, "VstRemovePlugin", "1", ""}};
  for (const auto& r : rows) {
    // Adds a plug-in for the first such row alone; the later ones find it in place.
    if (r.added && Store::get().input("in1")->audio.plugins.empty())
      call("VstAddPlugin", "brivane test gain");
    EXPECT_EQ(call(r.name, r.value), r.answer) << r.name << " " << r.value;
  }
  EXPECT_TRUE(Store::get().input("in1")->audio.plugins.empty());
  // The refused snapshots named this file, and none of them may have created it.
  EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(snapshot)));
}

TEST_F(VstModule, EditorsOpenAndSnapshotsOnlyGoWhereTheCallerMayWrite) {
  call("VstAddPlugin", "Brivane Test Mono");
  call("AudioPluginShow", "");
  auto p = first();
  ASSERT_TRUE(p);
  auto* window = qobject_cast<QWidget*>(p->editorWindow());
  ASSERT_TRUE(window);
  EXPECT_EQ(window->objectName(), "vstGenericEditor");
  EXPECT_EQ(window->windowTitle(), "Brivane Test Mono - Mic");
  EXPECT_EQ(window->size(), QSize(460, 140));  // one parameter

  const QString dir = setup.dir.path();
  const std::string good = (dir + "/editor.png").toStdString();
  const std::string ok = call("VstSnapshotEditor", "1," + good);
  EXPECT_EQ(ok.rfind("editor snapshot ok " + good, 0), 0u) << ok;
  // A named pipe exists under a picture's name but is no regular file, and opening one for writing
  // can block until somebody reads from it.
  ASSERT_EQ(mkfifo((dir + "/fifo.png").toUtf8().constData(), 0600), 0);
  // The local call above could write into this folder; these come from a remote caller, one with a
  // path that climbs out through ".." and one naming the pipe.
  for (const std::string& bad : {std::string("../x.png"), (dir + "/fifo.png").toStdString()})
    EXPECT_THROW(call("VstSnapshotEditor", "1," + bad, CallOrigin::Remote), ApiError) << bad;
  EXPECT_FALSE(QFileInfo::exists(QDir::current().absoluteFilePath("../x.png")));

  call("VstHideEditor", "1");
  // The editor may close a little after the call returns, so its state is polled.
  EXPECT_TRUE(waitFor([&] { return !p->editorOpen(); }));
}

// A remote caller's editor picture is made where its check judged: while a
// local program swaps the folder for a link to a folder outside, no picture
// lands there.
TEST_F(VstModule, ARemoteSnapshotNeverLandsWhereASwappedFolderLinkLeads) {
  call("VstAddPlugin", "Brivane Test Mono");
  call("AudioPluginShow", "");
  ASSERT_TRUE(first() && first()->editorWindow());
  ASSERT_FALSE(remoteWriteFolders().isEmpty());
  // A fresh name under a folder remote callers may write to, so that runs side by side do not
  // meet.
  QDir pictures(remoteWriteFolders().first() + "/vst-" +
                QUuid::createUuid().toString(QUuid::Id128));
  ASSERT_TRUE(pictures.mkpath("."));
  // Removes the folder on each way out, a failed ASSERT included.
  const auto cleanUp = qScopeGuard([&] { pictures.removeRecursively(); });
  QTemporaryDir outside;
  const std::string target = pictures.filePath("deck/editor.png").toStdString();
  int saved = 0;
  {
    // Keeps swapping "deck" between a folder and a link to `outside` while the loop below writes
    // into it. The flipper lives in this block alone, so it is gone before the outside folder is
    // listed.
    PathFlipper flip(PathFlipper::Kind::Folder, pictures.filePath("deck"), {}, outside.path(), {},
                     std::chrono::microseconds(200));
    for (int i = 0; flip.more(i, 300, 100, saved > 0); ++i) {
      // An ApiError is a valid outcome, as the call may meet the link. A picture landing outside
      // is what would fail the test.
      try {
        call("VstSnapshotEditor", "1," + target, CallOrigin::Tcp);
        ++saved;
      } catch (const ApiError&) {
      }
    }
  }
  // Without one successful snapshot the empty folder outside would prove nothing.
  EXPECT_GT(saved, 0);
  // Hidden entries are listed too, so a leftover file with a leading dot would also be noticed.
  const QStringList landed =
      QDir(outside.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
  EXPECT_TRUE(landed.isEmpty()) << landed.join(", ").toStdString();
  // Into the folder itself the picture is made in the format its name asks for.
  const std::string own = pictures.filePath("own.jpg").toStdString();
  const std::string answer = call("VstSnapshotEditor", "1," + own, CallOrigin::Tcp);
  EXPECT_EQ(answer.rfind("editor snapshot ok " + own, 0), 0u) << answer;
  QImageReader picture(QString::fromStdString(own));
  EXPECT_EQ(picture.format(), "jpeg");
  // The same size as the generic editor with one parameter, so the picture shows the whole window.
  EXPECT_EQ(picture.read().size(), QSize(460, 140));
  call("VstHideEditor", "1");
}

TEST_F(VstModule, OnlyARealChangeOfTheFolderListRescans) {
  int scans = 0;
  QObject::connect(vst::PluginManager::get(), &vst::PluginManager::scanStarted, [&] { ++scans; });
  // Changes the settings, but not the folders.
  Store::get().updateSettings([](AppSettings& s) { s.options.multipleInstances = !s.options.multipleInstances; });
  // Assigns the list to itself: an update that names the folders but leaves them equal must not
  // scan either.
  Store::get().updateSettings([](AppSettings& s) { s.vst.folders = s.vst.folders; });
  EXPECT_EQ(scans, 0);
  Store::get().updateSettings([](AppSettings& s) { s.vst.folders.push_back("/nonexistent"); });
  // Checked without waiting, so the scan has to start within updateSettings().
  EXPECT_EQ(scans, 1);
  // Lets the scan finish before the fixture stops the module.
  waitScan();
}

TEST_F(VstModule, TheSettingsPageListsPluginsAndFailures) {
  bool registered = false;
  // The module registers its page when it starts, so the tab is in the list without this test
  // adding it.
  for (const SettingsTab& tab : SettingsTabRegistry::list())
    registered = registered || (tab.title == "VST Plugins" && tab.icon == "music");
  EXPECT_TRUE(registered);
  std::unique_ptr<QWidget> page(vst::createVstTab());
  // The same three and two that VstDump reports, here read from the page's widgets.
  EXPECT_EQ(page->findChild<QLabel*>("vstStatus")->text(), "3 plugins");
  EXPECT_EQ(page->findChild<QTableWidget*>("vstPlugins")->rowCount(), 3);
  EXPECT_EQ(page->findChild<QListWidget*>("vstFailed")->count(), 2);
}

}  // namespace
}  // namespace brv::test
