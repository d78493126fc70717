#include "app/startup/command_line.h"

namespace brv {

void defineOptions(QCommandLineParser& parser) {
  parser.addOptions({
      {"user-data", "Folder that holds the settings and the other data files.", "dir"},
      {"snapshot", "Save a window snapshot (test harness)", "png"},
      {"eval", "Run a test script (QJSEngine)", "js"},
      {"eval-wait", "Delay before the snapshot (ms)", "ms", "1500"},
      {"quit-after-snapshot", "Quit after the snapshot"},
      {"preset", "Open a preset at start-up", "file"},
      {"open-last", "Open the Last Preset at start-up (restart after an update)"},
      {"update-result",
       "How the in-app update went (set by the update helper): ok, reboot, cancelled, "
       "failed:<code>",
       "result"},
  });
  parser.addPositionalArgument(
      "file", "Preset to open (.brvp, .brvpz, .zaro): Explorer / Finder \"Open with\"");
}

int parseEvalWait(const QString& text) {
  bool ok = false;
  const int v = text.toInt(&ok);
  return ok ? v : 0;
}

StartupOptions readOptions(const QCommandLineParser& parser) {
  StartupOptions o;
  o.userData = parser.value("user-data");
  o.snapshot = parser.value("snapshot");
  o.eval = parser.value("eval");
  o.evalWaitMs = parseEvalWait(parser.value("eval-wait"));
  o.quitAfterSnapshot = parser.isSet("quit-after-snapshot");
  o.preset = parser.value("preset");
  o.openLast = parser.isSet("open-last");
  o.updateResult = parser.value("update-result");
  o.files = parser.positionalArguments();
  return o;
}

}  // namespace brv
