// Verifying an update package of 200 MB as the update window does: the
// download from a loopback server with its SHA-256 counted as the bytes
// arrive, then the size, hash and signature checks, all on the main
// thread's event loop. Against it, `sha256sum` of the same file in the same
// run (target: at most 1.5 times its time). Meanwhile a 1 ms timer on the
// main thread records the longest stall (target: under one 60 fps frame
// period, 16.7 ms); the time of starting the request is shown apart.
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>

#include "../tests/updater/loopback_server.h"
#include "app/paths.h"
#include "../tests/updater/package_signing.h"
#include "bench_main.h"
#include "updater/update/package_download.h"

namespace {

constexpr qint64 kPackageBytes = 200ll * 1024 * 1024;
const QString kName = "Brivane-1.0.40-linux-x64.tar.gz";

QString makePackage(const QString& dir) {
  const QString path = dir + "/" + kName;
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly)) return {};
  QByteArray chunk(4 << 20, Qt::Uninitialized);
  for (qint64 written = 0; written < kPackageBytes; written += chunk.size()) {
    QRandomGenerator::global()->fillRange(reinterpret_cast<quint32*>(chunk.data()),
                                          chunk.size() / 4);
    file.write(chunk);
  }
  return path;
}

QString sha256sumOf(const QString& path, double* seconds) {
  QElapsedTimer clock;
  clock.start();
  QProcess p;
  p.start("sha256sum", {path});
  p.waitForFinished(-1);
  *seconds = clock.nsecsElapsed() / 1e9;
  return QString::fromLatin1(p.readAllStandardOutput()).section(' ', 0, 0);
}

// The longest gap between the ticks of a 1 ms timer over `ms` of an idle
// event loop: what the machine's own scheduling costs, for comparison.
double idleLongestStallMs(int ms) {
  QEventLoop loop;
  QElapsedTimer sinceTick;
  double longest = 0;
  QTimer ticker;
  ticker.setTimerType(Qt::PreciseTimer);
  ticker.setInterval(1);
  QObject::connect(&ticker, &QTimer::timeout, [&] {
    longest = std::max(longest, sinceTick.nsecsElapsed() / 1e6);
    sinceTick.restart();
  });
  QTimer::singleShot(ms, &loop, &QEventLoop::quit);
  sinceTick.start();
  ticker.start();
  loop.exec();
  return longest;
}

void BM_VerifyPackage200MB(benchmark::State& state) {
  QTemporaryDir dir;
  const QString path = makePackage(dir.path());
  double sumSeconds = 0;
  const QString hex = sha256sumOf(path, &sumSeconds);  // warms the page cache too
  sha256sumOf(path, &sumSeconds);

  brv::test::LoopbackServer server;
  server.http.Get("/pkg", [path](const httplib::Request&, httplib::Response& res) {
    auto file = std::make_shared<QFile>(path);
    file->open(QIODevice::ReadOnly);
    res.set_content_provider(
        static_cast<size_t>(file->size()), "application/gzip",
        [file](size_t offset, size_t length, httplib::DataSink& sink) {
          file->seek(static_cast<qint64>(offset));
          const QByteArray bytes = file->read(static_cast<qint64>(std::min<size_t>(length, 1 << 20)));
          sink.write(bytes.constData(), static_cast<size_t>(bytes.size()));
          return true;
        });
  });
  server.start();

  brv::updater::Release release;
  release.fromLoopback = true;
  release.file = brv::test::signedEntryFor(
      hex, kPackageBytes, kName, server.base() + "/pkg",
      brv::Paths::resources() + "/../tests/updater/data/update-test-key.pem");

  double verifySeconds = 0, longestStallMs = 0, startMs = 0;
  int longStalls = 0;
  bool good = false;
  for (auto _ : state) {
    const QString folder = dir.path() + "/updates";
    brv::updater::PackageDownload download(release, folder, 30000);
    QEventLoop loop;
    QObject::connect(&download, &brv::updater::PackageDownload::done,
                     [&](bool ok, const QString& message) {
                       good = ok;
                       if (!ok) state.SkipWithError(message.toUtf8().constData());
                       loop.quit();
                     });
    QElapsedTimer sinceTick;
    QTimer ticker;
    ticker.setTimerType(Qt::PreciseTimer);
    ticker.setInterval(1);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
      const double gap = sinceTick.nsecsElapsed() / 1e6;
      longestStallMs = std::max(longestStallMs, gap);
      if (gap >= 1000.0 / 60) ++longStalls;
      sinceTick.restart();
    });
    QElapsedTimer clock;
    clock.start();
    QString error;
    if (!download.start(&error)) {
      state.SkipWithError(error.toUtf8().constData());
      break;
    }
    startMs = clock.nsecsElapsed() / 1e6;
    sinceTick.start();
    ticker.start();
    loop.exec();
    verifySeconds = clock.nsecsElapsed() / 1e9;
    ticker.stop();
    QFile::remove(download.finalPath());
  }
  server.stop();
  const double idleStallMs = idleLongestStallMs(static_cast<int>(verifySeconds * 1000) + 1);
  state.counters["idle_max_stall_ms"] = idleStallMs;
  state.counters["verify_s"] = verifySeconds;
  state.counters["sha256sum_s"] = sumSeconds;
  state.counters["ratio"] = sumSeconds > 0 ? verifySeconds / sumSeconds : 0;
  state.counters["max_stall_ms"] = longestStallMs;
  state.counters["stalls_over_frame"] = longStalls;
  state.counters["start_ms"] = startMs;
  state.counters["verified"] = good ? 1 : 0;
  std::printf("200 MB package: download+verify %.2f s, sha256sum %.2f s, ratio %.2f (target <= "
              "1.5); longest main-thread stall %.1f ms (target < 16.7), %d stalls of a frame "
              "or more; starting the request %.1f ms; an idle loop's longest stall meanwhile "
              "%.1f ms\n",
              verifySeconds, sumSeconds, sumSeconds > 0 ? verifySeconds / sumSeconds : 0,
              longestStallMs, longStalls, startMs, idleStallMs);
}
BENCHMARK(BM_VerifyPackage200MB)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) { return brv::bench::runBenchmarks(argc, argv); }
