// Which scripts a Custom input may run. The example scripts always run; any
// other file runs only once the operator has approved it in a local
// question, by path and SHA-256, kept in the "custom" settings blob under
// "approved". A changed file asks again; a script that a remote caller
// brought in (a preset opened or an input changed over a control surface)
// never asks and never runs until the operator opens it locally.
#pragma once

#include <QString>
#include <functional>
#include <string>

namespace brv {
class FunctionEngine;
}

namespace brv::custom {

struct ScriptCheck {
  QString path;           // the file to run; empty: no script chosen
  QString blocked;        // why it may not run now; empty: it may
  std::string hash;       // the approved content's SHA-256; empty: not checked
  bool askable = false;   // the operator may be asked to approve it
};

// GUI thread.
ScriptCheck checkScript(const std::string& inputKey, const std::string& reference);
// Asks the operator (once at a time per file, later on the GUI thread)
// whether the script may run; `answered` runs after a yes.
void requestApproval(const std::string& inputKey, const std::string& reference, const QString& path,
                     const std::function<void()>& answered);
// Marks the scripts of the production's Custom inputs as brought in by a
// remote caller, or (for a local call that opened a preset) clears the marks.
void watchCallers(FunctionEngine& functions);
void stopWatchingCallers(FunctionEngine& functions);
// Stores the approval of the file's current content.
void approve(const QString& path);

inline constexpr const char* kNotApproved = "Script not approved";

}  // namespace brv::custom
