/*
 * Builds the table of named functions through which recording, fullscreen outputs and snapshots
 * are operated. Each entry pairs a name, help text and parameter list with a handler that checks
 * its arguments and calls Outputs. Bad arguments throw ApiError, while a call that would change
 * nothing is reported to the function engine with setNothingMatched. The handlers keep a reference
 * to the Outputs they were built with, so that object must outlive the returned list. Recording
 * state and settings are read from the store when a handler runs, not when the table is built.
 */
#include "outputs/record/recording_functions.h"

#include <algorithm>

#include <QFile>
#include <cstdlib>

#include "app/store.h"
#include "engine/catalog/function_engine.h"
#include "engine/engine.h"
#include "engine/params.h"
#include "outputs/enc/clock.h"
#include "outputs/manager/outputs.h"
#include "outputs/manager/view_names.h"
#include "outputs/record/file_names.h"
#include "state/api_error.h"

namespace brv {

namespace {

// Every function built here gets the owner "outputs"; only the name, texts, parameters and handler
// differ.
FunctionDef def(const char* name, const char* help, std::vector<std::string> parameters,
                std::function<void(Engine&, const CallArgs&)> run) {
  FunctionDef d;
  d.name = name;
  d.help = help;
  d.parameters = std::move(parameters);
  d.owner = "outputs";
  d.handler = std::move(run);
  return d;
}

// "hh:mm:ss note" appended to "recording log.txt" while recording.
void writeDuration(const std::string& note) {
  const auto& store = Store::get();
  // Without a recording there is no start time to measure from, so nothing is written.
  if (!store.production.outputStatus.recording) return;
  // Control characters of the note (a CR or LF above all) would start lines
  // of their own that look like further entries.
  std::string clean;
  // The unsigned type matters: as signed chars, the bytes of UTF-8 letters from 0x80 up would be
  // negative, fall below 0x20 and be dropped.
  for (unsigned char c : note)
    if (c >= 0x20 && c != 0x7f) clean += static_cast<char>(c);
  const std::string line =
      out::fmtDuration(enc::epochMs() - store.production.outputStatus.recordingStart) + " " + clean + "\n";
  QFile file(QString::fromStdString(joinPath(store.settings.recording.folder, "recording log.txt")));
  // A log that cannot be opened is passed over silently; the recording itself does not depend on
  // it. Append keeps the earlier entries.
  if (!file.open(QIODevice::Append | QIODevice::Text)) return;
  file.write(line.data(), static_cast<qint64>(line.size()));
}

// The fullscreen output a Value names: -1 (all) for an empty (or blank)
// Value, else its number 1-4 less one.
int fullscreenIndex(const std::string& value) {
  if (value.find_first_not_of(" \t") == std::string::npos) return -1;
  // Digits, the whole Value but the blanks around it: "2x" names no
  // fullscreen output.
  const int n = readWholeValue(value).value_or(0);
  if (n < 1 || n > 4) throw ApiError("Fullscreen number must be 1-4");
  return n - 1;
}

// "SetOutputFullscreen" (fullscreen 1) to "SetOutputFullscreen4": the source
// of that fullscreen output; an Input without a Value, or the Value "Input",
// names an input by its number.
void setFullscreenSource(Outputs& o, Engine& engine, const CallArgs& args) {
  // One handler serves all four names and tells them apart by the last character:
  // "SetOutputFullscreen" ends in a letter and gives index 0, "SetOutputFullscreen4" gives 3. The
  // name must not be empty.
  const char last = args.name.back();
  const int index = last >= '1' && last <= '9' ? last - '1' : 0;
  const std::string inputText = args.call.input();
  std::string source = args.value;
  // The source is stored by number, as in "Input3", whatever text named the input. An input that
  // cannot be resolved falls back to "Input1" here, whereas an unknown name in Value is refused
  // further down.
  if (source == "Input" || (source.empty() && !inputText.empty())) {
    const InputState* in = engine.resolve(inputText, false);
    source = "Input" + std::to_string(in ? in->number : 1);
  } else if (source.empty()) {
    source = "Output";
  } else if (!out::isViewName(source, [&engine](const std::string& text) {
               return engine.resolve(text, false) != nullptr;
             })) {
    // A name no view has would show the program in its place.
    throw ApiError("Not a source: " + source + " (" + out::kViewNameForms + ")");
  }
  // Compared after the source has been put in its final form, so naming the current input in
  // another way is also recognised as no change.
  const auto& fullscreens = Store::get().settings.display.fullscreen;
  if (index < static_cast<int>(fullscreens.size()) &&
      fullscreens[static_cast<size_t>(index)].source == source) {
    engine.functions().setNothingMatched("Nothing changed: the source of Fullscreen " +
                                         std::to_string(index + 1) + " is already " + source);
    return;
  }
  Store::get().updateSettings([&](AppSettings& s) {
    if (index < static_cast<int>(s.display.fullscreen.size()))
      s.display.fullscreen[static_cast<size_t>(index)].source = source;
  });
  // Follows the settings update, so that the output is synchronised with the new source and not
  // the previous one.
  o.syncFullscreen(index);
}

// Tells the snapshot handlers whether the call came from a remote caller; Outputs receives the
// answer along with the file name.
bool remoteCall(Engine& engine) { return engine.functions().origin() == CallOrigin::Remote; }

std::string fullscreenName(int n) { return "Fullscreen " + std::to_string(n + 1); }

// Opens fullscreen output n (all of them below 0) where it is not open: one
// that is open stays as it is. Why nothing opened, empty when one did.
std::string openFullscreens(Outputs& o, int n) {
  bool wasOpen = false;
  bool opened = false;
  for (int i = 0; i < 4; ++i) {
    if (n >= 0 && i != n) continue;
    if (o.fullscreenOpen(i)) {
      wasOpen = true;
      continue;
    }
    o.openFullscreen(i);
    // Asked again after the attempt, because openFullscreen may find no display and open nothing.
    opened = opened || o.fullscreenOpen(i);
  }
  // One output opened is enough for success, even if others were open before or have no display.
  // With n = -1, output 1 open and no display for the rest, wasOpen is true and opened false, so
  // the text says that all outputs that can open are open already.
  if (opened) return {};
  if (n >= 0)
    return fullscreenName(n) + (wasOpen ? " is open already" : " has no display to open on");
  return wasOpen ? "every fullscreen output with a display to open on is open already"
                 : "no fullscreen output has a display to open on";
}

// Declared ahead because recordingFunctions calls it while the long table itself stands at the
// end.
std::vector<FunctionDef> recordingFunctionList(Outputs& o);

}  // namespace

std::vector<FunctionDef> recordingFunctions(Outputs& o) {
  std::vector<FunctionDef> defs = recordingFunctionList(o);
  // A remote caller names a bare picture file of the recording folder.
  const auto recordingFolder = [] { return QString::fromStdString(Store::get().settings.recording.folder); };
  // Only these two functions take a file name, so only their Value is declared as a path to be
  // written. The folder is handed over as a function that reads the setting when called, so a
  // later change of folder is not missed. The names must match those in the table below.
  for (const char* name : {"Snapshot", "SnapshotInput"})
    declarePaths(defs, name, {nameInFolder("Value", PathAccess::Write, "snapshot", recordingFolder,
                                           "Unable to save snapshot")});
  return defs;
}

namespace {

// The handlers capture `o` by reference and run long after this function has returned.
std::vector<FunctionDef> recordingFunctionList(Outputs& o) {
  return {
      def("StartRecording", "Start recording.", {},
          [&o](Engine& e, const CallArgs&) {
            // A start finds the recorders running and leaves them be.
            if (o.active("record", -1) || o.active("record2", -1))
              e.functions().setNothingMatched("Nothing changed: the recording is already running");
            // Called even when the recorders are running: startRecording then returns at once, so
            // the notice above is the only effect.
            o.startRecording();
          }),
      def("StopRecording", "Stop recording.", {},
          [&o](Engine& e, const CallArgs&) {
            if (!Store::get().production.outputStatus.recording)
              e.functions().setNothingMatched("Nothing changed: the recording is not running");
            // Runs whatever the flag says, so split timers and leftover entries are cleared in
            // either case.
            o.stopRecording();
          }),
      def("StartStopRecording", "Start or stop recording.", {},
          [&o](Engine&, const CallArgs&) {
            // The status flag in the store decides the direction, so no notice is needed: one of
            // the two calls always applies.
            Store::get().production.outputStatus.recording ? o.stopRecording() : o.startRecording();
          }),
      def("WriteDurationToRecordingLog",
          "Write the running time of the recording and Value to the recording log.", {"Value"},
          [](Engine&, const CallArgs& args) { writeDuration(args.value); }),
      def("StartZiredAvazoz",
          "Start recording the selected inputs and outputs, each into its own file.", {},
          [&o](Engine&, const CallArgs&) { o.startZiredAvazoz(); }),
      def("StopZiredAvazoz", "Stop recording the selected inputs and outputs.", {},
          [&o](Engine& e, const CallArgs&) {
            if (!Store::get().production.outputStatus.ziredAvazoz)
              e.functions().setNothingMatched("Nothing changed: ZiredAvazoz is not running");
            o.stopZiredAvazoz();
          }),
      def("StartStopZiredAvazoz", "Start or stop recording the selected inputs and outputs.", {},
          [&o](Engine&, const CallArgs&) {
            Store::get().production.outputStatus.ziredAvazoz ? o.stopZiredAvazoz() : o.startZiredAvazoz();
          }),
      def("Fullscreen", "Open or close a fullscreen output. Value = 1-4 (all when empty).",
          {"Value"},
          [&o](Engine& e, const CallArgs& args) {
            const int n = fullscreenIndex(args.value);
            // With an empty Value n is -1 and stands for all outputs, both in this question and in
            // the calls that follow. An open output is closed and the handler ends here, so the
            // toggle below is reached only to open.
            if (o.fullscreenOpen(n)) return o.closeFullscreen(n);
            o.toggleFullscreen(n);
            // A toggle that found nothing open and could open nothing.
            if (!o.fullscreenOpen(n))
              e.functions().setNothingMatched(
                  "Nothing changed: " +
                  (n < 0 ? std::string("no fullscreen output") : fullscreenName(n)) +
                  (n < 0 ? " has a display to open on" : " has no display to open on"));
          }),
      def("FullscreenOn", "Open a fullscreen output. Value = 1-4 (all when empty).", {"Value"},
          [&o](Engine& e, const CallArgs& args) {
            // A Value outside 1-4 throws in fullscreenIndex before any output is touched. An empty
            // reason means that at least one output opened.
            if (const std::string why = openFullscreens(o, fullscreenIndex(args.value));
                !why.empty())
              e.functions().setNothingMatched("Nothing changed: " + why);
          }),
      def("FullscreenOff", "Close a fullscreen output. Value = 1-4 (all when empty).", {"Value"},
          [&o](Engine& e, const CallArgs& args) {
            const int n = fullscreenIndex(args.value);
            // Checked before closing, since afterwards a closed output would look the same whether
            // or not this call had closed it.
            if (!o.fullscreenOpen(n))
              return e.functions().setNothingMatched(
                  "Nothing changed: " + (n < 0 ? std::string("no fullscreen output is open")
                                               : fullscreenName(n) + " is not open"));
            o.closeFullscreen(n);
          }),
      def("SetOutputFullscreen",
          "Source of Fullscreen 1. Value = Output, Preview, MultiView, Input \u2026",
          {"Value", "Input"},
          [&o](Engine& e, const CallArgs& args) { setFullscreenSource(o, e, args); }),
      def("SetOutputFullscreen2",
          "Source of Fullscreen 2. Value = Output, Preview, MultiView, Input \u2026",
          {"Value", "Input"},
          [&o](Engine& e, const CallArgs& args) { setFullscreenSource(o, e, args); }),
      def("SetOutputFullscreen3",
          "Source of Fullscreen 3 (Brivane). Value = Output, Preview, MultiView, Input \u2026 as "
          "SetOutputFullscreen.",
          {"Value", "Input"},
          [&o](Engine& e, const CallArgs& args) { setFullscreenSource(o, e, args); }),
      def("SetOutputFullscreen4",
          "Source of Fullscreen 4 (Brivane). Value = Output, Preview, MultiView, Input \u2026 as "
          "SetOutputFullscreen.",
          {"Value", "Input"},
          [&o](Engine& e, const CallArgs& args) { setFullscreenSource(o, e, args); }),
      def("Snapshot", "Save a picture of the program. Value = file name (optional).", {"Value"},
          [&o](Engine& engine, const CallArgs& args) {
            // The first argument is empty for the program; SnapshotInput passes the key of its
            // input there. The last two tell Outputs about the caller and do not come from the
            // call's parameters.
            o.snapshot("", args.value, remoteCall(engine), engine.functions().heldToRemoteFloor());
          }),
      def("SnapshotInput", "Save a picture of the Input. Value = file name (optional).",
          {"Input", "Value"},
          [&o](Engine& engine, const CallArgs& args) {
            // The input pointer is null when the call named none that was found, and the next
            // statement dereferences it.
            if (!args.input) throw ApiError("Input not found");
            o.snapshot(args.input->key, args.value, remoteCall(engine),
                       engine.functions().heldToRemoteFloor());
          }),
  };
}

}  // namespace

}  // namespace brv
