// The delimited-text (CSV, TSV) parser of the data sources.
#pragma once

#include <QString>

#include "titles/datasources/table_shaping.h"

namespace brv::datasources {

// Splits text into rows of UTF-8 cells. A double quote anywhere in a cell
// starts quoted mode (delimiters and line breaks are then part of the cell,
// two quotes give one); LF, CR and CRLF end a row; rows whose cells are all
// empty are dropped. Cells are not trimmed. Throws std::runtime_error once
// the text holds more than `limits` allow.
Rows parseDelimited(const QString& text, QChar delimiter, const TableLimits& limits = {});

}  // namespace brv::datasources
