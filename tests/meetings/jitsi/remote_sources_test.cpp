#include <gtest/gtest.h>

#include "meetings/jitsi/remote_sources.h"

namespace brv::jitsi {
namespace {

std::string list(const QString& xml) {
  Xml j;
  EXPECT_TRUE(Xml::parse(xml.toUtf8(), j)) << xml.toStdString();
  std::string out;
  for (const RemoteSource& s : remoteSources(j, "self1234")) {
    if (!out.empty()) out += "; ";
    out += (s.video ? "v " : "a ") + std::to_string(s.ssrc) + " " + std::to_string(s.rtx) + " " + s.endpoint +
           " " + s.name + (s.guessDesktop() ? " desktop" : "");
  }
  return out;
}

TEST(JitsiRemoteSources, ElementsGroupsAndOwners) {
  const QString head = "<jingle><content name='video'><description media='video'>";
  const QString tail = "</description></content></jingle>";
  struct Case {
    QString body;
    std::string want;
  } cases[] = {
      // A camera, its retransmission stream and their FID group: one stream.
      {"<source ssrc='10' name='abcd1234-v0'><ssrc-info owner='r@muc/abcd1234'/></source>"
       "<source ssrc='11' name='abcd1234-v0'><ssrc-info owner='r@muc/abcd1234'/></source>"
       "<ssrc-group semantics='FID'><source ssrc='10'/><source ssrc='11'/></ssrc-group>",
       "v 10 11 abcd1234 abcd1234-v0"},
      // Without the group both are streams.
      {"<source ssrc='10' name='abcd1234-v0'/><source ssrc='11' name='abcd1234-v0'/>",
       "v 10 0 abcd1234 abcd1234-v0; v 11 0 abcd1234 abcd1234-v0"},
      // Simulcast of three with FID each: the first SSRC and its repair.
      {"<source ssrc='1' name='e-v0'/><source ssrc='2' name='e-v0'/><source ssrc='3' name='e-v0'/>"
       "<source ssrc='4' name='e-v0'/><source ssrc='5' name='e-v0'/><source ssrc='6' name='e-v0'/>"
       "<ssrc-group semantics='SIM'><source ssrc='1'/><source ssrc='2'/><source ssrc='3'/></ssrc-group>"
       "<ssrc-group semantics='FID'><source ssrc='1'/><source ssrc='4'/></ssrc-group>"
       "<ssrc-group semantics='FID'><source ssrc='2'/><source ssrc='5'/></ssrc-group>"
       "<ssrc-group semantics='FID'><source ssrc='3'/><source ssrc='6'/></ssrc-group>",
       "v 1 4 e e-v0"},
      // The owner from the name; -v1 guessed as a screen share; videoType says so.
      {"<source ssrc='7' name='abcd1234-v1'/><source ssrc='8' name='x-v0' videoType='Desktop'/>",
       "v 7 0 abcd1234 abcd1234-v1 desktop; v 8 0 x x-v0 desktop"},
      // The bridge's, our own and SSRC 0 or out of range are never handed over.
      {"<source ssrc='9' name='jvb-v0'/><source ssrc='12' name='self1234-v0'/>"
       "<source ssrc='0' name='z-v0'/><source ssrc='4294967296' name='z-v0'/><source ssrc='x' name='z-v0'/>",
       ""},
  };
  for (const Case& c : cases) EXPECT_EQ(list(head + c.body + tail), c.want) << c.body.toStdString();
}

TEST(JitsiRemoteSources, JsonMapComesFirstAndBadJsonIsIgnored) {
  // The same SSRC in both notations is handed over once per notation.
  EXPECT_EQ(list("<jingle><json-message xmlns='http://jitsi.org/jitmeet'>"
                 "{\"sources\":{\"ep1\":[[{\"s\":20,\"n\":\"ep1-v0\"},{\"s\":21,\"n\":\"ep1-v1\",\"v\":\"d\"}],"
                 "[[\"f\",20,22]],[{\"s\":30,\"n\":\"ep1-a0\"},{\"s\":31,\"n\":\"ep1-a1\"},7]]}}"
                 "</json-message><content name='audio'><description media='audio'>"
                 "<source ssrc='30' name='ep1-a0'/></description></content></jingle>"),
            "v 20 22 ep1 ep1-v0; v 21 0 ep1 ep1-v1 desktop; a 30 0 ep1 ep1-a0; a 31 0 ep1 ep1-a1; "
            "a 30 0 ep1 ep1-a0");
  // An audio source of a name past -v0 is no screen share.
  EXPECT_EQ(list("<jingle><json-message>not json</json-message><content name='audio'>"
                 "<description><source ssrc='5' name='ab-v1'/></description></content></jingle>"),
            "a 5 0 ab ab-v1");
  EXPECT_EQ(list("<jingle><json-message>{\"sources\":[1,2]}</json-message></jingle>"), "");
}

}  // namespace
}  // namespace brv::jitsi
