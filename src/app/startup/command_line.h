// The command line of the application.
#pragma once

#include <QCommandLineParser>
#include <QString>
#include <QStringList>
#include <optional>

namespace brv {

struct StartupOptions {
  QString userData;       // --user-data: the data folder override
  QString snapshot;       // --snapshot: test harness PNG
  QString eval;           // --eval: test harness script
  int evalWaitMs = 1500;  // --eval-wait, 0 when not a whole number in range
  bool quitAfterSnapshot = false;
  QString preset;  // --preset
  bool openLast = false;
  QString updateResult;
  QStringList files;  // positional arguments

  // The preset to open at start: --preset, else the first file.
  QString presetArg() const { return !preset.isEmpty() ? preset : files.value(0); }
};

// Defines every option of the application on `parser`.
void defineOptions(QCommandLineParser& parser);
// With -h, --help or -? among the arguments, prints the options and answers
// the exit code (0), before any window system is reached; else nothing.
std::optional<int> answerHelp(int argc, char** argv);
// Parses `arguments` on `parser`; an unknown option or a missing value
// prints what was wrong and the options to standard error and answers the
// exit code (2).
std::optional<int> refuseBadOptions(QCommandLineParser& parser, const QStringList& arguments);
// The same for the process's own arguments, before the application object
// exists, so that a wrong option is answered without a display: the window
// system's own options ("-platform", "-display", ...) are left to it.
std::optional<int> refuseBadOptions(int argc, char** argv);
// Reads the parsed parser.
StartupOptions readOptions(const QCommandLineParser& parser);
// Whole-number conversion of --eval-wait: 0 for anything that is not an int.
int parseEvalWait(const QString& text);

}  // namespace brv
