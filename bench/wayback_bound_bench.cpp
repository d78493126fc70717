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
//   opens     the operator's rename, then a remote caller's open of one
//             show and the other, each with a data source that loads about
//             a MiB of new rows from the caller's machine after the open:
//             the opens refused, the operator's states given up, and whose
//             the store's bytes are
//   playlist  the operator's rename, a remote caller's rename of an input
//             of a quarter of a MiB, then nobody's writes of that input (a
//             play list restarting it, playback moving it): the caller's
//             renames refused and whose the store's bytes are
//   imports   below the free-space floor with no reloads: the operator's
//             rename (its latest state written), a remote import of 300 KB
//             of new bytes and a remote rename each round: the imports
//             refused and the most the store grew in a round
// Prints, for each, the store's bytes, the bytes written, the remote
// changes refused and the GUI thread's median CPU of a remote change.
//   ./build/bench/wayback_bound_bench [--rounds N]
#include <QCoreApplication>
#include <QFile>
#include <QScopeGuard>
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
#include "app/presets.h"
#include "app/remote_disk_room.h"
#include "app/store.h"
#include "app/wayback/checkpoint.h"
#include "app/wayback/given_up.h"
#include "app/wayback/ledger.h"
#include "app/wayback/show_makers.h"
#include "app/wayback/wayback_store.h"
#include "bench_main.h"
#include "big_show.h"
#include "state/api_refusal.h"
#include "state/defaults.h"
#include "state/function_call.h"

using namespace brv;

namespace {

constexpr std::int64_t kBound = std::int64_t{8} << 20;

struct Outcome {
  std::vector<double> ms;
  int refused = 0;
};

enum class Case { Value, Reloads, Floor, Opens, PlayList, Imports };

// Whose the store's bytes are, in MiB.
void printWhose() {
  const WaybackAccounts a = waybackStore()->accounts({kOperatorsRecentStates, std::string()});
  std::printf(", the operator's %.1f MiB, nobody's %.1f MiB", double(a.operatorsBytes()) / (1 << 20),
              double(a.nobody) / (1 << 20));
  for (const auto& [caller, bytes] : a.callers)
    std::printf(", %s's %.1f MiB", caller.c_str(), double(bytes) / (1 << 20));
}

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

