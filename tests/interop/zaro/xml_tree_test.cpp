// The zAro XML tree: parsing keeps what the writer needs to give the same
// text back, the writer's layouts, the escapes and the .NET value texts.
#include "interop/zaro/xml_tree.h"
#include "interop/zaro/net_text.h"

namespace brv::zaro {
namespace {

XmlStyle documentLayout() { return XmlStyle{}; }

TEST(XmlTree, EmptyElementsAndEmptyPairsKeepTheirForm) {
  XNode root;
  ASSERT_TRUE(parseXml("<R><A/><B></B><C>\r\n  </C><D> x </D><E>  </E></R>", root));
  ASSERT_EQ(root.children.size(), 5u);
  EXPECT_TRUE(root.children[0].selfClosing);
  EXPECT_FALSE(root.children[1].selfClosing);
  EXPECT_TRUE(root.children[1].text.isEmpty());
  EXPECT_TRUE(root.children[2].text.isEmpty());  // indentation between the tags
  EXPECT_EQ(root.children[3].text, " x ");
  EXPECT_EQ(root.children[4].text, "  ");  // white space without a line feed stays
  EXPECT_EQ(writeXml(root, documentLayout()),
            "<R>\r\n  <A />\r\n  <B>\r\n  </B>\r\n  <C>\r\n  </C>\r\n  <D> x </D>\r\n  <E>  "
            "</E>\r\n</R>");
  EXPECT_EQ(writeNested(root).section("\r\n", 3, 3), "  <B></B>");
}

TEST(XmlTree, ParsedDocumentsWriteBackUnchanged) {
  const QString doc =
      "<XML a=\"1\" b=\"x&#xD;&#xA;y\">\r\n  <Input Key=\"k\" Title=\"&quot;T&quot;\" />\r\n  "
      "<Text>a &lt; b\r\nc</Text>\r\n</XML>";
  XNode root;
  ASSERT_TRUE(parseXml(doc, root));
  EXPECT_EQ(root.attr("b"), "x\r\ny");
  EXPECT_EQ(writeXml(root, documentLayout()), doc);
}

TEST(XmlTree, ParseOutcomes) {
  struct Case {
    const char* text;
    bool ok;
    const char* error;  // start of the error text
  } const cases[] = {
      {"", false, "No XML element"},
      {"<?xml version=\"1.0\"?><!-- only a comment -->", false, "No XML element"},
      {"<?xml version=\"1.0\" encoding=\"utf-16\"?><A/>", true, ""},
      {"<XML><A>", true, ""},  // cut off: what was read
      {"<A>\n<B></C></A>", false, ""},
      {"<!DOCTYPE a [<!ENTITY x \"y\">]><a>&x;</a>", false,
       "Document type declarations are not accepted"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    XNode root;
    QString error;
    EXPECT_EQ(parseXml(c.text, root, &error), c.ok);
    if (!c.ok) {
      EXPECT_TRUE(error.startsWith(c.error)) << error.toStdString();
    }
  }
  XNode cut;
  ASSERT_TRUE(parseXml("<XML><A>", cut));
  EXPECT_EQ(cut.name, "XML");
  ASSERT_EQ(cut.children.size(), 1u);
  EXPECT_EQ(cut.children[0].name, "A");
  QString error;
  EXPECT_FALSE(parseXml("<A>\n<B></C></A>", cut, &error));
  EXPECT_TRUE(error.endsWith("(line 2)")) << error.toStdString();
}

TEST(XmlTree, HostileDocumentsAreRefused) {
  const QString laughs =
      "<?xml version=\"1.0\"?><!DOCTYPE lolz [<!ENTITY lol \"lol\"><!ENTITY lol2 "
      "\"&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;\"><!ENTITY lol3 "
      "\"&lol2;&lol2;&lol2;&lol2;&lol2;\">]>"
      "<lolz>&lol3;</lolz>";
  XNode root;
  EXPECT_FALSE(parseXml(laughs, root));
  QString deep;
  for (int i = 0; i < 10000; ++i) deep += "<a>";
  QString error;
  EXPECT_FALSE(parseXml(deep, root, &error));
  EXPECT_TRUE(error.contains("nested deeper")) << error.toStdString();
  EXPECT_FALSE(parseFlat(deep, root));
}

TEST(XmlTree, MixedContentKeepsOnlyTheChildren) {
  XNode root;
  ASSERT_TRUE(parseXml("<A>text<B/>more</A>", root));
  EXPECT_TRUE(root.text.isEmpty());
  EXPECT_EQ(root.children.size(), 1u);
}

TEST(XmlTree, ChildAndAttributeEditing) {
  XNode node;
  node.name = "N";
  node.setAttr("a", "1");
  node.setAttr("b", "2");
  node.setAttr("a", "3");
  EXPECT_EQ(node.attributes[0].first, "a");
  EXPECT_EQ(node.attributes[0].second, "3");
  node.setChildText("Missing", "");
  EXPECT_TRUE(node.child("Missing")->selfClosing);  // new and empty: an empty-element tag
  node.setChildText("Held", "x");
  node.setChildText("Held", "");
  EXPECT_FALSE(node.child("Held")->selfClosing);  // held text: stays a pair
  EXPECT_FALSE(node.selfClosing);
  XNode& made = node.ensure("Made");
  EXPECT_TRUE(made.selfClosing);
  EXPECT_EQ(node.childText("Nothing", "fallback"), "fallback");
  EXPECT_EQ(node.childText("Held", "fallback"), "");
}

TEST(XmlTree, FlatRunsAndEscapes) {
  XNode run;
  ASSERT_TRUE(parseFlat("<A>1</A><B /><C x=\"&lt;\">a&amp;b</C>", run));
  EXPECT_EQ(run.children.size(), 3u);
  EXPECT_EQ(writeFlat(run), "<A>1</A><B /><C x=\"&lt;\">a&amp;b</C>");
  EXPECT_FALSE(parseFlat("<A>", run));
  EXPECT_EQ(run.children.size(), 3u);  // a failed parse leaves the node
  EXPECT_EQ(escapeText("a\r\nb\nc\r<\"'>&"), "a\r\nb\r\nc\r&lt;\"'&gt;&amp;");
  EXPECT_EQ(escapeAttr("\t\n\r\"'<>&"), "&#x9;&#xA;&#xD;&quot;'&lt;&gt;&amp;");
}

TEST(NetText, NumbersAndSwitches) {
  EXPECT_EQ(netFloat(0.1), "0.1");
  EXPECT_EQ(netFloat(1e-50), "0");
  EXPECT_EQ(netFloat(1.0000001), "1");
  EXPECT_EQ(netFloatR(1.0000001), "1.00000012");
  EXPECT_EQ(netFloat(1234.5678), "1234.568");
  EXPECT_EQ(netFloat(500), "500");
  EXPECT_EQ(netFloat(std::nan("")), "NaN");
  EXPECT_EQ(netFloat(-INFINITY), "-Infinity");
  EXPECT_TRUE(toBool(" TRUE ", false));
  EXPECT_FALSE(toBool("yes", false));
  EXPECT_TRUE(toBool("1", false));
  EXPECT_EQ(toDouble("", 5), 5);
  EXPECT_EQ(toDouble(" 120 ", 0), 120);
  EXPECT_EQ(toDouble("120ms", 7), 7);
  EXPECT_TRUE(sameFloat(0.1, 0.10000000001));
}

}  // namespace
}  // namespace brv::zaro
