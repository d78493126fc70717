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
//   tables    a data source whose number of tables alternates (one, then
//             two), all rows new each round, and the same act and rename
//   inputs    an input nobody rewrites each round (a play list stepping
//             its clip, a clock), and the same act and rename
//   rows      a remote caller's one open of a show whose data source loads
//             from an address it chose, then each round about 200 KiB of
//             new rows loaded (a fifth of its share), the operator's rename
//             and another caller's rename, the opener sending nothing
//             more; then the other caller's import of 256 KiB and the
//             opener's open of the show again: whether each was refused,
//             and whose the store's bytes are
// Prints, for each, the store's bytes, the bytes written, the remote
// changes refused and the GUI thread's median CPU of a remote change.
// Then:
//   cell      the bytes a state brings when a reload changes one
//             280-character cell of a 20,000-row table
//   feed      --feed-rounds rounds (1,800 unless told: thirty minutes of
//             a feed reloading every second, scaled down to a 100 KB feed
//             and a 25.6 MiB bound, the same share of the bound a 1 MB feed
//             takes of 256 MiB): a reload, an operator's act, a remote
//             rename; the rename's wait for its checkpoint (as a door
//             waits), the manifests written again while it waited, the
//             writer's processor time a round and what of it went to the
//             round's checkpoint up to its commit (the rest gives way after
//             it), with the states the store holds, printed for the first
//             100 rounds and each tenth of them;
//             --feed-bound gives another bound in MiB (256 holds 10,000
//             states: --feed-rounds 10000 --feed-bound 256)
//   ./build/bench/wayback_bound_bench [--rounds N] [--feed-rounds N] [--feed-bound MiB]
#include <QCoreApplication>
#include <QDateTime>
#include <QEventLoop>
#include <QFile>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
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
#include "state/json_map.h"
#include "writer_cpu.h"

using namespace brv;
using nlohmann::json;

namespace {

constexpr std::int64_t kBound = std::int64_t{8} << 20;

struct Outcome {
  std::vector<double> ms;
  int refused = 0;
};

enum class Case { Value, Reloads, Floor, Opens, PlayList, Imports, Tables, Inputs, Rows };

// Whose the store's bytes are, in MiB.
void printWhose() {
  const WaybackAccounts a = waybackStore()->accounts({kOperatorsRecentStates, std::string()});
  std::printf(", the operator's %.1f MiB, nobody's %.1f MiB",
              double(a.operatorsBytes()) / (1 << 20), double(a.nobody) / (1 << 20));
  for (const auto& [caller, bytes] : a.callers)
    std::printf(", %s's %.1f MiB", caller.c_str(), double(bytes) / (1 << 20));
}

}  // namespace

