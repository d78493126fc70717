// The reader model: lenient reading of the stored blob, names of new readers
// and regions, and what removing a reader takes with it.
#include <gtest/gtest.h>

#include "app/module_ext.h"
#include "app/store.h"
#include "show/scoreocr/readers.h"
#include "show/scoreocr/runtime.h"

using namespace brv;
using namespace brv::ocr;

namespace {

// Puts a blob under the key that readers() reads and writeReaders() writes, so a test can plant
// content that the writer itself would not produce.
void storeBlob(const nlohmann::json& blob) { setPresetExt("scoreOcr", blob, false); }

OcrReader named(const std::string& id, const std::string& name) {
  OcrReader r;
  r.id = id;
  r.name = name;
  return r;
}

// The id equals the name, which lets a test tell a copy's new id from the one it was copied from.
OcrRegion regionNamed(const std::string& name) {
  OcrRegion r;
  r.id = name;
  r.name = name;
  return r;
}

}  // namespace

TEST(OcrReaders, StoredBlobsReadLeniently) {
  // The store is shared by the whole process, so each test starts from an empty production;
  // otherwise readers left by an earlier test would count.
  Store::get().production = ProductionState();
  for (const nlohmann::json& blob : {nlohmann::json(), nlohmann::json("text"), nlohmann::json::array(),
                                     nlohmann::json{{"readers", nlohmann::json::object()}}}) {
    storeBlob(blob);
    EXPECT_TRUE(readers().empty()) << blob.dump();
  }
  // Entries of the wrong type are kept as default readers or regions, not dropped, so the list
  // keeps its length: the 7 becomes a reader and "not a region" a region.
  storeBlob({{"readers",
              {7,
               {{"id", "a"}, {"regions", "text"}, {"rate", "fast"}, {"stableReads", 1e12}},
               {{"id", "b"},
                {"name", nullptr},
                {"running", 1},
                {"regions",
                 {{{"id", "r1"}, {"invert", true}},
                  {{"id", "r2"}, {"invert", true}, {"polarity", "Light"}},
                  {{"id", "r3"}, {"x", "left"}, {"w", 1e9}},
                  "not a region"}}}}}});
  const std::vector<OcrReader> list = readers();
  ASSERT_EQ(list.size(), 3u);
  // A value that is not an object leaves every field at its default.
  EXPECT_EQ(list[0].name, "Scoreboard OCR");
  EXPECT_TRUE(list[0].id.empty());
  EXPECT_TRUE(list[1].regions.empty());
  EXPECT_DOUBLE_EQ(list[1].rate, 5.0);
  // 1e12 does not fit an int, so the default 2 stands in for it.
  EXPECT_EQ(list[1].stableReads, 2);
  EXPECT_EQ(list[2].name, "Scoreboard OCR");
  // The number 1 is not taken for true.
  EXPECT_FALSE(list[2].running);
  ASSERT_EQ(list[2].regions.size(), 4u);
  // A stored "invert" without a polarity reads as Dark; where a polarity is stored too, it wins.
  EXPECT_EQ(list[2].regions[0].polarity, "Dark");
  EXPECT_EQ(list[2].regions[1].polarity, "Light");
  EXPECT_DOUBLE_EQ(list[2].regions[2].x, 0.4);
  // A number out of range is kept as read; regionRect() clamps it when a picture is cut.
  EXPECT_DOUBLE_EQ(list[2].regions[2].w, 1e9);
  EXPECT_EQ(list[2].regions[3].kind, "Digits");

  // Written back: the ten reader keys, every region with its eighteen.
  writeReaders(list, false);
  const nlohmann::json stored = presetExt("scoreOcr");
  ASSERT_EQ(stored["readers"].size(), 3u);
  // The counts pin the stored form: a key added to or taken from a reader or region has to change
  // them here.
  EXPECT_EQ(stored["readers"][2].size(), 10u);
  EXPECT_EQ(stored["readers"][2]["regions"][0].size(), 18u);
  EXPECT_EQ(readers()[2].regions[0].polarity, "Dark");
}

