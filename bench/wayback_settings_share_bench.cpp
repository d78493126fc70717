// What a remote caller's change of the settings costs the GUI thread once
// its share of the way back's bound is full, beside the same change from a
// caller with room. The settings hold the operator's macros of
// --settings-mib MiB; the caller fills its 2 MiB share (of a 16 MiB bound)
// with a long macro item of 1 MiB rewritten after each operator act. Then,
// each after an operator act as a controller's changes come: light changes
// (a value of a few bytes) from that caller and from another, and heavy
// ones (its item rewritten) from that caller, which are refused; then that
// caller's light changes one after another with no act between them.
// Prints the median GUI thread CPU of each kind and how many were refused.
//   ./build/bench/wayback_settings_share_bench [--changes N] [--settings-mib N]
#include <QCoreApplication>
#include <QTemporaryDir>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "app/call_turns.h"
#include "app/credentials/credential_store.h"
#include "app/edit_authors.h"
#include "app/paths.h"
#include "app/store.h"
#include "app/wayback/checkpoint.h"
#include "bench_main.h"
#include "state/api_refusal.h"
#include "state/defaults.h"

using namespace brv;
using nlohmann::json;

namespace {

struct Kind {
  std::vector<double> ms;
  int refused = 0;
};

json longItem(const std::string& id, int round, std::size_t bytes) {
  return json{{"id", id}, {"text", std::to_string(round) + std::string(bytes, 'r')}};
}

}  // namespace

int main(int argc, char** argv) {
  int changes = 100, settingsMib = 8;
  for (int i = 1; i + 1 < argc; ++i) {
    if (std::strcmp(argv[i], "--changes") == 0) changes = std::max(1, std::atoi(argv[++i]));
    if (std::strcmp(argv[i], "--settings-mib") == 0) settingsMib = std::atoi(argv[++i]);
  }
  QCoreApplication app(argc, argv);
  qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& text) {
    if (type == QtCriticalMsg || type == QtFatalMsg) std::fprintf(stderr, "%s\n", qPrintable(text));
  });
  QTemporaryDir dir;
  Paths::setDataDirOverride(dir.path());
  CredentialStore::setChoice(CredentialStore::Choice::FileOnly);
  resetCheckpoints();
  Store& store = Store::get();
  store.setSettingsSaveDelayMs(60000);
  for (int i = 1; i <= 4; ++i)
    store.production.inputs.push_back(defaultInput("Colour", i, "Cam " + std::to_string(i)));
  keepOperatorsLatestStates(true);
  setRemoteEditing([] { return true; });
  setCheckpointBytes(std::int64_t{16} << 20);

  int acts = 0;
  const auto act = [&] {
    const OperatorEdits byTheOperator;
    store.update([&](ProductionState& p) { p.inputs[0].title = "OP-" + std::to_string(acts++); },
                 true);
  };
  // The caller's change; the GUI thread's CPU it took, and whether it was
  // refused.
  const auto asCaller = [&](const char* caller, const std::function<void(AppSettings&)>& change,
                            Kind& kind) {
    const RemoteEdits byACaller(CallOrigin::Tcp);
    const TurnsOf turns(caller);
    const double started = threadCpuMs();
    try {
      store.updateSettings(change);
    } catch (const ApiRefusal&) {
      ++kind.refused;
    }
    kind.ms.push_back(threadCpuMs() - started);
  };

  bench::phase("the operator's macros and the caller's share");
  {
    const OperatorEdits byTheOperator;
    store.updateSettings([&](AppSettings& st) {
      st.ext["macros"]["operators"] = json::array();
      for (int i = 0; i < settingsMib; ++i)
        st.ext["macros"]["operators"].push_back(longItem("op" + std::to_string(i), 0, 1 << 20));
    });
  }
  Kind filling;
  for (int round = 0; round < 12 && filling.refused == 0; ++round) {
    act();
    asCaller(
        "10.0.0.2",
        [&](AppSettings& st) {
          st.ext["macros"]["macros"] = json::array({longItem("ra", round, 1 << 20)});
        },
        filling);
    waitForCheckpoints();
  }
  if (filling.refused == 0) {
    std::printf("the caller's share never filled\n");
    return 1;
  }

  bench::phase("light and heavy changes");
  Kind light, other, heavy;
  for (int i = 0; i < changes; ++i) {
    act();
    asCaller(
        "10.0.0.2", [&](AppSettings& st) { st.ext["notes"]["a"] = i; }, light);
    asCaller(
        "10.0.0.3", [&](AppSettings& st) { st.ext["notes"]["b"] = i; }, other);
    if (i % 5 == 0)
      asCaller(
          "10.0.0.2",
          [&](AppSettings& st) {
            st.ext["macros"]["macros"] = json::array({longItem("ra", 100 + i, 1 << 20)});
          },
          heavy);
    waitForCheckpoints();
  }
  // One after another, with no act between them: the changes a
  // controller makes in a row.
  Kind inARow;
  act();
  for (int i = 0; i < changes; ++i)
    asCaller(
        "10.0.0.2", [&](AppSettings& st) { st.ext["notes"]["a"] = -i; }, inARow);
  waitForCheckpoints();
  const auto line = [](const char* what, const Kind& kind) {
    std::printf("%-44s %4zu changes, GUI CPU median %7.2f ms, %d refused\n", what, kind.ms.size(),
                bench::median(kind.ms), kind.refused);
  };
  std::printf("settings with %d MiB of the operator's macros, bound 16 MiB (shares of 2 MiB)\n",
              settingsMib);
  line("light, from the caller whose share is full", light);
  line("light, from a caller with room", other);
  line("heavy (1 MiB item), from the full caller", heavy);
  line("light, from the full caller, in a row", inARow);
  keepOperatorsLatestStates(false);
  waitForCheckpoints();
  setRemoteEditing({});
  return 0;
}
