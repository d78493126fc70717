// The named functions of show control: the rundown's transport, added time
// and CSV exchange, the scheduler's switch and manual runs, and the studio
// clock's full screen, which the clock's windows carry out.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/prepared_calls.h"
#include "engine/catalog/function_catalog.h"

namespace brv::show {

// Reads and parses a remote caller's rundown file on the preparing thread,
// ahead of its call (app/prepared_calls.h); null for any other call.
std::shared_ptr<PreparedCall> prepareRundownImport(const FunctionCall& call, CallOrigin origin);

// The fifteen entries of the category "Show Control", in catalog order.
std::vector<FunctionDef> showFunctions();

// What "StudioClockFullscreen" does with its display number (-1 toggle, 0
// off, n display): the studio clock's windows set it, and without them the
// function answers that the clock is not available.
std::function<void(int)>& studioClockFullscreenAction();
// The value of "StudioClockFullscreen": -1 toggle, 0 off, n display;
// throws ApiError for anything else.
int studioClockFullscreenValue(const std::string& value);

}  // namespace brv::show
