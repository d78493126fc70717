#include "titles/datasources/delimited_text.h"

#include <algorithm>

namespace brv::datasources {

Rows parseDelimited(const QString& text, QChar delimiter, const TableLimits& limits) {
  TableBudget budget(limits);
  Rows rows;
  std::vector<std::string> row;
  QString cell;
  bool quoted = false;
  const qsizetype n = text.size();
  const QChar* s = text.constData();
  // Rows whose cells are all empty are dropped as they end, so blank lines
  // cost nothing; a row too wide for any table is refused as it grows.
  std::size_t rowBytes = 0;
  auto endCell = [&] {
    rowBytes += static_cast<std::size_t>(cell.size());
    budget.checkPending(row.size() + 1, rowBytes);
    row.push_back(cell.toStdString());
    cell.clear();
  };
  auto endRow = [&] {
    endCell();
    if (std::any_of(row.begin(), row.end(), [](const std::string& c) { return !c.empty(); })) {
      budget.addRow();
      for (const std::string& c : row) budget.addCell(c.size());
      rows.push_back(std::move(row));
    }
    row.clear();
    rowBytes = 0;
  };
  for (qsizetype i = 0; i < n; ++i) {
    const QChar c = s[i];
    if (quoted) {
      if (c == u'"') {
        if (i + 1 < n && s[i + 1] == u'"') {
          cell += u'"';
          ++i;
        } else {
          quoted = false;
        }
      } else {
        cell += c;
      }
    } else if (c == u'"') {
      quoted = true;
    } else if (c == delimiter) {
      endCell();
    } else if (c == u'\n') {
      endRow();
    } else if (c == u'\r') {
      if (i + 1 < n && s[i + 1] == u'\n') ++i;
      endRow();
    } else {
      cell += c;
    }
  }
  if (!cell.isEmpty() || !row.empty()) endRow();
  return rows;
}

}  // namespace brv::datasources
