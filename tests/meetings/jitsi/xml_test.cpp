/*
 * Checks how XML elements are written out, parsed and looked up, and which input the parser turns
 * away. Round trips compare the parsed element's text form with the expected one, and the last
 * test separates input that is refused by rule from input that is merely broken.
 */
#include <gtest/gtest.h>

#include "meetings/jitsi/xml.h"

namespace brv::jitsi {
namespace {

TEST(JitsiXml, TextForm) {
  Xml empty(QStringLiteral("ping"), QStringLiteral("urn:xmpp:ping"));
  EXPECT_EQ(empty.str(), QStringLiteral("<ping xmlns=\"urn:xmpp:ping\"/>"));
  Xml text(QStringLiteral("nick"));
  text.text = QStringLiteral("A&B <x> \"q\" it's");
  text.set(QStringLiteral("v"), QStringLiteral("a&<>\"'"));
  // The apostrophe stays as it is in both places, since attributes are written inside double
  // quotes.
  EXPECT_EQ(text.str(),
            QStringLiteral(
                "<nick v=\"a&amp;&lt;&gt;&quot;'\">A&amp;B &lt;x&gt; &quot;q&quot; it's</nick>"));
  Xml parent(QStringLiteral("iq"));
  parent.text = QStringLiteral("t");
  // Setting a again replaces its value but keeps its place before b.
  parent.set(QStringLiteral("a"), QStringLiteral("1"))
      .set(QStringLiteral("b"), QStringLiteral("2"))
      .set(QStringLiteral("a"), QStringLiteral("3"));
  parent.add(Xml(QStringLiteral("c")));
  EXPECT_EQ(parent.str(), QStringLiteral("<iq a=\"3\" b=\"2\">t<c/></iq>"));
}

TEST(JitsiXml, ParsesAndRoundTrips) {
  // An element has one text, written before its children, so "one<b/>two" comes back as
  // "onetwo<b/>". Blank text around children is dropped.
  struct Case {
    const char* in;
    const char* out;  // str() of the parsed element; null: parse fails
  } cases[] = {
      {"<a>one<b/>two</a>", "<a>onetwo<b/></a>"},
      {"<a>\n  <b x='1'/>\n</a>", "<a><b x=\"1\"/></a>"},
      {"<stream:features xmlns:stream=\"http://etherx.jabber.org/streams\"><bind "
       "xmlns=\"urn:xmpp:bind\"/></stream:features>",
       "<stream:features xmlns:stream=\"http://etherx.jabber.org/streams\"><bind "
       "xmlns=\"urn:xmpp:bind\"/></stream:features>"},
      {"<m>&lt;&amp;&gt;<![CDATA[<raw>]]></m>", "<m>&lt;&amp;&gt;&lt;raw&gt;</m>"},
      {"", nullptr},
      {"   \n ", nullptr},
      {"<a><b></a>", nullptr},
      {"<a>&undefined;</a>", nullptr},
  };
  for (const Case& c : cases) {
    Xml x;
    const bool ok = Xml::parse(QByteArray(c.in), x);
    EXPECT_EQ(ok, c.out != nullptr) << c.in;
    if (ok && c.out) {
      EXPECT_EQ(x.str(), QString::fromUtf8(c.out)) << c.in;
    }
  }
  Xml x;
  ASSERT_TRUE(Xml::parse("<iq><jingle xmlns='urn:xmpp:jingle:1'/><jingle xmlns='other'/></iq>", x));
  // Without a namespace the first child of that name is found; the result points into children, so
  // it is not a copy.
  EXPECT_EQ(x.child(QStringLiteral("jingle"), QStringLiteral("other")), &x.children[1]);
  EXPECT_EQ(x.child(QStringLiteral("jingle")), &x.children[0]);
  EXPECT_EQ(x.child(QStringLiteral("none")), nullptr);
}

TEST(JitsiXml, RefusesDocumentTypesEntitiesDepthAndSize) {
  const QByteArray dtd = "<!DOCTYPE a [<!ENTITY x \"yyyy\">]><a>&x;</a>";
  Xml x;
  EXPECT_EQ(Xml::parseMessage(dtd, x), Xml::Parse::Refused);
  EXPECT_EQ(Xml::parseMessage("<!DOCTYPE a><a/>", x), Xml::Parse::Refused);
  QByteArray deep;
  for (int i = 0; i < 10000; ++i) deep += "<d>";
  for (int i = 0; i < 10000; ++i) deep += "</d>";
  EXPECT_EQ(Xml::parseMessage(deep, x), Xml::Parse::Refused);
  QByteArray fine;
  // Nesting of exactly kMaxDepth must still pass, so the limit itself is allowed.
  for (int i = 0; i < Xml::kMaxDepth; ++i) fine += "<d>";
  for (int i = 0; i < Xml::kMaxDepth; ++i) fine += "</d>";
  EXPECT_EQ(Xml::parseMessage(fine, x), Xml::Parse::Ok);
  // The tags add 7 bytes to kMaxBytes of text, which puts the message just over the limit.
  QByteArray big = "<a>" + QByteArray(Xml::kMaxBytes, 'x') + "</a>";
  EXPECT_EQ(Xml::parseMessage(big, x), Xml::Parse::Refused);
  EXPECT_EQ(Xml::parseMessage("<a><b></a>", x), Xml::Parse::Malformed);
}

}  // namespace
}  // namespace brv::jitsi
