/*
 * Moves positions, layer inputs, triggers and list items between InputState and the attributes of
 * an Input element, several of which hold a nested XML document or a block of text lines. In a
 * position array, child 0 is the main picture and child k + 1 is layer k. Reading turns these
 * texts into state. Writing starts from the text already in the attribute and edits a parsed copy,
 * so data that has no place in the state survives. Call readLayers after the main crop has been
 * read, because it keeps the crop it finds in positionMain, and give it an input without triggers,
 * because it appends them.
 */
#include "interop/zaro/input_layers.h"

#include "state/input_state.h"
#include "interop/zaro/conversions.h"
#include "interop/zaro/effects.h"
#include "interop/zaro/input_node.h"
#include "interop/zaro/matrix.h"
#include "interop/zaro/net_text.h"
#include "interop/zaro/shortcut_nodes.h"

namespace brv::zaro {

namespace {

bool parsedAttr(const XNode& node, const char* name, XNode& out) {
  return parseNested(node.attr(QString::fromLatin1(name)), out);
}

// The main picture's crop comes from the clipping attributes read by readPicture. Putting it back
// after readMatrix stops the position array from replacing it.
void keepCrop(Position& target, const Position& crop) {
  target.cropX1 = crop.cropX1;
  target.cropY1 = crop.cropY1;
  target.cropX2 = crop.cropX2;
  target.cropY2 = crop.cropY2;
}

// Edits a copy of the parsed array and keeps the untouched one for the comparison in
// setNestedIfChanged. If the text can't be parsed, the default array takes the role of the old
// content, and the attribute is replaced only when the input's values alter that array.
void writePositions(XNode& node, const char* attr, int n, const InputState& input) {
  const QString name = QString::fromLatin1(attr);
  const QString current = node.attr(name);
  XNode before;
  if (current.isEmpty() || !parseNested(current, before)) before = matrixArray(n);
  XNode edited = before;
  if (!edited.children.empty()) {
    XNode& main = edited.children[0];
    writeMatrix(main, input.positionMain, nullptr, nullptr);
    if (toBool(main.childText(QStringLiteral("Mirror")), false) != input.mirror)
      main.setChildText(QStringLiteral("Mirror"), xsBool(input.mirror));
  }
  // The array decides how many layers are written: layers beyond its children are skipped. Testing
  // k + 1 < size() also avoids size() - 1, which would wrap around for an empty array.
  for (std::size_t k = 0; k + 1 < edited.children.size() && k < input.layers.size(); ++k) {
    const LayerState& layer = input.layers[k];
    // The document stores the opposite of the enabled flag.
    const bool hidden = !layer.enabled;
    writeMatrix(edited.children[k + 1], layer.position, &layer.border, &hidden);
  }
  if (current.isEmpty())
    node.setAttr(name, writeNested(edited));
  else
    setNestedIfChanged(node, name, current, before, edited);
}

XNode emptyTriggers() {
  XNode array;
  array.name = QStringLiteral("ArrayOfInputTrigger");
  array.attributes = {{"xmlns:xsd", XSD}, {"xmlns:xsi", XSI}};
  return array;
}

// Triggers are compared by signature and in order, so swapping two of them counts as a change. On
// a change the list is rebuilt, but each trigger first takes over an unused old child of equal
// signature, with whatever else that child holds. With old A, B, A and wanted A, A, C, the two A's
// take children 0 and 2, C starts from a default node, and B is dropped.
void writeTriggers(XNode& node, const InputState& input, const NumberByKey& numberByKey) {
  const QString current = node.attr(QStringLiteral("Triggers"));
  XNode tree;
  if (current.isEmpty() || !parseNested(current, tree)) tree = emptyTriggers();
  std::vector<std::string> old;
  for (const XNode& c : tree.children) old.push_back(triggerSig(triggerFromNode(c)));
  std::vector<std::string> wanted;
  for (const InputTrigger& t : input.triggers) wanted.push_back(triggerSig(t));
  // An empty attribute doesn't stop here even without triggers; it receives an empty array.
  if (old == wanted && !current.isEmpty()) return;
  std::vector<bool> used(tree.children.size(), false);
  std::vector<XNode> children;
  for (std::size_t i = 0; i < input.triggers.size(); ++i) {
    XNode child = defaultShortcutNode(QStringLiteral("InputTrigger"));
    for (std::size_t j = 0; j < tree.children.size(); ++j)
      if (!used[j] && old[j] == wanted[i]) {
        child = tree.children[j];
        // Without this mark, two equal triggers would both copy the same old child.
        used[j] = true;
        break;
      }
    triggerToNode(child, input.triggers[i], numberByKey);
    children.push_back(std::move(child));
  }
  tree.children = std::move(children);
  tree.selfClosing = tree.children.empty();
  node.setAttr(QStringLiteral("Triggers"), writeNested(tree));
}

QStringList videoLines(const XNode& node) {
  QString text = node.attr(QStringLiteral("Videos"));
  // Line ends are unified before the split, so no stray carriage return stays on the last field.
  // Blank lines yield no item.
  text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  return text.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

}  // namespace

void readLayers(const XNode& node, InputState& input) {
  XNode doc;
  // The extended array is preferred. The shorter one is parsed only when the first is absent or
  // unreadable.
  const bool parsed =
      parsedAttr(node, "PositionsExtended", doc) || parsedAttr(node, "Positions", doc);
  if (parsed && !doc.children.empty()) {
    const Position crop = input.positionMain;
    readMatrix(doc.children[0], input.positionMain, nullptr, nullptr);
    keepCrop(input.positionMain, crop);
  }
  // The list only grows here, so entries beyond the layer count are left alone.
  if (input.layers.size() < static_cast<std::size_t>(kInputLayerCount))
    input.layers.resize(kInputLayerCount);
  for (int k = 0; k < kInputLayerCount; ++k) {
    LayerState& layer = input.layers[static_cast<std::size_t>(k)];
    const QString key = node.attr(QStringLiteral("Overlay%1").arg(k));
    if (!isNoKey(key)) layer.input = key.toStdString();
    const auto entry = static_cast<std::size_t>(k + 1);
    // A layer without an entry in the array keeps the position, border and enabled state it
    // already had.
    if (parsed && entry < doc.children.size()) {
      bool hidden = false;
      readMatrix(doc.children[entry], layer.position, &layer.border, &hidden);
      layer.enabled = !hidden;
      const Position& p = layer.position;
      // The full picture is 0, 0, 1, 1. One differing edge, such as cropX2 = 0.9, turns cropping
      // on.
      layer.cropping = p.cropX1 != 0 || p.cropY1 != 0 || p.cropX2 != 1 || p.cropY2 != 1;
    }
  }
  XNode triggers;
  if (parsedAttr(node, "Triggers", triggers))
    for (const XNode& c : triggers.children) input.triggers.push_back(triggerFromNode(c));
}

void writeLayers(XNode& node, const InputState& input, const NumberByKey& numberByKey) {
  // The anchor moves along with the attributes so that added ones stay in numeric order. If just
  // layers 0 and 2 have inputs and the element has FlattenLayers but no overlays, Overlay0 goes
  // behind FlattenLayers and Overlay2 behind Overlay0.
  QByteArray anchor = node.hasAttr(QStringLiteral("FlattenLayers")) ? "FlattenLayers" : "Rate";
  for (int k = 0; k < kInputLayerCount; ++k) {
    const QString name = QStringLiteral("Overlay%1").arg(k);
    const auto index = static_cast<std::size_t>(k);
    if (index < input.layers.size() && input.layers[index].input &&
        !input.layers[index].input->empty()) {
      const char* anchors[] = {anchor.constData(), "FlattenLayers", "Rate"};
      putAttrAfter(node, name, q(*input.layers[index].input), anchors, 3);
      anchor = name.toLatin1();
    } else {
      node.removeAttr(name);
    }
  }
  writePositions(node, "Positions", 7, input);
  writePositions(node, "PositionsExtended", 11, input);
  writeTriggers(node, input, numberByKey);
}

// A line holds fields separated by bars: field 0 is the path, 1 the title and 4 the enabled flag.
// The map from resolved path to original path text goes into the input record, where
// writeListItems looks it up to write the path as the preset had it.
void readListItems(const XNode& node, InputState& input, SourceIo& io) {
  ListState list;
  json known = json::object();
  for (const QString& line : videoLines(node)) {
    const QStringList fields = line.split(QLatin1Char('|'));
    const QString first = fields.value(0);
    ListItem item;
    item.path =
        (io.mediaResolver && !first.isEmpty() ? io.mediaResolver(first) : first).toStdString();
    // A title equal to the file name is left unset; writeListItems fills the file name in again.
    if (fields.size() > 1 && !fields[1].isEmpty() && fields[1] != fileName(first))
      item.title = fields[1].toStdString();
    // Lines with fewer than five fields count as enabled.
    item.enabled = fields.size() < 5 || toBool(fields[4], true);
    known[item.path] = first.toStdString();
    list.items.push_back(item);
  }
  list.shuffle = false;
  list.autoPlayFirst = toBool(node.attr(QStringLiteral("AutoSelectFirstItem")), false);
  list.autoPlayNext = toBool(node.attr(QStringLiteral("AutoPlayNextItem")), true);
  input.list = list;
  if (io.inputRecord && io.inputRecord->is_object()) (*io.inputRecord)["list"] = known;
}

void writeListItems(XNode& node, const InputState& input, const json* record) {
  if (!input.list) return;
  json known = json::object();
  if (record && record->is_object())
    if (const auto it = record->find("list"); it != record->end() && it->is_object()) known = *it;
  const QStringList lines = videoLines(node);
  QStringList out;
  for (const ListItem& item : input.list->items) {
    const auto it = known.find(item.path);
    const QString vpath = it != known.end() && it->is_string() ? q(it->get<std::string>())
                                                               : zaroNativePath(q(item.path));
    QStringList fields;
    // The first line with the same path supplies the fields that ListItem doesn't carry. An item
    // with no such line gets the six default fields below.
    for (const QString& line : lines)
      if (line.section(QLatin1Char('|'), 0, 0) == vpath) {
        fields = line.split(QLatin1Char('|'));
        break;
      }
    if (fields.isEmpty())
      fields = {vpath,
                fileName(vpath),
                QStringLiteral("0"),
                QStringLiteral("0"),
                QStringLiteral("True"),
                QStringLiteral("False")};
    while (fields.size() < 6) fields << QString();
    const QString title = item.title ? q(*item.title) : fileName(vpath);
    if (fields[1] != title) fields[1] = title;
    if (item.enabled != toBool(fields[4], true)) fields[4] = netBool(item.enabled);
    out << fields.join(QLatin1Char('|'));
  }
  const QString text = out.join(QStringLiteral("\r\n"));
  QString current = node.attr(QStringLiteral("Videos"));
  current.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  // Both sides are compared with plain line feeds, so a different line end alone is no change. The
  // replace works on a copy because text itself is still to be written.
  if (QString(text).replace(QStringLiteral("\r\n"), QStringLiteral("\n")) != current)
    node.setAttr(QStringLiteral("Videos"), text);
  if (node.hasAttr(QStringLiteral("AutoPlayNextItem")))
    putAttrB(node, QStringLiteral("AutoPlayNextItem"), input.list->autoPlayNext);
  if (node.hasAttr(QStringLiteral("AutoSelectFirstItem")))
    putAttrB(node, QStringLiteral("AutoSelectFirstItem"), input.list->autoPlayFirst);
}

}  // namespace brv::zaro
