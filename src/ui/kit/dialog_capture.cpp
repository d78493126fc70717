/*
 * Two nested single-shot timers open the window and then capture it, so the event loop runs in
 * between and the dialog can lay itself out and paint.
 */
#include "ui/kit/dialog_capture.h"

#include <QApplication>
#include <QDialog>
#include <QPixmap>
#include <QTimer>
#include <cstdio>

#include "app/registries/dialog_registry.h"

namespace brv {

void armDialogCapture(const QString& list, const char* tag, int openMs, int grabMs) {
  // Empty parts are dropped before positions count: "mixer,,a.png" gives the id "mixer" and the
  // file "a.png".
  const QStringList parts = list.split(QLatin1Char(','), Qt::SkipEmptyParts);
  if (parts.isEmpty()) return;
  const std::string prefix = std::string("[") + tag + "-dialog] ";
  QTimer::singleShot(openMs, qApp, [parts, prefix, grabMs] {
    DialogRegistry::open(parts.first());
    QTimer::singleShot(grabMs, qApp, [parts, prefix] {
      for (QWidget* w : QApplication::topLevelWidgets()) {
        auto* dialog = qobject_cast<QDialog*>(w);
        if (!dialog || !dialog->isVisible()) continue;
        // Without a file name nothing is grabbed, and the line reads "not saved".
        const bool saved = parts.size() > 1 && dialog->grab().save(parts.at(1));
        std::printf("%s%s %s\n", prefix.c_str(), qUtf8Printable(dialog->windowTitle()),
                    saved ? "saved" : "not saved");
        std::fflush(stdout);
        dialog->close();
      }
    });
  });
}

}  // namespace brv
