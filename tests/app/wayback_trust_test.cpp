// The way back's store checks what it trusts: a part that every state
// names, damaged, cut short or deleted on disk, is written again by the
// next state that names it, so every new state reads whole (and the old
// ones with it); a state naming a part the store cannot vouch for is not
// committed; a store opened on the folder lists the damaged states and
// what of them is missing; what a stop left is removed at the program's
// open of its store.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <utime.h>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QStringList>
#include <QTemporaryDir>
#include <atomic>
#include <cerrno>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <utility>

#include "app/credentials/credential_store.h"
#include "app/paths.h"
#include "app/store.h"
#include "app/wayback/checkpoint.h"
#include "app/wayback/held_parts.h"
#include "app/wayback/show_parts.h"
#include "app/wayback/wayback_store.h"
#include "app/wayback/wayback_store_files.h"
#include "held_checkpoints.h"
#include "quiet_autosave.h"
#include "state/json_map.h"
#include "state/json_reader.h"
#include "test_support.h"

using namespace brv;
using nlohmann::json;

namespace {

struct WaybackTrust : ::testing::Test {
  // The tests count the store's commits and the log's kept states: no Last
  // Preset is kept among them.
  const test::QuietAutosave quiet;
  QTemporaryDir data;
  QDateTime saved = QDateTime::fromString("2026-05-01T10:00:00Z", Qt::ISODate);

  void SetUp() override {
    Paths::setDataDirOverride(data.path());
    CredentialStore::setChoice(CredentialStore::Choice::FileOnly);
    // The settings are the process's own: an item an earlier test left long
    // enough to be a part of its own would stand before the inputs' parts.
    Store::get().settings = AppSettings();
  }

  static ProductionState show() {
    ProductionState p;
    for (int i = 0; i < 6; ++i) {
      InputState in;
      in.key = "in-" + std::to_string(i);
      in.title = "Input " + std::to_string(i);
      in.type = "Colour";
      p.inputs.push_back(std::move(in));
    }
    json segments = json::array();
    for (int i = 0; i < 400; ++i) segments.push_back({{"id", "row-" + std::to_string(i)}});
    p.ext.write("rundown") = {{"title", "The show"}, {"segments", std::move(segments)}};
    return p;
  }

  // Keeps the show as the state `name`, as the writer keeps one: the parts
  // it holds in memory put (those the store holds passed over), then the
  // manifest committed.
  bool keep(WaybackStore& store, WaybackShows& shows, ProductionState& production,
            const QString& name, QString* why = nullptr) {
    WaybackShow parts = shows.take(production, CredentialStore::get());
    QString reason;
    const bool ok = keepWaybackShow(parts, store, name, saved, {{"afterOperatorAct", true}}, {},
                                    why ? why : &reason);
    saved = saved.addSecs(1);
    return ok;
  }

  static QString partPath(const QString& folder, const std::string& hash) {
    const QString h = QString::fromStdString(hash);
    return folder + "/parts/" + h.left(2) + "/" + h;
  }
  // The program keeps a checkpoint of the show on air: the operator adds
  // the input `title`, then a remote caller takes it away.
  static void keepACheckpoint(const std::string& title) {
    test::HeldCheckpoints::operatorAdds(title);
    test::HeldCheckpoints::remoteTakesAway(title);
    waitForCheckpoints();
    test::processPending();
  }
  // The part of the first input: every state of these shows names it.
  static std::string firstInputsPart(const WaybackStore::State& s) {
    return s.parts.at(1 + (s.settings ? 1 : 0));
  }
};

// The file's modification time set to `ns` since the epoch.
void setMtime(const QString& path, std::int64_t ns) {
  const timespec times[2] = {{0, UTIME_OMIT}, {ns / 1'000'000'000, ns % 1'000'000'000}};
  ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0), 0);
}

std::int64_t mtimeOf(const QString& path) { return diskStampOf(path).value().mtimeNs; }

struct Harm {
  const char* name;
  std::function<void(const QString& part)> harm;
  const char* seen;  // what a store opened afterwards says of the part
};

