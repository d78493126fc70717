// What one Jitsi input shows, decided from its params, the service's state
// and the participant list: the participant, the video stream it asks for
// and at which height, its sound, and the status card while there is no
// picture.
#pragma once

#include <QString>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "meetings/jitsi/meeting_setup.h"

namespace brv::jitsi {

struct InputView {
  std::string participantId;
  std::string participantName;
  std::string stream;  // endpoint id, + "#share" for the screen share; empty: none
  int height = 0;      // the wish for `stream`
  std::string audioFrom;
  bool mixed = false;
  bool cardBrand = true;
  QString cardTitle;
  QString cardText;
  // "black|0", "1|title|text": the card changes when this does.
  QString cardKey(bool blackCards) const;
};

// `live`: the operator wants the meeting and it is connected.
InputView inputView(const nlohmann::json& params, const Status& status, bool wanted, bool live,
                    const std::vector<Participant>& participants, const MeetingSetup& setup);

// "180P" 180, "360P" 360, "1080P" 1080, anything else 720.
int heightOf(const std::string& resolution);

}  // namespace brv::jitsi
