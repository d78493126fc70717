/*
 * Translates local capture inputs between element attributes and the fields of InputState. Reading
 * branches on the input's type name and writing on the element's numeric code, and both entry
 * points return false for a kind they do not handle, leaving node and input as they were. What has
 * no field of its own, such as connection names, the cursor flag or a camera's rate label, travels
 * in source.params, where the matching writer looks for it again. Writers compare the stored value
 * in its decoded form before several updates, so attributes that still mean the same keep their
 * text.
 */
#include "interop/zaro/source_capture.h"

#include <QRegularExpression>
#include <cmath>

#include "state/vocab/frame_rate.h"
#include "interop/zaro/conversions.h"
#include "interop/zaro/effects.h"
#include "interop/zaro/net_text.h"

namespace brv::zaro {

namespace {

// Pairs a zAro code with the name shown for it. Both tables pair 0 with "Default", which is what
// rowName and rowCode fall back to, so the two fallbacks agree.
struct Row {
  int code;
  const char* name;
};
const Row kVideoConnections[] = {{0, "Default"}, {2, "Composite"}, {3, "S-Video"}, {5, "Component"},
                                 {6, "HDMI"},    {7, "SDI"},       {20, "DVI"},    {30, "VGA"}};
const Row kAudioConnections[] = {{0, "Default"},
                                 {10, "HDMI"},
                                 {20, "RCA"},
                                 {30, "Embedded 1/2"},
                                 {31, "Embedded 3/4"},
                                 {32, "Embedded 5/6"},
                                 {33, "Embedded 7/8"},
                                 {36, "All Channels"},
                                 {40, "XLR 1/2"},
                                 {41, "XLR 3/4"},
                                 {42, "XLR All Channels"},
                                 {50, "AES/EBU 1/2"},
                                 {51, "AES/EBU 3/4"}};
// The index is the zAro code, so the order matters. methodCode limits its result to 0 to 3 and
// writeDesktop loops over four entries; a new method means changing both.
const char* const kCaptureMethods[] = {"Default", "GDI", "WindowsGraphicsCapture", "DWM"};

// The table is taken by reference so that its length N is deduced and one search serves both
// tables. A code that is not listed, such as 4 for video, reads as "Default".
template <std::size_t N>
std::string rowName(const Row (&rows)[N], int code) {
  for (const Row& r : rows)
    if (r.code == code) return r.name;
  return "Default";
}

// Compares the text exactly, including case; an unknown name becomes 0.
template <std::size_t N>
int rowCode(const Row (&rows)[N], const std::string& n) {
  for (const Row& r : rows)
    if (n == r.name) return r.code;
  return 0;
}

const QRegularExpression& trailingNumber() {
  static const QRegularExpression re(QStringLiteral("\\s+\\d+$"));
  return re;
}

// The number is cut only when the text holds a parenthesis: "Card (2) 2" becomes "Card (2)", while
// "Card 2" stays whole because its number may belong to the name.
QString stripDeckLinkNumber(QString text) {
  if (text.contains(QLatin1Char('('))) text.remove(trailingNumber());
  return text;
}

// Six significant digits turn 30000/1001 into "29.97" and 60 into "60".
QString fpsText(double fps) { return QString::number(fps, 'g', 6); }

// Ticks are 100 ns units per frame, so 25 gives 400000. The two NTSC rates are pinned because
// plain rounding of 59.94 would give 166834 instead of 166833. The rate must not be zero.
QString ticksNear(double rate) {
  if (std::fabs(rate - 29.97) <= 0.01) return QStringLiteral("333667");
  if (std::fabs(rate - 59.94) <= 0.01) return QStringLiteral("166833");
  return QString::number(std::llround(1e7 / rate));
}

// The pointer refers into the input's own params, so it holds until they are replaced. Null covers
// both absent params and params that are not an object.
const json* paramsObject(const InputState& input) {
  return input.source.params && input.source.params->is_object() ? &*input.source.params : nullptr;
}

// A value of another JSON type also gives the fallback; without the type check, get would throw.
std::string paramText(const json* params, const char* key, const char* fallback) {
  if (!params) return fallback;
  const auto it = params->find(key);
  return it != params->end() && it->is_string() ? it->get<std::string>() : fallback;
}

// ---- cameras and DeckLink ------------------------------------------------------

void readCamera(const XNode& node, InputState& input, bool decklink) {
  InputSource& s = input.source;
  const QString device = node.attr(name("CapturePath"));
  const int width = attrInteger(node, "Width", "1920");
  const int height = attrInteger(node, "Height", "1080");
  bool interlaced = toBool(node.attr(name("CaptureInterlaced")), false);
  // Either attribute can mark the input as interlaced; the second is consulted when the first is
  // missing or false.
  if (!interlaced) interlaced = toBool(node.attr(name("FrameRateInterlaced")), false);
  const std::string rate =
      rateFromTicks(node.attr(name("FrameRate"), QStringLiteral("333667")), interlaced);
  if (!decklink) {
    s.deviceLabel = device.toStdString();
    s.deviceId = device.toStdString();
    s.resolution = QStringLiteral("%1x%2").arg(width).arg(height).toStdString();
    s.frameRate = fpsText(frameRateToFps(rate)).toStdString();
    s.videoFormat = "Default";
    // The frame rate number cannot tell interlaced from progressive, so the rate label is kept
    // beside it; captureFormat looks at its final "i".
    s.params = json{{"frameRateLabel", rate}};
  } else {
    s.deviceLabel = stripDeckLinkNumber(device).toStdString();
    // Size and rate share one text here, in the form that the first pattern of captureFormat takes
    // apart again.
    s.resolution = QStringLiteral("%1x%2 %3").arg(width).arg(height).arg(q(rate)).toStdString();
    s.videoFormat = "Default";
    s.params = json{
        {"connection", rowName(kVideoConnections, attrInteger(node, "Input", ""))},
        {"audio", toBool(node.attr(name("CaptureAudioEnabled")), true)},
        {"audioInput", rowName(kAudioConnections, attrInteger(node, "CaptureAudioInput", ""))}};
  }
  input.interlaced = interlaced;
}

// A video mode ready to be written: ticks is the length of a whole frame as attribute text, also
// when the mode is interlaced.
struct Format {
  int width = 0;
  int height = 0;
  QString ticks;
  bool interlaced = false;
};

// Tries the most explicit source first: a size with a rate, a mode name such as "1080i59.94", a
// camera's bare size with its separate frame rate, then the input's own size and rate. No result
// makes writeCamera leave the format attributes alone.
std::optional<Format> captureFormat(const InputState& input, bool camera) {
  const InputSource& s = input.source;
  if (s.resolution) {
    const QString res = q(*s.resolution).trimmed();
    // The rate part is required, so a bare "1920x1080" falls through to the later patterns.
    static const QRegularExpression sized(QStringLiteral("^(\\d+)x(\\d+)\\s+(.+)$"));
    if (const auto m = sized.match(res); m.hasMatch()) {
      Format f{m.captured(1).toInt(), m.captured(2).toInt(), {}, false};
      f.ticks = ticksFromRate(m.captured(3).toStdString(), &f.interlaced);
      return f;
    }
    static const QRegularExpression named(QStringLiteral("(\\d{3,4})([ip]|psf)\\s*([\\d.]+)"),
                                          QRegularExpression::CaseInsensitiveOption);
    if (const auto m = named.match(q(*s.resolution)); m.hasMatch()) {
      Format f;
      f.height = m.captured(1).toInt();
      // A mode name gives just the height, so the width follows from it: 1080 gives 1920, 720
      // gives 1280 and 576 gives 720.
      f.width = f.height >= 2160 ? 3840 : f.height >= 1080 ? 1920 : f.height >= 720 ? 1280 : 720;
      f.interlaced = m.captured(2).compare(QStringLiteral("i"), Qt::CaseInsensitive) == 0;
      double rate = m.captured(3).toDouble();
      // Interlaced mode names count fields, two to a frame: "1080i59.94" becomes 29.97 frames and
      // so 333667 ticks.
      if (f.interlaced) rate /= 2;
      // Pinned because rounding 1e7 / 23.976 would give 417084; the shortened 23.98 would land
      // further off, at 417014.
      f.ticks = std::fabs(rate - 23.976) <= 0.01 || std::fabs(rate - 23.98) <= 0.01
                    ? QStringLiteral("417083")
                    : ticksNear(rate);
      return f;
    }
    static const QRegularExpression plain(QStringLiteral("^(\\d+)x(\\d+)$"));
    // Limited to cameras, whose reader stores the size and the rate in separate fields.
    if (camera && s.frameRate)
      if (const auto m = plain.match(q(*s.resolution)); m.hasMatch()) {
        const double fps = toDouble(q(*s.frameRate), 0);
        if (fps > 0) {
          Format f{m.captured(1).toInt(), m.captured(2).toInt(), ticksNear(fps), false};
          // The frame rate already counts whole frames, so the label sets the flag without any
          // halving.
          f.interlaced =
              QString::fromStdString(paramText(paramsObject(input), "frameRateLabel", ""))
                  .endsWith(QLatin1Char('i'));
          return f;
        }
      }
  }
  if (input.width >= 1 && input.fps > 0) {
    // The input's rate counts fields when it is interlaced, so it is halved to frames before the
    // conversion to ticks.
    const double f = input.interlaced ? input.fps / 2 : input.fps;
    return Format{input.width, input.height, QString::number(std::llround(1e7 / f)),
                  input.interlaced};
  }
  return std::nullopt;
}

void writeCamera(XNode& node, const InputState& input) {
  const InputSource& s = input.source;
  const bool decklink = input.type == "DeckLink";
  const QString label = s.deviceLabel ? q(*s.deviceLabel) : q(input.title);
  QString candidate = label;
  if (decklink) {
    // The device path ends in a number that the label lacks. It is taken from the parentheses, so
    // "Card (2)" gives "Card (2) 2", and a label without one gets 1.
    static const QRegularExpression numbered(QStringLiteral("\\((\\d+)\\)\\s*$"));
    const auto m = numbered.match(label);
    candidate = label + QLatin1Char(' ') + (m.hasMatch() ? m.captured(1) : QStringLiteral("1"));
  }
  const QString existing = node.attr(name("CapturePath"));
  const QString stripped = stripDeckLinkNumber(existing);
  // A stored path stays if it equals the candidate or matches the label once its number is cut.
  // That keeps a path whose final number differs from the one guessed above.
  if (existing.isEmpty() || (existing != candidate && stripped != q(s.deviceLabel.value_or(""))))
    node.setAttr(name("CapturePath"), candidate);
  if (const auto f = captureFormat(input, !decklink)) {
    putAttr(node, name("Width"), QString::number(f->width));
    putAttr(node, name("Height"), QString::number(f->height));
    // A difference of up to 60 ticks counts as the same rate, so 333666 is not replaced by 333667.
    // Rates 30 and 29.97 lie 334 ticks apart and are still told apart.
    if (std::fabs(toDouble(f->ticks, 0) - toDouble(node.attr(name("FrameRate")), 0)) > 60)
      node.setAttr(name("FrameRate"), f->ticks);
    putAttrB(node, name("CaptureInterlaced"), f->interlaced);
  }
  const json* params = paramsObject(input);
  if (!decklink || !params) return;
  if (params->contains("connection")) {
    const std::string wanted = paramText(params, "connection", "Default");
    // Names are compared, not codes: a stored code missing from the table reads as "Default" and
    // survives as long as "Default" is still wanted.
    if (rowName(kVideoConnections, attrInteger(node, "Input", "")) != wanted)
      node.setAttr(name("Input"), QString::number(rowCode(kVideoConnections, wanted)));
  }
  // A value that is not a boolean counts as true, the same default readCamera uses for a missing
  // attribute.
  if (const auto it = params->find("audio"); it != params->end())
    putAttrB(node, name("CaptureAudioEnabled"), it->is_boolean() ? it->get<bool>() : true);
  if (params->contains("audioInput")) {
    const std::string wanted = paramText(params, "audioInput", "Default");
    if (rowName(kAudioConnections, attrInteger(node, "CaptureAudioInput", "")) != wanted)
      node.setAttr(name("CaptureAudioInput"), QString::number(rowCode(kAudioConnections, wanted)));
  }
}

// ---- screens and windows ------------------------------------------------------

int methodCode(const XNode& node) {
  bool ok = false;
  const int v = node.attr(name("DesktopCaptureWindowType")).trimmed().toInt(&ok);
  // Text that is no number, or a negative one, gives 0 and larger values are cut to 3, so the
  // result is a valid index into kCaptureMethods.
  if (!ok || v < 0) return 0;
  return std::min(v, 3);
}

void readDesktop(const XNode& node, InputState& input) {
  InputSource& s = input.source;
  const QString display = node.attr(name("DesktopCaptureName"));
  bool ok = false;
  // Zero or unreadable text means no window number. Otherwise the low 32 bits go into the id as
  // unsigned, so -2 becomes 4294967294; writeDesktop turns that back into -2.
  const qlonglong uid = node.attr(name("DesktopCaptureUniqueID")).trimmed().toLongLong(&ok);
  static const QRegularExpression screen(QStringLiteral("^Display(\\d+)$"),
                                         QRegularExpression::CaseInsensitiveOption);
  // The screen form is tested first, so a name like "Display2" gives a screen id whatever the
  // unique id says.
  if (const auto m = screen.match(display); m.hasMatch())
    s.desktopSourceId = ("screen:\\\\.\\DISPLAY" + m.captured(1)).toStdString();
  else if (ok && uid != 0)
    s.desktopSourceId = QStringLiteral("window:win:%1||%2")
                            .arg(static_cast<quint32>(uid & 0xffffffffLL))
                            .arg(display)
                            .toStdString();
  else
    s.desktopSourceId = ("window:" + display).toStdString();
  s.deviceLabel = display.toStdString();
  s.captureMethod = kCaptureMethods[methodCode(node)];
  // Recorded just when the attribute exists, so an element without it does not gain a cursor
  // setting from being read.
  if (node.hasAttr(name("Cursor")))
    s.params = json{{"cursor", toBool(node.attr(name("Cursor")), true)}};
}

void writeDesktop(XNode& node, const InputState& input) {
  const InputSource& s = input.source;
  const QString id = q(s.desktopSourceId.value_or(""));
  QString display;
  std::optional<QString> uid;
  if (id.startsWith(QStringLiteral("screen:"))) {
    static const QRegularExpression digits(QStringLiteral("DISPLAY(\\d+)$"),
                                           QRegularExpression::CaseInsensitiveOption);
    const auto m = digits.match(id);
    // A screen id that does not end in a display number is written as the first display.
    display = QStringLiteral("Display") + (m.hasMatch() ? m.captured(1) : QStringLiteral("1"));
  } else if (id.startsWith(QStringLiteral("window:win:")) ||
             id.startsWith(QStringLiteral("window:mac:"))) {
    // Both prefixes are 11 characters long. The rest is number, an unused field, then the title:
    // "5||a|b" splits into four parts, and joining from the third restores the title "a|b".
    const QStringList parts = id.mid(11).split(QLatin1Char('|'));
    display = parts.mid(2).join(QLatin1Char('|'));
    if (id.startsWith(QStringLiteral("window:win:"))) {
      bool ok = false;
      const quint32 v = parts.value(0).toUInt(&ok);
      uid = QString::number(static_cast<qint32>(ok ? v : 0));
    } else {
      // The number in this kind of id is not passed on; 0 makes readDesktop identify the window by
      // its title alone.
      uid = QStringLiteral("0");
    }
  } else if (id.startsWith(QStringLiteral("window:"))) {
    display = id.mid(7);
  } else {
    display = s.deviceLabel ? q(*s.deviceLabel) : QStringLiteral("Display1");
  }
  // With a new name the old unique id would point at the previous window, so it is replaced, or
  // set to 0 when the id has none. Screens leave it as it is.
  if (node.attr(name("DesktopCaptureName")) != display) {
    node.setAttr(name("DesktopCaptureName"), display);
    if (uid)
      putAttr(node, name("DesktopCaptureUniqueID"), *uid);
    else if (!id.startsWith(QStringLiteral("screen:")))
      node.setAttr(name("DesktopCaptureUniqueID"), QStringLiteral("0"));
  } else if (uid) {
    putAttr(node, name("DesktopCaptureUniqueID"), *uid);
  }
  int code = 0;
  for (int i = 0; i < 4; ++i)
    if (s.captureMethod.value_or("Default") == kCaptureMethods[i]) code = i;
  // The stored value is compared after limiting, so one above 3 stays while the method is still
  // the last in the table.
  if (methodCode(node) != code)
    node.setAttr(name("DesktopCaptureWindowType"), QString::number(code));
  if (const json* params = paramsObject(input))
    if (const auto it = params->find("cursor"); it != params->end())
      putAttrB(node, name("Cursor"), it->is_boolean() ? it->get<bool>() : true);
}

// ---- audio devices ------------------------------------------------------------

QString withoutDriver(const QString& path) {
  // A driver prefix is 1 to 11 characters before the first colon: "WASAPI:Speakers" gives
  // "Speakers". A colon further along is taken as part of the device name.
  const qsizetype colon = path.indexOf(QLatin1Char(':'));
  return colon >= 1 && colon <= 11 ? path.mid(colon + 1) : path;
}

void readAudioDevice(const XNode& node, InputState& input, SourceIo& io) {
  InputSource& s = input.source;
  const QString device = withoutDriver(node.attr(name("AudioPath")));
  if (!device.isEmpty()) {
    s.audioDeviceLabel = device.toStdString();
    s.audioDeviceId = device.toStdString();
  }
  const int start = attrInteger(node, "AudioStartChannel", "0");
  const int count = attrInteger(node, "AudioChannelCount", "2");
  if (start >= 0) {
    // The offset counts from 0 and the text from 1: start 2 with two channels gives "3 + 4", with
    // one channel "3".
    s.audioChannelOffset = start;
    s.audioChannels = count < 2 ? std::to_string(start + 1)
                                : std::to_string(start + 1) + " + " + std::to_string(start + 2);
  }
  if (io.report)
    io.report->notes << QStringLiteral(
                            "Input %1 \"%2\": zAro audio device \"%3\" — pick a device of this "
                            "computer in Input Settings if it is not found")
                            .arg(io.inputNumber)
                            .arg(q(input.title), device);
}

void writeAudioDevice(XNode& node, const InputState& input) {
  const InputSource& s = input.source;
  // Without a device label the channel attributes are left alone too.
  if (!s.audioDeviceLabel) return;
  // Compared without the driver prefix, so a path using another driver is kept while the device is
  // the same.
  if (withoutDriver(node.attr(name("AudioPath"))) != q(*s.audioDeviceLabel))
    node.setAttr(name("AudioPath"), QStringLiteral("WASAPI:") + q(*s.audioDeviceLabel));
  int start = s.audioChannelOffset.value_or(-1);
  if (s.audioChannels) {
    bool ok = false;
    // The first number of the channel text wins over the offset: "3 + 4" gives start 2. If neither
    // yields a start, it stays -1 and the channels are not written.
    const int n = q(*s.audioChannels).section(QLatin1Char(' '), 0, 0).toInt(&ok);
    if (ok && n >= 1) start = n - 1;
  }
  if (start < 0) return;
  putAttr(node, name("AudioStartChannel"), QString::number(start));
  if (s.audioChannels)
    putAttr(
        node, name("AudioChannelCount"),
        q(*s.audioChannels).contains(QLatin1Char('+')) ? QStringLiteral("2") : QStringLiteral("1"));
}

// ---- the video delay ------------------------------------------------------------

const char* const kOwnCodec =
    "@device:dmo:{191FABD5-C275-45B8-9C75-57132CDEAB73}{33D9A760-90C8-11D0-BD43-00A0C911CE86}"
    "31584d56-0000-0010-8000-00aa00389b71";

void readDelay(const XNode& node, InputState& input, SourceIo& io) {
  InputSource& s = input.source;
  const QString key = node.attr(name("VideoDelaySourceKey"));
  // An empty key and the nil key both leave delaySource unset.
  if (!key.isEmpty() && key != kNilKey) s.delaySource = key.toStdString();
  const double buffers = toDouble(node.attr(name("VideoDelayBuffers")), 0);
  s.delayFrames = buffers;
  // The buffers were counted at the preset's rate, so that is used if known and the display rate
  // otherwise: 90 buffers at 30 make 3 seconds.
  const double fps = io.presetFps > 0 ? io.presetFps : io.displayFps;
  if (fps > 0) s.delaySeconds = buffers / fps;
  s.resolution = (node.attr(name("Width"), QStringLiteral("1920")) + QLatin1Char('x') +
                  node.attr(name("Height"), QStringLiteral("1080")))
                     .toStdString();
  const QString codec = node.attr(name("VideoDelayCodecDevicePath"));
  s.saveCodec = codec == QLatin1String(kOwnCodec) ? std::string("Brivane Video Codec")
                                                  : ("zAro: " + codec).toStdString();
}

void writeDelay(XNode& node, const InputState& input, SourceIo& io) {
  const InputSource& s = input.source;
  if (s.delaySource) putAttr(node, name("VideoDelaySourceKey"), q(*s.delaySource));
  const double fps = io.displayFps;
  double frames = s.delayFrames.value_or(0);
  // The seconds decide once they differ from the frame count by more than half a frame. A 3 second
  // delay read as 90 frames becomes 180 when the display runs at 60.
  if (s.delaySeconds && fps > 0 && std::fabs(frames / fps - *s.delaySeconds) > 0.5 / fps)
    frames = static_cast<double>(std::llround(fps * *s.delaySeconds));
  if (frames > 0) putAttrF(node, name("VideoDelayBuffers"), frames);
  static const QRegularExpression sized(QStringLiteral("^(\\d+)x(\\d+)$"));
  if (s.resolution)
    if (const auto m = sized.match(q(*s.resolution)); m.hasMatch()) {
      putAttr(node, name("Width"), m.captured(1));
      putAttr(node, name("Height"), m.captured(2));
    }
}

}  // namespace

// The type must be set before this call. The result tells whether the type belongs here, not
// whether its attributes were present or readable.
bool readCaptureSource(const XNode& node, InputState& input, SourceIo& io) {
  const std::string& type = input.type;
  if (type == "Camera" || type == "DeckLink")
    readCamera(node, input, type == "DeckLink");
  else if (type == "Desktop")
    readDesktop(node, input);
  else if (type == "AudioInput")
    readAudioDevice(node, input, io);
  else if (type == "VideoDelay")
    readDelay(node, input, io);
  else
    return false;
  return true;
}

// Cameras and DeckLink cards share code 5; writeCamera tells them apart by the input's type.
bool writeCaptureSource(XNode& node, const InputState& input, SourceIo& io, int code) {
  switch (code) {
    case 5:
      writeCamera(node, input);
      return true;
    case 6:
      writeDesktop(node, input);
      return true;
    case 7:
      writeAudioDevice(node, input);
      return true;
    case 10:
      writeDelay(node, input, io);
      return true;
    default:
      return false;
  }
}

}  // namespace brv::zaro
