/*
 * Moves streaming, recorder and output format settings between the preset's XML blocks and the
 * application's state. The readers take a field from its element or attribute and the writers run
 * the same mapping backwards on the existing tree, so the two halves must be changed together.
 * Streaming destinations are XML fragments held as text inside a child, which are parsed, edited
 * as a copy and stored again only when the result differs. Frame rates are stored as ticks plus an
 * interlaced flag, and are compared as rate names before they are written.
 */
#include "interop/zaro/output_blocks.h"

#include <algorithm>
#include <climits>

#include "interop/zaro/conversions.h"
#include "interop/zaro/effects.h"
#include "interop/zaro/net_text.h"
#include "state/address_secret.h"
#include "state/streaming_profiles.h"

namespace brv::zaro {

namespace {

// Parses as 64 bits first so that a number outside the int range is noticed and not cut off.
// "1280" gives 1280; "", "2.5" and "3000000000" all give 0, so a caller who wants another default
// must supply it as text or test for the element.
int integer(const QString& text) {
  bool ok = false;
  const qlonglong v = text.trimmed().toLongLong(&ok);
  return ok && v >= INT_MIN && v <= INT_MAX ? static_cast<int>(v) : 0;
}

// Null when there are no profiles. An index out of range is clamped and not refused: 5 with two
// profiles selects the second, -1 the first.
const StreamingProfile* selectedProfile(const AppSettings& s) {
  const auto& profiles = s.streaming.profiles;
  if (profiles.empty()) return nullptr;
  const int i = std::clamp(s.streaming.selectedProfile, 0, static_cast<int>(profiles.size()) - 1);
  return &profiles[static_cast<std::size_t>(i)];
}

// Removes the empty-element mark from direct children that have no children of their own; deeper
// levels are not visited.
void clearEmptyMarks(XNode& node) {
  for (XNode& c : node.children)
    if (c.children.empty()) c.selfClosing = false;
}

// The flag may be "1"/"0" as in the recorder blocks or "True"/"False" as in the output format,
// since toBool reads both.
std::string rateOf(const QString& ticks, const QString& interlaced) {
  return rateFromTicks(ticks, toBool(interlaced, false));
}

}  // namespace

// "Custom_RTMP_Server" becomes "Custom RTMP Server".
QString providerFromZaro(const QString& text) {
  QString out = text;
  return out.replace(QLatin1Char('_'), QLatin1Char(' '));
}

// Two providers are written as the custom server. This mapping is one-way: providerFromZaro turns
// that text into "Custom RTMP Server", not back into either name. For other names spaces become
// underscores.
QString zaroProvider(const QString& providerName) {
  if (providerName == QStringLiteral("VK Video") || providerName == QStringLiteral("Rutube"))
    return QStringLiteral("Custom_RTMP_Server");
  QString out = providerName;
  return out.replace(QLatin1Char(' '), QLatin1Char('_'));
}

// Fills the destinations first and the selected profile's encoder quality after them. Without a
// StreamingSetting child nothing is touched, and without profiles the destinations are still read.
void readStreaming(const XNode& block, ProductionState& p, AppSettings& s) {
  const XNode* setting = block.child(name("StreamingSetting"));
  if (!setting) return;
  // The children are Destination0 to Destination2. With two destinations in the production only
  // the first two are read; a fourth production entry keeps its values.
  const std::size_t count = std::min<std::size_t>(3, p.streamingDestinations.size());
  for (std::size_t i = 0; i < count; ++i) {
    XNode fragment;
    // A fragment that does not parse leaves its destination as it was and does not stop the later
    // ones.
    if (!parseFlat(setting->childText(QStringLiteral("Destination%1").arg(i)), fragment)) continue;
    StreamDestination& d = p.streamingDestinations[i];
    d.destination = providerFromZaro(fragment.childText(name("Provider"), QStringLiteral("None")))
                        .toStdString();
    d.url = fragment.childText(name("URL")).toStdString();
    // A pass phrase, key or token inside the address is kept apart and
    // shown masked, as when the operator types it.
    keepUrlSecret(d);
    d.key = fragment.childText(name("Stream")).toStdString();
    d.username = fragment.childText(name("Username")).toStdString();
    d.password = fragment.childText(name("Password")).toStdString();
    // Assigned only when the element exists, so a fragment without it keeps the user agent already
    // set.
    if (fragment.child(name("UserAgent")))
      d.userAgent = fragment.childText(name("UserAgent")).toStdString();
  }
  if (s.streaming.profiles.empty()) return;
  // The same clamp as in selectedProfile, repeated here because that helper returns a pointer to
  // const and the profile is changed below.
  StreamingProfile& profile = s.streaming.profiles[static_cast<std::size_t>(std::clamp(
      s.streaming.selectedProfile, 0, static_cast<int>(s.streaming.profiles.size()) - 1))];
  StreamingQualitySettings& qy = profile.quality;
  // The fallback stands in for a missing child only. An EncodeWidth that is present but empty
  // yields empty text, which integer() turns into 0 and not into 1280.
  auto text = [setting](const char* child, const char* fallback) {
    const XNode* c = setting->child(name(child));
    return c ? c->text : QString::fromLatin1(fallback);
  };
  qy.width = integer(text("EncodeWidth", "1280"));
  qy.height = integer(text("EncodeHeight", "720"));
  qy.videoKbps = integer(text("VideoDataRate", "2500"));
  qy.audioKbps = integer(text("AudioDataRate0", "128"));
  qy.format = text("VideoFormat0", "H264").toStdString();
  qy.profile = text("Profile", "Baseline").toStdString();
  qy.level = text("Level", "3.1").toStdString();
  qy.preset = text("Preset", "veryfast").toStdString();
  qy.keyframe = text("KeyframeFrequency", "2 seconds").toStdString();
  qy.delay = toDouble(text("StreamDelay", ""), 0);
  qy.threads = integer(text("Threads", "4"));
  qy.networkBuffer = integer(text("NetworkBuffer", "20"));
  qy.strictCbr = toBool(text("StrictCBR", ""), false);
  qy.nalCbr = toBool(text("NALCBR", ""), false);
  qy.keyframeAligned = toBool(text("KeyframeAligned", ""), false);
  // The profile's first quality entry and the first destination repeat the selected quality. Both
  // are set after all fields of qy are filled, otherwise they would hold values from before the
  // read.
  if (!profile.qualities.empty()) profile.qualities.front() = qy;
  if (!p.streamingDestinations.empty())
    p.streamingDestinations.front().quality = streamQualityName(qy);
}

// Works only inside an existing StreamingSetting. Each destination is handled by itself, then the
// quality of the selected profile is written; with no profile the encoder children stay as they
// are.
void writeStreaming(XNode& block, const ProductionState& p, const AppSettings& s) {
  XNode* setting = block.child(name("StreamingSetting"));
  if (!setting) return;
  const std::size_t count = std::min<std::size_t>(3, p.streamingDestinations.size());
  for (std::size_t i = 0; i < count; ++i) {
    const StreamDestination& d = p.streamingDestinations[i];
    const QString child = QStringLiteral("Destination%1").arg(i);
    XNode read;
    // Drops whatever a failed parse may have left in the node, so the edit starts from an empty
    // one.
    if (!parseFlat(setting->childText(child), read)) read = XNode{};
    XNode copy = read;
    const QString provider = copy.childText(name("Provider"), QStringLiteral("None"));
    const QString wanted = q(d.destination);
    // The first test keeps "Custom_RTMP_Server" for a destination named "Rutube". The second keeps
    // a provider the file spells with spaces: "My Server" differs from the converted "My_Server"
    // but reads as the same name.
    if (provider != zaroProvider(wanted) && providerFromZaro(provider) != wanted)
      copy.setChildText(name("Provider"), zaroProvider(wanted));
    // The other program streams with the whole address, as with the key.
    putText(copy, name("URL"), q(connectUrl(d)));
    putText(copy, name("Stream"), q(d.key));
    putText(copy, name("Username"), q(d.username));
    putText(copy, name("Password"), q(d.password));
    if (copy.child(name("UserAgent"))) putText(copy, name("UserAgent"), q(d.userAgent));
    // Runs after the last edit, so that fields the edits left empty are covered too.
    clearEmptyMarks(copy);
    const QString text = writeFlat(copy);
    // The comparison is with the parsed original written by the same function, not with the stored
    // text, so formatting that parsing drops does not cause a rewrite by itself.
    if (text != writeFlat(read)) setting->setChildText(child, text);
  }
  const StreamingProfile* profile = selectedProfile(s);
  if (!profile) return;
  const StreamingQualitySettings& qy = profile->quality;
  putText(*setting, name("EncodeWidth"), QString::number(qy.width));
  putText(*setting, name("EncodeHeight"), QString::number(qy.height));
  putText(*setting, name("VideoDataRate"), QString::number(qy.videoKbps));
  putText(*setting, name("AudioDataRate0"), QString::number(qy.audioKbps));
  putText(*setting, name("VideoFormat0"), q(qy.format));
  putText(*setting, name("Profile"), q(qy.profile));
  putText(*setting, name("Level"), q(qy.level));
  putText(*setting, name("Preset"), q(qy.preset));
  putText(*setting, name("KeyframeFrequency"), q(qy.keyframe));
  putTextF(*setting, name("StreamDelay"), qy.delay);
  putText(*setting, name("Threads"), QString::number(qy.threads));
  putText(*setting, name("NetworkBuffer"), QString::number(qy.networkBuffer));
  auto bit = [](bool on) { return on ? QStringLiteral("1") : QStringLiteral("0"); };
  putText(*setting, name("StrictCBR"), bit(qy.strictCbr));
  putText(*setting, name("NALCBR"), bit(qy.nalCbr));
  putText(*setting, name("KeyframeAligned"), bit(qy.keyframeAligned));
}

// An absent element keeps the recorder's current value. A present but unreadable one depends on
// the field: the MPEG bit rate and WMVFPS keep theirs, the audio delay becomes 0, the two switches
// become true and whole numbers become 0.
void readRecorder(const XNode& b, RecorderSettings& r) {
  auto has = [&b](const char* c) { return b.child(name(c)) != nullptr; };
  auto text = [&b](const char* c) { return b.childText(name(c)); };
  if (has("Size")) r.size = text("Size").toStdString();
  if (has("FrameRate")) r.frameRate = rateOf(text("FrameRate"), text("FrameRateInterlaced"));
  if (has("Filename")) {
    // Only the name is taken from the stored path, and a path without a name keeps the current
    // file name.
    const QString file = fileName(text("Filename"));
    if (!file.isEmpty()) r.filename = file.toStdString();
  }
  if (has("MPEGBitRate")) r.bitRateMbps = toDouble(text("MPEGBitRate"), r.bitRateMbps);
  if (has("HardwareAcceleration")) r.hwEncoder = toBool(text("HardwareAcceleration"), true);
  if (has("Audio")) r.audio = toBool(text("Audio"), true);
  if (has("AudioDelay")) r.audioDelay = toDouble(text("AudioDelay"), 0);
  if (has("AudioBitRate")) r.audioBitrate = integer(text("AudioBitRate"));
  if (has("WMVBitRate")) r.wmvBitrate = integer(text("WMVBitRate"));
  if (has("WMVQuality")) r.wmvQuality = integer(text("WMVQuality"));
  if (has("WMVFPS")) r.wmvFps = toDouble(text("WMVFPS"), r.wmvFps);
  if (has("WMVAudioCodec")) r.wmvAudioCodec = text("WMVAudioCodec").toStdString();
  if (has("WMVPort")) r.httpPort = integer(text("WMVPort"));
}

// Writes only fields whose element the block already has, so a block keeps its set of elements.
// FrameRateInterlaced is the exception: it is set together with FrameRate.
void writeRecorder(XNode& b, const RecorderSettings& r) {
  auto has = [&b](const char* c) { return b.child(name(c)) != nullptr; };
  auto bit = [](bool on) { return on ? QStringLiteral("1") : QStringLiteral("0"); };
  if (has("Size")) putText(b, name("Size"), q(r.size));
  // Rates are compared by name, so a tick count that already stands for the wanted rate is left
  // exactly as stored.
  if (has("FrameRate") && rateOf(b.childText(name("FrameRate")),
                                 b.childText(name("FrameRateInterlaced"))) != r.frameRate) {
    bool interlaced = false;
    // This call also fills the interlaced flag, so it must come before the line that writes the
    // flag.
    b.setChildText(name("FrameRate"), ticksFromRate(r.frameRate, &interlaced));
    b.setChildText(name("FrameRateInterlaced"), bit(interlaced));
  }
  if (has("Filename")) {
    const QString current = b.childText(name("Filename"));
    // Comparing names alone keeps the stored folder: "D:\Shows\a.mp4" stays while the recorder
    // holds "a.mp4", but a new name replaces the whole path. An empty element stays empty as long
    // as the recorder holds "capture.mp4", because the reader ignores an empty name.
    if (fileName(current).toStdString() != r.filename &&
        (!current.isEmpty() || r.filename != "capture.mp4"))
      b.setChildText(name("Filename"), q(r.filename));
  }
  if (has("MPEGBitRate")) putTextF(b, name("MPEGBitRate"), r.bitRateMbps);
  if (has("HardwareAcceleration")) putText(b, name("HardwareAcceleration"), bit(r.hwEncoder));
  if (has("Audio")) putText(b, name("Audio"), bit(r.audio));
  if (has("AudioDelay")) putTextF(b, name("AudioDelay"), r.audioDelay);
  if (has("AudioBitRate")) putText(b, name("AudioBitRate"), QString::number(r.audioBitrate));
  if (has("WMVBitRate")) putText(b, name("WMVBitRate"), QString::number(r.wmvBitrate));
  if (has("WMVQuality")) putText(b, name("WMVQuality"), QString::number(r.wmvQuality));
  if (has("WMVFPS")) putTextF(b, name("WMVFPS"), r.wmvFps);
  if (has("WMVAudioCodec")) putText(b, name("WMVAudioCodec"), q(r.wmvAudioCodec));
  if (has("WMVPort")) putText(b, name("WMVPort"), QString::number(r.httpPort));
}

void readOutputs(const XNode& root, AppSettings& s) {
  if (const XNode* format = root.child(name("OutputFormat"))) {
    if (format->hasAttr(name("OutputSize")))
      s.display.outputSize = format->attr(name("OutputSize")).toStdString();
    if (format->hasAttr(name("OutputFrameRate")))
      s.display.frameRate = rateOf(format->attr(name("OutputFrameRate")),
                                   format->attr(name("OutputFrameRateInterlaced")));
  }
  auto& recorders = s.recording.recorders;
  if (const XNode* b = root.child(name("RecordingSettings")); b && !recorders.empty())
    readRecorder(*b, recorders[0]);
  // The second block needs a second recorder; with only one it is ignored and never falls back to
  // the first.
  if (const XNode* b = root.child(name("RecordingSettings2")); b && recorders.size() >= 2)
    readRecorder(*b, recorders[1]);
  if (const XNode* z = root.child(name("ZiredAvazozSettings"))) {
    if (z->child(name("MPEGBitRate")))
      s.ziredAvazoz.videoBitrate =
          toDouble(z->childText(name("MPEGBitRate")), s.ziredAvazoz.videoBitrate);
    // integer() knows no fallback, so only this test keeps the current bit rate when the element
    // is absent.
    if (z->child(name("AudioBitRate")))
      s.ziredAvazoz.audioBitrate = integer(z->childText(name("AudioBitRate")));
  }
}

void writeOutputs(XNode& root, const ProductionState& p, const AppSettings& s) {
  if (XNode* format = root.child(name("OutputFormat"))) {
    putAttr(*format, name("OutputSize"), q(s.display.outputSize));
    // Written in one direction only: a full screen output sets "True", while any other state
    // leaves the attribute as the file has it.
    if (format->hasAttr(name("FullscreenEnabled")) && p.outputStatus.fullscreen)
      putAttr(*format, name("FullscreenEnabled"), QStringLiteral("True"));
    if (rateOf(format->attr(name("OutputFrameRate")),
               format->attr(name("OutputFrameRateInterlaced"))) != s.display.frameRate) {
      bool interlaced = false;
      format->setAttr(name("OutputFrameRate"), ticksFromRate(s.display.frameRate, &interlaced));
      // As an attribute of the output format the flag is written "True" or "False", whereas
      // writeRecorder uses "1" and "0".
      format->setAttr(name("OutputFrameRateInterlaced"), netBool(interlaced));
    }
  }
  const auto& recorders = s.recording.recorders;
  if (XNode* b = root.child(name("RecordingSettings")); b && !recorders.empty())
    writeRecorder(*b, recorders[0]);
  if (XNode* b = root.child(name("RecordingSettings2")); b && recorders.size() >= 2)
    writeRecorder(*b, recorders[1]);
  if (XNode* z = root.child(name("ZiredAvazozSettings"))) {
    if (z->child(name("MPEGBitRate")))
      putTextF(*z, name("MPEGBitRate"), s.ziredAvazoz.videoBitrate);
    if (z->child(name("AudioBitRate")))
      putText(*z, name("AudioBitRate"), QString::number(s.ziredAvazoz.audioBitrate));
  }
}

}  // namespace brv::zaro
