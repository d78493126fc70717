/*
 * Looks up a binding step by step, from source to table, row and column, then puts the cell into
 * the format. An unknown source or named column, or a row past the end, gives nothing, while an
 * unknown table name falls back to the source's selected table.
 */
#include "titles/title_data.h"

#include <cctype>

#include "app/store.h"

namespace brv {
namespace {

// Leading blanks, an optional sign, then digits up to the first other
// character; no digits give 0.
long long leadingInteger(const std::string& s) {
  size_t i = 0;
  while (i < s.size() && std::isspace(static_cast<unsigned char>(s[i]))) ++i;
  bool negative = false;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
  long long n = 0;
  while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]))) {
    // Digits past this limit are skipped, not added, so n stays below 10^13 and cannot overflow.
    if (n < 1000000000000LL) n = n * 10 + (s[i] - '0');
    ++i;
  }
  return negative ? -n : n;
}

}  // namespace

std::optional<std::string> resolveTitleBinding(const std::vector<DataSource>& sources,
                                               const DataSourceBinding& binding) {
  const DataSource* source = nullptr;
  for (const DataSource& s : sources)
    if (s.id == binding.id) {
      source = &s;
      break;
    }
  if (!source) return std::nullopt;
  const DataTable* table = nullptr;
  for (const DataTable& t : source->tables)
    if (t.name == binding.table) {
      table = &t;
      break;
    }
  if (!table) {
    if (source->selectedTable < 0 || source->selectedTable >= static_cast<int>(source->tables.size()))
      return std::nullopt;
    table = &source->tables[static_cast<size_t>(source->selectedTable)];
  }
  long long row = 0;
  if (!binding.row.empty() && binding.row != "Selected") {
    const long long n = leadingInteger(binding.row);
    // Row texts count from 1: "3" gives index 2, while "1", "0", "-4" and text without digits give
    // index 0.
    row = n < 2 ? 0 : n - 1;
  } else {
    if (source->selectedRow < 0) return std::nullopt;
    row = source->selectedRow;
  }
  if (row >= static_cast<long long>(table->rows.size())) return std::nullopt;
  // An empty or "Auto" column reads the first one.
  size_t column = 0;
  if (!binding.column.empty() && binding.column != "Auto") {
    bool found = false;
    for (size_t i = 0; i < table->columns.size(); ++i)
      if (table->columns[i] == binding.column) {
        column = i;
        found = true;
        break;
      }
    if (!found) return std::nullopt;
  }
  const std::vector<std::string>& cells = table->rows[static_cast<size_t>(row)];
  // A row shorter than the column list gives empty text here, which still goes through the format,
  // rather than no result.
  const std::string cell = column < cells.size() ? cells[column] : std::string();
  std::string out = binding.format.empty() ? "{0}" : binding.format;
  // The search resumes after the inserted cell, so a cell that itself contains "{0}" is not
  // expanded again and the loop ends.
  for (size_t at = out.find("{0}"); at != std::string::npos; at = out.find("{0}", at + cell.size())) {
    out.replace(at, 3, cell);
  }
  return out;
}

std::optional<std::string> defaultTitleDataResolver(const DataSourceBinding& binding) {
  return resolveTitleBinding(Store::get().production.dataSources, binding);
}

// Takes the first source with the id, as resolveTitleBinding does, so origin and value belong to
// the same source.
CallOrigin titleBindingOrigin(const DataSourceBinding& binding) {
  for (const DataSource& s : Store::get().production.dataSources)
    if (s.id == binding.id) return s.origin;
  return CallOrigin::Local;
}

TitleDataResolver titleDataResolver = defaultTitleDataResolver;

}  // namespace brv