const Harm kHarms[] = {
    {"deleted", [](const QString& part) { QFile::remove(part); }, "input 1 is missing"},
    {"cut short",
     [](const QString& part) {
       const std::int64_t was = mtimeOf(part);
       QFile::resize(part, QFileInfo(part).size() / 2);
       setMtime(part, was);  // the size alone tells
     },
     "input 1 changed on disk"},
    {"one byte changed",
     [](const QString& part) {
       const std::int64_t was = mtimeOf(part);
       QByteArray bytes = test::readFile(part);
       bytes[bytes.size() / 2] = bytes[bytes.size() / 2] == 'x' ? 'y' : 'x';
       test::writeFile(part, bytes);
       setMtime(part, was + 1'000'000'000);
     },
     "input 1 changed on disk"},
    {"one byte changed, size and time kept",
     [](const QString& part) {
       const std::int64_t was = mtimeOf(part);
       QByteArray bytes = test::readFile(part);
       bytes[bytes.size() / 2] = bytes[bytes.size() / 2] == 'x' ? 'y' : 'x';
       test::writeFile(part, bytes);
       setMtime(part, was);
     },
     "input 1 changed on disk"},
};

}  // namespace

TEST_F(WaybackTrust, APartEveryStateNamesDamagedWhileRunningIsWrittenAgainByTheNextState) {
  for (const Harm& c : kHarms) {
    SCOPED_TRACE(c.name);
    QTemporaryDir own;
    WaybackStore store(own.path());
    WaybackShows shows;
    ProductionState production = show();
    ASSERT_TRUE(keep(store, shows, production, "20260501-100000-000"));
    production.inputs[3].title = "renamed once";
    ASSERT_TRUE(keep(store, shows, production, "20260501-100001-000"));
    const std::string part = firstInputsPart(store.states()[0]);
    ASSERT_EQ(part, firstInputsPart(store.states()[1]));
    const QString file = partPath(own.path(), part);
    c.harm(file);
    // Found at once, also a change that put the size and time back: the
    // change time it moved tells; no commit trusts the part meanwhile.
    EXPECT_FALSE(store.holds(part));
    EXPECT_FALSE(store.read("20260501-100000-000"));

    // A manifest naming the part, committed without putting it, is not
    // kept: the store cannot vouch for it.
    {
      json manifest;
      ASSERT_TRUE(readJson(
          test::readFile(own.path() + "/states/20260501-100001-000.json").toStdString(), manifest));
      QString why;
      EXPECT_FALSE(store.commit("20260501-100001-500", manifest, &why));
      EXPECT_FALSE(why.isEmpty());
      EXPECT_FALSE(QFile::exists(own.path() + "/states/20260501-100001-500.json"));
      EXPECT_FALSE(store.state("20260501-100001-500"));
    }

    // New states of the show in memory: each reads whole, and the part is
    // written again, so the older states read whole again too.
    for (int k = 2; k < 5; ++k) {
      production.inputs[3].title = "renamed " + std::to_string(k);
      const QString name = "20260501-10000" + QString::number(k) + "-000";
      QString why;
      ASSERT_TRUE(keep(store, shows, production, name, &why)) << why.toStdString();
      const std::optional<json> back = store.read(name);
      ASSERT_TRUE(back) << name.toStdString();
      EXPECT_EQ((*back)["state"]["inputs"][3]["title"], "renamed " + std::to_string(k));
    }
    EXPECT_TRUE(store.holds(part));
    EXPECT_TRUE(fileHashIs(file, part));
    for (const WaybackStore::State& s : store.states()) {
      EXPECT_TRUE(s.damaged.empty()) << s.name.toStdString();
      EXPECT_TRUE(store.read(s.name)) << s.name.toStdString();
    }
    // And so does a store opened on the folder afterwards.
    WaybackStore reopened(own.path());
    for (const WaybackStore::State& s : reopened.states())
      EXPECT_TRUE(reopened.read(s.name)) << s.name.toStdString();
  }
}

// The check in the background finds a change that kept the size and the
// time by itself, and ends with its store.
TEST_F(WaybackTrust, TheBackgroundCheckFindsAChangeThatKeptSizeAndTime) {
  QTemporaryDir own;
  auto store = std::make_unique<WaybackStore>(own.path());
  WaybackShows shows;
  ProductionState production = show();
  ASSERT_TRUE(keep(*store, shows, production, "20260501-100000-000"));
  kHarms[3].harm(partPath(own.path(), firstInputsPart(store->states()[0])));
  store->checkInBackground(std::chrono::milliseconds(10), std::chrono::milliseconds(50));
  EXPECT_TRUE(
      test::waitFor([&] { return !store->state("20260501-100000-000")->damaged.empty(); }, 60000));
  EXPECT_EQ(store->state("20260501-100000-000")->damaged,
            std::vector<std::string>{"input 1 changed on disk"});
  store.reset();
}

