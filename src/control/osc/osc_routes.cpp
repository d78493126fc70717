// The /brv address table: which function an address runs, with which
// parameters, and the texts of its errors.
#include "control/osc/osc_routes.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>

#include "app/store.h"
#include "engine/params.h"
#include "state/api_error.h"
#include "state/ascii.h"

namespace brv::osc {

namespace {

// patternAddresses lists these for each input, and each has its branch in inputRoute. A name added
// here without a branch there would end in "Unknown input property". The overlay property needs a
// channel segment after it and is not in this list.
const char* const kInputProperties[] = {"volume", "mute",      "solo", "balance", "preview", "cut",
                                        "fade",   "quickplay", "play", "pause",   "restart"};

// Changes only a to z, so the bytes of UTF-8 text stay whole whatever the locale.
std::string asciiUpper(std::string text) {
  for (char& c : text)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return text;
}

// Text beyond 63 characters would be cut by snprintf; the callers clamp their values to 255 or
// less beforehand.
std::string fixed(double v, int decimals) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
  return buf;
}

// An argument tagged N counts as left out but keeps its place: /brv/fade with (N, 3) sets no
// duration and still names input 3.
bool given(const std::vector<Arg>& args, std::size_t i) { return i < args.size() && args[i].tag != 'N'; }

// A leading decimal integer of a segment ("2x" is 2); 0 when there is none.
long segmentNumber(const std::string& text) {
  std::size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  // Stopping early keeps `value` from overflowing on a long run of digits: "99999999" ends as
  // 9999999, which the callers' range checks refuse just as they would the full number.
  long value = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    value = value * 10 + (text[i] - '0');
    if (value > 1000000) break;  // far outside every range asked for
  }
  return negative ? -value : value;
}

// OSC has two string types, s and the symbol S; both are read alike.
bool isText(const Arg& a) { return a.tag == 's' || a.tag == 'S'; }

// A text where a switch or flag is asked for: "on" and "off", or a
// number's text read by its value. Any other text is refused, as the other
// addresses refuse a text for a number, rather than read as off. A flag
// (mute, solo) reads "on" as 0 like any text that is no number, as
// surfaces have long been answered; a switch (fade to black, the outputs)
// reads it as on.
bool textValue(const Arg& a, const char* what, bool onIsOn) {
  // Blanks around the word are ignored, so " ON " reads as "on". For a text of blanks alone both
  // searches give npos, which substr would answer with an exception, hence the separate empty case
  // below.
  const std::size_t start = a.s.find_first_not_of(" \t");
  const std::size_t end = a.s.find_last_not_of(" \t");
  const std::string text =
      start == std::string::npos ? std::string() : asciiLower(a.s.substr(start, end - start + 1));
  if (text == "on") return onIsOn;
  if (text == "off") return false;
  // NaN as the fallback tells a text that is no number from one that reads as 0.
  const double v = parseNumber(text, std::nan(""));
  if (std::isnan(v))
    throw ApiError(std::string(what) + " must be a number, on or off, not \"" + a.s + "\"");
  return v > 0.5;
}

// Exactly 0.5 still counts as false, for numbers and for number texts alike.
bool flagValue(const Arg& a, const char* what) {
  return isText(a) ? textValue(a, what, false) : a.number(0) > 0.5;
}

// With no argument the answer is the opposite of `current`; otherwise the wanted state is read
// from the argument and `current` plays no part.
bool switchValue(const std::vector<Arg>& args, bool current, const char* what) {
  if (!given(args, 0)) return !current;
  return isText(args[0]) ? textValue(args[0], what, true) : args[0].number(0) > 0.5;
}

// A text argument where a number is asked for must read as one: a volume's
// text goes to its function as it is, which would keep the level without a
// word, and a balance or T-bar position would read it as 0. The volume's
// text may ask for a change ("+=5", "-5") as its function reads it.
void requireNumber(const Arg& a, const char* what, bool relative = false) {
  if (!isText(a)) return;
  // Only this copy loses its "+=" or "-=" for the check: "+=5" is tested as "5", while the caller
  // sends the argument on with its sign.
  std::string text = a.s;
  const std::size_t start = text.find_first_not_of(" \t");
  if (relative && start != std::string::npos && text.size() > start + 1 &&
      (text[start] == '+' || text[start] == '-') && text[start + 1] == '=')
    text.erase(start, 2);
  if (std::isnan(parseNumber(text, std::nan(""))))
    throw ApiError(std::string(what) + " must be a number, not \"" + a.s + "\"");
}

