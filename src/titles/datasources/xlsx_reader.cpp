/*
 * Turns workbook bytes into tables: the zip entries are indexed, the shared strings are loaded,
 * and the sheets are then read in the order the workbook part lists them. Workbook and
 * relationship parts become element trees, while shared strings and sheet rows are consumed as
 * events without building a tree. The fast scan and QXmlStreamReader feed the same consumer types,
 * so a consumer may rely only on what both deliver: local element names, qualified attribute names
 * and depths counted from 1. The shared strings must be complete before a sheet is read, because
 * cells refer to them by position.
 */
#include "titles/datasources/xlsx_reader.h"

#include <QRegularExpression>
#include <QXmlStreamReader>
#include <cctype>
#include <string_view>
#include <map>
#include <stdexcept>

#include "app/bundle/zip_archive.h"
#include "titles/datasources/data_loader.h"
#include "titles/datasources/table_shaping.h"
#include "titles/datasources/xml_scan.h"
#include "titles/datasources/xml_tables.h"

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
      // An entry whose info cannot be read is left out. Of names that differ only in case, emplace
      // keeps the first.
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

// The empty first step turns on the search at any depth, so nested matches are found too, in
// document order.
std::vector<const XNode*> all(const XNode& root, const QString& name) {
  std::vector<const XNode*> out;
  selectPath(root, {QString(), name}, 0, false, out);
  return out;
}

// An absent attribute and an empty one both give an empty string; callers that must tell them
// apart check the attribute count first.
QString attribute(const XNode& node, const QString& name) {
  const auto it = node.attributes.find(name);
  return it == node.attributes.end() ? QString() : it->second;
}

// "C7" -> 2; -1 without leading letters.
int columnOf(std::string_view ref) {
  // Letters count as base 26 without a zero digit, A = 1 to Z = 26: "AB7" gives 1 * 26 + 2 = 28
  // and returns the zero-based 27.
  long long n = 0;
  size_t i = 0;
  for (; i < ref.size() && std::isalpha(static_cast<unsigned char>(ref[i])); ++i) {
    n = n * 26 + (std::toupper(static_cast<unsigned char>(ref[i])) - 'A' + 1);
    // Also keeps n from overflowing on a long run of letters. SheetRows treats the -1 like a
    // missing reference and appends the cell.
    if (n > (1 << 20)) return -1;  // far past any sheet's last column
  }
  return i == 0 ? -1 : static_cast<int>(n - 1);
}

// The same events from QXmlStreamReader, for the parts the fast pass does
// not read. Its entity-expansion limit holds; an error fails the read when
// it concerns entities or nothing was read before it (as the tree reader).
template <class OnEvent>
void readWithQt(const QByteArray& part, OnEvent& onEvent) {
  QXmlStreamReader reader(part);
  XmlEvent event;
  // The event holds only views of names, so `name` and `attributeNames` own the characters and
  // must stay unchanged until onEvent returns.
  std::string name;
  std::vector<std::string> attributeNames;
  int depth = 0;
  bool sawElement = false;
  while (!reader.atEnd()) {
    const auto token = reader.readNext();
    if (token == QXmlStreamReader::StartElement) {
      if (++depth > kMaxXmlDepth) throw std::runtime_error("XML nested too deeply");
      sawElement = true;
      name = reader.name().toString().toStdString();
      const QXmlStreamAttributes attributes = reader.attributes();
      attributeNames.clear();
      // All names are stored before the first view is taken: a push_back that reallocates would
      // leave earlier views dangling.
      for (const QXmlStreamAttribute& a : attributes) attributeNames.push_back(a.qualifiedName().toString().toStdString());
      event.attributes.clear();
      for (qsizetype k = 0; k < attributes.size(); ++k)
        event.attributes.emplace_back(attributeNames[static_cast<size_t>(k)], attributes[k].value().toString().toStdString());
      event.kind = XmlEvent::Start;
      event.name = name;
      event.depth = depth;
      onEvent(event);
    } else if (token == QXmlStreamReader::EndElement) {
      name = reader.name().toString().toStdString();
      event.kind = XmlEvent::End;
      event.name = name;
      // An end event carries the same depth as its start event, which is how consumers pair the
      // two; the count drops only afterwards.
      event.depth = depth--;
      onEvent(event);
    } else if (token == QXmlStreamReader::Characters && depth > 0) {
      event.kind = XmlEvent::Text;
      event.text = reader.text().toString().toStdString();
      event.depth = depth;
      onEvent(event);
    }
  }
  if (reader.hasError()) {
    const QString error = reader.errorString();
    if (!sawElement || error.contains("entity", Qt::CaseInsensitive)) throw std::runtime_error(error.toStdString());
  }
}