TEST_F(WaybackTrust, AStoreOpenedOnADamagedFolderListsTheDamagedStatesAndWhatIsMissing) {
  for (const Harm& c : kHarms) {
    SCOPED_TRACE(c.name);
    QTemporaryDir own;
    std::string part, onlyTheFirst;
    {
      WaybackStore store(own.path());
      WaybackShows shows;
      ProductionState production = show();
      ASSERT_TRUE(keep(store, shows, production, "20260501-100000-000"));
      production.inputs[3].title = "renamed";
      ASSERT_TRUE(keep(store, shows, production, "20260501-100001-000"));
      part = firstInputsPart(store.states()[0]);
      onlyTheFirst = store.states()[0].parts.at(4);  // input 4, renamed in the second
    }
    c.harm(partPath(own.path(), part));
    // Between runs: a part only the first state names is lost too.
    QFile::remove(partPath(own.path(), onlyTheFirst));

    // The open looks at presence and size; the background check's first
    // round hashes the rest.
    WaybackStore store(own.path());
    store.checkParts(std::chrono::hours(1));
    const std::vector<WaybackStore::State> states = store.states();
    ASSERT_EQ(states.size(), 2u);
    EXPECT_EQ(states[0].damaged, (std::vector<std::string>{c.seen, "input 4 is missing"}));
    EXPECT_EQ(states[1].damaged, std::vector<std::string>{c.seen});
    EXPECT_EQ(store.state("20260501-100001-000")->damaged, std::vector<std::string>{c.seen});
    for (const WaybackStore::State& s : states) EXPECT_FALSE(store.read(s.name));
  }
}

TEST_F(WaybackTrust, TheProgramsOpenRemovesWhatAStopLeft) {
  QTemporaryDir own;
  {
    WaybackStore store(own.path());
    WaybackShows shows;
    ProductionState production = show();
    ASSERT_TRUE(keep(store, shows, production, "20260501-100000-000"));
  }
  // A name reserved for a checkpoint the stop cut short, a manifest that
  // does not read, and a part of a write that never reached its manifest.
  const QString states = own.path() + "/states/";
  ASSERT_TRUE(test::writeFile(states + "20260501-100001-000.json", ""));
  ASSERT_TRUE(test::writeFile(states + "20260501-100002-000.json", "{\"form"));
  const std::string stray(64, 'a');
  ASSERT_TRUE(test::writeFile(partPath(own.path(), stray), "\"never named\""));

  // A store opened to read changes nothing.
  {
    WaybackStore reader(own.path());
    EXPECT_EQ(reader.states().size(), 1u);
  }
  EXPECT_TRUE(QFile::exists(states + "20260501-100001-000.json"));
  EXPECT_TRUE(QFile::exists(partPath(own.path(), stray)));

  WaybackStore store(own.path());
  store.tidy();
  EXPECT_EQ(QDir(states).entryList(QDir::Files), QStringList{"20260501-100000-000.json"});
  EXPECT_FALSE(QFile::exists(partPath(own.path(), stray)));
  EXPECT_TRUE(store.read("20260501-100000-000"));
  EXPECT_EQ(store.unnamedBytes(), 0);
}

// The index of what was written is only a guide: lost, or with a torn
// line, it costs a hash of the parts, never a state.
TEST_F(WaybackTrust, ALostOrTornIndexCostsAHashNotAState) {
  QTemporaryDir own;
  {
    WaybackStore store(own.path());
    WaybackShows shows;
    ProductionState production = show();
    ASSERT_TRUE(keep(store, shows, production, "20260501-100000-000"));
  }
  for (const QByteArray& index : {QByteArray(), QByteArray("0123 torn"), QByteArray("\n\n\n")}) {
    ASSERT_TRUE(test::writeFile(own.path() + "/index", index));
    WaybackStore store(own.path());
    EXPECT_TRUE(store.states()[0].damaged.empty());
    EXPECT_EQ(store.checkParts(std::chrono::hours(1)), 0u);
    EXPECT_TRUE(store.read("20260501-100000-000"));
  }
}

// An index an earlier build wrote keeps no change times: its stamps still
// vouch for the parts, and a change in place after the open, size and time
// put back, is not trusted.
TEST_F(WaybackTrust, AnEarlierBuildsIndexVouchesAndAChangeInPlaceIsStillFound) {
  QTemporaryDir own;
  {
    WaybackStore store(own.path());
    WaybackShows shows;
    ProductionState production = show();
    ASSERT_TRUE(keep(store, shows, production, "20260501-100000-000"));
  }
  QByteArray earlier;
  for (const QByteArray& line : test::readFile(own.path() + "/index").split('\n')) {
    const QList<QByteArray> fields = line.split(' ');
    if (fields.size() != 5) continue;
    earlier += fields.mid(0, 4).join(' ') + '\n';
  }
  ASSERT_FALSE(earlier.isEmpty()) << "this build keeps change times";
  ASSERT_TRUE(test::writeFile(own.path() + "/index", earlier));
  WaybackStore store(own.path());
  const std::string part = firstInputsPart(store.states()[0]);
  EXPECT_TRUE(store.states()[0].damaged.empty());
  EXPECT_TRUE(store.holds(part));
  EXPECT_TRUE(store.read("20260501-100000-000"));
  kHarms[3].harm(partPath(own.path(), part));
  EXPECT_FALSE(store.holds(part));
}

