// The way back's account follows each state kept at the cost of what that
// state names: a show of a feed reloading, an operator's acts and a remote
// caller's changes counts every state once, whatever its length, and each
// count is what a whole count of the states gives (checked at every count).
// What it cannot follow (states given up) is counted whole once, on the
// thread that changed them; a state the giving way writes again is
// followed where it was.
#include <gtest/gtest.h>

#include <QDateTime>
#include <QTemporaryDir>
#include <algorithm>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "app/credentials/credential_store.h"
#include "app/paths.h"
#include "app/wayback/ledger.h"
#include "app/wayback/wayback_store.h"

using namespace brv;
using nlohmann::json;

namespace {

struct WaybackTallyTest : ::testing::Test {
  QTemporaryDir dir;
  QTemporaryDir data;
  std::uint64_t countsDiffering = 0;
  const QDateTime start = QDateTime::fromString("2026-05-01T10:00:00Z", Qt::ISODate);
  int n = 0;  // states kept so far

  void SetUp() override {
    Paths::setDataDirOverride(data.path());
    CredentialStore::setChoice(CredentialStore::Choice::FileOnly);
    WaybackStore::setCountsChecked(true);
    countsDiffering = WaybackStore::countsDiffering();
  }
  void TearDown() override {
    EXPECT_EQ(WaybackStore::countsDiffering(), countsDiffering)
        << "the account kept from change to change differs from a whole count (the log says how)";
  }

  QDateTime at(int state) const { return start.addSecs(state); }
  std::string timeOf(int state) const {
    return at(state).toString(Qt::ISODateWithMs).toStdString();
  }

  // A state of one show of three inputs: the operator's, the remote
  // caller's and a feed's, whose version is nobody's or loaded by a data
  // source the caller chose.
  struct Show {
    std::string record, op, theirs, feed;
    bool feedLoaded = false;
  };
  void keep(WaybackStore& store, const Show& show, bool afterAct, bool latest = false) {
    json manifest = {{"rest", show.record},
                     {"inputs", json::array({show.op, show.theirs, show.feed})},
                     {"labels", json::array({json::array({"op"}), json::array({"theirs"}),
                                             json::array({"feed"})})},
                     {"ext", json::object()},
                     {"show", "the show"},
                     {"record", {{"afterOperatorAct", afterAct}, {"time", timeOf(n)}}}};
    if (latest) manifest["record"]["latest"] = true;
    const std::vector<std::string> parts = WaybackStore::partsOf(manifest);
    std::map<std::string, WaybackCaller> brought = {{show.theirs, "10.0.0.5"}};
    brought[show.feed] = show.feedLoaded ? WaybackCaller("10.0.0.5") : kWaybackNobody;
    WaybackLedger::noteBrought(manifest, parts, brought);
    if (show.feedLoaded) WaybackLedger::noteLoaded(manifest, parts, {show.feed});
    const QString name =
        latest ? QStringLiteral("latest") : at(n).toString(QStringLiteral("yyyyMMdd-hhmmss-zzz"));
    QString why;
    ASSERT_TRUE(store.commit(name, manifest, &why)) << why.toStdString();
    ++n;
  }
  // The operator's recent states: the newest ten, and those of the last
  // thirty states' time.
  WaybackStore::Recent recent() const { return {10, timeOf(std::max(0, n - 30))}; }