// Reads a part with a fresh `Consumer`: the fast pass when it can, else
// QXmlStreamReader.
template <class Consumer, class... Args>
Consumer readPart(const QByteArray& part, const Args&... args) {
  if (plainUtf8Xml(part)) {
    // A scan that gives up may already have delivered rows to `fast`, so the fallback begins with
    // a new consumer; going on with the old one would keep those rows twice. Excessive depth is
    // thrown, not returned, so it ends the read without a second attempt.
    Consumer fast(args...);
    if (scanXml(part, kMaxXmlDepth, fast)) return fast;
  }
  Consumer full(args...);
  readWithQt(part, full);
  return full;
}

// Each "si" item's text: the own text of every "t" element inside it.
struct SharedStrings {
  std::vector<std::string> items;
  int itemDepth = 0;  // depth of the open "si", 0 outside
  int textDepth = 0;  // depth of the open "t", 0 outside
  std::string text;

  // Rich text is split over several runs, and their texts are joined: an "si" with the "t"
  // elements "Ab" and "c" gives "Abc". Element depths start at 1, so a stored depth of 0 never
  // matches an end event.
  void operator()(const XmlEvent& e) {
    if (e.kind == XmlEvent::Start) {
      if (!itemDepth && e.name == "si") {
        itemDepth = e.depth;
        text.clear();
      } else if (itemDepth && e.name == "t") {
        textDepth = e.depth;
      }
    } else if (e.kind == XmlEvent::Text) {
      if (textDepth && e.depth == textDepth) text += e.text;
    } else {
      if (e.depth == textDepth) textDepth = 0;
      if (e.depth == itemDepth) {
        itemDepth = 0;
        // An item without text is stored as an empty string; skipping it would shift the index of
        // all later strings.
        items.push_back(text);
      }
    }
  }
};

// The rows of a sheet part: every "row" element, its "c" cells placed by
// their reference ("C7" is the third column), values from "v", inline
// strings or the shared strings.
struct SheetRows {
  // Only the address is kept, so the string list must outlive this object.
  explicit SheetRows(const std::vector<std::string>& strings) : shared(&strings) {}

  const std::vector<std::string>* shared;
  TableBudget budget;
  Rows rows;
  std::vector<std::string> cells;
  // Each is the depth of the open element of its kind, 0 when none is open. Together they form the
  // state of the parser: row, then cell, then value or inline string.
  int rowDepth = 0, cellDepth = 0, valueDepth = 0, inlineDepth = 0;
  bool haveValue = false, haveInline = false;
  std::string type, value, inlineText;
  int column = -1;

