// The UI functions through the engine, with a stand-in for the main window.
#include <QPointer>
#include <QTemporaryDir>
#include <QWidget>

#include "app/paths.h"
#include "app/registries/ui_catalog.h"
#include "app/store.h"
#include "engine/catalog/function_engine.h"
#include "engine/engine.h"
#include "engine/module.h"
#include "state/api_error.h"
#include "test_support.h"
#include "ui/functions/ui_functions_module.h"
#include "ui/kit/shell.h"

namespace brv::test {
namespace {

// Records what the functions ask of the main window; previews are plain
// widgets, and a second open of the same input closes it as the big
// preview does.
class StubShell : public UiShell {
 public:
  bool listShown() const override { return list; }
  // Writes the chosen tab back to the Store, so that a function that reads the state afterwards
  // finds the panel it asked for. An empty name closes the panel and is stored as "None".
  void showBottomTab(const QString& name) override {
    tabs << name;
    list = name == "List";
    Store::get().production.ui.bottomTab = name.isEmpty() ? "None" : name.toStdString();
    Store::get().production.ui.audioMixerVisible = name == "Audio";
  }
  QWidget* openBigPreview(const std::string& key) override {
    ++opened;
    if (preview && preview->property("key").toString().toStdString() == key) {
      // With WA_DeleteOnClose the widget is only scheduled for deletion here, so `preview` stays
      // set until the deferred delete is handled.
      preview->close();
      return nullptr;
    }
    // Reached with another input's window or with none; deleting a null pointer does nothing.
    delete preview;
    preview = new QWidget;
    preview->setAttribute(Qt::WA_DeleteOnClose);
    preview->setProperty("key", QString::fromStdString(key));
    preview->show();
    return preview;
  }
  bool list = false;
  QStringList tabs;
  int opened = 0;
  // Becomes null by itself when the window is deleted, so the tests can use it to ask whether a
  // preview still exists.
  QPointer<QWidget> preview;
};

class UiFunctionsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Paths::setDataDirOverride(dir.path());
    store.setSettingsSaveDelayMs(0);
    // The Store is one object for the whole process, so each test starts by overwriting what the
    // one before it left there.
    store.production = ProductionState();
    store.settings = AppSettings();
    for (const char* k : {"a", "b", "c"}) {
      InputState in;
      in.key = k;
      in.title = std::string("Input ") + k;
      store.production.inputs.push_back(in);
    }
    store.renumber();
    // The engine lives as long as the process, while SetUp runs before each test; the flag keeps
    // the module from being registered a second time.
    static bool started = false;
    if (!started) {
      ModuleContext context{store, Engine::get(), Engine::get().sourceTypes()};
      uifunctions::init(context);
      started = true;
    }
    setUiShell(&shell);
  }
  // The shell is a member of the fixture and goes away with it, so the global pointer to it is
  // cleared first.
  void TearDown() override {
    setUiShell(nullptr);
    delete shell.preview;
  }
  // Gives "ok" or the text of the exception. The function's own answer is dropped, so tests that
  // need it call execute() directly.
  std::string run(const std::string& name, const std::string& input = {},
                  CallOrigin origin = CallOrigin::Local) {
    try {
      Engine::get().functions().execute(makeCall(name, input), origin);
    } catch (const std::exception& e) {
      return e.what();
    }
    processPending();
    return "ok";
  }

  QTemporaryDir dir;
  Store& store = Store::get();
  StubShell shell;
};

TEST_F(UiFunctionsTest, PanelsToggle) {
  struct Step {
    const char* function;
    const char* tabBefore;
    bool mixerVisible;
    const char* asked;
  };
  // The fifth and sixth steps differ only in mixerVisible: on the Audio tab the mixer is hidden if
  // it is visible and asked for if it is not. The tab's name alone does not decide.
  const Step steps[] = {
      {"ListShowHide", "Audio", true, "List"},      {"ListShowHide", "List", false, ""},
      {"ListShowHide", "None", false, "List"},      {"AudioMixerShowHide", "List", false, "Audio"},
      {"AudioMixerShowHide", "Audio", true, ""},    {"AudioMixerShowHide", "Audio", false, "Audio"},
      {"ListShowHide", "Audio", true, "List"},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.function);
    store.production.ui.bottomTab = s.tabBefore;
    store.production.ui.audioMixerVisible = s.mixerVisible;
    // The stub answers listShown() from this field, so it has to agree with the tab written to the
    // Store above.
    shell.list = std::string(s.tabBefore) == "List";
    EXPECT_EQ(run(s.function), "ok");
    EXPECT_EQ(shell.tabs.last(), s.asked);
  }
  setUiShell(nullptr);
  EXPECT_EQ(run("ListShowHide"), "ok");  // no main window: nothing, still a success
}

