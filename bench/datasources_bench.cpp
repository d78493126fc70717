// Data sources, each figure against a peer of the same run:
// - parsing a 49,000 x 10 CSV file (near the 50,000 rows and 500,000
//   cells a source may hold) against python3's csv module reading
//   the same file (target: no slower);
// - reading a 20,000 x 10 workbook against openpyxl in read-only mode
//   (target >= 5x faster);
// - applying an unchanged 5,000-row source with 50 bound fields against one
//   Store::updateInput of one field (target <= 0.5x: it must not write).
// - the program's resident memory (build/brivane under Xvfb) with a show of
//   eight local CSV sources of about 7.5 MB each, once they have loaded and
//   again after reloads, against the same show with no source (the rows'
//   memory as a multiple of their text).
// The Python peers need /usr/bin/python3 with openpyxl.
//   ./build/bench/datasources_bench [--benchmark_filter=ProgramRss]
//   (BRV_BENCH_APP=<another build's brivane> to measure that program)
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>

#include "app/store.h"
#include "app_run.h"
#include "bench_main.h"
#include "remote_show.h"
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

// Resident memory of the program on a show of `sources` local CSV sources,
// each of `rows` rows of ten 15-character cells, reloading every 2 s: once
// loaded (after 12 s) and after the reloads of another 40 s. `changing`:
// every file is written anew with other values every 2 s meanwhile, as a
// feed's export is.
struct ProgramRss {
  double loaded = -1, reloaded = -1;
};

QByteArray csvText(int source, int rows, int round) {
  QByteArray text = "A,B,C,D,E,F,G,H,I,J\n";
  text.reserve(rows * 170);
  for (int r = 0; r < rows; ++r) {
    for (int c = 0; c < 10; ++c)
      text += (c ? "," : "") +
              QByteArray::number(source * 1000000000LL + round * 1000000LL + r * 10 + c)
                  .rightJustified(15, 'x');
    text += '\n';
  }
  return text;
}

void writeCsv(const QString& path, const QByteArray& text) {
  // Written whole and put in place, as an export that replaces its file.
  bench::writeFile(path + ".new", text);
  QFile::remove(path);
  QFile::rename(path + ".new", path);
}

ProgramRss programRss(const QString& app, const QDir& dir, int sources, int rows, bool changing) {
  const QString tag = QString("rss-%1-%2").arg(sources).arg(changing ? "changing" : "still");
  const QString data = dir.filePath("data-" + tag);
  const QString home = dir.filePath("home-" + tag);
  QDir().mkpath(data);
  QDir().mkpath(home);
  QString list;
  QStringList files;
  for (int s = 0; s < sources; ++s) {
    files << dir.filePath(QString("%1-source%2.csv").arg(tag).arg(s));
    writeCsv(files.back(), csvText(s, rows, 0));
    list += QString(R"(%1{"id": "s%2", "name": "Source %2", "type": "Excel/CSV", "url": "%3",
      "updateMs": 2000})")
                .arg(s ? ", " : "")
                .arg(s)
                .arg(files.back());
  }
  const QString preset = dir.filePath(tag + ".brvp");
  bench::writeFile(preset, QString(R"({"format": "Brivane-preset", "version": "1.0.30", "state": {
    "active": "c", "preview": "c", "inputs": [{"key": "c", "number": 1, "title": "Colour",
    "type": "Colour", "source": {"colour": "#3050A0"}}], "dataSources": [%1]}})")
                               .arg(list)
                               .toUtf8());
  const QString script = dir.filePath(tag + ".js");
  bench::writeFile(script, "brv.sleep(12000); brv.log('rss loaded'); brv.sleep(40000); 'done';");
  qputenv("HOME", home.toUtf8());
  qputenv("BRV_AUDIO_BACKEND", "null");
  std::atomic<bool> running{true};
  std::thread writer([&] {
    for (int round = 1; changing && running; ++round) {
      for (int s = 0; s < sources; ++s) writeCsv(files[s], csvText(s, rows, round));
      for (int i = 0; i < 20 && running; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
  });
  ProgramRss rss;
  bench::runApp(app, data, script, preset, 180000, [&rss](const QByteArray& line, qint64 pid) {
    if (line.contains("[log] rss loaded")) rss.loaded = bench::residentMb(pid);
    if (line.startsWith("[eval] ")) rss.reloaded = bench::residentMb(pid);
  });
  running = false;
  writer.join();
  return rss;
}

void BM_ProgramRss(benchmark::State& state) {
  // BRV_BENCH_APP names another build's program (an earlier commit's).
  const QString app = qEnvironmentVariableIsSet("BRV_BENCH_APP")
                          ? qEnvironmentVariable("BRV_BENCH_APP")
                          : QCoreApplication::applicationDirPath() + "/../brivane";
  if (!QFileInfo(app).isExecutable()) {
    state.SkipWithError("build/brivane is needed");
    return;
  }
  QTemporaryDir dir;
  constexpr int kRows = 45000;  // 7.4 MB of CSV, 6.75 MB of cell text
  ProgramRss none, still, changing;
  for (auto _ : state) {
    none = programRss(app, QDir(dir.path()), 0, kRows, false);
    still = programRss(app, QDir(dir.path()), 8, kRows, false);
    changing = programRss(app, QDir(dir.path()), 8, kRows, true);
  }
  const double textMb = 8.0 * kRows * 10 * 15 / 1e6;
  const double fileMb = static_cast<double>(csvText(0, kRows, 0).size()) / 1e6;
  std::printf("program RSS with eight local CSV sources of %.1f MB (%.1f MB of cell text in all), "
              "reloading every 2 s: %.0f MB loaded, %.0f MB after 40 s of reloads; their files "
              "rewritten with new rows every 2 s: %.0f / %.0f MB; with no source %.0f / %.0f MB; "
              "the rows take %.1fx and %.1fx their text (target: a few times; the program within "
              "1,500 MB)\n",
              fileMb, textMb, still.loaded, still.reloaded, changing.loaded, changing.reloaded,
              none.loaded, none.reloaded, (still.reloaded - none.reloaded) / textMb,
              (changing.reloaded - none.reloaded) / textMb);
}
BENCHMARK(BM_ProgramRss)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

int main(int argc, char** argv) { return brv::bench::runBenchmarks(argc, argv); }
