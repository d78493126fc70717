// The zAro import report window: what the last import made, which media it
// did not find or found next to the preset, and its remarks. Modeless; at
// most one is open (opening another closes the earlier one).
#pragma once

#include <QString>

#include "interop/zaro/report.h"

class QWidget;

namespace brv::zaro {

// The header line and the list of lines the window shows for a report.
QString reportHeader(const Report& report);
QString reportLines(const Report& report);

// Shows the window for the last import report; returns it.
QWidget* showReportWindow();

}  // namespace brv::zaro
