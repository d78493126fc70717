#include "engine/functions/title_functions.h"

#include <QDateTime>
#include <QTime>
#include <algorithm>
#include <cmath>

#include "app/safe_path.h"
#include "app/store.h"
#include "engine/catalog/function_engine.h"
#include "engine/catalog/input_kinds.h"
#include "engine/catalog_slots.h"
#include "engine/functions/function_services.h"
#include "engine/functions/function_support.h"
#include "engine/functions/held_texts.h"
#include "engine/functions/title_fields.h"
#include "engine/inputs/input_reference.h"
#include "engine/params.h"
#include "state/api_error.h"
#include "state/ascii.h"
#include "state/input_state.h"

namespace brv {

namespace {

constexpr double kDayMs = 86400000.0;

// A handler that changes the title state of the call's input; inputs
// without a title change nothing, but the update still runs.
fn::ServicesHandler onTitle(bool markUnsaved,
                            std::function<void(InputState&, const CallArgs&, double now)> change) {
  return [markUnsaved, change = std::move(change)](const FunctionServices& services,
                                                   const CallArgs& args) {
    const double now = services.now();  // read once, before the input
    InputState& input = services.functions.requireInput(args);
    services.functions.updateInput(
        input,
        [&](InputState& in) {
          if (in.gt) change(in, args, now);
        },
        markUnsaved);
  };
}

fn::ServicesHandler onCountdown(
    bool markUnsaved, std::function<void(Countdown&, const CallArgs&, double now)> change) {
  return onTitle(markUnsaved, [change = std::move(change)](InputState& in, const CallArgs& args,
                                                          double now) {
    change(in.gt->countdown, args, now);
  });
}

double countedTime(const Countdown& c, double now) {
  return c.elapsed + (c.running && !c.paused ? now - c.startedAt : 0);
}

// What a field function answers when the call's input has no field it
// addresses: the call changes nothing, which is no failure, and the caller
// learns why rather than hearing it completed.
// `image` for SetImage, which looks for image fields by name only.
std::string noFieldText(const InputState& in, const FunctionCall& call, bool image) {
  const std::string input = "Input " + std::to_string(in.number) + " (" + in.title + ")";
  if (!in.gt) return "Nothing changed: " + input + " has no title fields";
  const std::string kind = image ? "image field" : "field";
  if (const std::string name = call.get("SelectedName"); !name.empty())
    return "Nothing changed: " + input + " has no " + kind + " named " + name;
  if (const std::string index = call.get("SelectedIndex"); !index.empty() && !image)
    return "Nothing changed: " + input + " has no field at index " + index;
  return "Nothing changed: " + input + " has no " + (image ? "image" : "text") + " field";
}

// Runs a field function's change on the call's input and tells the caller
// when no field matched.
void onField(const FunctionServices& services, const CallArgs& args, bool image,
             const std::function<bool(InputState&, const CallArgs&)>& change) {
  bool matched = false;
  onTitle(true, [&](InputState& in, const CallArgs& a, double) { matched = change(in, a); })(
      services, args);
  if (!matched)
    services.functions.setNothingMatched(
        noFieldText(services.functions.requireInput(args), args.call, image));
}

bool setVisible(InputState& in, const CallArgs& args) {
  TitleField* field = findTitleField(in, args.call);
  if (!field) return false;
  const std::string& name = args.name;
  auto endsWith = [&](const std::string& end) {
    return name.size() > end.size() && name.compare(name.size() - end.size(), end.size(), end) == 0;
  };
  if (name.size() > 2 && endsWith("On")) field->visible = true;
  else if (name.size() > 3 && endsWith("Off")) field->visible = false;
  else field->visible = !field->visible;
  return true;
}

bool setImage(InputState& in, const CallArgs& args, CallOrigin origin) {
  std::string wanted = asciiLower(args.call.get("SelectedName"));
  const std::string ending = ".source";
  if (wanted.size() > ending.size() &&
      wanted.compare(wanted.size() - ending.size(), ending.size(), ending) == 0)
    wanted.resize(wanted.size() - ending.size());
  for (TitleField& f : in.gt->fields) {
    if (f.type == "Image" && asciiLower(f.name).rfind(wanted, 0) == 0) {
      f.value = args.value;
      f.origin = origin;
      return true;
    }
  }
  return false;
}

// The folder of a title input's template, where its own pictures lie.
QStringList templateFolderOf(const InputState& input) {
  QStringList folders;
  if (input.gt)
    if (const auto& folderOf = Catalog::titleFolder())
      folders << QString::fromStdString(folderOf(input.gt->templateId));
  return folders;
}

// A picture a remote caller names: a web address, or a file below Documents,
// the data folder or the folder of the input's template. Anything else fails
// before the field changes.
void checkRemoteImage(const FunctionServices& services, const CallArgs& args) {
  if (services.functions.origin() != CallOrigin::Remote || args.value.empty()) return;
  const std::string lower = asciiLower(args.value);
  if (lower.rfind("http://", 0) == 0 || lower.rfind("https://", 0) == 0) return;
  const std::string unable = "Unable to open " + args.value;
  const InputState& input = services.functions.requireInput(args);
  const QStringList folders = templateFolderOf(input);
  const QString path = QString::fromStdString(args.value);
  const PathCheck check = checkPathForReading(path, PathCaller::Remote);
  if (!check.ok() || !remoteMayRead(check.path, folders)) {
    qWarning("%s refused: %s", args.name.c_str(),
             qPrintable(check.ok() ? "outside the allowed folders" : check.refusal));
    throw ApiError(unable);
  }
}

// What a remote caller's Value may name for a picture field: a picture in
// the remote folders or beside the input's template, or a web address that
// is not this machine's.
const std::vector<PathParameter>& pictureParameters() {
  static const std::vector<PathParameter> parameters{
      {.parameter = "Value",
       .access = PathAccess::Read,
       .kind = "picture",
       .folders =
           [](const FunctionCall& call) {
             QStringList folders = remoteDefaultFolders();
             if (const InputState* input = resolveInput(Store::get(), call.input(), true))
               folders += templateFolderOf(*input);
             return folders;
           }},
      {.parameter = "Value",
       .access = PathAccess::Address,
       .kind = "picture address",
       .pathsIn = [](const FunctionCall& call) -> std::vector<std::string> {
         const std::string lower = asciiLower(call.value().substr(0, 8));
         if (lower.rfind("http://", 0) != 0 && lower.rfind("https://", 0) != 0) return {};
         return {call.value()};
       }}};
  return parameters;
}

// A text a remote caller sets on a picture field names a picture as a
// SetImage does, and is held to the same check with the same answer.
void checkRemoteText(const FunctionServices& services, const CallArgs& args) {
  if (services.functions.origin() != CallOrigin::Remote) return;
  const TitleField* field = findTitleField(services.functions.requireInput(args), args.call);
  if (!field || field->type != "Image") return;
  services.functions.checkRemotePaths(args.call, pictureParameters(), args.name);
  checkRemoteImage(services, args);
}

// A remote caller's text for a text field the operator is editing waits in
// the operator's window, which takes it or keeps its own: the caller is
// told so, and nothing goes to air yet.
bool heldForTheOperator(const FunctionServices& services, const CallArgs& args, CallOrigin origin) {
  if (!origin.remote()) return false;
  InputState& in = services.functions.requireInput(args);
  const TitleField* field = findTitleField(in, args.call);
  if (!field || field->type != "Text" || field->value == args.value) return false;
  if (!TextHolders::offer({in.key, field->name, args.value, origin})) return false;
  services.functions.setNothingMatched("Held: the operator is editing " + field->name + " of " +
                                       inputInAnswer(in) +
                                       " in the Title Editor; the text waits there for the "
                                       "operator to take it or keep their own");
  return true;
}

void stepPreset(InputState& in, int step) {
  const int count = static_cast<int>(in.gt->presets.size());
  if (count == 0) return;
  const long long next = (static_cast<long long>(in.gt->selectedPreset) + step + count) % count;
  applyTitlePreset(in, static_cast<int>(next));
}

// StartCountdown: a held countdown resumes; a running one stays; a stopped
// one starts from 0, counting to its stop time of day when it has one.
void startCountdown(Countdown& c, double now, std::int64_t wallMs) {
  if (c.paused) {
    c.paused = false;
    c.startedAt = now;
    return;
  }
  if (c.running) return;
  if (!c.stopTime.empty() && c.stopTime != "00:00:00") {
    const QTime stop = QTime::fromString(QString::fromStdString(c.stopTime), "hh:mm:ss");
    if (stop.isValid()) {
      const QTime current = QDateTime::fromMSecsSinceEpoch(wallMs).time();
      double ms = static_cast<double>(stop.msecsSinceStartOfDay() - current.msecsSinceStartOfDay());
      if (ms < 1) ms += kDayMs;
      c.duration = ms;
    }
  }
  c.running = true;
  c.paused = false;
  c.startedAt = now;
  c.elapsed = 0;
}

void hold(Countdown& c, double now) {
  c.elapsed += now - c.startedAt;
  c.paused = true;
}

int presetNumber(const std::string& value) {
  const double n = std::trunc(requireValueNumber(value, 1));
  return static_cast<int>(std::clamp(n, -2147483647.0, 2147483647.0));
}

}  // namespace

void registerTitleFunctions() {
  fn::DefList list{"titles", {}};
  const std::vector<std::string> fieldParams{"Input", "SelectedName", "SelectedIndex", "Value"};
  const std::vector<std::string> withValue{"Input", "Value"};
  const std::vector<std::string> inputOnly{"Input"};

  list.add("SetText", fieldParams, [](const FunctionServices& services, const CallArgs& args) {
    checkRemoteText(services, args);
    const CallOrigin origin = services.functions.origin();
    if (heldForTheOperator(services, args, origin)) return;
    onField(services, args, false, [origin](InputState& in, const CallArgs& a) {
      TitleField* f = findTitleField(in, a.call);
      if (!f) return false;
      f->value = a.value;
      f->origin = origin;
      return true;
    });
  });
  const auto colour = [](const FunctionServices& services, const CallArgs& args) {
    onField(services, args, false, [](InputState& in, const CallArgs& a) {
      TitleField* f = findTitleField(in, a.call);
      if (!f) return false;
      if (f->type == "Color")
        f->value = a.value;
      else
        f->colour = a.value;
      return true;
    });
  };
  list.add("SetTextColour", fieldParams, colour);
  list.add("SetColor", fieldParams, colour);
  const auto visible = [](const FunctionServices& services, const CallArgs& args) {
    onField(services, args, false, setVisible);
  };
  for (const char* name : {"SetTextVisible", "SetTextVisibleOn", "SetTextVisibleOff", "SetImageVisible",
                           "SetImageVisibleOn", "SetImageVisibleOff"})
    list.add(name, {"Input", "SelectedName", "SelectedIndex"}, visible);
  list.add("SetImage", {"Input", "SelectedName", "Value"},
           [](const FunctionServices& services, const CallArgs& args) {
             checkRemoteImage(services, args);
             const CallOrigin origin = services.functions.origin();
             onField(services, args, true, [origin](InputState& in, const CallArgs& a) {
               return setImage(in, a, origin);
             });
           });
  // Sending the same picture again reads its file again.
  list.defs.back().storeOnly = false;
  declarePaths(list.defs, "SetImage", pictureParameters());
  list.add("SelectTitlePreset", withValue, onTitle(true, [](InputState& in, const CallArgs& a, double) {
             applyTitlePreset(in, presetNumber(a.value) - 1);
           }));
  list.add("NextTitlePreset", inputOnly,
           onTitle(true, [](InputState& in, const CallArgs&, double) { stepPreset(in, 1); }));
  list.add("PreviousTitlePreset", inputOnly,
           onTitle(true, [](InputState& in, const CallArgs&, double) { stepPreset(in, -1); }));
  list.add("TitleBeginAnimation", inputOnly,
           [](const FunctionServices& services, const CallArgs& args) {
             InputState& input = services.functions.requireInput(args);
             const std::string key = input.key;
             services.functions.updateInput(
                 input,
                 [](InputState& in) {
                   if (in.gt) in.gt->animating = false;
                 },
                 false);
             // The animation starts again on the next turn, so that followers see it
             // stop and start.
             services.runLater([key] {
               Store& store = Store::get();
               if (!std::as_const(store).input(key)) return;
               store.update(
                   [&](ProductionState& p) {
                     for (std::size_t i = 0; i < p.inputs.size(); ++i)
                       if (std::as_const(p.inputs)[i].key == key && std::as_const(p.inputs)[i].gt)
                         p.inputs.write(i).gt->animating = true;
                   },
                   false);
             });
           });
  // It starts the animation on the next turn, which its own writes do not show.
  list.defs.back().storeOnly = false;
  list.add("PauseRender", inputOnly, onTitle(true, [](InputState& in, const CallArgs&, double) {
             in.gt->renderPaused = true;
           }));
  list.add("ResumeRender", inputOnly, onTitle(true, [](InputState& in, const CallArgs&, double) {
             in.gt->renderPaused = false;
           }));
  list.add("SetTickerSpeed", withValue, onTitle(true, [](InputState& in, const CallArgs& a, double) {
             in.gt->tickerSpeed = requireValueNumber(a.value, 5);
           }));

  list.add("StartCountdown", inputOnly, [](const FunctionServices& services, const CallArgs& args) {
    const std::int64_t wall = services.wallMs();
    onCountdown(false, [wall](Countdown& c, const CallArgs&, double now) {
      startCountdown(c, now, wall);
    })(services, args);
  });
  list.add("StopCountdown", inputOnly, onCountdown(false, [](Countdown& c, const CallArgs&, double) {
             c.running = false;
             c.paused = false;
             c.elapsed = 0;
           }));
  list.add("PauseCountdown", inputOnly, onCountdown(false, [](Countdown& c, const CallArgs&, double now) {
             if (!c.running) return;
             if (c.paused) {
               c.paused = false;
               c.startedAt = now;
             } else {
               hold(c, now);
             }
           }));
  list.add("SuspendCountdown", inputOnly,
           onCountdown(false, [](Countdown& c, const CallArgs&, double now) {
             if (c.running && !c.paused) hold(c, now);
           }));
  // The countdown's time and seconds are read before anything changes: a
  // Value that does not read is refused whole, the countdown as it was.
  list.add("SetCountdown", withValue, [](const FunctionServices& services, const CallArgs& args) {
    const double ms = requireValueTime(args.value);
    onCountdown(true, [ms](Countdown& c, const CallArgs&, double now) {
      c.duration = ms;
      c.elapsed = 0;
      c.startedAt = now;
    })(services, args);
  });
  list.add("ChangeCountdown", withValue,
           [](const FunctionServices& services, const CallArgs& args) {
             const double ms = requireValueTime(args.value);
             onCountdown(true, [ms](Countdown& c, const CallArgs&, double now) {
               c.duration = countedTime(c, now) + ms;
             })(services, args);
           });
  list.add("AdjustCountdown", withValue,
           [](const FunctionServices& services, const CallArgs& args) {
             const double seconds = requireValueNumber(args.value, 0);
             onCountdown(true, [seconds](Countdown& c, const CallArgs&, double) {
               c.duration = std::clamp(c.duration + 1000 * seconds, 0.0, kMaxTimeMs);
             })(services, args);
           });
  // Their Value reads the same wherever the call is kept.
  for (FunctionDef& def : list.defs) {
    if (def.name == "SetCountdown" || def.name == "ChangeCountdown")
      def.valueCheck = [](const std::string& value) { requireValueTime(value); };
    else if (def.name == "AdjustCountdown")
      def.valueCheck = [](const std::string& value) { requireValueNumber(value, 0); };
  }
  registerFunctions("Title", list.defs);
}

}  // namespace brv
