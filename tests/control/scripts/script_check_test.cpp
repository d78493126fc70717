// The syntax check of the script editor: errors with their line, texts that
// compile and never run (also those that try to close the wrapper, loop
// for ever or are very long), and the language rule it shares with runs.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QJSEngine>

#include "control/scripts/script_check.h"
#include "control/scripts/script_source.h"

namespace brv {
namespace {

TEST(ScriptCheck, ReportsSyntaxErrorsAndNeverRunsTheCode) {
  struct Case {
    const char* what;
    QString source;
    bool ok;
    int line;  // of a failed check
  };
  const QString long1MiB =
      "var ran = 1;\n" + QString("var a = 1 + 2;\n").repeated(1024 * 1024 / 15);
  const std::vector<Case> cases = {
      {"valid body that sets the marker", "ran = 1;\nvar x = 2;", true, 0},
      {"error on the third line", "var a = 1;\nvar b = 2;\nvar = 3;", false, 3},
      {"top-level return is a function body's", "ran = 1;\nreturn 5;", true, 0},
      {"closes the wrapper", "}); ran = 2; (function(){", false, 1},
      {"closes it and loops", "}); ran = 2; for(;;){} (function(){", false, 1},
      {"closes it with a named function", "}; ran = 3; function f() {", false, 1},
      {"endless loop inside a valid body", "ran = 1;\nfor(;;){}", true, 0},
      {"a megabyte of code", long1MiB, true, 0},
  };
  for (const Case& c : cases) {
    QJSEngine engine;
    QElapsedTimer clock;
    clock.start();
    const scripts::ScriptCheck check = scripts::checkScriptSource(engine, c.source);
    EXPECT_EQ(check.ok, c.ok) << c.what << ": " << check.message.toStdString();
    if (!c.ok) {
      EXPECT_EQ(check.line, c.line) << c.what;
      EXPECT_FALSE(check.message.isEmpty()) << c.what;
    }
    EXPECT_TRUE(engine.globalObject().property("ran").isUndefined()) << c.what;
    std::printf("%s: %lld ms\n", c.what, static_cast<long long>(clock.elapsed()));
  }
}

TEST(ScriptCheck, LogLinesNameTheScriptAndItsLanguage) {
  EXPECT_EQ(scripts::scriptCheckLine("Intro", "// js\nAPI.Function('Cut');"),
            "Script \"Intro\" (JavaScript): no errors found.");
  const QString bad = scripts::scriptCheckLine(" Intro", "const a = 1;\nconst b = 2;\nconst = 3;");
  EXPECT_TRUE(bad.startsWith("Script \" Intro\" (JavaScript) error: ")) << bad.toStdString();
  EXPECT_TRUE(bad.endsWith("(line 3)")) << bad.toStdString();
  // "await " goes before the check; "awaited" stays a name.
  EXPECT_TRUE(scripts::scriptCheckLine("A", "// js\nawait API.Function('Cut');")
                  .endsWith("no errors found."));
  EXPECT_TRUE(
      scripts::scriptCheckLine("A", "// js\nvar awaited = 1;").endsWith("no errors found."));
  EXPECT_EQ(scripts::scriptCheckLine("V", "API.Function(\"Cut\")\nSleep(100)"),
            "Script \"V\" (VB.NET): no errors found.");
  EXPECT_EQ(scripts::scriptCheckLine("L", "Function=Cut\nSleep 100"),
            "Script \"L\" (VB.NET): no errors found.");
}

// The language the editor shows is the run's but for var, which alone is no
// sign of JavaScript there.
TEST(ScriptCheck, TheEditorsLanguageIsTheRunsButForVar) {
  struct Case {
    const char* text;
    bool shown, run;
  };
  const Case cases[] = {
      {"// JS\nDim x", true, true},         {"  \n\n//js\nx", true, true},
      {"x\n// js", false, false},           {"const x = 1", true, true},
      {"const x = 1\nDim y", false, false}, {"var x = 1", false, true},
      {"var x = 1\nlet y", true, true},     {"f = function () {}", true, true},
      {"If a Then\nEnd If", false, false},  {"Function=Cut", false, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(scripts::showsAsJavaScript(c.text), c.shown) << c.text;
    EXPECT_EQ(scripts::isJavaScript(c.text), c.run) << c.text;
    EXPECT_EQ(scripts::isJavaScript(c.text),
              scripts::detectLanguage(c.text) == scripts::Language::JavaScript)
        << c.text;
  }
  EXPECT_EQ(scripts::scriptCheckLine("V", "var x = 1"), "Script \"V\" (VB.NET): no errors found.");
}

}  // namespace
}  // namespace brv
