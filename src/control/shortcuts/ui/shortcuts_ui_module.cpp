/*
 * Ties the service to the widget application: `initUi` installs one key filter and hands over two
 * callbacks, and `shutdownUi` withdraws them all, because the service lives on until the process
 * ends.
 */
#include "control/shortcuts/ui/shortcuts_ui_module.h"

#include <QApplication>
#include <memory>

#include "control/shortcuts/shortcuts.h"
#include "control/shortcuts/ui/shortcut_key_filter.h"
#include "ui/kit/toast.h"

namespace brv::shortcuts {

namespace {

std::unique_ptr<ShortcutKeyFilter> gFilter;

}  // namespace

void initUi(ModuleContext&) {
  Shortcuts& service = Shortcuts::get();
  gFilter = std::make_unique<ShortcutKeyFilter>(service);
  qApp->installEventFilter(gFilter.get());
  service.setToast([](const QString& text, int ms) { showToast(text, ms); });
  service.setModalCheck([] { return QApplication::activeModalWidget() != nullptr; });
}

void shutdownUi() {
  // The filter is taken off the application before it is destroyed; `qApp` is null once the
  // application is gone.
  if (gFilter && qApp) qApp->removeEventFilter(gFilter.get());
  gFilter.reset();
  Shortcuts::get().setToast(nullptr);
  Shortcuts::get().setModalCheck(nullptr);
}

}  // namespace brv::shortcuts
