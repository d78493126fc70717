/*
 * Works out from scratch on each call what an input asks for and what its card says. The chosen
 * participant and the "data" param decide the stream, the stream decides the height, and the
 * service state then picks the card text.
 */
#include "meetings/jitsi/input_view.h"

namespace brv::jitsi {

namespace {

std::string text(const nlohmann::json& o, const char* key) {
  if (!o.is_object()) return {};
  const auto it = o.find(key);
  return it != o.end() && it->is_string() ? it->get<std::string>() : std::string();
}

}  // namespace

int heightOf(const std::string& r) {
  if (r == "180P") return 180;
  if (r == "360P") return 360;
  if (r == "1080P") return 1080;
  return 720;
}

QString InputView::cardKey(bool blackCards) const {
  // With black cards the title and text are left out of the key, so only gaining or losing the
  // stream changes it.
  if (blackCards) return QStringLiteral("black|%1").arg(stream.empty() ? 0 : 1);
  return QStringLiteral("%1|%2|%3").arg(cardBrand ? 1 : 0).arg(cardTitle, cardText);
}

InputView inputView(const nlohmann::json& params, const Status& status, bool wanted, bool live,
                    const std::vector<Participant>& participants, const MeetingSetup& setup) {
  InputView v;
  const std::string wantedName = text(params, "participant");
  const Participant* chosen = nullptr;
  if (live) {
    // The first match in list order wins, both for an empty name and for two participants who
    // share one.
    for (const Participant& p : participants)
      if (wantedName.empty() || p.name == wantedName) {
        chosen = &p;
        break;
      }
  }
  bool share = false;
  if (chosen) {
    v.participantId = chosen->id;
    v.participantName = chosen->name;
    const std::string data = text(params, "data");
    if (data == "Share") {
      // Set even when nothing is shared: "Share" never falls back to the camera, and the card
      // below then says "Not sharing". "Auto" does fall back.
      share = true;
      if (chosen->sharing) v.stream = chosen->id + "#share";
    } else if (data == "Auto" && chosen->sharing) {
      share = true;
      v.stream = chosen->id + "#share";
    } else if (chosen->camera) {
      v.stream = chosen->id;
    }
  }
  if (!v.stream.empty()) {
    std::string r = text(params, "resolution");
    if (r.empty()) r = setup.resolution;
    // A screen share is asked for at 1080 whatever the resolution setting says. For a camera, an
    // empty param with "360P" in the setup gives 360.
    v.height = share ? 1080 : heightOf(r);
  }
  v.mixed = text(params, "audio") == "Mixed";
  // Mixed sound and one participant's sound exclude each other, and neither is on unless `live`.
  if (live && chosen && !v.mixed) v.audioFrom = chosen->id;
  v.mixed = v.mixed && live;

  const QString& state = status.state;
  if (state == QLatin1String("joining")) {
    v.cardText = QStringLiteral("Connecting\u2026");
  } else if (state == QLatin1String("reconnecting") && wanted) {
    v.cardText = QStringLiteral("Reconnecting\u2026");
  } else if (state == QLatin1String("connected") && chosen) {
    v.cardBrand = false;
    v.cardTitle = QString::fromStdString(chosen->name);
    if (share && !chosen->sharing)
      v.cardText = QStringLiteral("Not sharing");
    else if (!share && !chosen->camera)
      v.cardText = QStringLiteral("Camera off");
  } else if (state == QLatin1String("connected")) {
    v.cardText = wantedName.empty() ? QStringLiteral("Waiting for participants")
                                    : QString::fromStdString(wantedName) + QStringLiteral(" is not in the meeting");
  } else {
    v.cardText = status.error.isEmpty() ? QStringLiteral("Not connected") : status.error;
  }
  return v;
}

}  // namespace brv::jitsi
