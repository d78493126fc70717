/*
 * Turns an import report into a header and a list of lines, and shows both in a window. The text
 * functions work from the report alone, without any widget. showReportWindow takes its own copy
 * from lastReport when it is called, so an open window does not follow a later import.
 */
#include "interop/zaro/ui/report_window.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QVBoxLayout>

#include "ui/kit/button.h"
#include "ui/kit/window.h"
#include "ui/main_window.h"

namespace brv::zaro {

// Missing media alone decide the wording: with three missing files the header counts 3, with none
// it counts the inputs.
QString reportHeader(const Report& report) {
  if (!report.missing.isEmpty())
    return QStringLiteral(
               "%1 media file(s) could not be found. The inputs keep the zAro path; use Input "
               "Settings to pick the file.")
        .arg(report.missing.size());
  return QStringLiteral("All media of the %1 inputs was found.").arg(report.inputs);
}

QString reportLines(const Report& report) {
  QStringList lines{QStringLiteral("Inputs: %1").arg(report.inputs)};
  if (report.fromCache)
    lines << QStringLiteral("Opened with the Brivane settings saved in this preset.");
  // An empty list adds nothing, not even its heading. A filled one starts with a blank line to
  // part it from the lines above.
  auto section = [&lines](const QString& heading, const QStringList& entries) {
    if (entries.isEmpty()) return;
    lines << QString() << heading;
    for (const QString& e : entries) lines << QStringLiteral("  ") + e;
  };
  section(QStringLiteral("Media not found (%1):").arg(report.missing.size()), report.missing);
  section(QStringLiteral("Media found next to the preset (%1):").arg(report.found.size()),
          report.found);
  section(QStringLiteral("Notes:"), report.notes);
  return lines.join(QLatin1Char('\n'));
}

QWidget* showReportWindow() {
  // The pointer turns null once the window is destroyed, so one the user has closed is not touched
  // here.
  static QPointer<Window> open;
  if (open) open->close();
  auto* window =
      new Window(QStringLiteral("zAro Preset Import"), 640, 420, MainWindow::instance(), true);
  // Closing frees the window, so callers must not use the returned pointer after that.
  window->setAttribute(Qt::WA_DeleteOnClose);
  window->setObjectName(QStringLiteral("zaroImportReport"));
  open = window;
  const Report report = lastReport();
  auto* header = new QLabel(reportHeader(report));
  header->setWordWrap(true);
  window->bodyLayout->addWidget(header, 0);
  auto* view = new QPlainTextEdit(reportLines(report));
  view->setReadOnly(true);
  view->setLineWrapMode(QPlainTextEdit::NoWrap);
  window->bodyLayout->addWidget(view, 1);
  Btn* ok = window->addFooterButton(QStringLiteral("OK"), true);
  QObject::connect(ok, &QAbstractButton::clicked, window, &QWidget::close);
  window->show();
  return window;
}

}  // namespace brv::zaro