  void operator()(const XmlEvent& e) {
    if (e.kind == XmlEvent::Start) {
      if (!rowDepth) {
        if (e.name == "row") {
          rowDepth = e.depth;
          cells.clear();
        }
      } else if (!cellDepth) {
        // Only direct children of the row count as cells, so a "c" nested deeper is ignored.
        if (e.depth == rowDepth + 1 && e.name == "c") {
          cellDepth = e.depth;
          type = e.attribute("t");
          column = columnOf(e.attribute("r"));
          value.clear();
          inlineText.clear();
          haveValue = haveInline = false;
        }
      } else if (e.depth == cellDepth + 1) {
        // The first "v" and the first "is" of a cell win; later ones are not opened, so their text
        // is not appended.
        if (e.name == "v" && !haveValue) valueDepth = e.depth;
        if (e.name == "is" && !haveInline) inlineDepth = e.depth;
      }
    } else if (e.kind == XmlEvent::Text) {
      if (valueDepth && e.depth == valueDepth) value += e.text;
      // Takes text at any depth below "is", unlike "v", because inline strings may hold their text
      // in nested runs.
      if (inlineDepth) inlineText += e.text;
    } else if (valueDepth && e.depth == valueDepth) {
      valueDepth = 0;
      haveValue = true;
    } else if (inlineDepth && e.depth == inlineDepth) {
      inlineDepth = 0;
      haveInline = true;
    } else if (cellDepth && e.depth == cellDepth) {
      cellDepth = 0;
      std::string cell;
      // With type "s" and value "2" the cell gets the third shared string; an index that is out of
      // range or no number leaves it empty. Other types keep the text of "v" as stored, as does
      // "inlineStr" without an "is" element.
      if (type == "inlineStr" && haveInline) {
        cell = std::move(inlineText);
      } else if (type == "s") {
        const int index = sharedIndex(value);
        if (index >= 0 && index < static_cast<int>(shared->size())) cell = (*shared)[static_cast<size_t>(index)];
      } else {
        cell = std::move(value);
      }
      // A cell without a usable column goes after the last one so far. With one cell present, "D2"
      // gives 3, and the row grows to four cells with two blanks between.
      const size_t at = column < 0 ? cells.size() : static_cast<size_t>(column);
      // Blank cells before a far column count too: they are stored.
      for (size_t i = cells.size(); i <= at; ++i) budget.addCell(0);
      // The budget is charged before the resize, so if it throws, the row has not grown yet. A
      // single reference can ask for up to 1,048,576 columns.
      budget.addCell(cell.size());
      if (at >= cells.size()) cells.resize(at + 1);
      // A second cell with the same reference replaces the first.
      cells[at] = std::move(cell);
    } else if (rowDepth && e.depth == rowDepth) {
      rowDepth = 0;
      budget.addRow();
      // Rows are appended in document order and their own row numbers are not read, so a gap in
      // the numbering adds no blank rows.
      rows.push_back(std::move(cells));
      cells = {};
    }
  }

  // The index in a shared-string cell (blanks around it allowed); -1 when
  // it is no whole number.
  static int sharedIndex(const std::string& text) {
    bool ok = false;
    const int index = QString::fromStdString(text).toInt(&ok);
    return ok ? index : -1;
  }
};

}  // namespace

std::vector<DataTable> readXlsx(const QByteArray& content, bool header) {
  const Package package(content);
  std::vector<std::string> shared;
  // The part is optional: without it the list stays empty and cells of type "s" come out blank.
  if (const QByteArray strings = package.entry("xl/sharedStrings.xml"); !strings.isEmpty())
    shared = readPart<SharedStrings>(strings).items;
  const auto workbook = parseXmlTree(package.entry("xl/workbook.xml"));
  const auto relations = parseXmlTree(package.entry("xl/_rels/workbook.xml.rels"));
  const auto links = all(*relations, "Relationship");
  // Targets may be written from the package root or relative to "xl": "/xl/worksheets/sheet1.xml"
  // and "worksheets/sheet1.xml" both end up as "xl/worksheets/sheet1.xml".
  static const QRegularExpression xlPrefix("^/?xl/");
  std::vector<DataTable> tables;
  int k = 0;
  for (const XNode* sheet : all(*workbook, "sheet")) {
    ++k;
    // The name by position is used only when no relationship carries the sheet's id.
    QString target = QStringLiteral("worksheets/sheet%1.xml").arg(k);
    const QString id = attribute(*sheet, "r:id");
    // The count check keeps a sheet without "r:id" from matching a relationship without "Id", as
    // both would read as empty. The loop runs on after a match, so the last one wins.
    for (const XNode* link : links)
      if (link->attributes.count("Id") && attribute(*link, "Id") == id) target = attribute(*link, "Target");
    target = "xl/" + QString(target).remove(xlPrefix);
    // A missing part comes back empty; the fast pass finds no element in it, and QXmlStreamReader
    // then reports an error, so the whole workbook fails instead of yielding an empty table.
    const QByteArray part = package.entry(target);
    QString name = attribute(*sheet, "name");
    // Only an absent name is replaced; an empty one is kept.
    if (!sheet->attributes.count("name")) name = QStringLiteral("Sheet%1").arg(k);
    tables.push_back(makeTable(name.toStdString(), readPart<SheetRows>(part, shared).rows, header));
  }
  return tables;
}

}  // namespace brv::datasources