namespace {

// Every line the program logs while it lives, the informative ones too.
class LogLines {
 public:
  LogLines() {
    lines().clear();
    previous_ = qInstallMessageHandler(
        [](QtMsgType, const QMessageLogContext&, const QString& text) { lines() << text; });
  }
  ~LogLines() { qInstallMessageHandler(previous_); }
  int count(const QString& text) const {
    return static_cast<int>(lines().all().filter(text).size());
  }
  std::string text() const { return lines().all().join("\n").toStdString(); }

 private:
  static brv::test::LockedLines& lines() {
    static brv::test::LockedLines list;
    return list;
  }
  QtMessageHandler previous_;
};

}  // namespace

// The program's own checkpoints: a part every state names damaged while it
// runs, the next rounds of an operator's act and a remote caller's change
// each keep a state that reads whole, from memory and from disk, and the
// log says "kept" only for those.
TEST_F(WaybackTrust, WhileTheProgramRunsEveryCheckpointAfterTheDamageReadsWhole) {
  for (const Harm& c : kHarms) {
    SCOPED_TRACE(c.name);
    test::HeldCheckpoints held;
    Store::get().production = show();
    keepACheckpoint("OP-0");
    const std::shared_ptr<WaybackStore> store = waybackStore();
    ASSERT_EQ(store->states().size(), 1u);
    const std::string part = firstInputsPart(store->states()[0]);
    c.harm(partPath(store->folder(), part));

    const LogLines log;
    for (int k = 1; k <= 3; ++k) {
      const std::string title = "OP-" + std::to_string(k);
      test::HeldCheckpoints::operatorAdds(title);
      test::HeldCheckpoints::remoteTakesAway(title);
    }
    waitForCheckpoints();
    test::processPending();
    EXPECT_EQ(log.count("change is kept as"), 3);
    const auto readable = [] {
      int n = 0;
      for (const Checkpoint& kept : listCheckpoints()) n += checkpointDocument(kept.path) ? 1 : 0;
      return n;
    };
    EXPECT_EQ(readable(), 4) << "the first state is whole again too";
    // From disk, as after a restart.
    resetCheckpoints();
    EXPECT_EQ(readable(), 4);
    Store::get().production = ProductionState();
  }
}

// A part that goes, or whose bytes change under a new time, between the
// writer's put and its commit fails that commit (the commit hashes a part
// whose file is not as it was written); the writer puts the state's parts
// again, which writes the part again, and commits again: the state is kept
// once, reads whole, and the log says it was kept once.
TEST_F(WaybackTrust, APartHarmedBetweenPutAndCommitIsPutAgainAndTheStateKeptOnce) {
  const std::pair<const char*, std::function<void(const QString&)>> harms[] = {
      {"deleted", [](const QString& part) { ASSERT_TRUE(QFile::remove(part)); }},
      {"one byte changed under a new time", kHarms[2].harm},
  };
  for (const auto& [what, harm] : harms) {
    SCOPED_TRACE(what);
    test::HeldCheckpoints held;
    Store::get().production = show();
    const std::shared_ptr<WaybackStore> store = waybackStore();
    std::atomic<int> commits{0};
    std::string harmed;
    store->setBeforeCommit([&](const json& manifest) {
      if (commits++ != 0) return;
      harmed = manifest.at("inputs").at(0).get<std::string>();
      harm(partPath(store->folder(), harmed));
    });
    const auto unhook = qScopeGuard([&] { store->setBeforeCommit({}); });

    const LogLines log;
    keepACheckpoint("OP-0");
    EXPECT_EQ(commits.load(), 2) << "the failed commit, then the commit after the puts again";
    EXPECT_EQ(log.count("change is kept as"), 1);
    EXPECT_EQ(log.count("could not"), 0);
    ASSERT_FALSE(harmed.empty());
    EXPECT_TRUE(fileHashIs(partPath(store->folder(), harmed), harmed));
    const std::vector<Checkpoint> kept = listCheckpoints();
    ASSERT_EQ(kept.size(), 1u);
    const std::optional<json> back = checkpointDocument(kept[0].path);
    ASSERT_TRUE(back);
    EXPECT_EQ((*back)["state"]["inputs"].size(), 7u) << "the six and the operator's";
    // From disk, as after a restart.
    store->setBeforeCommit({});
    resetCheckpoints();
    EXPECT_TRUE(checkpointDocument(listCheckpoints().at(0).path));
    Store::get().production = ProductionState();
  }
}

