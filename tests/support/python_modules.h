// Whether the system Python has the modules a stand-in needs.
#pragma once

#include <QFileInfo>
#include <QProcess>
#include <QStringList>

namespace brv::test {

// True when /usr/bin/python3 finds every module named. The modules are
// looked up, not imported: importing aiortc, av and numpy takes a second or
// two, which every test that asks paid again (each test runs in a process
// of its own).
inline bool havePythonModules(const QStringList& modules) {
  if (!QFileInfo::exists("/usr/bin/python3")) return false;
  const QString lookUp =
      "import importlib.util, sys\n"
      "sys.exit(any(importlib.util.find_spec(m) is None for m in sys.argv[1:]))\n";
  return QProcess::execute("/usr/bin/python3", QStringList{"-c", lookUp} + modules) == 0;
}

}  // namespace brv::test
