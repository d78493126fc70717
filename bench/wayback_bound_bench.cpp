// The way back's bound with a show whose record holds data sources' rows:
// the store's bytes after --rounds rounds (100 unless told) of each case,
// each in a store of its own with an 8 MiB bound:
//   value     an operator's rename, then a remote caller's dynamic value of
//             a few characters, beside a data source of about a MiB of rows
//   reloads   the data source reloading new rows each round (nobody's), the
//             operator's rename, then a remote caller's rename
//   floor     the same below the free-space floor: each round's remote
//             rename and a remote import of 300 KB, and how many of each
//             were refused
// Prints, for each, the store's bytes, the bytes written, the remote
// changes refused and the GUI thread's median CPU of a remote change.
//   ./build/bench/wayback_bound_bench [--rounds N]
#include <QCoreApplication>
#include <QTemporaryDir>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/call_turns.h"
#include "app/credentials/credential_store.h"
#include "app/edit_authors.h"
#include "app/paths.h"
#include "app/remote_disk_room.h"
#include "app/store.h"
#include "app/wayback/checkpoint.h"
#include "bench_main.h"
#include "big_show.h"
#include "state/api_refusal.h"
#include "state/defaults.h"

using namespace brv;

namespace {

constexpr std::int64_t kBound = std::int64_t{8} << 20;

struct Outcome {
  std::vector<double> ms;
  int refused = 0;
};

}  // namespace

int main(int argc, char** argv) {
  int rounds = 100;
  for (int i = 1; i + 1 < argc; ++i)
    if (std::strcmp(argv[i], "--rounds") == 0) rounds = std::max(1, std::atoi(argv[++i]));
  QCoreApplication app(argc, argv);
  qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& text) {
    if (type == QtCriticalMsg || type == QtFatalMsg) std::fprintf(stderr, "%s\n", qPrintable(text));
  });
  CredentialStore::setChoice(CredentialStore::Choice::FileOnly);
  Store& store = Store::get();
  store.setSettingsSaveDelayMs(60000);
  setRemoteEditing([] { return true; });

  const auto remote = [&](const std::function<void(ProductionState&)>& change, Outcome& out) {
    const RemoteEdits byACaller(CallOrigin::Tcp);
    const TurnsOf turns("10.0.0.5");
    const double started = threadCpuMs();
    try {
      store.update(change, true);
    } catch (const ApiRefusal&) {
      ++out.refused;
    }
    out.ms.push_back(threadCpuMs() - started);
  };
  const auto runCase = [&](const char* name, bool reloads, bool belowFloor) {
    bench::phase(name);
    QTemporaryDir dir;
    Paths::setDataDirOverride(dir.path());
    resetCheckpoints();
    setCheckpointBytes(kBound);
    keepOperatorsLatestStates(true);
    store.production = ProductionState();
    for (int i = 1; i <= 4; ++i)
      store.production.inputs.push_back(defaultInput("Colour", i, "Cam " + std::to_string(i)));
    store.production.dataSources.push_back(test::rowsSource("feed", 10000, 0));
    if (belowFloor) {
      store.settings.web.remoteFreeSpaceMB = 1024;
      setFreeSpaceProbe([](const QString&) { return std::int64_t(900'000'000); });
    }
    Outcome renames, imports;
    for (int round = 0; round < rounds; ++round) {
      if (reloads) {
        const UnattendedEdits nobody;
        store.update(
            [&](ProductionState& p) {
              p.dataSources[0] = test::rowsSource("feed", 10000, round + 1);
            },
            true);
      }
      {
        const OperatorEdits byTheOperator;
        store.update([&](ProductionState& p) { p.inputs[0].title = "OP-" + std::to_string(round); },
                     true);
      }
      if (!reloads && !belowFloor)
        remote([&](ProductionState& p) { p.dynamic.value[0] = "v" + std::to_string(1000 + round); },
               renames);
      else
        remote([&](ProductionState& p) { p.inputs[1].title = "R-" + std::to_string(round); },
               renames);
      if (belowFloor)
        remote(
            [&](ProductionState& p) {
              InputState in = defaultInput("Colour", 10 + round, std::string(300000, 'i'));
              p.inputs.push_back(std::move(in));
            },
            imports);
      waitForCheckpoints();
    }
    keepOperatorsLatestStates(false);
    waitForCheckpoints();
    std::printf(
        "%-8s %3d rounds: store %7.1f MiB (bound %lld MiB), written %8.1f MiB, remote changes "
        "refused %d of %zu, GUI CPU median %6.2f ms",
        name, rounds, double(checkpointStoreBytes()) / double(1 << 20),
        static_cast<long long>(kBound >> 20), double(checkpointStoreWritten()) / double(1 << 20),
        renames.refused, renames.ms.size(), bench::median(renames.ms));
    if (belowFloor) std::printf(", imports refused %d of %zu", imports.refused, imports.ms.size());
    std::printf("\n");
    if (belowFloor) {
      setFreeSpaceProbe({});
      store.settings.web.remoteFreeSpaceMB = WebSettings{}.remoteFreeSpaceMB;
    }
    resetCheckpoints();
  };
  runCase("value", false, false);
  runCase("reloads", true, false);
  runCase("floor", true, true);
  setRemoteEditing({});
  return 0;
}