std::string tbarText(const Arg& a) {
  double x = a.number(0);
  if (x > 1) x /= 255;
  return fixed(std::clamp(x, 0.0, 1.0) * 255, 4);
}

// Fractions are cut off, not rounded: 750.9 gives "750". The clamp comes before the cast because
// converting a double beyond the range of long long is undefined; 9e18 still lies within it.
std::string durationText(const Arg& a) {
  const double v = std::trunc(a.number(500));
  return std::to_string(static_cast<long long>(std::clamp(v, -9e18, 9e18)));
}

FunctionCall callOf(std::string name, std::string input = {}, std::string value = {}) {
  return makeCall(std::move(name), std::move(input), std::move(value));
}

Route callRoute(FunctionCall call) {
  Route r;
  r.kind = Route::Call;
  r.call = std::move(call);
  return r;
}

// Carries no call, only the text that tells the sender why nothing is run.
Route unchangedRoute(std::string why) {
  Route r;
  r.kind = Route::Unchanged;
  r.told = "Nothing changed: " + std::move(why);
  return r;
}

Route outputRoute(const std::string& keyword, const std::vector<Arg>& args, const ProductionState& p) {
  struct Output {
    const char* name;
    const char* running;  // what is already running, for the sender's answer
  };
  // The keys must match the rows that `route` sends here, since at() throws for any other keyword.
  // The names are also the endings of the function names, as in StartRecording and StopRecording.
  static const std::map<std::string, Output> names = {
      {"recording", {"Recording", "the recording is"}},
      {"streaming", {"Streaming", "a stream is"}},
      {"external", {"External", "External is"}},
      {"ziredavazoz", {"ZiredAvazoz", "ZiredAvazoz is"}}};
  const Output& output = names.at(keyword);
  const std::string name = output.name;
  // Without an argument the shown status is not consulted; the StartStop function is left to
  // decide the direction.
  if (!given(args, 0)) return callRoute(callOf("StartStop" + name));
  const OutputStatus& s = p.outputStatus;
  // Streaming counts as running as soon as one of its streams does: {false, true, false} is on, so
  // asking for on again starts no further stream.
  bool current = false;
  if (keyword == "recording") current = s.recording;
  else if (keyword == "streaming") current = std::find(s.streaming.begin(), s.streaming.end(), true) != s.streaming.end();
  else if (keyword == "external") current = s.external;
  else current = s.ziredAvazoz;
  const bool wanted = switchValue(args, current, "The output switch");
  // On while it runs: nothing to start. Off is asked of the output's stop
  // even when none is shown running: the stop tells what it found (nothing
  // running, or one still starting, which it stops).
  if (wanted && current) return unchangedRoute(std::string(output.running) + " already running");
  return callRoute(callOf((wanted ? "Start" : "Stop") + name));
}

// Builds a call to any function by name. Texts of the form name=value with a known name set that
// parameter; the remaining arguments fill Input, Value and Duration in that order. The function
// name keeps the sender's spelling, as it is taken from `seg` and not from the lowered segments.
Route functionRoute(const std::vector<std::string>& seg, const std::vector<Arg>& args) {
  if (seg.size() < 3 || seg[2].empty()) throw ApiError("Missing function name: /brv/function/<Name>");
  static const std::map<std::string, std::string> named = {
      {"input", "Input"}, {"value", "Value"}, {"duration", "Duration"}, {"selectedname", "SelectedName"},
      {"selectedindex", "SelectedIndex"}, {"mix", "Mix"}, {"channel", "Channel"}, {"layer", "Layer"}};
  static const char* const positional[] = {"Input", "Value", "Duration"};
  FunctionCall call(seg[2]);
  int counter = 0;
  for (const Arg& a : args) {
    if (a.tag == 's' || a.tag == 'S') {
      // A named argument does not use up a position: ("Value=7", 3) sets Value to 7 and Input to
      // 3. A text with an unknown name, such as "a=b", or with nothing before the sign, falls
      // through and is taken whole as a positional one.
      const std::size_t eq = a.s.find('=');
      if (eq != std::string::npos && eq > 0) {
        auto it = named.find(asciiLower(a.s.substr(0, eq)));
        if (it != named.end()) {
          call.set(it->second, a.s.substr(eq + 1));
          continue;
        }
      }
    }
    // Surplus positional arguments are passed over without ending the loop, so a named one after
    // them is still read.
    if (counter > 2) continue;
    if (a.tag != 'N') {
      std::string text = a.text();
      // An empty text, like an N, leaves its parameter unset but still moves on to the next
      // position.
      if (!text.empty()) call.set(positional[counter], std::move(text));
    }
    ++counter;
  }
  return callRoute(std::move(call));
}

