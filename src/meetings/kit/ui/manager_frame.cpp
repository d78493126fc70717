/*
 * Assembles a manager window from a configuration and handles the context menu of its participant
 * list. The builder hands back plain pointers to the parts; apart from Close it connects nothing,
 * so the buttons and the list do nothing until the caller wires them. The row menu takes the
 * participant's name from column 0, so the caller has to put the name there.
 */
#include "meetings/kit/ui/manager_frame.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QTreeWidget>

#include "app/store.h"
#include "meetings/kit/meeting_inputs.h"
#include "state/input_state.h"
#include "ui/kit/button.h"
#include "ui/kit/modal.h"
#include "ui/kit/window.h"
#include "ui/main_window.h"

namespace brv::meet {

ManagerFrame buildManagerFrame(const ManagerFrameConfig& config) {
  ManagerFrame f;
  f.window = new Window(config.title, 820, 480, MainWindow::instance(), true);
  f.window->setSizeGripEnabled(true);
  auto* top = new QHBoxLayout;
  top->setSpacing(6);
  f.status = new QLabel;
  if (!config.statusObjectName.isEmpty()) f.status->setObjectName(config.statusObjectName);
  f.status->setWordWrap(true);
  if (config.richStatus) f.status->setTextFormat(Qt::RichText);
  f.status->setStyleSheet(QStringLiteral("color:#D8DADD;font-size:14px;"));
  // The stretch factor gives the status line the spare width, and the buttons keep their own.
  top->addWidget(f.status, 1);
  f.setup = new Btn(config.setupButton);
  f.join = new Btn(QStringLiteral("Connect"));
  f.mute = new Btn(QStringLiteral("Mute Self"));
  top->addWidget(f.setup);
  top->addWidget(f.join);
  top->addWidget(f.mute);
  f.window->bodyLayout->addLayout(top);
  f.tree = new QTreeWidget;
  if (!config.treeObjectName.isEmpty()) f.tree->setObjectName(config.treeObjectName);
  f.tree->setColumnCount(int(config.columns.size()));
  f.tree->setHeaderLabels(config.columns);
  f.tree->setRootIsDecorated(false);
  f.tree->setContextMenuPolicy(Qt::CustomContextMenu);
  // The first column takes the spare width. A tree's header also stretches its last column by
  // default, which the next line can switch off.
  f.tree->header()->setSectionResizeMode(0, QHeaderView::Stretch);
  if (!config.stretchLastColumn) f.tree->header()->setStretchLastSection(false);
  f.tree->setStyleSheet(QStringLiteral(
      "QTreeWidget{background:#0A0F14;color:#D8DADD;border:1px solid #3E4854;font-size:13px;} "
      "QHeaderView::section{background:#1B232C;color:#AEB4BA;border:none;padding:4px;}"));
  f.window->bodyLayout->addWidget(f.tree, 1);
  auto* hint = new QLabel(config.hint);
  hint->setWordWrap(true);
  hint->setStyleSheet(QStringLiteral("color:#AEB4BA;font-size:12px;"));
  f.window->bodyLayout->addWidget(hint);
  Btn* close = f.window->addFooterButton(QStringLiteral("Close"), true);
  QObject::connect(close, &QPushButton::clicked, f.window, &QWidget::close);
  // The widgets became children of the window through its layouts, so these pointers are valid
  // only as long as the window exists.
  return f;
}

void participantRowMenu(QTreeWidget* tree, const QPoint& at, const std::vector<std::string>& keys,
                        const std::function<void(const std::string& name)>& addInput) {
  // The point is in viewport coordinates, as the list's context menu signal gives it; the same
  // point is mapped to the screen below.
  QTreeWidgetItem* row = tree->itemAt(at);
  if (!row) return;
  // The name is copied out because the actions and the check after the menu use it, and none of
  // them should depend on the row still being there.
  const std::string name = row->text(0).toStdString();
  QMenu menu;
  QAction* add = menu.addAction(QStringLiteral("Add as New Input"));
  QMenu* show = menu.addMenu(QStringLiteral("Show on Input"));
  // A key whose input no longer exists is left out. The title is put in last, so a "%1" inside it
  // stays as it is.
  for (const std::string& key : keys)
    if (const InputState* in = std::as_const(Store::get()).input(key)) {
      QAction* a = show->addAction(
          QStringLiteral("%1 %2").arg(in->number).arg(QString::fromStdString(in->title)));
      QObject::connect(a, &QAction::triggered, a, [key, name] { selectParticipant(key, name); });
    }
  // Only the add item is recognised by the menu's result; the entries of the submenu act through
  // their own signal.
  if (runMenu(menu, tree->viewport()->mapToGlobal(at)) == add) addInput(name);
}

}  // namespace brv::meet
