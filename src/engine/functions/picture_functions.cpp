/*
 * Builds the handlers that change one input's picture settings and registers them as a single
 * list. Most come from small factories: at registration a factory fixes which field is meant, and
 * at call time it yields a change that updateInput applies to the input. Absolute numbers are read
 * before updateInput is called, so a refused Value leaves the input alone, while relative ones are
 * read inside the change, where the current value is at hand. Chart matching, preset loading and
 * slide settings need checks on the input or on a file first, so they call updateInput themselves.
 */
#include "engine/functions/picture_functions.h"
#include "state/json_reader.h"

#include <QFileInfo>
#include <algorithm>
#include <array>
#include <cmath>

#include "app/paths.h"
#include "app/safe_path.h"
#include "engine/catalog/function_engine.h"
#include "engine/functions/function_services.h"
#include "engine/functions/function_support.h"
#include "engine/params.h"
#include "state/api_error.h"
#include "state/input_state.h"

namespace brv {

namespace {

// Colour correction preset files are small; anything larger is refused.
constexpr qint64 kMaxPresetBytes = 1 << 20;

using Change = std::function<void(InputState&)>;

// A handler that changes the call's input; `make` builds the change from
// the call.
fn::ServicesHandler changing(std::function<Change(const CallArgs&, const InputState&)> make) {
  // `make` runs while the arguments of updateInput are being evaluated, so whatever it throws
  // stops the call before any change is applied. The changes it returns hold their values by copy
  // and do not refer back to `args`.
  return [make = std::move(make)](const FunctionServices& services, const CallArgs& args) {
    InputState& input = services.functions.requireInput(args);
    services.functions.updateInput(input, make(args, input), true);
  };
}

fn::ServicesHandler setFlag(bool InputState::*flag, bool on) {
  return changing([flag, on](const CallArgs&, const InputState&) {
    return [flag, on](InputState& in) { in.*flag = on; };
  });
}

// `read` gets the Value text and the member's present value and returns the new one. It runs
// inside the change because the present value is part of the calculation.
fn::ServicesHandler setPosition(double Position::*member,
                                std::function<double(const std::string&, double)> read) {
  return changing([member, read](const CallArgs& args, const InputState&) {
    return [member, read, value = args.value](InputState& in) {
      in.positionMain.*member = read(value, in.positionMain.*member);
    };
  });
}

// Either part is enough, but only at its full length: 99 curve values or 9 matrix values. An empty
// or partly filled match counts as none.
bool hasChartMatch(const InputState& in) {
  const ChartMatch& m = in.colourCorrection.match;
  return m.curves.size() == 99 || m.matrix.size() == 9;
}

enum class Match { On, Off, Toggle };

// An input without chart data is refused for all three modes, Off included.
void colourMatch(const FunctionServices& services, const CallArgs& args, Match how) {
  InputState& input = services.functions.requireInput(args);
  if (!hasChartMatch(input)) throw ApiError("The input has no colour chart match");
  const ColourCorrection& cc = input.colourCorrection;
  // The toggle goes by whether the match takes effect, which needs both flags. With match.enabled
  // true but the correction off, the result is !(true && false), so the call switches both on
  // instead of clearing the match.
  const bool on = how == Match::On    ? true
                  : how == Match::Off ? false
                                      : !(cc.match.enabled && cc.on);
  services.functions.updateInput(
      input,
      [on](InputState& in) {
        in.colourCorrection.match.enabled = on;
        // Switching the match on also switches on the correction that carries it. Switching it off
        // leaves the correction as it is, since other settings may be using it.
        if (on) in.colourCorrection.on = true;
      },
      true);
}

// The preset is checked, read and parsed in full before updateInput, so a failure at any of those
// steps keeps the present correction. The caller gets one general text for a refused path or a
// failed read, and the detailed reason goes to the log.
void colourCorrectionLoad(const FunctionServices& services, const CallArgs& args) {
  InputState& input = services.functions.requireInput(args);
  const std::string unable = "Unable to open the Colour Correction preset " + args.value;
  if (args.value.empty()) throw ApiError(unable);
  const bool remote = services.functions.origin() == CallOrigin::Remote;
  const QString path = QString::fromStdString(args.value);
  if (!isCleanPathText(path)) throw ApiError(unable);
  const PathCheck check = checkPathForReading(path, remote ? PathCaller::Remote : PathCaller::Local);
  // Both kinds of caller pass the path check; a remote one must also name a file within the
  // folders it may read.
  if (!check.ok() || (remote && !remoteMayRead(check.path))) {
    qWarning("ColourCorrectionLoad refused: %s", qPrintable(check.ok() ? "outside the allowed folders" : check.refusal));
    throw ApiError(unable);
  }
  QString reason;
  // A remote caller's is read from the descriptor it was judged by.
  const auto bytes = remote ? readRemoteFile(path, remoteDefaultFolders(), kMaxPresetBytes, &reason)
                            : readRegularFile(check.path, kMaxPresetBytes, &reason);
  if (!bytes) {
    qWarning("ColourCorrectionLoad: %s", qPrintable(reason));
    throw ApiError(unable);
  }
  const json doc = brv::readJson(std::string_view(bytes->constData(), bytes->constData() + bytes->size()));
  if (!doc.is_object()) throw ApiError("Not a Colour Correction preset: " + args.value);
  // The document is read into a fresh object, not into the input, so a field the reader does not
  // set has its default and not the input's earlier value.
  ColourCorrection loaded;
  from_json(doc, loaded);
  services.functions.updateInput(
      input,
      [&loaded](InputState& in) {
        // The preset replaces the whole correction, chart match included, except `display`, which
        // is carried over from the input.
        const std::string display = in.colourCorrection.display;
        in.colourCorrection = loaded;
        in.colourCorrection.display = display;
      },
      true);
}

// Slide settings of Photos and PowerPoint inputs, kept in the source's
// free settings object.
fn::ServicesHandler slideSetting(const char* key, std::function<json(const std::string&)> read) {
  // The input's type is checked before the Value is read, so a call on another type of input gets
  // the type error even when its Value is bad as well.
  return [key, read = std::move(read)](const FunctionServices& services, const CallArgs& args) {
    InputState& input = services.functions.requireInput(args);
    if (input.type != "Photos" && input.type != "PowerPoint")
      throw ApiError("Not a Photos or PowerPoint input");
    const json value = read(args.value);
    services.functions.updateInput(
        input,
        [&](InputState& in) {
          // The settings are copied and only `key` is replaced, which keeps the other settings in
          // the same object. Missing settings, or ones that are not a JSON object, start again as
          // an empty object, because a key can only be set on an object.
          json params = in.source.params && in.source.params->is_object() ? *in.source.params
                                                                          : json::object();
          params[key] = value;
          in.source.params = std::move(params);
        },
        true);
  };
}

// Fixes the pan limits at -10 and 10, which gives the two-argument form setPosition expects.
double relativePan(const std::string& text, double current) { return parseRelative(text, current, -10, 10); }

}  // namespace

void registerPictureFunctions() {
  fn::DefList list{"picture", {}};
  const std::vector<std::string> inputOnly{"Input"};
  const std::vector<std::string> withValue{"Input", "Value"};
  list.add("SetAlpha", withValue, changing([](const CallArgs& a, const InputState&) {
             return [v = a.value](InputState& in) {
               in.colourAdjust.alpha = parseRelative(v, in.colourAdjust.alpha, 0, 255);
             };
           }));
  // Rounded to a whole number first, then held at 0 or above: 2.5 becomes 3 and -4 becomes 0.
  list.add("SetFrameDelay", withValue, changing([](const CallArgs& a, const InputState&) {
             const double frames = std::max(std::round(requireValueNumber(a.value, 0)), 0.0);
             return [frames](InputState& in) { in.frameDelay = frames; };
           }));
  list.add("DeinterlaceOn", inputOnly, setFlag(&InputState::deinterlace, true));
  list.add("DeinterlaceOff", inputOnly, setFlag(&InputState::deinterlace, false));
  list.add("SharpenOn", inputOnly, setFlag(&InputState::sharpen, true));
  list.add("SharpenOff", inputOnly, setFlag(&InputState::sharpen, false));
  list.add("MirrorOn", inputOnly, setFlag(&InputState::mirror, true));
  list.add("MirrorOff", inputOnly, setFlag(&InputState::mirror, false));
  // Unlike loading a preset, this resets every field to its default, `display` and the chart match
  // too.
  list.add("ColourCorrectionReset", inputOnly, changing([](const CallArgs&, const InputState&) {
             return [](InputState& in) { in.colourCorrection = ColourCorrection{}; };
           }));
  // Sets fixed lift and gain values and measures nothing in the picture. The other settings, such
  // as hue and saturation, stay as they were.
  list.add("ColourCorrectionAuto", inputOnly, changing([](const CallArgs&, const InputState&) {
             return [](InputState& in) {
               in.colourCorrection.on = true;
               in.colourCorrection.liftY = -0.02;
               in.colourCorrection.gainY = 1.05;
             };
           }));
  list.add("ColourMatchOn", inputOnly,
           [](const FunctionServices& s, const CallArgs& a) { colourMatch(s, a, Match::On); });
  list.add("ColourMatchOff", inputOnly,
           [](const FunctionServices& s, const CallArgs& a) { colourMatch(s, a, Match::Off); });
  list.add("ColourMatchOnOff", inputOnly,
           [](const FunctionServices& s, const CallArgs& a) { colourMatch(s, a, Match::Toggle); });
  list.add("ColourCorrectionLoad", withValue, colourCorrectionLoad);
  // The path declaration is written into list.defs, so it has to come before registerFunctions
  // takes the list below.
  declarePaths(list.defs, "ColourCorrectionLoad",
               {{.parameter = "Value",
                 .access = PathAccess::Read,
                 .kind = "Colour Correction preset",
                 .refusal = "Unable to open the Colour Correction preset %v"}});
  // A Value from -1 to 1 is scaled to -180 to 180: 0.5 gives 90, and 3 is first cut to 1 and gives
  // 180.
  list.add("SetCCHue", withValue, changing([](const CallArgs& a, const InputState&) {
             const double hue = 180 * std::clamp(requireValueNumber(a.value, 0), -1.0, 1.0);
             return [hue](InputState& in) { in.colourCorrection.hue = hue; };
           }));
  list.add("SetCCSaturation", withValue, changing([](const CallArgs& a, const InputState&) {
             const double saturation = requireValueNumber(a.value, 0);
             return [saturation](InputState& in) { in.colourCorrection.saturation = saturation; };
           }));
  list.add("SetPanX", withValue, setPosition(&Position::panX, relativePan));
  list.add("SetPanY", withValue, setPosition(&Position::panY, relativePan));
  list.add("SetZoom", withValue, setPosition(&Position::zoom, [](const std::string& t, double c) {
             return parseRelative(t, c, 0, 5);
           }));
  // Edges left out take the full-frame defaults, not the present crop: parts 0.1 and 0.2 alone
  // give 0.1, 0.2, 1, 1. All four are read before the change is built, so one bad part leaves
  // every edge alone, and parts after the fourth are ignored.
  list.add("SetCrop", withValue, changing([](const CallArgs& a, const InputState&) {
             const auto parts = splitList(a.value);
             const std::array<double, 4> defaults{0, 0, 1, 1};
             std::array<double, 4> edges{};
             for (size_t i = 0; i < 4; ++i)
               edges[i] =
                   i < parts.size() ? requireValueNumber(parts[i], defaults[i]) : defaults[i];
             return [edges](InputState& in) {
               Position& p = in.positionMain;
               p.cropX1 = edges[0];
               p.cropY1 = edges[1];
               p.cropX2 = edges[2];
               p.cropY2 = edges[3];
             };
           }));
  // One edge; a Value that does not read is refused before anything moves.
  const auto edge = [](double Position::*member, double fallback) {
    return changing([member, fallback](const CallArgs& a, const InputState&) {
      const double v = requireValueNumber(a.value, fallback);
      return [member, v](InputState& in) { in.positionMain.*member = v; };
    });
  };
  list.add("SetCropX1", withValue, edge(&Position::cropX1, 0));
  list.add("SetCropY1", withValue, edge(&Position::cropY1, 0));
  list.add("SetCropX2", withValue, edge(&Position::cropX2, 1));
  list.add("SetCropY2", withValue, edge(&Position::cropY2, 1));
  // An empty Value stores "Fade"; other text is stored as given, without a check against known
  // effects.
  list.add("SetPictureEffect", withValue, slideSetting("slideEffect", [](const std::string& v) {
             return json(v.empty() ? std::string("Fade") : v);
           }));
  // Held between 0 and 10000, so 12000 is stored as 10000.
  list.add("SetPictureEffectDuration", withValue,
           slideSetting("slideEffectMs", [](const std::string& v) {
             return json(std::clamp(requireValueNumber(v, 1000), 0.0, 10000.0));
           }));
  // Negative values become 0, and there is no upper limit here.
  list.add("SetPictureTransition", withValue,
           slideSetting("slideSeconds", [](const std::string& v) {
             return json(std::max(requireValueNumber(v, 0), 0.0));
           }));
  registerFunctions("Input", list.defs);
}

}  // namespace brv
