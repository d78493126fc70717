// The store of the way back: a show kept as shared parts reads back as the
// document a whole copy would have held; a later show writes only what
// changed; a part missing or changed on disk makes a state unreadable;
// the byte bound counts each part once and gives the operator's states up
// last, each named in the log.
#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <functional>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <thread>

#include "app/credentials/credential_store.h"
#include "app/paths.h"
#include "app/preset_document.h"
#include "app/preset_secrets.h"
#include "app/wayback/settings_parts.h"
#include "app/wayback/show_parts.h"
#include "app/wayback/wayback_store.h"
#include "big_show.h"
#include "slow_disk.h"
#include "state/blob_rows.h"
#include "state/json_map.h"
#include "test_support.h"

using namespace brv;
using nlohmann::json;

namespace {

struct WaybackStoreTest : ::testing::Test {
  QTemporaryDir dir;
  QString folder = dir.path() + "/wayback";
  QTemporaryDir data;

  std::uint64_t countsDiffering = 0;

  void SetUp() override {
    Paths::setDataDirOverride(data.path());
    CredentialStore::setChoice(CredentialStore::Choice::FileOnly);
    // Every count of the account is checked against a whole count.
    WaybackStore::setCountsChecked(true);
    countsDiffering = WaybackStore::countsDiffering();
  }
  void TearDown() override {
    EXPECT_EQ(WaybackStore::countsDiffering(), countsDiffering)
        << "the account kept from change to change differs from a whole count (the log says how)";
  }

  static ProductionState show(int rows) {
    ProductionState p;
    for (int i = 0; i < 12; ++i) {
      InputState in;
      in.key = "in-" + std::to_string(i);
      in.title = "Input " + std::to_string(i);
      in.type = "Colour";
      p.inputs.push_back(std::move(in));
    }
    json segments = json::array();
    for (int i = 0; i < rows; ++i)
      segments.push_back(
          {{"id", "row-" + std::to_string(i)}, {"name", "Row " + std::to_string(i)}});
    p.ext.write("rundown") = {{"title", "The show"}, {"segments", std::move(segments)}};
    p.ext.write("small") = {{"a", 1}};
    p.ext.write("list") = json::array();
    for (int i = 0; i < 300; ++i) p.ext.write("list").push_back(i);
    return p;
  }

  // Writes `production` as the state `name`; the show's parts as taken.
  WaybackShow keep(WaybackStore& store, WaybackShows& shows, ProductionState& production,
                   const QString& name, bool afterAct = true) {
    WaybackShow parts = shows.take(production, CredentialStore::get());
    WaybackShow copy = parts;
    QString why;
    const json manifest =
        writeWaybackShow(copy, store, saved, {{"afterOperatorAct", afterAct}}, {}, &why);
    EXPECT_FALSE(manifest.is_null()) << why.toStdString();
    EXPECT_TRUE(store.commit(name, manifest, &why)) << why.toStdString();
    return parts;
  }

  QDateTime saved = QDateTime::fromString("2026-05-01T10:00:00Z", Qt::ISODate);
};

TEST_F(WaybackStoreTest, AStateReadsBackAsTheWholeDocumentAndALaterOneWritesWhatChanged) {
  WaybackStore store(folder);
  WaybackShows shows;
  ProductionState production = show(1000);
  keep(store, shows, production, "20260501-100000-000");
  const std::optional<json> back = store.read("20260501-100000-000");
  ASSERT_TRUE(back);
  json whole = presetDocumentJson(ProductionState(production), production.unsaved, saved);
  whole["checkpoint"] = {{"afterOperatorAct", true}};
  EXPECT_EQ(*back, whole) << "the same document a whole copy holds";

  struct Case {
    const char* name;
    std::function<void(ProductionState&)> change;
    std::size_t inputs, pieces;
    std::int64_t atMost;
    // Blobs compared with the last show's: only those written since.
    std::size_t compared;
  };
  const Case cases[] = {
      {"one input renamed", [](ProductionState& p) { p.inputs[3].title = "renamed"; }, 1, 0, 8000,
       0},
      {"one row edited",
       [](ProductionState& p) { p.ext.write("rundown")["segments"][500]["name"] = "edited"; }, 0, 1,
       12000, 1},
      {"a small blob changed", [](ProductionState& p) { p.ext.write("small")["a"] = 2; }, 0, 1,
       8000, 1},
      {"a blob written, unchanged", [](ProductionState& p) { (void)p.ext.write("rundown"); }, 0, 0,
       8000, 1},
      {"nothing changed", [](ProductionState&) {}, 0, 0, 8000, 0},
  };
  int n = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.change(production);
    const std::int64_t before = store.bytes();
    const QString name = "20260501-100000-00" + QString::number(n++);
    const std::size_t compared = waybackBlobsCompared();
    const WaybackShow parts = keep(store, shows, production, name);
    EXPECT_EQ(parts.inputsCopied, c.inputs);
    EXPECT_EQ(parts.piecesCopied, c.pieces);
    EXPECT_EQ(waybackBlobsCompared() - compared, c.compared);
    EXPECT_FALSE(waybackShowDiffers(parts, production));
    EXPECT_EQ(waybackBlobsCompared() - compared, c.compared) << "nor again after it";
    EXPECT_LE(store.bytes() - before, c.atMost);
    json expected = presetDocumentJson(ProductionState(production), production.unsaved, saved);
    expected["checkpoint"] = {{"afterOperatorAct", true}};
    EXPECT_EQ(store.read(name), expected);
  }

  // The same states from disk, by a store that knew none of them.
  WaybackStore reopened(folder);
  EXPECT_EQ(reopened.states().size(), 6u);
  EXPECT_EQ(reopened.bytes(), store.bytes());
  EXPECT_TRUE(reopened.read("20260501-100000-000"));

