/*
 * Builds an InputState from an Input element and turns it back into an element. readInput picks
 * the type, starts from that type's defaults, lets the source, list, common, audio, picture and
 * layer readers fill it in, and stores the element's XML in ctx.kept under the input's key.
 * writeInput looks that record up again, chooses between the kept element and a template, and runs
 * the matching writers over it. The common writers compare the parsed attribute with the state
 * before touching text, so values that weren't edited mostly keep their spelling. The attribute
 * helpers at namespace level are shared with the picture and layer code.
 */
#include "interop/zaro/input_node.h"

#include <QUrl>
#include <algorithm>
#include <climits>
#include <cmath>

#include "state/defaults.h"
#include "state/vocab/input_types.h"
#include "interop/zaro/conversions.h"
#include "interop/zaro/effects.h"
#include "interop/zaro/input_audio.h"
#include "interop/zaro/input_layers.h"
#include "interop/zaro/input_picture.h"
#include "interop/zaro/input_types.h"
#include "interop/zaro/media_paths.h"
#include "interop/zaro/net_text.h"
#include "interop/zaro/source_fields.h"

namespace brv::zaro {

namespace {

struct ClickRow {
  int code;
  const char* name;
};

// Built once on first use and searched in both directions, by clickActionName for a code and by
// clickActionCode for a name. The numbered actions are consecutive: Overlay1 to Overlay8 are 100
// to 107, Transition1 to Transition4 are 200 to 203.
const std::vector<ClickRow>& clickRows() {
  static const std::vector<ClickRow> rows = [] {
    std::vector<ClickRow> r{{0, "Preview"}, {10, "Cut"}, {20, "QuickPlay"}};
    static const char* overlays[] = {"Overlay1", "Overlay2", "Overlay3", "Overlay4",
                                     "Overlay5", "Overlay6", "Overlay7", "Overlay8"};
    for (int i = 0; i < 8; ++i) r.push_back({100 + i, overlays[i]});
    static const char* transitions[] = {"Transition1", "Transition2", "Transition3", "Transition4"};
    for (int i = 0; i < 4; ++i) r.push_back({200 + i, transitions[i]});
    r.push_back({500, "Shortcut"});
    r.push_back({1000, "Nothing"});
    return r;
  }();
  return rows;
}

// An unlisted name becomes 0, the code of Preview.
int clickActionCode(const std::string& name) {
  for (const ClickRow& row : clickRows())
    if (name == row.name) return row.code;
  return 0;
}

// Codes other than 0, 1 and 2 all read as Source. aspectCode returns 100 for Source, which lands
// in the default branch here, so the pair is consistent.
const char* aspectName(int code) {
  switch (code) {
    case 0:
      return "Normal";
    case 1:
      return "Widescreen";
    case 2:
      return "Anamorphic";
    default:
      return "Source";
  }
}

int aspectCode(const std::string& name) {
  if (name == "Normal") return 0;
  if (name == "Widescreen") return 1;
  if (name == "Anamorphic") return 2;
  return 100;
}

// Types whose SelectedIndex is carried over. For other types readCommon sets the index to 0 and
// writeCommon leaves the attribute alone.
bool selectsItems(const std::string& type) {
  return type == "List" || type == "Photos" || type == "PowerPoint" || type == "PDF";
}

// The attribute counts from 1 and the state from 0, so "3" becomes 2. Zero, one, negative numbers
// and unreadable text all give the first item.
int selectedIndexOf(const QString& text) {
  const int n = wholeNumber(text);
  return n >= 2 ? n - 1 : 0;
}

QString slashed(QString text) { return text.replace(QLatin1Char('\\'), QLatin1Char('/')); }

// The name export gives OriginalTitle of a fresh element.
QString defaultName(int code, const XNode& element, const InputState& input, const ExportCtx& ctx,
                    int position) {
  const InputSource& s = input.source;
  switch (code) {
    case 0:
    case 1:
    case 2:
    case 3:
    case 4:
    case 9:
    case 13:
    case 15:
    case 21:
    case 9000: {
      // The element's own text comes first, then the source path, then the title. The element is
      // consulted after writeSource has run on it, an order writeInput has to keep.
      QString name = fileName(element.text);
      if (name.isEmpty()) name = fileName(slashed(q(s.path.value_or(""))));
      return name.isEmpty() ? q(input.title) : name;
    }
    case 5:
      return element.attr(QStringLiteral("CapturePath"));
    case 6:
      return QStringLiteral("Desktop Capture");
    case 7: {
      if (!s.audioDeviceLabel) return QStringLiteral("Audio ");
      const QString label = q(*s.audioDeviceLabel);
      // The label is cut at the first " (", so "Mic (USB)" gives "Audio Mic". A label without one
      // is used whole.
      const qsizetype cut = label.indexOf(QStringLiteral(" ("));
      return QStringLiteral("Audio ") + (cut < 0 ? label : label.left(cut));
    }
    case 10:
      // The source is found by key. If it isn't among the inputs, or there is no list, the general
      // name below is used.
      if (s.delaySource && ctx.inputs)
        for (const InputState& other : *ctx.inputs)
          if (other.key == *s.delaySource) return QStringLiteral("Delay - ") + q(other.title);
      return QStringLiteral("Video Delay");
    case 12:
      // A Test Signal, which has no element of its own, goes out as bars
      // under the title it came in with.
      if (input.type == "TestSignal" && !input.title.empty()) return q(input.title);
      return input.type == "ColourBars" || input.type == "TestSignal"
                 ? QStringLiteral("Colour Bars")
                 : QStringLiteral("Colour");
    case 14:
      return QStringLiteral("List");
    case 20: {
      const QString url = q(s.url.value_or(""));
      // Takes what follows the last colon, so a URL ending in ":5000" gives "TSUDP 5000". Without
      // a colon lastIndexOf returns -1, mid starts at 0 and the whole text is used.
      if (s.streamType.value_or("") == "Transport Stream over UDP")
        return QStringLiteral("TSUDP ") + url.mid(url.lastIndexOf(QLatin1Char(':')) + 1);
      return url;
    }
    case 100:
      return QStringLiteral("Blank");
    case 3000:
      return s.replay ? fileName(slashed(q(s.replay->folder))) : QStringLiteral("Replay");
    case 3001:
      return QStringLiteral("Replay");
    case 4000:
      return QStringLiteral("NDI ") + q(s.deviceLabel.value_or(""));
    case 4100:
      return QStringLiteral("OMT ") + q(s.deviceLabel.value_or(""));
    case 5000:
      return QStringLiteral("Browser ") + QUrl(q(s.url.value_or(""))).host(QUrl::FullyDecoded);
    case 6000:
      return QStringLiteral("Call");
    case 10000:
      return s.srt ? QStringLiteral("SRT %1 %2").arg(q(s.srt->hostname)).arg(s.srt->port)
                   : QStringLiteral("SRT");
    case 11000: {
      int mixes = 0;
      if (ctx.inputs)
        for (int i = 0; i < position && i < static_cast<int>(ctx.inputs->size()); ++i) {
          const InputState& other = (*ctx.inputs)[static_cast<std::size_t>(i)];
          // Virtual inputs of type Mix have virtualOf set and are left out of the count. Without
          // an input list the name is Mix1.
          if (other.type == "Mix" && other.virtualOf.empty()) ++mixes;
        }
      return QStringLiteral("Mix%1").arg(1 + mixes);
    }
    case 11200:
      return QStringLiteral("Output");
    case 11220:
      return QStringLiteral("Preview");
    default:
      // A negative code means the type has no counterpart, and writeInput then uses the Colour
      // template, hence the name.
      return code < 0 ? QStringLiteral("Colour") : q(input.title);
  }
}

// The media rule of the import: found files are reported, missing ones too.
QString resolveMediaFor(const QString& path, Ctx& ctx) {
  // An empty path or a URL isn't looked up on disk and leaves no trace in the report.
  if (path.isEmpty() || isUrl(path)) return path;
  const QString found = resolveMedia(path, ctx.folder);
  if (found.isEmpty()) {
    ctx.report->missing << path;
    // The unresolved path is returned, so the input still names the file it wants.
    return path;
  }
  if (found != path) ctx.report->found << path + QStringLiteral(" → ") + found;
  return found;
}

// Unlike resolveMediaFor, this returns an empty result as it is and adds nothing to the list of
// missing files.
QString resolveFolderFor(const QString& path, Ctx& ctx) {
  const QString found = resolveFolder(path, ctx.folder);
  if (!found.isEmpty() && found != path) ctx.report->found << path + QStringLiteral(" → ") + found;
  return found;
}

// Needs input.type to be set, since that decides whether SelectedIndex is read. Attributes tested
// with has() keep the type's default when they are absent; the others fall back to the value given
// beside them.
void readCommon(const XNode& node, InputState& input) {
  auto a = [&node](const char* name) { return node.attr(QString::fromLatin1(name)); };
  auto has = [&node](const char* name) { return node.hasAttr(QString::fromLatin1(name)); };
  input.state = a("State") == QStringLiteral("2") ? "Running" : "Paused";
  input.position = toDouble(a("Position"), 0);
  const double in = toDouble(a("RangeStart"), 0);
  // In the state -1 means no mark. The attribute expresses the same with 0, so zero and below both
  // become -1.
  input.markIn = in > 0 ? in : -1;
  const double out = toDouble(a("RangeStop"), 0);
  input.markOut = out > 0 ? out : -1;
  input.loop = toBool(a("Loop"), false);
  input.rate = toDouble(a("Rate"), 1);
  input.selectedIndex = selectsItems(input.type) ? selectedIndexOf(a("SelectedIndex")) : 0;
  const int category = wholeNumber(a("Category"));
  // Categories outside 0 to 6 read as 0. writeCommon recognises such a value and keeps it as long
  // as the state still says 0.
  input.category = category >= 0 && category <= 6 ? category : 0;
  input.mouseClickAction =
      clickActionName(wholeNumber(a("MouseClickAction")), "Preview").toStdString();
  if (has("GOClickAction"))
    input.goAction = clickActionName(wholeNumber(a("GOClickAction")), "QuickPlay").toStdString();
  if (has("AspectRatio")) input.aspect = aspectName(wholeNumber(a("AspectRatio")));
  input.flattenLayers = toBool(a("FlattenLayers"), false);
  input.collapsed = toBool(a("Collapsed"), false);
  input.autoPlay = toBool(a("AutoPlay"), true);
  input.autoPause = toBool(a("AutoPause"), true);
  input.autoRestart = toBool(a("AutoRestart"), false);
  input.mirror = toBool(a("Mirror"), false);
  input.frameDelay = toDouble(a("FrameDelay"), 0);
  const int tally = wholeNumber(a("TallyNumber"));
  if (tally > 0) input.tallyNumber = tally;
  const QString port = a("TallyCOMPort");
  if (!port.isEmpty() && port != QStringLiteral("None")) input.comPort = port.toStdString();
}

// The counterpart of readCommon. Where it compares before writing, it applies the same conversion
// as the reader to the present text, so absent or oddly written attributes that already mean the
// right thing stay as they are.
void writeCommon(XNode& node, const InputState& input) {
  auto a = [&node](const char* name) { return node.attr(QString::fromLatin1(name)); };
  auto has = [&node](const char* name) { return node.hasAttr(QString::fromLatin1(name)); };
  const bool running = input.state == "Running";
  // Only the distinction between "2" and anything else matters. An input that isn't running
  // replaces a "2" with "1" but leaves other texts alone.
  if (running != (a("State") == QStringLiteral("2")))
    node.setAttr(QStringLiteral("State"), running ? QStringLiteral("2") : QStringLiteral("1"));
  // Differences below 1 are ignored: with 1000 in the file, 1000.6 changes nothing and 1001 is
  // written. Negative positions are written as 0.
  if (std::fabs(toDouble(a("Position"), 0) - input.position) >= 1)
    node.setAttr(QStringLiteral("Position"),
                 QString::number(std::llround(std::max(input.position, 0.0))));
  // A mark of -1 is raised to 0 by putAttrRounded, which equals what a missing attribute reads as,
  // so an unset mark adds no attribute.
  putAttrRounded(node, "RangeStart", input.markIn);
  putAttrRounded(node, "RangeStop", input.markOut);
  putAttrB(node, QStringLiteral("Loop"), input.loop);
  putAttrF(node, QStringLiteral("Rate"), input.rate);
  if (selectsItems(input.type) && selectedIndexOf(a("SelectedIndex")) != input.selectedIndex)
    node.setAttr(QStringLiteral("SelectedIndex"), QString::number(input.selectedIndex + 1));
  {
    bool ok = false;
    const qlonglong current = a("Category").trimmed().toLongLong(&ok);
    // A category such as 9 was read as 0. While the state still holds 0 the 9 stays; choosing
    // another category overwrites it. The range test mirrors wholeNumber, so a number too large
    // for an int doesn't count as foreign.
    const bool foreign =
        ok && current >= INT_MIN && current <= INT_MAX && (current < 0 || current > 6);
    if (!(foreign && input.category == 0))
      putAttr(node, QStringLiteral("Category"), QString::number(input.category));
  }
  // The empty fallback makes an unlisted code differ from every listed name. A code of 300, read
  // as Preview, is therefore written back as 0, while a missing attribute reads as code 0 and
  // stays missing for Preview.
  if (clickActionName(wholeNumber(a("MouseClickAction")), "") != q(input.mouseClickAction))
    node.setAttr(QStringLiteral("MouseClickAction"),
                 QString::number(clickActionCode(input.mouseClickAction)));
  if (has("GOClickAction") &&
      clickActionName(wholeNumber(a("GOClickAction")), "") != q(input.goAction))
    node.setAttr(QStringLiteral("GOClickAction"), QString::number(clickActionCode(input.goAction)));
  if (has("AspectRatio") && aspectName(wholeNumber(a("AspectRatio"))) != input.aspect)
    node.setAttr(QStringLiteral("AspectRatio"), QString::number(aspectCode(input.aspect)));
  if (has("FlattenLayers")) putAttrB(node, QStringLiteral("FlattenLayers"), input.flattenLayers);
  putAttrB(node, QStringLiteral("Collapsed"), input.collapsed);
  putAttrB(node, QStringLiteral("AutoPlay"), input.autoPlay);
  putAttrB(node, QStringLiteral("AutoPause"), input.autoPause);
  putAttrB(node, QStringLiteral("AutoRestart"), input.autoRestart);
  putAttrB(node, QStringLiteral("Mirror"), input.mirror);
  putAttrF(node, QStringLiteral("FrameDelay"), input.frameDelay);
  putAttr(node, QStringLiteral("TallyNumber"),
          input.tallyNumber ? QString::number(*input.tallyNumber) : QStringLiteral("0"));
  putAttr(node, QStringLiteral("TallyCOMPort"),
          input.comPort ? q(*input.comPort) : QStringLiteral("None"));
}

}  // namespace

// Parsing into 64 bits first lets values beyond the int range be rejected before the cast could
// change them. Text with a fraction, such as "12.5", is no whole number and gives 0.
int wholeNumber(const QString& text) {
  bool ok = false;
  const qlonglong value = text.trimmed().toLongLong(&ok);
  if (!ok || value < INT_MIN || value > INT_MAX) return 0;
  return static_cast<int>(value);
}

QString clickActionName(int code, const char* fallback) {
  for (const ClickRow& row : clickRows())
    if (row.code == code) return QString::fromLatin1(row.name);
  return QString::fromLatin1(fallback);
}

void putAttrAfter(XNode& node, const QString& name, const QString& value,
                  const char* const* anchors, std::size_t anchorCount) {
  if (node.hasAttr(name)) {
    putAttr(node, name, value);
    return;
  }
  // The order of the anchors outranks the order of the attributes: with anchors A, B and an
  // element holding B before A, the new attribute goes behind A.
  for (std::size_t i = 0; i < anchorCount; ++i) {
    const QString anchor = QString::fromLatin1(anchors[i]);
    for (qsizetype k = 0; k < node.attributes.size(); ++k)
      if (node.attributes[k].first == anchor) {
        node.attributes.insert(k + 1, {name, value});
        return;
      }
  }
  node.attributes.append({name, value});
}

// zAro keeps these as whole milliseconds: a difference below one and a
// half is the rounding of a value read from the file (1.4 stays "0"), so
// an unedited preset keeps its text.
void putAttrRounded(XNode& node, const char* name, double value) {
  const QString key = QString::fromLatin1(name);
  const double v = std::max(value, 0.0);
  const double current = toDouble(node.attr(key), 0);
  if (std::fabs(current - v) >= 1.5) node.setAttr(key, QString::number(std::llround(v)));
}

void setNestedIfChanged(XNode& node, const QString& name, const QString& currentText,
                        const XNode& before, const XNode& edited) {
  const QString text = writeNested(edited);
  // Setting the text the attribute already holds changes nothing; only
  // otherwise is the document as read written for the comparison.
  if (!currentText.isEmpty() && text == currentText) return;
  // Serialising the untouched tree separates edits from mere formatting. If before and edited give
  // the same text, the attribute keeps its original form even where that differs from what
  // writeNested produces. An empty attribute is set in any case.
  if (currentText.isEmpty() || writeNested(before) != text) node.setAttr(name, text);
}

namespace {

bool landed(const std::string& type) {
  const std::vector<std::string> names = inputTypeNames();
  return std::find(names.begin(), names.end(), type) != names.end();
}

// The type mapping names a few kinds this system has no type of: PDF files
// are PowerPoint inputs here, the others are Blank inputs whose element is
// written back unchanged.
std::string landedType(std::string type, bool& known) {
  if (type == "PDF" && !landed(type)) return "PowerPoint";
  if (!landed(type)) {
    // This function can clear the flag but doesn't raise it, so a doubt already recorded by
    // typeForInput remains.
    known = false;
    return "Blank";
  }
  return type;
}

}  // namespace

// Creates the input, fills it from the element and leaves a record under its key in ctx.kept. The
// steps depend on each other: the defaults need the type, the readers overwrite the defaults, and
// the record may be moved away only after the last reader that holds a pointer to it.
InputState readInput(const XNode& node, int number, Ctx& ctx) {
  bool known = true;
  const std::string type = landedType(typeForInput(node, node.text, &known), known);
  QString title = node.attr(QStringLiteral("Title"));
  if (title.isEmpty()) title = node.attr(QStringLiteral("OriginalTitle"));
  InputState input = defaultInput(type, number, title.toStdString());
  const QString key = node.attr(QStringLiteral("Key"));
  if (!isNoKey(key)) input.key = key.toStdString();
  // Code 22 marks a virtual input, which refers to another input by key. Resetting known
  // suppresses the note about an unknown type.
  if (typeCode(node) == 22) {
    const QString of = node.attr(QStringLiteral("VirtualInputKey"));
    if (!isNoKey(of)) input.virtualOf = of.toStdString();
    known = true;
  }
  if (!known)
    ctx.report->notes << QStringLiteral(
                             "Input %1 \"%2\": zAro input type %3 is not known to Brivane (kept "
                             "as a Blank input, saved back unchanged)")
                             .arg(number)
                             .arg(title, node.attr(QStringLiteral("Type")));
  if (type == "Output" || type == "Preview")
    ctx.report->notes
        << QStringLiteral("Input %1 \"%2\": zAro %3 input").arg(number).arg(title, q(type));

  json record = json::object();
  // The whole element is stored as text, which is what allows writeInput to return attributes that
  // no reader looks at.
  record["xml"] = writeXml(node, XmlStyle{}).toStdString();
  SourceIo io;
  io.mediaResolver = [&ctx](const QString& p) { return resolveMediaFor(p, ctx); };
  io.folderResolver = [&ctx](const QString& p) { return resolveFolderFor(p, ctx); };
  io.report = ctx.report;
  io.inputNumber = number;
  // readSource and readListItems receive the record through this pointer; the list reader adds its
  // path map to it.
  io.inputRecord = &record;
  io.presetFps = ctx.presetFps;
  io.displayFps = ctx.displayFps;
  readSource(node, input, io);
  if (type == "List") readListItems(node, input, io);
  if (type == "ColourBars") input.source.colourMode = "ColourBars";
  readCommon(node, input);
  readInputAudio(node, input.audio);
  // Has to come before readLayers, which takes over the main crop set here.
  readPicture(node, input);
  readLayers(node, input);
  ctx.kept[input.key] = std::move(record);
  return input;
}

// Works in three stages: find the record and the code, obtain an element from the record or a
// template, then let the writers edit it. An input whose type was changed since the import doesn't
// reuse its old element, apart from the exceptions in the test below.
XNode writeInput(const InputState& input, ExportCtx& ctx) {
  const json* record = nullptr;
  if (ctx.keptInputs && ctx.keptInputs->is_object()) {
    const auto it = ctx.keptInputs->find(input.key);
    if (it != ctx.keptInputs->end()) record = &*it;
  }
  const auto numberIt = ctx.numberByKey.find(input.key);
  const int number = numberIt == ctx.numberByKey.end() ? 0 : numberIt->second;
  bool earlierReplay = false;
  // Looks just at inputs ahead of this one: number 3 checks indices 0 and 1. An input whose key
  // isn't in numberByKey has number 0 and checks none.
  if (input.type == "Replay" && ctx.inputs)
    for (int i = 0; i + 1 < number && i < static_cast<int>(ctx.inputs->size()); ++i)
      if ((*ctx.inputs)[static_cast<std::size_t>(i)].type == "Replay") earlierReplay = true;
  bool known = true;
  // A virtual input gets code 22 whatever its type is.
  const int code = !input.virtualOf.empty() ? 22 : codeForType(input, earlierReplay, &known);

  XNode element;
  bool kept = false;
  if (record && record->is_object() && record->contains("xml") && (*record)["xml"].is_string()) {
    XNode candidate;
    if (parseXml(q((*record)["xml"].get<std::string>()), candidate) &&
        candidate.name == QStringLiteral("Input")) {
      const int keptCode = typeCode(candidate);
      // The kept element is reused in three cases: the type has no code of its own, the codes
      // denote the same type, or a Blank input came from an element that wasn't Blank. The last
      // case covers unknown kinds, which readInput turns into Blank and which must go back as they
      // came.
      if (code < 0 || sameZaroType(code, keptCode) || (input.type == "Blank" && keptCode != 100)) {
        element = std::move(candidate);
        kept = true;
      } else {
        // The record describes another type now, so writeSource and writeListItems must not draw
        // on it.
        record = nullptr;
      }
    }
  }
  if (!kept && code >= 0) {
    element = inputTemplate(code);
    if (!known && ctx.report)
      ctx.report->notes << QStringLiteral(
                               "Input %1 \"%2\": the zAro settings of %3 inputs are zAro's "
                               "defaults (no %3 input made by zAro was seen)")
                               .arg(number)
                               .arg(q(input.title), q(input.type));
  } else if (!kept) {
    element = inputTemplate(12);
    element.setAttr(QStringLiteral("Colour"), QStringLiteral("0"));
    if (ctx.report)
      ctx.report->notes << QStringLiteral(
                               "Input %1 \"%2\": Brivane input type %3 has no zAro equivalent, "
                               "saved as a transparent Colour input")
                               .arg(number)
                               .arg(q(input.title), q(input.type));
  }

  putAttr(element, QStringLiteral("Key"), q(input.key));
  // A virtual input has no source of its own, so writeSource is skipped and both attributes point
  // at the original's key. A new element also takes the original's title as its OriginalTitle.
  if (code == 22) {
    putAttr(element, QStringLiteral("VirtualInputKey"), q(input.virtualOf));
    putAttr(element, QStringLiteral("ShaderSource"), q(input.virtualOf));
    if (!kept && ctx.inputs)
      for (const InputState& other : *ctx.inputs)
        if (other.key == input.virtualOf) {
          element.setAttr(QStringLiteral("OriginalTitle"), q(other.title));
          break;
        }
  } else {
    SourceIo io;
    io.report = ctx.report;
    io.inputNumber = number;
    io.displayFps = ctx.displayFps;
    // SourceIo wants a record it may modify, while the one in ctx is const. The copy ends with
    // this block, so changes made to it are dropped and writeListItems later sees the record as
    // imported.
    json copy = record ? *record : json();
    io.inputRecord = record ? &copy : nullptr;
    writeSource(element, input, io);
    if (!kept)
      element.setAttr(QStringLiteral("OriginalTitle"),
                      defaultName(code, element, input, ctx, number));
  }
  // Without a Title attribute readInput falls back to OriginalTitle, so Title is added only when
  // the two would differ.
  if (element.hasAttr(QStringLiteral("Title")) ||
      element.attr(QStringLiteral("OriginalTitle")) != q(input.title)) {
    static const char* const anchors[] = {"State"};
    putAttrAfter(element, QStringLiteral("Title"), q(input.title), anchors, 1);
  }
  if (input.type == "List") writeListItems(element, input, record);
  writeCommon(element, input);
  writeInputAudio(element, input.audio);
  writePicture(element, input);
  writeLayers(element, input, ctx.numberByKey);
  return element;
}

}  // namespace brv::zaro
