// Where a document of the settings stops being kept in their record: a
// member whose compact text is as long as the bound is a part of its own,
// one byte shorter stays inline, in the settings' own members and in a
// module's blob alike.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>

#include "app/wayback/settings_parts.h"
#include "app/wayback/show_parts.h"

namespace brv {
namespace {

using nlohmann::json;

// An object whose compact text is exactly `bytes` long.
json memberOf(std::size_t bytes) {
  json member = {{"text", ""}};
  const std::size_t frame = member.dump().size();
  member["text"] = std::string(bytes - frame, 'x');
  return member;
}

TEST(WaybackSettingsEdge, AMemberAsLongAsTheBoundIsAPartAndOneByteShorterStaysInline) {
  struct Case {
    const char* where;
    std::size_t bytes;
    std::size_t parts;
  } cases[] = {
      {"display", kWaybackSettingsPartBytes - 1, 0}, {"display", kWaybackSettingsPartBytes, 1},
      {"macros", kWaybackSettingsPartBytes - 1, 0},  {"macros", kWaybackSettingsPartBytes, 1},
      {"macros", kWaybackSettingsPartBytes + 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.where) + " of " + std::to_string(c.bytes) + " bytes");
    const json member = memberOf(c.bytes);
    ASSERT_EQ(member.dump().size(), c.bytes);
    json document = {{"ext", json::object()}};
    const bool ext = std::string(c.where) == "macros";
    if (ext)
      document["ext"][c.where] = member;
    else
      document[c.where] = member;
    const json record = {{"document", document}, {"secrets", json::object()}};
    const auto cut = cutWaybackSettings(record, {}, nullptr);
    ASSERT_EQ(cut->documents.size(), c.parts);
    const json& kept = *cut->record->value;
    const json& inRecord = ext ? kept["document"]["ext"][c.where] : kept["document"][c.where];
    if (c.parts == 0) {
      EXPECT_EQ(inRecord, member) << "kept inline, whole";
    } else {
      EXPECT_EQ(cut->documents[0].pointer, ext ? "/document/ext/macros" : "/document/display");
      EXPECT_EQ(*cut->documents[0].piece->value, member);
      EXPECT_EQ(inRecord, json::object()) << "a placeholder of its type stands in the record";
    }
  }
}

// An item of a long list in such a member: as long as the item bound, a
// part of its own; one byte shorter, kept with what is left of the member.
TEST(WaybackSettingsEdge, AnItemAsLongAsTheItemBoundIsAPartAndOneByteShorterStaysWithItsList) {
  // Twenty long items make the list long; the last is the one at the edge.
  json list = json::array();
  for (int i = 0; i < 20; ++i) list.push_back(memberOf(1000));
  for (const std::size_t bytes :
       {kWaybackSettingsItemBytes - 1, kWaybackSettingsItemBytes, kWaybackSettingsItemBytes + 1}) {
    SCOPED_TRACE("an item of " + std::to_string(bytes) + " bytes");
    json items = list;
    items.push_back(memberOf(bytes));
    const json record = {{"document", {{"ext", {{"macros", {{"macros", items}}}}}}},
                         {"secrets", json::object()}};
    const auto cut = cutWaybackSettings(record, {}, nullptr);
    const std::string edge = "/document/ext/macros/macros/20";
    bool cutOut = false;
    for (const auto& document : cut->documents) cutOut = cutOut || document.pointer == edge;
    const json& inRecord = (*cut->record->value)["document"]["ext"]["macros"]["macros"][20];
    if (bytes < kWaybackSettingsItemBytes) {
      EXPECT_FALSE(cutOut);
      EXPECT_EQ(inRecord, items.back()) << "kept in the record, whole";
    } else {
      EXPECT_TRUE(cutOut);
      EXPECT_TRUE(inRecord.is_null()) << "its place in the record is left empty";
    }
    EXPECT_EQ(cut->documents.size(), bytes < kWaybackSettingsItemBytes ? 20u : 21u);
  }
}

// A module's blob equal to the one the last cut was made of is cut as that
// one was, sharing its parts unread, and a changed one anew: the record and
// the parts are those a cut without the last would make.
TEST(WaybackSettingsEdge, ABlobTheLastCutFoundSharesItsPartsAndCutsAsAFreshCutWould) {
  json list = json::array();
  for (int i = 0; i < 20; ++i) list.push_back(memberOf(1000));
  const json ext = {{"macros", {{"macros", list}, {"rest", memberOf(20000)}}},
                    {"notes", {{"a", 1}}},
                    {"shortcuts", memberOf(kWaybackSettingsPartBytes)}};
  const auto record = [](const json& blobs) {
    return json{{"document", {{"ext", blobs}}}, {"secrets", json::object()}};
  };
  const auto first = cutWaybackSettings(record(ext), {}, nullptr);
  json changed = ext;
  changed["notes"]["a"] = 2;
  changed["shortcuts"] = memberOf(kWaybackSettingsPartBytes + 1);
  const auto reused = cutWaybackSettings(record(changed), {}, first.get(), false, &ext);
  const auto fresh = cutWaybackSettings(record(changed), {}, nullptr);
  EXPECT_EQ(*reused->record->value, *fresh->record->value);
  ASSERT_EQ(reused->documents.size(), fresh->documents.size());
  for (std::size_t i = 0; i < fresh->documents.size(); ++i) {
    const WaybackSettingsDocument& document = reused->documents[i];
    EXPECT_EQ(document.pointer, fresh->documents[i].pointer);
    EXPECT_TRUE(*document.piece->value == *fresh->documents[i].piece->value) << document.pointer;
    bool shared = false;
    for (const WaybackSettingsDocument& was : first->documents)
      shared = shared || was.piece == document.piece;
    EXPECT_EQ(shared, document.pointer.rfind("/document/ext/macros", 0) == 0) << document.pointer;
  }
}

}  // namespace
}  // namespace brv
