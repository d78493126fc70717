/*
 * Builds and describes Blackmagic camera control and tally packets. One static table of parameters
 * serves both directions: findCameraParam resolves what a user typed to a row, whose numbers fit
 * the arguments of cameraCommand, and describeCameraControl looks up names for received group and
 * parameter numbers. cameraCommand yields one padded command, and takeCameraPacket joins queued
 * commands into a packet of at most 255 bytes. The builders and describers must agree on byte
 * layout, padding and number scaling, so a change to one needs the same change in its counterpart.
 */
#include "sdi/codec/camera_control.h"

#include <cmath>
#include <cstring>

#include "sdi/codec/number_text.h"

namespace brv {

// Makes lookups ignore blanks and ASCII case: "Auto Focus" and "autofocus" compare equal. Other
// bytes, UTF-8 sequences among them, pass unchanged.
std::string foldName(std::string s) {
  std::string out;
  out.reserve(s.size());
  for (char c : s) {
    if (c == ' ') continue;
    out += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  }
  return out;
}

}  // namespace brv

namespace brv::sdi {

namespace {

// `type` is the data type byte sent in the command and selects the encoding in cameraCommand.
// `count` is the number of numeric values; it is 0 for triggers and for the text parameter.
struct Row {
  const char* name;
  int group, parameter, type, count;
  const char* label;
  const char* help;
};

// Row order matters to findCameraParam, which returns the first match. Group and parameter
// together must stay unique, since describeCameraControl finds its names by them.
constexpr Row kRows[] = {
    {"Focus", 0, 0, 128, 1, "Focus", "0.0 near … 1.0 far"},
    {"AutoFocus", 0, 1, 0, 0, "Instantaneous autofocus", "trigger"},
    {"Aperture", 0, 2, 128, 1, "Aperture (f-stop)", "aperture value AV: f-number = sqrt(2^AV), -1 … 16"},
    {"Iris", 0, 3, 128, 1, "Aperture (normalised)", "0.0 smallest … 1.0 largest"},
    {"IrisOrdinal", 0, 4, 2, 1, "Aperture (ordinal)", "step 0 … n"},
    {"AutoIris", 0, 5, 0, 0, "Instantaneous auto aperture", "trigger"},
    {"OIS", 0, 6, 0, 1, "Optical image stabilisation", "1 on, 0 off"},
    {"ZoomMM", 0, 7, 2, 1, "Absolute zoom (mm)", "focal length in mm"},
    {"Zoom", 0, 8, 128, 1, "Absolute zoom (normalised)", "0.0 wide … 1.0 tele"},
    {"ZoomSpeed", 0, 9, 128, 1, "Continuous zoom (speed)", "-1.0 wider fast, 0 stop, +1.0 tele fast"},
    {"VideoMode", 1, 0, 1, 5, "Video mode", "frame rate, M-rate, dimensions, interlaced, colour space"},
    {"SensorGain", 1, 1, 1, 1, "Gain (ISO steps)", "1 = 100 ISO, 2 = 200, 4 = 400, 8 = 800, 16 = 1600"},
    {"WhiteBalance", 1, 2, 2, 2, "Manual white balance", "colour temperature 2500-10000 K, tint -50…50"},
    {"AutoWhiteBalance", 1, 3, 0, 0, "Set auto white balance", "trigger"},
    {"RestoreWhiteBalance", 1, 4, 0, 0, "Restore auto white balance", "trigger"},
    {"Exposure", 1, 5, 3, 1, "Exposure (µs)", "1 … 42000"},
    {"ExposureOrdinal", 1, 6, 2, 1, "Exposure (ordinal)", "step 0 … n"},
    {"DynamicRange", 1, 7, 1, 1, "Dynamic range mode", "0 film, 1 video"},
    {"Sharpening", 1, 8, 1, 1, "Video sharpening level", "0 off, 1 low, 2 medium, 3 high"},
    {"RecordingFormat", 1, 9, 2, 5, "Recording format", "file fps, sensor fps, width, height, flags"},
    {"AutoExposureMode", 1, 10, 1, 1, "Auto exposure mode", "0 manual, 1 iris, 2 shutter, 3 iris + shutter, 4 shutter + iris"},
    {"ShutterAngle", 1, 11, 3, 1, "Shutter angle", "degrees × 100 (100 … 36000)"},
    {"ShutterSpeed", 1, 12, 3, 1, "Shutter speed", "1/n second (24 … 2000)"},
    {"Gain", 1, 13, 1, 1, "Gain (dB)", "-128 … 127 dB"},
    {"ISO", 1, 14, 3, 1, "ISO", "ISO value"},
    {"MicLevel", 2, 0, 128, 1, "Mic level", "0.0 … 1.0"},
    {"HeadphoneLevel", 2, 1, 128, 1, "Headphone level", "0.0 … 1.0"},
    {"HeadphoneProgramMix", 2, 2, 128, 1, "Headphone program mix", "0.0 … 1.0"},
    {"SpeakerLevel", 2, 3, 128, 1, "Speaker level", "0.0 … 1.0"},
    {"AudioInputType", 2, 4, 1, 1, "Input type", "0 internal mic, 1 line, 2 low mic, 3 high mic"},
    {"AudioInputLevels", 2, 5, 128, 2, "Input levels", "ch0, ch1: 0.0 … 1.0"},
    {"PhantomPower", 2, 6, 0, 1, "Phantom power", "1 on, 0 off"},
    {"OverlayEnables", 3, 0, 2, 1, "Overlay enables", "bit 0 status, bit 1 frame guides"},
    {"FrameGuidesStyle", 3, 1, 1, 1, "Frame guides style", "0 HDTV, 1 4:3, 2 2.4:1, 3 2.39:1, 4 2.35:1, 5 1.85:1, 6 thirds"},
    {"FrameGuidesOpacity", 3, 2, 128, 1, "Frame guides opacity", "0.1 … 1.0"},
    {"Overlays", 3, 3, 1, 4, "Overlays", "guides style, guide opacity %, safe area %, grid flags"},
    {"Brightness", 4, 0, 128, 1, "Brightness", "0.0 … 1.0"},
    {"DisplayOverlays", 4, 1, 2, 1, "Overlay enables", "0x4 zebra, 0x8 peaking"},
    {"ZebraLevel", 4, 2, 128, 1, "Zebra level", "0.0 … 1.0"},
    {"PeakingLevel", 4, 3, 128, 1, "Peaking level", "0.0 … 1.0"},
    {"ColorBars", 4, 4, 1, 1, "Colour bars display time", "0 off, 1-30 seconds"},
    {"FocusAssist", 4, 5, 1, 2, "Focus assist", "method (0 peak, 1 lines), line colour (0 red … 4 black)"},
    {"TallyBrightness", 5, 0, 128, 1, "Tally brightness", "0.0 … 1.0"},
    {"FrontTallyBrightness", 5, 1, 128, 1, "Front tally brightness", "0.0 … 1.0"},
    {"RearTallyBrightness", 5, 2, 128, 1, "Rear tally brightness", "0.0 … 1.0"},
    {"ReferenceSource", 6, 0, 1, 1, "Source", "0 internal, 1 program, 2 external"},
    {"ReferenceOffset", 6, 1, 3, 1, "Offset", "± pixels"},
    {"RealTimeClock", 7, 0, 3, 2, "Real time clock", "BCD time HHMMSSFF, BCD date YYYYMMDD"},
    {"Language", 7, 1, 5, 0, "System language", "two-letter ISO 639-1 code"},
    {"Timezone", 7, 2, 3, 1, "Timezone", "minutes from UTC"},
    {"Location", 7, 3, 4, 2, "Location", "BCD latitude, longitude"},
    {"Lift", 8, 0, 128, 4, "Lift adjust", "red, green, blue, luma: -2 … 2"},
    {"Gamma", 8, 1, 128, 4, "Gamma adjust", "red, green, blue, luma: -4 … 4"},
    {"ColorGain", 8, 2, 128, 4, "Gain adjust", "red, green, blue, luma: 0 … 16"},
    {"Offset", 8, 3, 128, 4, "Offset adjust", "red, green, blue, luma: -8 … 8"},
    {"Contrast", 8, 4, 128, 2, "Contrast adjust", "pivot 0 … 1, adjust 0 … 2"},
    {"LumaMix", 8, 5, 128, 1, "Luma mix", "0.0 … 1.0"},
    {"ColorAdjust", 8, 6, 128, 2, "Colour adjust", "hue -1 … 1, saturation 0 … 2"},
    {"ColorReset", 8, 7, 0, 0, "Correction reset default", "trigger"},
    {"Codec", 10, 0, 1, 2, "Codec", "basic codec, variant"},
    {"Transport", 10, 1, 1, 4, "Transport mode", "mode (0 preview, 1 play, 2 record), speed, flags, medium"},
    {"PanTilt", 11, 0, 128, 2, "Pan/tilt velocity", "pan -1 … 1, tilt -1 … 1"},
    {"PTZPreset", 11, 1, 1, 2, "Memory preset", "command (0 reset, 1 store, 2 recall), slot 0 … 5"},
};

const char* categoryOf(int group) {
  switch (group) {
    case 0: return "Lens";
    case 1: return "Video";
    case 2: return "Audio";
    case 3: return "Output";
    case 4: return "Display";
    case 5: return "Tally";
    case 6: return "Reference";
    case 7: return "Configuration";
    case 8: return "Color Correction";
    case 10: return "Media";
    case 11: return "PTZ Control";
    default: return "";
  }
}

// Writes the low byte first. Negative numbers arrive in two's complement, so -2 in two bytes
// becomes FE FF.
void putLittle(std::vector<uint8_t>& out, uint64_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<uint8_t>((v >> (8 * i)) & 0xFF));
}

double clampFinite(double v, double lo, double hi) {
  if (!std::isfinite(v)) return std::isnan(v) ? 0 : (v > 0 ? hi : lo);
  return v < lo ? lo : (v > hi ? hi : v);
}

}  // namespace

