/*
 * Keeps the process-wide display source, display request and compositor pointer, and derives the
 * output size from that compositor or else from the stored setting.
 */
#include "ui/monitors/output_size.h"

#include <QString>
#include <QStringList>

#include "app/store.h"
#include "engine/compositor.h"

namespace brv {

namespace {
// Borrowed, never deleted here.
Compositor* g_installed = nullptr;
}

DisplaySource& monitorDisplaySource() {
  static DisplaySource source;
  return source;
}

DisplayRequest& monitorDisplayRequest() {
  static DisplayRequest request;
  return request;
}

Compositor* monitorCompositor() { return g_installed; }

void setMonitorCompositor(Compositor* compositor) { g_installed = compositor; }

QSize monitorOutputSize() {
  if (const Compositor* c = monitorCompositor())
    if (c->outputWidth() > 0) return {c->outputWidth(), c->outputHeight()};
  // "1280x720" gives 1280 and 720; text without a leading number gives width 0 and so 1920 x 1080.
  const QStringList parts =
      QString::fromStdString(Store::get().settings.display.outputSize).split('x');
  const int w = parts.value(0).toInt(), h = parts.value(1).toInt();
  return w > 0 ? QSize(w, h) : QSize(1920, 1080);
}

}  // namespace brv
