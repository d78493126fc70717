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
//   memory as a multiple of their text); then LAN-fed: the same eight
//   sources read from a feed server on 127.0.0.9 whose rows change every
//   second, in a show the operator saved that a remote caller (TCP from
//   127.0.0.7) opens, with an operator rename every 2 s so checkpoints
//   keep versions; the RSS sampled over the minutes and the way back's
//   store on disk.
// The Python peers need /usr/bin/python3 with openpyxl.
//   ./build/bench/datasources_bench [--benchmark_filter=ProgramRss]
//   (BRV_BENCH_APP=<another build's brivane> to measure that program)
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <QCoreApplication>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <atomic>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <thread>

#include "app/store.h"
#include "app_run.h"
#include "bench_main.h"
#include "remote_show.h"
#include "tcp_controller.h"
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
// feed's export is, and the operator renames an input every 2 s.
struct ProgramRss {
  double loaded = -1, reloaded = -1;
};

QByteArray csvText(int source, int rows, int round) {
  // Each cell the number source * 10^9 + round * 10^6 + r * 10 + c, padded
  // on the left with 'x' to 15 characters; written straight into the text,
  // as the feed server makes one a second.
  static constexpr char kHead[] = "A,B,C,D,E,F,G,H,I,J\n";
  QByteArray text(static_cast<qsizetype>(sizeof kHead - 1) + qsizetype(rows) * 160,
                  Qt::Uninitialized);
  char* at = text.data();
  std::memcpy(at, kHead, sizeof kHead - 1);
  at += sizeof kHead - 1;
  for (int r = 0; r < rows; ++r) {
    for (int c = 0; c < 10; ++c) {
      char digits[24];
      const auto end = std::to_chars(digits, digits + sizeof digits,
                                     source * 1000000000LL + round * 1000000LL + r * 10 + c)
                           .ptr;
      const int length = static_cast<int>(end - digits);
      if (length < 15) std::memset(at, 'x', 15 - length), at += 15 - length;
      std::memcpy(at, digits, length);
      at += length;
      *at++ = c < 9 ? ',' : '\n';
    }
  }
  text.truncate(at - text.data());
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
  // With files that change, the operator renames input 1 every 2 s, so
  // that the way back's checkpoints keep the rows' versions.
  bench::writeFile(
      script, changing ? "brv.sleep(12000); brv.log('rss loaded');"
                         "for (var k = 1; k <= 20; ++k) { brv.exec('SetInputName', '1', 'op' + k);"
                         " brv.sleep(2000); } 'done';"
                       : "brv.sleep(12000); brv.log('rss loaded'); brv.sleep(40000); 'done';");
  qputenv("HOME", home.toUtf8());
  qputenv("BRV_AUDIO_BACKEND", "null");
  std::atomic<bool> running{true};
  std::thread writer([&] {
    for (int round = 1; changing && running; ++round) {
      for (int s = 0; s < sources; ++s) writeCsv(files[s], csvText(s, rows, round));
      for (int i = 0; i < 20 && running; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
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

// A feed server on 127.0.0.9: "GET /feedN.csv" answers source N's rows of
// the current second (`rows` rows, made anew each second, as a LAN machine's
// export whose rows change every second), one connection at a time.
class FeedServer {
 public:
  explicit FeedServer(int rows) : rows_(rows) {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    const int on = 1;
    ::setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(0x7F000009u);
    if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(fd_, 16) != 0)
      return;
    socklen_t length = sizeof address;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    start_ = std::chrono::steady_clock::now();
    thread_ = std::thread([this] { serve(); });
  }
  ~FeedServer() {
    running_ = false;
    if (thread_.joinable()) thread_.join();
    if (fd_ >= 0) ::close(fd_);
  }
  quint16 port() const { return port_; }
  long long served() const { return served_; }

 private:
  void serve() {
    while (running_) {
      pollfd wait{fd_, POLLIN, 0};
      if (::poll(&wait, 1, 200) <= 0) continue;
      const int client = ::accept(fd_, nullptr, nullptr);
      if (client < 0) continue;
      std::string request;
      char chunk[4096];
      while (request.find("\r\n\r\n") == std::string::npos && request.size() < 65536) {
        const ssize_t n = ::recv(client, chunk, sizeof chunk, 0);
        if (n <= 0) break;
        request.append(chunk, static_cast<std::size_t>(n));
      }
      const std::size_t at = request.find("/feed");
      const int source = at == std::string::npos ? -1 : std::atoi(request.c_str() + at + 5);
      const int second = static_cast<int>(std::chrono::duration_cast<std::chrono::seconds>(
                                              std::chrono::steady_clock::now() - start_)
                                              .count());
      QByteArray& body = bodies_[source];
      if (source >= 0 && seconds_[source] != second + 1) {
        body = csvText(source, rows_, second + 1);
        seconds_[source] = second + 1;
      }
      const QByteArray head =
          source < 0 ? QByteArray(
                           "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n"
                           "Connection: close\r\n\r\n")
                     : "HTTP/1.1 200 OK\r\nContent-Type: text/csv\r\nContent-Length: " +
                           QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n";
      const QByteArray answer = source < 0 ? head : head + body;
      for (qsizetype sent = 0; sent < answer.size();) {
        const ssize_t n = ::send(client, answer.constData() + sent,
                                 static_cast<std::size_t>(answer.size() - sent), MSG_NOSIGNAL);
        if (n <= 0) break;
        sent += n;
      }
      if (source >= 0) ++served_;
      ::close(client);
    }
  }
  int rows_;
  int fd_ = -1;
  quint16 port_ = 0;
  std::atomic<bool> running_{true};
  std::atomic<long long> served_{0};
  std::chrono::steady_clock::time_point start_;
  std::map<int, QByteArray> bodies_;
  std::map<int, int> seconds_;
  std::thread thread_;
};

// Bytes of the files below `path`.
qint64 folderBytes(const QString& path) {
  qint64 bytes = 0;
  QDirIterator it(path, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
  while (it.hasNext()) bytes += QFileInfo(it.next()).size();
  return bytes;
}

// The LAN-fed show: eight sources of `rows` rows from the feed server,
// reloading every second, in a show of the operator's shows folder that a
// remote caller opens once; the operator renames input 1 every 2 s for
// `seconds`. The RSS and the way back's store on disk every 30 s, and the
// peak of the RSS sampled every second.
struct LanRss {
  std::string openAnswer;
  std::vector<std::pair<double, double>> samples;  // RSS MB, store MB
  double peak = -1, none = -1;
  long long served = 0;
  int overBound = 0;
};

LanRss lanFedRss(const QString& app, const QDir& dir, int sources, int rows, int seconds) {
  const QString tag = QString("rss-lan-%1").arg(sources);
  const QString data = dir.filePath("data-" + tag);
  const QString home = dir.filePath("home-" + tag);
  const QString shows = home + "/Documents/Brivane";
  QDir().mkpath(data);
  QDir().mkpath(shows);
  FeedServer feeds(rows);
  QString list;
  for (int s = 0; s < sources; ++s)
    list +=
        QString(
            R"(%1{"id": "s%2", "name": "Source %2", "type": "Excel/CSV", "url": "http://127.0.0.9:%3/feed%2.csv",
      "updateMs": 1000})")
            .arg(s ? ", " : "")
            .arg(s)
            .arg(feeds.port());
  const QString show = shows + "/" + tag + ".brvp";
  const QString blank = dir.filePath(tag + "-blank.brvp");
  const QString colour = R"({"format": "Brivane-preset", "version": "1.0.30", "state": {
    "active": "c", "preview": "c", "inputs": [{"key": "c", "number": 1, "title": "Colour",
    "type": "Colour", "source": {"colour": "#3050A0"}}], "dataSources": [%1]}})";
  bench::writeFile(show, colour.arg(list).toUtf8());
  bench::writeFile(blank, colour.arg("").toUtf8());
  const quint16 tcp = bench::freePort(), web = bench::freePort(), call = bench::freePort(),
                osc = bench::freePort(SOCK_DGRAM);
  bench::writeFile(
      data + "/settings.json",
      // The feed server stands for a LAN machine: its address of this
      // machine is one the operator lets remote callers' sources reach.
      QString(R"({"web": {"tcpPort": %1, "port": %2, "callPort": %3, "remoteFreeSpaceMB": 0,
                     "localAddresses": ["127.0.0.9:%5"]}, "ext": {"osc": {"port": %4}}})")
          .arg(tcp)
          .arg(web)
          .arg(call)
          .arg(osc)
          .arg(feeds.port())
          .toUtf8());
  const int rounds = seconds / 2;
  const QString script = dir.filePath(tag + ".js");
  bench::writeFile(
      script, QString("brv.sleep(8000); brv.log('rss blank');"
                      "for (var k = 1; k <= %1; ++k) { brv.exec('SetInputName', '1', 'op' + k);"
                      " brv.sleep(2000); if (k % 15 == 0) brv.log('rss round ' + k); } 'done';")
                  .arg(rounds)
                  .toUtf8());
  qputenv("HOME", home.toUtf8());
  qputenv("BRV_AUDIO_BACKEND", "null");
  LanRss rss;
  std::atomic<qint64> pid{0};
  std::atomic<bool> running{true}, blankUp{false};
  std::mutex mutex;
  std::thread caller([&] {
    // The remote caller opens the show once the operator's blank show is up.
    bench::Controller remote(300000);
    while (running && !remote.connectTo(tcp, 0x7F000007u))
      std::this_thread::sleep_for(std::chrono::milliseconds(500));
    while (running && !blankUp) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    if (!running) return;
    const std::string answer = remote.ask("FUNCTION OpenPreset Value=" + show.toStdString());
    std::lock_guard lock(mutex);
    rss.openAnswer = answer;
  });
  std::thread sampler([&] {
    while (running) {
      if (pid != 0) {
        const double mb = bench::residentMb(pid);
        std::lock_guard lock(mutex);
        rss.peak = std::max(rss.peak, mb);
      }
      std::this_thread::sleep_for(std::chrono::seconds(1));
    }
  });
  bench::runApp(
      app, data, script, blank, (seconds + 120) * 1000LL, [&](const QByteArray& line, qint64 id) {
        pid = id;
        if (line.contains("over its bound")) ++rss.overBound;
        if (line.contains("[log] rss blank")) {
          rss.none = bench::residentMb(id);
          blankUp = true;
        }
        if (line.contains("[log] rss round")) {
          std::lock_guard lock(mutex);
          rss.samples.emplace_back(bench::residentMb(id),
                                   double(folderBytes(data + "/wayback")) / 1e6);
          std::fprintf(stderr, "LAN-fed: %zu: RSS %.0f MB, store %.1f MB\n", rss.samples.size(),
                       rss.samples.back().first, rss.samples.back().second);
        }
      });
  running = false;
  caller.join();
  sampler.join();
  rss.served = feeds.served();
  return rss;
}