// Built on the first call and not changed afterwards, which keeps the pointers handed out by
// findCameraParam valid for the rest of the program.
const std::vector<CameraParam>& cameraParams() {
  static const std::vector<CameraParam> table = [] {
    std::vector<CameraParam> t;
    for (const Row& r : kRows)
      t.push_back({r.name, r.group, r.parameter, r.type, r.count, categoryOf(r.group), r.label,
                   r.help});
    return t;
  }();
  return table;
}

// Accepts a name, a label or the numbers, so "Lift", "lift adjust" and "8.0" find the same row.
// Two rows share the label "Overlay enables"; that text finds the earlier one, 3.0, and the other
// is reached by "DisplayOverlays" or "4.1". Returns null when nothing matches.
const CameraParam* findCameraParam(const std::string& name) {
  const std::string query = foldName(name);
  for (const CameraParam& p : cameraParams()) {
    if (foldName(p.name) == query || foldName(p.label) == query ||
        std::to_string(p.group) + "." + std::to_string(p.parameter) == query)
      return &p;
  }
  return nullptr;
}

// Encodes the values by type, then puts an eight-byte header in front: camera, length, two zero
// bytes, group, parameter, type and operation. An empty `values` list gives a command without
// payload, as triggers need.
std::vector<uint8_t> cameraCommand(int camera, int group, int parameter, int type, int operation,
                                   const std::vector<double>& values, const std::string& text) {
  std::vector<uint8_t> data;
  for (double v0 : values) {
    const double v = std::isnan(v0) ? 0 : v0;
    switch (type) {
      case 0: data.push_back(v != 0 ? 1 : 0); break;
      // Clamping comes before the cut to one byte; otherwise 200 would be sent as 0xC8, which
      // reads back as -56. The two-byte case below needs it for the same reason.
      case 1: putLittle(data, static_cast<uint64_t>(roundToInt64(clampFinite(v, -128, 127))), 1); break;
      case 2: putLittle(data, static_cast<uint64_t>(roundToInt64(clampFinite(v, -32768, 32767))), 2); break;
      case 3: putLittle(data, static_cast<uint64_t>(roundToInt64(v)), 4); break;
      case 4: putLittle(data, static_cast<uint64_t>(roundToInt64(v)), 8); break;
      case 128: {
        // Fixed point with 11 fraction bits: 0.5 becomes 1024, sent as 00 04. The upper limit
        // stays just under 16 because 16 * 2048 is 32768, one more than a signed 16-bit number
        // holds.
        const int64_t fixed = v < -16 ? -32768 : roundToInt64(std::fmin(v, 15.9995) * 2048);
        putLittle(data, static_cast<uint64_t>(fixed), 2);
        break;
      }
      default: break;
    }
  }
  // Numeric values add nothing for type 5; the payload is the bytes of the text, without a
  // terminator.
  if (type == 5) data.assign(text.begin(), text.end());
  // The length counts the last four header bytes and the data but not the padding. One type 128
  // value gives length 6 and ten bytes, which the loop below fills up to twelve.
  std::vector<uint8_t> out = {static_cast<uint8_t>(camera & 0xFF),
                              static_cast<uint8_t>((data.size() + 4) & 0xFF),
                              0,
                              0,
                              static_cast<uint8_t>(group & 0xFF),
                              static_cast<uint8_t>(parameter & 0xFF),
                              static_cast<uint8_t>(type & 0xFF),
                              static_cast<uint8_t>(operation & 0xFF)};
  out.insert(out.end(), data.begin(), data.end());
  while (out.size() % 4) out.push_back(0);
  return out;
}

