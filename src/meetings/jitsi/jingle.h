// The focus's Jingle offer read into contents, written as an SDP offer for
// the peer connection, and the session-accept built from the kept contents
// and the local answer's credentials.
#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>
#include <vector>

#include "meetings/media/codec_map.h"
#include "meetings/jitsi/xml.h"

namespace brv::jitsi {

struct PayloadType {
  int id = 0;
  QString name;
  int clockRate = 0;
  int channels = 0;
  QString parameters;  // one fmtp value
  QStringList feedback;
};

struct HeaderExtension {
  int id = 0;
  QString uri;
};

struct JingleContent {
  QString name;
  std::vector<PayloadType> payloadTypes;
  std::vector<HeaderExtension> extensions;
  QString ufrag;
  QString pwd;
  QString fingerprintHash;
  QString fingerprint;
  QStringList candidates;
};

// One content element; none when a token the SDP is written from holds a
// line break or a blank (such an offer could add lines of its own).
std::optional<JingleContent> parseContent(const Xml& content);
media::CodecMap makeCodecMap(const JingleContent& content);

// All contents of a session-initiate; none when one is refused.
std::optional<std::vector<JingleContent>> parseOffer(const Xml& jingle);
QString offerSdp(const std::vector<JingleContent>& contents);

inline const QString kTwccUri =
    QStringLiteral("http://www.ietf.org/id/draft-holmer-rmcat-transport-wide-cc-extensions-01");

struct AnswerCredentials {
  QString ufrag;
  QString pwd;
  QString fingerprint;
};
AnswerCredentials answerCredentials(const QString& sdp);

struct AcceptParams {
  QString initiator;
  QString responder;
  QString sid;
  QString nick;
  std::uint32_t audioSsrc = 0;
  std::uint32_t videoSsrc = 0;
};
// The iq (without id) of the session-accept.
Xml acceptStanza(const std::vector<JingleContent>& contents, const AcceptParams& params,
                 const AnswerCredentials& answer);
void addTransport(Xml& content, const AnswerCredentials& credentials, bool withSctpmap);

}  // namespace brv::jitsi