// The program the RSS cases start: this build's, or the one BRV_BENCH_APP
// names (an earlier commit's); empty, the case skipped, when it is not there.
QString benchProgram(benchmark::State& state) {
  const QString app = qEnvironmentVariableIsSet("BRV_BENCH_APP")
                          ? qEnvironmentVariable("BRV_BENCH_APP")
                          : QCoreApplication::applicationDirPath() + "/../brivane";
  if (QFileInfo(app).isExecutable()) return app;
  state.SkipWithError("build/brivane is needed");
  return {};
}

void BM_ProgramRss(benchmark::State& state) {
  const QString app = benchProgram(state);
  if (app.isEmpty()) return;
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
  std::printf(
      "program RSS with eight local CSV sources of %.1f MB (%.1f MB of cell text in all), "
      "reloading every 2 s: %.0f MB loaded, %.0f MB after 40 s of reloads; their files "
      "rewritten with new rows every 2 s, an operator rename every 2 s: %.0f / %.0f MB; with no "
      "source %.0f / %.0f MB; "
      "the rows take %.1fx and %.1fx their text (target: a few times; the program within "
      "1,500 MB)\n",
      fileMb, textMb, still.loaded, still.reloaded, changing.loaded, changing.reloaded, none.loaded,
      none.reloaded, (still.reloaded - none.reloaded) / textMb,
      (changing.reloaded - none.reloaded) / textMb);
}
BENCHMARK(BM_ProgramRss)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_ProgramRssLanFed(benchmark::State& state) {
  const QString app = benchProgram(state);
  if (app.isEmpty()) return;
  // BRV_BENCH_LAN_SECONDS: how long the operator acts beside the feeds.
  const int seconds = qEnvironmentVariableIsSet("BRV_BENCH_LAN_SECONDS")
                          ? std::max(30, qEnvironmentVariableIntValue("BRV_BENCH_LAN_SECONDS"))
                          : 180;
  QTemporaryDir dir;
  constexpr int kRows = 45000;
  LanRss lan;
  for (auto _ : state) lan = lanFedRss(app, QDir(dir.path()), 8, kRows, seconds);
  const double textMb = 8.0 * kRows * 10 * 15 / 1e6;
  std::printf(
      "program RSS with eight CSV sources of %.1f MB fed from 127.0.0.9 (new rows every second, "
      "reloading every second), the operator's saved show opened by a remote caller at 127.0.0.7 "
      "(\"%s\"), an operator rename every 2 s for %d s: %lld feeds served; RSS before the open "
      "%.0f MB, peak %.0f MB",
      double(csvText(0, kRows, 0).size()) / 1e6, lan.openAnswer.c_str(), seconds, lan.served,
      lan.none, lan.peak);
  for (std::size_t i = 0; i < lan.samples.size(); ++i)
    std::printf("%s%.0f MB (store %.1f MB)", i ? ", " : "; every 30 s: ", lan.samples[i].first,
                lan.samples[i].second);
  const double last = lan.samples.empty() ? -1 : lan.samples.back().first;
  std::printf(
      "; the rows take %.1fx their text at the end, %.1fx at the peak; %d \"over its bound\" log "
      "lines "
      "(target: a few times; the program within 1,500 MB)\n",
      (last - lan.none) / textMb, (lan.peak - lan.none) / textMb, lan.overBound);
}
BENCHMARK(BM_ProgramRssLanFed)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

int main(int argc, char** argv) { return brv::bench::runBenchmarks(argc, argv); }
