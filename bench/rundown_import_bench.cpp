// What a large rundown import leaves behind: for CSV files of planning-sheet
// rows (every column filled, two steps a row) up to the rundown's 100,000
// rows, whether the import is taken, the memory the process holds once the
// Last Preset was written (resident set, after returning freed memory to the
// system), the Last Preset's size and the time of the import and the write.
// An import is refused when the show would be larger than a preset may hold.
//   QT_QPA_PLATFORM=offscreen ./build/bench/rundown_import_bench [rows...]
#include <malloc.h>

#include <QApplication>
#include <QFileInfo>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "app/presets.h"
#include "engine/engine.h"
#include "scratch_show.h"
#include "show/rundown/rundown.h"

using namespace brv;
using namespace brv::show;

namespace {

QByteArray sheet(int rows) {
  QByteArray text =
      "Name,Duration,Input,Transition,Transition Duration,Overlay,Overlay Input,Overlay Out,"
      "Auto Advance,Colour,Notes,Steps\r\n";
  for (int i = 0; i < rows; ++i)
    text += "Segment " + QByteArray::number(i + 1) + ",0:30,Cam " + QByteArray::number(1 + i % 8) +
            ",Fade,0.5,1,Cam 2,Yes,No,#148F77,Notes of the segment,\"Cut|Cam 1||0\n"
            "OverlayInput1In|Cam 2|x|500\"\r\n";
  return text;
}

double residentMiB() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmRSS:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;
  return 0;
}

double msSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
      .count();
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  bench::ScratchShow scratch(8);
  Engine engine;
  Rundown& rundown = Rundown::get();
  rundown.setEngine(&engine);
  std::vector<int> sizes = {1000, 10000, 50000, 80000, 99999, 100000};
  if (argc > 1) {
    sizes.clear();
    for (int i = 1; i < argc; ++i) sizes.push_back(std::atoi(argv[i]));
  }
  Presets::get().autosave();
  malloc_trim(0);
  std::printf("empty show: RSS %.0f MiB, last.brvp %lld bytes\n", residentMiB(),
              static_cast<long long>(QFileInfo(Presets::get().lastPresetPath()).size()));
  std::printf("%8s %10s %-9s %10s %12s %10s %10s  %s\n", "rows", "CSV bytes", "import", "RSS MiB",
              "last.brvp", "import ms", "write ms", "answer");
  for (const int rows : sizes) {
    const QByteArray text = sheet(rows);
    auto start = std::chrono::steady_clock::now();
    QString error;
    const bool taken = rundown.importCsvBytes(text, false, &error);
    const double importMs = msSince(start);
    start = std::chrono::steady_clock::now();
    Presets::get().autosave();
    const double writeMs = msSince(start);
    QCoreApplication::processEvents();
    malloc_trim(0);
    std::printf("%8d %10lld %-9s %10.0f %12lld %10.0f %10.0f  %s\n", rows,
                static_cast<long long>(text.size()), taken ? "taken" : "refused", residentMiB(),
                static_cast<long long>(QFileInfo(Presets::get().lastPresetPath()).size()), importMs,
                writeMs, taken ? "OK" : qPrintable(error));
    std::printf("         Last Preset: %s\n",
                Presets::get().lastPresetProblem().isEmpty()
                    ? "written"
                    : qPrintable("not written: " + Presets::get().lastPresetProblem()));
    std::fflush(stdout);
  }
  return 0;
}
