/*
 * Builds the settings page and keeps it in step with the PluginManager and the Store. One refresh
 * function rewrites the lists, the table and the status line from their current contents. The
 * buttons never touch the widgets: they change the settings or start a scan, and the signals that
 * follow bring the refresh.
 */
#include "audio/vst3/ui/vst_tab.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>

#include "app/store.h"
#include "audio/vst3/plugin_manager.h"
#include "ui/kit/modal.h"

namespace brv::vst {

namespace {

QLabel* section(const QString& text, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  label->setStyleSheet("font-weight:600;");
  return label;
}

}  // namespace

// The page is returned without a parent, so the caller has to take ownership of it; the widgets on
// it are deleted with it.
QWidget* createVstTab() {
  auto* page = new QWidget;
  page->setObjectName("vstTab");
  auto* layout = new QVBoxLayout(page);
  layout->setContentsMargins(16, 12, 16, 12);
  layout->setSpacing(6);
  PluginManager* manager = PluginManager::get();
  // Without VST3 support the notice is added on top, and the rest of the page is still built.
  if (!manager->supported()) {
    auto* notice = new QLabel(
        "This build of Brivane was made without the VST3 SDK: plugins cannot be loaded.", page);
    notice->setStyleSheet("color:#B3261E;");
    layout->addWidget(notice);
  }
  layout->addWidget(section("Plugin Folders", page));
  auto* hint = new QLabel(
      "VST3 plugins are found in the standard locations of the operating system and in the "
      "folders below.",
      page);
  hint->setWordWrap(true);
  layout->addWidget(hint);
  auto* folderList = new QListWidget(page);
  folderList->setObjectName("vstFolders");
  folderList->setFixedHeight(90);
  layout->addWidget(folderList);
  auto* row = new QHBoxLayout;
  auto* add = new QPushButton("Add Folder", page);
  auto* remove = new QPushButton("Remove", page);
  auto* rescan = new QPushButton("Rescan", page);
  rescan->setObjectName("vstRescan");
  auto* status = new QLabel(page);
  status->setObjectName("vstStatus");
  row->addWidget(add);
  row->addWidget(remove);
  row->addSpacing(12);
  row->addWidget(rescan);
  row->addWidget(status);
  row->addStretch();
  layout->addLayout(row);
  layout->addWidget(section("Installed Plugins", page));
  auto* plugins = new QTableWidget(0, 5, page);
  plugins->setObjectName("vstPlugins");
  plugins->setHorizontalHeaderLabels({"Name", "Vendor", "Category", "Version", "File"});
  plugins->setWordWrap(false);
  plugins->verticalHeader()->hide();
  plugins->verticalHeader()->setDefaultSectionSize(20);
  plugins->setEditTriggers(QAbstractItemView::NoEditTriggers);
  plugins->setSelectionBehavior(QAbstractItemView::SelectRows);
  plugins->horizontalHeader()->setStretchLastSection(true);
  // Covers the first four columns; the fifth, the file, stretches over the remaining width.
  const int widths[] = {180, 140, 120, 70};
  for (int i = 0; i < 4; ++i) plugins->setColumnWidth(i, widths[i]);
  layout->addWidget(plugins, 1);
  layout->addWidget(section("Failed Modules", page));
  auto* failed = new QListWidget(page);
  failed->setObjectName("vstFailed");
  failed->setFixedHeight(70);
  layout->addWidget(failed);
  // Bundles whose scan ran out of time have no verdict yet: they are neither
  // offered nor failed.
  QWidget* pendingTitle = section("Not Scanned Yet", page);
  layout->addWidget(pendingTitle);
  auto* pending = new QListWidget(page);
  pending->setObjectName("vstNotScanned");
  pending->setFixedHeight(50);
  layout->addWidget(pending);

  // Copies the widget pointers, since it runs long after this function has returned. The
  // connections below name the page as their context, so Qt drops them when the page is destroyed
  // and the pointers are not used after that.
  auto refresh = [=] {
    folderList->clear();
    for (const std::string& f : Store::get().settings.vst.folders)
      folderList->addItem(QString::fromStdString(f));
    const std::vector<AvailablePlugin> list = manager->available();
    // Also removes the surplus rows when fewer plug-ins were found than before.
    plugins->setRowCount(static_cast<int>(list.size()));
    for (int r = 0; r < static_cast<int>(list.size()); ++r) {
      const AvailablePlugin& a = list[static_cast<size_t>(r)];
      // The order must match the header labels above: name, vendor, category, version, file.
      const std::string cells[] = {a.name, a.vendor, a.subCategories, a.version, a.path};
      for (int c = 0; c < 5; ++c) {
        auto* item = new QTableWidgetItem(QString::fromStdString(cells[c]));
        item->setToolTip(item->text());
        // The table takes ownership of the item and deletes the one that was in the cell.
        plugins->setItem(r, c, item);
      }
    }
    failed->clear();
    for (const auto& [path, error] : manager->failures())
      failed->addItem(QString::fromStdString(path) + " — " + QString::fromStdString(error));
    pending->clear();
    for (const auto& [path, reason] : manager->notScanned())
      pending->addItem(QString::fromStdString(path) + " — " + QString::fromStdString(reason) +
                       "; scanned again at the next start");
    // The title and its list show up together, and only when there is something to list.
    pendingTitle->setVisible(pending->count() > 0);
    pending->setVisible(pending->count() > 0);
    const int n = static_cast<int>(list.size());
    // Reads "0 plugins", "1 plugin" or "2 plugins" when no scan is running.
    status->setText(manager->scanning() ? QString::fromUtf8("Scanning…")
                                        : QString("%1 plugin%2").arg(n).arg(n == 1 ? "" : "s"));
    rescan->setEnabled(!manager->scanning());
  };
  QObject::connect(manager, &PluginManager::scanStarted, page, refresh);
  QObject::connect(manager, &PluginManager::scanFinished, page, refresh);
  // This brings a folder added or removed below into the list.
  QObject::connect(&Store::get(), &Store::settingsChanged, page, refresh);
  QObject::connect(add, &QPushButton::clicked, page, [page] {
    const QString dir = chooseDirectory(page, "VST3 Plugin Folder", QString());
    // An empty path means that the dialog was cancelled.
    if (dir.isEmpty()) return;
    Store::get().updateSettings([&](AppSettings& s) {
      const std::string path = dir.toStdString();
      auto& folders = s.vst.folders;
      // Compares the text exactly, so a folder already listed under the same spelling is not added
      // twice.
      if (std::find(folders.begin(), folders.end(), path) == folders.end()) folders.push_back(path);
    });
  });
  QObject::connect(remove, &QPushButton::clicked, page, [folderList] {
    // The row serves as the index into the folders because refresh fills the list in their order.
    // It is -1 when nothing is selected, and it is checked against the current size before the
    // erase.
    const int r = folderList->currentRow();
    if (r < 0) return;
    Store::get().updateSettings([&](AppSettings& s) {
      auto& folders = s.vst.folders;
      if (r < static_cast<int>(folders.size())) folders.erase(folders.begin() + r);
    });
  });
  QObject::connect(rescan, &QPushButton::clicked, page, [manager] { manager->scan(true); });
  // Fills the page for the first time, as no signal may come for a while.
  refresh();
  return page;
}

}  // namespace brv::vst
