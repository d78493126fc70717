// Small pieces the main window's bars share: the dark strip they are built
// on, the texts of the status displays, the bug-report link and whether a
// network output kind is set up.
#pragma once

#include <QString>
#include <QUrl>
#include <cstdint>
#include <vector>

class QWidget;

namespace brv {

struct AppSettings;
struct ProductionState;

// A child strip of `parent` with fixed `height` and the bars' dark colour.
QWidget* darkBar(QWidget* parent, int height);
// The 1-based positions of the true entries joined with ", "; "1, 3".
QString numberList(const std::vector<bool>& bits);
// The time from `startMs` to `nowMs` (epoch milliseconds) as hh:mm:ss, the
// hours as wide as they need.
QString elapsedText(double startMs, std::int64_t nowMs);
QString elapsedText(double startMs);
// The maker's web site ("https://host") whose pages the Help menu opens,
// and the site of the zAro user guide: members "webSiteHost" and
// "guideHost" of the settings blob "help"; empty (the default) hides their
// entries.
QString helpHost(const char* name);
// The bug-report page with the version and operating system in its
// fragment; empty while the web site host is not set.
QUrl bugReportUrl();
QUrl bugReportUrl(const QString& host, const QString& version, const QString& os);
// Whether any entry is true.
bool anyOf(const std::vector<bool>& bits);
// Per destination, whether its last stream failed.
std::vector<bool> failedStreams(const ProductionState& production);
// Whether the production has an input of the type.
bool hasInputOfType(const ProductionState& production, const char* type);
// "NDI" or "OMT" is set up: on one of the first eight output slots, the
// cameras or the audio outputs.
bool networkOutputSetUp(const AppSettings& settings, const QString& kind);

}  // namespace brv
