#include "app/startup/command_line.h"

#include <QCoreApplication>
#include <cstdio>

namespace brv {

namespace {

QStringList argumentsOf(int argc, char** argv) {
  QStringList args;
  for (int i = 0; i < argc; ++i) args << QString::fromLocal8Bit(argv[i]);
  return args;
}

}  // namespace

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
  parser.addHelpOption();
  parser.addPositionalArgument(
      "file", "Preset to open (.brvp, .brvpz, .zaro): Explorer / Finder \"Open with\"");
}

std::optional<int> answerHelp(int argc, char** argv) {
  bool asked = false;
  for (int i = 1; i < argc && !asked; ++i) {
    const QByteArray a(argv[i]);
    if (a == "--") break;
    asked = a == "-h" || a == "--help" || a == "-?" || a == "--help-all";
  }
  if (!asked) return std::nullopt;
  // Without an application object the usage line has no program name to
  // read; a core one needs no display.
  QCoreApplication core(argc, argv);
  QCommandLineParser parser;
  defineOptions(parser);
  parser.parse(argumentsOf(argc, argv));
  std::fputs(qPrintable(parser.helpText()), stdout);
  return 0;
}

std::optional<int> refuseBadOptions(QCommandLineParser& parser, const QStringList& arguments) {
  if (parser.parse(arguments)) return std::nullopt;
  std::fprintf(stderr, "%s\n\n%s", qPrintable(parser.errorText()), qPrintable(parser.helpText()));
  return 2;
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
