/*
 * Decides whether a Custom input's script may run, asks the operator when it may not yet, and
 * stores the answer. checkScript only reads: it looks up path and content hash in the "custom"
 * settings and reports whether a question is allowed. requestApproval puts that question from the
 * event loop, and a yes goes through approve into the settings. Remote marks, open questions and
 * refusals live in one process-wide state without locks. The marks are made only between
 * watchCallers and stopWatchingCallers.
 */
#include "sources/custom/approval.h"

#include <QFileInfo>
#include <QTimer>
#include <set>
#include <utility>

#include "app/module_ext.h"
#include "app/store.h"
#include "engine/catalog/function_engine.h"
#include "sources/custom/python_env.h"
#include "sources/custom/runner.h"
#include "state/function_call.h"
#include "ui/kit/toast.h"

namespace brv::custom {

namespace {

struct ApprovalState {
  std::set<std::pair<std::string, std::string>> remoteNamed;  // input key, reference
  // Paths with a question queued or open; a second request for one is dropped, along with its
  // callback.
  std::set<QString> asking;
  std::set<std::pair<QString, std::string>> refused;  // path, hash: not asked again this run
  FunctionEngine::HookId observer = 0;
};

ApprovalState& state() {
  static ApprovalState s;
  return s;
}

// Path and hash must match in the same entry, so a copy of an approved file elsewhere needs its
// own approval. A malformed blob counts as no approval.
bool approvedHash(const QString& path, const std::string& hash) {
  const nlohmann::json blob = settingsExt("custom");
  if (!blob.is_object() || !blob.contains("approved") || !blob["approved"].is_array()) return false;
  for (const nlohmann::json& e : blob["approved"])
    if (e.is_object() && e.value("path", "") == path.toStdString() && e.value("sha256", "") == hash)
      return true;
  return false;
}

// Works on unsigned bytes so that UTF-8 names, whose bytes are 0x80 and above, pass.
bool cleanText(const std::string& text) {
  for (const unsigned char c : text)
    if (c < 0x20 || c == 0x7F) return false;
  return true;
}

// Must yield the same text that checkScript gets as its reference, or the remote marks would not
// be found.
std::string referenceOf(const InputState& input) {
  if (!input.source.params || !input.source.params->is_object()) return {};
  const auto it = input.source.params->find("script");
  return it != input.source.params->end() && it->is_string() ? it->get<std::string>() : "";
}

}  // namespace

ScriptCheck checkScript(const std::string& inputKey, const std::string& reference) {
  ScriptCheck check;
  if (reference.empty()) return check;
  if (!cleanText(reference)) {
    check.blocked = QStringLiteral("Script path refused");
    return check;
  }
  const QString ref = QString::fromStdString(reference);
  const bool example = ref.startsWith(QStringLiteral("example:"));
  check.path = scriptFile(ref);
  if (example && check.path.isEmpty()) {
    check.blocked = QStringLiteral("Not an example script: ") + ref;
    return check;
  }
  const QFileInfo info(check.path);
  if (info.exists() && !info.isFile()) {
    check.blocked = QStringLiteral("Not a regular file: ") + check.path;
    return check;
  }
  if (example) return check;
  if (!QFileInfo::exists(check.path)) {
    // Must be approved once it appears.
    check.hash.assign(1, '-');
    return check;
  }
  // An unreadable file gives an empty hash, which is never looked up and ends as not approved.
  check.hash = Runner::fileHash(check.path);
  if (!check.hash.empty() && approvedHash(check.path, check.hash)) return check;
  check.blocked = QString::fromLatin1(kNotApproved);
  // The stored approval was tested first, so a remote mark only decides whether the operator may
  // be asked.
  const bool remote = state().remoteNamed.count({inputKey, reference}) > 0;
  check.askable = !remote && !state().refused.count({check.path, check.hash});
  return check;
}

void requestApproval(const std::string& inputKey, const std::string& reference, const QString& path,
                     const std::function<void()>& answered) {
  if (state().asking.count(path)) return;
  state().asking.insert(path);
  // Captures copies, because the caller's references may be gone when the timer fires.
  QTimer::singleShot(0, [inputKey, reference, path, answered] {
    // A remote caller that brought the script in has been noted by now.
    if (state().remoteNamed.count({inputKey, reference})) {
      state().asking.erase(path);
      return;
    }
    const std::string hash = Runner::fileHash(path);
    const InputState* input = std::as_const(Store::get()).input(inputKey);
    const QString title = input ? QString::fromStdString(input->title) : QString();
    // An empty hash skips the question and counts as a no. The two-argument arg() fills both
    // places in one pass, so a "%2" inside the title stays as it is.
    const bool yes =
        !hash.empty() &&
        askYesNo(QStringLiteral("The Custom input \"%1\" wants to run the Python script\n%2\n\n"
                                "A script runs with your rights on this computer. Run it?")
                     .arg(title, path),
                 QStringLiteral("Run a Python script?"));
    state().asking.erase(path);
    if (!yes) {
      // The hash is part of the key, so an edited file can be asked about again.
      state().refused.insert({path, hash});
      return;
    }
    approve(path);
    if (answered) answered();
  });
}

void approve(const QString& path) {
  const std::string hash = Runner::fileHash(path);
  if (hash.empty()) return;
  nlohmann::json blob = settingsExt("custom");
  if (!blob.is_object()) blob = nlohmann::json::object();
  nlohmann::json list = nlohmann::json::array();
  // Drops older entries for this path, leaving one hash per file: going back to earlier content
  // needs a new approval.
  if (blob.contains("approved") && blob["approved"].is_array())
    for (const nlohmann::json& e : blob["approved"])
      if (e.is_object() && e.value("path", "") != path.toStdString()) list.push_back(e);
  list.push_back({{"path", path.toStdString()}, {"sha256", hash}});
  blob["approved"] = list;
  setSettingsExt("custom", blob);
  // Forgets refusals of this path under any hash; erase returns the next iterator, so the loop
  // stays valid.
  for (auto it = state().refused.begin(); it != state().refused.end();)
    it = it->first == path ? state().refused.erase(it) : std::next(it);
}

void watchCallers(FunctionEngine& functions) {
  // The observer keeps this pointer, so it must be removed before the engine goes away.
  FunctionEngine* engine = &functions;
  state().observer = functions.addObserver([engine](const FunctionCall& call) {
    const bool remote = engine->origin() == CallOrigin::Remote;
    if (!remote && call.function() != "OpenPreset") return;
    // A preset the operator opens is asked about afresh.
    if (!remote) state().refused.clear();
    // A remote call marks all Custom inputs present, whatever it did. The mark covers key and
    // script together, so choosing another script leaves the new pair unmarked until the next
    // remote call.
    for (const InputState& input : std::as_const(Store::get().production.inputs)) {
      if (input.type != "Custom") continue;
      const std::pair<std::string, std::string> entry{input.key, referenceOf(input)};
      if (remote) state().remoteNamed.insert(entry);
      else state().remoteNamed.erase(entry);
    }
  });
}

void stopWatchingCallers(FunctionEngine& functions) {
  if (state().observer) functions.removeObserver(state().observer);
  state().observer = 0;
  state().remoteNamed.clear();
  state().asking.clear();
  state().refused.clear();
}

}  // namespace brv::custom