// One round of the background check reaches every part, wherever the last
// round ended: every part changed with its size and time kept is found.
TEST_F(WaybackTrust, OneRoundOfTheBackgroundCheckReachesEveryPart) {
  QTemporaryDir own;
  WaybackStore store(own.path());
  WaybackShows shows;
  ProductionState production = show();
  ASSERT_TRUE(keep(store, shows, production, "20260501-100000-000"));
  const std::vector<std::string> named = store.states().at(0).parts;
  const std::set<std::string> parts(named.begin(), named.end());
  ASSERT_GT(parts.size(), 6u);
  // A round begun and cut short by its budget: the next goes on from there.
  store.checkParts(std::chrono::milliseconds(0));
  for (const std::string& part : parts) kHarms[3].harm(partPath(own.path(), part));
  EXPECT_EQ(store.checkParts(std::chrono::hours(1)), parts.size());
  for (const std::string& part : parts) EXPECT_FALSE(store.holds(part));
}

// The program's open of its store at a start: the empty manifest a kill
// left goes, and the log names each state a part missing between runs
// makes unreadable, with what is missing.
TEST_F(WaybackTrust, AStartRemovesEmptyManifestsAndLogsTheDamagedStates) {
  test::HeldCheckpoints held;
  Store::get().production = show();
  keepACheckpoint("OP-0");
  const WaybackStore::State kept = waybackStore()->states().at(0);
  const QString folder = checkpointFolder();
  const QString empty = folder + "/states/20260501-100001-000.json";
  ASSERT_TRUE(test::writeFile(empty, ""));
  ASSERT_TRUE(QFile::remove(partPath(folder, firstInputsPart(kept))));

  resetCheckpoints();  // the store read from disk again, as at the next start
  const LogLines log;
  ASSERT_EQ(waybackStore()->states().size(), 1u);
  EXPECT_FALSE(QFile::exists(empty));
  EXPECT_EQ(log.count("1 empty manifests a stop left were removed"), 1);
  EXPECT_EQ(log.count("the state " + kept.name), 1);
  EXPECT_EQ(log.count("is damaged: input 1 is missing"), 1) << log.text();
  EXPECT_FALSE(checkpointDocument(listCheckpoints().at(0).path));
  Store::get().production = ProductionState();
}

// A state that cannot be read whole reads with what it holds: an input it
// cannot read is taken from another state that holds the same input (by
// its key), else kept as a placeholder under its key and name; rows of a
// module's data that no state holds are left out; each is named.
TEST_F(WaybackTrust, AStateThatCannotBeReadWholeReadsWithWhatItHolds) {
  for (const Harm& c : kHarms) {
    SCOPED_TRACE(c.name);
    QTemporaryDir own;
    WaybackStore store(own.path());
    WaybackShows shows;
    ProductionState production = show();
    ASSERT_TRUE(keep(store, shows, production, "20260501-100000-000"));
    production.inputs[3].title = "renamed";
    ASSERT_TRUE(keep(store, shows, production, "20260501-100001-000"));
    const WaybackStore::State older = store.states().at(0), newer = store.states().at(1);
    const json manifest =
        json::parse(test::readFile(own.path() + "/states/20260501-100001-000.json").toStdString());
    const json& chunks = manifest["ext"]["rundown"]["chunks"];
    ASSERT_GT(chunks.size(), 2u);
    // Input 1 and a chunk of rows both states name; input 4 as the newer
    // state alone names it.
    const std::string shared = firstInputsPart(newer), renamed = newer.parts.at(4),
                      chunk = chunks[1].get<std::string>();
    ASSERT_NE(renamed, older.parts.at(4));
    const std::size_t chunkRows =
        json::parse(test::readFile(partPath(own.path(), chunk)).toStdString()).size();
    for (const std::string& part : {shared, renamed, chunk}) c.harm(partPath(own.path(), part));
    ASSERT_FALSE(store.read("20260501-100001-000"));

    const std::optional<WaybackStore::Salvaged> got = store.readWithWhatHolds(
        "20260501-100001-000", {"20260501-100001-000", "20260501-100000-000"});
    ASSERT_TRUE(got);
    EXPECT_EQ(got->taken,
              std::vector<std::string>{"input 4 (renamed) as it was before, named \"Input 3\""});
    EXPECT_EQ(got->missing, (std::vector<std::string>{"input 1 (Input 0)",
                                                      "rows 2 of " + std::to_string(chunks.size()) +
                                                          " of the \"rundown\" data"}));
    const json& inputs = got->document["state"]["inputs"];
    ASSERT_EQ(inputs.size(), 6u);
    EXPECT_EQ(inputs[0]["key"], "in-0");
    EXPECT_EQ(inputs[0]["title"], "Input 0 (could not be read)");
    EXPECT_EQ(inputs[0]["type"], "Colour");
    EXPECT_EQ(inputs[3]["title"], "Input 3") << "the older state's version of it";
    EXPECT_EQ(inputs[5]["title"], "Input 5");
    const json& rundown = got->document["state"]["ext"]["rundown"];
    EXPECT_EQ(rundown["title"], "The show");
    EXPECT_EQ(rundown["segments"].size(), 400 - chunkRows);
    EXPECT_EQ(rundown["segments"][0]["id"], "row-0");
  }
}