// Takes whole commands from the front, in order, and leaves those that no longer fit for the next
// call. Commands are never split across packets.
std::vector<uint8_t> takeCameraPacket(std::deque<std::vector<uint8_t>>& queue) {
  std::vector<uint8_t> packet;
  while (!queue.empty()) {
    if (packet.size() + queue.front().size() > 255) {
      // A single command over 255 bytes could never be sent and would block the queue, so it is
      // dropped. That call returns an empty packet even if more commands wait, so an empty result
      // does not prove that the queue is empty.
      if (packet.empty()) queue.pop_front();
      break;
    }
    packet.insert(packet.end(), queue.front().begin(), queue.front().end());
    queue.pop_front();
  }
  return packet;
}

// In each pair the first flag is program and the second preview; the first entry is camera 1.
std::vector<uint8_t> buildTally(const std::vector<std::pair<bool, bool>>& cameras,
                                bool monitorProgram, bool monitorPreview) {
  // One byte for the monitor flags, then one per two cameras, rounded up: three cameras take three
  // bytes, none takes one.
  std::vector<uint8_t> out((cameras.size() + 1) / 2 + 1, 0);
  out[0] = static_cast<uint8_t>((monitorProgram ? 1 : 0) | (monitorPreview ? 2 : 0));
  for (size_t i = 0; i < cameras.size(); ++i) {
    const uint8_t bits =
        static_cast<uint8_t>((cameras[i].first ? 1 : 0) | (cameras[i].second ? 2 : 0));
    // Cameras 1, 3, 5 use the low nibble and 2, 4, 6 the high one, so camera 4 (i = 3) lands in
    // the high half of byte 2.
    out[1 + i / 2] |= static_cast<uint8_t>(i % 2 ? bits << 4 : bits);
  }
  return out;
}