  // A round of the show: the feed reloads, the operator acts, the remote
  // caller changes its input; now and then the operator's latest state.
  void round(WaybackStore& store, Show& show, int i) {
    // Parts put are kept while a writer is between them and its manifest.
    const WaybackStore::Writing writing(store);
    const auto version = [&](const char* what) {
      return store.put(QByteArray(2000, what[0]) + QByteArray::number(i) + what);
    };
    show.feed = version("feed");
    show.feedLoaded = i % 3 == 0;
    keep(store, show, false);
    show.op = version("op");
    keep(store, show, true);
    show.theirs = version("theirs");
    keep(store, show, false);
    if (i % 7 == 0) keep(store, show, true, true);
    (void)store.accounts(recent());
  }
};

TEST_F(WaybackTallyTest, EachStateKeptIsCountedAloneAndTheAccountIsAWholeCounts) {
  WaybackStore store(dir.path() + "/wayback");
  Show show;
  {
    const WaybackStore::Writing writing(store);
    show.record = store.put(QByteArray("{\"record\":1}"));
    show.op = show.theirs = show.feed = show.record;
    keep(store, show, true);
  }
  for (int i = 0; i < 150; ++i) round(store, show, i);
  EXPECT_EQ(store.wholeCounts(), 1u) << "the states were counted whole after the first";
  const WaybackAccounts accounts = store.accounts(recent());
  EXPECT_GT(accounts.nobodyGivable, 0) << "the feed's older versions give way";
  EXPECT_GT(accounts.callers.at("10.0.0.5"), 0);
  EXPECT_LT(accounts.keptForRemote, accounts.bytes) << "older states left the recent ones";

  // The giving way writes states again, runs of three states sharing a
  // version among them: each is followed where it was, none counted whole,
  // and the next state kept is counted alone too.
  const std::uint64_t before = store.wholeCounts();
  std::vector<QString> thinned;
  ASSERT_GT(store.giveUpNobodys(accounts.bytes - accounts.nobodyGivable / 2, &thinned), 2u);
  EXPECT_EQ(store.wholeCounts(), before);
  EXPECT_LT(store.accounts(recent()).nobodyGivable, accounts.nobodyGivable);
  round(store, show, 150);
  EXPECT_EQ(store.wholeCounts(), before);

  // States given up: counted whole as they go, then alone again.
  std::vector<WaybackStore::State> given;
  const WaybackStore::Recent now = recent();
  store.keepWithin(store.accounts(now).bytes / 2, &given, &now);
  ASSERT_FALSE(given.empty());
  const std::uint64_t afterGivingUp = store.wholeCounts();
  for (int i = 151; i < 160; ++i) round(store, show, i);
  EXPECT_EQ(store.wholeCounts(), afterGivingUp);

  // Another store of the folder counts what is on disk as this one does.
  const WaybackStore reopened(dir.path() + "/wayback");
  const WaybackAccounts mine = store.accounts(recent()), read = reopened.accounts(recent());
  EXPECT_EQ(read.bytes, mine.bytes);
  EXPECT_EQ(read.nobodyGivable, mine.nobodyGivable);
  EXPECT_EQ(read.callers, mine.callers);
}

// The plan lets the program's own writes go as it walks a long run of
// checkpoints; a state they keep meanwhile starts it again, and what it
// gives up is what a plan made after that state gives up.
TEST_F(WaybackTallyTest, ThePlanLetsWritesGoAsItWalksAndStartsAgainFromWhatTheyKept) {
  QTemporaryDir other;
  const auto build = [&](WaybackStore& store, Show& show) {
    n = 0;
    {
      const WaybackStore::Writing writing(store);
      show.record = store.put(QByteArray("{\"record\":1}"));
      show.op = show.theirs = show.feed = show.record;
      keep(store, show, true);
    }
    for (int i = 0; i < 150; ++i) round(store, show, i);
  };
  WaybackStore walked(dir.path() + "/wayback"), after(other.path() + "/wayback");
  Show walkedShow, afterShow;
  build(walked, walkedShow);
  build(after, afterShow);
  const int kept = n;
  ASSERT_GT(walked.states().size(), 300u) << "a walk longer than a slice";
  const std::int64_t bound =
      walked.accounts(recent()).bytes - walked.accounts(recent()).nobodyGivable / 2;

  // A round kept while the first plan walks, and the same round kept
  // before the other store plans.
  int calls = 0, callsBeforeWriting = -1;
  bool keeping = false;
  walked.setBeforeCommit([&](const json&) {
    if (!keeping && callsBeforeWriting < 0) callsBeforeWriting = calls;
  });
  std::vector<QString> walkedThinned, afterThinned;
  const std::size_t written = walked.giveUpNobodys(bound, &walkedThinned, [&] {
    if (calls++ == 0) {
      n = kept;
      keeping = true;
      round(walked, walkedShow, 150);
      keeping = false;
    }
  });
  walked.setBeforeCommit({});
  n = kept;
  round(after, afterShow, 150);
  EXPECT_EQ(after.giveUpNobodys(bound, &afterThinned), written);
  EXPECT_GT(callsBeforeWriting, 1) << "the walk let writes go before it planned again";
  EXPECT_GT(written, 2u);
  const auto names = [](const std::vector<QString>& states) {
    std::vector<std::string> out;
    for (const QString& s : states) out.push_back(s.toStdString());
    return out;
  };
  EXPECT_EQ(names(walkedThinned), names(afterThinned));
  EXPECT_EQ(walked.accounts(recent()).bytes, after.accounts(recent()).bytes);
}

}  // namespace
