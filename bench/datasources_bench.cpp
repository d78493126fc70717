// Data sources, each figure against a peer of the same run:
// - parsing a 49,000 x 10 CSV file (near the 50,000 rows and 500,000
//   cells a source may hold) against python3's csv module reading
//   the same file (target: no slower);
// - reading a 20,000 x 10 workbook against openpyxl in read-only mode
//   (target >= 5x faster);
// - applying an unchanged 5,000-row source with 50 bound fields against one
//   Store::updateInput of one field (target <= 0.5x: it must not write).
// The Python peers need /usr/bin/python3 with openpyxl.
//   ./build/bench/datasources_bench
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <cstdio>

#include "app/store.h"
#include "bench_main.h"
#include "titles/datasources/data_loader.h"
#include "titles/datasources/data_sources.h"
#include "titles/datasources/xlsx_reader.h"

namespace {

using namespace brv;
using namespace brv::datasources;

// Milliseconds the Python snippet prints (its own timing of the read), or
// -1 when it cannot run.
double pythonMs(const QString& script) {
  QProcess p;
  p.start("/usr/bin/python3", {"-c", script});
  if (!p.waitForFinished(600000) || p.exitCode() != 0) return -1;
  return p.readAllStandardOutput().trimmed().toDouble();
}

void BM_Csv(benchmark::State& state) {
  QTemporaryDir dir;
  const QString path = dir.filePath("big.csv");
  QByteArray text = "A,B,C,D,E,F,G,H,I,J\n";
  for (int r = 0; r < 49000; ++r) {
    for (int c = 0; c < 10; ++c) text += (c ? "," : "") + QByteArray::number(r * 10 + c) + (c == 3 ? "\"q,x\"" : "");
    text += '\n';
  }
  QFile f(path);
  f.open(QIODevice::WriteOnly);
  f.write(text);
  f.close();
  DataSource source;
  source.type = "Excel/CSV";
  double ours = 0;
  for (auto _ : state) {
    ours = bench::medianMs(5, [&](int) {
      QFile in(path);
      in.open(QIODevice::ReadOnly);
      benchmark::DoNotOptimize(parseDataSource(source, in.readAll(), path));
    });
  }
  const double theirs = pythonMs(QStringLiteral(
      "import csv,time\nbest=[]\nfor i in range(5):\n t=time.perf_counter()\n"
      " rows=list(csv.reader(open(r'%1',newline='',encoding='utf-8')))\n best.append(time.perf_counter()-t)\n"
      "best.sort()\nprint(best[2]*1000)").arg(path));
  std::printf("CSV 49,000 x 10: %.1f ms, python3 csv %.1f ms, %.2fx its time (target <= 1x)\n",
              ours, theirs, ours / theirs);
}
BENCHMARK(BM_Csv)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_Workbook(benchmark::State& state) {
  QTemporaryDir dir;
  const QString path = dir.filePath("big.xlsx");
  if (pythonMs(QStringLiteral("import openpyxl\nwb=openpyxl.Workbook(write_only=True)\nws=wb.create_sheet('S')\n"
                              "ws.append(['C%d'%c for c in range(10)])\n"
                              "for r in range(20000): ws.append([('t%d'%r if c%2 else r*10+c) for c in range(10)])\n"
                              "wb.save(r'%1')\nprint(0)")
                   .arg(path)) < 0) {
    state.SkipWithError("python3 with openpyxl is needed");
    return;
  }
  QFile f(path);
  f.open(QIODevice::ReadOnly);
  const QByteArray bytes = f.readAll();
  double ours = 0;
  for (auto _ : state) ours = bench::medianMs(3, [&](int) { benchmark::DoNotOptimize(readXlsx(bytes, true)); });
  const double theirs = pythonMs(QStringLiteral(
      "import openpyxl,time\nbest=[]\nfor i in range(3):\n t=time.perf_counter()\n"
      " wb=openpyxl.load_workbook(r'%1',read_only=True)\n rows=[list(r) for r in wb['S'].iter_rows(values_only=True)]\n"
      " best.append(time.perf_counter()-t)\nbest.sort()\nprint(best[1]*1000)").arg(path));
  std::printf("workbook 20,000 x 10: %.1f ms, openpyxl read-only %.1f ms, %.1fx faster (target >= 5x)\n", ours,
              theirs, theirs / ours);
}
BENCHMARK(BM_Workbook)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_ApplyUnchanged(benchmark::State& state) {
  Store& store = Store::get();
  store.production = ProductionState();
  DataSource source;
  source.id = "s";
  source.name = "S";
  source.updateMs = 0;
  DataTable table;
  table.name = "T";
  for (int c = 0; c < 10; ++c) table.columns.push_back("C" + std::to_string(c));
  for (int r = 0; r < 5000; ++r) table.rows.push_back(std::vector<std::string>(10, "cell" + std::to_string(r)));
  source.tables = {table};
  store.production.dataSources = {source};
  InputState input;
  input.key = "t";
  input.type = "Title";
  input.gt = TitleState();
  for (int i = 0; i < 50; ++i) {
    TitleField field;
    field.name = "F" + std::to_string(i);
    field.type = "Text";
    field.dataSource = DataSourceBinding{"s", "", "C" + std::to_string(i % 10), "", ""};
    input.gt->fields.push_back(field);
  }
  store.production.inputs = {input};
  DataSources& registry = DataSources::instance();
  registry.apply("s");  // the first apply writes the values
  const auto revision = store.editRevision();
  double apply = 0;
  double update = 0;
  for (auto _ : state) {
    apply = bench::medianMs(200, [&](int) { registry.apply("s"); });
    update = bench::medianMs(200, [&](int i) {
      store.updateInput("t", [i](InputState& in) { in.gt->fields[0].value = std::to_string(i); }, true);
    });
  }
  std::printf("apply of an unchanged 5,000-row source, 50 bound fields: %.4f ms (%s), one updateInput %.4f ms, "
              "%.2fx (target <= 0.5x)\n",
              apply, store.editRevision() == revision + 200 ? "no write" : "WROTE", update, apply / update);
}
BENCHMARK(BM_ApplyUnchanged)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

int main(int argc, char** argv) { return brv::bench::runBenchmarks(argc, argv); }
