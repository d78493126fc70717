// The command line of the application.
#pragma once

#include <QCommandLineParser>
#include <QString>
#include <QStringList>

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
// Reads the processed parser.
StartupOptions readOptions(const QCommandLineParser& parser);
// Whole-number conversion of --eval-wait: 0 for anything that is not an int.
int parseEvalWait(const QString& text);

}  // namespace brv
