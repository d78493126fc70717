// What a caller hears of a cut or a transition that would change nothing:
// the input it names is on air already, or there is no Preview to take.
#pragma once

#include <optional>
#include <string>

namespace brv {

class Switcher;
struct FunctionServices;

// Why switching the mix context to `input` (else its Preview) would leave
// it as it is, as the end of a "Nothing changed: " answer; empty when the
// switch acts (a running transition is ended by any of them). A stinger
// plays over what is on air as well.
std::string switchChangesNothing(const Switcher& switcher, const std::string& mix,
                                 const std::optional<std::string>& input, bool stinger);

// True when the switch acts; else the call is answered with why not.
bool switchActs(const FunctionServices& services, const std::string& mix,
                const std::optional<std::string>& input, bool stinger = false);

}  // namespace brv
