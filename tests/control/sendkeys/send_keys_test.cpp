// The send-keys notation as X keysyms, and the typist's refusals: nothing
// is typed unless the whole text is good.
#include <X11/keysym.h>

#include <algorithm>
#include <cstdio>

#include "app/edit_authors.h"
#include "app/store.h"
#include "control/sendkeys/send_keys.h"
#include "engine/engine.h"
#include "engine/engine_test_support.h"
#include "engine/module.h"
#include "state/api_error.h"
#include "test_support.h"

namespace brv {
namespace {

// "keysym" or "C-A-S-keysym" (modifiers in that order), in hex.
std::string describe(const KeyStroke& s) {
  const auto keysym = strokeKeysym(s);
  char text[32];
  std::snprintf(text, sizeof text, "%s%s%s%lx", s.command ? "C-" : "", s.option ? "A-" : "",
                s.shift ? "S-" : "", keysym ? *keysym : 0UL);
  return text;
}

std::string strokesOf(const QString& text) {
  std::string out;
  for (const KeyStroke& s : parseSendKeys(text)) out += (out.empty() ? "" : " ") + describe(s);
  return out;
}

std::string repeated(const std::string& stroke, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += (i ? " " : "") + stroke;
  return out;
}

TEST(SendKeysNotation, TextsBecomeKeysymsWithTheirModifiers) {
  struct Case {
    QString text;
    std::string strokes;
  } cases[] = {
      {"abc", "61 62 63"},
      {"A", "41"},
      {"^c", "C-63"},
      {"+a", "S-61"},
      {"%{F4}", "A-ffc1"},
      {"^%+x", "C-A-S-78"},
      {"+(ab)c", "S-61 S-62 63"},
      {"(~)", "7e"},
      {"^()a", "61"},
      {"{ENTER 3}", repeated("ff0d", 3)},
      {"{a 5}", repeated("61", 5)},
      {"{TAB 0}", ""},
      {"{BACKSPACE}{BKSP}{bs}", "ff08 ff08 ff08"},
      {"{return}{Esc}{pgdn}{F16}", "ff0d ff1b ff56 ffcd"},
      {"{+}{}}{{}{~}", "2b 7d 7b 7e"},
      {"~", "ff0d"},
      {"^\u00e9", "C-e9"},
      {"\u20ac", "10020ac"},
      {QString::fromUcs4(U"\U0001F600"), "101f600"},
      {"{TAB x}", "0"},  // a key named "TAB X", unknown
  };
  for (const Case& c : cases) EXPECT_EQ(strokesOf(c.text), c.strokes) << c.text.toStdString();
  EXPECT_EQ(parseSendKeys("{TAB 999}").size(), 200u);
  EXPECT_EQ(parseSendKeys("{a 999999}").size(), 200u);
  EXPECT_EQ(parseSendKeys("{a -4}").size(), 0u);
  EXPECT_EQ(parseSendKeys("{TAB x}")[0].name, "TAB X");
}

TEST(SendKeysNotation, SyntaxErrorsAndLimits) {
  struct Case {
    QString text;
    const char* error;
  } cases[] = {
      {"(ab", "SendKeys: missing )"},
      {"{ENTER", "SendKeys: missing }"},
      {"{", "SendKeys: missing }"},
      {"ok{}", "SendKeys: missing }"},
      {QString("{a 200}").repeated(10000), "SendKeys: too many keystrokes"},
      {QString("x").repeated(2001), "SendKeys: too many keystrokes"},
  };
  for (const Case& c : cases) {
    try {
      parseSendKeys(c.text);
      ADD_FAILURE() << c.text.left(20).toStdString();
    } catch (const ApiError& e) {
      EXPECT_STREQ(e.what(), c.error) << c.text.left(20).toStdString();
    }
  }
  EXPECT_EQ(sendKeysCount(std::string(2000, 'x')), 2000u);
  EXPECT_EQ(sendKeysCount("{FOO}"), 1u);  // names are checked only when typing
}

struct Recorder : KeyOutput {
  std::vector<std::string>* typed;
  bool display = true;
  explicit Recorder(std::vector<std::string>* t, bool d = true) : typed(t), display(d) {}
  bool ready(std::string& why) override {
    if (!display) why = "SendKeys needs an X11 display";
    return display;
  }
  void type(const KeyStroke& s) override { typed->push_back(describe(s)); }
  void beginMark(EditAuthor author) override {
    typed->push_back("begin " + std::string(author.origin().name()));
  }
  void endMark() override { typed->push_back("end"); }
};

class SendKeysModule : public ::testing::Test {
 protected:
  void SetUp() override {
    test::resetProduction();
    sendkeys::setKeyOutputForTests(std::make_unique<Recorder>(&typed));
    modules.start({{"sendkeys", &sendkeys::init, &sendkeys::shutdown}}, context);
  }
  void TearDown() override { modules.stop(); }

