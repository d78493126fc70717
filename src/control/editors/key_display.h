// The operator's text for a control name: punctuation keys as the character
// they carry ("OemMinus" is "-"), keypad keys with "Num ", digit-row keys as
// the digit, gamepad pad directions as words ("Pad Down Left"); any other
// name as it stands. Pure; any thread.
#pragma once

#include <QString>
#include <string>

namespace brv {

QString keyDisplayName(const std::string& name);

}  // namespace brv
