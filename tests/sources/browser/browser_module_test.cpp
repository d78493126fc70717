// The module "browser" as the application starts it: the functions and
// their input check, the fall-through of unknown names, the service slots,
// the test commands, remote scripts in local pages, the Interact window and
// the proxy dialog.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QDialog>
#include <QFile>
#include <QPointer>
#include <QWebEngineView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QSpinBox>

#include "app/credentials/credential_store.h"
#include "app/module_ext.h"
#include "browser_test_support.h"
#include "engine/catalog_slots.h"
#include "engine/engine.h"
#include "engine/module.h"
#include "sources/browser/browser_module.h"
#include "sources/browser/browser_page.h"
#include "sources/browser/ui/browser_ui_module.h"
#include "sources/browser/ui/page_input.h"
#include "ui/main_window.h"
#include "state/api_error.h"
#include "state/function_call.h"
#include "state/test_hooks.h"
#include "ui/ui_kit_support.h"

namespace brv::test {
namespace {

struct BrowserModule : BrowserFixture {
  BrowserModule() {
    CredentialStore::setChoice(CredentialStore::Choice::FileOnly);
    modules.start({{"browser", &browser::init, &browser::shutdown}, {"browser_ui", &browser::initUi, &browser::shutdownUi}},
                  context);
  }
  ~BrowserModule() override {
    sources.clear();
    modules.stop();
  }
  std::string run(const std::string& fn, const std::string& input, const std::string& value = {}) {
    return engine.functions().execute(makeCall(fn, input, value));
  }
  std::string failure(const std::string& fn, const std::string& input) {
    try {
      run(fn, input);
    } catch (const std::exception& e) {
      return e.what();
    }
    return "(no failure)";
  }

