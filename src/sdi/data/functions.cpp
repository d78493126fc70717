/*
 * Defines the DeckLink functions that can be called by name and turns their text Value into
 * settings changes, caption lines, packets or camera commands. sdiFunctions pairs each name with a
 * handler; the handler parses and checks its arguments, throws ApiError with a usage hint on bad
 * input, and passes the result to the control functions, which do the storing and queueing. Splice
 * and time-signal numbering lives in one process-wide Counters object without a lock, so the
 * handlers have to stay on one thread.
 */
#include "sdi/data/functions.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <optional>
#include <string_view>
#include <vector>

#include "engine/catalog/function_engine.h"
#include "engine/catalog/input_kinds.h"
#include "engine/engine.h"
#include "engine/params.h"
#include "sdi/codec/anc.h"
#include "sdi/codec/anc_kinds.h"
#include "sdi/codec/camera_control.h"
#include "sdi/codec/scte104.h"
#include "sdi/codec/timecode.h"
#include "sdi/data/controls.h"
#include "sdi/data/house_clock.h"
#include "state/api_error.h"
#include "state/input_state.h"

namespace brv::sdidata {

namespace {

using nlohmann::json;

// eventId is the number the next splice start will take. The two message numbers run separately,
// one for splices and one for time signals, and wrap from 255 to 0.
struct Counters {
  uint32_t eventId = 1;
  uint8_t spliceMessage = 0;
  uint8_t timeSignalMessage = 0;
};

Counters& counters() {
  static Counters c;
  return c;
}

// Reads the whole settings object, lets the caller edit it and writes it back, so that storing,
// re-jamming and telling the outputs stay in setOutSettings.
void changeSettings(const std::function<void(json&)>& change) {
  json s = outSettings();
  change(s);
  setOutSettings(s);
}

// The whole number `text` writes (blanks around it allowed), within a
// 64-bit integer. `base` 0 also reads 0x.. and 0.. forms. Anything else,
// trailing text too ("5abc", "0x10" in base 10), is refused, quoted, so
// that nothing is sent for a value that does not read.
long long wholeNumber(const std::string& text, int base = 10) {
  const char* begin = text.c_str();
  char* end = nullptr;
  errno = 0;
  const long long n = std::strtoll(begin, &end, base);
  // Three things must hold: at least one digit was read, the value fits, and only blanks follow.
  // The scan runs to the string's own size, so text behind an embedded zero byte is refused too.
  const bool read = end != begin && errno != ERANGE &&
                    std::all_of(static_cast<const char*>(end), begin + text.size(),
                                [](char c) { return c == ' ' || c == '\t'; });
  if (read) return n;
  // A number with a fraction ("5.5") is a number all the same, only not a
  // whole one: said so, not "not a number".
  if (base != 16)
    if (const std::optional<double> v = readNumberValue(text, false); v && *v != std::floor(*v))
      throw ApiError("Value is not a whole number: " + text);
  throw ApiError("Value is not a number: " + text);
}

// The decimal number `part` writes, whole, as every function reads one
// (a point fraction: the comma separates the parts of a compound Value).
double wholeDecimal(const std::string& part, bool decimalComma = false) {
  if (const std::optional<double> v = readNumberValue(part, decimalComma)) return *v;
  throw ApiError("Value is not a number: " + part);
}

// A camera value: wholeDecimal, where "nan" and "inf" (any case, with a
// sign) read so that the parameter's range refuses them with its hint.
double cameraDecimal(const std::string& piece, bool decimalComma) {
  if (const std::optional<double> v = readNumberValue(piece, decimalComma)) return *v;
  // Blanks and case are dropped for this comparison, so " -Inf " matches as well. cameraControl
  // then rejects the non-finite number and names the parameter.
  std::string word;
  for (char c : piece)
    if (c != ' ' && c != '\t')
      word += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  const bool negative = !word.empty() && word[0] == '-';
  if (!word.empty() && (word[0] == '-' || word[0] == '+')) word.erase(0, 1);
  if (word == "nan") return std::nan("");
  if (word == "inf" || word == "infinity") return negative ? -HUGE_VAL : HUGE_VAL;
  throw ApiError("Value is not a number: " + piece);
}

// The comma-separated parts of a compound Value, untrimmed; an empty or
// blank part keeps its default.
std::vector<std::string> valueParts(const std::string& value) {
  std::vector<std::string> parts;
  size_t from = 0;
  // The <= lets a trailing comma yield a last empty part: "5," gives "5" and "". Empty text gives
  // one empty part, so callers may read parts[0] unchecked.
  while (from <= value.size()) {
    const size_t comma = value.find(',', from);
    parts.push_back(
        value.substr(from, comma == std::string::npos ? std::string::npos : comma - from));
    if (comma == std::string::npos) break;
    from = comma + 1;
  }
  return parts;
}

bool blank(const std::string& text) { return text.find_first_not_of(" \t") == std::string::npos; }

// Saturates instead of wrapping: 70000 becomes 65535 and -1 becomes 0.
uint16_t clamp16(long long v) { return static_cast<uint16_t>(v < 0 ? 0 : (v > 65535 ? 65535 : v)); }

void timecodeMode(const CallArgs& a) {
  static const std::map<std::string, std::string> modes = {
      {"off", "Off"},         {"timeofday", "Time of Day"}, {"timeofdayutc", "Time of Day (UTC)"},
      {"freerun", "Free Run"}, {"recordrun", "Record Run"}, {"inputonair", "Input on Air"},
      {"input", "Input"}};
  // Blanks, brackets and case are ignored, so both "TimeOfDayUTC" and the stored form "Time of Day
  // (UTC)" become "timeofdayutc".
  std::string norm;
  for (char c : a.value)
    if (c != ' ' && c != '(' && c != ')') norm += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  const auto it = modes.find(norm);
  if (it == modes.end())
    throw ApiError("Value = Off, TimeOfDay, TimeOfDayUTC, FreeRun, RecordRun, InputOnAir or Input");
  std::string inputKey;
  // Checked before any setting is changed. In the other modes tcInput keeps its earlier value.
  if (it->second == "Input") {
    if (!a.input) throw ApiError("Input not found");
    inputKey = a.input->key;
  }
  changeSettings([&](json& s) {
    s["tcMode"] = it->second;
    if (it->second == "Input") s["tcInput"] = inputKey;
  });
}

void timecodeSet(const CallArgs& a) {
  if (!sdi::Timecode::parse(a.value).valid) throw ApiError("Value = hh:mm:ss:ff");
  changeSettings([&](json& s) {
    s["tcStart"] = a.value;
    const std::string mode = s.value("tcMode", "");
    // A set start time matters to the two running modes; from any other mode the call switches to
    // Free Run.
    if (mode != "Free Run" && mode != "Record Run") s["tcMode"] = "Free Run";
  });
  // setOutSettings re-jams just when mode or start differ. This call makes setting the same
  // timecode a second time restart the count as well.
  rejam();
}

// The functions below that set one output setting return why a call left
// it as it was ("the AFD code is already 8"), empty when it changed.

std::string timecodeUserBits(const CallArgs& a) {
  const std::string& v = a.value;
  // One to eight digits; empty text is refused. "Off" and "Date" must be spelled exactly so.
  bool hex = !v.empty() && v.size() <= 8;
  for (char c : v) hex = hex && std::isxdigit(static_cast<unsigned char>(c));
  if (v != "Off" && v != "Date" && !hex) throw ApiError("Value = Off, Date or up to 8 hex digits");
  if (outSettings().value("userBits", "") == v) return "the timecode user bits are already " + v;
  changeSettings([&](json& s) { s["userBits"] = v; });
  return {};
}

// A whole number part of a compound Value, within int's range.
int intPart(const std::string& part, int base = 10) {
  const long long n = wholeNumber(part, base);
  // Clamped because a plain cast would change the number: 3000000000 becomes 2147483647.
  return static_cast<int>(std::clamp<long long>(n, INT_MIN, INT_MAX));
}

// kind is 0 for the start of a break, 1 for its end and 2 for cancelling. Parts left blank fall
// back to no duration, 4000 ms of pre-roll and an event id from the counter.
void splice(const CallArgs& a, int kind) {
  double duration = 0;
  int preRoll = 4000;
  long long eventId = -1;
  if (!a.value.empty()) {
    const std::vector<std::string> parts = valueParts(a.value);
    if (!blank(parts[0])) duration = wholeDecimal(parts[0]);
    if (parts.size() > 1 && !blank(parts[1])) preRoll = intPart(parts[1]);
    if (parts.size() > 2 && !blank(parts[2])) eventId = wholeNumber(parts[2]);
  }
  Counters& c = counters();
  sdi::Splice s;
  // A pre-roll below 1 selects the immediate form of the start or end request.
  if (kind == 0) s.type = preRoll >= 1 ? 1 : 2;
  else if (kind == 1) s.type = preRoll >= 1 ? 3 : 4;
  else s.type = 5;
  // A negative id counts as not given; a larger one keeps its low 32 bits.
  if (eventId >= 0) {
    s.eventId = static_cast<uint32_t>(eventId & 0xFFFFFFFF);
  } else if (kind == 0) {
    s.eventId = c.eventId++;
  } else {
    // End and cancel refer to the latest automatically numbered start: the first start takes 1 and
    // leaves the counter at 2, so the end sends 2 - 1 = 1. Before any such start, 1 is sent.
    s.eventId = c.eventId > 1 ? c.eventId - 1 : 1;
  }
  s.preRoll = clamp16(preRoll);
  const double tenths = std::isfinite(duration) ? duration * 10 : 0;
  // The field counts tenths of a second, so 30.5 s is sent as 305 and anything from 6553.5 s up as
  // 65535. The limit is applied before the cast, since converting a double beyond the integer's
  // range is undefined.
  s.breakDuration = kind == 0 ? clamp16(tenths >= 65535 ? 65535 : static_cast<long long>(tenths < 0 ? 0 : tenths)) : 0;
  // A start returns by itself only when a duration was given; an end sends 0 and a cancel 1.
  s.autoReturn = kind == 0 ? (duration > 0 ? 1 : 0) : (kind == 1 ? 0 : 1);
  // Taken before queueAnc runs, so a call refused because no output is running still uses up its
  // number.
  const uint8_t message = c.spliceMessage++;
  queueAnc({0x41, 0x07, 0, 0, sdi::buildScte104(s, message)});
}

// Only the segmentation type is required. The defaults are no duration, no pre-roll and event id
// 1; unlike splice, no event counter is involved.
void timeSignal(const CallArgs& a) {
  int type = 0, preRoll = 0;
  double duration = 0;
  long long eventId = 1;
  const std::vector<std::string> parts = valueParts(a.value);
  static const std::string usage =
      "Value = segmentation type (e.g. 0x34)[,duration s[,pre-roll ms[,event id]]]";
  if (a.value.empty()) throw ApiError(usage);
  long long typeRead = 0;
  try {
    // Base 0 accepts hex, so 0x34 reads as 52, but it also takes a leading zero as octal: 010 is
    // 8. Any reading error is turned into the usage text.
    typeRead = wholeNumber(parts[0], 0);
  } catch (const ApiError&) {
    throw ApiError(usage);
  }
  type = static_cast<int>(std::clamp<long long>(typeRead, INT_MIN, INT_MAX));
  if (parts.size() > 1 && !blank(parts[1])) duration = wholeDecimal(parts[1]);
  if (parts.size() > 2 && !blank(parts[2])) preRoll = intPart(parts[2]);
  if (parts.size() > 3 && !blank(parts[3])) eventId = wholeNumber(parts[3]);
  // Whole seconds, the fraction cut off: 30.9 becomes 30. Negative values become 0 and values past
  // 32 bits the largest number, both decided before the cast.
  const uint32_t seconds =
      !std::isfinite(duration) || duration <= 0 ? 0 : (duration >= 4294967295.0 ? 0xFFFFFFFFu : static_cast<uint32_t>(duration));
  const uint8_t message = counters().timeSignalMessage++;
  queueAnc({0x41, 0x07, 0, 0,
            sdi::buildScte104TimeSignal(clamp16(preRoll), message, type,
                                        static_cast<uint32_t>(eventId & 0xFFFFFFFF), seconds)});
}

std::string afd(const CallArgs& a) {
  std::string stored = "Off";
  if (a.value != "Off" && !a.value.empty()) {
    const long long code = wholeNumber(a.value);
    if (code < 0 || code > 15)
      throw ApiError("Value = Off or an AFD code 0-15 (8 full frame, 9 4:3, 10 16:9 \xE2\x80\xA6)");
    // Written back from the number, so "08" is stored as "8" and compares equal to an earlier "8".
    // Empty text means Off.
    stored = std::to_string(code);
  }
  if (outSettings().value("afd", "") == stored) return "the AFD code is already " + stored;
  changeSettings([&](json& s) { s["afd"] = stored; });
  return {};
}

void ancSend(const CallArgs& a) {
  static const std::string usage =
      "Value = DID SDID and the data in hex, optionally @line (e.g. 51 54 01 02 03 @12)";
  std::string hexPart = a.value;
  uint32_t line = 0;
  const size_t at = a.value.find('@');
  // Everything after the '@' must read as a decimal line number; without an '@' the line stays 0.
  if (at != std::string::npos) {
    hexPart = a.value.substr(0, at);
    const std::string lineText = a.value.substr(at + 1);
    if (blank(lineText)) throw ApiError(usage);
    const long long l = wholeNumber(lineText);
    // Limited to the 32-bit field rather than wrapped: -5 becomes 0.
    line = l < 0 ? 0 : (l > 0xFFFFFFFFLL ? 0xFFFFFFFFu : static_cast<uint32_t>(l));
  }
  bool ok = false;
  const std::vector<uint8_t> bytes = sdi::parseHex(hexPart, &ok);
  if (!ok || bytes.size() < 2) throw ApiError(usage);
  // The data count of an ancillary packet is a single byte.
  if (bytes.size() - 2 > 255) throw ApiError("At most 255 data bytes");
  queueAnc({bytes[0], bytes[1], line, 0, std::vector<uint8_t>(bytes.begin() + 2, bytes.end())});
}

void cameraControlFunction(const CallArgs& a) {
  // Up to three tokens; the third keeps its inner blanks.
  std::vector<std::string> tokens;
  size_t p = 0;
  const std::string& v = a.value;
  while (tokens.size() < 3) {
    while (p < v.size() && v[p] == ' ') ++p;
    if (p >= v.size()) break;
    // The third token takes the rest of the text, so "1 Lift 0.1 0.2 0.3" leaves "0.1 0.2 0.3"
    // whole.
    if (tokens.size() == 2) {
      tokens.push_back(v.substr(p));
      break;
    }
    const size_t end = v.find(' ', p);
    tokens.push_back(v.substr(p, end == std::string::npos ? std::string::npos : end - p));
    p = end == std::string::npos ? v.size() : end;
  }
  int camera;
  std::string valueText;
  // Judged by the name in the call and not by whether it was found. Otherwise an unknown input
  // would be ignored and the first word read as a camera number.
  const bool withInput = !a.call.input().empty();
  if (withInput) {
    if (!a.input) throw ApiError("Input not found");
    camera = cameraOf(a.input->key);
    if (camera == 0)
      throw ApiError("Input " + a.input->title +
                     " has no Blackmagic camera number (Input Settings \xE2\x96\xB8 SDI Data)");
    // The input already determines the camera, so a leading number or "All" is discarded: "1 Iris
    // 0.5" is treated as "Iris 0.5".
    if (!tokens.empty() && (std::isdigit(static_cast<unsigned char>(tokens[0][0])) ||
                            tokens[0] == "All" || tokens[0] == "all"))
      tokens.erase(tokens.begin());
    // The value is the rest of Value after the parameter, as without Input.
    if (tokens.size() >= 2) {
      // Without a camera number "Lift 0.1 0.2 0.3" splits as "Lift", "0.1" and "0.2 0.3", so the
      // second token holds just part of the value. The text is therefore taken from the original
      // Value, starting at that token, and searched for behind the parameter name.
      const size_t at = v.find(tokens[1], v.find(tokens[0]) + tokens[0].size());
      valueText = at == std::string::npos ? tokens[1] : v.substr(at);
    }
  } else {
    if (tokens.empty()) throw ApiError("Value = <camera> <parameter> [value] (e.g. 1 Iris 0.5)");
    camera = parseCameraNumber(tokens[0]);
    tokens.erase(tokens.begin());
    if (tokens.size() >= 2) valueText = tokens[1];
  }
  if (tokens.empty()) throw ApiError("Parameter missing (e.g. Iris, Focus, Gain)");
  const std::string parameter = tokens[0];
  bool relative = false;
  // "+=0.05" is sent as an offset to the camera's present value, with the prefix removed before
  // the number is read.
  if (valueText.rfind("+=", 0) == 0) {
    relative = true;
    valueText.erase(0, 2);
  }
  // May be null for an unknown name; cameraControl looks it up again and reports it.
  const sdi::CameraParam* param = sdi::findCameraParam(parameter);
  std::vector<double> numbers;
  std::string text;
  if (param && param->type == 5) {
    text = valueText;
  } else {
    // Values are parted by blanks, and by commas where the parameter takes
    // more than one; a parameter of one value reads "0,25" as 0.25, as
    // every other function does, so that it is never sent as 0.
    const bool oneValue = param && param->count == 1;
    std::string piece;
    // Empty pieces are skipped, so "0.1, 0.2" gives two numbers although comma and blank both
    // separate.
    auto flush = [&] {
      if (!piece.empty()) numbers.push_back(cameraDecimal(piece, oneValue));
      piece.clear();
    };
    for (char c : valueText) {
      if (c == ' ' || (c == ',' && !oneValue))
        flush();
      else piece += c;
    }
    // The last number has no separator behind it and would be lost without this call.
    flush();
  }
  cameraControl(camera, parameter, numbers, relative, text);
}

std::string cameraTally(const CallArgs& a) {
  const bool now = outSettings().value("tally", true);
  // Any value other than exactly "On" or "Off" toggles, empty text included.
  const bool next = a.value == "On" ? true : a.value == "Off" ? false : !now;
  if (next == now) return std::string("camera tally is already ") + (now ? "on" : "off");
  changeSettings([&](json& s) { s["tally"] = next; });
  return {};
}

std::string cameraNumber(const CallArgs& a) {
  if (!a.input) throw ApiError("Input not found");
  // A number as every function reads one ("5,5" is 5.5), which must be a
  // whole camera number; blank is none.
  const std::optional<double> read = blank(a.value) ? 0.0 : readNumberValue(a.value);
  if (!read) throw ApiError("Value is not a number: " + a.value);
  // Range and wholeness are checked on the double, which makes the cast below exact. 255 is
  // refused here because it addresses all cameras, not one.
  if (*read < 0 || *read > 254 || *read != std::floor(*read))
    throw ApiError("Value = camera number 1-254 (0 or empty = none)");
  const long long n = static_cast<long long>(*read);
  if (cameraOf(a.input->key) == n)
    return inputInAnswer(*a.input) +
           (n == 0 ? " has no Blackmagic camera number"
                   : " already has Blackmagic camera number " + std::to_string(n));
  // A 0 removes the stored number.
  setCameraOf(a.input->key, static_cast<int>(n));
  return {};
}

// Builds the common part of a definition. The handler drops the Engine argument, which most
// functions here do not need.
FunctionDef def(const char* name, const char* help, std::vector<std::string> params,
                std::function<void(const CallArgs&)> run) {
  FunctionDef d;
  d.name = name;
  d.help = help;
  d.parameters = std::move(params);
  d.owner = "sdidata";
  d.handler = [run = std::move(run)](Engine&, const CallArgs& a) { run(a); };
  return d;
}

// A function whose `run` returns why the call changed nothing, empty when
// it acted: the caller is told "Nothing changed: " and why.
FunctionDef toldDef(const char* name, const char* help, std::vector<std::string> params,
                    std::function<std::string(const CallArgs&)> run) {
  // Starts from def with an empty run and then replaces the handler, as this one needs the engine
  // to pass on the reason.
  FunctionDef d = def(name, help, std::move(params), {});
  d.handler = [run = std::move(run)](Engine& engine, const CallArgs& a) {
    if (const std::string why = run(a); !why.empty())
      engine.functions().setNothingMatched("Nothing changed: " + why);
  };
  return d;
}

}  // namespace

int parseCameraNumber(const std::string& token) {
  std::string t;
  for (char c : token) t += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  // 255 is the number standing for all cameras.
  if (t == "all" || t == "255") return 255;
  // Digits only, the whole token: "255x" or "0x1" names no camera.
  const bool digits = !t.empty() && t.size() <= 3 &&
                      std::all_of(t.begin(), t.end(), [](char c) { return c >= '0' && c <= '9'; });
  // Three digits at most, so stoll cannot overflow. Rejected text becomes 0 and meets the same
  // error as a number out of range; "007" is camera 7.
  const long long n = digits ? std::stoll(t) : 0;
  if (n < 1 || n > 254) throw ApiError("Camera number 1-254 or All");
  return static_cast<int>(n);
}

// Event ids start again at 1 and both message numbers at 0.
void resetFunctionCounters() { counters() = Counters{}; }

// Functions that can find nothing to change are wrapped with toldDef, so that their returned
// reason reaches the caller; the rest use def and report through exceptions alone.
std::vector<FunctionDef> sdiFunctions() {
  return {
      def("DeckLinkTimecodeMode",
          "Timecode on the DeckLink outputs: Value = Off, TimeOfDay, TimeOfDayUTC, FreeRun, "
          "RecordRun, InputOnAir or Input (with Input: that input's timecode).",
          {"Value", "Input"}, timecodeMode),
      def("DeckLinkTimecodeSet",
          "Set the output timecode now (Value = hh:mm:ss:ff); Free Run counts on from it (Record "
          "Run while recording).",
          {"Value"}, timecodeSet),
      toldDef(
          "DeckLinkTimecodeUserBits",
          "User bits of the output timecode: Value = Off, Date (BCD YYMMDD) or up to 8 hex digits.",
          {"Value"}, timecodeUserBits),
      def("DeckLinkCaption",
          "Send a caption line on the DeckLink outputs (CEA-608/708 roll-up and / or teletext "
          "subtitles, Settings \xE2\x96\xB8 DeckLink \xE2\x96\xB8 SDI Data). Value = text.",
          {"Value"},
          [](const CallArgs& a) {
            if (a.value.empty()) throw ApiError("Value = the caption text");
            captionLine(a.value);
          }),
      toldDef("DeckLinkCaptionClear", "Clear the captions / subtitles on the DeckLink outputs.", {},
              [](const CallArgs&) {
                // captionClear returns false when no output runs and no caption line was
                // remembered either.
                return captionClear() ? std::string() : "no DeckLink output is running";
              }),
      def("DeckLinkSpliceStart",
          "SCTE-104 splice_request: start of a break. Value = duration s[,pre-roll ms (0 = "
          "immediate)[,event id]].",
          {"Value"}, [](const CallArgs& a) { splice(a, 0); }),
      def("DeckLinkSpliceEnd",
          "SCTE-104 splice_request: end of the break (back to the program). Value = [0,pre-roll "
          "ms[,event id]].",
          {"Value"}, [](const CallArgs& a) { splice(a, 1); }),
      def("DeckLinkSpliceCancel",
          "SCTE-104 splice_request: cancel the announced splice. Value = [0,0,event id].",
          {"Value"}, [](const CallArgs& a) { splice(a, 2); }),
      def("DeckLinkTimeSignal",
          "SCTE-104 time_signal with a segmentation descriptor. Value = segmentation type (e.g. "
          "0x34)[,duration s[,pre-roll ms[,event id]]].",
          {"Value"}, timeSignal),
      toldDef("DeckLinkAFD",
              "AFD code on the DeckLink outputs (SMPTE 2016): Value = Off or 0-15 (8 full frame, 9 "
              "4:3, 10 16:9 \xE2\x80\xA6).",
              {"Value"}, afd),
      def("DeckLinkAncSend",
          "Send one ancillary packet on the DeckLink outputs. Value = DID SDID and the data in "
          "hex, optionally @line (e.g. 51 54 01 02 03 @12).",
          {"Value"}, ancSend),
      def("DeckLinkCameraControl",
          "Blackmagic camera control over SDI. Value = <camera|All> <parameter> <value[,value]> "
          "(e.g. \"1 Iris 0.5\", \"2 Gain 6\", \"All ColorBars 5\", \"1 Focus +=0.05\"); with "
          "Input: that input's camera.",
          {"Value", "Input"}, cameraControlFunction),
      toldDef("DeckLinkCameraTally",
              "Tally to Blackmagic cameras over SDI: Value = On, Off or empty to toggle.",
              {"Value"}, cameraTally),
      toldDef(
          "DeckLinkCameraNumber",
          "Blackmagic camera number of an Input (its tally and camera control). Value = 1-254, 0 "
          "= none.",
          {"Value", "Input"}, cameraNumber),
  };
}

}  // namespace brv::sdidata
