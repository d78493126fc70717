// The way back's parts of the rundown's blob after each way its rows can
// change: a write that says which rows it changed has only the chunks
// holding them copied and every other chunk shared without comparing; any
// other write is compared. Either way the parts hold exactly the blob.
#include <QCoreApplication>
#include <functional>
#include <limits>
#include <map>
#include <optional>

#include "app/credentials/credential_store.h"
#include "app/wayback/show_parts.h"
#include "show_fixture.h"
#include "state/blob_rows.h"

namespace brv::show {
namespace {

using nlohmann::json;
using test::ShowTest;

// Puts the pieces of a WaybackBlob back together and checks them, and the rows the rundown says it
// changed, against the blob in the store. WaybackShows::take() splits the rundown's blob into
// chunks of rows plus one piece for the rest, and shares the pieces it can with its previous take.
// The tests change the blob through the rundown or straight through the store, then look at what
// was compared, copied and recorded. Their cases run in order on one rundown, so the row numbers
// in a case refer to the list the earlier cases left.
json blobOf(const WaybackBlob& parts) {
  json rows = json::array();
  for (const std::shared_ptr<WaybackPiece>& chunk : parts.chunks)
    for (const json& row : *chunk->value) rows.push_back(row);
  json blob = *parts.whole->value;
  blob[parts.rowsKey] = std::move(rows);
  return blob;
}

// The sizes alone tell where the chunks end, so two takes of the same rows can be checked for the
// same boundaries without comparing content.
std::vector<std::size_t> chunkRows(const WaybackBlob& parts) {
  std::vector<std::size_t> rows;
  for (const std::shared_ptr<WaybackPiece>& chunk : parts.chunks)
    rows.push_back(chunk->value->size());
  return rows;
}

TEST_F(ShowTest, TheWayBackCopiesOnlyTheChunksOfTheRowsTheRundownSaysItChanged) {
  CredentialStore::setChoice(CredentialStore::Choice::FileOnly);
  // Ids of their own, not random ones: where chunks end follows the rows'
  // content, so an insert copies as many chunks on every run.
  std::vector<Segment> list;
  for (int i = 0; i < 5000; ++i) {
    list.push_back(seg("Row " + std::to_string(i), 30));
    list.back().id = "row" + std::to_string(i);
  }
  segments(list);
  ProductionState& production = Store::get().production;
  CredentialStore& credentials = CredentialStore::get();
  WaybackShows shows;
  // The first take has nothing to share with and is the base the first case is measured against.
  std::shared_ptr<WaybackBlob> last = shows.take(production, credentials).blobs.at("rundown");
  // The rest of the test looks at chunks, so it stops here if the blob was kept in one piece.
  ASSERT_TRUE(last->split);
  ASSERT_EQ(last->rowsKey, "segments");

  int edits = 0;
  // The running number makes each new name differ from the last, so a rename is a real change even
  // when a row is edited again.
  const auto rename = [this, &edits](std::initializer_list<std::size_t> rows) {
    ++edits;
    rundown().edit([&](RundownData& d) {
      for (const std::size_t r : rows) d.segments[r].name = "edited " + std::to_string(edits);
    });
  };
  // Goes past the rundown to the store, so nothing says which row changed and the next take has to
  // compare.
  const auto plainWrite = [](std::size_t row) {
    Store::get().update(
        [row](ProductionState& p) { p.ext.write("rundown")["segments"][row]["name"] = "plain"; },
        true);
  };
  // Stands for no limit on the copies, where a case replaces all rows.
  constexpr std::size_t kAny = std::numeric_limits<std::size_t>::max();
  struct Case {
    const char* name;
    std::function<void()> change;
    bool recorded;  // the take shares chunks by the rundown's record, comparing none
    std::size_t mostCopied;
  };
  // The limits count the piece holding the other members as well as the chunks, which is why a new
  // title alone may copy one. They are upper bounds: an edit can also move the end of a chunk,
  // since the ends follow the content.
  const Case cases[] = {
      {"one row edited by the rundown", [&] { rename({2500}); }, true, 2},
      {"several rows edited by the rundown",
       [&] {
         // Rows 0 and 1 lie side by side, so the four rows fall into about three places of the
         // list.
         rename({0, 1, 2600, 4999});
       },
       true, 6},
      {"the title edited", [&] { rundown().edit([](RundownData& d) { d.title = "Other"; }); }, true,
       1},
      {"a row edited through a plain write", [&] { plainWrite(1200); }, false, 2},
      {"one row edited by the rundown after another writer's write, which it records",
       [&] { rename({1500}); }, true, 2},
      {"a row edited by the rundown, then one through a plain write",
       [&] {
         // One unrecorded write between two takes is enough: the record of row 300 cannot answer
         // for row 3300, and the whole blob is compared.
         rename({300});
         plainWrite(3300);
       },
       false, 4},
      {"a row inserted by the rundown",
       [&] {
         rundown().edit([](RundownData& d) {
           Segment inserted = seg("Inserted", 5);
           inserted.id = "inserted";
           d.segments.insert(d.segments.begin() + 10, inserted);
         });
       },
       false, 2},  // the first write after another writer's is the whole rundown's
      {"a row removed by the rundown",
       [&] { rundown().edit([](RundownData& d) { d.segments.erase(d.segments.begin() + 3000); }); },
       true, 2},
      {"a row inserted at the top by the rundown, the first chunk's first row",
       [&] {
         Segment inserted = seg("At the top", 5);
         inserted.id = "top";
         rundown().splice(0, 0, {inserted});
       },
       true, 2},
      {"the last row removed by the rundown",
       [this] { rundown().removeSegments(rundown().data.segments.back().id); }, true, 2},
      {"rows appended by the rundown",
       [this] {
         // Forty rows go in with one splice at the end, so they are one change of the list and not
         // forty.
         std::vector<Segment> added;
         for (int i = 0; i < 40; ++i) {
           added.push_back(seg("Appended", 5));
           added.back().id = "appended" + std::to_string(i);
         }
         rundown().splice(rundown().data.segments.size(), 0, std::move(added));
       },
       true, 2},
      {"a row inserted, then one edited, between takes",
       [&] {
         // The edit comes after the insert, so 4500 is already a position in the longer list.
         rundown().splice(2000, 0, {seg("Between", 5)});
         rename({4500});
       },
       true, 4},
      {"a row edited, then one inserted, between takes",
       [&] {
         // Here the row is edited first and the insert at 2000 then moves it to 4501. The record
         // has to carry that shift, or the take would share the chunk holding the edited row.
         rename({4500});
         rundown().splice(2000, 0, {seg("Between", 5)});
       },
       true, 4},
      {"two rows inserted apart, between takes",
       [&] {
         // The second position counts the row the first splice added. The chunks between the two
         // places hold the same rows at other positions and can still be shared.
         rundown().splice(300, 0, {seg("Near the top", 5)});
         rundown().splice(4000, 0, {seg("Near the end", 5)});
       },
       true, 4},
      {"two rows edited by the rundown between takes",
       [&] {
         rename({100});
         rename({4000});
       },
       true, 4},
      {"every row replaced by the rundown",
       [&] {
         std::vector<Segment> other;
         for (int i = 0; i < 5000; ++i) {
           other.push_back(seg("Other " + std::to_string(i), 20));
           other.back().id = "other" + std::to_string(i);  // as above: chunks alike every run
         }
         segments(other);
       },
       false, kAny},
      {"one row edited by the rundown after the whole install", [&] { rename({42}); }, true, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The counter keeps running across takes, so each case looks at its difference.
    const std::size_t compared = waybackBlobsCompared();
    c.change();
    const WaybackShow now = shows.take(production, credentials);
    EXPECT_EQ(waybackBlobsCompared() - compared, c.recorded ? 0u : 1u);
    EXPECT_LE(now.piecesCopied, c.mostCopied);
    const WaybackBlob& parts = *now.blobs.at("rundown");
    // Compared inside EXPECT_TRUE so that a failure does not print thousands of rows twice.
    EXPECT_TRUE(blobOf(parts) == production.ext["rundown"]);
    // The chunks end where a first take of the same rows ends them ...
    WaybackShows fresh;
    // A way back without an earlier take splits the rows from nothing. Equal sizes show that
    // sharing chunks does not make the boundaries depend on the order of edits.
    EXPECT_EQ(chunkRows(parts),
              chunkRows(*fresh.take(production, credentials).blobs.at("rundown")));
    // ... and a chunk is the last take's own exactly where that held the
    // same rows (no two chunks of these rows are alike).
    std::map<json, std::shared_ptr<WaybackPiece>> lastByRows;
    // The key is the chunk's rows themselves, so a chunk is found again wherever it now lies in
    // the list.
    for (const std::shared_ptr<WaybackPiece>& chunk : last->chunks)
      lastByRows.emplace(*chunk->value, chunk);
    std::size_t shared = 0;
    for (const std::shared_ptr<WaybackPiece>& chunk : parts.chunks) {
      const auto was = lastByRows.find(*chunk->value);
      // Reads as "if the last take had these rows, this is the same object". An equal copy fails,
      // since it would use memory the sharing is meant to save.
      EXPECT_EQ(was != lastByRows.end() && was->second == chunk, was != lastByRows.end());
      shared += was != lastByRows.end() ? 1 : 0;
    }
    // Chunks that are not shared must fit within the allowed copies. Without the test for kAny the
    // sum would wrap around: 3 shared chunks plus the largest value make 2.
    if (c.mostCopied != kAny) {
      EXPECT_GE(shared + c.mostCopied, parts.chunks.size());
    }
    // The next case is measured against this take, the one its chunks can be shared with.
    last = now.blobs.at("rundown");
  }

  // A way back that last took the rundown three edits ago (as the
  // history's, beside the checkpoints') follows the three records.
  WaybackShows behind;
  behind.take(production, credentials);
  // The other way back takes after each edit, so the three changes lie in three separate records
  // and not in one.
  for (const std::size_t row : {5u, 6u, 4900u}) {
    rename({row});
    shows.take(production, credentials);
  }
  const std::size_t compared = waybackBlobsCompared();
  const WaybackShow now = behind.take(production, credentials);
  // The whole gap is covered by records, so catching up needs no comparison, and only the chunks
  // around rows 5, 6 and 4900 may be new.
  EXPECT_EQ(waybackBlobsCompared(), compared);
  EXPECT_LE(now.piecesCopied, 6u);
  EXPECT_TRUE(blobOf(*now.blobs.at("rundown")) == production.ext["rundown"]);
}

// The rundown writes only the rows an edit changed while the blob is its own
// last write, and inserts or erases stored rows for an insert or removal:
// after every kind of edit the blob is, byte for byte, the stored form a
// fresh write of the same data gives, and the row record names exactly the
// rows changed (none for an insert or removal).
TEST_F(ShowTest, AnEditWritesTheStoredFormOfTheWholeDataWhileRecordingOnlyTheRowsItChanged) {
  std::vector<Segment> list;
  for (int i = 0; i < 20; ++i) list.push_back(seg("Row " + std::to_string(i), 30));
  segments(list);
  using Rows = std::optional<std::vector<std::size_t>>;
  // An empty list and no list differ: rows({}) says that no row changed, nullopt that no list of
  // changed rows can be given because their number or places changed.
  const Rows resized = std::nullopt;
  const auto rows = [](std::vector<std::size_t> r) { return Rows(std::move(r)); };
  const auto edit = [this](std::function<void(RundownData&)> change) {
    // The change is captured by value because the table keeps the function long after this call
    // has returned.
    return [this, change] { rundown().edit(change); };
  };
  const auto rename = [edit](std::vector<std::size_t> at, const std::string& name) {
    return edit([at, name](RundownData& d) {
      for (const std::size_t r : at) d.segments[r].name = name;
    });
  };
  struct Case {
    const char* name;
    std::function<void()> change;
    Rows recorded;  // nullopt: the write says rows were added or removed
    bool checkRecord = true;
  };
  // Twenty rows at the start. Each case that adds or removes rows moves the numbers the following
  // ones use.
  const Case cases[] = {
      {"one row", rename({7}, "seven"), rows({7})},
      {"several rows, the first and last among them", rename({0, 3, 19}, "some"), rows({0, 3, 19})},
      {"the title only", edit([](RundownData& d) { d.title = "Show"; }), rows({})},
      {"nothing changed", edit([](RundownData&) {}), rows({})},
      {"a row's steps and input", edit([](RundownData& d) {
         d.segments[4].steps.push_back(Step{"Fade", "2", "", 40});
         d.segments[4].input = "3";
       }),
       rows({4})},
      {"insert at the top",
       edit([](RundownData& d) { d.segments.insert(d.segments.begin(), seg("Top", 5)); }), resized},
      {"insert in the middle",
       edit([](RundownData& d) { d.segments.insert(d.segments.begin() + 10, seg("Mid", 5)); }),
       resized},
      {"insert at the end", edit([](RundownData& d) { d.segments.push_back(seg("End", 5)); }),
       resized},
      {"a copy of a row beside it",
       edit([](RundownData& d) { d.segments.insert(d.segments.begin() + 6, d.segments[6]); }),
       resized},
      {"the rows of an id given twice, by id",
       [this] {
         const std::string id = rundown().data.segments[6].id;
         rundown().editSegments(id, [](Segment& s) { s.notes = "twice"; });
       },
       rows({6, 7})},
      {"one row by id",
       [this] {
         rundown().editSegments(rundown().data.segments[11].id,
                                [](Segment& s) { s.duration = -4; });
       },
       rows({11})},
      {"the rows of an id given twice removed",
       [this] { rundown().removeSegments(rundown().data.segments[6].id); }, resized},
      {"one row removed by id", [this] { rundown().removeSegments(rundown().data.segments[0].id); },
       resized},
      {"a row inserted at the top by splice",
       [this] { rundown().splice(0, 0, {seg("Spliced", 3)}); }, resized},
      {"a row inserted past the end by splice",
       [this] {
         // The list has 22 rows here, so position 1000 lies beyond it and there is nothing there
         // for the 5 to remove; the two rows are added all the same.
         rundown().splice(1000, 5, {seg("Last", 3), seg("Later", 4)});
       },
       resized},
      {"two rows swapped by splice",
       [this] {
         // As many rows go in as come out, so this counts as a change of rows 4 and 5 and not as a
         // change of the list's size. The new rows are copies, made before the splice touches the
         // list d refers to.
         const auto& d = rundown().data.segments;
         rundown().splice(4, 2, {d[5], d[4]});
       },
       rows({4, 5})},
      {"rows replaced by fewer by splice",
       [this] { rundown().splice(8, 3, {seg("One of three", 3)}); }, resized},
      {"the title set", [this] { rundown().setTitle("Titled"); }, rows({})},
      {"remove a row", edit([](RundownData& d) { d.segments.erase(d.segments.begin() + 2); }),
       resized},
      {"remove and insert in one edit", edit([](RundownData& d) {
         // Three rows leave and one comes back, so a write that only compared position by position
         // would end with the wrong number of rows.
         d.segments.erase(d.segments.begin() + 1, d.segments.begin() + 4);
         d.segments.insert(d.segments.begin() + 12, seg("Back", 9));
       }),
       resized},
      {"swap two rows", edit([](RundownData& d) { std::swap(d.segments[2], d.segments[5]); }),
       rows({2, 5})},
      {"move a row down", edit([](RundownData& d) {
         // After the erase, inserting at 8 puts the row at index 8. Rows 4 to 8 each move up by
         // one, so six positions hold something new though only one row was moved.
         const Segment moved = d.segments[3];
         d.segments.erase(d.segments.begin() + 3);
         d.segments.insert(d.segments.begin() + 8, moved);
       }),
       rows({3, 4, 5, 6, 7, 8})},
      {"a zero of one sign", edit([](RundownData& d) { d.segments[9].transitionDuration = 0.0; }),
       rows({9})},
      {"the zero of the other sign",
       edit([](RundownData& d) { d.segments[9].transitionDuration = -0.0; }), rows({}), false},
      {"every row replaced, as many", edit([](RundownData& d) {
         for (Segment& s : d.segments) s = seg("New " + s.name, 12);
       }),
       std::nullopt, false},
      {"an import replacing the rows",
       [this] {
         QString error;
         // ASSERT_TRUE leaves just this function when it fails; the checks in the loop still run.
         ASSERT_TRUE(
             rundown().importCsvBytes("Name,Duration\nOne,10\nTwo,20\nThree,30\n", false, &error))
             << error.toStdString();
       },
       std::nullopt, false},
      {"an edit after the import", rename({1}, "after import"), rows({1})},
      {"an edit after another writer changed the blob",
       [&] {
         // No events are processed between this write and the edit, so the rundown edits the data
         // it had while the blob under it is already another. It then has to write all of its
         // data, which removes the extra key and the number in "colour".
         Store::get().update(
             [](ProductionState& p) {
               json& blob = p.ext.write("rundown");
               blob["segments"][0]["name"] = "other writer";
               blob["segments"][2]["colour"] = 7;  // a type the rundown does not read
               blob["extra"] = true;
             },
             true);
         rundown().edit([](RundownData& d) { d.segments[1].name = "mine"; });
       },
       std::nullopt},
      {"an edit after that", rename({2}, "again"), rows({2})},
      {"a row by id after another writer changed the blob",
       [this] {
         // The list has three rows here, and nlohmann's [] on an array grows it when the index is
         // past its end, so this write adds a row.
         Store::get().update(
             [](ProductionState& p) { p.ext.write("rundown")["segments"][3]["name"] = "other"; },
             true);
         // The import left three rows and the writer added a fourth: the
         // row edited is one the other writer did not touch.
         rundown().editSegments(rundown().data.segments.at(2).id,
                                [](Segment& s) { s.name = "by id"; });
       },
       std::nullopt},
      {"a row inserted after that", [this] { rundown().splice(2, 0, {seg("In", 1)}); }, resized},
      {"remove every row", edit([](RundownData& d) { d.segments.clear(); }), resized},
      {"rows into an empty rundown",
       edit([](RundownData& d) { d.segments.assign(3, seg("Fresh", 1)); }), resized},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Has to be read before the change, since the record is asked what happened after this
    // revision.
    const std::uint64_t before = Store::get().production.ext.revision("rundown");
    c.change();
    const json& blob = presetExtRef("rundown");
    // Comparing text also catches a difference in number type or in the sign of a zero, which
    // comparing the values would let pass.
    EXPECT_EQ(blob.dump(), toJson(rundown().data).dump());
    // Read back without any repair, the blob must give the data in memory, so nothing is lost
    // between the two.
    EXPECT_EQ(rundownFromJsonAsStored(blob), rundown().data);
    if (c.checkRecord) {
      EXPECT_EQ(blobRowsChangedSince(Store::get().production.ext, "rundown", "segments", before),
                c.recorded);
    }
  }
}

TEST_F(ShowTest, AnEditAfterAnotherWritersBlobInTheStoredFormWritesOnlyItsRows) {
  std::vector<Segment> list;
  for (int i = 0; i < 20; ++i) list.push_back(seg("Row " + std::to_string(i), 30));
  // Unlike the test before, the other writer's change is followed before the rundown edits. The
  // rundown then knows the blob it writes into and can name its rows again.
  segments(list);
  using Splice = BlobRows::Splice;
  // A splice gives the position, the rows removed and the rows added: {2, 0, 1} is one row
  // inserted at 2, {7, 1, 0} the row at 7 removed. Inserted or removed rows are listed there and
  // not under the changed ones.
  struct Recorded {
    std::vector<std::size_t> changed;
    std::vector<Splice> splices;
  };
  const auto other = [](std::function<void(json&)> change) {
    return [change] {
      Store::get().update([&](ProductionState& p) { change(p.ext.write("rundown")); }, true);
      // The store's notice of the change, which the rundown follows.
      QCoreApplication::processEvents();
    };
  };
  const auto byId = [this](std::size_t row, const std::string& name) {
    return [this, row, name] {
      // The id is looked up when the case runs, not when the table is built, because a followed
      // write or an earlier case can put another row at this position.
      rundown().editSegments(rundown().data.segments[row].id,
                             [name](Segment& s) { s.name = name; });
    };
  };
  struct Case {
    const char* name;
    std::function<void()> otherWrite;  // none: the rundown's edit follows its own
    std::function<void()> edit;
    // What the write says it changed; nullopt: rows were added or removed
    // without saying where (a write of the whole rundown).
    std::optional<Recorded> recorded;
    bool readAsIs = true;  // false: the rundown gave a row its id
  };
  const Case cases[] = {
      {"an edit after a plain write of a row",
       other([](json& b) { b["segments"][3]["name"] = "other writer"; }), byId(5, "mine"),
       Recorded{{5}, {}}},
      {"an insert after a plain write",
       other([](json& b) { b["segments"][8]["notes"] = "theirs"; }),
       [this] { rundown().splice(2, 0, {seg("In", 1)}); }, Recorded{{}, {Splice{2, 0, 1}}}},
      {"a removal after a plain write", other([](json& b) { b["title"] = "Their title"; }),
       [this] { rundown().removeSegments(rundown().data.segments[7].id); },
       Recorded{{}, {Splice{7, 1, 0}}}},
      {"an edit after a write parsed from text, its whole numbers unsigned", other([](json& b) {
         // nlohmann reads whole numbers that are not negative back as unsigned, while the rundown
         // writes signed ones. They are equal in value and in text, so this still counts as the
         // stored form and only row 4 is named.
         json parsed = json::parse(b.dump());
         parsed["segments"][1]["overlay"] = 3;
         b = std::move(parsed);
       }),
       byId(4, "after text"), Recorded{{4}, {}}},
      {"a zero of one sign, the rundown's own", nullptr,
       [this] {
         rundown().editSegments(rundown().data.segments[6].id, [](Segment& s) { s.duration = 0; });
       },
       Recorded{{6}, {}}},
      {"an edit after a write of the zero of the other sign, equal as records",
       other([](json& b) { b["segments"][6]["duration"] = -0.0; }), byId(9, "signed"),
       Recorded{{9}, {}}},
      // Another form: written whole, which rewrites the rows the other
      // writer left in another form and drops what the rundown does not write.
      {"an edit after a write of another key", other([](json& b) { b["extra"] = true; }),
       byId(2, "over extra"), Recorded{{2}, {}}},
      {"an edit after that", nullptr, byId(3, "again"), Recorded{{3}, {}}},
      {"an edit after a write of a type the rundown does not read",
       other([](json& b) { b["segments"][2]["colour"] = 7; }), byId(1, "over colour"),
       Recorded{{1, 2}, {}}},
      {"an edit after a write of a whole number where a fraction is written",
       other([](json& b) { b["segments"][5]["duration"] = 45; }), byId(10, "over number"),
       Recorded{{10}, {}}},  // 45 is written as 45.0, the same number
      {"an edit after a write of a row without its id",
       other([](json& b) { b["segments"][11].erase("id"); }), byId(12, "over id"),
       Recorded{{11, 12}, {}}, false},
      {"an edit after an open of a blob read from text",
       [this] {
         // The blob is swapped and load() is called directly, as on an open, instead of waiting
         // for the store's notice. A blob taken this way must be as good a base for small writes
         // as a followed one.
         Store::get().update(
             [](ProductionState& p) {
               json& b = p.ext.write("rundown");
               json parsed = json::parse(b.dump());
               parsed["segments"][13]["name"] = "opened";
               b = std::move(parsed);
             },
             true);
         rundown().load();
       },
       [this] { rundown().splice(3, 0, {seg("After open", 1)}); }, Recorded{{}, {Splice{3, 0, 1}}}},
      {"an edit after an open of a blob of another form",
       [this] {
         // The same open with a value the rundown does not write: row 16 is put right by the edit
         // of row 17 and so appears beside it.
         Store::get().update(
             [](ProductionState& p) { p.ext.write("rundown")["segments"][16]["colour"] = 7; },
             true);
         rundown().load();
       },
       byId(17, "after other open"), Recorded{{16, 17}, {}}},
      {"an insert after a write of a row missing a key",
       other([](json& b) { b["segments"][0].erase("notes"); }),
       [this] { rundown().splice(4, 0, {seg("In again", 1)}); }, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.otherWrite) c.otherWrite();
    // The rundown took the other writer's blob as it is.
    if (c.readAsIs) {
      // Checked before the edit, as the edit's own write would make the two agree anyway.
      EXPECT_EQ(rundownFromJsonAsStored(presetExtRef("rundown")), rundown().data);
    }
    // Read after the other writer's change, so the record holds the rundown's edit alone.
    const std::uint64_t before = Store::get().production.ext.revision("rundown");
    c.edit();
    const json& blob = presetExtRef("rundown");
    EXPECT_EQ(blob.dump(), toJson(rundown().data).dump());
    EXPECT_EQ(rundownFromJsonAsStored(blob), rundown().data);
    const auto told = blobRowsSince(Store::get().production.ext, "rundown", "segments", before);
    // Must stop the test on a difference, because the lines below open both optionals on the
    // strength of one.
    ASSERT_EQ(told.has_value(), c.recorded.has_value());
    if (told) {
      EXPECT_EQ(told->changed, c.recorded->changed);
      EXPECT_EQ(told->splices, c.recorded->splices);
    }
  }
  // The third case's writer set this title. Its survival shows that the many small and whole
  // writes since then carried another writer's value along.
  EXPECT_EQ(rundown().data.title, "Their title");
}

}  // namespace
}  // namespace brv::show
