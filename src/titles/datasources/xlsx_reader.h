// The workbook (.xlsx) reader: every sheet becomes one table, cells placed
// by their column letters, values as the workbook stores them.
#pragma once

#include <QByteArray>
#include <vector>

#include "state/production_records.h"

namespace brv::datasources {

// Throws std::runtime_error: "Not an xlsx file" for bytes that are not a zip
// archive, the XML reader's error for a missing or malformed part, and a
// refusal for a part larger than 64 MiB unpacked.
std::vector<DataTable> readXlsx(const QByteArray& content, bool header);

}  // namespace brv::datasources
