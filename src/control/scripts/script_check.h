// The syntax check of a script: its JavaScript (translated when needed) is
// compiled the way a run wraps it, and never executed. GUI thread or any
// thread that owns the engine.
#pragma once

#include <QString>

class QJSEngine;

namespace brv::scripts {

struct ScriptCheck {
  bool ok = true;
  QString message;  // the engine's message of the first error
  int line = 0;     // its line, counted from the script's first line
};

// Checks the JavaScript source in a new, empty engine.
ScriptCheck checkScriptSource(const QString& source);
// The same in the given engine (tests look at its globals afterwards).
ScriptCheck checkScriptSource(QJSEngine& engine, const QString& source);

// The log line of the check of a script's text under its name:
// "Script "N" (JavaScript): no errors found." or
// "Script "N" (VB.NET) error: MESSAGE (line L)".
QString scriptCheckLine(const QString& name, const QString& text);

}  // namespace brv::scripts
