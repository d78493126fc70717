/*
 * Shows one window in which the operator picks a template, maps its roles to inputs and builds it.
 * Selecting a gallery row rebuilds the grid of choosers; Create reads them in role order, may
 * start a new production first, and passes the result to buildTemplate. Both handlers share the
 * list of choosers. A static guarded pointer remembers the window, so a second request raises it
 * and closeQuickSetup can delete it.
 */
#include "workspace/templates/ui/quick_setup_window.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>
#include <memory>

#include "app/presets.h"
#include "app/store.h"
#include "engine/engine.h"
#include "state/input_state.h"
#include "ui/kit/button.h"
#include "ui/kit/preset_actions.h"
#include "ui/kit/toast.h"
#include "ui/kit/window.h"
#include "ui/main_window.h"
#include "workspace/layouts/layout_catalog.h"
#include "workspace/templates/placeholder.h"
#include "workspace/templates/production_templates.h"

namespace brv::workspace {
namespace {

// The QPointer turns null by itself when the window is destroyed, so a closed and deleted window
// is not mistaken for an open one.
QPointer<Window>& openWindow() {
  static QPointer<Window> w;
  return w;
}

}  // namespace

QImage templateThumbnail(const ProductionTemplate& production) {
  QImage image(160, 90, QImage::Format_ARGB32_Premultiplied);
  image.fill(QColor("#14191E"));
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  const std::vector<LayoutDef> catalogue = layoutCatalog(LayoutOptions{});
  if (!production.layouts.empty()) {
    const TemplateLayout& first = production.layouts.front();
    // A template without layouts, or with a layout name the catalogue lacks, gets a picture of
    // just the background and the outline.
    if (const LayoutDef* layout = findLayout(catalogue, first.layout)) {
      for (std::size_t j = 0; j < layout->boxes.size(); ++j) {
        // A box past the end of the template's list takes its own position as role: with two
        // entries, box 2 shows role 2.
        const int index = j < first.boxes.size() ? first.boxes[j] : static_cast<int>(j);
        const Box& b = layout->boxes[j];
        // Boxes are given as fractions of the frame: x 0.5 and w 0.5 cover pixels 80 to 160. The
        // colours repeat after eight roles, as the swatches in the window do, so role 8 looks like
        // role 0.
        p.fillRect(QRectF(b.x * 160, b.y * 90, b.w * 160, b.h * 90),
                   QColor(PLACEHOLDER_COLOURS[index % 8]));
      }
    }
  }
  p.setPen(QPen(QColor(255, 255, 255, 50), 1));
  p.setBrush(Qt::NoBrush);
  // A one-pixel outline makes a rectangle one pixel larger each way, so 159 by 89 comes to the
  // full 160 by 90.
  p.drawRect(QRect(0, 0, 159, 89));
  return image;
}

// Deleting a null pointer does nothing, so this may be called with no window open.
void closeQuickSetup() { delete openWindow().data(); }

void openQuickSetup(Engine& engine) {
  if (Window* open = openWindow()) {
    open->raise();
    open->activateWindow();
    return;
  }
  auto* w = new Window("Quick Setup", 980, 600, MainWindow::instance(), true);
  openWindow() = w;
  w->setSizeGripEnabled(true);
  auto* columns = new QHBoxLayout;
  columns->setSpacing(12);
  auto* gallery = new QListWidget(w);
  gallery->setViewMode(QListView::IconMode);
  gallery->setIconSize(QSize(160, 90));
  gallery->setGridSize(QSize(180, 122));
  gallery->setResizeMode(QListView::Adjust);
  gallery->setMovement(QListView::Static);
  gallery->setWordWrap(true);
  gallery->setFixedWidth(560);
  gallery->setStyleSheet(
      "QListWidget{background:#0A0F14;color:#D8DADD;border:1px solid #3E4854;} "
      "QListWidget::item:selected{background:#006400;color:#fff;}");
  // Rows are added in the order of productionTemplates(), so a row number serves both handlers as
  // the index into that list.
  for (const ProductionTemplate& t : productionTemplates())
    gallery->addItem(new QListWidgetItem(QIcon(QPixmap::fromImage(templateThumbnail(t))),
                                         QString::fromStdString(t.name)));
  columns->addWidget(gallery);

  auto* column = new QVBoxLayout;
  column->setSpacing(8);
  auto* title = new QLabel(w);
  title->setStyleSheet("font-size:16px;font-weight:700;color:#fff;");
  auto* description = new QLabel(w);
  description->setWordWrap(true);
  description->setStyleSheet("color:#AEB4BA;");
  column->addWidget(title);
  column->addWidget(description);
  column->addWidget(sectionTitle("Sources"));
  auto* sourcesWidget = new QWidget(w);
  auto* sourcesGrid = new QGridLayout(sourcesWidget);
  sourcesGrid->setContentsMargins(0, 0, 0, 0);
  sourcesGrid->setHorizontalSpacing(8);
  sourcesGrid->setVerticalSpacing(4);
  column->addWidget(sourcesWidget);
  column->addWidget(sectionTitle("Options"));
  auto* layouts = new QCheckBox("Create the Multi-Box layouts", w);
  layouts->setChecked(true);
  auto* graphics = new QCheckBox("Add titles and graphics (lower third, countdown, scoreboard)", w);
  graphics->setChecked(true);
  auto* fresh = new QCheckBox("Start a new production first (asks to save the current one)", w);
  column->addWidget(layouts);
  column->addWidget(graphics);
  column->addWidget(fresh);
  auto* hint = new QLabel(QString::fromUtf8(
      "Sources left as \"New placeholder\" become labelled slates: right-click one ▸ Replace "
      "Source… when the camera or file is ready."));
  hint->setWordWrap(true);
  hint->setStyleSheet("color:#AEB4BA;");
  column->addWidget(hint);
  column->addStretch(1);
  columns->addLayout(column, 1);
  w->bodyLayout->addLayout(columns, 1);

  Btn* create = w->addFooterButton("Create", true);
  Btn* close = w->addFooterButton("Close");
  QObject::connect(close, &QPushButton::clicked, w, &QDialog::close);

  // Shared because the handlers run after this function has returned: showTemplate refills the
  // list and Create reads what it last held.
  auto choosers = std::make_shared<std::vector<QComboBox*>>();
  const auto showTemplate = [=](int row) {
    const auto& list = productionTemplates();
    // The gallery reports row -1 when nothing is selected.
    if (row < 0 || row >= static_cast<int>(list.size())) return;
    const ProductionTemplate& t = list[row];
    title->setText(QString::fromStdString(t.name));
    description->setText(QString::fromStdString(t.description));
    // takeAt gives up the layout item but leaves its widget alive, so both are deleted. The old
    // choosers go with them, which is why the list of pointers is cleared before it is filled
    // again.
    while (QLayoutItem* item = sourcesGrid->takeAt(0)) {
      delete item->widget();
      delete item;
    }
    choosers->clear();
    for (std::size_t i = 0; i < t.roles.size(); ++i) {
      auto* chooser = new QComboBox(sourcesWidget);
      // The empty string as item data is what buildTemplate takes as "make a new placeholder"; the
      // other items carry the key of an input.
      chooser->addItem("New placeholder", QString());
      for (const InputState& in : std::as_const(Store::get().production.inputs))
        chooser->addItem(QString("%1 %2").arg(in.number).arg(QString::fromStdString(in.title)),
                         QString::fromStdString(in.key));
      auto* swatch = new QLabel(sourcesWidget);
      swatch->setFixedSize(12, 12);
      swatch->setStyleSheet(QString("background:%1;").arg(PLACEHOLDER_COLOURS[i % 8]));
      sourcesGrid->addWidget(swatch, static_cast<int>(i), 0);
      sourcesGrid->addWidget(new QLabel(QString::fromStdString(t.roles[i]), sourcesWidget),
                             static_cast<int>(i), 1);
      sourcesGrid->addWidget(chooser, static_cast<int>(i), 2);
      choosers->push_back(chooser);
    }
    sourcesGrid->setColumnStretch(2, 1);
  };
  // Connected before the first row is selected, so that selecting it fills the right-hand column.
  QObject::connect(gallery, &QListWidget::currentRowChanged, w, showTemplate);
  gallery->setCurrentRow(0);
  QObject::connect(create, &QPushButton::clicked, w, [=, &engine] {
    const int row = gallery->currentRow();
    const auto& list = productionTemplates();
    if (row < 0 || row >= static_cast<int>(list.size())) return;
    std::vector<std::string> sources;
    // The choosers were pushed in role order, so entry i of sources belongs to role i.
    for (QComboBox* chooser : *choosers)
      sources.push_back(chooser->currentData().toString().toStdString());
    if (fresh->isChecked()) {
      // Only a new production that was installed counts: a cancelled New
      // Preset leaves the operator's production untouched.
      bool replaced = false;
      // The flag changes only if Presets::loaded is emitted while presetNew runs. The connection
      // is cut straight afterwards because it refers to a local variable.
      const QMetaObject::Connection watch =
          QObject::connect(&Presets::get(), &Presets::loaded, w, [&replaced] { replaced = true; });
      presetNew();
      QObject::disconnect(watch);
      if (!replaced) return;
      // The keys were chosen among the inputs of the production just replaced, so they are emptied
      // and each role gets a placeholder.
      for (std::string& s : sources) s.clear();
    }
    // A failed build shows its message and leaves the window open with the choices as they were.
    try {
      buildTemplate(engine, list[row], sources, layouts->isChecked(), graphics->isChecked());
    } catch (const std::exception& e) {
      showError(QString::fromUtf8(e.what()), "Brivane");
      return;
    }
    showToast(QString::fromStdString(list[row].name) + " is ready", 2500);
    // Refills the choosers from the inputs now in the store, which also sets each role back to
    // "New placeholder".
    showTemplate(row);
  });
  w->show();
}

}  // namespace brv::workspace