TEST_F(UiFunctionsTest, InputPreviewsRaiseHideAndToggle) {
  EXPECT_EQ(run("InputPreviewShow", "Nothing"), "Input not found");
  EXPECT_EQ(run("InputPreviewShow", "2"), "ok");
  ASSERT_TRUE(shell.preview);
  EXPECT_EQ(shell.preview->property("key"), "b");
  EXPECT_EQ(run("InputPreviewShow", "Input b"), "ok");  // raised, not closed
  // Still 1: an open window is raised without calling openBigPreview(), which would have closed
  // it.
  EXPECT_EQ(shell.opened, 1);
  EXPECT_TRUE(shell.preview && shell.preview->isVisible());
  EXPECT_EQ(run("InputPreviewShowHide", "b"), "ok");
  // The closed window is deleted by a deferred event; handling it now lets the QPointer turn null
  // before the check.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_FALSE(shell.preview);
  EXPECT_EQ(run("InputPreviewShowHide", "b"), "ok");  // closed by the user: opens again
  // The count went from 1 to 2 over both toggles, so the one that hid the window did not go
  // through openBigPreview().
  EXPECT_EQ(shell.opened, 2);
  EXPECT_EQ(Engine::get().functions().execute(makeCall("InputPreviewHide", "a")),
            "Nothing changed: no preview window of Input 1 (Input a) is open");  // not opened
                                                                                 // through these
  EXPECT_TRUE(shell.preview);
  EXPECT_EQ(run("InputPreviewShow", "a"), "ok");  // replaces b's window
  EXPECT_EQ(shell.preview->property("key"), "a");
  EXPECT_EQ(Engine::get().functions().execute(makeCall("InputPreviewHide", "a")),
            "");  // open: closed
  processPending();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_FALSE(shell.preview);
}

TEST_F(UiFunctionsTest, CallManagerTransitionPanelAndVirtualCameras) {
  EXPECT_EQ(run("CallManagerShowHide"), "No Brivane Call input");
  // Turns the second input, "b", into a call input; the function then finds it by its type and
  // opens its settings.
  store.production.inputs[1].type = "VideoCall";
  std::string opened;
  UiCatalog::openInputSettings() = [&](const std::string& key, const QString& page) {
    opened = key + "/" + page.toStdString();
  };
  EXPECT_EQ(run("CallManagerShowHide"), "ok");
  EXPECT_EQ(opened, "b/General");

  const bool visible = store.settings.options.transitionDisplay.visible;
  // Written in lower case on purpose: function names are found regardless of case.
  EXPECT_EQ(run("transitionpanelshowhide"), "ok");
  EXPECT_EQ(store.settings.options.transitionDisplay.visible, !visible);
  EXPECT_EQ(run("TransitionPanelShowHide"), "ok");
  EXPECT_EQ(store.settings.options.transitionDisplay.visible, visible);

  std::vector<bool> installs;
  UiCatalog::installVirtualCameras() = [&](bool install) { installs.push_back(install); };
  EXPECT_EQ(run("InstallVirtualCameras"), "ok");
  EXPECT_EQ(run("UninstallVirtualCameras"), "ok");
  EXPECT_NE(run("InstallVirtualCameras", {}, CallOrigin::Remote), "ok");
  // Two entries for three calls: the remote one was refused before it reached the hook.
  EXPECT_EQ(installs, (std::vector<bool>{true, false}));
  // Both hooks are global and hold references to this test's local variables, so they are emptied
  // before those go out of scope.
  UiCatalog::installVirtualCameras() = {};
  UiCatalog::openInputSettings() = {};
  const FunctionDef* def = findFunction("TransitionPanelShowHide");
  ASSERT_TRUE(def);
  EXPECT_EQ(def->category, "General");
  EXPECT_EQ(def->owner, "uifunctions");
}

}  // namespace
}  // namespace brv::test
