// Small helpers the card's parts share: running a named function for an
// input, opening an input's settings page, and the run-time status.
#pragma once

#include <QString>
#include <memory>
#include <string>

namespace brv {

class Engine;
struct RunTimeStatus;

// Runs the named function for the input (Value only when not empty); a
// failure is logged by the engine. `error` receives its text.
bool runForInput(Engine& engine, const std::string& function, const std::string& key,
                 const std::string& value = {}, std::string* error = nullptr);
// The input's settings window on a page (empty: its first).
void openInputSettingsPage(const std::string& key, const QString& page);
// The frame loop's last run-time status; never null.
std::shared_ptr<const RunTimeStatus> runTimeStatus(const Engine& engine);

}  // namespace brv
