/*
 * Parses small XML strings with XmlDoc::parse, checks the tree through integer ids, then checks
 * the text that xml() writes back. Id 0 stands for the document and the root element is 1, so
 * size() is one more than the number of elements. A failed parse gives a null pointer, so the
 * tests assert on the result before they use it.
 */
#include <gtest/gtest.h>

#include "net/xml_doc.h"

using namespace brv::net;

TEST(XmlDoc, TreeOfMixedContent) {
  const auto doc = XmlDoc::parse("<a x='1' y='2'>t<b/>u<!-- c --><?p q?></a>");
  ASSERT_NE(doc, nullptr);
  EXPECT_EQ(doc->size(), 3);
  EXPECT_EQ(doc->name(0), "");
  EXPECT_EQ(doc->name(1), "a");
  EXPECT_EQ(doc->name(2), "b");
  EXPECT_EQ(doc->attributes(1), (XmlDoc::Attributes{{"x", "1"}, {"y", "2"}}));
  EXPECT_EQ(doc->text(1), "tu");
  EXPECT_EQ(doc->children(1), std::vector<int>{2});
  EXPECT_EQ(doc->parent(2), 1);
  EXPECT_EQ(doc->parent(1), 0);
  EXPECT_EQ(doc->parent(0), -1);
  // The second argument picks the inner form, which leaves out the element's own tags. The comment
  // and the processing instruction are gone, and attribute values come back in double quotes.
  EXPECT_EQ(doc->xml(1, false), "<a x=\"1\" y=\"2\">t<b />u</a>");
  EXPECT_EQ(doc->xml(1, true), "t<b />u");
  EXPECT_EQ(doc->xml(2, false), "<b />");
  EXPECT_EQ(doc->xml(2, true), "");
  // The document has no tags of its own, so both forms give the whole root element.
  EXPECT_EQ(doc->xml(0, false), doc->xml(1, false));
  EXPECT_EQ(doc->xml(0, true), doc->xml(1, false));
}

TEST(XmlDoc, NumbersElementsInPreOrder) {
  const auto doc = XmlDoc::parse("<r><a><b/></a><c/></r>");
  ASSERT_NE(doc, nullptr);
  EXPECT_EQ(doc->size(), 5);
  EXPECT_EQ(doc->name(1), "r");
  EXPECT_EQ(doc->name(2), "a");
  EXPECT_EQ(doc->name(3), "b");
  EXPECT_EQ(doc->name(4), "c");
  EXPECT_EQ(doc->children(1), (std::vector<int>{2, 4}));
}

TEST(XmlDoc, ReadsReferencesAndWritesThemBackEscaped) {
  struct Case {
    const char* in;
    const char* text;
    const char* out;
  } cases[] = {
      {"<a>&lt;x&gt; &amp; &#65;</a>", "<x> & A", "<a>&lt;x&gt; &amp; A</a>"},
      {"<a><![CDATA[1<2]]></a>", "1<2", "<a>1&lt;2</a>"},
      {"<a v=\"it's &quot;q&quot;\"/>", "", "<a v=\"it's &quot;q&quot;\" />"},
      {"<a/>", "", "<a />"},
      {"<a></a>", "", "<a />"},
      {"<a> </a>", " ", "<a> </a>"},
      {"<p:a xmlns:p='urn:x' p:k='v'/>", "", "<a k=\"v\" />"},
  };
  // CDATA comes back as escaped text, and a namespace prefix and its declaration are dropped on
  // output.
  for (const Case& c : cases) {
    const auto doc = XmlDoc::parse(c.in);
    ASSERT_NE(doc, nullptr) << c.in;
    EXPECT_EQ(doc->text(1), c.text) << c.in;
    EXPECT_EQ(doc->xml(1, false), c.out) << c.in;
  }
}

TEST(XmlDoc, KeepsIndentationAsTextRuns) {
  const auto doc = XmlDoc::parse("<a>\n  <b/>\n</a>");
  ASSERT_NE(doc, nullptr);
  // The runs before and after b are joined: newline and two spaces, then newline.
  EXPECT_EQ(doc->text(1), "\n  \n");
  EXPECT_EQ(doc->children(1), std::vector<int>{2});
  EXPECT_EQ(doc->xml(1, true), "\n  <b />\n");
}

TEST(XmlDoc, MalformedTextGivesNoDocument) {
  const char* bad[] = {"<a><b></a>",       "<a>",           "just text",     "",
                       "<a x='1' x='2'/>", "<a>&nope;</a>", "<a></a><b></b>"};
  for (const char* text : bad) EXPECT_EQ(XmlDoc::parse(text), nullptr) << text;
}

TEST(XmlDoc, RefusesNestingPastTheLimit) {
  std::string deep;
  for (int i = 0; i < XmlDoc::kMaxDepth + 1; ++i) deep += "<a>";
  for (int i = 0; i < XmlDoc::kMaxDepth + 1; ++i) deep += "</a>";
  EXPECT_EQ(XmlDoc::parse(deep), nullptr);
  // Cuts the first opening tag (3 characters) and the last closing tag (4), hence 7. Two levels,
  // 14 characters, would leave one level of 7.
  const std::string ok = deep.substr(3, deep.size() - 7);  // one level less
  const auto doc = XmlDoc::parse(ok);
  ASSERT_NE(doc, nullptr);
  EXPECT_EQ(doc->size(), XmlDoc::kMaxDepth + 1);
}

TEST(XmlDoc, BadIdsGiveEmptyResults) {
  const auto doc = XmlDoc::parse("<a x='1'>t</a>");
  ASSERT_NE(doc, nullptr);
  // size() is 2 here, one past the last valid id.
  for (int id : {-1, doc->size(), 1000}) {
    EXPECT_EQ(doc->name(id), "");
    EXPECT_EQ(doc->text(id), "");
    EXPECT_EQ(doc->xml(id, false), "");
    EXPECT_EQ(doc->parent(id), -1);
    EXPECT_TRUE(doc->children(id).empty());
    EXPECT_TRUE(doc->attributes(id).empty());
    EXPECT_TRUE(doc->select(id, "a").empty());
  }
  // A default-constructed XmlDoc lacks even the document node, so id 0 is out of range too.
  XmlDoc empty;
  EXPECT_EQ(empty.size(), 0);
  EXPECT_EQ(empty.text(0), "");
  EXPECT_EQ(empty.parent(0), -1);
  EXPECT_TRUE(empty.select(0, "/").empty());
}
