// The module "browser" as the application starts it: the functions and
// their input check, the fall-through of unknown names, the service slots,
// the test commands and the proxy dialog.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QDialog>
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
#include "sources/browser/page_input.h"
#include "ui/main_window.h"
#include "state/api_error.h"
#include "state/function_call.h"
#include "state/test_hooks.h"
#include "ui/ui_kit_support.h"

namespace brv::test {
namespace {

// Runs the browser module inside a real engine and module host, and drives it by function calls,
// the catalog slot, the key router and the proxy dialog. Each test gets a freshly started module,
// while the store, the settings and the harness flag are reached through global accessors. Tests
// start pages through the base fixture, call functions with run, and use failure where the error
// text matters.
struct BrowserModule : BrowserFixture {
  BrowserModule() {
    // Must come before the start: the module's init can move a proxy password from the settings
    // into this store.
    CredentialStore::setChoice(CredentialStore::Choice::FileOnly);
    modules.start({{"browser", &browser::init, &browser::shutdown}}, context);
  }
  ~BrowserModule() override {
    // The sources go while the module is still running, and before the engine member is destroyed.
    sources.clear();
    modules.stop();
  }
  std::string run(const std::string& fn, const std::string& input, const std::string& value = {}) {
    return engine.functions().execute(makeCall(fn, input, value));
  }
  // Turns a thrown error into its text. A call that succeeds gives "(no failure)", which matches
  // no expected message, so a missing error shows up in the comparison.
  std::string failure(const std::string& fn, const std::string& input) {
    try {
      run(fn, input);
    } catch (const std::exception& e) {
      return e.what();
    }
    return "(no failure)";
  }

