// Opening the DeckLink driver library once per process and creating device
// iterators from it. Only a library that reports this system's API level is
// bound: another library of the same name may lay its objects out otherwise.
#pragma once

#include <string>
#include <vector>

#include "sdi/decklink/dlapi/dlapi.h"

namespace brv::dl {

// Where the driver library is looked for, in order.
std::vector<std::string> driverPaths();
// A new iterator, or null when no suitable driver is installed. Binds on the
// first call (any thread; the device scan is the only caller).
dlapi::IDeckLinkIterator* createIterator();
// Why binding failed, empty once bound or before the first attempt.
std::string bindingProblem();

}  // namespace brv::dl