// Walks the commands by their length byte and gives each a JSON entry and a line of text. The type
// in the packet, not the one in the table, decides how the payload is read, so unlisted parameters
// are decoded too.
nlohmann::json describeCameraControl(const std::vector<uint8_t>& d) {
  nlohmann::json commands = nlohmann::json::array();
  std::string text;
  const size_t n = d.size();
  size_t p = 0;
  while (p + 4 <= n) {
    const int dest = d[p], length = d[p + 1], id = d[p + 2];
    // Zero fill after the last command would otherwise read as empty commands for camera 0.
    if (dest == 0 && length == 0 && id == 0) break;
    // A command running past the end stops the walk; those already decoded are kept.
    if (p + 4 + static_cast<size_t>(length) > n) break;
    // Commands with another id, or too short for the four parameter bytes, are stepped over
    // without an entry.
    if (id == 0 && length >= 4) {
      const int group = d[p + 4], parameter = d[p + 5], type = d[p + 6], operation = d[p + 7];
      const uint8_t* payload = d.data() + p + 8;
      const size_t size = static_cast<size_t>(length - 4);
      // Stays 0 for text and unknown types. Unknown ones are still listed, with no values.
      int width = 0;
      if (type == 0 || type == 1) width = 1;
      else if (type == 2 || type == 128) width = 2;
      else if (type == 3) width = 4;
      else if (type == 4) width = 8;
      nlohmann::json values = nlohmann::json::array();
      std::string valuesText;
      if (type == 5) {
        valuesText = "\"" + std::string(payload, payload + size) + "\"";
      } else if (width > 0) {
        // Leftover bytes too few for a whole value are ignored.
        for (size_t off = 0; off + static_cast<size_t>(width) <= size; off += static_cast<size_t>(width)) {
          uint64_t raw = 0;
          for (int b = 0; b < width; ++b) raw |= uint64_t(payload[off + static_cast<size_t>(b)]) << (8 * b);
          int64_t sv;
          if (width == 8) {
            std::memcpy(&sv, &raw, sizeof sv);
          } else {
            // Extends the sign by flipping the top bit and subtracting it: the two bytes 00 F8
            // give 0xF800, then 0x7800 - 0x8000 = -2048, which type 128 scales to -1.0.
            const uint64_t sign = uint64_t(1) << (8 * width - 1);
            sv = static_cast<int64_t>(raw ^ sign) - static_cast<int64_t>(sign);
          }
          double v = static_cast<double>(sv);
          if (type == 128) v /= 2048.0;
          values.push_back(v);
          if (!valuesText.empty()) valuesText += ", ";
          valuesText += shortNumber(v);
        }
      }
      std::string name;
      for (const CameraParam& row : cameraParams())
        if (row.group == group && row.parameter == parameter) {
          name = row.category + " \xE2\x96\xB8 " + row.label;
          break;
        }
      // Parameters missing from the table are shown by number, such as "9.3".
      if (name.empty()) name = std::to_string(group) + "." + std::to_string(parameter);
      std::string line = dest == 255 ? "All cameras" : "Camera " + std::to_string(dest);
      line += ": " + name;
      // Triggers carry no payload, so their line ends after the name.
      if (!valuesText.empty()) line += (operation == 1 ? " += " : " = ") + valuesText;
      commands.push_back({{"camera", dest},
                          {"group", group},
                          {"parameter", parameter},
                          {"type", type},
                          {"operation", operation == 1 ? "offset" : "assign"},
                          {"values", values},
                          {"name", name},
                          {"text", line}});
      if (!text.empty()) text += "; ";
      text += line;
    }
    // Rounds up to the four-byte boundary that cameraCommand pads to: length 6 advances (4 + 6 +
    // 3) / 4 * 4 = 12 bytes.
    p += (4 + static_cast<size_t>(length) + 3) / 4 * 4;
  }
  if (text.empty()) text = "Blackmagic camera control (no commands)";
  return {{"format", "Blackmagic camera control"}, {"commands", commands}, {"text", text}};
}

