// The XML tree, paths, the XML table and feeds, and hostile documents.
#include <gtest/gtest.h>

#include "titles/datasources/xml_tables.h"

namespace brv::datasources {
namespace {

// Runs short documents through the XML reader and checks what becomes of them. Most go through
// readXml, which turns the elements an "xpath" option selects into rows, or picks them itself when
// there is no option; this helper supplies a source without options for the tests to extend. The
// tree parser and the path matcher are also tried alone, and readRss turns RSS and Atom feeds into
// one table. Documents that nest or expand without measure must throw.
DataSource xmlSource() {
  DataSource s;
  s.type = "XML";
  return s;
}

TEST(XmlTables, ColumnsRowsAndLocalNames) {
  // Columns are gathered over all rows in order of first appearance, attributes marked with @. The
  // first of two equal names wins, so "dup" is dropped. Element text is trimmed but the attribute
  // " 9" is not, and an element's own text precedes that of its children: x, z, then y.
  const QByteArray doc =
      "<players><player id=\"7\"><name> Ann </name><team>A</team><name>dup</name></player>"
      "<player id=\" 9\"><dc:creator xmlns:dc=\"d\">Bo</dc:creator><extra>x<b>y</b>z</extra></player></players>";
  const auto tables = readXml(xmlSource(), doc);
  ASSERT_EQ(tables.size(), 1u);
  const DataTable& t = tables[0];
  EXPECT_EQ(t.name, "Table1");
  EXPECT_EQ(t.columns, (std::vector<std::string>{"@id", "name", "team", "dc:creator", "extra"}));
  EXPECT_EQ(t.rows[0], (std::vector<std::string>{"7", "Ann", "A", "", ""}));
  EXPECT_EQ(t.rows[1], (std::vector<std::string>{" 9", "", "", "Bo", "xzy"}));

  DataSource s = xmlSource();
  s.options = {{"xpath", "//creator"}};
  // The path matches the local name, without the prefix dc that the column keeps.
  EXPECT_EQ(readXml(s, doc)[0].rows.size(), 1u);
  s.options = {{"xpath", ""}};
  // An empty path takes the root as the one row. Its own text " t" and " " comes first, then "u",
  // which trims to "t u".
  const DataTable whole = readXml(s, "<a> t<b>u</b> </a>")[0];
  EXPECT_EQ(whole.columns, (std::vector<std::string>{"a"}));
  EXPECT_EQ(whole.rows[0][0], "t u");
  s.options = {{"xpath", "/nothing"}};
  // A path that matches nothing still gives a table, just without columns.
  EXPECT_TRUE(readXml(s, doc)[0].columns.empty());
  // A document that breaks off keeps what was read.
  s.options = json::object();
  EXPECT_EQ(readXml(s, "<r><i><v>1</v></i><i><v>2")[0].rows.size(), 2u);
}

TEST(XmlTables, PathSteps) {
  const auto root = parseXmlTree("<r><a><b/><a><b/></a></a><b/></r>");
  // "//a//b" counts 3 although only two b lie within an a: the inner b is reached from both the
  // outer and the inner a, and repeats are kept. A closing slash adds no step, and an empty path
  // selects the root.
  struct Case {
    QString path;
    size_t count;
  } cases[] = {{"/*/*", 2}, {"r/a", 1}, {"//b", 3}, {"//a//b", 3}, {"/r//a", 2}, {"r/", 1}, {"", 1}};
  for (const Case& c : cases) {
    std::vector<const XNode*> out;
    selectPath(*root, pathSteps(c.path), 0, false, out);
    EXPECT_EQ(out.size(), c.count) << c.path.toStdString();
  }
}

TEST(XmlTables, FeedsRssAndAtom) {
  // Escaped markup is decoded once and stays as text, tags included; the title and the link are
  // trimmed.
  const DataTable rss = readRss(
      "<rss><channel><title> News </title><item><title>One</title><description>&lt;b&gt;x&lt;/b&gt;</description>"
      "<pubDate>Mon</pubDate><link> http://a </link><dc:creator xmlns:dc=\"d\">Me</dc:creator></item></channel></rss>");
  EXPECT_EQ(rss.name, "News");
  EXPECT_EQ(rss.rows, (Rows{{"One", "<b>x</b>", "Mon", "http://a", "Me"}}));
  // Atom fills the same five columns from other elements, the link from its href. The feed has no
  // title of its own, so the table is named after the entry's.
  const DataTable atom = readRss(
      "<feed><entry><title>E</title><summary>S</summary><updated>U</updated><link href=\"h\"/>"
      "<author>A</author></entry></feed>");
  EXPECT_EQ(atom.name, "E");
  EXPECT_EQ(atom.rows, (Rows{{"E", "S", "U", "h", "A"}}));
  EXPECT_EQ(readRss("<rss/>").name, "Feed");
  EXPECT_THROW(readRss("not xml"), std::runtime_error);
}

TEST(XmlTables, HostileDocumentsFail) {
  std::string deep;
  for (int i = 0; i < 100000; ++i) deep += "<a>";
  try {
    parseXmlTree(QByteArray::fromStdString(deep));
    // Reached only if nothing was thrown; without it a parser that accepted the document would
    // pass.
    ADD_FAILURE() << "deep document read";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "XML nested too deeply");
  }
  // lol is 3 characters and each level holds ten of the one below: lol1 is 30, lol9 3,000,000,000.
  std::string laughs = "<?xml version=\"1.0\"?><!DOCTYPE lolz [<!ENTITY lol \"lol\">";
  laughs += "<!ENTITY lol1 \"&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;\">";
  for (int i = 2; i <= 9; ++i)
    laughs += "<!ENTITY lol" + std::to_string(i) + " \"" + [&] {
      std::string s;
      for (int k = 0; k < 10; ++k) s += "&lol" + std::to_string(i - 1) + ";";
      return s;
    }() + "\">";
  laughs += "]><lolz>&lol9;</lolz>";
  EXPECT_THROW(readXml(xmlSource(), QByteArray::fromStdString(laughs)), std::runtime_error);
  EXPECT_THROW(parseXmlTree(""), std::runtime_error);
}

}  // namespace
}  // namespace brv::datasources
