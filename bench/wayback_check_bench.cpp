// What the way back's store spends on checking what it trusts, on a 20 MB
// show (90 inputs, a 50,000-row rundown) kept as one state:
// - a state of the unchanged show kept again (every part held: the puts
//   and the commit only look at each part's file), beside the looks alone
//   (holds() of every part the state names: a stat each);
// - a store opened on the folder (every part listed and looked at against
//   the index), with the index and without it;
// - the background check: the bytes it hashes per second, and how long a
//   round of the whole store takes at the program's share per minute.
//
// Run by hand: ./build/bench/wayback_check_bench [--rounds N]
#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "app/credentials/credential_store.h"
#include "app/paths.h"
#include "app/wayback/show_parts.h"
#include "app/wayback/wayback_store.h"
#include "big_show.h"

namespace {

using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point at) {
  return std::chrono::duration<double, std::milli>(Clock::now() - at).count();
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  int rounds = 20;
  for (int i = 1; i + 1 < argc; ++i)
    if (std::strcmp(argv[i], "--rounds") == 0) rounds = std::max(1, std::atoi(argv[i + 1]));
  QTemporaryDir data;
  brv::Paths::setDataDirOverride(data.path());
  brv::CredentialStore::setChoice(brv::CredentialStore::Choice::FileOnly);
  const QString folder = data.path() + "/wayback";
  brv::ProductionState show = brv::test::twentyMegabyteShow();
  const QDateTime saved = QDateTime::currentDateTimeUtc();

  brv::WaybackShows shows;
  std::int64_t partBytes = 0;
  std::size_t parts = 0;
  {
    brv::WaybackStore store(folder);
    const auto keep = [&](const QString& name) {
      brv::WaybackShow taken = shows.take(show, brv::CredentialStore::get());
      QString why;
      if (!brv::keepWaybackShow(taken, store, name, saved, {{"afterOperatorAct", true}}, {}, &why))
        std::printf("not kept: %s\n", qPrintable(why));
    };
    const auto first = Clock::now();
    keep("20260501-100000-000");
    std::printf("first state (the whole show): %.2f ms\n", msSince(first));
    const brv::WaybackStore::State state = store.states().front();
    parts = state.parts.size();
    partBytes = store.bytes();

    std::vector<double> again, looks;
    for (int r = 0; r < rounds; ++r) {
      const auto at = Clock::now();
      keep(QString("20260501-100001-%1").arg(r, 3, 10, QChar('0')));
      again.push_back(msSince(at));
      const auto look = Clock::now();
      std::size_t held = 0;
      for (const std::string& p : state.parts) held += store.holds(p) ? 1 : 0;
      looks.push_back(msSince(look));
      if (held != parts) std::printf("only %zu of %zu parts held\n", held, parts);
    }
    std::printf("the unchanged show kept again (%zu parts): %.2f ms (max %.2f)\n", parts,
                median(again), *std::max_element(again.begin(), again.end()));
    std::printf("  of it, one look at every part (holds(), a stat each): %.3f ms (max %.3f)\n",
                median(looks), *std::max_element(looks.begin(), looks.end()));
  }

  for (const bool withIndex : {true, false}) {
    if (!withIndex) QFile::remove(folder + "/index");
    const auto at = Clock::now();
    brv::WaybackStore store(folder);
    const double openMs = msSince(at);
    std::printf("a store opened on the folder, %s: %.2f ms (%zu states)\n",
                withIndex ? "with its index" : "without an index", openMs, store.states().size());
    if (withIndex) continue;
    const auto hashed = Clock::now();
    const std::size_t damaged = store.checkParts(std::chrono::hours(1));
    const double ms = msSince(hashed);
    const double mbPerS = static_cast<double>(partBytes) / (1 << 20) / (ms / 1000);
    std::printf(
        "the background check, one round of %zu parts (%.1f MB): %.1f ms, %.0f MB/s, "
        "%zu damaged\n",
        parts, static_cast<double>(partBytes) / (1 << 20), ms, mbPerS, damaged);
    const double perMinuteMb =
        mbPerS * std::chrono::duration<double>(brv::kWaybackCheckPerMinute).count();
    std::printf(
        "  at %lld ms a minute: %.0f MB hashed a minute, a round of 256 MiB every "
        "%.1f min\n",
        static_cast<long long>(brv::kWaybackCheckPerMinute.count()), perMinuteMb,
        256.0 / perMinuteMb);
  }
  return 0;
}