// Reverses the layout of buildTally, but lists only cameras with at least one flag set.
nlohmann::json describeTally(const std::vector<uint8_t>& d) {
  nlohmann::json cameras = nlohmann::json::array();
  std::string program, preview;
  auto add = [](std::string& list, int camera) {
    if (!list.empty()) list += ", ";
    list += std::to_string(camera);
  };
  for (size_t i = 1; i < d.size(); ++i) {
    for (int half = 0; half < 2; ++half) {
      const int bits = half ? d[i] >> 4 : d[i] & 0x0F;
      // Byte 2 holds cameras 3 (low nibble) and 4 (high nibble).
      const int camera = static_cast<int>(2 * i) - 1 + half;
      const bool pgm = bits & 1, pvw = bits & 2;
      if (!pgm && !pvw) continue;
      cameras.push_back({{"camera", camera}, {"program", pgm}, {"preview", pvw}});
      if (pgm) add(program, camera);
      if (pvw) add(preview, camera);
    }
  }
  // "count" is the number of camera slots in the packet, not of lit cameras. Three cameras from
  // buildTally are reported as 4, because the last byte has room for two. The empty case is
  // separate since size() - 1 would wrap around.
  nlohmann::json out = {{"format", "Blackmagic tally"},
                        {"cameras", cameras},
                        {"count", d.empty() ? 0 : 2 * (d.size() - 1)}};
  // The monitor flags and version come from byte 0, so these keys are absent for an empty packet.
  if (!d.empty()) {
    out["monitorProgram"] = static_cast<bool>(d[0] & 1);
    out["monitorPreview"] = static_cast<bool>(d[0] & 2);
    out["version"] = d[0] >> 4;
  }
  const std::string dash = "\xE2\x80\x94";
  out["text"] = "Tally: program " + (program.empty() ? dash : program) + ", preview " +
                (preview.empty() ? dash : preview);
  return out;
}

}  // namespace brv::sdi