// A damaged state is mended only from states of its own show, its inputs
// and its rest's list items alike: two shows made from one template share
// their inputs' keys, and a state naming
// another preset is not this show's whatever identity it claims. Manifests of earlier
// builds keep no identity: they are taken for one show when their records
// name the same preset, and still open.
TEST_F(WaybackTrust, AStateIsMendedOnlyFromStatesOfItsOwnShow) {
  struct Case {
    const char* name;
    const char* olderShow;  // null: the manifest keeps no identity
    const char* newerShow;
    const char* olderPreset;
    bool mended;
  } cases[] = {
      {"the same show", "show-a", "show-a", "/shows/a.brvp", true},
      {"another show of the same template", "show-b", "show-a", "/shows/a.brvp", false},
      {"another preset's state claiming this show's identity", "show-a", "show-a", "/shows/b.brvp",
       false},
      {"earlier builds, the same preset", nullptr, nullptr, "/shows/a.brvp", true},
      {"earlier builds, another preset", nullptr, nullptr, "/shows/b.brvp", false},
      {"an earlier build's state beside this build's", nullptr, "show-a", "/shows/a.brvp", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QTemporaryDir own;
    {
      WaybackStore store(own.path());
      WaybackShows shows;
      ProductionState production = show();
      const auto keepAs = [&](const QString& name, const char* preset) {
        WaybackShow parts = shows.take(production, CredentialStore::get());
        QString why;
        ASSERT_TRUE(keepWaybackShow(parts, store, name, saved,
                                    {{"presetName", "Show"}, {"presetPath", preset}}, {}, &why))
            << why.toStdString();
        saved = saved.addSecs(1);
      };
      production.playLists.assign(1, PlayList{});
      production.inputs[0].title = "Older camera";
      production.playLists[0].name = "Older list";
      keepAs("20260501-100000-000", c.olderPreset);
      production.inputs[0].title = "Newer camera";
      production.playLists[0].name = "Newer list";
      keepAs("20260501-100001-000", "/shows/a.brvp");
    }
    // The identities as the case has them, as their builds wrote them.
    json newer;
    for (const auto& [name, identity] :
         {std::pair{"20260501-100000-000", c.olderShow}, {"20260501-100001-000", c.newerShow}}) {
      const QString file = own.path() + "/states/" + name + ".json";
      json manifest = json::parse(test::readFile(file).toStdString());
      if (identity)
        manifest["show"] = identity;
      else
        manifest.erase("show");
      ASSERT_TRUE(test::writeFile(file, QByteArray::fromStdString(manifest.dump())));
      newer = manifest;
    }
    // Its first input and its play list, a list item of the rest, are lost.
    for (const json& lost : {newer["inputs"][0], newer["restLists"]["playLists"][0][0]})
      ASSERT_TRUE(QFile::remove(partPath(own.path(), lost.get<std::string>())));

    const WaybackStore store(own.path());
    const std::optional<WaybackStore::Salvaged> got = store.readWithWhatHolds(
        "20260501-100001-000", {"20260501-100001-000", "20260501-100000-000"});
    ASSERT_TRUE(got) << "a state of any build opens with what it holds";
    const json& first = got->document["state"]["inputs"][0];
    const json& lists = got->document["state"]["playLists"];
    if (c.mended) {
      EXPECT_EQ(first["title"], "Older camera");
      EXPECT_EQ(got->taken, (std::vector<std::string>{
                                "input 1 (Newer camera) as it was before, named \"Older camera\"",
                                "play list 1"}));
      EXPECT_TRUE(got->missing.empty());
      ASSERT_EQ(lists.size(), 1u);
      EXPECT_EQ(lists[0]["name"], "Older list");
    } else {
      EXPECT_EQ(first["title"], "Newer camera (could not be read)");
      EXPECT_TRUE(got->taken.empty());
      EXPECT_EQ(got->missing, (std::vector<std::string>{"input 1 (Newer camera)", "play list 1"}));
      EXPECT_TRUE(lists.empty()) << "filled from another show's state";
    }
    EXPECT_EQ(got->document["state"]["inputs"][1]["title"], "Input 1");
  }
}

// The background check judges only what it read: a part it could not
// read, whether no descriptor was left or the disk failed the read, is no
// change (no state is damaged, and the next round reads it again), as a
// part removed and written again between the check's look and its read
// is not, nor one a commit could not read; a part whose bytes differ is
// still found.
TEST_F(WaybackTrust, APartTheCheckCouldNotReadIsNoChange) {
  QTemporaryDir own;
  WaybackStore store(own.path());
  WaybackShows shows;
  ProductionState production = show();
  const QString name = "20260501-100000-000";
  ASSERT_TRUE(keep(store, shows, production, name));
  const std::string part = firstInputsPart(store.states().at(0));
  const QString file = partPath(own.path(), part);
  const auto lifted = qScopeGuard([] { setStoreFileFault({}); });
  const auto atItsRead = [&](const std::function<int()>& then) {
    setStoreFileFault([&file, then](StoreFileStep step, const QString& path) {
      return step == StoreFileStep::Hash && path == file ? then() : 0;
    });
  };
  struct Case {
    const char* what;
    std::function<void()> around;  // sets the case up for the check's round
  };
  const std::vector<Case> cases = {
      {"no descriptor left",
       [] {
         // Every descriptor below the lowest free one is taken: the check's
         // open is the process's next, and fails.
         rlimit was{};
         ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &was), 0);
         const int lowest = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
         ASSERT_GE(lowest, 0);
         ::close(lowest);
         rlimit few = was;
         few.rlim_cur = static_cast<rlim_t>(lowest);
         ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &few), 0);
       }},
      {"the disk failing the read", [&] { atItsRead([] { return EIO; }); }},
      {"removed and written again",
       [&] {
         // The state that named it given up, then kept again by the next
         // writer, which writes the part again.
         atItsRead([&] {
           setStoreFileFault({});
           EXPECT_TRUE(store.remove(name));
           EXPECT_FALSE(QFileInfo::exists(file));
           EXPECT_TRUE(keep(store, shows, production, name));
           return 0;
         });
       }},
  };
  const test::WarningLog log;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    rlimit was{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &was), 0);
    c.around();
    const std::size_t found = store.checkParts(std::chrono::hours(1));
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &was), 0);
    setStoreFileFault({});
    EXPECT_EQ(found, 0u);
    EXPECT_TRUE(store.holds(part));
    EXPECT_EQ(log.count("changed on disk"), 0) << log.all().join("\n").toStdString();
    ASSERT_TRUE(store.state(name));
    EXPECT_TRUE(store.state(name)->damaged.empty());
    EXPECT_TRUE(store.read(name));
  }
  // The next round reads it whole.
  EXPECT_EQ(store.checkParts(std::chrono::hours(1)), 0u);
  // A commit that must hash a part (its time moved between the put and
  // the commit) and cannot read it fails without damaging a state, and
  // the writer's next round of puts keeps the state.
  int reads = 0;
  bool touched = false;
  store.setBeforeCommit([&](const json&) {
    if (!std::exchange(touched, true)) setMtime(file, mtimeOf(file) + 1'000'000'000);
  });
  atItsRead([&reads] { return reads++ == 0 ? EIO : 0; });
  production.inputs[3].title = "renamed";
  EXPECT_TRUE(keep(store, shows, production, "20260501-100001-000"));
  store.setBeforeCommit({});
  setStoreFileFault({});
  EXPECT_EQ(reads, 1);
  EXPECT_EQ(log.count("changed on disk"), 0) << log.all().join("\n").toStdString();
  for (const WaybackStore::State& s : store.states()) EXPECT_TRUE(s.damaged.empty());
  // Bytes that differ are found.
  kHarms[3].harm(file);
  EXPECT_EQ(store.checkParts(std::chrono::hours(1)), 1u);
  EXPECT_EQ(store.state(name)->damaged, std::vector<std::string>{"input 1 changed on disk"});
}

