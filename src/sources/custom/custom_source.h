// The source of a "Custom" input: a Python child process that computes the
// input's picture and sound from other inputs' pictures, buses' sound and
// the input's controls. The class itself is private to custom_source.cpp.
#pragma once

#include <string>

namespace brv {
class Engine;
class SourceRegistry;
}  // namespace brv

namespace brv::custom {

struct Timeouts;

// Registers the input type "Custom" with its factory.
void registerSource(Engine& engine, SourceRegistry& registry);
// Forgets the engine registerSource was given: the module stops before
// the engine goes, and no later call may reach it.
void forgetEngine();
// Presses a button or flips a toggle; throws ApiError.
void trigger(const std::string& inputKey, const std::string& controlName);
// Starts the input's Python again and loads its script.
void reload(const std::string& inputKey);
// The process id of the input's running host, 0 when none.
long long hostPid(const std::string& inputKey);
// Waits and pauses of sources made from now on (tests).
void setTimeouts(const Timeouts& timeouts);

}  // namespace brv::custom
