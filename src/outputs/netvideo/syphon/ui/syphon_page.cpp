/*
 * Builds the Qt page on which one running Syphon server is picked as a new input. Each row of the
 * list carries a server's target id and display name in its data roles, and the timer and the
 * Refresh button refill that same list. The page gives its caller a collect callback, which turns
 * the selected row's roles into a NewInput or sets an error text.
 */
#include "outputs/netvideo/syphon/ui/syphon_page.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>

#include "outputs/netvideo/syphon/syphon_platform.h"
#include "outputs/netvideo/syphon/syphon_servers.h"

namespace brv::syphon {

namespace {

// Where Syphon runs, the operator is asked to start the other app's output;
// where it does not, the reason is told instead.
QString syphonMissing() {
  // An empty result means Syphon is available; the callers branch on that, so the text doubles as
  // the flag.
  std::string reason;
  return platform().available(&reason) ? QString() : QString::fromStdString(reason);
}

QString noServersText() {
  const QString missing = syphonMissing();
  return missing.isEmpty() ? QString(
                                 "No Syphon servers are running. Start the other app's Syphon "
                                 "output, then Refresh.")
                           : missing + ": no Syphon server can be received here.";
}

}  // namespace

void fillServerList(QListWidget* list) {
  // The selection is remembered by target id, since clear() deletes the items and a server may
  // come back at another row.
  const QString previous = list->currentItem() ? list->currentItem()->data(Qt::UserRole).toString() : QString();
  list->clear();
  for (const Server& s : servers()) {
    const QString shown = QString::fromStdString(displayName(s));
    // Passing the list as parent appends the item and gives the list its ownership.
    auto* item = new QListWidgetItem(shown, list);
    item->setData(Qt::UserRole, QString::fromStdString(targetId(s)));
    item->setData(Qt::UserRole + 1, shown);
    item->setToolTip(QString("App: %1\nServer: %2")
                         .arg(QString::fromStdString(s.app),
                              s.name.empty() ? QString("(unnamed)") : QString::fromStdString(s.name)));
  }
  if (list->count() > 0) {
    // Row 0 is the fallback when nothing was selected or the old server is gone; the loop then
    // moves to the row with the remembered id.
    list->setCurrentRow(0);
    for (int i = 0; i < list->count(); ++i)
      if (list->item(i)->data(Qt::UserRole).toString() == previous) list->setCurrentRow(i);
    return;
  }
  auto* none = new QListWidgetItem(noServersText(), list);
  // Without flags the row can't be selected, and collect tests the same flags to tell this notice
  // from a server.
  none->setFlags(Qt::NoItemFlags);
}

QWidget* inputPage(InputPageRegistry::NewInputs& collect) {
  auto* page = new QWidget;
  page->setProperty("light", true);
  auto* layout = new QVBoxLayout(page);
  layout->setContentsMargins(14, 12, 14, 12);
  layout->setSpacing(8);
  // Where Syphon is missing no server is ever listed: the page says so
  // rather than describe the servers it would list.
  const QString missing = syphonMissing();
  auto* intro = new QLabel(
      missing.isEmpty()
          ? QString(
                "Syphon servers running on this computer: Resolume, MadMapper, TouchDesigner, VDMX "
                "and other "
                "apps share their pictures this way, with alpha, at their own size and frame rate. "
                "Brivane's own outputs are listed as Brivane.")
          : missing +
                ": no Syphon servers are listed here. A Syphon input of a preset keeps its "
                "settings.");
  intro->setWordWrap(true);
  intro->setStyleSheet("background:#000;color:#fff;padding:7px 12px;font-size:12px;");
  layout->addWidget(intro);
  auto* list = new QListWidget;
  list->setObjectName("syphonServers");
  layout->addWidget(list, 1);
  auto* row = new QHBoxLayout;
  row->setSpacing(8);
  auto* hint = new QLabel("A server that stops is found again by its app and name when it comes back.");
  hint->setStyleSheet("color:#555;background:transparent;");
  hint->setVisible(missing.isEmpty());
  row->addWidget(hint, 1);
  auto* refresh = new QPushButton("Refresh");
  row->addWidget(refresh, 0);
  layout->addLayout(row);
  fillServerList(list);
  auto* timer = new QTimer(page);
  // With the list as context object the connection ends when the list is destroyed, so the
  // captured pointer can't dangle.
  QObject::connect(timer, &QTimer::timeout, list, [list] { fillServerList(list); });
  timer->start(1500);
  QObject::connect(refresh, &QPushButton::clicked, list, [list] {
    // A server that turns up only after this call is shown by a later timer refill.
    requestAnnounce();
    fillServerList(list);
  });
  QObject::connect(list, &QListWidget::itemDoubleClicked, page, [page] {
    // The page has no link to its dialog, so a double-click presses the first button in the window
    // whose text is exactly "OK"; without one nothing happens.
    for (QPushButton* b : page->window()->findChildren<QPushButton*>())
      if (b->text() == "OK") {
        b->click();
        return;
      }
  });
  // The callback is stored with the caller and may run after the page is deleted; QPointer then
  // reads as null and the error branch is taken.
  QPointer<QListWidget> guarded(list);
  collect = [guarded](QString& error) -> std::vector<NewInput> {
    if (guarded && guarded->currentItem() && guarded->currentItem()->flags() != Qt::NoItemFlags) {
      QListWidgetItem* item = guarded->currentItem();
      NewInput in;
      in.type = "Syphon";
      in.source.deviceId = item->data(Qt::UserRole).toString().toStdString();
      in.source.deviceLabel = item->data(Qt::UserRole + 1).toString().toStdString();
      in.title = *in.source.deviceLabel;
      return {in};
    }
    const QString missing = syphonMissing();
    error = missing.isEmpty()
                ? QString("No Syphon server selected. Start the other app's Syphon output first.")
                : missing + ": no Syphon server can be received here.";
    return {};
  };
  return page;
}

}  // namespace brv::syphon
