/*
 * Moves the values of network inputs between a zAro element and InputState, with one read and
 * write pair for each kind. Reading picks the pair by the input's own type, writing by the
 * element's code, so a Stream input can go back as code 20, 7000 or 10000. Readers fill optional
 * parts of input.source, and writers skip an address, label, browser or call part that is unset.
 * Stream type names and return audio names go through tables that both directions share.
 */
#include "interop/zaro/source_network.h"

#include <QRegularExpression>
#include <climits>

#include "interop/zaro/conversions.h"
#include "interop/zaro/effects.h"
#include "interop/zaro/input_types.h"
#include "interop/zaro/net_text.h"
#include "interop/zaro/source_fields.h"
#include "state/address_secret.h"

namespace brv::zaro {

namespace {

// Ties a StreamType number to the name kept in the state. The name is the key on the way back, so
// an edited name no longer matches a state that holds the old one.
struct StreamRow {
  int code;
  const char* name;
};
const StreamRow kStreamTypes[] = {
    {0, "RTSP over UDP"},
    {5, "RTSP over TCP"},
    {10, "Transport Stream over UDP"},
    {20, "Transport Stream over TCP"},
    {30, "Transport Stream over TCP Pull"},
    {100, "VLC (RTMP,UDP,RTP,RTSP,TS)"},
    {200, "SRT (Caller)"},
    {201, "SRT (Listener)"},
    {202, "SRT (Rendezvous)"},
};

// An unlisted code takes the name of code 5, the same default readStream uses when a plain stream
// has no StreamType.
const char* streamName(int code) {
  for (const StreamRow& row : kStreamTypes)
    if (row.code == code) return row.name;
  return "RTSP over TCP";
}

// Exact names come first, then other spellings are sorted by keyword. SRT matches in either case
// but Listener and Rendezvous only as written: "srt Listener" gives 201 and "SRT" alone gives 200.
int streamCode(const QString& type) {
  for (const StreamRow& row : kStreamTypes)
    if (type == QLatin1String(row.name)) return row.code;
  if (type.contains(QStringLiteral("SRT"), Qt::CaseInsensitive))
    return type.contains(QStringLiteral("Listener"))     ? 201
           : type.contains(QStringLiteral("Rendezvous")) ? 202
                                                         : 200;
  return type.contains(QStringLiteral("VLC")) ? 100 : 5;
}

// The position is the VideoCallReturnAudioIndex value, so the order must stay: 3 is Bus C and 8 is
// Headphones. readCall and writeCall both have the last index, 8, written into their code.
const char* const kReturnAudio[] = {"Master", "Bus A", "Bus B", "Bus C",     "Bus D",
                                    "Bus E",  "Bus F", "Bus G", "Headphones"};

void readStream(const XNode& node, InputState& input) {
  InputSource& s = input.source;
  const int type = typeCode(node);
  // Code 7000 counts as 100, the VLC row, whatever its attribute says. Without the attribute, code
  // 10000 counts as 200 and the others as 5.
  const int code = type == 7000    ? 100
                   : type == 10000 ? attrInteger(node, "StreamType", "200")
                                   : attrInteger(node, "StreamType", "5");
  s.streamType = streamName(code);
  // An absent attribute leaves the optional field as it was instead of storing a default.
  if (node.hasAttr(name("Buffer"))) s.buffer = toDouble(node.attr(name("Buffer")), 300);
  if (node.hasAttr(name("LowLatency"))) s.lowLatency = toBool(node.attr(name("LowLatency")), false);
  const QString text = node.text.trimmed();
  if (type == 10000) {
    SrtInputSettings srt;
    srt.hostname = text.toStdString();
    srt.port = attrInteger(node, "SRTPort", "5000");
    srt.latency = attrInteger(node, "SRTLatencyMS", "200");
    srt.decoderDelay = attrInteger(node, "SRTDecoderDelay", "0");
    srt.streamId = node.attr(name("SRTStreamID")).toStdString();
    srt.passphrase = node.attr(name("SRTPassPhrase")).toStdString();
    srt.keyLength = attrInteger(node, "SRTKeyLength", "32");
    // The attribute counts tracks from 0 and the state from 1, and a negative number means all of
    // them: 0 becomes "Track 1", -1 becomes "All".
    const int track = attrInteger(node, "SRTAudioTrack", "-1");
    srt.audioTrack = track < 0 ? "All" : "Track " + std::to_string(track + 1);
    srt.hwDecoder = toBool(node.attr(name("SRTHardwareDecoder")), true);
    s.srt = srt;
    return;
  }
  // An empty address stays unset: a bare "udp://@:" would be written back
  // over the empty text of an unchanged preset.
  if (text.isEmpty()) return;
  QString url = text;
  // For codes 10 and 20 the text is taken as a port, such as 1234, and a listening address is put
  // in front of it. writeStream cuts the address back to 1234.
  if (code == 10) url = QStringLiteral("udp://@:") + text;
  if (code == 20) url = QStringLiteral("tcp://0.0.0.0:") + text;
  // Text that already names a scheme is kept, so the prefix is not doubled.
  if (code == 30 && !text.contains(QStringLiteral("://"))) url = QStringLiteral("tcp://") + text;
  s.url = url.toStdString();
}

// Type, buffer and latency go out first. The element text follows, from s.srt when a code 10000
// element has those settings and from s.url otherwise.
void writeStream(XNode& node, const InputState& input, int code) {
  const InputSource& s = input.source;
  const QString type = s.streamType
                           ? q(*s.streamType)
                           : QString::fromLatin1(code == 10000 ? "SRT (Caller)" : "RTSP over TCP");
  // This number also decides how the address is shortened below, even when the attribute itself is
  // not written.
  const int value = streamCode(type);
  // A code 7000 element's stream type is never read (it is VLC's), so it
  // is not written either: an unchanged preset keeps its text.
  if (code != 7000 && node.hasAttr(name("StreamType")))
    putAttr(node, name("StreamType"), QString::number(value));
  // Buffer and LowLatency are updated where the element has them and are not added where it does
  // not.
  if (s.buffer && node.hasAttr(name("Buffer"))) putAttrF(node, name("Buffer"), *s.buffer);
  if (s.lowLatency && node.hasAttr(name("LowLatency")))
    putAttrB(node, name("LowLatency"), *s.lowLatency);
  if (code == 10000 && s.srt) {
    const SrtInputSettings& srt = *s.srt;
    setElementText(node, q(srt.hostname));
    putAttr(node, name("SRTPort"), QString::number(srt.port));
    putAttr(node, name("SRTLatencyMS"), QString::number(srt.latency));
    putAttr(node, name("SRTDecoderDelay"), QString::number(srt.decoderDelay));
    putAttr(node, name("SRTStreamID"), q(srt.streamId));
    putAttr(node, name("SRTPassPhrase"), q(srt.passphrase));
    putAttr(node, name("SRTKeyLength"), QString::number(srt.keyLength));
    // Undoes the naming of readStream: "Track 3" gives 2 and "All" stays -1. "Track " with no
    // digit after it also gives -1, because the empty text converts to 0.
    int track = -1;
    if (srt.audioTrack.rfind("Track ", 0) == 0) {
      const QString rest = q(srt.audioTrack.substr(6));
      int digits = 0;
      while (digits < rest.size() && rest.at(digits).isDigit()) ++digits;
      track = rest.left(digits).toInt() - 1;
    }
    putAttr(node, name("SRTAudioTrack"), QString::number(track));
    putAttrB(node, name("SRTHardwareDecoder"), srt.hwDecoder);
    // The text is now the bare host name, so the address steps below must not run and replace it.
    return;
  }
  // With no address the element text stays as it is, which completes the early return for empty
  // text in readStream.
  if (!s.url) return;
  // The other program connects with the whole address.
  QString text = q(connectAddress(s));
  // Takes the address back to the bare port: one that ends in :1234 or :1234/ leaves 1234. An
  // address without a port at its end is written whole.
  if (value == 10 || value == 20) {
    static const QRegularExpression port(QStringLiteral(":(\\d+)/?$"));
    if (const auto m = port.match(text); m.hasMatch()) text = m.captured(1);
  }
  if (value == 30 && text.startsWith(QStringLiteral("tcp://"))) text = text.mid(6);
  setElementText(node, text);
}

// The flag picks the attribute names, while both kinds share the same fields of InputSource. The
// fields named ndi therefore hold OMT values too.
void readNetworkVideo(const XNode& node, InputState& input, bool omt) {
  InputSource& s = input.source;
  // The attribute wins, and the element text stands in when it is absent or empty. If both are
  // empty the label stays unset and writeNetworkVideo leaves the attribute alone.
  const QString label = node.attr(name(omt ? "OMTAddress" : "NDISourceName"));
  const QString text = label.isEmpty() ? node.text : label;
  if (!text.isEmpty()) s.deviceLabel = text.toStdString();
  const char* low = omt ? "OMTPreview" : "NDILowBandwidth";
  const char* audio = omt ? "OMTAudioOnly" : "NDIAudioOnly";
  if (node.hasAttr(name(low))) s.ndiLowBandwidth = toBool(node.attr(name(low)), false);
  if (node.hasAttr(name(audio))) s.ndiAudioOnly = toBool(node.attr(name(audio)), false);
}

void writeNetworkVideo(XNode& node, const InputState& input, bool omt) {
  const InputSource& s = input.source;
  if (s.deviceLabel) putAttr(node, name(omt ? "OMTAddress" : "NDISourceName"), q(*s.deviceLabel));
  if (s.ndiLowBandwidth)
    putAttrB(node, name(omt ? "OMTPreview" : "NDILowBandwidth"), *s.ndiLowBandwidth);
  if (s.ndiAudioOnly) putAttrB(node, name(omt ? "OMTAudioOnly" : "NDIAudioOnly"), *s.ndiAudioOnly);
}

void readBrowser(const XNode& node, InputState& input) {
  input.source.url = node.text.toStdString();
  BrowserInputSettings b;
  b.width = attrInteger(node, "BrowserWidth", "1920");
  b.height = attrInteger(node, "BrowserHeight", "1080");
  b.css = node.attr(name("BrowserCSS")).toStdString();
  b.version = node.attr(name("BrowserVersion"), QStringLiteral("V115")).toStdString();
  b.disableGpu = toBool(node.attr(name("BrowserGPUDisabled")), false);
  input.source.browser = b;
}

// Address and settings are independent: when one is unset the other is still written.
void writeBrowser(XNode& node, const InputState& input) {
  if (input.source.url) setElementText(node, q(connectAddress(input.source)));
  if (!input.source.browser) return;
  const BrowserInputSettings& b = *input.source.browser;
  putAttr(node, name("BrowserWidth"), QString::number(b.width));
  putAttr(node, name("BrowserHeight"), QString::number(b.height));
  putAttr(node, name("BrowserCSS"), q(b.css));
  putAttr(node, name("BrowserVersion"), q(b.version));
  putAttrB(node, name("BrowserGPUDisabled"), b.disableGpu);
}

void readCall(const XNode& node, InputState& input) {
  CallSource c;
  c.password = node.attr(name("VideoCallKey")).toStdString();
  c.videoSource =
      node.attr(name("VideoCallReturnVideoName"), QStringLiteral("Output 1")).toStdString();
  const int audio = attrInteger(node, "VideoCallReturnAudioIndex", "0");
  // The range test guards the table lookup; an index of 9 or -1 becomes "Master".
  c.audioSource = audio >= 0 && audio <= 8 ? kReturnAudio[audio] : "Master";
  c.bandwidth =
      node.attr(name("VideoCallBandwidthProfile"), QStringLiteral("Default 720p 1200 Kbps"))
          .toStdString();
  c.tab = toBool(node.attr(name("VideoCallServerMode")), true) ? "Host a Call" : "Connect to Call";
  c.name = node.attr(name("VideoCallName")).toStdString();
  c.lowLatency = toBool(node.attr(name("VideoCallLL")), false);
  input.source.call = c;
}

void writeCall(XNode& node, const InputState& input) {
  if (!input.source.call) return;
  const CallSource& c = *input.source.call;
  putAttr(node, name("VideoCallKey"), q(c.password));
  putAttr(node, name("VideoCallReturnVideoName"), q(c.videoSource));
  int audio = 0;
  // Starts at 1 because 0 is already the answer, both for "Master" and for a name the table does
  // not have.
  for (int i = 1; i <= 8; ++i)
    if (c.audioSource == kReturnAudio[i]) audio = i;
  putAttr(node, name("VideoCallReturnAudioIndex"), QString::number(audio));
  putAttr(node, name("VideoCallBandwidthProfile"), q(c.bandwidth));
  // Exactly "Connect to Call" turns server mode off; an empty or unknown tab counts as hosting.
  putAttrB(node, name("VideoCallServerMode"), c.tab != "Connect to Call");
  // An empty name becomes "Host" where the attribute exists, and no attribute is added where it
  // does not.
  if (!c.name.empty())
    putAttr(node, name("VideoCallName"), q(c.name));
  else if (node.hasAttr(name("VideoCallName")))
    putAttr(node, name("VideoCallName"), QStringLiteral("Host"));
  putAttrB(node, name("VideoCallLL"), c.lowLatency);
}

}  // namespace

// A false result means the input was not touched, so the caller can go on to other kinds.
bool readNetworkSource(const XNode& node, InputState& input) {
  const std::string& type = input.type;
  if (type == "Stream")
    readStream(node, input);
  else if (type == "NDI" || type == "OMT")
    readNetworkVideo(node, input, type == "OMT");
  else if (type == "Browser")
    readBrowser(node, input);
  else if (type == "VideoCall")
    readCall(node, input);
  else
    return false;
  return true;
}

bool writeNetworkSource(XNode& node, const InputState& input, int code) {
  switch (code) {
    case 20:
    case 7000:
    case 10000:
      writeStream(node, input, code);
      return true;
    case 4000:
      writeNetworkVideo(node, input, false);
      return true;
    case 4100:
      writeNetworkVideo(node, input, true);
      return true;
    case 5000:
      writeBrowser(node, input);
      return true;
    case 6000:
      writeCall(node, input);
      return true;
    default:
      return false;
  }
}

}  // namespace brv::zaro