  std::string run(const std::string& function, const std::string& value,
                  CallOrigin origin = CallOrigin::Local) {
    return engine.functions().execute(makeCall(function, "", value), origin);
  }
  std::string failure(const std::string& function, const std::string& value) {
    try {
      run(function, value);
    } catch (const std::exception& e) {
      return e.what();
    }
    return "";
  }

  Engine engine;
  ModuleContext context{Store::get(), engine, engine.sourceTypes()};
  ModuleHost modules;
  std::vector<std::string> typed;
};

TEST_F(SendKeysModule, TypesOnTheTimerAndRefusesWholeTexts) {
  run("SendKeys", "ab{BS}c~");
  EXPECT_EQ(typed, std::vector<std::string>{"61"});  // the first stroke leaves at once
  ASSERT_TRUE(test::waitFor([&] { return typed.size() == 5; }));
  EXPECT_EQ(typed, (std::vector<std::string>{"61", "62", "ff08", "63", "ff0d"}));

  typed.clear();
  EXPECT_EQ(failure("SendKeys", "ab{NOPE}"), "SendKeys: unknown key {NOPE}");
  EXPECT_EQ(failure("SendKeys", "{"), "SendKeys: missing }");
  EXPECT_EQ(failure("__SendKeysParse", "(x"), "SendKeys: missing )");
  EXPECT_EQ(failure("__SendKeysParse", "{NOPE}"), "");
  // The queue holds at most 2,000 strokes: a text that would pass it is
  // refused whole.
  run("SendKeys", "{a 200}{a 200}{a 200}{a 200}{a 200}{a 200}{a 200}{a 200}{a 200}{a 150}");
  EXPECT_EQ(failure("SendKeys", "{b 100}"), "SendKeys: too many keystrokes");
  ASSERT_TRUE(test::waitFor([&] { return sendkeys::typist()->queued() == 0; }, 60000));
  EXPECT_EQ(typed.size(), 1950u);
  EXPECT_EQ(std::count(typed.begin(), typed.end(), "62"), 0);
}

TEST_F(SendKeysModule, NeedsADisplayAndStaysLocalUnderEnhancedSecurity) {
  sendkeys::setKeyOutputForTests(std::make_unique<Recorder>(&typed, false));
  EXPECT_EQ(failure("SendKeys", "a"), "SendKeys needs an X11 display");
  EXPECT_EQ(failure("SendKeys", ""), "");

  const FunctionDef* def = findFunction("sendkeys");
  ASSERT_TRUE(def);
  EXPECT_TRUE(def->localOnly);
  EXPECT_FALSE(def->notBuilt);
  Store::get().settings.web.enhancedSecurity = true;
  try {
    run("SendKeys", "x", CallOrigin::Remote);
    ADD_FAILURE();
  } catch (const ApiError& e) {
    EXPECT_STREQ(e.what(), "Function not available with enhanced security enabled");
  }
  EXPECT_THROW(run("__SendKeysParse", "x", CallOrigin::Remote), ApiError);
  EXPECT_TRUE(typed.empty());
}

// A remote caller's strokes are marked as that caller's as they are typed,
// and only theirs: the operator's strokes queued before or after them are
// not, and a typist stopped while marking ends its mark.
TEST_F(SendKeysModule, ARemoteCallersStrokesAreMarkedAsItsOwn) {
  Store::get().settings.web.enhancedSecurity = false;  // remote callers may type
  run("SendKeys", "ab");
  run("SendKeys", "cd", CallOrigin::Tcp);
  run("SendKeys", "e");
  ASSERT_TRUE(test::waitFor([&] { return typed.size() == 7; }));
  EXPECT_EQ(typed, (std::vector<std::string>{"61", "62", "begin tcp", "63", "64", "end", "65"}));
  typed.clear();
  run("SendKeys", "{a 100}", CallOrigin::Http);
  EXPECT_EQ(typed, (std::vector<std::string>{"begin http", "61"}));
  modules.stop();
  EXPECT_EQ(typed.back(), "end");
  sendkeys::setKeyOutputForTests(std::make_unique<Recorder>(&typed));
  modules.start({{"sendkeys", &sendkeys::init, &sendkeys::shutdown}}, context);
}

}  // namespace
}  // namespace brv
