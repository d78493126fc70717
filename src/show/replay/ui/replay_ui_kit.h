// Pieces every replay window shares: the function runner that hands a call
// straight to the replay engine (a failure becomes a toast), the panel's
// button factory and its button styles.
#pragma once

#include <QString>

class QPushButton;

namespace brv {

class ReplayEngine;

namespace replayui {

extern const char* const kBaseStyle;
extern const char* const kOnStyle;
extern const char* const kRedStyle;
extern const char* const kCurrentListStyle;
extern const char* const kListStyle;

// The engine the replay windows work on: the active one.
ReplayEngine* engine();

// Runs a replay function by name through the replay engine's own handler
// ("Value" only when not empty); a failure is shown as a toast of 2500 ms.
// False when it failed or there is no replay engine.
bool runReplayFunction(const QString& name, const QString& value = QString());

// A push button of a fixed size with a tooltip, no keyboard focus and the
// base style.
QPushButton* makeButton(const QString& text, int width, int height, const QString& tooltip);

// The red style when `red`, else the on style when `on`, else the base style.
void setButtonState(QPushButton* button, bool on, bool red);

// v rounded half away from zero.
long long roundHalf(double v);

}  // namespace replayui

}  // namespace brv