TEST(OcrReaders, NewReadersAndRegionsTakeTheFirstFreeName) {
  Store::get().production = ProductionState();
  EXPECT_EQ(newReader().name, "Scoreboard OCR");
  // Names compare without regard to case, so "scoreboard ocr 2" takes the 2 and the next free
  // number is 3.
  writeReaders({named("a", "Scoreboard OCR"), named("b", "scoreboard ocr 2")}, false);
  const OcrReader fresh = newReader();
  EXPECT_EQ(fresh.name, "Scoreboard OCR 3");
  EXPECT_FALSE(fresh.id.empty());
  // newReader() only builds a reader and stores nothing, yet two calls still give different ids.
  EXPECT_NE(fresh.id, newReader().id);

  OcrReader reader;
  EXPECT_EQ(newRegion(reader, nullptr).name, "Region 1");
  // The trailing space and the small letter do not free the name: "region 2 " still counts as
  // Region 2.
  reader.regions = {regionNamed("Region 1"), regionNamed("region 2 ")};
  EXPECT_EQ(newRegion(reader, nullptr).name, "Region 3");

  // A copy counts on from the number its model's name ends in, or from 2 if there is none, after
  // trimming white space. Only the first six digits of a long number are read: 12345678 gives
  // 123456 + 1 = 123457. An empty name falls back to the plain Region numbering.
  const struct {
    const char* like;
    const char* name;
  } cases[] = {{"Clock", "Clock 2"},
               {"Home 9", "Home 10"},
               {"  Away\t", "Away 2"},
               {"Digit12345678", "Digit123457"},
               {"", "Region 3"}};
  for (const auto& c : cases) {
    OcrRegion like = regionNamed(c.like);
    EXPECT_EQ(newRegion(reader, &like).name, c.name) << c.like;
  }
  reader.regions.push_back(regionNamed("Clock 2"));
  OcrRegion clock = regionNamed("Clock");
  EXPECT_EQ(newRegion(reader, &clock).name, "Clock 3");

  // A copy keeps how it reads, never what it drives.
  OcrRegion like = regionNamed("Score");
  like.kind = "Number";
  like.channel = "Red";
  like.polarity = "Dark";
  like.threshold = 90;
  like.digits = 2;
  like.skew = 7.5;
  like.joinGaps = 4;
  like.language = "Russian";
  like.minConfidence = 0.8;
  like.x = 0.1;
  like.field = "Home Score";
  like.gate = true;
  const OcrRegion copy = newRegion(reader, &like);
  EXPECT_NE(copy.id, like.id);
  EXPECT_EQ(copy.kind, "Number");
  EXPECT_EQ(copy.channel, "Red");
  EXPECT_EQ(copy.polarity, "Dark");
  EXPECT_EQ(copy.threshold, 90);
  EXPECT_EQ(copy.digits, 2);
  EXPECT_DOUBLE_EQ(copy.skew, 7.5);
  EXPECT_EQ(copy.joinGaps, 4);
  EXPECT_EQ(copy.language, "Russian");
  EXPECT_DOUBLE_EQ(copy.minConfidence, 0.8);
  EXPECT_DOUBLE_EQ(copy.x, 0.1);
  EXPECT_EQ(copy.field, "None");
  EXPECT_FALSE(copy.gate);
}

TEST(OcrReaders, RemovingAReaderTakesItsSourceAndLiveStateOnly) {
  Store& store = Store::get();
  store.production = ProductionState();
  writeReaders({named("a", "A"), named("b", "B")}, false);
  for (const char* id : {"ocr-a", "ocr-b", "other"}) {
    DataSource s;
    s.id = id;
    store.production.dataSources.push_back(s);
  }
  // Asking for the live state creates it, so the null pointer after the removal shows that it was
  // erased.
  Runtime::get().liveFor("a").status = "x";
  Runtime::get().watch("a", false);
  // Ending a watch that never began leaves the count at 0, not at -1.
  EXPECT_EQ(Runtime::get().watchers("a"), 0);
  // Cleared here so that the check after the removal shows that removeReader() itself marks the
  // production as changed.
  store.production.unsaved = false;

  removeReader("a");
  ASSERT_EQ(readers().size(), 1u);
  EXPECT_EQ(readers()[0].id, "b");
  ASSERT_EQ(store.production.dataSources.size(), 2u);
  // A reader's data source has the id "ocr-" followed by the reader's id; the other sources keep
  // their order.
  EXPECT_EQ(store.production.dataSources[0].id, "ocr-b");
  EXPECT_EQ(store.production.dataSources[1].id, "other");
  EXPECT_EQ(live("a"), nullptr);
  EXPECT_TRUE(store.production.unsaved);

  // Its source goes even when nothing else is left of the reader.
  removeReader("b");
  // The second call finds neither reader nor source and must leave "other" alone.
  removeReader("b");
  EXPECT_TRUE(readers().empty());
  ASSERT_EQ(store.production.dataSources.size(), 1u);
  // Kinds match by exact case: "digits" is not "Digits" and gets the label Text.
  EXPECT_EQ(kindLabel("digits"), "Text");
}
