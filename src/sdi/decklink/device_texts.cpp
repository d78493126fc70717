/*
 * Turns the raw numbers a DeckLink driver reports into readable text and JSON. Small translators
 * map bit masks and four-character codes to names; static tables list which items to ask for, and
 * one reader walks such a table and passes integer values through the translators. The state,
 * status and detail builders first check that the driver may be asked, then query its interfaces
 * and omit or mark whatever goes unanswered. Nothing is cached here: names and mode lists come
 * from the Device passed in, live values from the driver on each call.
 */
#include "sdi/decklink/device_texts.h"

#include <QStringList>

#include "sdi/decklink/device_list.h"
#include "sdi/decklink/device_users.h"

namespace brv::dl {

namespace {


using nlohmann::json;

// The gate before any driver call below. It needs a driver object and a driver that is not hung,
// since a call into a hung one could block the caller's thread; when it fails, callers return just
// what the Device copy holds.
bool mayAsk(const Device& d) { return d.deckLink && driverResponding(); }

std::string str(const QString& s) { return s.toStdString(); }

// Joins the names of the set bits in table order. Bits without a name are dropped and 0 gives an
// empty string: 5 with {1 capture, 2 playback, 4 serial port} becomes "capture, serial port".
QString bitNames(std::int64_t bits, std::initializer_list<std::pair<std::int64_t, const char*>> names,
                 const char* separator) {
  QStringList out;
  for (const auto& [bit, name] : names)
    if (bits & bit) out << name;
  return out.join(separator);
}

// Run-time twin of dlapi::fourcc, which accepts only array literals while the tables hold
// pointers. Reads exactly four characters, so shorter codes need padding, as in "psf ". The casts
// to uint8_t keep a char above 127 from spreading its sign into the higher bytes.
std::uint32_t codeOf(const char* c) {
  return (std::uint32_t(std::uint8_t(c[0])) << 24) | (std::uint32_t(std::uint8_t(c[1])) << 16) |
         (std::uint32_t(std::uint8_t(c[2])) << 8) | std::uint32_t(std::uint8_t(c[3]));
}

// dl::fourcc is the text of a code; files compiled before this one may bring
// dlapi::fourcc (the code of a literal) into this namespace.
QString codeName(std::int64_t code, std::initializer_list<std::pair<const char*, const char*>> names) {
  // The match compares all 64 bits, whereas the fallback text shows only the low 32.
  for (const auto& [c, name] : names)
    if (code == std::int64_t(codeOf(c))) return name;
  return dl::fourcc(code);
}

}  // namespace

// Input modes are searched first, so a code in both lists takes the name of the input entry. A
// code in neither list still shows as its four characters, and 0 becomes an empty string.
QString modeNameOf(const Device& d, std::int64_t code) {
  for (const Mode& m : d.inputModes)
    if (m.mode == std::int32_t(code)) return m.name;
  for (const Mode& m : d.outputModes)
    if (m.mode == std::int32_t(code)) return m.name;
  return code != 0 ? dl::fourcc(code) : QString();
}

QString formatFlagsText(std::int64_t bits) {
  return bitNames(bits,
                  {{1, "YCbCr 4:2:2"}, {2, "RGB 4:4:4"}, {4, "dual stream 3D"}, {8, "12-bit"}, {16, "10-bit"},
                   {32, "8-bit"}},
                  ", ");
}

QString colorspaceText(std::int64_t code) {
  if (code == 0) return {};
  return codeName(code, {{"r601", "Rec.601"}, {"r709", "Rec.709"}, {"2020", "Rec.2020"}});
}

// No bits at all means SDR. Both HDR bits, 0x60000000, give "HDR PQ, HDR HLG"; serves the detected
// range as well as the set of ranges a card supports.
QString dynamicRangeText(std::int64_t bits) {
  if (bits == 0) return "SDR";
  return bitNames(bits, {{1 << 29, "HDR PQ"}, {1 << 30, "HDR HLG"}}, ", ");
}

QString linkText(std::int64_t code) {
  if (code == 0) return {};
  return codeName(code, {{"lcsl", "single link"}, {"lcdl", "dual link"}, {"lcql", "quad link"}});
}

QString fieldDominanceText(std::int64_t code) {
  if (code == 0) return "unknown";
  return codeName(code,
                  {{"lowr", "lower field first"}, {"uppr", "upper field first"}, {"prog", "progressive"}, {"psf ", "PsF"}});
}

namespace {

// Integers with a known meaning become strings, the rest stay JSON numbers, so a reader of "value"
// must accept both. The one switch serves all three tables: "vicn" is in the attributes and the
// configuration and is decoded alike. The labels need dlapi::fourcc, which is constexpr;
// dl::fourcc goes the other way and returns text.
json attributeValue(const Device& d, std::uint32_t code, std::int64_t v) {
  switch (code) {
    case dlapi::fourcc("vicn"):
    case dlapi::fourcc("vocn"):
      return str(connectionNames(v).join(", "));
    case dlapi::fourcc("aicn"):
    case dlapi::fourcc("aocn"):
      return str(bitNames(v,
                          {{1, "Embedded"}, {2, "AES/EBU"}, {4, "Analog"}, {8, "Analog XLR"}, {16, "Analog RCA"},
                           {32, "Microphone"}, {64, "Headphones"}},
                          ", "));
    case dlapi::fourcc("vios"):
      return str(bitNames(v, {{1, "capture"}, {2, "playback"}}, " + "));
    case dlapi::fourcc("busy"): {
      const QString busy = bitNames(v, {{1, "capture"}, {2, "playback"}, {4, "serial port"}}, ", ");
      // An empty list of names reads as "free", so a value of 0 does not show as a blank.
      return str(busy.isEmpty() ? QString("free") : busy);
    }
    case dlapi::fourcc("dbus"):
      return str(codeName(v, {{"pci ", "PCI"}, {"thun", "Thunderbolt"}, {"usb ", "USB"}}));
    case dlapi::fourcc("dupx"):
      return str(codeName(v, {{"dxfu", "full"}, {"dxha", "half"}, {"dxin", "inactive"}, {"dxsp", "simplex"}}));
    case dlapi::fourcc("icpt"):
      return str(codeName(v, {{"tmsm", "Teranex Mini Smart Panel"}, {"npnl", "none"}}));
    case dlapi::fourcc("prid"):
    case dlapi::fourcc("cvip"):
    case dlapi::fourcc("opix"):
      return str(dl::fourcc(v));
    // Mode codes are named from the device's own mode lists, which is why the device is passed in.
    case dlapi::fourcc("cvim"):
    case dlapi::fourcc("cvom"):
    case dlapi::fourcc("dvim"):
    case dlapi::fourcc("refm"):
      return str(modeNameOf(d, v));
    case dlapi::fourcc("dvff"):
      return str(formatFlagsText(v));
    case dlapi::fourcc("dscl"):
      return str(colorspaceText(v));
    case dlapi::fourcc("dsdr"):
    case dlapi::fourcc("sudr"):
      return str(dynamicRangeText(v));
    case dlapi::fourcc("dslc"):
      return str(linkText(v));
    case dlapi::fourcc("dvfd"):
      return str(fieldDominanceText(v));
    case dlapi::fourcc("pwid"):
      return "x" + std::to_string(v);
    case dlapi::fourcc("plnk"):
      return "Gen " + std::to_string(v);
    default:
      return v;
  }
}

// Selects the getter readTable calls for a row. It has to agree with the type the driver keeps
// under that code, or the row is reported as unsupported.
enum class Kind { String, Integer, Flag, Float, Bytes };
// One table row. `code` must have four characters because codeOf reads that many; `name` is the
// label put into the output.
struct Item {
  const char* code;
  const char* name;
  Kind kind;
};

constexpr Kind S = Kind::String, I = Kind::Integer, F = Kind::Flag, D = Kind::Float, B = Kind::Bytes;

// Row order is output order. Codes are case-sensitive, as "vioY" and "HFRT" show.
const Item kAttributes[] = {
    {"mdln", "Model", S}, {"dspn", "Display name", S}, {"vndr", "Vendor", S}, {"devh", "Device handle", S},
    {"peid", "Persistent ID", I}, {"toid", "Topological ID", I}, {"dgid", "Device group ID", I},
    {"nsbd", "Sub-devices", I}, {"subi", "Sub-device index", I}, {"prid", "Profile", I}, {"dupx", "Duplex", I},
    {"dbus", "Interface", I}, {"vios", "Video I/O", I}, {"vicn", "Video inputs", I}, {"vocn", "Video outputs", I},
    {"aicn", "Audio inputs", I}, {"aocn", "Audio outputs", I}, {"mach", "Max audio channels", I},
    {"iach", "Max analog audio inputs", I}, {"aach", "Max analog audio outputs", I},
    {"airc", "RCA audio inputs", I}, {"aixc", "XLR audio inputs", I}, {"aorc", "RCA audio outputs", I},
    {"aoxc", "XLR audio outputs", I}, {"dccn", "Deck control", I}, {"mprf", "Minimum preroll frames", I},
    {"sudr", "Dynamic ranges", I}, {"keyi", "Internal keying", F}, {"keye", "External keying", F},
    {"infd", "Input format detection", F}, {"hrin", "Reference input", F}, {"hspt", "Serial port (RS-422)", F},
    {"slpn", "Serial port", S}, {"hltc", "LTC timecode input", F}, {"byps", "Bypass relay", F},
    {"ctad", "Clock timing adjustment", F}, {"frin", "Full-frame reference offset", F},
    {"lvla", "SMPTE level A output", F}, {"apsf", "Auto p / PsF on input", F}, {"sdls", "Dual link SDI", F},
    {"sqls", "Quad link SDI", F}, {"idou", "Idle output", F}, {"vioY", "Ancillary data needs 10-bit frames", F},
    {"hdrm", "HDR metadata", F}, {"cmet", "Colour space metadata", F}, {"htim", "HDMI timecode", F},
    {"HFRT", "High frame rate timecode", F}, {"stcg", "Capture groups", F}, {"stpg", "Playback groups", F},
    {"avog", "Analog output gain", F}, {"ovog", "Overall output gain only", F},
    {"aafl", "Input anti-aliasing filter", F}, {"vigm", "Video input gain min", D},
    {"vigx", "Video input gain max", D}, {"vogm", "Video output gain min", D}, {"vogx", "Video output gain max", D},
    {"migm", "Mic gain min", D}, {"migx", "Mic gain max", D}};

// Holds the one Bytes row, "edid". The integers "cvif", "cvof", "reff" and "dtmp" have no case in
// attributeValue and come out as plain numbers.
const Item kStatus[] = {
    {"busy", "Busy", I}, {"visl", "Input signal locked", F}, {"dvim", "Detected input mode", I},
    {"dvff", "Detected input format", I}, {"dvfd", "Detected field dominance", I},
    {"dscl", "Detected colour space", I}, {"dsdr", "Detected dynamic range", I}, {"dslc", "Detected SDI link", I},
    {"cvim", "Input mode", I}, {"cvip", "Input pixel format", I}, {"cvif", "Input flags", I},
    {"cvom", "Output mode", I}, {"cvof", "Output flags", I}, {"opix", "Output pixel format", I},
    {"refl", "Reference locked", F}, {"refm", "Reference mode", I}, {"reff", "Reference flags", I},
    {"pwid", "PCIe link width", I}, {"plnk", "PCIe link speed", I}, {"dtmp", "Temperature (\u00b0C)", I},
    {"icpt", "Interchangeable panel", I}, {"edid", "Received EDID", B}};

// Current settings, not abilities: "byps" is an integer here but a flag in kAttributes, so rows
// cannot be moved between the tables unchanged. "dvom" is turned into a mode name by readTable
// itself.
const Item kConfiguration[] = {
    {"vsl1", "VANC line read 1 (older cards)", I}, {"vsl2", "VANC line read 2", I}, {"vsl3", "VANC line read 3", I},
    {"vicn", "Input connection", I}, {"vocn", "Output connection", I}, {"llvo", "Low latency output", F},
    {"fdfr", "Field flicker removal", F}, {"cptm", "Capture pass-through", I},
    {"bvoc", "Black output during capture", F}, {"pfpr", "Output 1080p as PsF", F},
    {"cfpr", "Capture 1080p as PsF", F}, {"glot", "Reference timing offset", I}, {"voio", "Idle output", I},
    {"dltc", "Timecode from LTC input", F}, {"solc", "SDI output link", I}, {"htpk", "HDMI timecode packing", I},
    {"rec2", "Rec.2020 output", F}, {"444o", "4:4:4 SDI output", F}, {"smta", "SMPTE level A output", F},
    {"byps", "Bypass", I}, {"dvom", "Default output mode", I}};

// Asks twice: a null buffer yields the size, then a buffer of that size is filled. A null result
// means no EDID, which readTable shows as unsupported. `status` must not be null.
json readEdid(dlapi::IDeckLinkStatus* status) {
  std::uint32_t size = 0;
  // The size comes from the driver, so it is bounded before memory is allocated for it.
  if (status->GetBytes(dlapi::fourcc("edid"), nullptr, &size) != dlapi::S_OK || size < 1 || size > 65535) return nullptr;
  std::vector<std::uint8_t> bytes(size, 0);
  if (status->GetBytes(dlapi::fourcc("edid"), bytes.data(), &size) != dlapi::S_OK) return nullptr;
  QStringList hex;
  // The dump stops at 256 bytes while the count tells the full size: 512 bytes give "512 bytes: "
  // and 256 hex pairs.
  for (std::size_t i = 0; i < bytes.size() && i < 256; ++i) hex << QString("%1").arg(bytes[i], 2, 16, QChar('0'));
  return str(QString("%1 bytes: %2").arg(bytes.size()).arg(hex.join(' ')));
}

// Yields one entry per row, answered or not, so a table has the same rows in the same order for
// every card. A missing interface gives an empty array instead. `status` is needed for Bytes rows
// only, because IDeckLinkItems has no GetBytes.
template <std::size_t N>
json readTable(const Device& d, dlapi::IDeckLinkItems* items, dlapi::IDeckLinkStatus* status, const Item (&table)[N],
               bool configuration) {
  json out = json::array();
  if (!items) return out;
  for (const Item& row : table) {
    const std::uint32_t code = codeOf(row.code);
    json value;
    bool ok = false;
    switch (row.kind) {
      case Kind::String: {
        dlapi::DLString s = nullptr;
        ok = items->GetString(code, &s) == dlapi::S_OK;
        // Called even when GetString failed, so a string left behind is still freed; `s` starts as
        // null, which gives an empty text.
        const QString text = takeString(s);
        if (ok) value = str(text);
        break;
      }
      case Kind::Integer: {
        std::int64_t v = 0;
        ok = items->GetInt(code, &v) == dlapi::S_OK;
        if (ok)
          value = (configuration && code == dlapi::fourcc("dvom")) ? json(str(modeNameOf(d, v))) : attributeValue(d, code, v);
        break;
      }
      case Kind::Flag: {
        dlapi::BOOL f = false;
        ok = items->GetFlag(code, &f) == dlapi::S_OK;
        if (ok) value = bool(f);
        break;
      }
      case Kind::Float: {
        double v = 0;
        ok = items->GetFloat(code, &v) == dlapi::S_OK;
        if (ok) value = v;
        break;
      }
      case Kind::Bytes:
        value = status ? readEdid(status) : json();
        ok = !value.is_null();
        break;
    }
    // Each inner pair starts with a string, so the JSON library builds one object from the four.
    // Unanswered rows carry a dash and "supported" false.
    out.push_back({{"name", row.name},
                   {"id", str(dl::fourcc(code))},
                   {"value", ok ? value : json("\u2014")},
                   {"supported", ok}});
  }
  return out;
}

}  // namespace

// Empty means the state could not be read, which differs from "free". Capture is tested before
// playback, so a device doing both (busy 3) is described by its input. Busy 4, the serial port
// alone, reads as "free".
QString stateText(const Device& d) {
  if (!mayAsk(d)) return {};
  auto status = query<dlapi::IDeckLinkStatus>(d.deckLink.get(), dlapi::IID_IDeckLinkStatus);
  if (!status) return {};
  std::int64_t busy = 0;
  if (status->GetInt(dlapi::fourcc("busy"), &busy) != dlapi::S_OK) return {};
  // Unlike modeNameOf this has no four-character fallback: an unknown code gives an empty name,
  // and the text then goes without one.
  auto inputName = [&](std::int64_t code) {
    for (const Mode& m : d.inputModes)
      if (m.mode == std::int32_t(code)) return m.name;
    return QString();
  };
  if (busy & 1) {
    dlapi::BOOL locked = false;
    // Kept apart from `locked`, so that an unanswered query is not reported as "no signal".
    const bool lockRead = status->GetFlag(dlapi::fourcc("visl"), &locked) == dlapi::S_OK;
    if (lockRead && !locked) return "in use: input, no signal";
    std::int64_t code = 0;
    QString name;
    // The detected mode wins over the configured one, which steps in when detection is unanswered
    // or its code has no name in the input list.
    if (status->GetInt(dlapi::fourcc("dvim"), &code) == dlapi::S_OK && !inputName(code).isEmpty())
      name = inputName(code);
    else if (status->GetInt(dlapi::fourcc("cvim"), &code) == dlapi::S_OK)
      name = inputName(code);
    if (!lockRead) return "in use: input";
    return name.isEmpty() ? QString("in use: input, signal") : "in use: input, signal " + name;
  }
  if (busy & 2) {
    std::int64_t code = 0;
    QString name;
    if (status->GetInt(dlapi::fourcc("cvom"), &code) == dlapi::S_OK)
      for (const Mode& m : d.outputModes)
        if (m.mode == std::int32_t(code)) {
          name = m.name;
          break;
        }
    return name.isEmpty() ? QString("in use: output") : "in use: output " + name;
  }
  return "free";
}

QString listText(const Device& d, const QString& users) {
  // A device that was given no label goes by its driver name.
  const QString head = d.label.isEmpty() ? d.name : d.label;
  QStringList parts;
  if (!d.card.isEmpty()) parts << d.card;
  const QString state = stateText(d);
  // The comparison relies on the exact word stateText returns for an idle device; change both
  // together. The two-argument arg() replaces both places in one pass, so a "%2" inside the state
  // text would stay as it is.
  if (!state.isEmpty())
    parts << ((!users.isEmpty() && state != "free") ? QString("%1 (%2)").arg(state, users) : state);
  if (parts.isEmpty()) return head;
  return head + QString::fromUtf8("  \u2014  ") + parts.join(QString::fromUtf8(" \u00b7 "));
}

// Calls usersOf, which belongs to the GUI thread, so this does too. The first six members are
// present in every result; those added later appear only when the driver answered.
json deviceStatus(const Device& d) {
  json out = {{"id", str(d.id)},       {"name", str(d.name)},         {"label", str(d.label)},
              {"model", str(d.model)}, {"state", str(stateText(d))}, {"user", str(usersOf(d.id))}};
  if (!mayAsk(d)) return out;
  auto status = query<dlapi::IDeckLinkStatus>(d.deckLink.get(), dlapi::IID_IDeckLinkStatus);
  if (!status) return out;
  std::int64_t v = 0, w = 0;
  dlapi::BOOL f = false;
  if (status->GetInt(dlapi::fourcc("dtmp"), &v) == dlapi::S_OK) out["temperature"] = v;
  // Written only when width and speed are both known: 4 and 2 give "x4 Gen 2".
  if (status->GetInt(dlapi::fourcc("pwid"), &v) == dlapi::S_OK && status->GetInt(dlapi::fourcc("plnk"), &w) == dlapi::S_OK)
    out["pcie"] = "x" + std::to_string(v) + " Gen " + std::to_string(w);
  auto attrs = query<dlapi::IDeckLinkProfileAttributes>(d.deckLink.get(), dlapi::IID_IDeckLinkProfileAttributes);
  // Only cards with a reference input get a "reference" object. Within it a failed lock query
  // counts as not locked, and a mode of 0 is left out.
  if (attrs && attrs->GetFlag(dlapi::fourcc("hrin"), &f) == dlapi::S_OK && f) {
    dlapi::BOOL locked = false;
    json reference = {{"locked", status->GetFlag(dlapi::fourcc("refl"), &locked) == dlapi::S_OK && locked}};
    if (status->GetInt(dlapi::fourcc("refm"), &v) == dlapi::S_OK && v != 0) reference["mode"] = str(modeNameOf(d, v));
    out["reference"] = reference;
  }
  // A missing "inputLocked" means the query failed; false means it was answered and there is no
  // lock.
  if (status->GetFlag(dlapi::fourcc("visl"), &f) == dlapi::S_OK) out["inputLocked"] = bool(f);
  json detected = json::object();
  if (status->GetInt(dlapi::fourcc("dvim"), &v) == dlapi::S_OK) detected["mode"] = v == 0 ? "" : str(modeNameOf(d, v));
  if (status->GetInt(dlapi::fourcc("dvff"), &v) == dlapi::S_OK) detected["format"] = str(formatFlagsText(v));
  if (status->GetInt(dlapi::fourcc("dscl"), &v) == dlapi::S_OK) detected["colorspace"] = str(colorspaceText(v));
  if (status->GetInt(dlapi::fourcc("dsdr"), &v) == dlapi::S_OK) detected["dynamicRange"] = str(dynamicRangeText(v));
  if (status->GetInt(dlapi::fourcc("dslc"), &v) == dlapi::S_OK) detected["link"] = str(linkText(v));
  if (status->GetInt(dlapi::fourcc("dvfd"), &v) == dlapi::S_OK) detected["fieldDominance"] = str(fieldDominanceText(v));
  // "detected" is omitted as a whole when none of its items could be read.
  if (!detected.empty()) out["detected"] = detected;
  return out;
}

// The tables are absent when the driver may not be asked, but empty arrays when only their
// interface is missing.
json deviceDetails(const Device& d) {
  json out = {{"id", str(d.id)},
              {"name", str(d.name)},
              {"label", str(d.label)},
              {"model", str(d.model)},
              {"card", str(d.card)}};
  if (!mayAsk(d)) return out;
  auto attrs = query<dlapi::IDeckLinkProfileAttributes>(d.deckLink.get(), dlapi::IID_IDeckLinkProfileAttributes);
  auto status = query<dlapi::IDeckLinkStatus>(d.deckLink.get(), dlapi::IID_IDeckLinkStatus);
  auto config = query<dlapi::IDeckLinkConfiguration>(d.deckLink.get(), dlapi::IID_IDeckLinkConfiguration);
  out["attributes"] = readTable(d, attrs.get(), nullptr, kAttributes, false);
  // The same object goes in twice: as the general item reader and as the type that offers
  // GetBytes.
  out["status"] = readTable(d, status.get(), status.get(), kStatus, false);
  out["configuration"] = readTable(d, config.get(), nullptr, kConfiguration, true);
  json modes = json::array();
  for (const Mode& m : d.inputModes) modes.push_back({{"name", str(m.name)}, {"input", true}});
  // Merges by name: inputs A, B and outputs B, C give A with "input", B with both and C with
  // "output". The key for an unsupported direction is absent, not false.
  for (const Mode& m : d.outputModes) {
    bool matched = false;
    for (json& entry : modes)
      if (entry["name"] == str(m.name)) {
        entry["output"] = true;
        matched = true;
      }
    if (!matched) modes.push_back({{"name", str(m.name)}, {"output", true}});
  }
  out["modes"] = modes;
  return out;
}

}  // namespace brv::dl
