// Two functions for automated checks of the prompter picture, answered only
// while the test harness runs: "__PresenterShift" measures how far the
// content of a second saved picture lies higher than in a first one, and
// "__PresenterSheet" lays saved pictures out as one contact sheet. GUI
// thread.
#pragma once

#include <QImage>
#include <string>

#include "state/function_call.h"

namespace brv::prompter {

// True when it ran one of the two names (the shift travels as the error
// text "shift=…"); false for any other name or without the harness.
bool prompterTestHook(const std::string& name, const FunctionCall& call);
// Rows by which the content of `second` lies higher than in `first`, with
// a fractional part, searched from 0 to `maxShift`.
double verticalShift(const QImage& first, const QImage& second, int maxShift);

}  // namespace brv::prompter