  Engine engine;
  ModuleContext context{Store::get(), engine, engine.sourceTypes()};
  ModuleHost modules;
};

TEST_F(BrowserModule, FunctionsNeedAStartedBrowserInput) {
  InputState colour;
  colour.key = "c";
  colour.type = "Colour";
  Store::get().production.inputs.push_back(colour);
  Store::get().renumber();
  addBrowserInput("unstarted", "about:blank");
  startPage("web", "about:blank");
  const std::string web = std::to_string(Store::get().input("web")->number);
  for (const char* fn : {"BrowserReload", "BrowserMouseDisabled", "BrowserNavigate", "BrowserFoo"})
    for (const char* input : {"", "c", "1", "unstarted", "nothing"})
      EXPECT_EQ(failure(fn, input),
                std::string(input) == "nothing" && std::string(fn) != "BrowserFoo"
                    ? "Input not found"  // an input that is not there
                    : "Input is not a Web Browser input")
          << fn << " " << input;
  EXPECT_NO_THROW(run("BrowserReload", web));
  EXPECT_NO_THROW(run("BrowserReload", "Page web"));
}

TEST_F(BrowserModule, UnknownBrowserNamesOnABrowserInputGoOnToTheOtherHooks) {
  startPage("web", "about:blank");
  std::string seen;
  engine.functions().addCallHook([&seen](const std::string& name, const FunctionCall&) {
    seen = name;
    return true;
  });
  EXPECT_NO_THROW(run("BrowserFoo", "web"));
  EXPECT_EQ(seen, "BrowserFoo");
  seen.clear();
  run("BrowserMouseDisabled", "web");
  EXPECT_EQ(seen, "");
}

TEST_F(BrowserModule, FlagsAreMouseOnKeyboardOffWhenFreshAndFollowTheFunctions) {
  EXPECT_EQ(Catalog::browserFlags()("web"), std::make_pair(false, false));
  startPage("web", "about:blank");
  EXPECT_EQ(Catalog::browserFlags()("web"), std::make_pair(true, false));
  run("BrowserMouseDisabled", "web");
  run("BrowserKeyboardEnabled", "web");
  EXPECT_EQ(Catalog::browserFlags()("web"), std::make_pair(false, true));
}

TEST_F(BrowserModule, NavigateStoresTheUrlAndLoadsItNormalised) {
  browser::WebBrowserSource& source = startPage("web", "about:blank");
  run("BrowserNavigate", "web", " example.invalid/x ");
  EXPECT_EQ(Store::get().input("web")->source.url.value_or(""), " example.invalid/x ");
  EXPECT_EQ(source.url(), "https://example.invalid/x");
  try {
    engine.functions().execute(makeCall("BrowserNavigate", "web", "file:///etc/passwd"),
                               CallOrigin::Remote);
    ADD_FAILURE() << "a remote caller opened a file";
  } catch (const ApiError& e) {
    EXPECT_STREQ(e.what(), "Local files need a local caller");
  }
  EXPECT_EQ(source.url(), "https://example.invalid/x");
}

TEST_F(BrowserModule, TheTestFunctionExistsOnlyWhileTheHarnessRuns) {
  startPage("web", "about:blank");
  EXPECT_EQ(failure("__BrowserTest", "web"), "Function not found: __BrowserTest");
  TestHooks::harnessActive() = true;
  EXPECT_NO_THROW(run("__BrowserTest", "web", "nothing"));
  TestHooks::harnessActive() = false;
}

TEST_F(BrowserModule, AClickAtHalfAndNoSecondNumberLandsTopMiddle) {
  TestHooks::harnessActive() = true;
  browser::WebBrowserSource& source = startPage(
      "web",
      "data:text/html,<body style='margin:0;height:100vh' "
      "onmousedown=\"document.title=event.clientX+','+event.clientY\">",
      320, 180);
  ASSERT_TRUE(waitFor([&] { return !infos.empty() && pixel(source, 1, 1)[0] >= 0; }));
  run("__BrowserTest", "web", "click:0.5");
  EXPECT_TRUE(waitFor([&] { return source.page()->title() == "160,0"; }))
      << source.page()->title().toStdString();
  run("BrowserMouseDisabled", "web");
  run("__BrowserTest", "web", "click:0.25,0.5");
  waitFor([] { return false; }, 300);
  EXPECT_EQ(source.page()->title(), "160,0");
  TestHooks::harnessActive() = false;
}

TEST_F(BrowserModule, RemoteScriptsAreRefusedWhileThePageIsALocalFile) {
  const QString file = dir.filePath("page.html");
  QFile out(file);
  ASSERT_TRUE(out.open(QIODevice::WriteOnly));
  out.write("<title>start</title>");
  out.close();
  browser::WebBrowserSource& local = startPage("local", "file://" + file.toStdString());
  browser::WebBrowserSource& remote = startPage("web", "data:text/html,<title>start</title>");
  ASSERT_TRUE(waitForLoad(local) && waitForLoad(remote));
  ASSERT_TRUE(waitFor([&] {
    return local.page()->title() == "start" && remote.page()->title() == "start";
  }, 20000));
  struct Case {
    const char* input;
    CallOrigin origin;
    bool refused;
  };
  // While the web's enhanced security is on, no remote caller scripts a page.
  for (const char* fn : {"BrowserExecuteScript", "BrowserScript"}) {
    std::string error;
    try {
      engine.functions().execute(makeCall(fn, "web", "document.title='enhanced'"),
                                 CallOrigin::Remote);
    } catch (const ApiError& e) {
      error = e.what();
    }
    EXPECT_EQ(error, "Function not available with enhanced security enabled") << fn;
  }
  Store::get().settings.web.enhancedSecurity = false;
  for (const char* fn : {"BrowserExecuteScript", "BrowserScript"}) {
    for (const Case& c : {Case{"local", CallOrigin::Remote, true},
                          Case{"local", CallOrigin::Local, false},
                          Case{"web", CallOrigin::Remote, false}}) {
      browser::WebBrowserSource& source = *browser::findBrowserSource(c.input);
      const std::string title = std::string(fn) + (c.origin == CallOrigin::Remote ? " remote" : " local");
      const std::string script = "document.title='" + title + "'";
      std::string error;
      try {
        engine.functions().execute(makeCall(fn, c.input, script), c.origin);
      } catch (const ApiError& e) {
        error = e.what();
      }
      EXPECT_EQ(error, c.refused ? "Local files need a local caller" : "") << title << " " << c.input;
      if (!c.refused) {
        EXPECT_TRUE(waitFor([&] { return source.page()->title().toStdString() == title; }))
            << title << " " << c.input;
      }
    }
  }
  // Nothing the refused calls sent reached the file's page afterwards.
  waitFor([] { return false; }, 300);
  EXPECT_EQ(local.page()->title(), "BrowserScript local");
  Store::get().settings.web.enhancedSecurity = true;
}

TEST_F(BrowserModule, TheInteractWindowHoldsThePageWhileOpenAndGivesItBackFitted) {
  browser::WebBrowserSource& source = startPage("web", "about:blank", 2000, 1000);
  QWebEngineView* view = source.view();
  browser::openInteract(source);
  QPointer<QWidget> window = source.interactWindow;
  ASSERT_TRUE(qobject_cast<QDialog*>(window.data()));
  EXPECT_EQ(window->windowTitle(), "Interact: Page web");
  EXPECT_EQ(view->parentWidget(), window.data());
  EXPECT_FALSE(view->testAttribute(Qt::WA_DontShowOnScreen));
  EXPECT_TRUE(source.page()->interactive);
  EXPECT_TRUE(waitFor([&] { return window->size() == QSize(1600, 900); }));
  browser::openInteract(source);  // only raises the open window
  EXPECT_EQ(source.interactWindow, window);
  EXPECT_EQ(window->findChildren<QWebEngineView*>().size(), 1);

  // Enabled while the mouse or the keyboard may reach the page.
  struct Step {
    const char* fn;
    bool enabled;
  };
  for (const Step& step : {Step{"BrowserMouseDisabled", false}, Step{"BrowserKeyboardEnabled", true},
                           Step{"BrowserMouseEnabled", true}, Step{"BrowserKeyboardDisabled", true},
                           Step{"BrowserMouseDisabled", false}}) {
    run(step.fn, "web");
    EXPECT_EQ(window->isEnabled(), step.enabled) << step.fn;
  }

  // A new size resizes the window, four pixels taller than the picture.
  InputState changed = *Store::get().input("web");
  changed.source.browser->width = 800;
  changed.source.browser->height = 400;
  source.apply(changed);
  EXPECT_TRUE(waitFor([&] { return window->size() == QSize(800, 404); }))
      << window->width() << "x" << window->height();

  window->close();
  EXPECT_FALSE(source.page()->interactive);
  EXPECT_FALSE(source.interactWindow);
  EXPECT_EQ(view->parentWidget(), nullptr);
  EXPECT_TRUE(view->testAttribute(Qt::WA_DontShowOnScreen));
  EXPECT_TRUE(waitFor([&] { return view->size() == QSize(800, 400); }))
      << view->width() << "x" << view->height();
}

TEST_F(BrowserModule, TheKeyRouterSendsMainWindowKeysToTheFirstKeyboardPageButNotTextFields) {
  MainWindow window(Engine::get());
  auto* field = new QLineEdit(&window);
  auto* plain = new QWidget(&window);
  const std::string page =
      "data:text/html,<body onkeydown=\"document.title='key '+event.key\">";
  browser::WebBrowserSource& b = startPage("b", page);
  browser::WebBrowserSource& a = startPage("a", page);
  ASSERT_TRUE(waitFor([&] { return infos.size() >= 2; }));
  QKeyEvent key(QEvent::KeyPress, Qt::Key_X, Qt::NoModifier, "x");
  browser::KeyRouter router;
  EXPECT_FALSE(router.eventFilter(plain, &key));  // no page takes the keyboard yet
  run("BrowserKeyboardEnabled", "b");
  run("BrowserKeyboardEnabled", "a");
  EXPECT_FALSE(router.eventFilter(field, &key));
  EXPECT_TRUE(router.eventFilter(plain, &key));
  EXPECT_TRUE(waitFor([&] { return a.page()->title() == "key x"; }))
      << a.page()->title().toStdString();
  EXPECT_NE(b.page()->title(), "key x");
}

TEST_F(BrowserModule, TheProxyDialogSavesOnceAndKeepsThePasswordOutOfTheSettings) {
  setSettingsExt("browser", {{"proxy", {{"type", "http"}, {"host", "h"}, {"password", "old"}}}});
  modules.stop();
  modules.start({{"browser", &browser::init, &browser::shutdown}, {"browser_ui", &browser::initUi, &browser::shutdownUi}},
                  context);
  EXPECT_FALSE(settingsExt("browser")["proxy"].contains("password"));
  EXPECT_EQ(CredentialStore::get().read("browser.proxy.password").value_or(""), "old");

  setSettingsExt("browser", nlohmann::json::object());
  CredentialStore::get().remove("browser.proxy.password");
  bool fieldsDisabled = false;
  ModalAnswers answers({[&](QWidget& modal) {
                          auto* type = modal.findChild<QComboBox*>();
                          auto* port = modal.findChild<QSpinBox*>();
                          fieldsDisabled = type && type->currentText() == "None (direct)" &&
                                           port && port->value() == 1080 && !port->isEnabled();
                          static_cast<QDialog&>(modal).accept();
                        },
                        press("OK"),
                        [](QWidget& modal) { static_cast<QDialog&>(modal).accept(); }});
  openProxyDialog();
  EXPECT_TRUE(fieldsDisabled);
  EXPECT_EQ(settingsExt("browser")["proxy"],
            nlohmann::json({{"type", "none"}, {"host", ""}, {"port", 1080}, {"user", ""}}));
  openProxyDialog();
  ASSERT_EQ(answers.count(), 3);
  EXPECT_TRUE(answers.seen[1].contains("The proxy takes effect when Brivane is started again."));
  EXPECT_TRUE(answers.seen[2].startsWith("Web Browser Proxy"));
}

}  // namespace
}  // namespace brv::test
