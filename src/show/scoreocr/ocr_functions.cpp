/*
 * Publishes the ScoreOCR names as catalogue functions and carries them out on the readers. One
 * table feeds both the definitions and the name check in handle, and each definition's handler
 * calls handle with its own name. handle first picks the target readers from Value, then changes
 * them one at a time by id. Bad input and the diagnostic answers both leave as a thrown ApiError.
 */
#include "show/scoreocr/ocr_functions.h"

#include "show/scoreocr/read_file.h"
#include "show/scoreocr/readers.h"
#include "show/scoreocr/runtime.h"
#include "show/scoreocr/state_document.h"
#include "state/api_error.h"
#include "state/input_state.h"
#include "state/test_hooks.h"

namespace brv::ocr {

namespace {

struct Row {
  const char* name;
  const char* help;
};

// A name added here must also get a branch in handle. Without one it passes isName and falls
// through to the last branch, where it would toggle the freeze.
const Row kRows[] = {
    {"ScoreOCRStart",
     "Scoreboard OCR: start reading the scoreboard (Value = reader name, empty = all readers; "
     "Input = the picture's input, optional)"},
    {"ScoreOCRStop", "Scoreboard OCR: stop reading; values stay as they are (Value = reader name, "
                     "empty = all)"},
    {"ScoreOCRStartStop", "Scoreboard OCR: start / stop reading (Value = reader name, empty = all)"},
    {"ScoreOCRFreeze",
     "Scoreboard OCR: hold the input's current picture; regions are drawn and read on it (Value = "
     "reader name, empty = all)"},
    {"ScoreOCRUnfreeze",
     "Scoreboard OCR: back to the input's live picture (Value = reader name, empty = all)"},
    {"ScoreOCRFreezeOnOff",
     "Scoreboard OCR: freeze / unfreeze the picture (Value = reader name, empty = all)"},
    {"ScoreOCRSetInput",
     "Scoreboard OCR: read the scoreboard in another input (Input = the input, Value = reader "
     "name, empty = all)"},
};

bool isName(const std::string& name) {
  for (const Row& r : kRows)
    if (name == r.name) return true;
  return false;
}

// Names match without regard to case or surrounding blanks, so " Home " finds "home", and readers
// sharing a name are all chosen. An id must equal the untrimmed Value exactly. The result holds
// copies, so changes have to go through the reader's id.
std::vector<OcrReader> selectReaders(const FunctionCall& call) {
  const std::string value = call.get("Value");
  const std::string wanted = lowerAscii(trimBlanks(value));
  std::vector<OcrReader> all = readers();
  if (all.empty()) throw ApiError("No Scoreboard OCR reader: add one in Tools \u25B8 Scoreboard OCR");
  if (wanted.empty()) return all;
  std::vector<OcrReader> chosen;
  for (OcrReader& r : all)
    if (lowerAscii(r.name) == wanted || r.id == value) chosen.push_back(std::move(r));
  if (chosen.empty()) throw ApiError("Scoreboard OCR reader not found: " + value);
  return chosen;
}

void pointAt(const std::vector<OcrReader>& targets, const std::string& key) {
  for (const OcrReader& r : targets) editReader(r.id, [&](OcrReader& x) { x.input = key; }, true);
}

}  // namespace

std::vector<FunctionDef> scoreOcrFunctionDefs() {
  std::vector<FunctionDef> defs;
  for (const Row& r : kRows) {
    FunctionDef def;
    def.name = r.name;
    def.help = r.help;
    def.parameters = {"Input", "Value"};
    def.owner = "scoreocr";
    const std::string name = r.name;
    // The result can be ignored because the name comes from the table, so handle never answers
    // false here.
    def.handler = [name](Engine&, const CallArgs& args) { handle(name, args.call, args.input); };
    defs.push_back(std::move(def));
  }
  return defs;
}

bool handle(const std::string& name, const FunctionCall& call, const InputState* input) {
  if (name.rfind("ScoreOCR", 0) != 0 || !isName(name)) return false;
  const std::string inputText = call.get("Input");

  if (name == "ScoreOCRSetInput") {
    if (!input) throw ApiError("Input not found: " + inputText);
    const std::vector<OcrReader> targets = selectReaders(call);
    pointAt(targets, input->key);
    return true;
  }

  // Selecting comes before any change, so an unknown reader name throws with everything still as
  // it was.
  const std::vector<OcrReader> targets = selectReaders(call);
  if (name == "ScoreOCRStart" || name == "ScoreOCRStop" || name == "ScoreOCRStartStop") {
    // Input is optional here, but text that names no input is an error rather than ignored.
    // Readers are moved to the input before they start.
    if (!inputText.empty()) {
      if (!input) throw ApiError("Input not found: " + inputText);
      pointAt(targets, input->key);
    }
    bool anyRunning = false;
    for (const OcrReader& r : targets) anyRunning = anyRunning || r.running;
    // The toggle decides once for the whole group, so its readers end up alike: with one of three
    // running, all are stopped; with none running, all are started.
    const bool on = name == "ScoreOCRStart" ? true : name == "ScoreOCRStop" ? false : !anyRunning;
    for (const OcrReader& r : targets) setRunning(r.id, on);
    return true;
  }

  bool anyFrozen = false;
  for (const OcrReader& r : targets) anyFrozen = anyFrozen || frozen(r.id);
  // Same group rule as for running: one frozen reader is enough to make the toggle unfreeze all
  // targets.
  const bool on = name == "ScoreOCRFreeze" ? true : name == "ScoreOCRUnfreeze" ? false : !anyFrozen;
  for (const OcrReader& r : targets) setFrozen(r.id, on);
  return true;
}

std::string readFileReport(const std::string& value) { return compactJson(readFileDocument(value)); }

bool handleDiagnostics(const std::string& name, const FunctionCall& call) {
  if (name == "__ScoreOCRState") throw ApiError(compactJson(stateJson()));
  if (name == "__ScoreOCRReadFile") {
    // It writes files where it is told: only for the test harness.
    if (!TestHooks::harnessActive()) return false;
    throw ApiError(readFileReport(call.get("Value")));
  }
  return false;
}

}  // namespace brv::ocr