// A state just kept has its parts checked soon after: the background
// check, far from its next round, is woken for the parts the commit named
// that it had not hashed, finds one changed with its size and time kept,
// and writes it again from the show in memory; every state reads whole.
TEST_F(WaybackTrust, AfterACommitTheCheckReachesItsPartsAndWritesAChangedOneAgain) {
  QTemporaryDir own;
  WaybackShows shows;
  ProductionState production = show();
  {
    WaybackStore first(own.path());
    ASSERT_TRUE(keep(first, shows, production, "20260501-100000-000"));
  }
  WaybackStore store(own.path());
  store.setRewriter(waybackHeldBytes);
  store.checkInBackground(std::chrono::hours(1), std::chrono::seconds(1));
  const std::string part = firstInputsPart(store.states().at(0));
  const QString file = partPath(own.path(), part);
  kHarms[3].harm(file);
  production.inputs[3].title = "renamed";
  ASSERT_TRUE(keep(store, shows, production, "20260501-100001-000"));
  EXPECT_TRUE(test::waitFor([&] { return fileHashIs(file, part); }, 60000))
      << "the part is written again";
  EXPECT_TRUE(test::waitFor([&] { return store.holds(part); }, 60000));
  for (const WaybackStore::State& s : store.states())
    EXPECT_TRUE(store.read(s.name)) << s.name.toStdString();
}

