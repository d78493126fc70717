// What a caller's imports cost beside reading the same document, in one run:
//  - macros: the document read and imported (the route's work: parse, the
//    unique names, the bounds, the settings blob) for 1,000 macros and for
//    10,000 (the store's cap), each of five steps, against parsing the same
//    JSON text alone;
//  - the rundown: a CSV of 100,000 rows (the cap) imported over the rundown
//    of the last import, against reading the same text into rows of cells,
//    and beside reading the rundown's stored JSON (as a preset holds it)
//    back into segments; the first import, into an empty rundown, apart.
// Target: each import at most 10 times its reading.
//   QT_QPA_PLATFORM=offscreen ./build/bench/caller_imports_bench
#include <QApplication>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "app/store.h"
#include "bench_main.h"
#include "control/automation/macros/macro_store.h"
#include "engine/engine.h"
#include "scratch_show.h"
#include "show/rundown/rundown.h"
#include "show/rundown/rundown_data.h"
#include "state/json_reader.h"

using namespace brv;

namespace {

std::string macrosText(int count) {
  nlohmann::json list = nlohmann::json::array();
  for (int i = 0; i < count; ++i) {
    nlohmann::json steps = nlohmann::json::array();
    for (int s = 0; s < 5; ++s)
      steps.push_back({{"fn", "Cut"},
                       {"input", "Input " + std::to_string(s + 1)},
                       {"value", ""},
                       {"delay", 500.0 * s},
                       {"params", nlohmann::json::object()}});
    // Every tenth name clashes with another, as copies of a show's macros do.
    list.push_back({{"name", "Macro " + std::to_string(i % 10 ? i : 0)}, {"steps", steps}});
  }
  return nlohmann::json{{"Brivane", "macros"}, {"version", 1}, {"macros", list}}.dump();
}

QByteArray rundownText(int rows) {
  QByteArray text = "Name,Duration,Input,Transition,Notes,Steps\r\n";
  for (int i = 0; i < rows; ++i)
    text += "Segment " + QByteArray::number(i + 1) + ",0:" + QByteArray::number(10 + i % 50) +
            ",Cam " + QByteArray::number(1 + i % 8) + ",Fade,\"Notes, of the segment\",Cut|1\r\n";
  return text;
}

// A plain reading of CSV text into rows of cells, quotes honoured, as a
// spreadsheet's reader gives them.
std::size_t readCells(std::string_view text) {
  std::vector<std::vector<std::string>> rows(1);
  std::string cell;
  bool quoted = false;
  for (const char c : text) {
    if (c == '"') {
      quoted = !quoted;
    } else if (!quoted && c == ',') {
      rows.back().push_back(std::move(cell));
      cell.clear();
    } else if (!quoted && c == '\n') {
      rows.back().push_back(std::move(cell));
      cell.clear();
      rows.emplace_back();
    } else if (c != '\r' || quoted) {
      cell += c;
    }
  }
  std::size_t cells = 0;
  for (const auto& row : rows) cells += row.size();
  return cells;
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  bench::ScratchShow scratch(8);
  Engine engine;
  show::Rundown& rundown = show::Rundown::get();
  // As the show module starts it: it follows the changes of the show.
  rundown.init(engine);
  std::size_t sink = 0;

  for (const int count : {1000, static_cast<int>(automation::kMaxMacros)}) {
    const std::string text = macrosText(count);
    const double readMs = bench::medianMs(5, [&](int) {
      nlohmann::json doc;
      readJson(text, doc);
      sink += doc.size();
    });
    const double importMs = bench::medianMs(5, [&](int) {
      nlohmann::json doc;
      readJson(text, doc);
      sink += static_cast<std::size_t>(automation::macrosImport(doc, true, CallOrigin::Local));
    });
    std::printf(
        "macros, %5d (%.1f MB): import %.1f ms, reading the JSON %.1f ms, ratio %.2f "
        "(target <= 10)\n",
        count, text.size() / 1e6, importMs, readMs, importMs / readMs);
  }

  const int rows = static_cast<int>(show::Rundown::kMaxSegments);
  const QByteArray csv = rundownText(rows);
  const double readMs = bench::medianMs(5, [&](int) {
    sink += readCells(std::string_view(csv.constData(), static_cast<std::size_t>(csv.size())));
  });
  QString error;
  // The first import fills an empty rundown: its stored form is built from
  // nothing, in memory the process has not used before.
  const double firstMs = bench::medianMs(1, [&](int) {
    sink += rundown.importCsvBytes(csv, false, &error) ? rundown.data.segments.size() : 0;
    QCoreApplication::processEvents();
  });
  // Each further one replaces the rundown the last one imported.
  const double importMs = bench::medianMs(5, [&](int) {
    sink += rundown.importCsvBytes(csv, false, &error) ? rundown.data.segments.size() : 0;
    // The store's notice of the import reaches those who follow it.
    QCoreApplication::processEvents();
  });
  if (!error.isEmpty()) std::printf("rundown import failed: %s\n", qPrintable(error));
  std::printf(
      "rundown, %d rows (%.1f MB): import %.1f ms, reading the CSV into cells %.1f ms, "
      "ratio %.2f (target <= 10)\n",
      rows, csv.size() / 1e6, importMs, readMs, importMs / readMs);
  std::printf("rundown, the first import into an empty rundown: %.1f ms, ratio %.2f\n", firstMs,
              firstMs / readMs);
  // Any change of the show while the rundown holds them all: the rundown
  // asks whether its blob changed.
  const double changeMs = bench::medianMs(5, [&](int) {
    Store::get().touch();
    QCoreApplication::processEvents();
  });
  std::printf("a change of the show while the rundown holds %d segments: %.1f ms\n", rows,
              changeMs);

  // The same rundown as a preset keeps it: its stored JSON read back into
  // segments, what opening the show costs.
  const std::string stored = show::toJson(rundown.data).dump();
  const double storedMs = bench::medianMs(5, [&](int) {
    nlohmann::json doc;
    readJson(stored, doc);
    sink += show::rundownFromJson(doc).segments.size();
  });
  std::printf(
      "rundown, %d rows: its stored JSON (%.1f MB) read into segments %.1f ms, import / that "
      "%.2f\n",
      rows, stored.size() / 1e6, storedMs, importMs / storedMs);
  std::printf("(%zu)\n", sink % 10);
  return 0;
}
