/*
 * Turns named teleprompter calls into actions on one teleprompter input. prompterFunctionDefs
 * makes a definition for each row of kRows, whose handler passes the call and its origin to
 * prompterFunction; that resolves the input and then picks the branch by name. Script, size and
 * mirror go through editPrompter into the input's params, while playing, speed and position go to
 * the runtime functions. Bad values are reported by throwing ApiError; a false result means the
 * name is not one of these functions.
 */
#include "show/prompter/prompter_functions.h"

#include <QString>
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>

#include "app/safe_path.h"
#include "app/store.h"
#include "engine/engine.h"
#include "show/prompter/prompter_layout.h"
#include "show/prompter/prompter_params.h"
#include "show/prompter/prompter_runtime.h"
#include "show/prompter/prompter_script.h"
#include "show/scoreboard/score_store.h"
#include "state/api_error.h"

namespace brv::prompter {

namespace {

struct Row {
  const char* name;
  const char* help;
};

// The one list of names, used for the definitions and by isName. A row added here also needs a
// branch in prompterFunction: without one the call is accepted, does nothing and returns true.
const Row kRows[] = {
    {"PrompterPlay",
     "Teleprompter: start scrolling (3-2-1 countdown when starting from the top)"},
    {"PrompterPause", "Teleprompter: pause"},
    {"PrompterPlayPause", "Teleprompter: play / pause"},
    {"PrompterSpeed",
     "Teleprompter: speed in lines per minute (Value = n absolute, +n / -n relative, =-n "
     "reverse)"},
    {"PrompterTop", "Teleprompter: back to the top (paused)"},
    {"PrompterNextSection", "Teleprompter: jump to the next # section"},
    {"PrompterPreviousSection", "Teleprompter: jump to the previous # section"},
    {"PrompterScroll", "Teleprompter: scroll by lines (Value = \u00b1 lines)"},
    {"PrompterSetText", "Teleprompter: replace the script (Value = text, \\n for new lines)"},
    {"PrompterLoad", "Teleprompter: load a .txt / .md script (Value = file path)"},
    {"PrompterFontSize", "Teleprompter: font size in pixels at 1080p (Value = n or \u00b1n)"},
    {"PrompterMirror",
     "Teleprompter: mirror (Value = None, Horizontal, Vertical, Both or Toggle)"},
    {"PrompterGoToSection",
     "Teleprompter: jump to a section (Value = number from 1 or heading text)"},
};

bool isName(const std::string& name) {
  return std::any_of(std::begin(kRows), std::end(kRows),
                     [&](const Row& r) { return name == r.name; });
}

// When targetInput refuses a call that names an input, the first teleprompter is used instead.
// With an empty Input, or no teleprompter to fall back to, the bare throw passes on the original
// error.
std::string resolve(const FunctionCall& call) {
  try {
    return scoreboard::targetInput(call, "Teleprompter");
  } catch (const ApiError&) {
    if (call.get("Input").empty()) throw;
    const std::string first = scoreboard::firstInputOfType("Teleprompter");
    if (first.empty()) throw;
    return first;
  }
}

std::string lowerText(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
}

// A number from the start of the text (what follows is ignored), or
// nothing; non-finite numbers are refused with "Invalid value: …".
bool leadingLines(const std::string& text, const std::string& value, double* out) {
  // strtod stops at the first character that does not fit: "-3 lines" gives -3, while "abc" leaves
  // end at begin, so false is returned and out is not written. It also reads "inf" and "nan",
  // hence the finite test.
  const char* begin = text.c_str();
  char* end = nullptr;
  const double v = std::strtod(begin, &end);
  if (end == begin) return false;
  if (!std::isfinite(v)) throw ApiError("Invalid value: " + value);
  *out = v;
  return true;
}

// An empty value means horizontal. "toggle" flips the horizontal flag alone, so from Both it gives
// Vertical. An unknown word throws before either flag is touched.
void mirror(PrompterParams& p, const std::string& value) {
  const std::string v = lowerText(scoreboard::trimLeft(value));
  if (v.empty() || v == "h" || v == "on" || v == "horizontal") {
    p.mirrorH = true;
    p.mirrorV = false;
  } else if (v == "v" || v == "vertical") {
    p.mirrorH = false;
    p.mirrorV = true;
  } else if (v == "hv" || v == "both") {
    p.mirrorH = p.mirrorV = true;
  } else if (v == "none" || v == "off") {
    p.mirrorH = p.mirrorV = false;
  } else if (v == "toggle") {
    p.mirrorH = !p.mirrorH;
  } else {
    throw ApiError("Value must be None, Horizontal, Vertical, Both or Toggle");
  }
}

void goToSection(const std::string& key, const std::string& value) {
  const auto layout = prompterLayout(prompterParams(key), prompterOutputSize());
  const std::string v = scoreboard::trimLeft(value);
  const int count = static_cast<int>(layout->sections.size());
  // A whole base-10 number: the section counted from 1.
  if (!v.empty()) {
    std::size_t i = (v[0] == '+' || v[0] == '-') ? 1 : 0;
    const bool digits = i < v.size() && std::all_of(v.begin() + i, v.end(), [](unsigned char c) {
                          return std::isdigit(c);
                        });
    // The sign was skipped for the digit test, so "+2" means section 2. Nine digits are the limit
    // because 999999999 still fits an int for stoi; longer numbers, 0 and negative ones are tried
    // as heading text.
    if (digits && v.size() - i <= 9) {
      const int n = std::stoi(v);
      if (n >= 1 && n <= count) {
        prompterSeek(key, layout->sections[n - 1]);
        return;
      }
      if (n > count) throw ApiError("Section not found: " + value);
    }
  }
  const QString q = QString::fromStdString(v);
  int found = -1;
  // A title equal to the text wins over one that merely starts with it, so "Intro" finds "Intro"
  // even when "Intro music" stands before it.
  for (int s = 0; s < count; ++s)
    if (layout->titles[s].compare(q, Qt::CaseInsensitive) == 0) found = s;
  if (found < 0)
    for (int s = 0; s < count; ++s)
      if (layout->titles[s].startsWith(q, Qt::CaseInsensitive)) {
        found = s;
        break;
      }
  if (found < 0) throw ApiError("Section not found: " + value);
  prompterSeek(key, layout->sections[found]);
}

// The checks and the reading come before editPrompter, so a refused or unreadable file leaves the
// present script in place. prompterTop comes last, so the new script begins at its top.
void load(const std::string& key, const std::string& value, bool remote) {
  const std::string file = scoreboard::trimLeft(value);
  if (file.empty()) throw ApiError("Missing file path");
  const QString path = QString::fromStdString(file);
  const std::string unable = "Unable to open " + file;
  if (!isCleanPathText(path)) throw ApiError(unable);
  const PathCheck check = checkPathForReading(path, remote ? PathCaller::Remote : PathCaller::Local);
  if (!check.ok() || (remote && !remoteMayRead(check.path))) {
    qWarning("PrompterLoad refused: %s",
             qPrintable(check.ok() ? QStringLiteral("outside the allowed folders") : check.refusal));
    throw ApiError(unable);
  }
  QString text, error;
  if (!loadScript(path, &text, &error,
                  remote ? std::optional(remoteDefaultFolders()) : std::nullopt))
    throw ApiError(error.toStdString());
  const std::string script = text.toStdString();
  editPrompter(
      key,
      [&](PrompterParams& p) {
        p.text = script;
        p.file = file;
      },
      true);
  prompterTop(key);
}

}  // namespace

Engine*& prompterEngine() {
  static Engine* engine = nullptr;
  return engine;
}

std::vector<FunctionDef> prompterFunctionDefs() {
  std::vector<FunctionDef> defs;
  for (const Row& r : kRows) {
    FunctionDef def;
    def.name = r.name;
    def.help = r.help;
    def.parameters = {"Input", "Value"};
    def.owner = "prompter";
    if (def.name == "PrompterLoad")
      def.paths = {{.parameter = "Value", .access = PathAccess::Read, .kind = "script"}};
    const std::string name = r.name;
    // The lambda keeps its own copy of the name and asks for the origin when it runs, since the
    // origin belongs to the call being handled and not to the registration.
    def.handler = [name](Engine& engine, const CallArgs& args) {
      prompterFunction(name, args.call, engine.functions().origin() == CallOrigin::Remote);
    };
    defs.push_back(std::move(def));
  }
  return defs;
}

bool prompterFunction(const std::string& name, const FunctionCall& call, bool remote) {
  if (name.rfind("Prompter", 0) != 0 || !isName(name)) return false;
  const std::string key = resolve(call);
  const std::string value = call.get("Value");

  if (name == "PrompterPlay") {
    prompterPlay(key);
  } else if (name == "PrompterPause") {
    prompterPause(key);
  } else if (name == "PrompterPlayPause") {
    prompterToggle(key);
  } else if (name == "PrompterTop") {
    prompterTop(key);
  } else if (name == "PrompterNextSection") {
    prompterSection(key, 1);
  } else if (name == "PrompterPreviousSection") {
    prompterSection(key, -1);
  } else if (name == "PrompterSpeed") {
    if (scoreboard::trimLeft(value).empty()) throw ApiError("Missing speed");
    double current = 0;
    {
      // The lock covers the read alone and is released at the end of the block, before
      // prompterSpeed is called.
      auto rt = promptRt(key);
      std::lock_guard lock(rt->mutex);
      current = rt->speed;
    }
    prompterSpeed(key, scoreboard::relValue(value, current, current));
  } else if (name == "PrompterScroll") {
    double lines = 0;
    if (!leadingLines(scoreboard::trimLeft(value), value, &lines))
      throw ApiError("Value must be \u00b1 lines");
    prompterSeek(key, promptPos(key) + lines);
  } else if (name == "PrompterSetText") {
    std::string text = value;
    // A value on one line may write its line breaks as a backslash and an n, and each such pair
    // becomes a real one. A text that already has a real line break is taken as it is, pairs
    // included.
    if (text.find('\n') == std::string::npos) {
      std::string out;
      for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 1 < text.size() && text[i + 1] == 'n') {
          out += '\n';
          ++i;
        } else {
          out += text[i];
        }
      }
      text = std::move(out);
    }
    editPrompter(
        key,
        [&](PrompterParams& p) {
          p.text = text;
          // The text no longer comes from a file, so the file name is dropped.
          p.file.clear();
        },
        true);
  } else if (name == "PrompterLoad") {
    load(key, value, remote);
  } else if (name == "PrompterFontSize") {
    if (scoreboard::trimLeft(value).empty()) throw ApiError("Missing size");
    const double current = prompterParams(key).size;
    // A stored size that is not finite is replaced by 72, or a relative change would be reckoned
    // from it. The result is then held between 12 and 400, so a size of 500 becomes 400.
    const double base = std::isfinite(current) ? current : 72;
    const double size = std::clamp(scoreboard::relValue(value, base, base), 12.0, 400.0);
    editPrompter(key, [size](PrompterParams& p) { p.size = size; }, true);
  } else if (name == "PrompterMirror") {
    editPrompter(key, [&](PrompterParams& p) { mirror(p, value); }, true);
  } else if (name == "PrompterGoToSection") {
    goToSection(key, value);
  }
  return true;
}

}  // namespace brv::prompter
