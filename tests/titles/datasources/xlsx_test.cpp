// Workbooks written by openpyxl: shared, inline and rich strings, numbers,
// dates, a hidden sheet, a sheet without a name; hostile archives.
#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include "app/bundle/zip_archive.h"
#include "titles/datasources/data_loader.h"
#include "titles/datasources/xlsx_reader.h"
#include "test_support.h"

namespace brv::datasources {
namespace {

// Feeds workbooks to the xlsx reader and compares the tables cell by cell. The books come from two
// sources: openpyxl, run as a Python script, and this helper, which puts hand-written parts into
// an archive under exact names. Each book is saved in a temporary folder, read back as bytes and
// handed to readXlsx or, once, to parseDataSource. The archive must be committed before its file
// is read. Input that is no workbook, or one built to exhaust the reader, has to end in a
// std::runtime_error.
void add(bundle::ZipWriter& zip, const char* name, const QByteArray& bytes) {
  // A failed assertion leaves only this helper: the calling test is marked as failed but runs on.
  ASSERT_TRUE(zip.addDeflated(name, bytes.toStdString(), 6));
}

// Runs a Python script with openpyxl; false when no interpreter has it.
bool runPython(const QString& script) {
  // The system interpreter is tried first, then whichever python3 the PATH finds, since openpyxl
  // may be installed for just one of them.
  for (const QString& python : {QStringLiteral("/usr/bin/python3"), QStringLiteral("python3")}) {
    QProcess p;
    p.start(python, {"-c", script});
    // False also when the program could not start, so a missing interpreter just leads to the next
    // one.
    if (!p.waitForFinished(60000)) continue;
    // The exit code counts only after a normal exit; a failed import of openpyxl ends the script
    // with a code other than 0.
    if (p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0) return true;
  }
  return false;
}

TEST(XlsxReader, WorkbookFromOpenpyxl) {
  QTemporaryDir dir;
  const QString path = dir.filePath("book.xlsx");
  // The date, the boolean and the None each test one kind of cell. D5 is set directly, which
  // leaves row 4 without cells and row 5 with nothing before column D.
  const QString script = QStringLiteral(R"(
import datetime, openpyxl
wb = openpyxl.Workbook()
ws = wb.active
ws.title = "Teams"
ws.append(["Name", "Goals", "When", "Won"])
ws.append(["Eagles", 3, datetime.date(2024, 1, 2), True])
ws.append(["Bears", 2.5, None, False])
ws["D5"] = "far"
hidden = wb.create_sheet("Players")
hidden.sheet_state = "hidden"
hidden.append(["Player"])
hidden.append(["Ann"])
wb.save(r"%1")
)").arg(path);
  if (!runPython(script)) GTEST_SKIP() << "python3 with openpyxl is needed";
  DataSource s;
  s.type = "Excel/CSV";
  const auto tables = parseDataSource(s, test::readFile(path), path);
  // The hidden sheet counts: it is read like the visible one.
  ASSERT_EQ(tables.size(), 2u);
  const DataTable& teams = tables[0];
  EXPECT_EQ(teams.name, "Teams");
  EXPECT_EQ(teams.columns, (std::vector<std::string>{"Name", "Goals", "When", "Won"}));
  ASSERT_EQ(teams.rows.size(), 3u);  // rows 2, 3 and 5: row 4 is not in the part
  EXPECT_EQ(teams.rows[0][0], "Eagles");
  EXPECT_EQ(teams.rows[0][1], "3");
  // 1 January 2024 is serial 45292, so the 2nd is 45293. Comparing five characters leaves room for
  // a fraction after it.
  EXPECT_EQ(teams.rows[0][2].substr(0, 5), "45293");  // a date is its serial number
  EXPECT_EQ(teams.rows[0][3], "1");
  EXPECT_EQ(teams.rows[1][1], "2.5");
  // Only D5 is filled, so A to C are padded with empty text and the value stays under "Won".
  EXPECT_EQ(teams.rows[2], (std::vector<std::string>{"", "", "", "far"}));
  EXPECT_EQ(tables[1].name, "Players");
  EXPECT_EQ(tables[1].rows[0][0], "Ann");
  // With false the first row is not taken as a header, and the columns get numbered names instead.
  EXPECT_EQ(readXlsx(test::readFile(path), false)[0].columns[0], "Column1");
}

// A workbook assembled by hand: shared, rich and inline strings, cells
// without references, an unnamed sheet and a relationship target.
TEST(XlsxReader, PartsByHand) {
  QTemporaryDir dir;
  const QString path = dir.filePath("hand.xlsx");
  {
    // The first sheet is found through rId1, whose target starts with a slash. The second has
    // neither name nor id and the third has an id no relationship lists, so both are named by
    // their position. "XL/Workbook.xml" also shows that the case of a part's name does not matter.
    bundle::ZipWriter zip;
    ASSERT_TRUE(zip.create(path));
    add(zip, "XL/Workbook.xml",
                 "<workbook xmlns:r=\"r\"><sheets><sheet name=\"A\" r:id=\"rId1\"/><sheet/><sheet r:id=\"x\"/>"
                 "</sheets></workbook>");
    add(zip, "xl/_rels/workbook.xml.rels",
                 "<Relationships><Relationship Id=\"rId1\" Target=\"/xl/worksheets/first.xml\"/></Relationships>");
    // String 1 is made of two runs, joined as "ri" + "ch " with the last space kept.
    add(zip, "xl/sharedStrings.xml",
                 "<sst><si><t>zero</t></si><si><r><t>ri</t></r><r><t xml:space=\"preserve\">ch </t></r></si></sst>");
    // Cells without a reference take the next column: A gets shared string 1, B gets "x", and D7
    // then skips C. Row number 7 adds no blank rows before it, while the empty row element does
    // give a row. In the last row B9 asks for string 2 of a list that ends at 1 and stays empty,
    // and A9, though it comes later, still lands in column A.
    add(zip, "xl/worksheets/first.xml",
                 "<worksheet><sheetData><row r=\"7\"><c t=\"s\"><v>1</v></c><c><v>x</v></c><c r=\"D7\" t=\"inlineStr\">"
                 "<is><t>in</t></is></c></row><row/><row><c r=\"B9\" t=\"s\"><v>2</v></c><c r=\"A9\" t=\"s\"><v>0</v></c>"
                 "</row></sheetData></worksheet>");
    add(zip, "xl/worksheets/sheet2.xml", "<worksheet/>");
    add(zip, "xl/worksheets/sheet3.xml", "<worksheet/>");
    ASSERT_TRUE(zip.commit());
  }
  const auto tables = readXlsx(test::readFile(path), false);
  ASSERT_EQ(tables.size(), 3u);
  EXPECT_EQ(tables[0].rows, (Rows{{"rich ", "x", "", "in"}, {"", "", "", ""}, {"zero", "", "", ""}}));
  EXPECT_EQ(tables[1].name, "Sheet2");
  EXPECT_EQ(tables[2].name, "Sheet3");
}

// A workbook of one sheet with this part.
QByteArray oneSheet(const QTemporaryDir& dir, const QByteArray& sheet) {
  const QString path = dir.filePath("one.xlsx");
  // Calls share one folder and one file name, so the book of the previous call is removed first.
  QFile::remove(path);
  bundle::ZipWriter zip;
  EXPECT_TRUE(zip.create(path));
  add(zip, "xl/workbook.xml", "<workbook><sheets><sheet name=\"S\"/></sheets></workbook>");
  // No relationship is listed, so the sheet has to be found by its position, as sheet1.xml.
  add(zip, "xl/_rels/workbook.xml.rels", "<Relationships/>");
  add(zip, "xl/worksheets/sheet1.xml", sheet);
  EXPECT_TRUE(zip.commit());
  return test::readFile(path);
}

// Plain parts go through the fast pass, the others through the full XML
// reader: both give the same cells.
TEST(XlsxReader, SheetPartsOfEveryKindReadAlike) {
  QTemporaryDir dir;
  // The ending shared by all cases: " 7 " keeps its spaces, and the line end \r\n is read as \n,
  // as XML requires.
  const QByteArray cells = "<c><v> 7 </v></c><c r=\"C1\"><v>x\r\ny</v></c></row></sheetData></worksheet>";
  // One text in five spellings: &#233; is the bytes C3 A9 in UTF-8 and the single byte E9 in
  // Latin-1. The entity e is declared as "&#38;#38;", which becomes "&#38;" on declaration and "&"
  // on use.
  const std::pair<const char*, QByteArray> cases[] = {
      {"plain", "<worksheet><sheetData><row><c t=\"inlineStr\"><is><t>a &amp; b &#233;&#x4E2D;</t></is></c>" + cells},
      {"comment and instruction",
       "<?xml version=\"1.0\" encoding=\"UTF-8\"?><!-- c --><?pi x?><worksheet><sheetData><row>"
       "<c t='inlineStr'><is><t>a &amp; b \xC3\xA9\xE4\xB8\xAD</t></is></c>" + cells},
      {"CDATA", "<worksheet><sheetData><row><c t=\"inlineStr\"><is><t><![CDATA[a & b]]> &#233;&#x4E2D;</t></is></c>" + cells},
      {"internal entity",
       "<!DOCTYPE worksheet [<!ENTITY e \"a &#38;#38; b\">]><worksheet><sheetData><row><c t=\"inlineStr\"><is><t>&e; "
       "&#233;&#x4E2D;</t></is></c>" + cells},
      {"Latin-1", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><worksheet><sheetData><row><c t=\"inlineStr\"><is>"
                  "<t>a &amp; b \xE9&#x4E2D;</t></is></c>" + cells},
  };
  for (const auto& [name, sheet] : cases) {
    const auto tables = readXlsx(oneSheet(dir, sheet), false);
    ASSERT_EQ(tables.size(), 1u) << name;
    EXPECT_EQ(tables[0].rows, (Rows{{"a & b \xC3\xA9\xE4\xB8\xAD", " 7 ", "x\ny"}})) << name;
  }
  // Hostile parts fail the read in either pass.
  QByteArray deep = "<worksheet>";
  for (int i = 0; i < 300; ++i) deep += "<row>";
  // Each entity repeats the one before it ten times: a is 10 characters, b 100, and g 10,000,000,
  // from a part of less than 1 KB.
  const QByteArray laughs =
      "<!DOCTYPE w [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\">"
      "<!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;\"><!ENTITY d \"&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;\">"
      "<!ENTITY e \"&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;\"><!ENTITY f \"&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;\">"
      "<!ENTITY g \"&f;&f;&f;&f;&f;&f;&f;&f;&f;&f;\">]><worksheet><sheetData><row><c t=\"inlineStr\"><is><t>&g;</t>"
      "</is></c></row></sheetData></worksheet>";
  // The same nesting is tried bare and behind a doctype, so that both passes meet it.
  for (const QByteArray& sheet : {deep, "<!DOCTYPE x>" + deep, laughs}) {
    EXPECT_THROW(readXlsx(oneSheet(dir, sheet), false), std::runtime_error) << sheet.left(40).toStdString();
  }
}

TEST(XlsxReader, BadArchives) {
  EXPECT_THROW(
      {
        try {
          // EXPECT_THROW checks only the type, so the text is compared in the handler, which
          // throws again to let the outer check see the exception.
          readXlsx("not a zip", true);
        } catch (const std::runtime_error& e) {
          EXPECT_STREQ(e.what(), "Not an xlsx file");
          throw;
        }
      },
      std::runtime_error);
  QTemporaryDir dir;
  const QString empty = dir.filePath("e.xlsx");
  const QString bomb = dir.filePath("bomb.xlsx");
  {
    bundle::ZipWriter zip;
    ASSERT_TRUE(zip.create(empty));
    // A valid archive without a workbook part has to fail as well.
    add(zip, "other.txt", "x");
    ASSERT_TRUE(zip.commit());
    bundle::ZipWriter big;
    ASSERT_TRUE(big.create(bomb));
    add(big, "xl/workbook.xml", "<workbook><sheets><sheet name=\"S\"/></sheets></workbook>");
    add(big, "xl/_rels/workbook.xml.rels", "<Relationships/>");
    add(big, "xl/worksheets/sheet1.xml", QByteArray(65 << 20, ' '));
    ASSERT_TRUE(big.commit());
  }
  EXPECT_THROW(readXlsx(test::readFile(empty), true), std::runtime_error);
  // 65 MiB of spaces deflate to less than 1 MiB, so the size of the file alone gives no hint of
  // what it unpacks to.
  EXPECT_LT(QFileInfo(bomb).size(), 1 << 20);
  EXPECT_THROW(readXlsx(test::readFile(bomb), true), std::runtime_error);
}

}  // namespace
}  // namespace brv::datasources
