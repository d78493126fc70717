#include "control/scripts/script_check.h"

#include <QJSEngine>
#include <QJSValue>

#include "control/scripts/script_source.h"

namespace brv::scripts {

namespace {

ScriptCheck failure(const QJSValue& error, int lineOffset) {
  ScriptCheck check;
  check.ok = false;
  check.message = error.property("message").toString();
  check.line = std::max(1, error.property("lineNumber").toInt() - lineOffset);
  return check;
}

}  // namespace

ScriptCheck checkScriptSource(QJSEngine& engine, const QString& source) {
  // The whole program is compiled before its first statement runs, and the
  // first statement throws: a syntax error anywhere is reported with its
  // line, and a text that compiles never runs, whatever it holds (two
  // lines stand before the script's first one).
  const QJSValue result =
      engine.evaluate("throw null;\n(function () {\n" + source + "\n})", QString(), 1);
  if (result.isError()) return failure(result, 2);
  // A text that closes the wrapper compiles inside it but is no function
  // body: the Function constructor compiles the body alone, without
  // calling it.
  const QJSValue compiled =
      engine.globalObject().property("Function").callAsConstructor({QJSValue(source)});
  if (compiled.isError()) {
    ScriptCheck check = failure(compiled, 0);
    check.line = 1;
    return check;
  }
  return {};
}

ScriptCheck checkScriptSource(const QString& source) {
  QJSEngine engine;
  return checkScriptSource(engine, source);
}

QString scriptCheckLine(const QString& name, const QString& text) {
  const bool js = showsAsJavaScript(text);
  const QString language = js ? "JavaScript" : "VB.NET";
  ScriptCheck check;
  if (const UnreadableLine bad = unreadableLine(text); bad.line > 0)
    check = {false, bad.message, bad.line};
  else
    check = checkScriptSource(scriptJavaScript(text));
  if (check.ok) return QString("Script \"%1\" (%2): no errors found.").arg(name, language);
  return QString("Script \"%1\" (%2) error: %3 (line %4)")
      .arg(name, language, check.message)
      .arg(check.line);
}

}  // namespace brv::scripts
