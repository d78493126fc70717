/*
 * Sends each service callback to its handler by kind, and holds the handlers for camera limits and
 * for the end of a call. Limits from the service are kept in capKbps_ and capFps_ and combined
 * with the app's own sendKbps_ and sendFps_, the lower value winning. The sender is changed under
 * sendMutex_, which the media pushes take as well. An end callback is turned into a readable
 * message and goes through fail, which tears the session down.
 */
#include <QDebug>
#include <cstdlib>

#include "meetings/media/clock.h"
#include "meetings/teams/json_read.h"
#include "meetings/teams/teams.h"

namespace brv::teams {

// Gives -1 when the name is absent and 0 when no number follows it, so callers test for values
// above 0. atof stops at the first character that is not part of the number:
// "max-fs=3600;max-fps=3000" gives 3600 for max-fs.
double fmtpValue(const std::string& text, const std::string& name) {
  const size_t at = text.find(name + "=");
  if (at == std::string::npos) return -1;
  return std::atof(text.c_str() + at + name.size() + 1);
}

// Nothing is inserted after trouterUrl_, so it has to end with a slash. Each call adds a fresh
// random number as eight hex digits padded with zeros, so 255 becomes "000000ff" and two callbacks
// of one kind get different addresses.
QString Teams::callback(const QString& kind) {
  return trouterUrl_ + QStringLiteral("callAgent/") + QString::fromStdString(callAgentId_) +
         QLatin1Char('/') + QStringLiteral("%1").arg(media::random32(), 8, 16, QLatin1Char('0')) +
         QLatin1Char('/') + kind + QLatin1Char('/');
}

void Teams::onCallback(const std::string& kind, const json& body) {
  if (kind == "call/acceptance")
    onAcceptance(body);
  else if (kind == "call/mediaRenegotiation")
    onRenegotiation(body);
  else if (kind == "call/mediaAcknowledgement")
    postCaps(body);
  else if (kind == "call/controlVideoStreaming")
    applyLimits(body);
  else if (kind == "conversation/rosterUpdate")
    onRoster(body);
  else if (kind == "conversation/conversationUpdate") {
    // This kind wraps the roster in a larger object, while a rosterUpdate body is handed over
    // whole.
    if (body.is_object() && body.contains("roster")) onRoster(body["roster"]);
  } else if (kind == "call/end" || kind == "conversation/conversationEnd")
    onCallEnd(body);
  else if (traceLevel() > 0)
    qInfo().noquote() << "Teams: unhandled callback" << QString::fromStdString(kind);
}

void Teams::postCaps(const json& body) {
  std::string url = textOf(objectOf(body, "links"), "applyChannelParameters");
  // A link in the callback itself goes before the one stored for the call.
  if (url.empty()) url = textOf(callLinks_, "applyChannelParameters");
  if (url.empty() || meetingLeg_.sendVideoMid.empty() || meetingLeg_.capsSent) return;
  // Set before the request goes out, so a repeated acknowledgement sends nothing more, and a
  // refusal is logged but not tried again.
  meetingLeg_.capsSent = true;
  ++channelParamsSeq_;
  const json caps = {{"maxVideoSendCapabilities",
                      {{"caps",
                        {{"max-width", 1280},
                         {"max-height", 1280},
                         {"max-fps", 30},
                         {"max-streams", 1},
                         {"max-layers", 1},
                         {"sequence-number", channelParamsSeq_}}}}}};
  // mediaParameter is a string that holds JSON, not a nested object, hence the compact call on
  // caps.
  const json request = {
      {"applyChannelParameters",
       {{"multiChannelParameter",
         {{"mids", json::array({meetingLeg_.sendVideoMid})}, {"mediaParameter", compact(caps)}}}}}};
  http("POST", QString::fromStdString(url), request,
       [](int status, const json&, const QByteArray& raw) {
         if (status < 200 || status > 299)
           qWarning().noquote() << "Teams: camera capabilities refused" << status
                                << QString::fromUtf8(raw.left(160));
       });
}

void Teams::applyLimits(const json& body) {
  for (const json& info : arrayOf(objectOf(body, "controlVideoStreaming"), "controlInfo")) {
    if (!info.is_object()) continue;
    const std::string params = textOf(info, "fmtParams");
    // A parameter that is missing gives -1 and leaves the earlier cap as it was.
    const double br = fmtpValue(params, "max-br");
    const double fps = fmtpValue(params, "max-fps");
    const double fs = fmtpValue(params, "max-fs");
    if (traceLevel() > 0)
      qInfo().noquote() << "Teams: camera asked" << QString::fromStdString(params);
    std::lock_guard lock(sendMutex_);
    // max-fs counts macroblocks of 16 by 16 pixels, so 3600 allows 921600 pixels, which is 1280 by
    // 720.
    if (fs > 0 && videoSender_) videoSender_->maxPixels = int(fs) * 256;
    // Allows a fifth more than was asked, but never less than 150: 1000 becomes 1200, and 100
    // becomes 150. The cap is stored even while there is no sender, for setSendRate to use later.
    if (br > 0) capKbps_ = std::max(150, int(br * 1.2));
    // The rate comes in hundredths of a frame per second and is held between 5 and 30: 3000 gives
    // 30, 1500 gives 15, and 100 gives 1, raised to 5.
    if (fps > 0) capFps_ = std::min(30, std::max(5, int(fps / 100)));
    if (videoSender_) {
      // A cap of 0 means that no limit has come yet, and the app's own rate then stands alone.
      // With a cap of 1200 and a wish of 2500 the sender gets 1200.
      videoSender_->maxKbps = std::min(capKbps_ > 0 ? capKbps_ : sendKbps_, sendKbps_);
      videoSender_->fps = std::min(capFps_ > 0 ? capFps_ : sendFps_, sendFps_);
      if (fmtpValue(params, "KeyFrame") > 0) videoSender_->requestKeyframe();
    }
  }
}

void Teams::onCallEnd(const json& body) {
  json info = json::object();
  if (body.is_object() && body.contains("callEnd"))
    info = body["callEnd"];
  else if (body.is_object() && body.contains("conversationEnd"))
    info = body["conversationEnd"];
  const std::string phrase = textOf(info, "phrase");
  const long long code = intOf(info, "code", 0);
  std::string message = "The meeting ended";
  // The later test wins, so code 403 or 410 replaces the lobby message. The text has to be
  // complete before fail runs, because leave resets inLobby_ and admitted_.
  if (inLobby_ && !admitted_) message = "Nobody let Brivane into the meeting";
  if (code == 403 || code == 410) message = "Brivane was removed from the meeting";
  if (!phrase.empty()) message += " (" + phrase + ")";
  fail(message);
}

}  // namespace brv::teams
