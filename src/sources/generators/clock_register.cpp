// The Clock input type: its source and named functions.
#include "app/store.h"
#include "engine/catalog/input_kinds.h"
#include "engine/engine.h"
#include "engine/module.h"
#include "sources/generators/clock_schema.h"
#include "sources/generators/clock_source.h"
#include "sources/generators/generators_module.h"
#include "state/api_error.h"
#include "state/input_state.h"

namespace brv::gen {

namespace {

// "ClockSetMode" and "ClockSetStyle": the list name equal to the value
// ignoring case, or ignoring case and spaces; the last match wins.
std::string matchName(const QStringList& names, const std::string& value, const char* what) {
  // Outer blanks go first, so " lower third " is compared as "lower third" and finds "Lower
  // Third". The value "lowerthird" finds it too, through the comparison without spaces.
  const QString v = QString::fromStdString(value).trimmed();
  // The string is taken by value because remove() edits in place, so neither the shared list nor v
  // is altered.
  const auto squash = [](QString s) { return s.remove(' '); };
  QString found;
  for (const QString& n : names)
    if (n.compare(v, Qt::CaseInsensitive) == 0 ||
        squash(n).compare(squash(v), Qt::CaseInsensitive) == 0)
      found = n;
  // Nothing matched. The error lists the accepted names, so the caller can correct the value
  // without looking it up.
  if (found.isEmpty())
    throw ApiError(std::string("Unknown ") + what + ": " + value + " (" +
                   names.join(", ").toStdString() + ")");
  // The list's own spelling is returned, not the caller's, because the modes and styles are
  // compared exactly, case included, wherever they are read.
  return found.toStdString();
}

// Finds the running source behind the input named in the call. A source enters the registry only
// in its constructor, so an input can be present before its clock can be found. For that case the
// engine is synced once and the lookup repeated before giving up. The reference is valid only
// while the source lives, so use it within the call.
ClockSource& requireClock(Engine& engine, const CallArgs& args) {
  InputState& input = engine.functions().requireInput(args);
  if (input.type != "Clock") throw ApiError("Input is not a Clock");
  ClockSource* clock = findClock(input.key);
  if (!clock) {
    engine.sync();
    clock = findClock(input.key);
  }
  if (!clock) throw ApiError("Clock is not running");
  return *clock;
}

// `unchanged` says why the call would change nothing ("is already
// running"); then the caller is told so instead of done.
FunctionDef clockFunction(const char* name, const char* help,
                          std::function<void(ClockSource&, const std::string&)> body,
                          std::function<std::string(const ClockSource&)> unchanged = {}) {
  // Wraps a body in the steps shared by the clock functions: find the clock, ask whether the call
  // would change anything, then act.
  FunctionDef def;
  def.name = name;
  def.help = help;
  def.parameters = {"Input", "Value"};
  def.owner = "generators";
  // Both callables are captured by copy, since the handler outlives this call.
  def.handler = [body, unchanged](Engine& engine, const CallArgs& args) {
    ClockSource& clock = requireClock(engine, args);
    // An empty std::function throws when called, so it is tested first. Functions registered
    // without such a check go straight to the body.
    if (const std::string why = unchanged ? unchanged(clock) : std::string(); !why.empty()) {
      engine.functions().setNothingMatched(
          "Nothing changed: " + inputInAnswer(engine.functions().requireInput(args)) + " " + why);
      return;
    }
    body(clock, args.value);
  };
  return def;
}

std::vector<FunctionDef> clockFunctions() {
  return {
      clockFunction(
          "ClockStart", "Start a Clock input (Countdown / Stopwatch).",
          [](ClockSource& c, const std::string&) { c.startClock(); },
          [](const ClockSource& c) { return c.isRunning() ? "is already running" : ""; }),
      clockFunction(
          "ClockPause", "Pause a Clock input.",
          [](ClockSource& c, const std::string&) { c.pauseClock(); },
          [](const ClockSource& c) { return c.isRunning() ? "" : "is not running"; }),
      clockFunction("ClockStartPause", "Start or pause a Clock input.",
                    [](ClockSource& c, const std::string&) {
                      // isRunning() gives the lock back before the chosen method takes it again.
                      // That method tests the running state anew under its own lock.
                      if (c.isRunning())
                        c.pauseClock();
                      else
                        c.startClock();
                    }),
      clockFunction("ClockReset",
                    "Reset a Clock input (Countdown to its duration, Stopwatch to zero).",
                    [](ClockSource& c, const std::string&) { c.resetClock(); }),
      clockFunction("ClockSet",
                    "Set a Clock: Value = mm:ss, hh:mm:ss or seconds (Countdown duration / "
                    "Stopwatch time / Countdown To target).",
                    [](ClockSource& c, const std::string& v) { c.setClock(v); }),
      clockFunction("ClockAdd", "Add to a Clock: Value = seconds, negative to subtract.",
                    [](ClockSource& c, const std::string& v) { c.addClock(parseSeconds(v)); }),
      clockFunction("ClockSetMode",
                    "Clock mode: Value = Time of Day, Countdown To, Countdown, Stopwatch or "
                    "Time Since.",
                    [](ClockSource& c, const std::string& v) {
                      // An unknown name throws in matchName, before patchParams is reached, so the
                      // params keep their old mode.
                      patchParams(c.key, {{"mode", matchName(clockModes(), v, "mode")}}, true);
                    }),
      clockFunction("ClockSetStyle",
                    "Clock style: Value = Digital, Boxed, Lower Third, Analog, Minimal or "
                    "Progress Ring.",
                    [](ClockSource& c, const std::string& v) {
                      patchParams(c.key, {{"style", matchName(clockStyles(), v, "style")}}, true);
                    }),
      clockFunction("ClockSetLabel", "Clock label text: Value = text.",
                    [](ClockSource& c, const std::string& v) {
                      // The text goes in as given, so a label need not come from the schema's
                      // list.
                      patchParams(c.key, {{"label", v}}, true);
                    }),
  };
}

}  // namespace

// The factory makes one ClockSource per input. Its constructor enters it in the registry that
// requireClock searches, which is how the functions added here reach it.
void registerClock(ModuleContext& context) {
  context.sourceTypes.add({"Clock", SourceCaps(SourceCap::Video),
                           [](const InputState& in) { return std::make_unique<ClockSource>(in); },
                           InputLocation::None});
  context.addFunctions("Generators", clockFunctions());
}

}  // namespace brv::gen
