// The account of one zAro import or export: inputs made, media not found or
// found next to the preset, remarks, and whether the system's own state
// stored in a preset was used. The last import and the last export each
// leave their report in a process-wide place (GUI thread only).
#pragma once

#include <QString>
#include <QStringList>

namespace brv::zaro {

struct Report {
  int inputs = 0;
  QStringList missing;
  QStringList found;  // "<path in the preset> → <path found>"
  QStringList notes;
  bool fromCache = false;

  // "%1 inputs", then the count of found media and the missing names.
  QString summary() const;
};

Report& lastReport();
Report& lastExportReport();

}  // namespace brv::zaro