int main(int argc, char** argv) {
  int rounds = 100;
  int feedRounds = 1800;
  double feedBoundMiB = 25.6;
  for (int i = 1; i + 1 < argc; ++i) {
    if (std::strcmp(argv[i], "--feed-bound") == 0)
      feedBoundMiB = std::max(1.0, std::atof(argv[++i]));
    if (std::strcmp(argv[i], "--rounds") == 0) rounds = std::max(1, std::atoi(argv[++i]));
    if (std::strcmp(argv[i], "--feed-rounds") == 0) feedRounds = std::max(10, std::atoi(argv[++i]));
  }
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
    const bool reloads = which == Case::Reloads || which == Case::Floor || which == Case::Tables ||
                         which == Case::Inputs;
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
    if (which == Case::Rows) {
      store.settings.web.remoteFolders = {shows.path().toStdString()};
      ProductionState show = store.production;
      show.dataSources[0] = test::rowsSource("feed", 10, 0);
      show.dataSources[0].url = "http://10.0.0.9/rows.csv";
      show.dataSources[0].addressBy = "10.0.0.9";
      const QString file = shows.path() + "/fed.brvp";
      QFile out(file);
      if (!out.open(QIODevice::WriteOnly) ||
          out.write(QByteArray::fromStdString(Presets::serialise(show))) < 0)
        std::fprintf(stderr, "the show %s could not be written\n", qPrintable(file));
      showFiles.push_back(file.toStdString());
    }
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
    // The opener's open, as a remote caller's call.
    const auto openAs = [&](const std::string& file) {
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
    };
    // The show's first state, with the rows, before the rounds.
    {
      const OperatorEdits byTheOperator;
      store.update([](ProductionState& p) { p.inputs[0].title = "OP"; }, true);
      waitForCheckpoints();
    }
    if (which == Case::Rows) openAs(showFiles.front());
    std::int64_t grewMost = 0;
    for (int round = 0; round < rounds; ++round) {
      const std::int64_t before = checkpointStoreBytes();
      if (reloads) {
        const UnattendedEdits nobody;
        store.update(
            [&](ProductionState& p) {
              if (which == Case::Inputs) {
                p.inputs[3].title = std::to_string(round) + std::string(std::size_t{1} << 20, 'c');
                return;
              }
              const bool two = which == Case::Tables && round % 2 == 1;
              p.dataSources[0] = test::rowsSource("feed", two ? 5000 : 10000, round + 1);
              if (two) {
                DataTable second = p.dataSources[0].tables[0];
                second.name = "Sheet2";
                for (auto& row : second.rows) row[0] += " b";
                p.dataSources[0].tables.push_back(std::move(second));
              }
            },
            true);
      }
      {
        const OperatorEdits byTheOperator;
        store.update([&](ProductionState& p) { p.inputs[0].title = "OP-" + std::to_string(round); },
                     true);
      }
      if (which == Case::Rows) {
        // The source loads what the opener's machine serves now.
        const UnattendedEdits nobody;
        store.update(
            [&](ProductionState& p) {
              if (!p.dataSources.empty())
                p.dataSources[0].tables =
                    test::rowsSource(p.dataSources[0].id, 2000, round + 1).tables;
            },
            true);
      }
      if (which == Case::Opens) {
        for (const std::string& file : showFiles) {
          openAs(file);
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
              p.inputs.push_back(defaultInput(
                  "Colour", 10 + round,
                  std::string(300000, char('a' + round % 26)) + std::to_string(round)));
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
    // The other caller's heavy change, and the opener's open again.
    bool otherRefused = false, reopenRefused = false;
    if (which == Case::Rows) {
      QCoreApplication::processEvents();
      const int before = imports.refused;
      remote(
          [&](ProductionState& p) {
            p.inputs.push_back(defaultInput("Colour", 20, std::string(256 << 10, 'h')));
          },
          imports);
      otherRefused = imports.refused > before;
      waitForCheckpoints();
      const int opensBefore = opens.refused;
      openAs(showFiles.front());
      reopenRefused = opens.refused > opensBefore;
      waitForCheckpoints();
    }
    keepOperatorsLatestStates(false);
    waitForCheckpoints();
    std::printf("%-8s %3d rounds: store %7.1f MiB (bound %lld MiB), written %8.1f MiB", name,
                rounds, double(checkpointStoreBytes()) / double(1 << 20),
                static_cast<long long>(kBound >> 20),
                double(checkpointStoreWritten()) / double(1 << 20));
    if (which == Case::Opens)
      std::printf(
          ", opens refused %d of %zu, GUI CPU median %6.2f ms, operator's states given up %d",
          opens.refused, opens.ms.size(), bench::median(opens.ms), WaybackGivenUp::get().count());
    else
      std::printf(", remote changes refused %d of %zu, GUI CPU median %6.2f ms", renames.refused,
                  renames.ms.size(), bench::median(renames.ms));
    if (belowFloor)
      std::printf(", imports refused %d of %zu, most a round grew %.1f KiB", imports.refused,
                  imports.ms.size(), double(grewMost) / 1024.0);
    if (which == Case::Rows)
      std::printf(", the other caller's 256 KiB import %s, the opener's open again %s",
                  otherRefused ? "refused" : "kept", reopenRefused ? "refused" : "kept");
    if (which == Case::Opens || which == Case::PlayList || which == Case::Rows) printWhose();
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
  runCase("tables", Case::Tables);
  runCase("inputs", Case::Inputs);
  runCase("rows", Case::Rows);

  // What a state brings when a reload changes one cell of a long table.
  {
    bench::phase("cell");
    QTemporaryDir dir;
    Paths::setDataDirOverride(dir.path());
    resetCheckpoints();
    store.production = ProductionState();
    store.production.inputs.push_back(defaultInput("Colour", 1, "Cam 1"));
    store.production.dataSources.push_back(test::rowsSource("feed", 20000, 0));
    std::vector<double> brought;
    for (int round = 0; round < 6; ++round) {
      const std::int64_t before = checkpointStoreWritten();
      {
        const UnattendedEdits nobody;
        store.update(
            [&](ProductionState& p) {
              p.dataSources[0].tables[0].rows[(round * 3331) % 20000][3] =
                  std::string(280, char('a' + round));
            },
            true);
      }
      {
        const OperatorEdits byTheOperator;
        store.update([&](ProductionState& p) { p.inputs[0].title = "OP-" + std::to_string(round); },
                     true);
      }
      Outcome ignored;
      remote([&](ProductionState& p) { p.dynamic.value[0] = std::to_string(round); }, ignored);
      waitForCheckpoints();
      if (round > 0) brought.push_back(double(checkpointStoreWritten() - before));
    }
    std::printf(
        "cell     a one-cell change of a 20,000-row table (%.1f MiB of rows): a state brings %.1f "
        "KiB (median of %zu)\n",
        double(dumpJson(json(store.production.dataSources[0].tables[0].rows), -1).size()) /
            double(1 << 20),
        bench::median(brought) / 1024.0, brought.size());
    resetCheckpoints();
  }

  // A remote rename's wait for its checkpoint through a long show of a
  // feed reloading every second.
  {
    bench::phase("feed");
    QTemporaryDir dir;
    Paths::setDataDirOverride(dir.path());
    resetCheckpoints();
    const auto kFeedBound = std::int64_t(feedBoundMiB * double(1 << 20));
    setCheckpointBytes(kFeedBound);
    store.production = ProductionState();
    for (int i = 1; i <= 4; ++i)
      store.production.inputs.push_back(defaultInput("Colour", i, "Cam " + std::to_string(i)));
    std::atomic<int> rewrites{0};
    std::string roundStart;
    std::mutex startLock;
    bool hooked = false;
    std::vector<double> waits;
    int rewrittenWhileWaiting = 0;
    std::atomic<bool> waiting{false};
    const int tenth = std::max(1, feedRounds / 10);
    double writerAtStart = bench::writerCpuMs();
    // The writer's processor time when it commits each round's checkpoint
    // (on its thread), and what the checkpoints took of it since the last
    // line: the rest is what gave way after them.
    std::atomic<double> writerAtCommit{0.0};
    double writerBefore = writerAtStart, checkpointsCpu = 0;
    int roundsSince = 0;
    for (int round = 0; round < feedRounds; ++round) {
      {
        const UnattendedEdits nobody;
        store.update(
            [&](ProductionState& p) {
              p.dataSources.assign(1, test::rowsSource("feed", 1000, round));
            },
            true);
      }
      {
        const OperatorEdits byTheOperator;
        store.update([&](ProductionState& p) { p.inputs[0].title = "OP-" + std::to_string(round); },
                     true);
      }
      if (!hooked) {
        // Manifests written again: those of states before this round.
        waybackStore()->setBeforeCommit([&](const json& manifest) {
          const auto record = manifest.find("record");
          const std::string time = record != manifest.end() && record->is_object()
                                       ? record->value("time", std::string())
                                       : std::string();
          std::lock_guard lock(startLock);
          if (time < roundStart && waiting) ++rewrites;
          if (time >= roundStart && waiting) writerAtCommit = threadCpuMs();
        });
        hooked = true;
      }
      {
        std::lock_guard lock(startLock);
        roundStart = QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs).toStdString();
      }
      rewrites = 0;
      waiting = true;
      const auto started = std::chrono::steady_clock::now();
      Outcome ignored;
      remote([&](ProductionState& p) { p.inputs[1].title = "R-" + std::to_string(round); },
             ignored);
      bool answered = false;
      whenCheckpointsWritten([&] { answered = true; }, std::chrono::seconds(120));
      while (!answered) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
      waits.push_back(
          std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started)
              .count());
      waiting = false;
      rewrittenWhileWaiting += rewrites;
      waitForCheckpoints();
      checkpointsCpu += writerAtCommit - writerBefore;
      writerBefore = bench::writerCpuMs();
      ++roundsSince;
      if ((round + 1) % tenth == 0 || round + 1 == 100) {
        std::vector<double> sorted = waits;
        std::sort(sorted.begin(), sorted.end());
        const double writerNow = bench::writerCpuMs();
        std::printf(
            "feed     rounds %4d-%4d: the rename waits %7.1f ms median, %7.1f ms p90, %7.1f ms "
            "most; manifests written again before its answer %d; the writer %6.1f ms CPU a "
            "round (%5.1f ms to its checkpoint's commit) at %5zu states; store %5.1f MiB (bound "
            "%.1f)\n",
            round + 2 - int(waits.size()), round + 1, bench::median(waits),
            sorted[sorted.size() * 9 / 10], sorted.back(), rewrittenWhileWaiting,
            (writerNow - writerAtStart) / roundsSince, checkpointsCpu / roundsSince,
            listCheckpoints().size(), double(checkpointStoreBytes()) / double(1 << 20),
            double(kFeedBound) / double(1 << 20));
        std::fflush(stdout);
        waits.clear();
        rewrittenWhileWaiting = 0;
        writerAtStart = writerNow;
        checkpointsCpu = 0;
        roundsSince = 0;
      }
    }
    waybackStore()->setBeforeCommit({});
    resetCheckpoints();
  }
  Presets::get().init();
  setRemoteEditing({});
  return 0;
}
