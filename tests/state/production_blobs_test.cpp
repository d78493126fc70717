#include "state/production_blobs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "state/blob_rows.h"
#include "state/held_bytes.h"
#include "state/production_state.h"

namespace brv {
namespace {

ProductionBlobs twoBlobs() {
  ProductionBlobs blobs;
  blobs.set("rundown", {{"segments", json::array({{{"name", "Opening"}}, {{"name", "Close"}}})}});
  blobs.set("notes", {{"text", "as written"}});
  return blobs;
}

std::map<std::string, std::uint64_t> revisionsOf(const ProductionBlobs& blobs) {
  std::map<std::string, std::uint64_t> out;
  for (const char* key : {"rundown", "notes", "absent"}) out[key] = blobs.revision(key);
  return out;
}

// Every way to write a blob moves the revision of the key it writes and of
// no other; every way to replace the whole value moves them all; reading,
// copying and moving move none.
TEST(ProductionBlobs, EveryWriteMovesItsKeysRevisionAndNoReadDoes) {
  struct Case {
    const char* what;
    std::function<void(ProductionBlobs&)> act;
    std::vector<std::string> moved;
  };
  const std::vector<std::string> all = {"rundown", "notes", "absent"};
  const std::vector<Case> cases = {
      {"a write in place",
       [](ProductionBlobs& b) { b.write("rundown")["segments"][0]["name"] = "x"; },
       {"rundown"}},
      {"a write that changes nothing",
       [](ProductionBlobs& b) { (void)b.write("notes"); },
       {"notes"}},
      {"a new value set", [](ProductionBlobs& b) { b.set("notes", 1); }, {"notes"}},
      {"a new key set", [](ProductionBlobs& b) { b.set("absent", 1); }, {"absent"}},
      {"a key erased", [](ProductionBlobs& b) { EXPECT_TRUE(b.erase("notes")); }, {"notes"}},
      {"an absent key erased", [](ProductionBlobs& b) { EXPECT_FALSE(b.erase("absent")); }, {}},
      {"the whole value assigned", [](ProductionBlobs& b) { b = twoBlobs().all(); }, all},
      {"cleared", [](ProductionBlobs& b) { b.clear(); }, all},
      {"a value that is not an object, then a write",
       [](ProductionBlobs& b) {
         b = json::array({1});
         (void)b.write("notes");
       },
       all},
      {"another production's blobs installed",
       [](ProductionBlobs& b) {
         ProductionState other;
         other.ext = twoBlobs();
         b = other.ext;
       },
       all},
      {"read",
       [](ProductionBlobs& b) {
         const ProductionBlobs& read = b;
         (void)read["rundown"];
         (void)read.find("notes");
         (void)read.all().dump();
         (void)read.contains("absent");
       },
       {}},
      {"copied, the copy written",
       [](ProductionBlobs& b) {
         ProductionBlobs copy = b;
         copy.set("rundown", 2);
       },
       {}},
      {"moved aside and back",
       [](ProductionBlobs& b) {
         ProductionBlobs aside = std::move(b);
         EXPECT_TRUE(b.empty());
         b = std::move(aside);
       },
       {}},
      {"a copy without one blob taken", [](ProductionBlobs& b) { (void)b.without("rundown"); }, {}},
  };
  for (const Case& c : cases) {
    ProductionBlobs blobs = twoBlobs();
    const auto before = revisionsOf(blobs);
    c.act(blobs);
    const auto after = revisionsOf(blobs);
    for (const std::string& key : all) {
      const bool moved = std::find(c.moved.begin(), c.moved.end(), key) != c.moved.end();
      EXPECT_EQ(after.at(key) != before.at(key), moved) << c.what << ": " << key;
    }
  }
}

// An equal revision of a key holds an equal blob wherever it is found: in a
// copy, after the original was written, after a copy taken without a blob,
// and once what was moved from is used again.
TEST(ProductionBlobs, AnEqualRevisionHoldsAnEqualBlob) {
  ProductionBlobs blobs = twoBlobs();
  const ProductionBlobs copy = blobs;
  EXPECT_EQ(copy.revision("rundown"), blobs.revision("rundown"));
  EXPECT_EQ(copy, blobs);

  blobs.write("rundown")["segments"][1]["name"] = "Changed";
  EXPECT_NE(copy.revision("rundown"), blobs.revision("rundown"));
  EXPECT_EQ(copy.revision("notes"), blobs.revision("notes"));
  EXPECT_FALSE(copy == blobs) << "revisions that differ are compared";
  blobs.write("rundown")["segments"][1]["name"] = "Close";
  EXPECT_EQ(copy, blobs) << "an equal value under other revisions is equal";

  const ProductionBlobs without = copy.without("rundown");
  EXPECT_FALSE(without.contains("rundown"));
  EXPECT_NE(without.revision("rundown"), copy.revision("rundown"));
  EXPECT_EQ(without.revision("notes"), copy.revision("notes"));
  EXPECT_EQ(without["notes"], copy["notes"]);

  ProductionBlobs moved = twoBlobs();
  const std::uint64_t was = moved.revision("notes");
  ProductionBlobs taken = std::move(moved);
  EXPECT_EQ(taken.revision("notes"), was);
  EXPECT_NE(moved.revision("notes"), was) << "what was moved from holds no blob";
  EXPECT_TRUE(moved["notes"].is_null());
}

// A value read from a file that is not an object reads as no blob, is
// written back as it was read, and becomes an object at the first write.
TEST(ProductionBlobs, AValueThatIsNotAnObjectIsKeptUntilAWrite) {
  ProductionState p;
  ASSERT_TRUE(jsonConvert(json::array({1, 2}), p.ext));
  EXPECT_TRUE(p.ext["notes"].is_null());
  EXPECT_EQ(p.ext.size(), 0u);
  EXPECT_EQ(json(p)["ext"], json::array({1, 2}));
  EXPECT_FALSE(p.ext.erase("notes"));
  p.ext.set("notes", 3);
  EXPECT_EQ(p.ext, (json{{"notes", 3}}));
}

// The blobs' figure is the walk's, whether each blob is walked or its
// figure remembered from an earlier measure of the same revision (in a copy
// too); a blob written since is walked again.
TEST(ProductionBlobs, TheirHeldBytesAreTheWalksAndOnlyAWrittenBlobIsWalkedAgain) {
  ProductionBlobs blobs;
  blobs.set("rundown", {{"segments", json::array({{{"name", std::string(100, 's')}}})}});
  blobs.set("notes", {{"text", std::string(40, 'n')}});
  EXPECT_FALSE(rememberedHeldBytes(blobs)) << "nothing measured yet";
  EXPECT_EQ(heldBytes(blobs), heldBytes(blobs.all()));
  const ProductionBlobs copy = blobs;
  EXPECT_EQ(rememberedHeldBytes(copy), heldBytes(blobs.all()));

  blobs.write("notes")["text"] = std::string(400, 'w');
  EXPECT_FALSE(rememberedHeldBytes(blobs)) << "the written blob is not known";
  EXPECT_EQ(heldBytes(blobs), heldBytes(blobs.all()));
  EXPECT_EQ(rememberedHeldBytes(blobs), heldBytes(blobs.all()));
  EXPECT_EQ(rememberedHeldBytes(copy), heldBytes(copy.all())) << "the copy keeps its own";

  ProductionBlobs notAnObject;
  notAnObject = json::array({1, 2});
  EXPECT_FALSE(rememberedHeldBytes(notAnObject));
  EXPECT_EQ(heldBytes(notAnObject), heldBytes(notAnObject.all()));
}

}  // namespace
}  // namespace brv

