// What one Teams input shows, decided from its params, the service's state
// and the participant list: the participant, the stream it asks for and at
// which height, whether it plays the meeting's sound, the status card while
// there is no picture, and the title it should carry.
#pragma once

#include <QString>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "meetings/teams/meeting_setup.h"

namespace brv::teams {

struct InputView {
  std::string participantId;
  std::string participantName;
  std::string stream;   // participant id, + "#share" for the screen share; empty: none
  int height = 0;       // rows wished for `stream`
  bool mixed = false;   // plays the meeting's sound
  bool waiting = true;  // the card's waiting style (brand word)
  QString cardTitle;
  QString cardText;
  // "black|0", "1|title|text": the card is painted again when this changes.
  QString cardKey(bool blackCards) const;
  // The participant's name, or "Teams".
  QString title() const;
};

// `active`: the operator wants the meeting.
InputView inputView(const nlohmann::json& params, const Status& status, bool active,
                    const std::vector<Participant>& participants, const MeetingSetup& setup);

// The wishes of all views: the larger height per stream.
std::map<std::string, int> wishesOf(const std::vector<InputView>& views);

// Whether the service may give an input the title `wanted`: its title is
// empty, "Teams" or the one the service gave it before; a title the
// operator typed stays.
bool mayRetitle(const QString& current, const QString& given);

}  // namespace brv::teams