  // An unchanged show kept a second later shares its rest too: only its
  // manifest is new, and it reads back with its own time.
  saved = saved.addSecs(1);
  const std::int64_t before = store.bytes();
  keep(store, shows, production, "20260501-100001-000");
  EXPECT_EQ(store.bytes() - before, QFileInfo(folder + "/states/20260501-100001-000.json").size());
  json expected = presetDocumentJson(ProductionState(production), production.unsaved, saved);
  expected["checkpoint"] = {{"afterOperatorAct", true}};
  EXPECT_EQ(store.read("20260501-100001-000"), expected);
}

// A play list is kept anew whatever of it changed: the order of its
// entries, an entry's input or its duration, each with the list's name and
// number of entries as they were. Each state reads back with the list the
// show held when it was taken.
TEST_F(WaybackStoreTest, APlayListIsKeptAnewWhateverOfItChanged) {
  WaybackStore store(folder);
  WaybackShows shows;
  ProductionState production = show(10);
  PlayList list;
  list.name = "Loop";
  list.items = {{"in-1", 4000}, {"in-2", 5000}, {"in-3", 6000}};
  production.playLists = {list};
  keep(store, shows, production, "20260501-100000-000");
  struct Case {
    const char* name;
    std::function<void(PlayListItem*)> change;  // on the list's three entries
  };
  const Case cases[] = {
      {"the order of two entries", [](PlayListItem* e) { std::swap(e[0], e[1]); }},
      {"an entry's input", [](PlayListItem* e) { e[2].input = "in-7"; }},
      {"an entry's duration", [](PlayListItem* e) { e[1].duration = 7500; }},
  };
  int n = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.change(production.playLists[0].items.data());
    const QString name = "20260501-100000-00" + QString::number(n++);
    keep(store, shows, production, name);
    const std::optional<json> back = store.read(name);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->at("state").at("playLists"), json(production.playLists));
  }
}

// Rows inserted or removed in a long list make only the chunks around them
// new: the chunks after them are found again where they moved to. Each
// state reads back as the show it was taken of.
TEST_F(WaybackStoreTest, ARowInsertedOrRemovedWritesOnlyTheChunksAroundIt) {
  WaybackStore store(folder);
  WaybackShows shows;
  ProductionState production = test::twentyMegabyteShow();
  keep(store, shows, production, "20260501-100000-000");
  const auto segments = [](ProductionState& p) -> json::array_t& {
    return p.ext.write("rundown")["segments"].get_ref<json::array_t&>();
  };
  const auto row = [](const std::string& name) {
    return json{{"id", name}, {"name", name}, {"notes", std::string(300, 'i')}};
  };
  struct Case {
    const char* name;
    std::function<void(ProductionState&)> change;
    std::size_t atMostPieces;
  };
  const Case cases[] = {
      {"a row inserted at row 10",
       [&](ProductionState& p) { segments(p).insert(segments(p).begin() + 10, row("new")); }, 2},
      {"the row at 10 removed",
       [&](ProductionState& p) { segments(p).erase(segments(p).begin() + 10); }, 2},
      {"a row inserted at the middle",
       [&](ProductionState& p) { segments(p).insert(segments(p).begin() + 25000, row("mid")); }, 2},
      {"twelve rows inserted at the top and one edited further down",
       [&](ProductionState& p) {
         segments(p).insert(segments(p).begin(), 12, row("top"));
         segments(p)[40000]["name"] = "edited";
       },
       4},
      {"the first row removed and one appended",
       [&](ProductionState& p) {
         segments(p).erase(segments(p).begin());
         segments(p).push_back(row("last"));
       },
       4},
  };
  int n = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.change(production);
    const std::int64_t before = store.written();
    const QString name = "20260501-100000-00" + QString::number(n++);
    const WaybackShow parts = keep(store, shows, production, name);
    EXPECT_LE(parts.piecesCopied, c.atMostPieces);
    EXPECT_LT(store.written() - before, 1 << 20) << "of a 20 MB show";
    json expected = presetDocumentJson(ProductionState(production), production.unsaved, saved);
    expected["checkpoint"] = {{"afterOperatorAct", true}};
    EXPECT_TRUE(store.read(name) == expected);
  }
}

