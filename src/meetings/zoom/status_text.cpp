// The permission texts people read: one line for cards and the status, and
// the rich explanation of the Zoom Manager and the input settings tab.
#include "meetings/zoom/zoom.h"

namespace brv::zoom {

namespace {
// Turns a permission reason and a capture mode into text, without changing any state. Both
// functions test the reason in the same way: "denied" and "disabled" have their own wording, and
// whatever else arrives, including an empty reason, reads as still waiting for the host. The
// capture mode then picks between live streaming and recording words.
const char* kPortal = "zoom.us";
}

// Gives the plain one-line form. With capture "Recording" and reason "denied" it reads "The host
// denied recording", followed by where to ask again.
std::string permissionLine(const Status& status, const std::string& capture) {
  // Only the exact word "Streaming" selects the streaming texts; an empty or unknown mode is
  // treated as recording.
  const bool streaming = capture == "Streaming";
  const std::string subject = streaming ? "live streaming" : "recording";
  if (status.permissionReason == "denied")
    return "The host denied " + subject + " (Zoom Manager \u25B8 Request Permission)";
  if (status.permissionReason == "disabled")
    return streaming ? "Live streaming is off in Zoom: see the Zoom Manager"
                     : "Local recording is off in Zoom: see the Zoom Manager";
  return "Waiting for the host to allow " + subject + " in Zoom";
}

// Returns HTML, so the label showing it must use rich text. The shared fragments are built first
// and then joined to the sentence of the matching case.
QString permissionHelp(const Status& status, const std::string& capture) {
  const bool streaming = capture == "Streaming";
  const QString portal = kPortal;
  // A closed bold fragment without a full stop; the callers add the stop themselves. It describes
  // recording settings, so the streaming texts leave it out.
  const QString path =
      "<b>" + portal +
      " \u25B8 Settings \u25B8 Recording \u25B8 Record to computer files \u25B8 Who can request "
      "host "
      "permission to record? \u25B8 External meeting participants \u25B8 Auto approve their "
      "permission requests</b> (Brivane joins as a guest; tick it under Internal meeting "
      "participants too when Brivane is logged in with the host's account)";
  // Begins with its own line break, so it can be appended straight after a finished sentence.
  const QString login =
      "<br>Or log in to Zoom in Brivane with the <b>host's</b> account (Zoom Setup \u25B8 Log In): "
      "Brivane then joins the host's meetings already allowed to record.";
  const QString allow = streaming ? "Allow to Livestream" : "Allow Record";
  if (status.permissionReason == "disabled") {
    if (streaming)
      return "<b>Zoom does not allow live streaming in this meeting.</b> On " + portal +
             ", signed in as the host: <b>Settings \u25B8 Meeting \u25B8 Allow livestreaming of "
             "meetings</b> on, with <b>Custom Live Streaming Service</b>. Then press <b>Request "
             "Permission</b>, or use Capture Mode <b>Recording</b>.";
    return "<b>Zoom does not let Brivane ask for recording in this meeting.</b> On " + portal +
           ", signed in as the host: <b>Settings \u25B8 Recording \u25B8 Record to computer "
           "files</b> on, and under <b>Who can request host permission to record?</b> tick "
           "<b>External meeting participants</b> \u2014 with <b>Auto approve their permission "
           "requests</b> nobody has to click anything. Grey switches are locked by the account "
           "admin (<b>Account Settings \u25B8 Recording</b>). <b>Automatic recording</b> must be "
           "off. Then press <b>Request Permission</b>, or use Capture Mode <b>Streaming</b> (Zoom "
           "Setup)." +
           login;
  }
  // Both placeholders are filled by one arg() call: %1 names the permission, %2 the menu entry the
  // host has to click.
  if (status.permissionReason == "denied") {
    QString text =
        QString(
            "<b>The host denied the %1.</b> The host allows it in Zoom: "
            "<b>Participants \u25B8 Brivane \u25B8 More \u25B8 %2</b>, or press "
            "<b>Request Permission</b> to ask again.")
            .arg(streaming ? "live streaming permission" : "recording permission", allow);
    if (!streaming)
      text +=
          " If the host never saw a question, Zoom answered by itself: allow requests (and "
          "switch on auto approval) at " +
          path + "." + login;
    return text;
  }
  // Reached for every reason other than the two above, so an unknown reason still gives usable
  // help.
  QString text =
      QString(
          "<b>Waiting for the host.</b> Brivane asked by itself: the host's Zoom shows "
          "<i>\u201CBrivane is requesting %1\u201D</i> \u2014 the host clicks <b>Allow</b> (or "
          "<b>Participants \u25B8 Brivane \u25B8 More \u25B8 %2</b>). Without an answer Brivane "
          "asks again.")
          .arg(streaming ? "permission to livestream" : "permission to record locally", allow);
  if (!streaming) text += "<br>No clicking at all: " + path + "." + login;
  return text;
}

}  // namespace brv::zoom