// Finds the input first, so an unknown input is reported even when the property is wrong too.
// `low` serves to compare the property, `seg` to name things as the sender wrote them.
Route inputRoute(const std::vector<std::string>& seg, const std::vector<std::string>& low,
                 const std::vector<Arg>& args, Store& store) {
  if (seg.size() < 4) throw ApiError("Expected /brv/input/<n>/<property>");
  const InputState* input = std::as_const(store).resolve(seg[2]);
  if (!input) throw ApiError("Input not found: " + seg[2]);
  // The calls below name the input by its key, whichever way the segment referred to it.
  const std::string key = input->key;
  const std::string& prop = low[3];
  const Arg* a1 = given(args, 0) ? &args[0] : nullptr;
  if (prop == "volume") {
    if (!a1) throw ApiError("Missing volume");
    requireNumber(*a1, "Volume", true);
    return callRoute(callOf("SetVolume", key, volumeText(*a1)));
  }
  // The functions speak of audio, the address of mute, so the sense turns round: 1 gives AudioOff
  // and 0 gives AudioOn. Solo below keeps its sense.
  if (prop == "mute")
    return callRoute(callOf(!a1 ? "Audio" : flagValue(*a1, "Mute") ? "AudioOff" : "AudioOn", key));
  if (prop == "solo")
    return callRoute(callOf(!a1 ? "Solo" : flagValue(*a1, "Solo") ? "SoloOn" : "SoloOff", key));
  if (prop == "balance") {
    if (!a1) throw ApiError("Missing balance");
    requireNumber(*a1, "Balance");
    // Held to -1 to 1 with three decimals: -0.25 gives "-0.250" and 2 gives "1.000".
    return callRoute(callOf("SetBalance", key, fixed(std::clamp(a1->number(0), -1.0, 1.0), 3)));
  }
  if (prop == "preview") return callRoute(callOf("PreviewInput", key));
  if (prop == "cut") return callRoute(callOf("Cut", key));
  if (prop == "fade") {
    // Without an argument Duration stays unset, so the function sees that none was given instead
    // of a number chosen here.
    FunctionCall call = callOf("Fade", key);
    if (a1) {
      requireNumber(*a1, "Duration");
      call.set("Duration", durationText(*a1));
    }
    return callRoute(std::move(call));
  }
  if (prop == "quickplay") return callRoute(callOf("QuickPlay", key));
  if (prop == "play") return callRoute(callOf("Play", key));
  if (prop == "pause") return callRoute(callOf("Pause", key));
  if (prop == "restart") return callRoute(callOf("Restart", key));
  // Without a fifth segment this is passed by and ends as an unknown property. A channel that is
  // no number reads as 0 and fails the range check.
  if (prop == "overlay" && seg.size() >= 5) {
    const long ch = segmentNumber(seg[4]);
    if (ch < 1 || ch > 8) throw ApiError("Overlay channel must be 1-8");
    return callRoute(callOf("OverlayInput" + std::to_string(ch), key));
  }
  throw ApiError("Unknown input property: " + seg[3]);
}

}  // namespace

std::string argumentText(const Arg& arg) {
  if (arg.isNumber()) {
    const double r = std::round(arg.number(0));
    return std::to_string(static_cast<long long>(std::clamp(r, -9e18, 9e18)));
  }
  return arg.text();
}

// Texts pass untouched, so a relative "+=5" reaches the function as sent. Numbers become a
// percentage with two decimals, held to 0 to 100.
std::string volumeText(const Arg& arg) {
  if (arg.tag == 's' || arg.tag == 'S') return arg.s;
  double x = arg.number(0);
  // Only float and double arguments can be shares of 1: float 0.5 gives "50.00" and float 1.0
  // gives "100.00", while integer 1 gives "1.00" and float 75 stays "75.00".
  if ((arg.tag == 'f' || arg.tag == 'd') && x <= 1) x *= 100;
  // std::clamp would let NaN through, since both of its comparisons are false for it.
  if (std::isnan(x)) x = 0;
  return fixed(std::clamp(x, 0.0, 100.0), 2);
}