  Engine engine;
  // Built from engine, so engine has to be declared above it.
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
  // BrowserFoo gives the same message as the real names, so the input is checked before the
  // function name is looked at.
  for (const char* fn : {"BrowserReload", "BrowserMouseDisabled", "BrowserNavigate", "BrowserFoo"})
    for (const char* input : {"", "c", "1", "unstarted", "nothing"})
      EXPECT_EQ(failure(fn, input), "Input is not a Web Browser input") << fn << " " << input;
  EXPECT_NO_THROW(run("BrowserReload", web));
  EXPECT_NO_THROW(run("BrowserReload", "Page web"));
}

TEST_F(BrowserModule, UnknownBrowserNamesOnABrowserInputGoOnToTheOtherHooks) {
  startPage("web", "about:blank");
  std::string seen;
  // Returning true claims the call, so BrowserFoo ends here without an error.
  engine.functions().addCallHook([&seen](const std::string& name, const FunctionCall&) {
    seen = name;
    return true;
  });
  EXPECT_NO_THROW(run("BrowserFoo", "web"));
  EXPECT_EQ(seen, "BrowserFoo");
  // Emptied so that the last check proves the hook was not called for a name the module handles
  // itself.
  seen.clear();
  run("BrowserMouseDisabled", "web");
  EXPECT_EQ(seen, "");
}

TEST_F(BrowserModule, FlagsAreMouseOnKeyboardOffWhenFreshAndFollowTheFunctions) {
  // The pair is mouse, then keyboard. A key with no page gives false for both, unlike a fresh
  // page, whose mouse is on.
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
  // The store keeps the text as given, spaces included; only the address the page loads is trimmed
  // and given a scheme.
  EXPECT_EQ(Store::get().input("web")->source.url.value_or(""), " example.invalid/x ");
  EXPECT_EQ(source.url(), "https://example.invalid/x");
  try {
    // Calls execute directly because run has no way to pass an origin.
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
  // The flag is read at each call, not when the module starts, so setting it now is enough.
  TestHooks::harnessActive() = true;
  EXPECT_NO_THROW(run("__BrowserTest", "web", "nothing"));
  TestHooks::harnessActive() = false;
}

TEST_F(BrowserModule, AClickAtHalfAndNoSecondNumberLandsTopMiddle) {
  TestHooks::harnessActive() = true;
  // With no margin and full height the body covers the whole 320 by 180 page, so its handler
  // reports clicks in page pixels.
  browser::WebBrowserSource& source = startPage(
      "web",
      "data:text/html,<body style='margin:0;height:100vh' "
      "onmousedown=\"document.title=event.clientX+','+event.clientY\">",
      320, 180);
  ASSERT_TRUE(waitFor([&] { return !infos.empty() && pixel(source, 1, 1)[0] >= 0; }, 20000));
  run("__BrowserTest", "web", "click:0.5");
  // 0.5 of 320 is 160, and the missing second number counts as 0.
  EXPECT_TRUE(waitFor([&] { return source.page()->title() == "160,0"; }))
      << source.page()->title().toStdString();
  run("BrowserMouseDisabled", "web");
  run("__BrowserTest", "web", "click:0.25,0.5");
  // The condition is never true, so this just runs events for 300 ms. A click that got through
  // would have changed the title to about "80,90".
  waitFor([] { return false; }, 300);
  EXPECT_EQ(source.page()->title(), "160,0");
  TestHooks::harnessActive() = false;
}

TEST_F(BrowserModule, TheKeyRouterSendsMainWindowKeysToTheFirstKeyboardPageButNotTextFields) {
  MainWindow window;
  auto* field = new QLineEdit(&window);
  auto* plain = new QWidget(&window);
  const std::string page =
      "data:text/html,<body onkeydown=\"document.title='key '+event.key\">";
  // Page b is started first and enabled first, yet a receives the key below, so neither order
  // decides which page is chosen.
  browser::WebBrowserSource& b = startPage("b", page);
  browser::WebBrowserSource& a = startPage("a", page);
  ASSERT_TRUE(waitFor([&] { return infos.size() >= 2; }, 20000));
  QKeyEvent key(QEvent::KeyPress, Qt::Key_X, Qt::NoModifier, "x");
  browser::KeyRouter router;
  EXPECT_FALSE(router.eventFilter(plain, &key));  // no page takes the keyboard yet
  run("BrowserKeyboardEnabled", "b");
  run("BrowserKeyboardEnabled", "a");
  // False leaves the event to the widget, so typing in a text field still works while pages accept
  // the keyboard.
  EXPECT_FALSE(router.eventFilter(field, &key));
  EXPECT_TRUE(router.eventFilter(plain, &key));
  // The page handles the key later, in its own time, so the title has to be waited for.
  EXPECT_TRUE(waitFor([&] { return a.page()->title() == "key x"; }, 5000))
      << a.page()->title().toStdString();
  EXPECT_NE(b.page()->title(), "key x");
}

TEST_F(BrowserModule, TheProxyDialogSavesOnceAndKeepsThePasswordOutOfTheSettings) {
  setSettingsExt("browser", {{"proxy", {{"type", "http"}, {"host", "h"}, {"password", "old"}}}});
  // The module is restarted so that its init meets settings that hold a plain password and moves
  // it to the credential store.
  modules.stop();
  modules.start({{"browser", &browser::init, &browser::shutdown}}, context);
  EXPECT_FALSE(settingsExt("browser")["proxy"].contains("password"));
  EXPECT_EQ(CredentialStore::get().read("browser.proxy.password").value_or(""), "old");

  // Both places are cleared so that the dialog opens with its defaults.
  setSettingsExt("browser", nlohmann::json::object());
  CredentialStore::get().remove("browser.proxy.password");
  bool fieldsDisabled = false;
  // The answers are used in order: the dialog, the restart notice, then the dialog opened again.
  ModalAnswers answers({[&](QWidget& modal) {
                          auto* type = modal.findChild<QComboBox*>();
                          auto* port = modal.findChild<QSpinBox*>();
                          // Noted while the dialog is open and checked after it has closed.
                          fieldsDisabled = type && type->currentText() == "None (direct)" &&
                                           port && port->value() == 1080 && !port->isEnabled();
                          static_cast<QDialog&>(modal).accept();
                        },
                        press("OK"),
                        [](QWidget& modal) { static_cast<QDialog&>(modal).accept(); }});
  openProxyDialog();
  EXPECT_TRUE(fieldsDisabled);
  // Comparing the whole object also proves that no password entry was written.
  EXPECT_EQ(settingsExt("browser")["proxy"],
            nlohmann::json({{"type", "none"}, {"host", ""}, {"port", 1080}, {"user", ""}}));
  openProxyDialog();
  // Three windows for two openings: accepting the second time without a change brings no further
  // notice. The check stops the test here because the lines below index into seen.
  ASSERT_EQ(answers.count(), 3);
  EXPECT_TRUE(answers.seen[1].contains("The proxy takes effect when Brivane is started again."));
  EXPECT_TRUE(answers.seen[2].startsWith("Web Browser Proxy"));
}

}  // namespace
}  // namespace brv::test