namespace brv {
namespace {

// What the records of row writes tell a reader that last saw the blob under
// some revision: the rows written since, or nothing when any write since
// said nothing of its rows.
TEST(BlobRows, AReaderLearnsTheRowsWrittenSinceOnlyWhileEveryWriteSaidWhichRows) {
  const auto rows = [](ProductionBlobs& blobs, std::vector<std::size_t> changed,
                       bool resized = false) {
    writeBlobRows(blobs, "rundown", "segments", [&](json& blob, BlobRows& record) {
      for (const std::size_t r : changed) blob["segments"][r]["name"] = "edited";
      record.changed = changed;
      record.resized = resized;
    });
  };
  // The splice is said of the rows alone, the blob is left as it is.
  const auto spliced = [](ProductionBlobs& blobs, BlobRows::Splice splice,
                          std::vector<std::size_t> changed = {}) {
    writeBlobRows(blobs, "rundown", "segments", [&](json&, BlobRows& record) {
      record.splice = splice;
      record.changed = changed;
    });
  };
  using Rows = std::optional<std::vector<std::size_t>>;
  using Splices = std::vector<BlobRows::Splice>;
  struct Case {
    const char* name;
    std::function<void(ProductionBlobs&)> change;
    Rows expected;
    // What blobRowsSince tells besides, where it tells more: the splices
    // composed, as placed before them, and the rows changed beside them.
    Splices splices = {};
    Rows withSplices = std::nullopt;
  };
  const Case cases[] = {
      {"nothing written", [](ProductionBlobs&) {}, std::vector<std::size_t>{}},
      {"one row write", [&](ProductionBlobs& b) { rows(b, {1}); }, std::vector<std::size_t>{1}},
      {"two row writes",
       [&](ProductionBlobs& b) {
         rows(b, {1, 0});
         rows(b, {1});
       },
       std::vector<std::size_t>{0, 1}},
      {"another blob written between",
       [&](ProductionBlobs& b) {
         rows(b, {0});
         b.write("notes")["text"] = "other";
         rows(b, {1});
       },
       std::vector<std::size_t>{0, 1}},
      {"a row write, then a plain write",
       [&](ProductionBlobs& b) {
         rows(b, {0});
         b.write("rundown")["segments"][1]["name"] = "unsaid";
       },
       std::nullopt},
      {"a plain write, then a row write",
       [&](ProductionBlobs& b) {
         b.write("rundown")["segments"][1]["name"] = "unsaid";
         rows(b, {0});
       },
       std::nullopt},
      {"rows inserted or removed", [&](ProductionBlobs& b) { rows(b, {0}, true); }, std::nullopt},
      {"a row write that throws",
       [&](ProductionBlobs& b) {
         EXPECT_THROW(writeBlobRows(b, "rundown", "segments",
                                    [](json& blob, BlobRows& record) {
                                      blob["segments"][0]["name"] = "half";
                                      record.changed = {0};
                                      throw std::runtime_error("no");
                                    }),
                      std::runtime_error);
       },
       std::nullopt},
      {"the blob erased and set again",
       [&](ProductionBlobs& b) {
         b.erase("rundown");
         b.set("rundown", twoBlobs()["rundown"]);
       },
       std::nullopt},
      {"the whole value replaced", [&](ProductionBlobs& b) { b = twoBlobs().all(); }, std::nullopt},
      {"a splice",
       [&](ProductionBlobs& b) {
         spliced(b, {1, 0, 2}, {0});
       },
       std::nullopt, Splices{{1, 0, 2}}, std::vector<std::size_t>{0}},
      {"a splice, then row writes",
       [&](ProductionBlobs& b) {
         spliced(b, {0, 1, 0});
         rows(b, {0});
       },
       std::nullopt, Splices{{0, 1, 0}}, std::vector<std::size_t>{0}},
      {"a row write, then a splice before it, which moves it along",
       [&](ProductionBlobs& b) {
         rows(b, {1});
         spliced(b, {0, 0, 1});
       },
       std::nullopt, Splices{{0, 0, 1}}, std::vector<std::size_t>{2}},
      {"two splices apart",
       [&](ProductionBlobs& b) {
         spliced(b, {0, 0, 1});
         spliced(b, {2, 0, 1});
       },
       std::nullopt, Splices{{0, 0, 1}, {1, 0, 1}}, std::vector<std::size_t>{}},
      {"a splice after another, placed as before the first",
       [&](ProductionBlobs& b) {
         spliced(b, {1, 1, 0});
         spliced(b, {1, 0, 3}, {0});
       },
       std::nullopt, Splices{{1, 1, 3}}, std::vector<std::size_t>{0}},
      {"rows inserted, then one of them and the row after removed",
       [&](ProductionBlobs& b) {
         spliced(b, {0, 0, 2});
         spliced(b, {1, 2, 0});
       },
       std::nullopt, Splices{{0, 1, 1}}, std::vector<std::size_t>{}},
      {"a row inserted and removed again",
       [&](ProductionBlobs& b) {
         spliced(b, {1, 0, 1});
         spliced(b, {1, 1, 0});
       },
       std::vector<std::size_t>{}},
      {"a changed row that a splice removes",
       [&](ProductionBlobs& b) {
         rows(b, {0, 1});
         spliced(b, {1, 1, 0});
       },
       std::nullopt, Splices{{1, 1, 0}}, std::vector<std::size_t>{0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ProductionBlobs blobs = twoBlobs();
    const std::uint64_t seen = blobs.revision("rundown");
    c.change(blobs);
    EXPECT_EQ(blobRowsChangedSince(blobs, "rundown", "segments", seen), c.expected);
    const std::optional<BlobRowsSince> since = blobRowsSince(blobs, "rundown", "segments", seen);
    const Rows told = c.splices.empty() ? c.expected : c.withSplices;
    ASSERT_EQ(since.has_value(), told.has_value());
    if (since) {
      EXPECT_EQ(since->changed, *told);
      EXPECT_EQ(since->splices, c.splices);
    }
  }

  // The record holds for a copy, which keeps the revisions with the values;
  // another member's rows are not told.
  ProductionBlobs blobs = twoBlobs();
  const std::uint64_t seen = blobs.revision("rundown");
  rows(blobs, {1});
  const ProductionBlobs copy = blobs;
  EXPECT_EQ(blobRowsChangedSince(copy, "rundown", "segments", seen), std::vector<std::size_t>{1});
  EXPECT_EQ(blobRowsChangedSince(copy, "rundown", "other", seen), std::nullopt);
  EXPECT_EQ(blobRowsChangedSince(copy, "notes", "segments", seen), std::nullopt);

  // The records tell only of the latest writes: a reader that saw the blob
  // two thousand writes ago compares, one that saw it ten ago learns the rows.
  const std::uint64_t long_ago = blobs.revision("rundown");
  std::uint64_t lately = 0;
  for (int i = 0; i < 2000; ++i) {
    if (i == 1990) lately = blobs.revision("rundown");
    rows(blobs, {static_cast<std::size_t>(i % 2)});
  }
  EXPECT_EQ(blobRowsChangedSince(blobs, "rundown", "segments", long_ago), std::nullopt);
  EXPECT_EQ(blobRowsChangedSince(blobs, "rundown", "segments", lately),
            (std::vector<std::size_t>{0, 1}));
}

// A production's figure is measured with its inputs and blobs moved aside
// and back, which moves none of their revisions; each input is walked once
// at its revision, so a written input counts its new size and the rest
// what they held.
TEST(ProductionBlobs, AProductionsHeldBytesFollowEachWrittenInputAndMoveNoRevision) {
  ProductionState p;
  for (const char* key : {"a", "b", "c"}) {
    InputState in;
    in.key = key;
    in.title = std::string(100, 't');
    p.inputs.push_back(in);
  }
  p.ext.set("rundown", {{"title", std::string(1000, 'r')}});
  const auto revisions = [&p] {
    std::vector<std::uint64_t> out;
    for (std::size_t i = 0; i < p.inputs.size(); ++i) out.push_back(p.inputs.revision(i));
    out.push_back(p.ext.revision("rundown"));
    return out;
  };
  const std::vector<std::uint64_t> before = revisions();
  const std::size_t first = heldBytes(p);
  EXPECT_EQ(revisions(), before);
  EXPECT_EQ(p.inputs.list().size(), 3u);
  EXPECT_EQ(p.ext["rundown"]["title"].get<std::string>().size(), 1000u);
  EXPECT_EQ(heldBytes(p), first) << "measured again from what was remembered";

  p.inputs[1].title = std::string(5000, 'w');
  const std::size_t grown = heldBytes(p);
  EXPECT_GE(grown, first + 4900);
  EXPECT_LE(grown, first + 5100);
  ProductionState copy = p;  // its inputs under revisions of their own
  EXPECT_EQ(heldBytes(copy), grown);
}

}  // namespace
}  // namespace brv
