// The named functions of streaming, SRT outputs and External outputs.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "state/call_origin.h"
#include "state/function_call.h"

namespace brv {

class Outputs;

// A Value of 1 to 9 decimal digits (blanks around them allowed) as a
// number; nothing otherwise.
std::optional<int> numericValue(const std::string& value);
// The text of a StreamingSet* Value after its destination number ("1,rtmp://..."
// gives "rtmp://..."); the whole Value when it names none.
std::string streamUrlOfValue(const std::string& value);
// The functions with the call parameters each reads.
const std::vector<std::pair<std::string, std::vector<std::string>>>& streamFunctions();
// Handles the functions; false for any other name. A remote caller's new
// destination address on another host than the one its key and password
// were stored for leaves them behind: the destination is set without them
// and `reply` (when given) says so. A stop that finds nothing of what it
// names running does nothing and sets `unchanged` (when given) to
// "Nothing changed: " and why. A Value of the numbered functions that does
// not begin with a number throws ApiError "Value is not a number: ...".
bool handleStreamFunction(Outputs& outputs, const std::string& name, const FunctionCall& call,
                          CallOrigin origin = CallOrigin::Local, std::string* reply = nullptr,
                          std::string* unchanged = nullptr);

// Whether a remote caller gave a destination this address (as the stream
// sends to it, before its key) and the operator has not replaced it since:
// a stream to it is judged by the address rule when it starts, whoever
// starts it.
bool isRemoteStreamAddress(const std::string& baseUrl);

}  // namespace brv
