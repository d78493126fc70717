#include "titles/datasources/delimited_text.h"

#include <algorithm>

namespace brv::datasources {

Rows parseDelimited(const QString& text, QChar delimiter) {
  Rows rows;
  std::vector<std::string> row;
  QString cell;
  bool quoted = false;
  const qsizetype n = text.size();
  const QChar* s = text.constData();
  auto endCell = [&] {
    row.push_back(cell.toStdString());
    cell.clear();
  };
  auto endRow = [&] {
    endCell();
    rows.push_back(std::move(row));
    row.clear();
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
  std::erase_if(rows, [](const std::vector<std::string>& r) {
    return std::all_of(r.begin(), r.end(), [](const std::string& cell) { return cell.empty(); });
  });
  return rows;
}

}  // namespace brv::datasources
