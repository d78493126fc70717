/*
 * Turns a report into one line of text and keeps the two process-wide reports, one for imports and
 * one for exports.
 */
#include "interop/zaro/report.h"

namespace brv::zaro {

// Joins only the parts that apply, so 3 inputs with a.mp4 missing give "3 inputs; missing: a.mp4".
// The remarks and the cache flag do not appear in the text.
QString Report::summary() const {
  QStringList parts{QStringLiteral("%1 inputs").arg(inputs)};
  if (!found.isEmpty())
    parts << QStringLiteral("%1 media files found next to the preset").arg(found.size());
  if (!missing.isEmpty())
    parts << QStringLiteral("missing: %1").arg(missing.join(QStringLiteral(", ")));
  return parts.join(QStringLiteral("; "));
}

// The object is made on the first call and is the same one afterwards, so it keeps its contents
// until a caller overwrites them.
Report& lastReport() {
  static Report report;
  return report;
}

// A separate object from the import's, so writing an export report leaves the last import report
// as it was.
Report& lastExportReport() {
  static Report report;
  return report;
}

}  // namespace brv::zaro
