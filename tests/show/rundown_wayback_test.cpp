// The way back's parts of the rundown's blob after each way its rows can
// change: a write that says which rows it changed has only the chunks
// holding them copied and every other chunk shared without comparing; any
// other write is compared. Either way the parts hold exactly the blob.
#include <functional>
#include <limits>
#include <map>

#include "app/credentials/credential_store.h"
#include "app/wayback_show.h"
#include "show_fixture.h"

namespace brv::show {
namespace {

using nlohmann::json;
using test::ShowTest;

json blobOf(const WaybackBlob& parts) {
  json rows = json::array();
  for (const std::shared_ptr<WaybackPiece>& chunk : parts.chunks)
    for (const json& row : *chunk->value) rows.push_back(row);
  json blob = *parts.whole->value;
  blob[parts.rowsKey] = std::move(rows);
  return blob;
}

std::vector<std::size_t> chunkRows(const WaybackBlob& parts) {
  std::vector<std::size_t> rows;
  for (const std::shared_ptr<WaybackPiece>& chunk : parts.chunks)
    rows.push_back(chunk->value->size());
  return rows;
}

TEST_F(ShowTest, TheWayBackCopiesOnlyTheChunksOfTheRowsTheRundownSaysItChanged) {
  CredentialStore::setChoice(CredentialStore::Choice::FileOnly);
  std::vector<Segment> list;
  for (int i = 0; i < 5000; ++i) list.push_back(seg("Row " + std::to_string(i), 30));
  segments(list);
  ProductionState& production = Store::get().production;
  CredentialStore& credentials = CredentialStore::get();
  WaybackShows shows;
  std::shared_ptr<WaybackBlob> last = shows.take(production, credentials).blobs.at("rundown");
  ASSERT_TRUE(last->split);
  ASSERT_EQ(last->rowsKey, "segments");

  int edits = 0;
  const auto rename = [this, &edits](std::initializer_list<std::size_t> rows) {
    ++edits;
    rundown().edit([&](RundownData& d) {
      for (const std::size_t r : rows) d.segments[r].name = "edited " + std::to_string(edits);
    });
  };
  const auto plainWrite = [](std::size_t row) {
    Store::get().update(
        [row](ProductionState& p) { p.ext.write("rundown")["segments"][row]["name"] = "plain"; },
        true);
  };
  constexpr std::size_t kAny = std::numeric_limits<std::size_t>::max();
  struct Case {
    const char* name;
    std::function<void()> change;
    bool recorded;  // the take shares chunks by the rundown's record, comparing none
    std::size_t mostCopied;
  };
  const Case cases[] = {
      {"one row edited by the rundown", [&] { rename({2500}); }, true, 2},
      {"several rows edited by the rundown",
       [&] {
         rename({0, 1, 2600, 4999});
       },
       true, 6},
      {"the title edited", [&] { rundown().edit([](RundownData& d) { d.title = "Other"; }); }, true,
       1},
      {"a row edited through a plain write", [&] { plainWrite(1200); }, false, 2},
      {"a row edited by the rundown, then one through a plain write",
       [&] {
         rename({300});
         plainWrite(3300);
       },
       false, 4},
      {"a row inserted by the rundown",
       [&] {
         rundown().edit([](RundownData& d) {
           d.segments.insert(d.segments.begin() + 10, seg("Inserted", 5));
         });
       },
       false, 2},
      {"a row removed by the rundown",
       [&] { rundown().edit([](RundownData& d) { d.segments.erase(d.segments.begin() + 3000); }); },
       false, 2},
      {"two rows edited by the rundown between takes",
       [&] {
         rename({100});
         rename({4000});
       },
       true, 4},
      {"every row replaced by the rundown",
       [&] {
         std::vector<Segment> other;
         for (int i = 0; i < 5000; ++i) other.push_back(seg("Other " + std::to_string(i), 20));
         segments(other);
       },
       false, kAny},
      {"one row edited by the rundown after the whole install", [&] { rename({42}); }, true, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::size_t compared = waybackBlobsCompared();
    c.change();
    const WaybackShow now = shows.take(production, credentials);
    EXPECT_EQ(waybackBlobsCompared() - compared, c.recorded ? 0u : 1u);
    EXPECT_LE(now.piecesCopied, c.mostCopied);
    const WaybackBlob& parts = *now.blobs.at("rundown");
    EXPECT_TRUE(blobOf(parts) == production.ext["rundown"]);
    // The chunks end where a first take of the same rows ends them ...
    WaybackShows fresh;
    EXPECT_EQ(chunkRows(parts),
              chunkRows(*fresh.take(production, credentials).blobs.at("rundown")));
    // ... and a chunk is the last take's own exactly where that held the
    // same rows (no two chunks of these rows are alike).
    std::map<json, std::shared_ptr<WaybackPiece>> lastByRows;
    for (const std::shared_ptr<WaybackPiece>& chunk : last->chunks)
      lastByRows.emplace(*chunk->value, chunk);
    std::size_t shared = 0;
    for (const std::shared_ptr<WaybackPiece>& chunk : parts.chunks) {
      const auto was = lastByRows.find(*chunk->value);
      EXPECT_EQ(was != lastByRows.end() && was->second == chunk, was != lastByRows.end());
      shared += was != lastByRows.end() ? 1 : 0;
    }
    if (c.mostCopied != kAny) {
      EXPECT_GE(shared + c.mostCopied, parts.chunks.size());
    }
    last = now.blobs.at("rundown");
  }

  // A way back that last took the rundown three edits ago (as the
  // history's, beside the checkpoints') follows the three records.
  WaybackShows behind;
  behind.take(production, credentials);
  for (const std::size_t row : {5u, 6u, 4900u}) {
    rename({row});
    shows.take(production, credentials);
  }
  const std::size_t compared = waybackBlobsCompared();
  const WaybackShow now = behind.take(production, credentials);
  EXPECT_EQ(waybackBlobsCompared(), compared);
  EXPECT_LE(now.piecesCopied, 6u);
  EXPECT_TRUE(blobOf(*now.blobs.at("rundown")) == production.ext["rundown"]);
}

}  // namespace
}  // namespace brv::show
