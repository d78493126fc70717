/*
 * Moves the type-specific content of an input between its XML element and InputState, and calls
 * the capture, network, replay and title code for the kinds those handle. readSource selects by
 * the input's type name, while writeSource selects by the code found on the element itself. The
 * two are tied together by the optional input record in SourceIo: reading stores the preset's
 * original path texts there beside the resolved ones, and writing reuses a text while its file is
 * unchanged. Without a record, local paths are converted afresh.
 */
#include "interop/zaro/source_fields.h"

#include <QDir>
#include <QFileInfo>
#include <algorithm>
#include <set>

#include "interop/zaro/conversions.h"
#include "interop/zaro/effects.h"
#include "interop/zaro/input_types.h"
#include "interop/zaro/net_text.h"
#include "interop/zaro/source_capture.h"
#include "interop/zaro/source_network.h"
#include "interop/zaro/source_replay.h"
#include "interop/zaro/source_titles.h"

namespace brv::zaro {

namespace {

bool isFileType(const std::string& type) {
  static const std::set<std::string> types{"Video",      "AudioFile", "Image", "DVD",
                                           "PowerPoint", "PDF",       "Photos"};
  return types.count(type) > 0;
}

// Codes of elements whose text is a single path. Code 21 is left out because writeSequence sets
// the text of such an element itself.
bool isPathCode(int code) {
  switch (code) {
    case 0:
    case 1:
    case 2:
    case 3:
    case 4:
    case 13:
    case 16:
      return true;
    default:
      return false;
  }
}

// Null covers both a missing record and one that is not an object, so callers can look up or
// assign keys without checking again. The record still belongs to the caller.
json* recordOf(SourceIo& io) {
  return io.inputRecord && io.inputRecord->is_object() ? io.inputRecord : nullptr;
}

// The text export writes for a local path: the preset's own text while the
// file is the one the import found.
QString exportPath(const std::string& path, SourceIo& io) {
  // Both texts must be strings and "resolved" must equal the current path. Once the user picks
  // another file they differ, and the new path is converted instead.
  if (const json* record = recordOf(io)) {
    const auto resolved = record->find("resolved");
    const auto text = record->find("path");
    if (resolved != record->end() && resolved->is_string() && *resolved == path &&
        text != record->end() && text->is_string())
      return q(text->get<std::string>());
  }
  return zaroNativePath(q(path));
}

void readPictureParams(const XNode& node, InputState& input) {
  json params = json::object();
  // A key is added just for an attribute that exists, so settings the preset does not state stay
  // out of params.
  if (node.hasAttr(QStringLiteral("PictureTransition")))
    params["slideSeconds"] = toDouble(node.attr(QStringLiteral("PictureTransition")), 0);
  if (node.hasAttr(QStringLiteral("PictureDuration")))
    params["slideEffectMs"] = toDouble(node.attr(QStringLiteral("PictureDuration")), 500);
  if (node.hasAttr(QStringLiteral("PictureEffect"))) {
    bool ok = false;
    const int code = node.attr(QStringLiteral("PictureEffect")).trimmed().toInt(&ok);
    // Unreadable text counts as code 0, and a code without a name is shown as "Fade".
    std::string name = effectName(ok ? code : 0);
    params["slideEffect"] = name.empty() ? std::string("Fade") : name;
  }
  if (node.hasAttr(QStringLiteral("PictureBlackBorders")))
    params["blackBorders"] = toBool(node.attr(QStringLiteral("PictureBlackBorders")), true);
  // With none of the attributes present, params stays as it was instead of becoming an empty
  // object.
  if (!params.empty()) input.source.params = params;
}

// A params value of the wrong JSON type skips its attribute with a note,
// so one odd value never stops the whole save.
void writePictureParams(XNode& node, const InputState& input, SourceIo& io) {
  if (!input.source.params || !input.source.params->is_object()) return;
  const json& params = *input.source.params;
  auto odd = [&io](const char* key) {
    if (io.report)
      io.report->notes << QStringLiteral(
                              "Input %1: the slide show value \"%2\" is not of its "
                              "type and was not saved")
                              .arg(io.inputNumber)
                              .arg(QLatin1String(key));
  };
  auto number = [&](const char* key, const char* attr) {
    const auto it = params.find(key);
    if (it == params.end()) return;
    if (!it->is_number()) return odd(key);
    putAttrF(node, QLatin1String(attr), it->get<double>());
  };
  number("slideSeconds", "PictureTransition");
  number("slideEffectMs", "PictureDuration");
  if (const auto it = params.find("slideEffect"); it != params.end()) {
    if (!it->is_string()) {
      odd("slideEffect");
    } else {
      bool ok = false;
      // A missing or unreadable attribute counts as code 0 here as well, so wanting the effect of
      // that code adds nothing.
      const int code = node.attr(QStringLiteral("PictureEffect")).trimmed().toInt(&ok);
      const std::string current = effectName(ok ? code : 0);
      const std::string wanted = it->get<std::string>();
      if (current != wanted)
        node.setAttr(QStringLiteral("PictureEffect"), QString::number(effectCode(wanted)));
    }
  }
  if (const auto it = params.find("blackBorders"); it != params.end()) {
    if (!it->is_boolean())
      odd("blackBorders");
    else if (node.hasAttr(QStringLiteral("PictureBlackBorders")))
      putAttrB(node, QStringLiteral("PictureBlackBorders"), it->get<bool>());
  }
}

void readSequence(const XNode& node, InputState& input, SourceIo& io) {
  // The element text is the first file, and it is listed even when empty, so the call to front
  // below has an entry.
  QStringList entries{node.text};
  // A missing attribute splits into one empty part, which is skipped, as are gaps between bars.
  for (const QString& part : node.attr(QStringLiteral("AdditionalFiles")).split(QLatin1Char('|')))
    if (!part.isEmpty()) entries << part;
  std::vector<std::string> local;
  json files = json::object();
  for (const QString& entry : entries) {
    const QString path = io.mediaResolver ? io.mediaResolver(entry) : entry;
    local.push_back(path.toStdString());
    // Maps the local path back to the preset's text for writeSequence. If two entries resolve to
    // the same path, the later text stays.
    files[path.toStdString()] = entry.toStdString();
  }
  const QString first = q(local.front());
  input.source.path =
      first.isEmpty() ? std::string() : QFileInfo(first).absolutePath().toStdString();
  // A single video gets its own path. Otherwise path keeps the folder of the first image and files
  // holds the list in playing order.
  if (videoExtensions().count(fileSuffix(node.text)))
    input.source.path = local.front();
  else
    input.source.files = local;
  if (json* record = recordOf(io)) (*record)["files"] = files;
}

void writeSequence(XNode& node, const InputState& input, SourceIo& io) {
  // Stays an empty object when nothing usable was recorded, so the lookups below simply find
  // nothing.
  json known = json::object();
  if (const json* record = recordOf(io))
    if (const auto it = record->find("files"); it != record->end() && it->is_object()) known = *it;
  std::vector<std::string> local;
  // An explicit list wins, since it carries the order. Otherwise path is used, either as one file
  // or as a folder whose images are taken in name order.
  if (input.source.files && !input.source.files->empty()) {
    local = *input.source.files;
  } else if (input.source.path) {
    const QString path = q(*input.source.path);
    const QFileInfo info(path);
    if (info.isFile()) {
      local.push_back(*input.source.path);
    } else {
      const QDir dir(path);
      for (const QString& entry : dir.entryList(QDir::Files, QDir::Name))
        if (imageExtensions().count(fileSuffix(entry)))
          local.push_back(dir.filePath(entry).toStdString());
    }
  }
  // An empty folder or an unreachable path leaves the element as it is; it also ensures that
  // takeFirst below has an item.
  if (local.empty()) return;
  QStringList texts;
  for (const std::string& file : local) {
    const auto it = known.find(file);
    texts << (it != known.end() && it->is_string() ? q(it->get<std::string>())
                                                   : zaroNativePath(q(file)));
  }
  // takeFirst removes the item it returns, so what remains in texts is exactly the additional
  // files. The order of these two steps matters.
  setElementText(node, texts.takeFirst());
  // An existing attribute is written even when no files remain, so old names do not linger after a
  // sequence shrinks to one file.
  if (node.hasAttr(QStringLiteral("AdditionalFiles")) || !texts.isEmpty())
    putAttr(node, QStringLiteral("AdditionalFiles"), texts.join(QLatin1Char('|')));
}

void readColour(const XNode& node, InputState& input) {
  const auto argb = static_cast<std::int64_t>(toDouble(node.attr(QStringLiteral("Colour")), 0));
  int alpha = 0;
  input.source.colour = hexFromArgb(argb, &alpha).toStdString();
  // Zero alpha is the mark for transparent, and writeColour stores it as the value 0. Partial
  // alpha reads as a plain colour.
  input.source.colourMode = alpha == 0 ? "Transparent" : "Colour";
}

void writeColour(XNode& node, const InputState& input) {
  const bool bars = input.type == "ColourBars" || input.type == "TestSignal";
  putAttrB(node, QStringLiteral("ColourBars"), bars);
  // Other types sharing this element carry no colour, so a leftover value is reset to 0.
  if (input.type != "Colour") {
    if (node.attr(QStringLiteral("Colour")) != QStringLiteral("0"))
      node.setAttr(QStringLiteral("Colour"), QStringLiteral("0"));
    return;
  }
  const auto argb = static_cast<std::int64_t>(toDouble(node.attr(QStringLiteral("Colour")), 0));
  int alpha = 0;
  const QString current = hexFromArgb(argb, &alpha);
  const bool transparent = input.source.colourMode.value_or("Colour") == "Transparent";
  const QString wanted = q(input.source.colour.value_or("#000000")).toUpper();
  // Transparent needs just zero alpha, whatever the colour digits are. A visible colour needs the
  // same digits and any alpha but zero, so a half-transparent red stays half transparent while the
  // input is still red; a new colour is written with full alpha.
  if ((transparent && alpha == 0) || (!transparent && alpha != 0 && current == wanted)) return;
  node.setAttr(QStringLiteral("Colour"),
               transparent ? QStringLiteral("0") : QString::number(argbFromHex(wanted, 255)));
}

}  // namespace

// New text drops the child nodes, which presumably held the old text, so the two cannot disagree.
// Equal text keeps them. An empty text still ends selfClosing, giving the element separate start
// and end tags.
void setElementText(XNode& node, const QString& text) {
  if (text != node.text) {
    node.text = text;
    node.children.clear();
    node.selfClosing = false;
  } else if (text.isEmpty()) {
    node.selfClosing = false;
  }
}

void readSource(const XNode& node, InputState& input, SourceIo& io) {
  const std::string& type = input.type;
  if (isFileType(type) && !node.text.isEmpty()) {
    QString resolved = type == "Photos"
                           ? (io.folderResolver ? io.folderResolver(node.text) : node.text)
                           : (io.mediaResolver ? io.mediaResolver(node.text) : node.text);
    // An empty result means the resolver found nothing. The preset's text is reported as missing
    // and then used as the path, so saving without a change writes the same text back.
    if (resolved.isEmpty()) {
      if (io.report) io.report->missing << node.text;
      resolved = node.text;
    }
    input.source.path = resolved.toStdString();
    if (json* record = recordOf(io)) {
      (*record)["path"] = node.text.toStdString();
      (*record)["resolved"] = resolved.toStdString();
    }
  }
  if (node.hasAttr(QStringLiteral("VideoInterlaced")))
    input.source.interlaced = toBool(node.attr(QStringLiteral("VideoInterlaced")), false);
  if (type == "Photos" || type == "PowerPoint") readPictureParams(node, input);
  if (type == "ImageSequence") readSequence(node, input, io);
  if (type == "Colour") readColour(node, input);
  // Called for any type, as is the capture reader below, which returns false for types it does not
  // handle; the result is not needed here.
  readNetworkSource(node, input);
  readCaptureSource(node, input, io);
  if (type == "Replay") readReplaySource(node, input, io);
  if (type == "Title") readTitleSource(node, input, io);
  if (type == "VirtualSet") readVirtualSet(node, input);
}

void writeSource(XNode& node, const InputState& input, SourceIo& io) {
  // The code comes from the element, not from input.type, so the element must already have its
  // type when this is called.
  const int code = typeCode(node);
  if (input.source.path && isPathCode(code))
    setElementText(node, exportPath(*input.source.path, io));
  if (input.source.interlaced && node.hasAttr(QStringLiteral("VideoInterlaced")))
    putAttrB(node, QStringLiteral("VideoInterlaced"), *input.source.interlaced);
  // These two codes are also path codes, so the slide show attributes are added to an element
  // whose text was set above.
  if (code == 2 || code == 3) writePictureParams(node, input, io);
  if (code == 21) writeSequence(node, input, io);
  if (code == 12) writeColour(node, input);
  writeNetworkSource(node, input, code);
  writeCaptureSource(node, input, io, code);
  if (code == 3000) writeReplaySource(node, input, io);
  if (code == 9 || code == 11 || code == 9000) writeTitleSource(node, input, io, code);
  if (code == 15) writeVirtualSet(node, input, io.inputRecord != nullptr);
}

}  // namespace brv::zaro
