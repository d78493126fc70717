// Delimited text, table shaping, options and the JSON/text readers.
#include <gtest/gtest.h>

#include "titles/datasources/content_readers.h"
#include "titles/datasources/data_loader.h"
#include "titles/datasources/delimited_text.h"
#include "titles/datasources/table_shaping.h"

namespace brv::datasources {
namespace {

// Each case pairs a text with the exact rows it must give. A line whose cells are all empty, such
// as ",,", is dropped like a blank one, while "a," keeps its empty second cell. CRLF, LF and a
// lone CR each end a line, spaces around a cell stay, and a quote left open runs over commas and
// line breaks to the end of the text.
TEST(DelimitedText, QuotesLineBreaksAndBlankLines) {
  struct Case {
    QString text;
    Rows rows;
  } cases[] = {
      {"a,\"b,c\"\n", {{"a", "b,c"}}},
      {"\"x\"\"y\"", {{"x\"y"}}},
      {"\"multi\nline\",z", {{"multi\nline", "z"}}},
      {"ab\"c,d\"e,f", {{"abc,de", "f"}}},  // a quote anywhere starts quoted mode
      {"a,b\n\n,,\nc,d\n", {{"a", "b"}, {"c", "d"}}},
      {"a,b", {{"a", "b"}}},
      {"a,", {{"a", ""}}},
      {"a\r\nb\rc", {{"a"}, {"b"}, {"c"}}},
      {" a , b ", {{" a ", " b "}}},
      {"\"open,never\nclosed", {{"open,never\nclosed"}}},
      {"", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(parseDelimited(c.text, u','), c.rows) << c.text.toStdString();
}

TEST(TableShaping, HeadersPaddingAndTranspose) {
  // The header has three cells and the data row four, so the table is four wide. The empty second
  // heading and the absent fourth are named by their one-based position, Column2 and Column4.
  DataTable t = makeTable("t", {{"Name", "", "Team"}, {"a", "b", "c", "d"}}, true);
  EXPECT_EQ(t.columns, (std::vector<std::string>{"Name", "Column2", "Team", "Column4"}));
  // Without a header the widest row sets the width, here the middle one, and the rows of two and
  // three cells are padded to four.
  t = makeTable("t", {{"1", "2"}, {"1", "2", "3", "4"}, {"1", "2", "3"}}, false);
  EXPECT_EQ(t.columns.size(), 4u);
  for (const auto& row : t.rows) EXPECT_EQ(row.size(), 4u);
  EXPECT_TRUE(makeTable("e", {}, true).columns.empty());
  EXPECT_TRUE(makeTable("h", {{"A"}}, true).rows.empty());

  t = makeTable("g", {{"Name", "Goals"}, {"Ann", "3"}, {"Bo", "1"}}, true);
  // The headings become the first column, and each old record becomes a column named by its
  // number: Ann turns into Row1 and Bo into Row2.
  transposeTable(t);
  EXPECT_EQ(t.columns, (std::vector<std::string>{"Column", "Row1", "Row2"}));
  EXPECT_EQ(t.rows, (Rows{{"Name", "Ann", "Bo"}, {"Goals", "3", "1"}}));
  // A table with a single column takes another shape: its three values become one row under Score1
  // to Score3, with no Column/Row headings.
  t = makeTable("s", {{"Score"}, {"1"}, {"2"}, {"3"}}, true);
  transposeTable(t);
  EXPECT_EQ(t.columns, (std::vector<std::string>{"Score1", "Score2", "Score3"}));
  EXPECT_EQ(t.rows, (Rows{{"1", "2", "3"}}));
}

TEST(TableShaping, OptionsReadOnlyTheirJsonType) {
  DataSource s;
  // The number under "delimiter" is not text, so the fallback comma is returned, while the real
  // boolean false overrides the fallback true.
  s.options = {{"delimiter", 59}, {"header", false}};
  EXPECT_EQ(optionText(s, "delimiter", ","), ",");
  EXPECT_FALSE(optionFlag(s, "header", true));
  // Options that are not an object at all must also give the fallback and not throw.
  s.options = json::array({1});
  EXPECT_TRUE(optionFlag(s, "header", true));
  EXPECT_EQ(dataSourceTypes().size(), 7);
}

TEST(ParseDataSource, DispatchDelimiterAndNames) {
  DataSource s;
  s.type = "Excel/CSV";
  // The .tsv ending selects the tab, so the semicolon stays inside the first heading. The table is
  // named after the last part of the path.
  auto tables = parseDataSource(s, "\xEF\xBB\xBFName;x\tY\nA;b\tc\n", "/data/teams.tsv");
  ASSERT_EQ(tables.size(), 1u);
  EXPECT_EQ(tables[0].name, "teams.tsv");
  EXPECT_EQ(tables[0].columns, (std::vector<std::string>{"Name;x", "Y"}));  // BOM dropped, tab split
  // A delimiter in the options wins over the one the file ending would select.
  s.options = {{"delimiter", ";"}};
  EXPECT_EQ(parseDataSource(s, "a;b\n", "x.tsv")[0].columns.size(), 2u);
  s.options = {{"delimiter", ""}};
  EXPECT_EQ(parseDataSource(s, "a,b\n", "x.tsv")[0].columns.size(), 2u);
  s.options = json::object();
  EXPECT_EQ(parseDataSource(s, "a,b\n", "book.xls")[0].columns.size(), 2u);  // only .xlsx is a workbook
  tables = parseDataSource(s, "", "empty.csv");
  ASSERT_EQ(tables.size(), 1u);
  EXPECT_TRUE(tables[0].columns.empty());
  s.type = "Google Sheets";
  // Turning rows into columns takes the first line as headings even with "header" off. Only Ann's
  // line counts as a record, so there is a Row1 and no Row2.
  s.options = {{"header", false}, {"rowsToColumns", true}};
  tables = parseDataSource(s, "Name,Goals\nAnn,3\n", "x");
  EXPECT_EQ(tables[0].name, "Sheet1");
  EXPECT_EQ(tables[0].columns, (std::vector<std::string>{"Column", "Row1"}));
  s.type = "Other";
  EXPECT_TRUE(parseDataSource(s, "a,b", "x").empty());
}

TEST(SheetAddress, LinksIdsAndRefusals) {
  // The id is the path part after /d/, and the gid in the fragment moves into the query. A bare id
  // works too, without a gid. Text that cannot be an id gives an empty address.
  EXPECT_TRUE(sheetExportAddress("https://host/spreadsheets/d/AbC_1-x/edit#gid=42")
                  .endsWith("/spreadsheets/d/AbC_1-x/export?format=csv&gid=42"));
  EXPECT_TRUE(sheetExportAddress("AbC").endsWith("/spreadsheets/d/AbC/export?format=csv"));
  EXPECT_TRUE(sheetExportAddress("../x").isEmpty());
  EXPECT_TRUE(sheetExportAddress("a b").isEmpty());
}

TEST(ContentReaders, JsonPathsAndFlattening) {
  DataSource s;
  s.type = "JSON";
  // Each array in the root object becomes a table, in key order, so "other" precedes "teams". The
  // scalar beside them makes no table.
  auto tables = readJson(s, R"({"teams":[{"name":"A","team":{"city":"X"},"n":3},{"name":"B","tags":[1,2],"x":null}],
                                "other":[1],"scalar":5})");
  ASSERT_EQ(tables.size(), 2u);
  EXPECT_EQ(tables[0].name, "other");
  EXPECT_EQ(tables[0].columns, (std::vector<std::string>{"value"}));
  // The first record's keys come first, sorted, then keys that later records add. Nested objects
  // flatten to dotted names, arrays stay as JSON text, and null or absent values become empty
  // cells.
  EXPECT_EQ(tables[1].columns, (std::vector<std::string>{"n", "name", "team.city", "tags", "x"}));
  EXPECT_EQ(tables[1].rows[1], (std::vector<std::string>{"", "B", "", "[1,2]", ""}));
  s.options = {{"path", "teams.1.name"}};
  tables = readJson(s, R"({"teams":[{"name":"A"},{"name":"B"}]})");
  EXPECT_EQ(tables[0].rows, (Rows{{"B"}}));
  // An index past the end of the array resolves to null and shows as the text "null", unlike a
  // null inside a record.
  s.options = {{"path", "teams.9"}};
  EXPECT_EQ(readJson(s, R"({"teams":[]})")[0].rows, (Rows{{"null"}}));
  s.options = json::object();
  EXPECT_EQ(readJson(s, R"({"a":1})")[0].rows, (Rows{{"1"}}));  // an object alone is one row
  EXPECT_THROW(readJson(s, "{nope"), std::exception);
  std::string deep(100000, '[');
  EXPECT_THROW(readJson(s, QByteArray::fromStdString(deep)), std::exception);
  // The brackets balance here, so the exception comes from the 300 levels of nesting and not from
  // a syntax error.
  std::string nested;
  for (int i = 0; i < 300; ++i) nested += "{\"a\":";
  nested += "1" + std::string(300, '}');
  EXPECT_THROW(readJson(s, QByteArray::fromStdString("[" + nested + "]")), std::exception);
}

TEST(ContentReaders, TextLinesAndChat) {
  // Lines holding only spaces are dropped, but the spaces around "two" are kept.
  const DataTable t = readText("one\r\n\n  \n two \nthree");
  EXPECT_EQ(t.name, "Lines");
  EXPECT_EQ(t.rows, (Rows{{"one"}, {" two "}, {"three"}}));
  EXPECT_EQ(chatTable().columns, (std::vector<std::string>{"Name", "Message"}));
}

// Small documents that would build tables of millions of cells fail with a
// message for the operator instead of holding gigabytes and swelling every
// saved production.
TEST(ParseDataSource, RefusesDocumentsPastTheTableLimits) {
  // Inputs are sized from these limits, but the expected messages spell out 50000 and 500000, so a
  // changed limit needs new texts below.
  const TableLimits limits;
  auto repeat = [](const std::string& piece, std::size_t n) {
    std::string s;
    s.reserve(piece.size() * n);
    for (std::size_t i = 0; i < n; ++i) s += piece;
    return s;
  };
  // Each of the 800 objects has a key of its own, so 800 rows by 800 columns make 640000 cells
  // from only 800 values.
  std::string wideJson = "[";
  for (int i = 0; i < 800; ++i) wideJson += (i ? ",{\"k" : "{\"k") + std::to_string(i) + "\":1}";
  wideJson += "]";
  struct Case {
    const char* name;
    const char* type;
    std::string content;
    const char* error;
  };
  const std::vector<Case> cases = {
      {"rows of a CSV", "Excel/CSV", repeat("1,2\n", limits.rows + 1), "more than 50000 rows"},
      {"one wide row", "Excel/CSV", repeat(",", limits.cells + 1) + "x\n", "more than 500000 cells"},
      {"cell text", "Excel/CSV", "\"" + std::string(limits.bytes + 1, 'x') + "\"\n", "MB of text"},
      {"lines of text", "Text", repeat("line\n", limits.rows + 1), "more than 50000 rows"},
      {"JSON elements", "JSON", "[" + repeat("1,", limits.rows) + "1]", "more than 50000 rows"},
      {"JSON padded to its widest", "JSON", wideJson, "more than 500000 cells"},
  };
  for (const Case& c : cases) {
    DataSource s;
    s.type = c.type;
    try {
      parseDataSource(s, QByteArray::fromStdString(c.content), "bomb.csv");
      ADD_FAILURE() << c.name << " was read";
    } catch (const std::exception& e) {
      EXPECT_NE(std::string(e.what()).find(c.error), std::string::npos) << c.name << ": " << e.what();
    }
  }
  // Blank lines cost nothing, and a table at the limits reads whole.
  DataSource s;
  s.type = "Excel/CSV";
  // The 400000 blank or comma-only lines are dropped. The heading "a" and limits.rows - 1 records
  // then make exactly limits.rows kept lines.
  const auto tables =
      parseDataSource(s, QByteArray::fromStdString("a\n" + repeat("\n,\n", 200000) + repeat("1\n", limits.rows - 1)),
                      "ok.csv");
  ASSERT_EQ(tables.size(), 1u);
  EXPECT_EQ(tables[0].rows.size(), limits.rows - 1);
}

}  // namespace
}  // namespace brv::datasources
