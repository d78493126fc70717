/*
 * Reads and writes title templates with their field values, and virtual sets. A title's text names
 * its template, while the values sit in an XML document held in an attribute, so an edit parses
 * that string, changes the tree and stores it again. readTitleSource leaves the values it saw in
 * io.inputRecord under "title", and writeTitleSource compares against them to find what changed.
 * Codes 9 and 11 hold XAML, with values on named elements; other codes hold a list of items.
 */
#include "interop/zaro/source_titles.h"

#include "interop/zaro/conversions.h"
#include "interop/zaro/input_types.h"
#include "interop/zaro/source_fields.h"

namespace brv::zaro {

namespace {

const QString kTitleFolder = QStringLiteral("C:\\Program Files (x86)\\zAro\\titles\\");
const QString kVirtualSetFolder = QStringLiteral("C:\\Program Files (x86)\\zAro\\virtualsets\\");

// A Name attribute wins even when it is empty, which then makes the element nameless.
QString elementName(const XNode& node) {
  return node.hasAttr(QStringLiteral("Name")) ? node.attr(QStringLiteral("Name"))
                                              : node.attr(QStringLiteral("x:Name"));
}

// Walks depth first, so the pairs come in document order. Text wins over Source, and Source counts
// only on elements whose tag ends in "Image". A nameless element adds no pair, but its children
// are still visited.
void collect(const XNode& node, TitleValues& out) {
  const QString name = elementName(node);
  if (!name.isEmpty()) {
    if (node.hasAttr(QStringLiteral("Text")))
      out.emplace_back(name, node.attr(QStringLiteral("Text")));
    else if (node.hasAttr(QStringLiteral("Source")) && node.name.endsWith(QStringLiteral("Image")))
      out.emplace_back(name, node.attr(QStringLiteral("Source")));
  }
  for (const XNode& c : node.children) collect(c, out);
}

bool isXaml(int code) { return code == 9 || code == 11; }

// Goes by how the name starts, and case counts: "Scoreboard1" belongs in "GT ScoreBoard", while
// "scoreboard1" falls through to "GT Title".
QString gtFolder(const QString& name) {
  static const std::pair<const char*, const char*> folders[] = {
      {"Ticker", "GT Ticker"}, {"Scoreboard", "GT ScoreBoard"},
      {"Social", "GT Social"}, {"Timer", "GT Timer"},
      {"Text", "GT Text"},     {"Stinger", "GT Stingers"}};
  for (const auto& [prefix, folder] : folders)
    if (name.startsWith(QLatin1String(prefix))) return QLatin1String(folder);
  return QStringLiteral("GT Title");
}

// Writes changed Text values into the XAML tree; true when one was set.
bool putXamlValues(XNode& node, const std::vector<TitleField>& fields,
                   const std::function<bool(const TitleField&)>& changed) {
  bool set = false;
  const QString name = elementName(node);
  if (!name.isEmpty() && node.hasAttr(QStringLiteral("Text"))) {
    for (const TitleField& f : fields)
      if (q(f.name).compare(name, Qt::CaseInsensitive) == 0) {
        // The first test compares with the value read at import, the second with the document
        // itself. Without the second, an equal value would count as set and the attribute would be
        // written again for nothing.
        if (changed(f) && q(f.value) != node.attr(QStringLiteral("Text"))) {
          node.setAttr(QStringLiteral("Text"), q(f.value));
          set = true;
        }
        break;
      }
  }
  // The recursive call must stand on the left: with set first, the || would skip the remaining
  // children after the first change.
  for (XNode& c : node.children) set = putXamlValues(c, fields, changed) || set;
  return set;
}

}  // namespace

TitleValues titleValues(const XNode& xaml) {
  TitleValues out;
  collect(xaml, out);
  return out;
}

// writeFlat writes the children of its argument and not the argument itself, so the node is copied
// into a holder to be written with its own tag.
QString compactXml(const XNode& node) {
  XNode holder;
  holder.children.push_back(node);
  return writeFlat(holder);
}

void readTitleSource(const XNode& node, InputState& input, SourceIo& io) {
  input.source.path = node.text.toStdString();
  TitleValues values;
  XNode doc;
  const QString xml = node.attr(QStringLiteral("XML"));
  if (!xml.isEmpty() && parseXml(xml, doc)) {
    if (isXaml(typeCode(node))) {
      values = titleValues(doc);
    } else {
      for (const XNode& c : doc.children)
        if (c.name == QStringLiteral("item"))
          values.emplace_back(c.attr(QStringLiteral("name")), c.childText(QStringLiteral("value")));
    }
  }
  // No title catalog is asked: the template is named by the element text.
  TitleState title;
  if (title.templateId.empty()) title.templateId = node.text.toStdString();
  // Names that differ only in case fold into one field: the first spelling stays and the last
  // value wins.
  for (const auto& [name, value] : values) {
    bool matched = false;
    for (TitleField& f : title.fields)
      if (q(f.name).compare(name, Qt::CaseInsensitive) == 0) {
        f.value = value.toStdString();
        matched = true;
      }
    if (!matched) {
      TitleField f;
      f.name = name.toStdString();
      f.value = value.toStdString();
      f.type = name.endsWith(QStringLiteral(".Source")) ? "Image" : "Text";
      title.fields.push_back(f);
    }
  }
  // The values as read become the baseline that writeTitleSource compares with.
  json known = json::object();
  for (const TitleField& f : title.fields) known[f.name] = f.value;
  if (io.inputRecord && io.inputRecord->is_object()) (*io.inputRecord)["title"] = known;
  input.gt = title;
}

void writeTitleSource(XNode& node, const InputState& input, SourceIo& io, int code) {
  QString reference = input.source.path ? q(*input.source.path)
                      : input.gt        ? q(input.gt->templateId)
                                        : QString();
  // A reference without a slash of either kind is a bare template name and becomes a full path:
  // "Timer1" turns into "GT Timer\Timer1.gtzip" under kTitleFolder.
  if (!reference.isEmpty() && !reference.contains(QLatin1Char('\\')) &&
      !reference.contains(QLatin1Char('/')))
    reference = kTitleFolder + gtFolder(reference) + QLatin1Char('\\') + reference +
                QStringLiteral(".gtzip");
  setElementText(node, reference);
  if (!input.gt) return;
  const json* known = nullptr;
  if (io.inputRecord && io.inputRecord->is_object())
    if (const auto it = io.inputRecord->find("title");
        it != io.inputRecord->end() && it->is_object())
      known = &*it;
  // With no baseline, or none for this field, the field counts as changed, so a title that was not
  // imported has its values written.
  auto changed = [known](const TitleField& f) {
    if (!known) return true;
    const auto it = known->find(f.name);
    return it == known->end() || !it->is_string() || it->get<std::string>() != f.value;
  };
  const std::vector<TitleField>& fields = input.gt->fields;
  const QString xml = node.attr(QStringLiteral("XML"));
  XNode doc;
  const bool parsed = !xml.isEmpty() && parseXml(xml, doc);
  if (isXaml(code)) {
    // XAML that does not parse is left as it stands, since there is no tree to put the values in.
    if (parsed && putXamlValues(doc, fields, changed))
      node.setAttr(QStringLiteral("XML"), writeXml(doc, XmlStyle{}));
    return;
  }
  // An absent or unreadable list starts again as an empty one. It reaches the element only if a
  // field below sets touched.
  if (!parsed) doc = XNode{QStringLiteral("items"), {}, {}, {}, true};
  bool touched = false;
  for (const TitleField& f : fields) {
    if (!changed(f)) continue;
    XNode* item = nullptr;
    // Runs to the end so that the last match wins, the same item whose value readTitleSource keeps
    // for a repeated name.
    for (XNode& c : doc.children)
      if (c.name == QStringLiteral("item") &&
          c.attr(QStringLiteral("name")).compare(q(f.name), Qt::CaseInsensitive) == 0)
        item = &c;
    if (!item) {
      // An empty value needs no item of its own.
      if (f.value.empty()) continue;
      XNode made;
      made.name = QStringLiteral("item");
      made.attributes = {{QStringLiteral("name"), q(f.name)},
                         {QStringLiteral("version"), QStringLiteral("2")}};
      doc.children.push_back(std::move(made));
      doc.selfClosing = false;
      // This points into the vector and holds until the next push_back, so each field looks its
      // item up again.
      item = &doc.children.back();
      touched = true;
    }
    // The missing child is tested separately, because childText alone could not tell it from one
    // with empty text.
    if (!item->child(QStringLiteral("value")) ||
        item->childText(QStringLiteral("value")) != q(f.value)) {
      item->setChildText(QStringLiteral("value"), q(f.value));
      touched = true;
    }
  }
  if (touched) node.setAttr(QStringLiteral("XML"), compactXml(doc));
}

// Empty text leaves both path and set unset, the state writeVirtualSet checks for on a kept
// element.
void readVirtualSet(const XNode& node, InputState& input) {
  if (node.text.isEmpty()) return;
  input.source.path = node.text.toStdString();
  input.source.virtualSet = fileName(node.text).toStdString();
}

void writeVirtualSet(XNode& node, const InputState& input, bool kept) {
  const QString p = q(input.source.path.value_or(""));
  const InputSource& s = input.source;
  // A kept element that named no set and still names none stays as it was.
  if (kept && p.isEmpty() && !s.virtualSet) return;
  // A path is kept while its file name agrees with the set name. If the path ends in "StudioA" and
  // the set is "StudioB", the set wins and the text is built from kVirtualSetFolder. With neither
  // given, "CircularStudio" is used.
  QString text;
  if (p.isEmpty())
    text = kVirtualSetFolder + (s.virtualSet ? q(*s.virtualSet) : QStringLiteral("CircularStudio"));
  else if (!s.virtualSet || q(*s.virtualSet) == fileName(p))
    text = p;
  else
    text = kVirtualSetFolder + q(*s.virtualSet);
  setElementText(node, text);
}

}  // namespace brv::zaro
