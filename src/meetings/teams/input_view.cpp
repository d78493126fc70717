/*
 * Turns an input's params, the service status and the participant list into an InputView, without
 * keeping any state. A participant is looked for only while the meeting is live; the data mode
 * then picks camera or share, and the status picks the card. wishesOf() afterwards merges the
 * views into one height per stream.
 */
#include "meetings/teams/input_view.h"

namespace brv::teams {
namespace {

std::string text(const nlohmann::json& o, const char* key) {
  if (!o.is_object()) return {};
  const auto it = o.find(key);
  return it != o.end() && it->is_string() ? it->get<std::string>() : std::string();
}

}  // namespace

// The last arg() takes both texts in one call, so a title that itself contains "%3" is not
// substituted again. With black cards only the presence of a stream matters.
QString InputView::cardKey(bool blackCards) const {
  if (blackCards) return QStringLiteral("black|%1").arg(stream.empty() ? 0 : 1);
  return QStringLiteral("%1|%2|%3").arg(waiting ? 1 : 0).arg(cardTitle, cardText);
}

QString InputView::title() const {
  return participantName.empty() ? QStringLiteral("Teams")
                                 : QString::fromStdString(participantName);
}

InputView inputView(const nlohmann::json& params, const Status& status, bool active,
                    const std::vector<Participant>& participants, const MeetingSetup& setup) {
  InputView v;
  const bool live = active && status.state == QLatin1String("connected");
  const std::string wantedName = text(params, "participant");
  const Participant* chosen = nullptr;
  // The first match wins, so of two participants with the same name the earlier one is shown.
  // Without a wanted name it is the first in the list.
  if (live)
    for (const Participant& p : participants)
      if (wantedName.empty() || p.name == wantedName) {
        chosen = &p;
        break;
      }
  bool share = false;
  if (chosen) {
    v.participantId = chosen->id;
    v.participantName = chosen->name;
    const DataMode mode = dataMode(params);
    // Share mode sets `share` even when nothing is shared, which leads to the "Not sharing" card
    // instead of the camera. Auto falls back to the camera. Participant "7" gives stream "7#share"
    // or "7".
    if (mode == DataMode::Share) {
      share = true;
      if (chosen->share) v.stream = chosen->id + "#share";
    } else if (mode == DataMode::Auto && chosen->share) {
      share = true;
      v.stream = chosen->id + "#share";
    } else if (chosen->video) {
      v.stream = chosen->id;
    }
  }
  // Without a stream the height stays 0. A share asks for 1080 rows whatever resolution is set.
  if (!v.stream.empty()) v.height = share ? 1080 : resolutionRows(params, setup.resolution);
  // Sound depends only on the live meeting, so an input whose participant is absent still plays
  // it.
  v.mixed = live;

  const QString& state = status.state;
  if (state == QLatin1String("joining")) {
    v.cardText = QStringLiteral("Connecting…");
  } else if (state == QLatin1String("waiting")) {
    v.cardText = QStringLiteral("Waiting in the lobby to be let in");
  } else if (state == QLatin1String("reconnecting") && active) {
    // An inactive "reconnecting" falls through to the last branch and shows the error or "Not
    // connected".
    v.cardText = QStringLiteral("Reconnecting…");
  } else if (state == QLatin1String("connected") && chosen) {
    // cardText stays empty when the wanted picture is available; the title is set either way.
    v.waiting = false;
    v.cardTitle = QString::fromStdString(chosen->name);
    if (share && !chosen->share)
      v.cardText = QStringLiteral("Not sharing");
    else if (!share && !chosen->video)
      v.cardText = QStringLiteral("Camera off");
  } else if (state == QLatin1String("connected")) {
    v.cardText = wantedName.empty() ? QStringLiteral("Waiting for participants")
                                    : QString::fromStdString(wantedName) +
                                          QStringLiteral(" is not in the meeting");
  } else {
    v.cardText = status.error.isEmpty() ? QStringLiteral("Not connected") : status.error;
  }
  return v;
}

// operator[] starts a new stream at 0, so the first height always counts. Views asking for 360 and
// 720 rows of one stream give 720.
std::map<std::string, int> wishesOf(const std::vector<InputView>& views) {
  std::map<std::string, int> wishes;
  for (const InputView& v : views)
    if (!v.stream.empty()) wishes[v.stream] = std::max(wishes[v.stream], v.height);
  return wishes;
}

bool mayRetitle(const QString& current, const QString& given) {
  return current.isEmpty() || current == QLatin1String("Teams") || current == given;
}

}  // namespace brv::teams