// Splits the address and picks the branch by its second segment. It runs nothing itself: the
// answer is a Route for the caller to carry out, and whatever cannot be routed is thrown as an
// ApiError whose text tells the sender why.
Route route(const std::string& address, const std::vector<Arg>& args, Store& store) {
  std::vector<std::string> seg;
  if (!address.empty()) {
    // Starts behind the leading slash. "/brv/bus/a/volume" gives brv, bus, a and volume; a
    // trailing slash adds an empty last segment, and an empty address gives no segments, which the
    // size check below refuses.
    std::size_t start = 1;
    for (;;) {
      const std::size_t slash = address.find('/', start);
      seg.push_back(address.substr(start, slash == std::string::npos ? std::string::npos : slash - start));
      if (slash == std::string::npos) break;
      start = slash + 1;
    }
  }
  // Addresses are compared without regard to case through this copy, while `seg` keeps the
  // spelling for input, function and control names.
  std::vector<std::string> low;
  low.reserve(seg.size());
  for (const auto& s : seg) low.push_back(asciiLower(s));
  if (seg.size() == 1 && low[0] == "brv")
    throw ApiError("Incomplete address: /brv is followed by what to do, as /brv/cut or /brv/ping");
  if (seg.size() < 2 || low[0] != "brv")
    throw ApiError("Unknown address (the Brivane address space starts with /brv)");

  const ProductionState& production = store.production;
  const std::string& row = low[1];
  const Arg* a1 = given(args, 0) ? &args[0] : nullptr;
  const Arg* a2 = given(args, 1) ? &args[1] : nullptr;

  if (row == "cut") return callRoute(callOf("Cut", a1 ? argumentText(*a1) : ""));
  // The duration comes first and the input second: (1000, 2) fades to input 2 with Duration 1000.
  if (row == "fade") {
    FunctionCall call = callOf("Fade", a2 ? argumentText(*a2) : "");
    if (a1) {
      requireNumber(*a1, "Duration");
      call.set("Duration", durationText(*a1));
    }
    return callRoute(std::move(call));
  }
  if (row == "transition") {
    // A bare /brv/transition means the first one; a segment that is present but no number reads as
    // 0 and is refused.
    const long k = seg.size() > 2 ? segmentNumber(seg[2]) : 1;
    if (k < 1 || k > 4) throw ApiError("Transition must be 1-4");
    return callRoute(callOf("Transition" + std::to_string(k), a1 ? argumentText(*a1) : ""));
  }
  if (row == "preview" || row == "active" || row == "quickplay") {
    if (!a1) throw ApiError("Missing input argument");
    const char* name = row == "preview" ? "PreviewInput" : row == "active" ? "ActiveInput" : "QuickPlay";
    return callRoute(callOf(name, argumentText(*a1)));
  }
  if (row == "tbar") {
    if (!a1) throw ApiError("Missing T-Bar position 0..1");
    requireNumber(*a1, "T-Bar position");
    return callRoute(callOf("SetFader", "", tbarText(*a1)));
  }
  if (row == "ftb") {
    // One function serves both directions, so it must not be called when the wanted state already
    // holds: while faded, 1 changes nothing and 0 calls it. Without an argument it is called
    // whatever the state.
    if (a1 && switchValue(args, production.fadeToBlack, "Fade to black") == production.fadeToBlack)
      return unchangedRoute(production.fadeToBlack ? "the Output is already faded to black"
                                                   : "the Output is not faded to black");
    return callRoute(callOf("FadeToBlack"));
  }
  if (row == "overlay") {
    const long ch = seg.size() >= 3 ? segmentNumber(seg[2]) : 0;
    if (ch < 1 || ch > 8) throw ApiError("Overlay channel must be 1-8");
    const std::string name = "OverlayInput" + std::to_string(ch);
    if (!a1) return callRoute(callOf(name));
    // A number below 0.5 takes the overlay out; from 0.5 on it rounds to 1 or more and names an
    // input. On channel 2, 0 runs OverlayInput2Out and 5 runs OverlayInput2In with input 5.
    if (a1->isNumber() && a1->number(0) < 0.5) return callRoute(callOf(name + "Out"));
    return callRoute(callOf(name + "In", argumentText(*a1)));
  }
  if (row == "recording" || row == "streaming" || row == "external" || row == "ziredavazoz")
    return outputRoute(row, args, production);
  if (row == "master") {
    const std::string prop = seg.size() > 2 ? low[2] : "";
    if (prop == "volume") {
      if (!a1) throw ApiError("Missing volume");
      requireNumber(*a1, "Volume", true);
      return callRoute(callOf("SetMasterVolume", "", volumeText(*a1)));
    }
    if (prop == "mute")
      return callRoute(callOf(!a1                      ? "MasterAudio"
                              : flagValue(*a1, "Mute") ? "MasterAudioOff"
                                                       : "MasterAudioOn"));
    throw ApiError("Unknown master property");
  }
  if (row == "bus") {
    const std::string bus = seg.size() > 2 ? asciiUpper(seg[2]) : "";
    // The length is tested before the letter is read, so an empty or longer segment is refused
    // here. "b" has become "B" by now and goes into the function name, as in SetBusBVolume.
    if (bus.size() != 1 || bus[0] < 'A' || bus[0] > 'G') throw ApiError("Bus must be A-G");
    const std::string prop = seg.size() > 3 ? low[3] : "";
    if (prop == "volume") {
      if (!a1) throw ApiError("Missing volume");
      requireNumber(*a1, "Volume", true);
      return callRoute(callOf("SetBus" + bus + "Volume", "", volumeText(*a1)));
    }
    if (prop == "mute") {
      const std::string base = "Bus" + bus + "Audio";
      return callRoute(callOf(!a1 ? base : flagValue(*a1, "Mute") ? base + "Off" : base + "On"));
    }
    throw ApiError("Unknown bus property");
  }
  if (row == "input") return inputRoute(seg, low, args, store);
  if (row == "deck") {
    const std::string prop = seg.size() > 2 ? low[2] : "";
    if (prop == "press") {
      if (!a1) throw ApiError("Expected <page> <button> or <label>");
      // Two arguments are joined as page and button, (2, 5) giving "2,5"; a single one is passed
      // on as its own text.
      return callRoute(callOf("DeckPress", "", a2 ? argumentText(*a1) + "," + argumentText(*a2) : a1->text()));
    }
    if (prop == "page") {
      if (!a1) throw ApiError("Missing page number");
      return callRoute(callOf("DeckPage", "", a1->text()));
    }
    throw ApiError("Unknown deck address");
  }
  if (row == "custom") {
    if (seg.size() < 4 || seg[3].empty()) throw ApiError("Address is /brv/custom/<input>/<control>");
    // The input segment goes on as written, without the lookup that inputRoute does. With an
    // argument, control and value travel as one text, such as "gain=3".
    if (!a1) return callRoute(callOf("CustomTrigger", seg[2], seg[3]));
    return callRoute(callOf("CustomSet", seg[2], seg[3] + "=" + a1->text()));
  }
  if (row == "function") return functionRoute(seg, args);
  if (row == "state" || row == "ping") {
    Route r;
    r.kind = row == "state" ? Route::State : Route::Ping;
    return r;
  }
  if (row == "subscribe" || row == "unsubscribe") {
    Route r;
    r.kind = row == "subscribe" ? Route::Subscribe : Route::Unsubscribe;
    if (a1) {
      requireNumber(*a1, "Port");
      const double p = std::trunc(a1->number(0));
      // The range is tested on the double before the cast. 9000.7 gives port 9000, while 0 or
      // 70000 leaves the route's port at its default and raises no error.
      if (p >= 1 && p <= 65535) r.port = static_cast<int>(p);
    }
    return r;
  }
  throw ApiError("Unknown address");
}