// A chain of writes between two takes that each said which rows they
// changed and where they inserted or removed rows: the take through their
// records compares nothing and cuts and shares exactly the chunks a take
// comparing every row does; a chain the records cannot tell is compared.
TEST(WaybackRows, AChainOfRowWritesIsTakenAsTheComparingTakeTakesIt) {
  const auto row = [](const std::string& name) {
    return json{{"id", name}, {"name", name}, {"notes", std::string(40, 'n')}};
  };
  ProductionBlobs base;
  {
    json rows = json::array();
    for (int i = 0; i < 5000; ++i) rows.push_back(row("row-" + std::to_string(i)));
    base.set("rundown", {{"title", "The show"}, {"segments", std::move(rows)}});
  }
  int made = 0;  // rows written so far, each unlike any other
  using Write = std::function<void(ProductionBlobs&)>;
  const auto edit = [&](std::size_t r) -> Write {
    return [&made, r](ProductionBlobs& b) {
      writeBlobRows(b, "rundown", "segments", [&](json& blob, BlobRows& record) {
        blob["segments"][r]["name"] = "edited " + std::to_string(++made);
        record.changed.push_back(r);
      });
    };
  };
  const auto splice = [&](std::size_t at, std::size_t removed, std::size_t inserted) -> Write {
    return [&made, &row, at, removed, inserted](ProductionBlobs& b) {
      writeBlobRows(b, "rundown", "segments", [&](json& blob, BlobRows& record) {
        json::array_t& rows = blob["segments"].get_ref<json::array_t&>();
        const auto from = rows.begin() + static_cast<std::ptrdiff_t>(at);
        rows.erase(from, from + static_cast<std::ptrdiff_t>(removed));
        json::array_t added;
        for (std::size_t i = 0; i < inserted; ++i)
          added.push_back(row("new-" + std::to_string(++made)));
        rows.insert(rows.begin() + static_cast<std::ptrdiff_t>(at), added.begin(), added.end());
        record.splice = BlobRows::Splice{at, removed, inserted};
      });
    };
  };
  const Write plain = [&made](ProductionBlobs& b) {
    b.write("rundown")["segments"][7]["name"] = "plain " + std::to_string(++made);
  };
  // The last row of a chunk of the base's in its middle: a record of it
  // belongs to that chunk, not to the next.
  const std::size_t chunksLastRow = [&base] {
    ProductionBlobs blobs = base;
    std::size_t copied = 0;
    const std::shared_ptr<WaybackBlob> parts =
        waybackBlobParts(blobs, "rundown", nullptr, 0, copied);
    std::size_t end = 0;
    for (std::size_t c = 0; c <= parts->chunks.size() / 2; ++c)
      end += parts->chunks[c]->value->size();
    return end - 1;
  }();
  const auto times = [](int count, const std::function<Write(int)>& write) {
    std::vector<Write> writes;
    for (int i = 0; i < count; ++i) writes.push_back(write(i));
    return writes;
  };
  struct Case {
    const char* name;
    std::vector<Write> chain;
    bool recorded;  // taken through the records, comparing nothing
    // Rows written after the last chunk, which the end of the rows ended:
    // the comparing take keeps that chunk whole and cuts the new rows
    // after it, the take through the records cuts them as a first take
    // would. Both share every other chunk alike.
    bool lastChunkGrows = false;
  };
  const Case cases[] = {
      {"an edit, then an insert before it", {edit(2500), splice(1000, 0, 1)}, true},
      {"an edit, then rows inserted and removed before it, which move it chunks along",
       {edit(2500), splice(1000, 0, 300), edit(4000), splice(200, 600, 0)},
       true},
      {"an insert, then an edit after it", {splice(1000, 0, 1), edit(2500)}, true},
      {"an edit, then the row removed", {edit(1200), splice(1200, 1, 0)}, true},
      {"an insert, then a removal further on", {splice(1000, 0, 2), splice(3000, 1, 0)}, true},
      {"an edit, then the last row removed", {edit(10), splice(4999, 1, 0)}, true},
      {"two inserts apart", {splice(100, 0, 1), splice(4000, 0, 1)}, true},
      {"two inserts apart, the later first", {splice(4000, 0, 1), splice(100, 0, 1)}, true},
      {"rows inserted at the top, then one edited", {splice(0, 0, 3), edit(5)}, true},
      {"a chunk's last row edited", {edit(chunksLastRow)}, true},
      {"a chunk's last row removed", {splice(chunksLastRow, 1, 0)}, true},
      {"a row inserted at a chunk's last row", {splice(chunksLastRow, 0, 1)}, true},
      {"an edit, then rows appended", {edit(100), splice(5000, 0, 40)}, true, true},
      {"rows appended, then the first removed", {splice(5000, 0, 40), splice(0, 1, 0)}, true, true},
      {"a row inserted and removed again", {splice(2000, 0, 1), splice(2000, 1, 0)}, true},
      {"a splice over the rows another inserted", {splice(1000, 0, 5), splice(1002, 10, 1)}, true},
      {"rows replaced, then one of them edited", {splice(10, 3, 2), edit(11)}, true},
      {"an insert, an edit, a removal and an insert",
       {splice(300, 0, 1), edit(301), splice(2000, 4, 0), splice(4990, 0, 2)},
       true},
      {"256 writes", times(256, [&](int i) { return i % 2 ? edit(i) : splice(i, 0, 1); }), true},
      {"257 writes, more than the records are followed",
       times(257, [&](int i) { return edit(static_cast<std::size_t>(i)); }), false},
      {"more rows than a record tells", {splice(100, 0, 3000), splice(200, 0, 1200)}, false},
      {"an insert, then a plain write", {splice(100, 0, 1), plain}, false},
  };
  const auto sizes = [](const WaybackBlob& parts) {
    std::vector<std::size_t> rows;
    for (const std::shared_ptr<WaybackPiece>& chunk : parts.chunks)
      rows.push_back(chunk->value->size());
    return rows;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ProductionBlobs blobs = base;
    std::size_t copied = 0;
    const std::shared_ptr<WaybackBlob> last =
        waybackBlobParts(blobs, "rundown", nullptr, 0, copied);
    const std::uint64_t seen = blobs.revision("rundown");
    for (const Write& write : c.chain) write(blobs);

    const std::size_t compared = waybackBlobsCompared();
    std::size_t recordCopied = 0;
    const std::shared_ptr<WaybackBlob> parts =
        waybackBlobParts(blobs, "rundown", last, seen, recordCopied);
    EXPECT_EQ(waybackBlobsCompared() - compared, c.recorded ? 0u : 1u);
    std::size_t compareCopied = 0;
    const std::shared_ptr<WaybackBlob> comparing =
        waybackBlobParts(blobs, "rundown", last, 0, compareCopied);
    const std::shared_ptr<WaybackBlob> fresh =
        waybackBlobParts(blobs, "rundown", nullptr, 0, copied);

    EXPECT_TRUE(waybackBlobOf(*parts) == blobs["rundown"]);
    EXPECT_EQ(sizes(*parts), sizes(*fresh));
    EXPECT_EQ(parts->whole, comparing->whole);
    // Each chunk is the last take's own where the comparing take shares
    // that one, else a new one holding the same rows.
    const std::set<std::shared_ptr<WaybackPiece>> lastOnes(last->chunks.begin(),
                                                           last->chunks.end());
    const auto alike = [&lastOnes](const std::shared_ptr<WaybackPiece>& mine,
                                   const std::shared_ptr<WaybackPiece>& theirs) {
      return lastOnes.count(theirs) ? mine == theirs
                                    : !lastOnes.count(mine) && *mine->value == *theirs->value;
    };
    std::size_t alikeChunks = parts->chunks.size();
    if (c.lastChunkGrows) {
      // The comparing take's last but one chunk is the last take's last.
      ASSERT_EQ(parts->chunks.size() + 1, comparing->chunks.size());
      EXPECT_EQ(comparing->chunks[parts->chunks.size() - 1], last->chunks.back());
      EXPECT_FALSE(lastOnes.count(parts->chunks.back()));
      --alikeChunks;
    } else {
      ASSERT_EQ(parts->chunks.size(), comparing->chunks.size());
      EXPECT_EQ(recordCopied, compareCopied);
    }
    for (std::size_t i = 0; i < alikeChunks; ++i)
      EXPECT_TRUE(alike(parts->chunks[i], comparing->chunks[i])) << "chunk " << i;
  }

  // A list that a recorded removal leaves too short to keep in chunks is
  // taken whole.
  ProductionBlobs shrinking;
  {
    json rows = json::array();
    for (std::size_t i = 0; i <= kWaybackChunkRows; ++i)
      rows.push_back(row("short-" + std::to_string(i)));
    shrinking.set("rundown", {{"title", "Short"}, {"segments", std::move(rows)}});
  }
  std::size_t copied = 0;
  const std::shared_ptr<WaybackBlob> before =
      waybackBlobParts(shrinking, "rundown", nullptr, 0, copied);
  ASSERT_TRUE(before->split);
  const std::uint64_t seen = shrinking.revision("rundown");
  splice(0, 1, 0)(shrinking);
  const std::shared_ptr<WaybackBlob> after =
      waybackBlobParts(shrinking, "rundown", before, seen, copied);
  ASSERT_TRUE(after);
  EXPECT_FALSE(after->split);
  EXPECT_TRUE(waybackBlobOf(*after) == shrinking["rundown"]);
}