// While the program runs: a byte of a part every state names changed in
// place, its size and time kept. The background check (at a test's pace)
// finds it and writes it again from the show in memory, with no state
// kept meanwhile; changed so again right before rounds of an operator's
// act and a remote caller's change, the part is written again too, and
// every state the log says was kept reads whole.
TEST_F(WaybackTrust, TheCheckWritesAPartItFindsChangedAgainFromTheShowInMemory) {
  setWaybackCheckPace(std::chrono::milliseconds(10), std::chrono::milliseconds(1000));
  const auto pace = qScopeGuard([] { setWaybackCheckPace({}, {}); });
  test::HeldCheckpoints held;
  Store::get().production = show();
  keepACheckpoint("OP-0");
  const std::shared_ptr<WaybackStore> store = waybackStore();
  const std::string part = firstInputsPart(store->states().at(0));
  const QString file = partPath(store->folder(), part);
  const LogLines log;
  const QString writtenAgain = QString::fromStdString(part.substr(0, 12)) + " is written again";
  kHarms[3].harm(file);
  EXPECT_TRUE(test::waitFor([&] { return log.count(writtenAgain) == 1; }, 60000));
  EXPECT_TRUE(fileHashIs(file, part));

  kHarms[3].harm(file);
  for (int k = 1; k <= 3; ++k) {
    const std::string title = "OP-" + std::to_string(k);
    test::HeldCheckpoints::operatorAdds(title);
    test::HeldCheckpoints::remoteTakesAway(title);
  }
  waitForCheckpoints();
  test::processPending();
  EXPECT_TRUE(test::waitFor([&] { return log.count(writtenAgain) == 2; }, 60000));
  EXPECT_TRUE(test::waitFor([&] { return store->holds(part); }, 60000));
  EXPECT_EQ(log.count("change is kept as"), 3);
  for (const Checkpoint& kept : listCheckpoints())
    EXPECT_TRUE(checkpointDocument(kept.path)) << kept.path.toStdString();
  Store::get().production = ProductionState();
}

// A part the open could not vouch for (no index says how it was written)
// is hashed by the first commit that names it rather than trusted by its
// stat: changed in place with its size and time kept, it is written again
// and the state kept reads whole.
TEST_F(WaybackTrust, ACommitHashesThePartsTheOpenCouldNotVouchFor) {
  QTemporaryDir own;
  WaybackShows shows;
  ProductionState production = show();
  std::string part;
  {
    WaybackStore first(own.path());
    ASSERT_TRUE(keep(first, shows, production, "20260501-100000-000"));
    part = firstInputsPart(first.states().at(0));
  }
  ASSERT_TRUE(QFile::remove(own.path() + "/index"));
  kHarms[3].harm(partPath(own.path(), part));
  WaybackStore store(own.path());
  production.inputs[3].title = "renamed";
  QString why;
  ASSERT_TRUE(keep(store, shows, production, "20260501-100001-000", &why)) << why.toStdString();
  EXPECT_TRUE(fileHashIs(partPath(own.path(), part), part));
  for (const WaybackStore::State& s : store.states())
    EXPECT_TRUE(store.read(s.name)) << s.name.toStdString();
}