// Concrete addresses for a pattern to be tried against, built anew at each call because they
// follow the present inputs. There are 43 fixed ones and 11 per input, so 65 with two inputs.
// Subscribe, unsubscribe, function and custom addresses are not listed, nor are the overlay
// channels under an input.
std::vector<std::string> patternAddresses(const Store& store) {
  std::vector<std::string> list = {"/brv/cut",       "/brv/fade",          "/brv/preview",
                                   "/brv/active",    "/brv/quickplay",     "/brv/tbar",
                                   "/brv/ftb",       "/brv/master/volume", "/brv/master/mute",
                                   "/brv/recording", "/brv/streaming",     "/brv/external",
                                   "/brv/ziredavazoz", "/brv/state",       "/brv/ping",
                                   "/brv/deck/press", "/brv/deck/page"};
  for (int k = 1; k <= 4; ++k) list.push_back("/brv/transition/" + std::to_string(k));
  for (int ch = 1; ch <= 8; ++ch) list.push_back("/brv/overlay/" + std::to_string(ch));
  for (const char* bus : {"A", "B", "C", "D", "E", "F", "G"}) {
    const std::string base = std::string("/brv/bus/").append(bus);
    list.push_back(base + "/volume");
    list.push_back(base + "/mute");
  }
  for (const InputState& input : std::as_const(store.production.inputs)) {
    // The number fills the segment that inputRoute later resolves back to the input.
    const std::string base = "/brv/input/" + std::to_string(input.number) + "/";
    for (const char* prop : kInputProperties) list.push_back(base + prop);
  }
  return list;
}

}  // namespace brv::osc