  // Whether a remote caller's call runs now, for the presets' link as for
  // the store's edits.
  bool remoteCall = false;
  setRemoteEditing([&remoteCall] { return remoteCall; });
  const auto remote = [&](const std::function<void(ProductionState&)>& change, Outcome& out) {
    const RemoteEdits byACaller(CallOrigin::Tcp);
    const TurnsOf turns("10.0.0.5");
    remoteCall = true;
    const auto done = qScopeGuard([&remoteCall] { remoteCall = false; });
    const double started = threadCpuMs();
    try {
      store.update(change, true);
    } catch (const ApiRefusal&) {
      ++out.refused;
    }
    out.ms.push_back(threadCpuMs() - started);
  };
  // The presets' link for a remote caller's opens: its calls are remote
  // while `remoteCall` is set.
  Presets::EngineLink::Handler presets;
  {
    Presets::EngineLink link;
    link.addHandler = [&presets](Presets::EngineLink::Handler h) { presets = std::move(h); };
    link.tryExecute = [](const FunctionCall&, std::string*) { return true; };
    link.remoteCall = [&remoteCall] { return remoteCall; };
    link.callOrigin = [&remoteCall] { return remoteCall ? CallOrigin::Tcp : CallOrigin::Local; };
    Presets::get().init(link);
  }
  const auto runCase = [&](const char* name, Case which) {
    bench::phase(name);
    const bool reloads = which == Case::Reloads || which == Case::Floor;
    const bool belowFloor = which == Case::Floor || which == Case::Imports;
    QTemporaryDir dir;
    Paths::setDataDirOverride(dir.path());
    resetCheckpoints();
    setCheckpointBytes(kBound);
    keepOperatorsLatestStates(true);
    WaybackGivenUp::get().seen();
    store.production = ProductionState();
    for (int i = 1; i <= 4; ++i)
      store.production.inputs.push_back(defaultInput("Colour", i, "Cam " + std::to_string(i)));
    store.production.dataSources.push_back(test::rowsSource("feed", 10000, 0));
    // Who made which bytes is noted process-wide: each case starts afresh.
    forgetWaybackClaims();
    forgetWaybackShowMakers();
    if (which == Case::PlayList)
      store.production.inputs[2].filters = std::vector<std::string>{std::string(256 << 10, 'N')};
    // Two shows the operator saved, each reading a data source from the
    // caller's machine.
    QTemporaryDir shows;
    std::vector<std::string> showFiles;
    if (which == Case::Opens) {
      store.settings.web.remoteFolders = {shows.path().toStdString()};
      for (const char* id : {"a", "b"}) {
        ProductionState show;
        show.inputs.push_back(defaultInput("Colour", 1, "Cam 1"));
        DataSource feed = test::rowsSource(id, 10, 0);
        feed.url = "http://10.0.0.9/rows.csv";
        show.dataSources.push_back(std::move(feed));
        const QString file = shows.path() + "/" + id + ".brvp";
        QFile out(file);
        if (!out.open(QIODevice::WriteOnly) ||
            out.write(QByteArray::fromStdString(Presets::serialise(show))) < 0)
          std::fprintf(stderr, "the show %s could not be written\n", qPrintable(file));
        showFiles.push_back(file.toStdString());
      }
    }
    if (belowFloor) {
      store.settings.web.remoteFreeSpaceMB = 1024;
      setFreeSpaceProbe([](const QString&) { return std::int64_t(900'000'000); });
    }
    Outcome renames, imports, opens;
    // The show's first state, with the rows, before the rounds.
    {
      const OperatorEdits byTheOperator;
      store.update([](ProductionState& p) { p.inputs[0].title = "OP"; }, true);
      waitForCheckpoints();
    }
    std::int64_t grewMost = 0;
    for (int round = 0; round < rounds; ++round) {
      const std::int64_t before = checkpointStoreBytes();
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
      if (which == Case::Opens) {
        for (const std::string& file : showFiles) {
          {
            const RemoteEdits byACaller(CallOrigin::Tcp);
            const TurnsOf turns("10.0.0.9");
            remoteCall = true;
            const double started = threadCpuMs();
            try {
              presets("OpenPreset", makeCall("OpenPreset", "", file));
            } catch (const ApiRefusal&) {
              ++opens.refused;
            }
            opens.ms.push_back(threadCpuMs() - started);
            remoteCall = false;
          }
          // The show on air loads what the caller's machine serves now.
          const UnattendedEdits nobody;
          store.update(
              [&](ProductionState& p) {
                if (!p.dataSources.empty())
                  p.dataSources[0].tables =
                      test::rowsSource(p.dataSources[0].id, 10000, round + 1).tables;
              },
              true);
          waitForCheckpoints();
        }
      } else if (which == Case::Value) {
        remote([&](ProductionState& p) { p.dynamic.value[0] = "v" + std::to_string(1000 + round); },
               renames);
      } else if (which == Case::PlayList) {
        remote([&](ProductionState& p) { p.inputs[2].title = "R-" + std::to_string(round); },
               renames);
        // The list restarts the input and it plays on: nobody's writes.
        const UnattendedEdits nobody;
        store.updateInput(
            store.production.inputs[2].key, [](InputState& in) { in.position = 0; }, false);
        store.updateInput(
            store.production.inputs[2].key,
            [&](InputState& in) { in.position = 40.0 * (round + 1); }, false);
      } else if (which == Case::Imports) {
        // The operator's latest state written first: the checkpoint before
        // the caller's change then needs no part the store lacks.
        waitForCheckpoints();
        remote(
            [&](ProductionState& p) {
              p.inputs.push_back(defaultInput("Colour", 10 + round,
                                              std::string(300000, char('a' + round % 26)) +
                                                  std::to_string(round)));
            },
            imports);
        remote([&](ProductionState& p) { p.inputs[1].title = "R-" + std::to_string(round); },
               renames);
      } else {
        remote([&](ProductionState& p) { p.inputs[1].title = "R-" + std::to_string(round); },
               renames);
      }
      if (which == Case::Floor)
        remote(
            [&](ProductionState& p) {
              InputState in = defaultInput("Colour", 10 + round, std::string(300000, 'i'));
              p.inputs.push_back(std::move(in));
            },
            imports);
      waitForCheckpoints();
      grewMost = std::max(grewMost, checkpointStoreBytes() - before);
    }
    keepOperatorsLatestStates(false);
    waitForCheckpoints();
    std::printf("%-8s %3d rounds: store %7.1f MiB (bound %lld MiB), written %8.1f MiB", name,
                rounds, double(checkpointStoreBytes()) / double(1 << 20),
                static_cast<long long>(kBound >> 20),
                double(checkpointStoreWritten()) / double(1 << 20));
    if (which == Case::Opens)
      std::printf(", opens refused %d of %zu, GUI CPU median %6.2f ms, operator's states given up %d",
                  opens.refused, opens.ms.size(), bench::median(opens.ms),
                  WaybackGivenUp::get().count());
    else
      std::printf(", remote changes refused %d of %zu, GUI CPU median %6.2f ms", renames.refused,
                  renames.ms.size(), bench::median(renames.ms));
    if (belowFloor)
      std::printf(", imports refused %d of %zu, most a round grew %.1f KiB", imports.refused,
                  imports.ms.size(), double(grewMost) / 1024.0);
    if (which == Case::Opens || which == Case::PlayList) printWhose();
    std::printf("\n");
    if (belowFloor) {
      setFreeSpaceProbe({});
      store.settings.web.remoteFreeSpaceMB = WebSettings{}.remoteFreeSpaceMB;
    }
    store.settings.web.remoteFolders = WebSettings{}.remoteFolders;
    resetCheckpoints();
  };
  runCase("value", Case::Value);
  runCase("reloads", Case::Reloads);
  runCase("floor", Case::Floor);
  runCase("opens", Case::Opens);
  runCase("playlist", Case::PlayList);
  runCase("imports", Case::Imports);
  Presets::get().init();
  setRemoteEditing({});
  return 0;
}
