// A session-initiate of the shape a conference focus sends, for the tests.
#pragma once

#include <QString>

namespace brv::jitsi::test {

// The ufrag argument fills the single %1 marker, which sits in the audio section's transport. The
// video and data sections carry the fixed uf1, so offerJingle("uf2") gives a stanza whose audio
// says uf2 while the other two still say uf1. With the default argument all three agree. A literal
// percent sign followed by a digit must not be added to the text, since arg() would treat it as
// another marker.
inline QString offerJingle(const QString& ufrag = QStringLiteral("uf1")) {
  // The irregular spots are input for the reader under test and must survive edits: the minptime
  // value with trailing semicolons, the blanks around the audio fingerprint, the protocol written
  // as both udp and UDP, and a tcp candidate among the udp ones. Payload 96 names 112 as its apt
  // before 112 is declared, and 113 names 112 as well, so pairing cannot rely on order or on one
  // rtx per codec. Candidates stand in the audio section only, and the data section has no
  // description.
  return QStringLiteral(
      "<jingle xmlns='urn:xmpp:jingle:1' action='session-initiate' initiator='focus@auth.m.org/focus' sid='s1'>"
      "<content name='audio' creator='initiator' senders='both'>"
      "<description xmlns='urn:xmpp:jingle:apps:rtp:1' media='audio'>"
      "<payload-type id='111' name='opus' clockrate='48000' channels='2'>"
      "<parameter name='minptime' value='10;;'/><parameter name='useinbandfec' value='1'/>"
      "<rtcp-fb xmlns='urn:xmpp:jingle:apps:rtp:rtcp-fb:0' type='transport-cc'/></payload-type>"
      "<payload-type id='126' name='telephone-event' clockrate='8000'/>"
      "<rtp-hdrext xmlns='urn:xmpp:jingle:apps:rtp:rtp-hdrext:0' id='1' uri='urn:ietf:params:rtp-hdrext:ssrc-audio-level'/>"
      "</description>"
      "<transport xmlns='urn:xmpp:jingle:transports:ice-udp:1' ufrag='%1' pwd='pw1'>"
      "<fingerprint xmlns='urn:xmpp:jingle:apps:dtls:0' hash='sha-256' setup='actpass'> AB:CD </fingerprint>"
      "<candidate foundation='1' component='1' protocol='udp' priority='100' ip='::1' port='10000' type='host' generation='0'/>"
      "<candidate foundation='2' component='1' protocol='udp' priority='90' ip='127.0.0.1' port='10000' type='host'/>"
      "<candidate foundation='3' component='1' protocol='tcp' priority='80' ip='192.0.2.1' port='443' type='host'/>"
      "<candidate foundation='4' component='1' protocol='UDP' priority='70' ip='192.0.2.9' port='10001' type='srflx' rel-addr='10.0.0.2' rel-port='10000'/>"
      "</transport></content>"
      "<content name='video' creator='initiator' senders='both'>"
      "<description xmlns='urn:xmpp:jingle:apps:rtp:1' media='video'>"
      "<payload-type id='96' name='rtx' clockrate='90000'><parameter name='apt' value='112'/></payload-type>"
      "<payload-type id='100' name='VP8' clockrate='90000'>"
      "<rtcp-fb type='nack'/><rtcp-fb type='nack' subtype='pli'/><rtcp-fb type='ccm' subtype='fir'/></payload-type>"
      "<payload-type id='101' name='rtx' clockrate='90000'><parameter name='apt' value='100'/></payload-type>"
      "<payload-type id='112' name='RED' clockrate='90000'/>"
      "<payload-type id='113' name='rtx' clockrate='90000'><parameter name='apt' value='112'/></payload-type>"
      "<payload-type id='114' name='ulpfec' clockrate='90000'/>"
      "<rtp-hdrext id='5' uri='http://www.ietf.org/id/draft-holmer-rmcat-transport-wide-cc-extensions-01'/>"
      "<rtp-hdrext id='11' uri='https://aomediacodec.github.io/av1-rtp-spec/#dependency-descriptor-rtp-header-extension'/>"
      "</description>"
      "<transport xmlns='urn:xmpp:jingle:transports:ice-udp:1' ufrag='uf1' pwd='pw1'>"
      "<fingerprint hash='sha-256'>AB:CD</fingerprint></transport></content>"
      "<content name='data' creator='initiator'>"
      "<transport xmlns='urn:xmpp:jingle:transports:ice-udp:1' ufrag='uf1' pwd='pw1'>"
      "<sctpmap xmlns='urn:xmpp:jingle:transports:dtls-sctp:1' number='5000' protocol='webrtc-datachannel' streams='1024'/>"
      "<fingerprint hash='sha-256'>AB:CD</fingerprint></transport></content>"
      "</jingle>").arg(ufrag);
}

}  // namespace brv::jitsi::test
