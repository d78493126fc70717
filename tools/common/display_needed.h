// The drawing tools open windows or GL contexts on an X display: without
// one, Qt's xcb platform aborts the program. They say so in one line and
// exit instead.
#pragma once

#include <QByteArray>
#include <QtGlobal>
#include <cstdio>
#include <cstring>

namespace brv::tools {

// True (after printing the reason) when the platform the program will use
// needs an X display and none is set.
inline bool displayMissing(const char* program, int argc, char** argv) {
  QByteArray platform = qgetenv("QT_QPA_PLATFORM");
  for (int i = 1; i + 1 < argc; ++i)
    if (std::strcmp(argv[i], "-platform") == 0) platform = argv[i + 1];
  if (platform.isEmpty() && !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")) return false;
  const bool needsX = platform.isEmpty() || platform.startsWith("xcb");
  if (!needsX || !qEnvironmentVariableIsEmpty("DISPLAY")) return false;
  std::fprintf(stderr, "%s: no X display (DISPLAY is not set): run it under xvfb-run -a\n",
               program);
  return true;
}

}  // namespace brv::tools
