/*
 * Scores and filters the formats of a media section so that an answer can keep one of them. Format
 * names and fmtp text are lowercased before they are compared, because peers differ in case. Both
 * choosers return a payload type or -1.
 */
#include "call/answer_media.h"

#include <QByteArray>
#include <string>

namespace brv::call {

namespace {

std::string lowered(const std::string& text) {
  return QByteArray::fromStdString(text).toLower().toStdString();
}

int h264Score(const rtc::Description::RtpMap& map) {
  std::string fmtp;
  // The semicolon keeps parameters from separate fmtp lines apart, so "profile-level-id=42E01F"
  // and "packetization-mode=1" give base 4 and score 14.
  for (const std::string& line : map.fmtps) fmtp += lowered(line) + ";";
  if (fmtp.find("packetization-mode=1") == std::string::npos) return -1;
  std::string profile = "42001f";
  if (const auto at = fmtp.find("profile-level-id="); at != std::string::npos)
    profile = fmtp.substr(at + 17, 6);
  const int base = profile.rfind("42e0", 0) == 0 ? 4
                   : profile.rfind("42", 0) == 0 ? 3
                   : profile.rfind("4d", 0) == 0 ? 2
                                                 : 1;
  return base + 10;
}

}  // namespace

int chooseH264(const rtc::Description::Media& media) {
  int best = -1, bestScore = -1;
  for (int pt : media.payloadTypes()) {
    const auto* map = media.rtpMap(pt);
    if (!map || lowered(map->format) != "h264") continue;
    // Strictly greater: the -1 of an unusable format never wins, and the first format stays on a
    // tie.
    if (const int score = h264Score(*map); score > bestScore) {
      best = pt;
      bestScore = score;
    }
  }
  return best;
}

int firstFormat(const rtc::Description::Media& media, const char* name) {
  const std::string want = lowered(name);
  for (int pt : media.payloadTypes())
    if (const auto* map = media.rtpMap(pt); map && lowered(map->format) == want) return pt;
  return -1;
}

// A payloadType the section does not list, such as a chooser's -1, would remove every format, so
// test it first.
void trimMedia(rtc::Description::Media& media, int payloadType) {
  for (int pt : media.payloadTypes())
    if (pt != payloadType) media.removeRtpMap(pt);
  for (const char* prefix : {"rid:", "simulcast:", "msid:", "ssrc-group:"})
    media.removeAttribute(prefix);
}

}  // namespace brv::call
