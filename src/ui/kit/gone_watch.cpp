/*
 * Ties a check to the store's change signal for as long as the modal widget lives, and acts on it
 * once.
 */
#include "ui/kit/gone_watch.h"

#include <QDialog>
#include <QPointer>
#include <QWidget>
#include <memory>

#include "app/store.h"
#include "ui/kit/toast.h"

namespace brv {

void endWhenGone(QWidget& modal, std::function<bool()> present, const QString& gone) {
  QPointer<QWidget> watched(&modal);
  // Shared with the handler and set before the widget ends, so a change arriving while it closes
  // neither ends it again nor repeats the toast.
  auto ended = std::make_shared<bool>(false);
  QObject::connect(&Store::get(), &Store::changed, &modal,
                   [watched, present = std::move(present), gone, ended](const StoreChange& change) {
                     if (*ended || !watched || change.runTimeOnly() || present()) return;
                     *ended = true;
                     // Looked up before the widget is ended.
                     const QWidget* over =
                         watched->parentWidget() ? watched->parentWidget()->window() : nullptr;
                     if (auto* dialog = qobject_cast<QDialog*>(watched.data()))
                       dialog->reject();
                     else
                       watched->close();
                     showToast(gone, 4000, over);
                   });
}

}  // namespace brv