// A state an earlier version kept, its list in chunks of a fixed count of
// rows, reads back as it was, and the next show taken shares what it can.
// The settings a state keeps are parts like the show's: a long document in
// them (the macros) is a part of its own, written once and named by each
// state whose settings hold it, and the record reads back whole. A state
// kept by an earlier build, with the settings inline in its record, still
// reads.
TEST_F(WaybackStoreTest, TheSettingsLongDocumentsArePartsSharedByEveryState) {
  WaybackStore store(folder);
  WaybackShows shows;
  ProductionState production = show(10);
  json macros = json::array();
  for (int i = 0; i < 2000; ++i)
    macros.push_back({{"name", "m" + std::to_string(i)}, {"value", std::string(200, 'v')}});
  const auto record = [&macros](const std::string& size) {
    return json{
        {"document",
         {{"display", {{"outputSize", size}}}, {"ext", {{"macros", {{"macros", macros}}}}}}},
        {"secrets", json::object()}};
  };
  std::shared_ptr<WaybackSettings> last;
  std::vector<std::int64_t> manifestBytes;
  for (const char* size : {"1920x1080", "1280x720", "3840x2160"}) {
    last = cutWaybackSettings(record(size), {}, last.get());
    ASSERT_EQ(last->documents.size(), 1u);
    WaybackShow parts = shows.take(production, CredentialStore::get(), true);
    QString why;
    ASSERT_TRUE(keepWaybackShow(parts, store, QString("s-") + size, saved,
                                {{"afterOperatorAct", true}}, {}, &why, nullptr, last.get()))
        << why.toStdString();
    manifestBytes.push_back(store.state(QString("s-") + size)->manifestBytes);
    const std::optional<json> doc = store.read(QString("s-") + size);
    ASSERT_TRUE(doc);
    EXPECT_EQ((*doc)["checkpoint"]["settings"], record(size));
  }
  // The macros once on disk, each manifest small.
  const std::int64_t macrosBytes = std::int64_t(dumpJson(json{{"macros", macros}}, -1).size());
  EXPECT_LT(store.bytes(), 2 * macrosBytes);
  for (std::int64_t bytes : manifestBytes) EXPECT_LT(bytes, 4096);
  std::set<std::string> named;
  for (const WaybackStore::State& s : store.states()) named.insert(s.parts.begin(), s.parts.end());
  EXPECT_TRUE(named.contains(last->documents[0].piece->hash.get()));

  // Inline, as earlier builds kept it.
  WaybackShow parts = shows.take(production, CredentialStore::get(), true);
  QString why;
  json manifest = writeWaybackShow(
      parts, store, saved, {{"afterOperatorAct", true}, {"settings", record("640x360")}}, {}, &why);
  ASSERT_TRUE(store.commit("inline", manifest, &why)) << why.toStdString();
  const std::optional<json> doc = WaybackStore(folder).read("inline");
  ASSERT_TRUE(doc);
  EXPECT_EQ((*doc)["checkpoint"]["settings"], record("640x360"));

  // A settings part gone makes the state unreadable, never other settings.
  QFile::remove(folder + "/parts/" +
                QString::fromStdString(last->documents[0].piece->hash.get()).left(2) + "/" +
                QString::fromStdString(last->documents[0].piece->hash.get()));
  EXPECT_FALSE(WaybackStore(folder).read("s-3840x2160"));
}

