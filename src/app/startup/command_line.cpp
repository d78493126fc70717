/*
 * Turns the raw process arguments into a StartupOptions, and answers help requests and bad options
 * with text and an exit code. The two checks on argc/argv fill their own parsers through
 * defineOptions() and can run before any application object exists, bringing a temporary core one
 * where the help text needs it. readOptions() expects a parser that has already parsed.
 */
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

// The options the window system's application object reads and takes off
// the command line itself, and whether each takes a value.
struct WindowSystemOption {
  const char* name;
  bool value;
};
// Names stand without dashes, since the filter strips one or two before it compares. The parser
// would read "-platform" as a run of one-letter options and refuse it, so a name absent here is
// not let through.
constexpr WindowSystemOption kWindowSystemOptions[] = {
    {"platform", true},      {"platformpluginpath", true},
    {"platformtheme", true}, {"plugin", true},
    {"qmljsdebugger", true}, {"qwindowgeometry", true},
    {"qwindowicon", true},   {"qwindowtitle", true},
    {"session", true},       {"display", true},
    {"geometry", true},      {"style", true},
    {"stylesheet", true},    {"reverse", false},
    {"widgetcount", false},  {"nograb", false},
    {"dograb", false},       {"sync", false},
};

// `arguments` without the window system's own options (those it would take
// off before the application's parser sees them), up to a "--".
QStringList withoutWindowSystemOptions(const QStringList& arguments) {
  QStringList out;
  for (qsizetype i = 0; i < arguments.size(); ++i) {
    const QString& a = arguments[i];
    if (a == QLatin1String("--")) {
      // Copies the "--" too, so the parser still takes what follows as positional: a file named
      // "-sync" after it stays in.
      out << arguments.mid(i);
      break;
    }
    const QString name = a.startsWith(QLatin1String("--")) ? a.mid(2)
                         : a.startsWith(QLatin1Char('-'))  ? a.mid(1)
                                                           : QString();
    bool taken = false;
    for (const WindowSystemOption& o : kWindowSystemOptions) {
      // Index 0 is the program's name and is kept whatever it looks like; an empty name means a
      // plain argument or a lone "-".
      if (i == 0 || name.isEmpty()) break;
      if (name == QLatin1String(o.name)) {
        taken = true;
        // Skips the value as well: "app -platform offscreen a.brvp" leaves "app a.brvp". When the
        // value is missing, the index passes the end and the loop stops.
        if (o.value) ++i;
        break;
      }
      // The joined form carries its value in the same argument, so nothing further is skipped.
      if (o.value && name.startsWith(QLatin1String(o.name) + QLatin1Char('='))) {
        taken = true;
        break;
      }
    }
    if (!taken) out << a;
  }
  return out;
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
    // What follows "--" is positional, so a file called "-h" there does not ask for help.
    if (a == "--") break;
    asked = a == "-h" || a == "--help" || a == "-?" || a == "--help-all";
  }
  if (!asked) return std::nullopt;
  // Without an application object the usage line has no program name to
  // read; a core one needs no display.
  QCoreApplication core(argc, argv);
  QCommandLineParser parser;
  defineOptions(parser);
  // The result is not looked at: help is printed even when another option is wrong.
  parser.parse(argumentsOf(argc, argv));
  std::fputs(qPrintable(parser.helpText()), stdout);
  return 0;
}

std::optional<int> refuseBadOptions(int argc, char** argv) {
  QCommandLineParser parser;
  defineOptions(parser);
  if (parser.parse(withoutWindowSystemOptions(argumentsOf(argc, argv)))) return std::nullopt;
  // The usage line reads the program's name from an application object; a
  // core one needs no display.
  std::optional<QCoreApplication> core;
  // Only one application object may exist at a time, so an existing one is used; the temporary one
  // goes away on return.
  if (!QCoreApplication::instance()) core.emplace(argc, argv);
  // Parses the same list again, which fails again and so reaches the overload's printing.
  return refuseBadOptions(parser, withoutWindowSystemOptions(argumentsOf(argc, argv)));
}

// On success `parser` keeps the parsed state, ready for readOptions().
std::optional<int> refuseBadOptions(QCommandLineParser& parser, const QStringList& arguments) {
  if (parser.parse(arguments)) return std::nullopt;
  std::fprintf(stderr, "%s\n\n%s", qPrintable(parser.errorText()), qPrintable(parser.helpText()));
  return 2;
}

int parseEvalWait(const QString& text) {
  bool ok = false;
  const int v = text.toInt(&ok);
  // toInt() clears `ok` for empty text, for "2s" and on overflow, so "3000000000" gives 0.
  return ok ? v : 0;
}

StartupOptions readOptions(const QCommandLineParser& parser) {
  StartupOptions o;
  o.userData = parser.value("user-data");
  o.snapshot = parser.value("snapshot");
  o.eval = parser.value("eval");
  // An absent option yields the default text "1500" from defineOptions(), not 0.
  o.evalWaitMs = parseEvalWait(parser.value("eval-wait"));
  o.quitAfterSnapshot = parser.isSet("quit-after-snapshot");
  o.preset = parser.value("preset");
  o.openLast = parser.isSet("open-last");
  o.updateResult = parser.value("update-result");
  o.files = parser.positionalArguments();
  return o;
}

}  // namespace brv
