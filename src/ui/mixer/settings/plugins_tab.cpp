// The Plugins tab: the strip's chain of insert plug-ins, switched on and
// off, moved, removed, added from what the plug-in host offers, and their
// editors. Without a host the chain is still edited.
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QVBoxLayout>

#include "app/registries/plugin_host.h"
#include "app/store.h"
#include "state/defaults.h"
#include "ui/kit/button.h"
#include "ui/kit/icons.h"
#include "ui/kit/modal.h"
#include "ui/kit/toast.h"
#include "ui/kit/window.h"
#include "ui/mixer/settings/settings_pages.h"
#include "ui/mixer/settings/target.h"

namespace brv {

namespace {

// Rebuilds the list from the stored chain, one row per slot in the same order. The handlers below
// depend on this, since they use a row number as the index of the slot.
void fillChain(QListWidget* list, const Target& t) {
  // Keeps the rebuild from reaching the itemChanged handler, which would take it for the user
  // switching a plug-in.
  const QSignalBlocker block(list);
  // Read before clear, which drops the selection.
  const int row = list->currentRow();
  list->clear();
  for (const PluginSlot& slot : t.read().plugins) {
    auto* item = new QListWidgetItem(QString::fromStdString(slot.name.empty() ? slot.path : slot.name));
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(slot.enabled ? Qt::Checked : Qt::Unchecked);
    list->addItem(item);
  }
  // After the last of three rows is removed, row 2 becomes row 1. An empty list gives -1, which
  // selects nothing.
  list->setCurrentRow(std::min(list->count() - 1, row));
}

Btn* iconButton(const QString& name, const QString& tip) {
  auto* b = new Btn(QString(), tip);
  b->setIcon(icon(name, QColor("#D8DADD"), 16));
  return b;
}

void showEditorOf(const Target& t, const PluginSlot& slot) {
  if (const auto& show = PluginHostApi::get().showEditor)
    show(t.key, slot);
  else
    showToast("The VST3 host is not available in this build", 2500);
}

// Runs a modal dialog and, when it is accepted, appends the chosen plug-in to the chain. The
// entries of the choice box have the same order as the plugins vector, so the box's index picks
// the plug-in.
void addPlugin(const Target& t, QListWidget* list, QWidget* parent) {
  const auto& host = PluginHostApi::get();
  // A host that offers no list function counts as one with no plug-ins: the box shows a
  // placeholder and OK stays disabled.
  const std::vector<PluginInfo> plugins = host.list ? host.list() : std::vector<PluginInfo>{};
  Window dialog("Add Plugin", 460, 0, parent, false);
  auto* form = new QFormLayout;
  auto* driver = new QComboBox;
  driver->addItem("VST3");
  form->addRow("Driver", driver);
  auto* choice = new QComboBox;
  choice->setObjectName("pluginChoice");
  for (const PluginInfo& p : plugins) {
    QString text = QString::fromStdString(p.name);
    if (!p.vendor.empty()) text += " (" + QString::fromStdString(p.vendor) + ")";
    choice->addItem(text, QString::fromStdString(p.uid));
  }
  if (plugins.empty()) choice->addItem("No VST3 plugins found");
  form->addRow("Plugin", choice);
  dialog.bodyLayout->addLayout(form);
  Btn* rescan = dialog.addFooterButton("Rescan", false, true);
  Btn* ok = dialog.addFooterButton("OK", true);
  Btn* cancel = dialog.addFooterButton("Cancel");
  ok->setEnabled(!plugins.empty());
  QObject::connect(ok, &QPushButton::clicked, &dialog, &QDialog::accept);
  QObject::connect(cancel, &QPushButton::clicked, &dialog, &QDialog::reject);
  // Closes the dialog, because its entries were filled before the rescan; opening it again reads
  // the host's list anew.
  QObject::connect(rescan, &QPushButton::clicked, &dialog, [&dialog] {
    if (const auto& again = PluginHostApi::get().rescan) again();
    dialog.reject();
    showToast("Rescanning VST3 plugins…", 2500);
  });
  // The check for an empty list also protects the indexing below, since the placeholder entry has
  // no plug-in behind it.
  if (runModal(dialog) != QDialog::Accepted || plugins.empty()) return;
  const PluginInfo& chosen = plugins[std::size_t(std::max(0, choice->currentIndex()))];
  PluginSlot slot;
  // The id is made here for this slot, while the uid further down is the plug-in's own, copied
  // from the host's list.
  slot.id = uid();
  slot.path = chosen.path;
  slot.name = chosen.name;
  slot.uid = chosen.uid;
  slot.enabled = true;
  t.edit([&slot](FxFields& f) { f.plugins.push_back(slot); });
  // Must follow the edit, because fillChain reads the chain back from the target.
  fillChain(list, t);
  // Opens the editor at once where the host can show one. Without it nothing is said, unlike the
  // Show Editor button, which shows a message.
  if (const auto& show = PluginHostApi::get().showEditor) show(t.key, slot);
}

}  // namespace

QWidget* pluginsTab(const Target& target, QWidget* window) {
  QVBoxLayout* page = nullptr;
  QWidget* widget = settingsPage(&page);
  const Target t = target;
  auto* list = new QListWidget;
  list->setObjectName("pluginChain");
  page->addWidget(list, 1);
  auto* row = new QHBoxLayout;
  Btn* up = iconButton("up", "Move up");
  Btn* down = iconButton("down", "Move down");
  Btn* add = iconButton("plus", "Add Plugin");
  Btn* remove = iconButton("minus", "Remove");
  for (Btn* b : {up, down, add, remove}) row->addWidget(b);
  row->addStretch();
  auto* editor = new Btn("Show Editor");
  row->addWidget(editor);
  page->addLayout(row);
  QString note = "VST3 (64-bit) plugins are processed top to bottom.";
  if (const InputState* in = std::as_const(Store::get()).input(t.key); in && in->type == "List")
    note += " Plugins are not supported on List inputs.";
  auto* label = new QLabel(note);
  page->addWidget(label);
  fillChain(list, t);

  // Writes only the check state back. The row is checked against the stored chain inside the edit,
  // so a row the chain no longer has changes nothing.
  QObject::connect(list, &QListWidget::itemChanged, widget, [t, list](QListWidgetItem* item) {
    const int row = list->row(item);
    const bool on = item->checkState() == Qt::Checked;
    t.edit([row, on](FxFields& f) {
      if (row >= 0 && row < int(f.plugins.size())) f.plugins[std::size_t(row)].enabled = on;
    });
  });
  // Swaps the selected slot with its neighbour; at either end, or with no row selected, the chain
  // stays as it is. In A, B, C with B selected, moving up gives B, A, C. fillChain then keeps row
  // 1, which now holds A, so the selection is moved to row 0 to stay on B.
  const auto move = [t, list](int step) {
    const int r = list->currentRow();
    t.edit([r, step](FxFields& f) {
      if (r >= 0 && r + step >= 0 && r + step < int(f.plugins.size()))
        std::swap(f.plugins[std::size_t(r)], f.plugins[std::size_t(r + step)]);
    });
    fillChain(list, t);
    if (r + step >= 0 && r + step < list->count()) list->setCurrentRow(r + step);
  };
  QObject::connect(up, &QPushButton::clicked, widget, [move] { move(-1); });
  QObject::connect(down, &QPushButton::clicked, widget, [move] { move(1); });
  QObject::connect(remove, &QPushButton::clicked, widget, [t, list] {
    const int r = list->currentRow();
    t.edit([r](FxFields& f) {
      // No selection gives row -1, which erases nothing. Removing B from A, B, C leaves C
      // selected, as it moves up into the same row.
      if (r >= 0 && r < int(f.plugins.size())) f.plugins.erase(f.plugins.begin() + r);
    });
    fillChain(list, t);
  });
  QObject::connect(editor, &QPushButton::clicked, widget, [t, list] {
    const int r = list->currentRow();
    // A copy, so the slot handed to the editor does not depend on the stored chain staying
    // unchanged during the call.
    const std::vector<PluginSlot> chain = t.read().plugins;
    if (r >= 0 && r < int(chain.size())) showEditorOf(t, chain[std::size_t(r)]);
  });
  // A double click presses the button, so both ways share the row check and the message shown when
  // there is no host.
  QObject::connect(list, &QListWidget::itemDoubleClicked, editor, &QPushButton::click);
  // The window is passed on as the parent of the modal dialog.
  QObject::connect(add, &QPushButton::clicked, widget,
                   [t, list, window] { addPlugin(t, list, window); });
  return widget;
}

}  // namespace brv