// A long item of a long list in the settings (a macro of many steps) is a
// part of its own: a change to one macro, or one put before the others,
// writes that macro's part and a small manifest, the short items stay with
// the rest of the document, and every state reads back as it was kept.
TEST_F(WaybackStoreTest, AChangeToOneLongItemOfTheSettingsCostsThatItem) {
  WaybackStore store(folder);
  WaybackShows shows;
  ProductionState production = show(4);
  json macros = json::array();
  for (int i = 0; i < 40; ++i)
    macros.push_back(
        {{"name", "m" + std::to_string(i)}, {"steps", std::string(20000, 'a' + i % 26)}});
  macros.push_back({{"name", "short"}});
  const auto record = [](const json& list) {
    return json{{"document", {{"ext", {{"macros", {{"macros", list}}}}}}},
                {"secrets", json::object()}};
  };
  std::shared_ptr<WaybackSettings> last;
  const auto keep = [&](const std::string& name, const json& list) {
    last = cutWaybackSettings(record(list), {}, last.get());
    WaybackShow parts = shows.take(production, CredentialStore::get(), true);
    QString why;
    const std::int64_t before = store.written();
    EXPECT_TRUE(keepWaybackShow(parts, store, QString::fromStdString(name), saved,
                                {{"afterOperatorAct", true}}, {}, &why, nullptr, last.get()))
        << why.toStdString();
    return store.written() - before;
  };
  keep("first", macros);
  EXPECT_EQ(last->documents.size(), 40u) << "each long macro a part, the short one in the record";
  const std::int64_t oneMacro = std::int64_t(dumpJson(macros[7], -1).size());
  struct Case {
    const char* name;
    std::function<void(json&)> change;
  } cases[] = {
      {"one changed", [](json& list) { list[7]["steps"] = std::string(20000, 'z'); }},
      {"one put first",
       [](json& list) {
         list.insert(list.begin(), json{{"name", "new"}, {"steps", std::string(20000, 'n')}});
       }},
      {"the short one renamed", [](json& list) { list.back()["name"] = "renamed"; }},
  };
  for (const Case& c : cases) {
    c.change(macros);
    const std::int64_t written = keep(c.name, macros);
    EXPECT_LT(written, oneMacro + 8192) << c.name << ": wrote more than the item it changed";
    const std::optional<json> doc = WaybackStore(folder).read(c.name);
    ASSERT_TRUE(doc) << c.name;
    EXPECT_EQ((*doc)["checkpoint"]["settings"], record(macros)) << c.name;
  }
  const std::optional<json> first = store.read("first");
  ASSERT_TRUE(first);
  EXPECT_EQ((*first)["checkpoint"]["settings"]["document"]["ext"]["macros"]["macros"][7]["steps"],
            std::string(20000, 'a' + 7));
}

TEST_F(WaybackStoreTest, AStateWithFixedChunksReadsBack) {
  WaybackStore store(folder);
  json rows = json::array();
  for (int i = 0; i < 1000; ++i) rows.push_back({{"id", i}});
  json chunks = json::array();
  for (std::size_t from = 0; from < rows.size(); from += 128) {
    json chunk(rows.begin() + static_cast<std::ptrdiff_t>(from),
               rows.begin() + static_cast<std::ptrdiff_t>(std::min<std::size_t>(from + 128, 1000)));
    chunks.push_back(store.put(QByteArray::fromStdString(dumpJson(chunk, -1))));
  }
  ProductionState production;
  json rest = presetDocumentJson(ProductionState(production), false, saved);
  const json manifest = {{"rest", store.put(QByteArray::fromStdString(dumpJson(rest, -1)))},
                         {"inputs", json::array()},
                         {"ext", {{"list", {{"chunks", chunks}}}}},
                         {"record", {{"afterOperatorAct", true}}}};
  ASSERT_TRUE(store.commit("20260501-100000-000", manifest));
  const std::optional<json> back = WaybackStore(folder).read("20260501-100000-000");
  ASSERT_TRUE(back);
  EXPECT_EQ((*back)["state"]["ext"]["list"], rows);
}

// Secrets are kept in no part in the clear, and come back by reference.
TEST_F(WaybackStoreTest, NoPartHoldsASecretInTheClear) {
  WaybackStore store(folder);
  WaybackShows shows;
  ProductionState production = show(10);
  production.streamingDestinations.resize(1);
  production.streamingDestinations[0].key = "stream-key-in-the-clear";
  production.inputs[2].type = "Stream";
  production.inputs[2].source.srt = SrtInputSettings{};
  production.inputs[2].source.srt->passphrase = "srt-phrase-in-the-clear";
  keep(store, shows, production, "20260501-100000-000");
  QDirIterator it(folder, QDir::Files, QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QByteArray bytes = test::readFile(it.next());
    EXPECT_FALSE(bytes.contains("stream-key-in-the-clear")) << it.filePath().toStdString();
    EXPECT_FALSE(bytes.contains("srt-phrase-in-the-clear")) << it.filePath().toStdString();
  }
  ProductionState back =
      readPresetDocument(dumpJson(*store.read("20260501-100000-000"), -1)).production;
  restorePresetSecrets(back, CredentialStore::get(), SecretShelf::Preset, "state");
  EXPECT_EQ(back.streamingDestinations.at(0).key, "stream-key-in-the-clear");
  ASSERT_TRUE(back.inputs.at(2).source.srt);
  EXPECT_EQ(back.inputs.at(2).source.srt->passphrase, "srt-phrase-in-the-clear");
  EXPECT_EQ(store.states().at(0).secrets.size(), 2u);
}

// A part taken anew whose secret did not change names the item kept for it
// before, so the credential store is written only when a secret changes;
// each state still brings back the secret it was taken with.
TEST_F(WaybackStoreTest, ASecretThatDidNotChangeIsKeptOnce) {
  WaybackStore store(folder);
  WaybackShows shows;
  ProductionState production = show(3);
  production.streamingDestinations.resize(1);
  production.streamingDestinations[0].key = "the-first-key";
  keep(store, shows, production, "20260501-100000-000");
  const std::size_t items = CredentialStore::get().items().size();
  // The rest changes, the secret does not.
  production.streamingDestinations[0].url = "rtmp://192.0.2.7/live";
  keep(store, shows, production, "20260501-100001-000");
  EXPECT_EQ(CredentialStore::get().items().size(), items);
  production.streamingDestinations[0].key = "the-second-key";
  keep(store, shows, production, "20260501-100002-000");
  EXPECT_EQ(CredentialStore::get().items().size(), items + 1);
  for (const auto& [name, key] : {std::pair{"20260501-100000-000", "the-first-key"},
                                  std::pair{"20260501-100001-000", "the-first-key"},
                                  std::pair{"20260501-100002-000", "the-second-key"}}) {
    ProductionState back = readPresetDocument(dumpJson(*store.read(name), -1)).production;
    restorePresetSecrets(back, CredentialStore::get(), SecretShelf::Preset, "state");
    EXPECT_EQ(back.streamingDestinations.at(0).key, key) << name;
  }
}

