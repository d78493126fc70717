// The Telemost Manager: the meeting's status, join or leave, mute, and the
// participants with the inputs that show them; a right click adds a
// participant as a new input or shows them on a Telemost input.
#pragma once

#include <QString>
#include <functional>
#include <nlohmann/json_fwd.hpp>
#include <string>

class QWidget;

namespace brv::telemost {

// Opens the window, or raises the one that is open.
void openManager();
// The open window, null when there is none.
QWidget* managerWindow();
// "Excellent", "Good", "Poor" for the server's codes; empty otherwise.
QString qualityWord(const std::string& network);
// How "Add as New Input" adds an input (set by the module).
std::function<void(const std::string& type, const nlohmann::json& params, const std::string& title)>& inputAdder();
// Adds a Telemost input bound by name to the participant, sharing the
// meeting setup of the first Telemost input.
void addParticipantInput(const std::string& name);

}  // namespace brv::telemost
