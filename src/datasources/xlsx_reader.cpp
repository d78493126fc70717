/*
 * Turns the bytes of an xlsx workbook into one table per sheet, in the order the workbook lists
 * them. The shared strings are gathered first, because cells refer to them by position. Each
 * sheet's relationship id then leads to its part, whose cells become rows of text that makeTable
 * shapes. Content that does not open as a zip, or an entry that cannot be unpacked, ends the read
 * with a std::runtime_error.
 */
#include "datasources/xlsx_reader.h"

#include <QRegularExpression>
#include <map>
#include <stdexcept>

#include "app/bundle/zip_archive.h"
#include "datasources/data_loader.h"
#include "datasources/table_shaping.h"
#include "datasources/xml_tables.h"

namespace brv::datasources {
namespace {

// The archive's entries by name, letter case ignored (ASCII).
class Package {
 public:
  explicit Package(const QByteArray& content) {
    if (!zip_.openBytes(content.constData(), static_cast<std::size_t>(content.size())))
      throw std::runtime_error("Not an xlsx file");
    for (std::uint64_t i = 0; i < zip_.entryCount(); ++i) {
      bundle::ZipEntryInfo info;
      // When two names differ only in letter case, emplace keeps the first.
      if (zip_.entryInfo(i, info)) index_.emplace(QString::fromStdString(info.name).toLower(), i);
    }
  }
  // The entry's bytes; empty when there is no such entry.
  QByteArray entry(const QString& name) const {
    const auto it = index_.find(name.toLower());
    if (it == index_.end()) return {};
    QByteArray bytes;
    const bool ok = zip_.readEntry(it->second, static_cast<std::uint64_t>(kMaxContentBytes),
                                   [&bytes](const char* data, std::size_t size) {
                                     bytes.append(data, static_cast<qsizetype>(size));
                                     return true;
                                   });
    if (!ok) throw std::runtime_error(("Cannot unpack " + name + " (damaged or larger than 64 MiB)").toStdString());
    return bytes;
  }

 private:
  bundle::ZipReader zip_;
  std::map<QString, std::uint64_t> index_;
};

// The pointers lead into the tree under root, so the tree must outlive the result.
std::vector<const XNode*> all(const XNode& root, const QString& name) {
  std::vector<const XNode*> out;
  selectPath(root, {QString(), name}, 0, false, out);
  return out;
}

QString attribute(const XNode& node, const QString& name) {
  const auto it = node.attributes.find(name);
  return it == node.attributes.end() ? QString() : it->second;
}

// "C7" -> 2; -1 without leading letters.
int columnOf(const QString& ref) {
  // Letters count as base 26 digits from A = 1 to Z = 26: "AB12" gives 1, then 1 * 26 + 2 = 28,
  // and 27 once made zero-based.
  long long n = 0;
  qsizetype i = 0;
  for (; i < ref.size() && ref[i].isLetter() && ref[i].unicode() < 128; ++i) {
    n = n * 26 + (ref[i].toUpper().unicode() - u'A' + 1);
    // Stops long letter runs from overflowing n and bounds how far sheetRows can widen a row.
    if (n > (1 << 20)) return -1;  // far past any sheet's last column
  }
  return i == 0 ? -1 : static_cast<int>(n - 1);
}

// Appends in document order at any depth, so a string split into formatted runs, "Al" and "pha",
// comes out as "Alpha". A namespace prefix on the element is accepted.
void ownTextOfAll(const XNode& node, const QString& name, QString& out) {
  for (const auto& child : node.children) {
    if (child->name == name || child->name.endsWith(":" + name)) out += child->text;
    ownTextOfAll(*child, name, out);
  }
}

Rows sheetRows(const XNode& sheet, const std::vector<QString>& shared) {
  Rows rows;
  for (const XNode* row : all(sheet, "row")) {
    std::vector<std::string> cells;
    for (const auto& c : row->children) {
      if (c->name != u"c" && !c->name.endsWith(u":c")) continue;
      const XNode* v = findChild(*c, "v");
      QString value = v ? v->text : QString();
      const QString type = attribute(*c, "t");
      if (type == u"inlineStr") {
        if (const XNode* is = findChild(*c, "is")) value = nodeText(*is);
      } else if (type == u"s") {
        // The cell holds an index into the shared strings; one that is not a number or is out of
        // range gives an empty cell.
        bool ok = false;
        const int index = value.toInt(&ok);
        value = ok && index >= 0 && index < static_cast<int>(shared.size()) ? shared[static_cast<size_t>(index)]
                                                                             : QString();
      }
      int column = columnOf(attribute(*c, "r"));
      // A cell without a usable reference goes right after the last one so far.
      if (column < 0) column = static_cast<int>(cells.size());
      // Only ever grows the row, filling gaps with blanks: A1 followed by C1 makes three cells,
      // the middle one empty.
      if (static_cast<size_t>(column) >= cells.size()) cells.resize(static_cast<size_t>(column) + 1);
      cells[static_cast<size_t>(column)] = value.toStdString();
    }
    rows.push_back(std::move(cells));
  }
  return rows;
}

}  // namespace

std::vector<DataTable> readXlsx(const QByteArray& content, bool header) {
  const Package package(content);
  std::vector<QString> shared;
  // A workbook without this entry yields empty bytes, and the list simply stays empty.
  if (const QByteArray strings = package.entry("xl/sharedStrings.xml"); !strings.isEmpty()) {
    const auto root = parseXmlTree(strings);
    for (const XNode* si : all(*root, "si")) {
      QString text;
      ownTextOfAll(*si, "t", text);
      // Pushed even when empty, since skipping one would shift the index of all later strings.
      shared.push_back(text);
    }
  }
  const auto workbook = parseXmlTree(package.entry("xl/workbook.xml"));
  const auto relations = parseXmlTree(package.entry("xl/_rels/workbook.xml.rels"));
  const auto links = all(*relations, "Relationship");
  static const QRegularExpression xlPrefix("^/?xl/");
  std::vector<DataTable> tables;
  int k = 0;
  for (const XNode* sheet : all(*workbook, "sheet")) {
    ++k;
    // Used when no relationship matches the id: the third sheet falls back to
    // worksheets/sheet3.xml.
    QString target = QStringLiteral("worksheets/sheet%1.xml").arg(k);
    const QString id = attribute(*sheet, "r:id");
    for (const XNode* link : links)
      if (link->attributes.count("Id") && attribute(*link, "Id") == id) target = attribute(*link, "Target");
    // Targets may or may not start with the folder: "/xl/a.xml", "xl/a.xml" and "a.xml" all become
    // "xl/a.xml".
    target = "xl/" + QString(target).remove(xlPrefix);
    const auto part = parseXmlTree(package.entry(target));
    QString name = attribute(*sheet, "name");
    if (!sheet->attributes.count("name")) name = QStringLiteral("Sheet%1").arg(k);
    tables.push_back(makeTable(name.toStdString(), sheetRows(*part, shared), header));
  }
  return tables;
}

}  // namespace brv::datasources
