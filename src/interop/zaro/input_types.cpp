/*
 * Maps zAro type codes to input type names and back, and builds the default Input element for a
 * code. Reading goes from typeCode to typeForInput, which settles the codes it lists and leaves
 * the rest to guessType; writing starts at codeForType, and sameZaroType compares codes by kind
 * because several codes read as one type. Default elements begin as entries() rows, which
 * templateAttrs widens to full attribute lists and inputTemplates keeps as text. inputTemplate
 * parses a fresh node from that shared table and then fills in the nested XML.
 */
#include "interop/zaro/input_types.h"

#include <QStringList>
#include <climits>
#include <map>

#include "interop/zaro/conversions.h"
#include "interop/zaro/matrix.h"
#include "interop/zaro/net_text.h"
#include "interop/zaro/shortcut_nodes.h"

namespace brv::zaro {

// Only the last dot of the file name counts, so "show.final.MP4" gives "mp4", and "clip." gives an
// empty string just as a name without a dot does. The lower-casing is what lets the extension sets
// and the literal comparisons below match in any case.
QString fileSuffix(const QString& path) {
  const QString name = fileName(path);
  const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
  return dot < 0 ? QString() : name.mid(dot + 1).toLower();
}

// Built on the first call and kept until the program ends, so the returned reference stays valid.
// A new entry must be lower case and without its dot, the form fileSuffix returns, or it can't
// match.
const std::set<QString>& imageExtensions() {
  static const std::set<QString> set{"png",  "jpg", "jpeg", "bmp", "gif", "tif",
                                     "tiff", "tga", "webp", "dds", "heic"};
  return set;
}

// Shares no suffix with the image and audio sets, so the order in which guessType tries the three
// sets doesn't affect its answer. Adding a suffix to two sets would make that order matter.
const std::set<QString>& videoExtensions() {
  static const std::set<QString> set{"mp4", "mov",  "m4v", "webm", "mkv",  "avi",
                                     "mpg", "mpeg", "ts",  "mts",  "m2ts", "wmv",
                                     "flv", "mxf",  "ogv", "3gp",  "vob",  "dv"};
  return set;
}

// Besides guessing, this set decides between AudioFile and Video for codes 0 and 16 in
// typeForInput, so a new suffix here also changes how those elements are read.
const std::set<QString>& audioExtensions() {
  static const std::set<QString> set{"mp3", "wav", "m4a", "aac",  "flac",
                                     "ogg", "wma", "aif", "aiff", "opus"};
  return set;
}

// The 0 returned on failure is itself a real code: typeForInput then treats the element as a media
// file and picks Video or AudioFile from the path, without reaching guessType.
int typeCode(const XNode& input) {
  bool ok = false;
  const qlonglong value = input.attr(QStringLiteral("Type")).trimmed().toLongLong(&ok);
  // The range is tested on the 64-bit value before the cast, since "3000000000" parses well but
  // doesn't fit an int; it gives 0 instead of a wrapped number.
  if (!ok || value < INT_MIN || value > INT_MAX) return 0;
  return static_cast<int>(value);
}

namespace {

bool in(const std::set<QString>& set, const QString& suffix) { return set.count(suffix) > 0; }

// Colour and ColourBars share code 12, so only the ColourBars attribute tells them apart; without
// it the element is a plain Colour.
std::string colourType(const XNode& input) {
  return toBool(input.attr(QStringLiteral("ColourBars")), false) ? "ColourBars" : "Colour";
}

// The type of an element whose code names no type, from what it holds.
std::string guessType(const XNode& input, const QString& path, bool* known) {
  // Attributes are tried before the path, and only their presence counts: an empty Videos list
  // still makes a List. AudioPath decides only when there is no media path, so an element with
  // both is judged by its file.
  if (input.hasAttr(QStringLiteral("Videos"))) return "List";
  if (input.hasAttr(QStringLiteral("Colour"))) return colourType(input);
  if (input.hasAttr(QStringLiteral("AudioPath")) && path.isEmpty()) return "AudioInput";
  if (!path.isEmpty()) {
    // The suffix is tested before the URL check, so a web address whose last part ends in .mp4
    // becomes Video, not Browser or Stream. An address with no suffix listed here falls through to
    // the URL test, where http and https both match the "http" prefix and other schemes give
    // Stream.
    const QString suffix = fileSuffix(path);
    if (in(imageExtensions(), suffix)) return "Image";
    if (in(videoExtensions(), suffix)) return "Video";
    if (in(audioExtensions(), suffix)) return "AudioFile";
    if (suffix == "gtzip" || suffix == "gtxml" || suffix == "xaml" || suffix == "gt")
      return "Title";
    if (suffix == "ppt" || suffix == "pptx") return "PowerPoint";
    if (suffix == "pdf") return "PDF";
    if (isUrl(path))
      return path.startsWith(QStringLiteral("http"), Qt::CaseInsensitive) ? "Browser" : "Stream";
  }
  // The only place where the flag is cleared. typeForInput sets it to true first, so a type
  // recognised above still counts as known even though it was inferred from the content.
  if (known) *known = false;
  return "Blank";
}

}  // namespace

// The code decides first, and the path or attributes are consulted only where one code covers
// several types. For example, code 3 with "deck.PDF" gives PDF, while code 3 with any other
// suffix, or with no path, gives PowerPoint.
std::string typeForInput(const XNode& input, const QString& path, bool* known) {
  if (known) *known = true;
  switch (typeCode(input)) {
    case 0:
    case 16:
      return in(audioExtensions(), fileSuffix(path)) ? "AudioFile" : "Video";
    case 1:
      return "Image";
    case 2:
      return "Photos";
    case 3:
      return fileSuffix(path) == "pdf" ? "PDF" : "PowerPoint";
    case 4:
      return "DVD";
    case 5: {
      // Code 5 covers both capture types. A CapturePath containing any of these words, in any
      // case, gives DeckLink; an empty or different path gives Camera.
      const QString capture = input.attr(QStringLiteral("CapturePath"));
      for (const char* word : {"DeckLink", "Intensity", "UltraStudio"})
        if (capture.contains(QLatin1String(word), Qt::CaseInsensitive)) return "DeckLink";
      return "Camera";
    }
    case 6:
      return "Desktop";
    case 7:
      return "AudioInput";
    case 9:
    case 11:
    case 9000:
      return "Title";
    case 10:
      return "VideoDelay";
    case 12:
      return colourType(input);
    case 13:
      return "AudioFile";
    case 14:
      return "List";
    case 15:
      return "VirtualSet";
    case 20:
    case 7000:
    case 10000:
      return "Stream";
    case 21:
      return "ImageSequence";
    case 100:
      return "Blank";
    case 1000:
      return "TestSignal";
    case 2000:
      return "Placeholder";
    case 3000:
    case 3001:
      return "Replay";
    case 4000:
      return "NDI";
    case 4100:
      return "OMT";
    case 5000:
      return "Browser";
    case 5001:
      return "Telestrator";
    case 6000:
      return "VideoCall";
    case 8000:
      return "Clock";
    case 11000:
      return "Mix";
    case 11200:
      return "Output";
    case 11220:
      return "Preview";
    case 12000:
      return "Zoom";
    default:
      // Reached by codes without a case above, such as 22 or 8100, and by negative ones. An absent
      // or unreadable Type doesn't come here, because typeCode has already turned it into 0.
      return guessType(input, path, known);
  }
}

// Title, Stream and Replay need more than the type name to choose a code, so they are settled
// before the table is searched. The table is matched on the exact, case-sensitive name, and a name
// found nowhere gives -1 with the flag cleared.
int codeForType(const InputState& input, bool laterReplay, bool* known) {
  struct Row {
    const char* type;
    int code;
    bool known;
  };
  // Types may share a code when reading can separate them again: Camera and DeckLink both give 5
  // and are told apart by CapturePath, and PowerPoint and PDF both give 3 and are told apart by
  // suffix. The last field becomes the caller's known flag.
  static const Row rows[] = {
      {"Video", 0, true},        {"AudioFile", 13, true},      {"Image", 1, true},
      {"Photos", 2, true},       {"PowerPoint", 3, false},     {"PDF", 3, false},
      {"DVD", 4, false},         {"Camera", 5, true},          {"DeckLink", 5, true},
      {"Desktop", 6, true},      {"AudioInput", 7, true},      {"VideoDelay", 10, true},
      {"Colour", 12, true},      {"ColourBars", 12, true},     {"TestSignal", 12, true},
      {"List", 14, true},        {"VirtualSet", 15, true},     {"ImageSequence", 21, true},
      {"Blank", 100, true},      {"Placeholder", 2000, false}, {"NDI", 4000, true},
      {"OMT", 4100, true},       {"Browser", 5000, true},      {"Telestrator", 5001, false},
      {"VideoCall", 6000, true}, {"Mix", 11000, true},         {"Output", 11200, true},
      {"Preview", 11220, true},  {"Zoom", 12000, false},
  };
  // Every return goes through this helper, so the flag is set on each path and the null test
  // stands in one place.
  auto answer = [known](int code, bool faithful) {
    if (known) *known = faithful;
    return code;
  };
  const std::string& type = input.type;
  if (type == "Title") {
    // A title without a source path is judged by its template id instead. "lower.XAML" gives 9;
    // any other name, or none at all, gives 9000.
    std::string file = input.source.path.value_or("");
    if (file.empty() && input.gt) file = input.gt->templateId;
    const bool xaml =
        QString::fromStdString(file).endsWith(QStringLiteral(".xaml"), Qt::CaseInsensitive);
    return answer(xaml ? 9 : 9000, true);
  }
  if (type == "Stream") {
    // Either SRT settings or a stream type that starts with "SRT" selects 10000. rfind with
    // position 0 is a prefix test, so "SRT" further along in the text doesn't count.
    const bool srt =
        input.source.srt.has_value() || input.source.streamType.value_or("").rfind("SRT", 0) == 0;
    return answer(srt ? 10000 : 20, true);
  }
  if (type == "Replay") return answer(laterReplay ? 3001 : 3000, true);
  for (const Row& row : rows)
    if (type == row.type) return answer(row.code, row.known);
  return answer(-1, false);
}

// Treats codes as equal when a round trip may swap them. An element with Type 0 and an .mp3 path
// reads as AudioFile, which codeForType writes as 13; both fall in group 0, so the element still
// counts as the same kind. Likewise 7000 reads as Stream and is written as 20 or 10000, all in
// group 20.
bool sameZaroType(int a, int b) {
  auto group = [](int code) {
    switch (code) {
      case 13:
      case 16:
        return 0;
      case 11:
      case 9000:
        return 9;
      case 7000:
      case 10000:
        return 20;
      case 3001:
        return 3000;
      // A code without a group stands for itself, so it equals only itself. The group numbers are
      // also real codes (0, 9, 20 and 3000), which is why those four need no case of their own.
      default:
        return code;
    }
  };
  return group(a) == group(b);
}

// ---- the default elements ----------------------------------------------------

namespace {

using Attrs = QList<QPair<QString, QString>>;

const char* const kNil = "00000000-0000-0000-0000-000000000000";

// Root of an XML document that is stored as text inside an attribute. It carries its own namespace
// declarations because that text is separate from the element around it.
XNode schemaElement(const QString& name) {
  XNode node;
  node.name = name;
  node.attributes = {{"xmlns:xsd", XSD}, {"xmlns:xsi", XSI}};
  return node;
}

QString presetsXml() { return writeNested(schemaElement("ArrayOfTitlePreset")); }

// Two identical countdown entries with zero start and duration. selfClosing is cleared on the
// array because it holds children.
QString countdownXml() {
  XNode array = schemaElement("ArrayOfCountdownSettings");
  array.selfClosing = false;
  for (int i = 0; i < 2; ++i) {
    XNode c = leaf("CountdownSettings", {});
    c.children = {leaf("StartString", "00:00:00"), leaf("DurationString", "00:00:00"),
                  leaf("Format", "HH:mm:ss"), leaf("Reverse", "false"),
                  leaf("ReverseDisplay", "false")};
    array.children.push_back(c);
  }
  return writeNested(array);
}

// Four layer positions, with children in the same order as defaultMatrixPosition gives them; keep
// the two in step.
QString virtualSetXml() {
  XNode array = schemaElement("ArrayOfMatrixPosition");
  array.selfClosing = false;
  // Each row is zoom, pan X, pan Y. The first one writes ZoomX and ZoomY as 3.997, PanX as 0.744
  // and PanY as 0.224; the last two rows are unscaled and centred.
  const double layers[4][3] = {{3.997, 0.744, 0.224}, {1.943, -0.09, -0.063}, {1, 0, 0}, {1, 0, 0}};
  auto xyz = [](const QString& name) {
    XNode n = leaf(name, {});
    n.children = {leaf("X", "0"), leaf("Y", "0"), leaf("Z", "0")};
    return n;
  };
  for (const auto& l : layers) {
    XNode m = leaf("MatrixPosition", {});
    XNode border = leaf("Border", {});
    border.children = {leaf("Enabled", "false"), leaf("Thickness", "0"), leaf("Radius", "0"),
                       leaf("ColourHTML", "White")};
    const QString zoom = QString::number(l[0]);
    m.children = {leaf("Hidden", "false"),
                  border,
                  leaf("Mirror", "false"),
                  leaf("ZoomX", zoom),
                  leaf("DesignerLocked", "false"),
                  leaf("ZoomY", zoom),
                  leaf("PostZoomX", "1"),
                  leaf("PostZoomY", "1"),
                  xyz("RotateOrigin"),
                  xyz("Rotate"),
                  leaf("PanX", QString::number(l[1])),
                  leaf("PanY", QString::number(l[2])),
                  leaf("SourceRotation", "R0")};
    array.children.push_back(m);
  }
  return writeNested(array);
}

// What sets one code's default element apart from the common attribute list. A value in differs
// takes effect only for a name that templateAttrs passes through addV; under any other name it is
// ignored. Names in own are appended as they are, so they must not repeat a common attribute, or
// the element would carry the same attribute twice.
struct Entry {
  int code;
  bool mixer;
  std::map<QString, QString> differs;  // values other than the usual ones
  Attrs own;                           // the entry's own attributes, in order
};

// Shared by the three title codes 9, 11 and 9000; only 9 asks for the Width and Height pair.
Attrs titleOwn(bool size) {
  Attrs a{{"PresetsXML", presetsXml()}, {"CountdownXML", countdownXml()}, {"DataSourcesXML", ""}};
  if (size)
    a << QPair<QString, QString>{"Width", "1920"} << QPair<QString, QString>{"Height", "1080"};
  return a;
}

// Used by codes 20 and 7000. Code 10000 also reads as Stream but lists its own attributes, with a
// different StreamType.
Attrs streamOwn() { return {{"LowLatency", "False"}, {"Buffer", "300"}, {"StreamType", "10"}}; }

Attrs pictureOwn() {
  return {{"PictureTransition", "2"},
          {"PictureDuration", "500"},
          {"PictureEffect", "0"},
          {"PictureBlackBorders", "True"}};
}

// Goes with pictureOwn for codes 2 and 3. It is a namespace-scope object built at program start,
// so entries() must not be called from another source file's static initialiser, which might run
// first.
const std::map<QString, QString> kPictureDiffers{
    {"Loop", "True"}, {"AutoPlay", "False"}, {"SelectedIndex", "1"}, {"XML", "<indexMappings />"}};

// One row per code, in the order inputTemplates keeps. Each row reads: code, whether the audio
// mixer attributes are included, changed common values, then own attributes. Codes must stay
// unique, since inputTemplate would take the last of two equal ones, and the row for code 1 must
// stay because it is the fallback.
std::vector<Entry> entries() {
  const std::map<QString, QString> live{{"State", "2"}};
  const std::map<QString, QString> premultiplied{{"VideoShader_PremultipliedAlpha", "True"}};
  return {
      {0, true, {}, {{"VideoInterlaced", "False"}}},
      {1, false, {}, {}},
      {2, false, kPictureDiffers, pictureOwn()},
      {3, false, kPictureDiffers, pictureOwn()},
      {4, true, {}, {}},
      {5,
       true,
       live,
       {{"CapturePath", ""},
        {"CaptureVMR", "False"},
        {"Width", "1920"},
        {"Height", "1080"},
        {"Input", "0"},
        {"CaptureAudioInput", "0"},
        {"FrameRate", "333333"},
        {"FrameRateInterlaced", "False"},
        {"CaptureAudioEnabled", "True"},
        {"CaptureInterlaced", "True"},
        {"VideoFormat", "59565955-0000-0010-8000-00aa00389b71"}}},
      {6,
       false,
       live,
       {{"DesktopCaptureName", ""},
        {"DesktopCaptureUniqueID", "0"},
        {"DesktopCaptureWindowType", "0"},
        {"Cursor", "True"}}},
      {7,
       true,
       {{"State", "2"},
        {"Muted", "False"},
        {"HeadphonesVolumeF", "0"},
        {"AutoAudioMixing", "False"}},
       {{"AudioPath", ""}, {"AudioStartChannel", "0"}, {"AudioChannelCount", "2"}}},
      {9, false, premultiplied, titleOwn(true)},
      {10,
       false,
       {{"VideoShader_ColorCorrectionSourceEnabled", "-1"}},
       {{"Width", "1920"},
        {"Height", "1080"},
        {"VideoDelayBuffers", "300"},
        {"VideoDelayCodecDevicePath",
         "@device:dmo:{191FABD5-C275-45B8-9C75-57132CDEAB73}{33D9A760-90C8-11D0-BD43-"
         "00A0C911CE86}31584d56-0000-0010-8000-00aa00389b71"},
        {"VideoDelaySourceKey", kNil},
        {"SaveCategory", "0"}}},
      {11, false, premultiplied, titleOwn(false)},
      {12, false, {}, {{"Colour", "-16777216"}, {"ColourBars", "False"}}},
      {13, true, {}, {}},
      {14,
       true,
       {{"SelectedIndex", "1"}},
       {{"Videos", ""},
        {"VideoDelay", "False"},
        {"AutoPlayNextItem", "True"},
        {"AutoSelectFirstItem", "False"}}},
      {15,
       false,
       {{"AspectRatio", "1"}, {"XML", virtualSetXml()}},
       {{"ZoomDuration", "4000"},
        {"LayerVisible0", "True"},
        {"LayerVisible1", "True"},
        {"LayerVisible2", "True"},
        {"LayerVisible3", "True"},
        {"LayerVisible4", "True"}}},
      {16, true, {}, {{"VideoInterlaced", "False"}}},
      {20, true, live, streamOwn()},
      {21, false, {}, {{"AdditionalFiles", ""}}},
      {22, false, {}, {{"VirtualInputKey", kNil}, {"UseSourceRenderEffects", "True"}}},
      {100, false, {}, {}},
      {1000, false, {}, {}},
      {2000, false, {}, {}},
      {3000, true, {}, {}},
      {3001, true, {}, {}},
      {3002, true, {}, {}},
      {4000,
       true,
       live,
       {{"NDISettingsXML", ""},
        {"NDISourceName", ""},
        {"NDISourceIP", ""},
        {"NDILowBandwidth", "False"},
        {"NDIAudioOnly", "False"},
        {"NDIPSF", "False"},
        {"NDIIncreaseBuffer", "False"},
        {"NDISeparateProcess", "False"}}},
      {4100,
       true,
       live,
       {{"OMTAddress", ""},
        {"OMTPreview", "False"},
        {"OMTAudioOnly", "False"},
        {"OMTPSF", "False"},
        {"OMTIncreaseBuffer", "False"}}},
      {5000,
       true,
       {{"State", "2"}, {"VideoShader_PremultipliedAlpha", "True"}},
       {{"BrowserWidth", "1920"},
        {"BrowserHeight", "1080"},
        {"BrowserMouseEnabled", "True"},
        {"BrowserVersion", "V115"},
        {"BrowserGPUDisabled", "False"},
        {"BrowserCSS", ""}}},
      {5001, false, {}, {}},
      {6000,
       true,
       live,
       {{"VideoCallReturnVideoName", "Output 1"},
        {"VideoCallReturnAudioIndex", "0"},
        {"VideoCallKey", ""},
        {"VideoCallBandwidthProfile", "Default 720p 1200 Kbps"},
        {"VideoCallServerMode", "True"},
        {"VideoCallName", "Host"},
        {"VideoCallLL", "False"},
        {"VideoCallSTUN", "False"},
        {"VideoCallGuestBandwidth", "0"},
        {"VideoCallShowBlankFrame", "False"}}},
      {7000, true, live, streamOwn()},
      {8000, false, {}, {}},
      {8100, false, {}, {}},
      {9000, false, premultiplied, titleOwn(false)},
      {10000,
       true,
       live,
       {{"SRTPort", "5000"},
        {"SRTLatencyMS", "200"},
        {"SRTKeyLength", "32"},
        {"SRTPassPhrase", ""},
        {"SRTStreamID", ""},
        {"SRTHardwareDecoder", "False"},
        {"SRTDecoderDelay", "0"},
        {"SRTAudioTrack", "-1"},
        {"SRTIPv6", "False"},
        {"StreamType", "200"}}},
      {11000,
       false,
       {{"VideoShader_PremultipliedAlpha", "True"},
        {"XML",
         "<xml><transition>Fade</transition><duration>500</duration><stinger>0</stinger>"
         "<preview>0</preview><output>0</output></xml>"}},
       {{"MixOutputOnly", "False"}}},
      {11200, false, {{"AspectRatio", "1"}}, {}},
      {11220, false, {{"AspectRatio", "1"}}, {}},
      {12000, true, live, {}},
  };
}

// Attributes are appended in the order they should appear in the element, so moving a call moves
// the attribute in the output. add writes a fixed value; addV lets the entry replace the usual
// one.
Attrs templateAttrs(const Entry& e) {
  // For code 5, State is found in differs and gives "2", while Loop isn't there and keeps the
  // usual "False".
  auto value = [&e](const QString& name, const QString& usual) {
    const auto it = e.differs.find(name);
    return it == e.differs.end() ? usual : it->second;
  };
  Attrs a;
  auto add = [&a](const QString& name, const QString& text) { a.append({name, text}); };
  auto addV = [&](const QString& name, const QString& usual) { add(name, value(name, usual)); };
  add("Type", QString::number(e.code));
  add("Position", "0");
  add("RangeStart", "0");
  add("RangeStop", "0");
  addV("State", "1");
  add("OriginalTitle", "");
  add("ShortcutMappings", "");
  add("Key", "");
  addV("Loop", "False");
  add("VolumeF", "1");
  addV("Muted", "True");
  add("BalanceF", "0");
  addV("AspectRatio", "100");
  add("Category", "0");
  add("MouseClickAction", "0");
  add("GOClickAction", "20");
  add("Collapsed", "False");
  // The mixer attributes come in two blocks, here and after the bus volumes, both under the same
  // flag. For codes without the mixer they are left out altogether, not written with default
  // values.
  if (e.mixer) {
    add("SoloPFLMode", "False");
    add("MetersPF", "False");
  }
  add("Solo", "False");
  add("BusMVolumeF", "1");
  addV("HeadphonesVolumeF", "1");
  // Gives BusAVolumeF to BusGVolumeF, seven attributes. BusM is written apart because it comes
  // before HeadphonesVolumeF.
  for (char bus = 'A'; bus <= 'G'; ++bus) add(QStringLiteral("Bus%1VolumeF").arg(QChar(bus)), "1");
  if (e.mixer) {
    for (const auto& [n, v] : Attrs{{"MixerCollapsed", "False"},
                                    {"MixerVisible", "True"},
                                    {"AudioBusExtended", "False"},
                                    {"AudioDelay", "0"},
                                    {"AudioChannel", "0"},
                                    {"AudioGain", "1"},
                                    {"AudioPad", "False"},
                                    {"AudioCompressorEnabled", "False"},
                                    {"AudioCompressorRatio", "1"},
                                    {"AudioCompressorThreshold", "0.1258925"},
                                    {"AudioNoiseGateEnabled", "False"},
                                    {"AudioNoiseGateThreshold", "0"},
                                    {"AudioEQEnabled", "False"}})
      add(n, v);
    // Bands are numbered from 0, so the names run from AudioEQGainDB0 to AudioEQGainDB9.
    for (int i = 0; i < 10; ++i) add(QStringLiteral("AudioEQGainDB%1").arg(i), "0");
    add("AudioAGCEnabled", "False");
    add("AudioRackXML", "<plugins />");
  }
  for (const auto& [n, v] : Attrs{{"BusMaster", "True"},
                                  {"FrameDelay", "0"},
                                  {"Positions", ""},
                                  {"PositionsExtended", ""},
                                  {"VirtualPTZPosition", ""},
                                  {"Triggers", ""},
                                  {"TallyCOMPort", "None"},
                                  {"TallyNumber", "0"}})
    add(n, v);
  addV("AutoAudioMixing", "True");
  add("AutoPause", "True");
  add("AutoRestart", "False");
  addV("AutoPlay", "True");
  add("Mirror", "False");
  addV("SelectedIndex", "0");
  add("Rate", "1");
  add("FlattenLayers", "False");
  addV("XML", "");
  for (const auto& [n, v] : Attrs{{"ShaderSource", kNil},
                                  {"PTZProvider", ""},
                                  {"PTZConnection", ""},
                                  {"PTZAutoConnect", "False"},
                                  {"PTZDefaultPanTiltSpeed", "0.5"},
                                  {"PTZDefaultZoomSpeed", "0.5"},
                                  {"PTZDefaultPositionSpeed", "1"},
                                  {"PTZDefaultFocusSpeed", "0.5"},
                                  {"PTZDefaultFocusEnabled", "False"},
                                  {"PTZDefaultTallyEnabled", "False"},
                                  {"PTZAlwaysShowThumbnail", "False"}})
    add(n, v);
  // The entry's own attributes sit between the PTZ defaults and the VideoShader_ block. For code
  // 5, CapturePath follows PTZAlwaysShowThumbnail, and VideoFormat comes just before
  // VideoShader_ColorCorrectionSourceEnabled.
  a << e.own;
  addV("VideoShader_ColorCorrectionSourceEnabled", "0");
  for (const auto& [n, v] : Attrs{{"VideoShader_White", "1"},
                                  {"VideoShader_Black", "0"},
                                  {"VideoShader_Red", "0"},
                                  {"VideoShader_Green", "0"},
                                  {"VideoShader_Blue", "0"},
                                  {"VideoShader_Alpha", "1"},
                                  {"VideoShader_Saturation", "1"},
                                  {"VideoShader_CCLiftR", "0"},
                                  {"VideoShader_CCLiftG", "0"},
                                  {"VideoShader_CCLiftB", "0"},
                                  {"VideoShader_CCGammaR", "1"},
                                  {"VideoShader_CCGammaG", "1"},
                                  {"VideoShader_CCGammaB", "1"},
                                  {"VideoShader_CCGainR", "1"},
                                  {"VideoShader_CCGainG", "1"},
                                  {"VideoShader_CCGainB", "1"},
                                  {"VideoShader_Saturation2", "0"},
                                  {"VideoShader_Hue", "0"},
                                  {"VideoShader_Rec601Fix", "False"},
                                  {"VideoShader_ColorKey", "0"},
                                  {"VideoShader_Deinterlace", "False"},
                                  {"VideoShader_Sharpen", "False"},
                                  {"VideoShader_ToleranceRed", "0"},
                                  {"VideoShader_ToleranceGreen", "0"},
                                  {"VideoShader_ToleranceBlue", "0"},
                                  {"VideoShader_ToleranceGreenGap", "0"},
                                  {"VideoShader_GreenFilter", "False"},
                                  {"VideoShader_GreenFilterTransparencyThreshold", "1"},
                                  {"VideoShader_LumaKeyThreshold", "0"},
                                  {"VideoShader_AntiAliasing", "False"},
                                  {"VideoShader_AntiAliasingFilter", "0"},
                                  {"VideoShader_ClippingX1", "0"},
                                  {"VideoShader_ClippingX2", "1"},
                                  {"VideoShader_ClippingY1", "0"},
                                  {"VideoShader_ClippingY2", "1"}})
    add(n, v);
  addV("VideoShader_PremultipliedAlpha", "False");
  return a;
}

}  // namespace

// The lambda runs once, on the first call, and C++ makes that initialisation thread-safe. Later
// calls return the same vector, so pointers to its elements stay valid.
const std::vector<InputTemplate>& inputTemplates() {
  static const std::vector<InputTemplate> table = [] {
    std::vector<InputTemplate> out;
    for (const Entry& e : entries()) {
      // The Positions, PositionsExtended, VirtualPTZPosition and Triggers attributes are still
      // empty in this text; inputTemplate fills them after parsing.
      XNode node;
      node.name = QStringLiteral("Input");
      node.attributes = templateAttrs(e);
      out.push_back({e.code, writeXml(node, XmlStyle{})});
    }
    return out;
  }();
  return table;
}

// Looks for the code and for the Image row in one pass. The table has a row for code 1, so chosen
// is set by the time it is used, whatever code is asked for.
XNode inputTemplate(int code) {
  const InputTemplate* chosen = nullptr;
  const InputTemplate* image = nullptr;
  for (const InputTemplate& t : inputTemplates()) {
    if (t.code == code) chosen = &t;
    if (t.code == 1) image = &t;
  }
  if (!chosen) chosen = image;
  XNode node;
  parseXml(chosen->text, node);
  // Matters for the fallback: asking for 8500 gives the Image attributes with Type changed from 1
  // to 8500. For a code with its own row it writes the same number again.
  node.setAttr(QStringLiteral("Type"), QString::number(code));
  // Fills an attribute only if the element has it and it is empty. It therefore neither adds
  // attributes nor overwrites a default that a table row supplies.
  auto fillEmpty = [&node](const QString& name, const QString& value) {
    if (node.hasAttr(name) && node.attr(name).isEmpty()) node.setAttr(name, value);
  };
  // Seven positions here and eleven in PositionsExtended. In both, the first has no
  // MultiplyPosition and the others do.
  fillEmpty("Positions", writeNested(matrixArray(7)));
  fillEmpty("PositionsExtended", writeNested(matrixArray(11)));
  // This position is a document root of its own, so it needs the namespace declarations that
  // matrixArray otherwise puts on the surrounding array.
  XNode ptz = defaultMatrixPosition(false);
  ptz.attributes = {{"xmlns:xsd", XSD}, {"xmlns:xsi", XSI}};
  fillEmpty("VirtualPTZPosition", writeNested(ptz));
  XNode triggers = schemaElement("ArrayOfInputTrigger");
  fillEmpty("Triggers", writeNested(triggers));
  // The table text is a single empty-element tag; clearing the mark leaves the returned node ready
  // to take child elements.
  node.selfClosing = false;
  return node;
}

}  // namespace brv::zaro
