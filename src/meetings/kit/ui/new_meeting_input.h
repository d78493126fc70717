// The input the Add Input page of a meeting client makes: it carries the
// meeting setup of the client's first input, with the link typed on the
// page when there is one. After the dialog has added it, a new link (or
// any link while the client is idle) is saved and joined; without a link
// the Setup dialog opens for the newest input. GUI thread only.
#pragma once

#include <QString>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "app/registries/new_input.h"
#include "meetings/kit/meeting_setup.h"

namespace brv::meet {

struct NewMeetingInputConfig {
  std::string type;   // "Teams"
  std::string title;  // the new input's title
  QString notALink;   // the refusal of text that holds no meeting link
  std::function<QString(const QString&)> findLink;
  std::function<void(const nlohmann::json&, MeetingSetup&)> readSetup;  // the client's reading
  std::function<bool()> idle;  // not in, nor joining, a meeting
  std::function<void(const MeetingSetup&, bool join)> saveSetup;
  std::function<void(const std::string& key)> openSetup;
  // Open the Setup dialog even when no input of the type is there to open
  // it for (with an empty key).
  bool setupWithoutInput = false;
};

// The one new input, or none with `error` set.
std::vector<NewInput> newMeetingInput(const NewMeetingInputConfig& config, const QString& linkText,
                                      QString& error);

}  // namespace brv::meet