// Parts prepared where a show was read are taken as the installed show
// holds them: the first take copies only what names a secret and what was
// written between the read and the install (a blob's revision tells, an
// input is compared), and the state reads back as the show installed.
TEST_F(WaybackStoreTest, PreparedPartsAreSharedWhereTheInstalledShowStillHoldsThem) {
  WaybackStore store(folder);
  WaybackShows shows;
  ProductionState read = show(1000);
  read.inputs[2].type = "Stream";
  read.inputs[2].source.srt = SrtInputSettings{};
  read.inputs[2].source.srt->passphrase = "the-phrase";
  std::shared_ptr<const WaybackPrepared> prepared;
  std::thread([&] { prepared = prepareWaybackParts(read); }).join();
  ASSERT_TRUE(prepared);
  EXPECT_FALSE(prepared->inputs.contains("in-2")) << "it names a secret";

  // The install gives every input a revision of its own; one input and one
  // blob are written before it.
  ProductionState installed = std::move(read);
  for (InputState& in : installed.inputs) (void)in;
  installed.inputs[5].title = "renamed before the install";
  installed.ext.write("small")["a"] = 2;
  shows.adopt(installed, *prepared);

  const std::size_t compared = waybackBlobsCompared();
  const WaybackShow parts = keep(store, shows, installed, "20260501-100000-000");
  EXPECT_EQ(parts.inputsCopied, 2u) << "the one with a secret and the one renamed";
  EXPECT_EQ(parts.piecesCopied, 1u) << "the blob written since the read";
  EXPECT_EQ(waybackBlobsCompared(), compared);
  // As the show installed, but for the reference the secret is kept under.
  const json expected =
      presetDocumentJson(ProductionState(installed), installed.unsaved, saved)["state"];
  const std::optional<json> back = store.read("20260501-100000-000");
  ASSERT_TRUE(back);
  const auto sameAsInstalled = [&expected](const json& state) {
    bool same = state["ext"] == expected["ext"] && state["inputs"].size() == 12;
    for (std::size_t i = 0; same && i < 12; ++i)
      same = i == 2 || state["inputs"][i] == expected["inputs"][i];
    return same;
  };
  EXPECT_TRUE(sameAsInstalled((*back)["state"]));
  ProductionState restored = readPresetDocument(dumpJson(*back, -1)).production;
  restorePresetSecrets(restored, CredentialStore::get(), SecretShelf::Preset, "state");
  ASSERT_TRUE(restored.inputs.at(2).source.srt);
  EXPECT_EQ(restored.inputs.at(2).source.srt->passphrase, "the-phrase");
  EXPECT_EQ(restored.ext["small"]["a"], 2);

  // The names worked out where the parts were prepared are the store's.
  const std::optional<json> reread = WaybackStore(folder).read("20260501-100000-000");
  ASSERT_TRUE(reread);
  EXPECT_TRUE(sameAsInstalled((*reread)["state"]));
}

// A manifest whose part is gone or changed reads as unreadable, never as
// another show; the other states stay readable.
// The store's word on whether it writes is taken only while fresh: an
// older one is no word at all, so the next change asks the disk again.
TEST_F(WaybackStoreTest, TheWordOnTheStoresWritesHoldsOnlyWhileFresh) {
  using namespace std::chrono_literals;
  WaybackStore store(folder);
  EXPECT_FALSE(store.lastVerdict(1h).has_value()) << "no word before a probe";
  ASSERT_EQ(store.probeWrites(), QString());
  EXPECT_EQ(store.lastVerdict(1h), std::optional<QString>(QString()));
  std::this_thread::sleep_for(20ms);
  EXPECT_FALSE(store.lastVerdict(5ms).has_value()) << "a word older than asked is taken";
  EXPECT_TRUE(store.lastVerdict(1h).has_value());
  store.forgetVerdict();
  EXPECT_FALSE(store.lastVerdict(1h).has_value());
}

