/*
 * Turns the focus's XML offer into plain structs and writes those out twice: as SDP for the peer
 * connection and as the session-accept stanza. Whatever parsing drops is therefore missing from
 * both, which keeps the two sides in agreement. `parseOffer` comes first, `offerSdp` feeds the
 * connection, `answerCredentials` reads the connection's answer, and `acceptStanza` joins those
 * credentials to the same contents. The functions share no mutable state, so the caller must pass
 * the same contents to both writers.
 */
#include "meetings/jitsi/jingle.h"

#include <QRegularExpression>
#include <set>

namespace brv::jitsi {
namespace {

// Children of one name, in order; namespaces are not compared.
std::vector<const Xml*> childrenNamed(const Xml& parent, const char* name) {
  std::vector<const Xml*> out;
  for (const Xml& c : parent.children)
    if (c.name == QLatin1String(name)) out.push_back(&c);
  return out;
}

// A missing or non-numeric attribute gives 0, so what reaches the SDP is a number printed from an
// int and never the raw text.
int intAttr(const Xml& e, const char* name) {
  bool ok = false;
  const int v = e.attr(QLatin1String(name)).toInt(&ok);
  return ok ? v : 0;
}

// An empty token passes; a missing attribute alone does not refuse the offer.
bool cleanToken(const QString& s) {
  for (const QChar c : s)
    if (c.isSpace() || c.unicode() < 0x20) return false;
  return true;
}

}  // namespace

// Collects the strings it reads in `tokens` while filling `out`, and checks them together at the
// end. An entry skipped before its strings are added, such as a TCP candidate, cannot refuse the
// offer; a codec dropped after that point still can.
std::optional<JingleContent> parseContent(const Xml& content) {
  JingleContent out;
  QStringList tokens;
  out.name = content.attr(QStringLiteral("name"));
  tokens << out.name;
  if (const Xml* d = content.child(QStringLiteral("description"))) {
    // Ids of the codecs left out so far, needed to leave out their retransmission entries too. It
    // fills in document order, so an rtx entry is compared with the codecs listed before it.
    std::set<int> dropped;
    for (const Xml* p : childrenNamed(*d, "payload-type")) {
      PayloadType pt;
      pt.id = intAttr(*p, "id");
      pt.name = p->attr(QStringLiteral("name"));
      pt.clockRate = intAttr(*p, "clockrate");
      pt.channels = intAttr(*p, "channels");
      tokens << p->attr(QStringLiteral("id")) << pt.name << p->attr(QStringLiteral("clockrate"))
             << p->attr(QStringLiteral("channels"));
      // -1 means no "apt" parameter was seen, so an rtx entry without one is kept here;
      // `makeCodecMap` later finds no codec to tie it to.
      int repaired = -1;
      QStringList params;
      for (const Xml* q : childrenNamed(*p, "parameter")) {
        // Trailing semicolons would leave empty pieces once the parameters are joined with ';'
        // below.
        QString value = q->attr(QStringLiteral("value"));
        while (value.endsWith(QLatin1Char(';'))) value.chop(1);
        const QString name = q->attr(QStringLiteral("name"));
        tokens << name << value;
        params << name + QLatin1Char('=') + value;
        if (name == QLatin1String("apt")) {
          bool ok = false;
          repaired = value.toInt(&ok);
          if (!ok) repaired = 0;
        }
      }
      pt.parameters = params.join(QLatin1Char(';'));
      for (const Xml* f : childrenNamed(*p, "rtcp-fb")) {
        const QString type = f->attr(QStringLiteral("type")),
                      sub = f->attr(QStringLiteral("subtype"));
        tokens << type << sub;
        // Joined in the form the SDP line wants: type "nack" with subtype "pli" becomes "nack
        // pli", and without a subtype it stays "nack". `acceptStanza` splits it at the blank
        // again.
        pt.feedback << (sub.isEmpty() ? type : type + QLatin1Char(' ') + sub);
      }
      const QString lower = pt.name.toLower();
      if (lower == QLatin1String("av1") || lower == QLatin1String("telephone-event") ||
          lower == QLatin1String("red") || lower == QLatin1String("ulpfec") ||
          lower == QLatin1String("flexfec-03")) {
        // Remembering the id matters as much as skipping the codec: with red at 112 dropped, an
        // rtx entry with apt=112 would otherwise offer retransmission for a payload type that the
        // SDP does not list.
        dropped.insert(pt.id);
        continue;
      }
      if (lower == QLatin1String("rtx") && dropped.count(repaired)) continue;
      out.payloadTypes.push_back(std::move(pt));
    }
    for (const Xml* h : childrenNamed(*d, "rtp-hdrext")) {
      const QString uri = h->attr(QStringLiteral("uri"));
      // Skipped before its id and URI are stored, so neither the SDP nor the accept mentions this
      // extension.
      if (uri.contains(QLatin1String("dependency-descriptor"))) continue;
      tokens << h->attr(QStringLiteral("id")) << uri;
      out.extensions.push_back({intAttr(*h, "id"), uri});
    }
  }
  if (const Xml* t = content.child(QStringLiteral("transport"))) {
    out.ufrag = t->attr(QStringLiteral("ufrag"));
    out.pwd = t->attr(QStringLiteral("pwd"));
    tokens << out.ufrag << out.pwd;
    if (const Xml* f = t->child(QStringLiteral("fingerprint"))) {
      out.fingerprintHash = f->attr(QStringLiteral("hash"));
      out.fingerprint = f->text.trimmed();
      tokens << out.fingerprintHash << out.fingerprint;
    }
    for (const Xml* c : childrenNamed(*t, "candidate")) {
      const QString ip = c->attr(QStringLiteral("ip"));
      // A loopback address would point back at this machine, and the line built below is fixed to
      // "udp", so other protocols cannot be written with it.
      if (ip.startsWith(QLatin1String("127.")) ||
          c->attr(QStringLiteral("protocol")).toLower() != QLatin1String("udp"))
        continue;
      QStringList fields;
      // The order of this list fills %1 to %6 below, and `fields[5]` is read as the type; change
      // them together.
      for (const char* a : {"foundation", "component", "priority", "ip", "port", "type"})
        fields << c->attr(QLatin1String(a));
      QString line = QStringLiteral("candidate:%1 %2 udp %3 %4 %5 typ %6")
                         .arg(fields[0], fields[1], fields[2], fields[3], fields[4], fields[5]);
      const QString raddr = c->attr(QStringLiteral("rel-addr")),
                    rport = c->attr(QStringLiteral("rel-port"));
      // A related address is written only for candidates that are not "host". It joins `fields`
      // only then, so an unused one is not checked.
      if (fields[5] != QLatin1String("host") && !raddr.isEmpty()) {
        line += QStringLiteral(" raddr %1 rport %2").arg(raddr, rport);
        fields << raddr << rport;
      }
      tokens << fields;
      out.candidates << line;
    }
  }
  // One bad token refuses the whole content, and through `parseOffer` the whole offer. The check
  // must stay ahead of `offerSdp`, which pastes these strings into lines unescaped.
  for (const QString& t : tokens)
    if (!cleanToken(t)) return std::nullopt;
  return out;
}

// Codecs go in first and rtx second, so the order of entries in the offer does not matter. VP8 at
// 100 and rtx at 96 with "apt=100" give codecs[100] = "vp8" and rtx[96] = 100.
media::CodecMap makeCodecMap(const JingleContent& content) {
  media::CodecMap map;
  for (const PayloadType& pt : content.payloadTypes) {
    const QString lower = pt.name.toLower();
    if (lower == QLatin1String("vp8") || lower == QLatin1String("vp9") ||
        lower == QLatin1String("h264") || lower == QLatin1String("opus"))
      map.codecs[pt.id] = lower.toStdString();
  }
  static const QRegularExpression apt(QStringLiteral("apt=(\\d+)"));
  for (const PayloadType& pt : content.payloadTypes) {
    if (pt.name.toLower() != QLatin1String("rtx")) continue;
    const QRegularExpressionMatch m = apt.match(pt.parameters);
    if (!m.hasMatch()) continue;
    const int repaired = m.captured(1).toInt();
    // An rtx entry for a codec that is not in the map is left out, so each value in `rtx` is also
    // a key of `codecs`.
    if (map.codecs.count(repaired)) map.rtx[pt.id] = repaired;
  }
  return map;
}

// An offer without contents gives an empty list, not none, so callers have to tell the two apart.
std::optional<std::vector<JingleContent>> parseOffer(const Xml& jingle) {
  std::vector<JingleContent> out;
  for (const Xml* c : childrenNamed(jingle, "content")) {
    std::optional<JingleContent> parsed = parseContent(*c);
    if (!parsed) return std::nullopt;
    out.push_back(std::move(*parsed));
  }
  return out;
}

QString offerSdp(const std::vector<JingleContent>& contents) {
  QStringList l{QStringLiteral("v=0"), QStringLiteral("o=- 1 2 IN IP4 0.0.0.0"),
                QStringLiteral("s=-"), QStringLiteral("t=0 0"),
                QStringLiteral("a=msid-semantic: WMS *")};
  QString group = QStringLiteral("a=group:BUNDLE");
  // The names listed here must equal the a=mid values below, since BUNDLE refers to sections by
  // mid.
  for (const JingleContent& c : contents) group += QLatin1Char(' ') + c.name;
  l << group;
  for (const JingleContent& c : contents) {
    const bool data = c.name == QLatin1String("data");
    if (data) {
      l << QStringLiteral("m=application 9 UDP/DTLS/SCTP webrtc-datachannel");
    } else {
      // The content name doubles as the media type. Audio with payload types 111 and 103 gives
      // "m=audio 9 UDP/TLS/RTP/SAVPF 111 103"; port 9 is a placeholder, as the real ports come
      // from the candidates.
      QString m = QStringLiteral("m=%1 9 UDP/TLS/RTP/SAVPF").arg(c.name);
      for (const PayloadType& pt : c.payloadTypes) m += QLatin1Char(' ') + QString::number(pt.id);
      l << m;
    }
    l << QStringLiteral("c=IN IP4 0.0.0.0") << QStringLiteral("a=mid:") + c.name
      << QStringLiteral("a=ice-ufrag:") + c.ufrag << QStringLiteral("a=ice-pwd:") + c.pwd
      << QStringLiteral("a=fingerprint:%1 %2").arg(c.fingerprintHash, c.fingerprint)
      << QStringLiteral("a=setup:actpass");
    for (const QString& cand : c.candidates) l << QStringLiteral("a=") + cand;
    if (data) {
      l << QStringLiteral("a=sctp-port:5000") << QStringLiteral("a=max-message-size:262144");
      // The data section has no RTP, so the codec and extension lines below do not apply to it.
      continue;
    }
    l << QStringLiteral("a=rtcp-mux") << QStringLiteral("a=sendrecv");
    for (const HeaderExtension& h : c.extensions)
      l << QStringLiteral("a=extmap:%1 %2").arg(h.id).arg(h.uri);
    for (const PayloadType& pt : c.payloadTypes) {
      QString map = QStringLiteral("a=rtpmap:%1 %2/%3").arg(pt.id).arg(pt.name).arg(pt.clockRate);
      // SDP takes a missing count as one channel: Opus with 2 gives "opus/48000/2", while video
      // with 0 gets no suffix.
      if (pt.channels >= 2) map += QLatin1Char('/') + QString::number(pt.channels);
      l << map;
      if (!pt.parameters.isEmpty())
        l << QStringLiteral("a=fmtp:%1 %2").arg(pt.id).arg(pt.parameters);
      for (const QString& fb : pt.feedback)
        l << QStringLiteral("a=rtcp-fb:%1 %2").arg(pt.id).arg(fb);
    }
  }
  return l.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n");
}

// Keeps the first non-empty value of each kind, which is enough when all sections share one
// transport. Trimming removes the '\r' that splitting at '\n' leaves behind. A value that is not
// found stays empty.
AnswerCredentials answerCredentials(const QString& sdp) {
  AnswerCredentials out;
  for (QString line : sdp.split(QLatin1Char('\n'))) {
    line = line.trimmed();
    if (out.ufrag.isEmpty() && line.startsWith(QLatin1String("a=ice-ufrag:")))
      out.ufrag = line.mid(12).trimmed();
    else if (out.pwd.isEmpty() && line.startsWith(QLatin1String("a=ice-pwd:")))
      out.pwd = line.mid(10).trimmed();
    else if (out.fingerprint.isEmpty() && line.startsWith(QLatin1String("a=fingerprint:"))) {
      // Only the part after the hash name is kept: "sha-256 AB:CD" gives "AB:CD". Without a blank
      // the result is empty and a later fingerprint line may still fill it.
      const QString v = line.mid(14).trimmed();
      const int space = v.indexOf(QLatin1Char(' '));
      out.fingerprint = space < 0 ? QString() : v.mid(space + 1).trimmed();
    }
  }
  return out;
}

void addTransport(Xml& content, const AnswerCredentials& credentials, bool withSctpmap) {
  Xml t(QStringLiteral("transport"), QStringLiteral("urn:xmpp:jingle:transports:ice-udp:1"));
  t.set(QStringLiteral("ufrag"), credentials.ufrag).set(QStringLiteral("pwd"), credentials.pwd);
  if (withSctpmap) {
    Xml s(QStringLiteral("sctpmap"), QStringLiteral("urn:xmpp:jingle:transports:dtls-sctp:1"));
    s.set(QStringLiteral("number"), QStringLiteral("5000"))
        .set(QStringLiteral("protocol"), QStringLiteral("webrtc-datachannel"))
        .set(QStringLiteral("streams"), QStringLiteral("1024"));
    t.add(std::move(s));
  }
  Xml f(QStringLiteral("fingerprint"), QStringLiteral("urn:xmpp:jingle:apps:dtls:0"));
  // Hash and role are fixed here, not read from the answer: the credentials must hold a SHA-256
  // fingerprint, and "active" says that our side opens the DTLS handshake.
  f.set(QStringLiteral("hash"), QStringLiteral("sha-256"))
      .set(QStringLiteral("setup"), QStringLiteral("active"));
  f.text = credentials.fingerprint;
  t.add(std::move(f));
  content.add(std::move(t));
}

// Mirrors the offer content by content, in the same order and with the same payload ids, then adds
// our own source to each media section. Every section repeats the same credentials because they
// share one transport.
Xml acceptStanza(const std::vector<JingleContent>& contents, const AcceptParams& p,
                 const AnswerCredentials& answer) {
  Xml iq(QStringLiteral("iq"));
  iq.set(QStringLiteral("to"), p.initiator).set(QStringLiteral("type"), QStringLiteral("set"));
  Xml jingle(QStringLiteral("jingle"), QStringLiteral("urn:xmpp:jingle:1"));
  jingle.set(QStringLiteral("action"), QStringLiteral("session-accept"))
      .set(QStringLiteral("initiator"), p.initiator)
      .set(QStringLiteral("responder"), p.responder)
      .set(QStringLiteral("sid"), p.sid);
  Xml group(QStringLiteral("group"), QStringLiteral("urn:xmpp:jingle:apps:grouping:0"));
  group.set(QStringLiteral("semantics"), QStringLiteral("BUNDLE"));
  for (const JingleContent& c : contents)
    group.add(std::move(Xml(QStringLiteral("content")).set(QStringLiteral("name"), c.name)));
  jingle.add(std::move(group));
  for (const JingleContent& c : contents) {
    Xml content(QStringLiteral("content"));
    content.set(QStringLiteral("creator"), QStringLiteral("responder"))
        .set(QStringLiteral("name"), c.name);
    const bool data = c.name == QLatin1String("data");
    // Sections are told apart by name alone: "data" gets no description, "audio" gets the audio
    // source, and any other name is treated as video.
    if (!data) {
      content.set(QStringLiteral("senders"), QStringLiteral("both"));
      const bool audio = c.name == QLatin1String("audio");
      Xml d(QStringLiteral("description"), QStringLiteral("urn:xmpp:jingle:apps:rtp:1"));
      d.set(QStringLiteral("media"), c.name);
      for (const PayloadType& pt : c.payloadTypes) {
        Xml e(QStringLiteral("payload-type"));
        e.set(QStringLiteral("id"), QString::number(pt.id))
            .set(QStringLiteral("name"), pt.name)
            .set(QStringLiteral("clockrate"), QString::number(pt.clockRate))
            .set(QStringLiteral("channels"), QString::number(pt.channels >= 2 ? pt.channels : 1));
        // Undoes the join made in `parseContent`: "minptime=10;useinbandfec=1" becomes two
        // parameter elements. A piece without a name before '=' is skipped.
        for (const QString& piece : pt.parameters.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
          const int eq = piece.indexOf(QLatin1Char('='));
          if (eq <= 0) continue;
          Xml param(QStringLiteral("parameter"));
          param.set(QStringLiteral("name"), piece.left(eq).trimmed())
              .set(QStringLiteral("value"), piece.mid(eq + 1).trimmed());
          e.add(std::move(param));
        }
        for (const QString& fb : pt.feedback) {
          Xml r(QStringLiteral("rtcp-fb"), QStringLiteral("urn:xmpp:jingle:apps:rtp:rtcp-fb:0"));
          const int space = fb.indexOf(QLatin1Char(' '));
          r.set(QStringLiteral("type"), space < 0 ? fb : fb.left(space));
          if (space > 0) r.set(QStringLiteral("subtype"), fb.mid(space + 1));
          e.add(std::move(r));
        }
        d.add(std::move(e));
      }
      // Announces what we send. The SSRCs must be the ones our senders put in their packets, or
      // the other side cannot match the media to this source.
      Xml source(QStringLiteral("source"), QStringLiteral("urn:xmpp:jingle:apps:rtp:ssma:0"));
      source
          .set(QStringLiteral("name"),
               p.nick + (audio ? QStringLiteral("-a0") : QStringLiteral("-v0")))
          .set(QStringLiteral("ssrc"), QString::number(audio ? p.audioSsrc : p.videoSsrc));
      if (!audio) source.set(QStringLiteral("videoType"), QStringLiteral("camera"));
      Xml msid(QStringLiteral("parameter"));
      // The value is a stream id, a blank and a track id; for nick "ab" the video gives
      // "ab-video-0-1 ab-v0". The track part equals the source name set above.
      msid.set(QStringLiteral("name"), QStringLiteral("msid"))
          .set(QStringLiteral("value"),
               audio ? p.nick + QStringLiteral("-audio-0-1 ") + p.nick + QStringLiteral("-a0")
                     : p.nick + QStringLiteral("-video-0-1 ") + p.nick + QStringLiteral("-v0"));
      source.add(std::move(msid));
      d.add(std::move(source));
      d.add(Xml(QStringLiteral("rtcp-mux")));
      for (const HeaderExtension& h : c.extensions) {
        Xml x(QStringLiteral("rtp-hdrext"),
              QStringLiteral("urn:xmpp:jingle:apps:rtp:rtp-hdrext:0"));
        x.set(QStringLiteral("id"), QString::number(h.id)).set(QStringLiteral("uri"), h.uri);
        d.add(std::move(x));
      }
      content.add(std::move(d));
    }
    // Only the data section asks for the sctpmap element.
    addTransport(content, answer, data);
    jingle.add(std::move(content));
  }
  iq.add(std::move(jingle));
  return iq;
}

}  // namespace brv::jitsi
