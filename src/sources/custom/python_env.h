// Where Custom inputs find Python, the host script, the example scripts
// and the user's scripts.
#pragma once

#include <QString>
#include <QStringList>

namespace brv::custom {

// <data>/python-env (not created here).
QString envDir();
// <data>/python-env/bin/python3 when it exists, else empty.
QString envPython();
// The first of /usr/bin/python3 and /usr/local/bin/python3 that is an
// executable file, else empty.
QString systemPython();
// The "python" setting when it names a regular executable file, else the
// own environment's interpreter, else systemPython(). Any thread: reads the
// copy of the setting kept by rememberPythonSetting.
QString pythonPath();
// Keeps a copy of the "python" setting for other threads (GUI thread,
// called when the settings change).
void rememberPythonSetting(const QString& python);
// <resources>/custom/brv_host.py.
QString hostScript();
QString examplesDir();
// The examples' full paths, sorted by name.
QStringList exampleScripts();
// The file a "script" reference names: "example:<name>" a file directly in
// the examples folder; empty when the name has a folder separator or is
// "." or "..". Any other reference is returned unchanged.
QString scriptFile(const QString& reference);
// <documents>/Brivane/Custom Scripts, created when missing.
QString userScriptsDir();

}  // namespace brv::custom