TEST_F(WaybackStoreTest, AMissingOrChangedPartMakesTheStateUnreadable) {
  struct Case {
    const char* name;
    std::function<void(const QString& part)> harm;
  };
  const Case cases[] = {
      {"a part removed", [](const QString& part) { QFile::remove(part); }},
      {"a byte of a part changed",
       [](const QString& part) {
         QByteArray bytes = test::readFile(part);
         bytes[bytes.size() / 2] = bytes[bytes.size() / 2] == '1' ? '2' : '1';
         test::writeFile(part, bytes);
       }},
      {"a part emptied", [](const QString& part) { test::writeFile(part, ""); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QTemporaryDir own;
    WaybackStore store(own.path());
    WaybackShows shows;
    ProductionState production = show(600);
    keep(store, shows, production, "20260501-100000-000");
    production.ext.write("rundown")["segments"][300]["name"] = "only in the second";
    keep(store, shows, production, "20260501-100000-001");
    // The chunk only the second state names.
    const std::vector<WaybackStore::State> states = store.states();
    const std::set<std::string> first(states[0].parts.begin(), states[0].parts.end());
    std::string only;
    for (const std::string& p : states[1].parts)
      if (!first.count(p)) only = p;
    ASSERT_FALSE(only.empty());
    c.harm(own.path() + "/parts/" + QString::fromStdString(only.substr(0, 2)) + "/" +
           QString::fromStdString(only));
    EXPECT_FALSE(store.read("20260501-100000-001"));
    EXPECT_FALSE(WaybackStore(own.path()).read("20260501-100000-001"));
    EXPECT_TRUE(store.read("20260501-100000-000"));
  }
  WaybackStore store(folder);
  EXPECT_FALSE(store.read("20260501-100000-000")) << "no manifest";
}

// Past the bound the states a start found go first, then the operator's,
// oldest first, each named in the log; the newest and the operator's
// newest stay; a part shared by several states is counted once.
// The ledger reads who brought which parts from the manifests: a remote
// caller's bytes are its own, in every state and in those kept for the
// operator, and read back from disk. Over the bound because of them, the
// operator's recent states stay (the store stays over its bound); once
// the operator's own bytes do not fit, the oldest of them go.
TEST_F(WaybackStoreTest, RemoteCallersBytesNeverCostTheOperatorsRecentStates) {
  WaybackStore store(folder);
  std::int64_t operators = 0, remote = 0;
  for (int i = 0; i < 6; ++i) {
    const std::string name = "20260501-10000" + std::to_string(i) + "-000";
    const QByteArray own = QByteArray(1000, 'o') + QByteArray::fromStdString(name);
    const QByteArray theirs = QByteArray(20000, 'r') + QByteArray::fromStdString(name);
    json manifest = {
        {"rest", store.put(own)},
        {"inputs", json::array({store.put(theirs)})},
        {"ext", json::object()},
        {"record",
         {{"afterOperatorAct", true}, {"time", "2026-05-01T10:00:0" + std::to_string(i) + "Z"}}}};
    WaybackLedger::noteBrought(manifest, WaybackStore::partsOf(manifest),
                               {{manifest["inputs"][0].get<std::string>(), "10.0.0.9"}});
    ASSERT_TRUE(store.commit(QString::fromStdString(name), manifest));
    operators += own.size() + store.states().back().manifestBytes;
    remote += theirs.size();
  }
  const WaybackStore::Recent recent{10, "2026-05-01T09:00:00Z"};
  for (WaybackStore* s : {&store, static_cast<WaybackStore*>(nullptr)}) {
    const WaybackStore reopened(folder);
    const WaybackAccounts accounts = (s ? *s : reopened).accounts(recent);
    EXPECT_EQ(accounts.callers.at("10.0.0.9"), remote) << (s ? "in memory" : "from disk");
    EXPECT_EQ(accounts.callersKept.at("10.0.0.9"), remote);
    EXPECT_EQ(accounts.operatorsBytes(), operators);
  }
  test::WarningLog log;
  std::vector<WaybackStore::State> given;
  store.keepWithin(operators + remote / 2, &given, &recent);
  EXPECT_TRUE(given.empty()) << "a recent state went for remote callers' bytes";
  EXPECT_EQ(store.states().size(), 6u);
  EXPECT_EQ(log.count("the operator's recent states are kept"), 1);
  // The operator's own bytes past the bound: the oldest go, the newest two stay.
  store.keepWithin(operators / 2, &given, &recent);
  EXPECT_FALSE(given.empty());
  EXPECT_EQ(given.front().name, "20260501-100000-000");
  EXPECT_GE(store.states().size(), 2u);
}

TEST_F(WaybackStoreTest, TheBoundGivesTheOperatorsStatesUpLastAndNamesThem) {
  WaybackStore store(folder);
  const std::string shared = store.put(QByteArray(20000, 's'));
  struct Made {
    const char* name;
    bool afterAct;
  };
  const Made made[] = {{"20260501-100000-001", true}, {"20260501-100000-002", false},
                       {"20260501-100000-003", true}, {"20260501-100000-004", false},
                       {"20260501-100000-005", true}, {"20260501-100000-006", false}};
  std::int64_t bytes = 20000, one = 0;
  for (const Made& m : made) {
    const std::string own = store.put(QByteArray(1000, 'a') + m.name);
    json manifest = {{"rest", own},
                     {"inputs", json::array({shared})},
                     {"ext", json::object()},
                     {"record", {{"afterOperatorAct", m.afterAct}, {"presetName", m.name}}}};
    ASSERT_TRUE(store.commit(m.name, manifest));
    const std::int64_t listed = store.states().back().manifestBytes;
    bytes += 1019 + listed;
    one = std::max<std::int64_t>(one, 1019 + listed);
  }
  EXPECT_EQ(store.bytes(), bytes) << "the shared part once";

  const auto names = [&store] {
    std::vector<std::string> out;
    for (const WaybackStore::State& s : store.states()) out.push_back(s.name.toStdString());
    return out;
  };
  test::WarningLog log;
  store.keepWithin(20000 + 4 * one);
  EXPECT_EQ(names(), (std::vector<std::string>{"20260501-100000-001", "20260501-100000-003",
                                               "20260501-100000-005", "20260501-100000-006"}))
      << "the states a start found went first";
  EXPECT_EQ(log.count("operator's state"), 0);

  store.keepWithin(20000 + 3 * one);
  EXPECT_EQ(names(), (std::vector<std::string>{"20260501-100000-003", "20260501-100000-005",
                                               "20260501-100000-006"}));
  EXPECT_EQ(log.count("operator's state 20260501-100000-001"), 1);

  store.keepWithin(1);
  EXPECT_EQ(names(), (std::vector<std::string>{"20260501-100000-005", "20260501-100000-006"}))
      << "the newest and the operator's newest stay whatever their size";
  EXPECT_TRUE(store.holds(shared));
  EXPECT_EQ(WaybackStore(folder).bytes(), store.bytes()) << "what was freed is off the disk";

  // The operator's latest state is replaced by the next, never given up.
  std::vector<std::string> latest;
  for (const char* title : {"latest one", "latest two"}) {
    const std::string own = latest.emplace_back(store.put(QByteArray(title)));
    ASSERT_TRUE(store.commit("latest", {{"rest", own},
                                        {"inputs", json::array()},
                                        {"ext", json::object()},
                                        {"record", {{"latest", true}}}}));
  }
  store.keepWithin(1);
  EXPECT_EQ(names(),
            (std::vector<std::string>{"20260501-100000-005", "20260501-100000-006", "latest"}));
  EXPECT_FALSE(store.holds(latest[0])) << "the part only the replaced one named is gone";
  EXPECT_TRUE(store.holds(latest[1]));
  EXPECT_EQ(WaybackStore(folder).states().back().name, "latest");
}

// A state given up while another writer is between its parts and its
// manifest leaves the parts that writer found in the store until it is
// done: its state, naming them, is kept whole. Once no writer is at work,
// no part that no state names is left on disk, and the bytes counted are
// those on disk.
TEST_F(WaybackStoreTest, AStateGivenUpWhileAWriterIsAtWorkLeavesNoPartNoStateNames) {
  WaybackStore store(folder);
  const auto manifest = [](const std::string& rest) {
    return json{{"rest", rest}, {"inputs", json::array()}, {"ext", json::object()}};
  };
  const auto onDisk = [this] {
    std::set<std::string> parts;
    std::int64_t bytes = 0;
    for (QDirIterator it(folder, QDir::Files, QDirIterator::Subdirectories); it.hasNext();) {
      const QFileInfo f(it.next());
      if (f.fileName() == "index") continue;  // what was written, a line per part
      bytes += f.size();
      if (f.absolutePath().contains("/parts/")) parts.insert(f.fileName().toStdString());
    }
    return std::pair{parts, bytes};
  };
  const std::string shared = store.put(QByteArray("{\"state\":{},\"n\":\"shared\"}"));
  ASSERT_TRUE(store.commit("20260501-100000-001-version", manifest(shared)));
  std::string left;
  {
    const WaybackStore::Writing writing(store);
    // The writer finds the part held and will name it; meanwhile the other
    // writer gives up the only state that names it.
    ASSERT_TRUE(store.holds(shared));
    left = store.put(QByteArray("{\"failed\":1}"));  // a write that never commits
    ASSERT_TRUE(store.remove("20260501-100000-001-version"));
    QString why;
    EXPECT_TRUE(store.commit("latest", manifest(shared), &why)) << why.toStdString();
  }
  EXPECT_TRUE(store.read("latest"));
  EXPECT_FALSE(store.holds(left)) << "the failed write's part went with the writer";
  EXPECT_EQ(onDisk().first, (std::set<std::string>{shared}));
  EXPECT_EQ(onDisk().second, store.bytes());

  // Replaced, or given up with no writer at work: its parts go at once.
  ASSERT_TRUE(
      store.commit("latest", manifest(store.put(QByteArray("{\"state\":{},\"n\":\"next\"}")))));
  EXPECT_FALSE(store.holds(shared));
  EXPECT_EQ(onDisk().first.size(), 1u);
  EXPECT_EQ(onDisk().second, store.bytes());
  EXPECT_EQ(WaybackStore(folder).bytes(), store.bytes());
}

// What goes is removed without the store's lock: with the disk's removals
// held, the writer whose end removes the part its replaced state alone
// named is held up alone, and the states, the bytes, the account and
// what the store knows are read meanwhile.
TEST_F(WaybackStoreTest, AReaderNeverWaitsForTheRemovalOfWhatGoes) {
  WaybackStore store(folder);
  const auto manifest = [](const std::string& rest) {
    return json{{"rest", rest}, {"inputs", json::array()}, {"ext", json::object()}};
  };
  const std::string old = store.put(QByteArray("{\"state\":{},\"n\":\"old\"}"));
  ASSERT_TRUE(store.commit("latest", manifest(old)));
  const std::string next = store.put(QByteArray("{\"state\":{},\"n\":\"next\"}"));
  test::SlowDisk disk(test::SlowDisk::Held::Removals);
  std::thread writer([&] {
    const WaybackStore::Writing writing(store);
    EXPECT_TRUE(store.commit("latest", manifest(next)));
  });
  ASSERT_TRUE(test::waitFor([&] { return disk.waiting() > 0; })) << "nothing was removed";
  ASSERT_EQ(store.states().size(), 1u);
  EXPECT_EQ(store.states().front().parts, std::vector<std::string>{next});
  EXPECT_GT(store.bytes(), 0);
  EXPECT_GT(store.accounts(WaybackStore::Recent{}).bytes, 0);
  EXPECT_TRUE(store.knows(next));
  EXPECT_FALSE(store.knows(old));
  EXPECT_TRUE(disk.held()) << "a reader waited for the removal";
  disk.letGo();
  writer.join();
  const QString oldPath =
      folder + "/parts/" + QString::fromStdString(old).left(2) + "/" + QString::fromStdString(old);
  EXPECT_FALSE(QFile::exists(oldPath)) << "the part no state names went";
  EXPECT_TRUE(store.read("latest"));
}

// Two instances on one data folder keep their states in one store, each
// with its own view of it: a part the other instance's newer state names
// stays when this one gives up its own state that named it, and no part
// goes while the other instance is between its parts and its manifest.
TEST_F(WaybackStoreTest, AnotherInstancesStatesKeepTheirParts) {
  const auto manifest = [](const std::string& rest) {
    return json{{"rest", rest}, {"inputs", json::array()}, {"ext", json::object()}};
  };
  const auto onDisk = [this](const std::string& hash) {
    const QString h = QString::fromStdString(hash);
    return QFile::exists(folder + "/parts/" + h.left(2) + "/" + h);
  };
  WaybackStore first(folder);
  const std::string shared = first.put(QByteArray("{\"state\":{},\"n\":\"shared\"}"));
  ASSERT_TRUE(first.commit("latest", manifest(shared)));
  WaybackStore second(folder);  // the other instance, started after
  {
    const WaybackStore::Writing writing(second);
    ASSERT_TRUE(second.holds(shared)) << "found in the store, so named without a write";
    ASSERT_TRUE(second.commit("latest-2", manifest(shared)));
  }
  const std::string own = first.put(QByteArray("{\"state\":{},\"n\":\"own\"}"));
  ASSERT_TRUE(first.commit("latest", manifest(own)));
  EXPECT_TRUE(onDisk(shared)) << "the other instance's state names it";
  EXPECT_TRUE(WaybackStore(folder).read("latest-2"));

  {
    // While the other instance writes it may name any part it finds.
    const WaybackStore::Writing writing(second);
    ASSERT_TRUE(
        first.commit("latest", manifest(first.put(QByteArray("{\"state\":{},\"n\":\"next\"}")))));
    EXPECT_TRUE(onDisk(own));
  }
  { const WaybackStore::Writing done(first); }
  EXPECT_FALSE(onDisk(own)) << "no state names it once no one writes";

  // The other instance gives up its state: it knows the first one's newer
  // state before it frees a part.
  ASSERT_TRUE(second.remove("latest-2"));
  EXPECT_FALSE(onDisk(shared));
  EXPECT_TRUE(first.read("latest"));
  EXPECT_TRUE(WaybackStore(folder).read("latest"));
}

}  // namespace
