/*
 * Builds the panel window once and hangs a single rebuild function on the settings and tally
 * signals. Rebuild compares the stored shortcut list with the one it last drew: a changed list
 * replaces the whole grid, an unchanged one just repaints the tiles. That split works because a
 * tile keeps its own copy of the shortcut but looks up the tally and the tally colours whenever it
 * paints. A click builds a function call and runs it on the engine under the shortcut's origin.
 */
#include "ui/tools/shortcuts_panel.h"

#include <QGridLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <memory>
#include <nlohmann/json.hpp>

#include "app/store.h"
#include "control/shortcuts/key_names.h"
#include "engine/catalog/function_catalog.h"
#include "engine/catalog/function_engine.h"
#include "state/function_call.h"
#include "engine/engine.h"
#include "ui/kit/button.h"
#include "ui/kit/window.h"
#include "ui/kit/window_registry.h"
#include "ui/main_window.h"
#include "ui/tools/tool_windows.h"
#include "ui/tools/triggers_manager.h"

namespace brv {

namespace {

// The QPointer turns null by itself when the window is destroyed, so shortcutsPanelWindow never
// returns a dangling pointer.
QPointer<Window>& shortcutsPanelSlot() {
  static QPointer<Window> window;
  return window;
}

QFont tileFont(int pixels, bool bold) {
  // "Arial" falls back to a metric-compatible face (Liberation Sans) here.
  QFont font("Arial");
  // Pixels rather than points, because the text has to fit the fixed pixel rectangles of
  // paintEvent.
  font.setPixelSize(pixels);
  if (bold) font.setWeight(QFont::Bold);
  return font;
}

}  // namespace

QWidget* shortcutsPanelWindow() { return shortcutsPanelSlot().data(); }

ShortcutTile::ShortcutTile(Engine& engine, const Shortcut& shortcut, QWidget* parent)
    : QWidget(parent), engine_(engine), shortcut_(shortcut) {
  // Rebuild's column count relies on this width: 140 plus the grid spacing of 6 is its 146.
  setFixedSize(140, 86);
  setCursor(Qt::PointingHandCursor);
  // Rebuild finds the tiles among the scroll area's descendants by this property.
  setProperty("tile", true);
  QString tip = QString::fromStdString(shortcut.fn);
  if (!shortcut.input.empty()) tip += " Input=" + QString::fromStdString(shortcut.input);
  if (!shortcut.value.empty()) tip += " Value=" + QString::fromStdString(shortcut.value);
  // Looked up once, so a function registered later is noticed when the tile is next built.
  known_ = findFunction(shortcut.fn) != nullptr;
  if (!known_) tip += " (function not found)";
  // One a remote caller brought in says so: a click runs it as that caller's call.
  if (shortcut.origin.remote())
    tip += "\n\u26A0 Came " + QString::fromStdString(shortcut.origin.label()) +
           ": it runs as that caller's call would";
  setToolTip(tip);
  // If the picture fails to load, picture_ stays null and paintEvent shows the plain background.
  if (shortcut.display == "Image" && shortcut.image)
    picture_.load(QString::fromStdString(*shortcut.image));
}

// Later choices override earlier ones: the default blue, then the tally of the input, then the
// shortcut's own colour when its display is "Colour". An input in both tallies gets the output
// colour, since programme is tested first; one that does not resolve stays blue.
QColor ShortcutTile::background() const {
  QColor colour("#1A3C75");
  if (!shortcut_.input.empty()) {
    if (const InputState* input = std::as_const(Store::get()).resolve(shortcut_.input)) {
      const Switcher& switcher = engine_.switcher();
      const auto& display = Store::get().settings.display;
      if (switcher.programTally().count(input->key))
        colour = QColor(QString::fromStdString(display.outputColour));
      else if (switcher.previewTally().count(input->key))
        colour = QColor(QString::fromStdString(display.previewColour));
    }
  }
  if (shortcut_.display == "Colour")
    colour = QColor(QString::fromStdString(shortcut_.colour.value_or("#0B7A0B")));
  return colour;
}

// Paints from back to front: background, picture, flash, border, texts. The veil for an unknown
// function comes last so that it dims everything beneath it.
void ShortcutTile::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing, true);
  const int w = width(), h = height();
  p.fillRect(rect(), background());
  if (!picture_.isNull())
    p.drawImage(rect(), picture_.scaled(size(), Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation));
  if (flash_) p.fillRect(rect(), QColor(255, 255, 255, 80));
  p.setPen(flash_ ? QColor(255, 255, 255) : QColor(255, 255, 255, 46));
  p.setBrush(Qt::NoBrush);
  // A QRect built from two points includes both, so on a 140 pixel tile this one is 139 wide; the
  // one pixel pen of drawRect adds one more and the border ends on the last column.
  p.drawRect(QRect(QPoint(0, 0), QPoint(w - 2, h - 2)));
  const InputState* input =
      shortcut_.input.empty() ? nullptr : std::as_const(Store::get()).resolve(shortcut_.input);
  const QString first = QString::fromStdString(shortcut_.title.empty() ? shortcut_.fn : shortcut_.title);
  p.setFont(tileFont(12, true));
  p.setPen(Qt::white);
  p.drawText(QRect(QPoint(6, 5), QPoint(w - 7, 20)), Qt::AlignLeft | Qt::AlignVCenter,
             p.fontMetrics().elidedText(first, Qt::ElideRight, w - 12));
  QStringList more = {QString::fromStdString(shortcut_.description1)};
  if (shortcut_.display != "Colour" && shortcut_.display != "Image")
    more << QString::fromStdString(shortcut_.description2);
  // Without a title the first line is the bare function name, so the input is named here to tell
  // such tiles apart.
  if (shortcut_.title.empty() && input) more << inputNumberTitle(*input);
  p.setFont(tileFont(11, false));
  p.setPen(QColor("#E6E6E6"));
  int y = 22;
  // Empty lines take no room. Three lines start at 22, 37 and 52, so the last ends at 66, just
  // above the key label, which starts at 86 - 17 = 69.
  for (const QString& line : more) {
    if (line.isEmpty()) continue;
    p.drawText(QRect(QPoint(6, y), QPoint(w - 7, y + 14)), Qt::AlignLeft | Qt::AlignVCenter,
               p.fontMetrics().elidedText(line, Qt::ElideRight, w - 12));
    y += 15;
  }
  if (!shortcut_.key.empty() && shortcut_.key != "None") {
    p.setFont(tileFont(10, false));
    p.setPen(QColor("#C8C8C8"));
    p.drawText(QRect(QPoint(6, h - 17), QPoint(w - 7, h - 4)), Qt::AlignRight | Qt::AlignVCenter,
               shortcutLabel(shortcut_.modifiers, QString::fromStdString(shortcut_.key), QString()));
  }
  // A shortcut whose function no longer exists is shown greyed out.
  if (!known_) p.fillRect(rect(), QColor(16, 19, 23, 150));
}

void ShortcutTile::mousePressEvent(QMouseEvent*) {
  // The call a shortcut's key makes, run on the engine directly, so tiles
  // work whether or not the shortcut service is running.
  FunctionCall call = makeCall(shortcut_.fn, shortcut_.input, shortcut_.value);
  // Zero sends no Duration. The finite test and the clamp keep the cast to long long defined, as
  // NaN or a huge double would not fit; 500.7 goes out as "500".
  if (shortcut_.duration != 0 && std::isfinite(shortcut_.duration))
    call.set("Duration", std::to_string(static_cast<long long>(
                             std::clamp(std::trunc(shortcut_.duration), -1e15, 1e15))));
  // The stored mix is one above the number sent: 2 sends "1", while 0 and 1 send no Mix.
  if (shortcut_.mix >= 2) call.set("Mix", std::to_string(shortcut_.mix - 1));
  std::string error;
  // A failure is only logged; the tile flashes either way, to show that the click arrived.
  if (!known_)
    qWarning().noquote() << "Shortcuts panel: Function not found:" << QString::fromStdString(shortcut_.fn);
  else if (!engine_.functions().tryExecute(call, &error, shortcut_.origin))
    qWarning().noquote() << "Shortcuts panel:" << QString::fromStdString(shortcut_.fn)
                         << QString::fromStdString(error);
  flash_ = true;
  update();
  // With the tile as context the timer does nothing if a rebuild deletes the tile within the 160
  // ms.
  QTimer::singleShot(160, this, [this] {
    flash_ = false;
    update();
  });
}

void openShortcutsPanel(Engine& engine) {
  Window* w = raiseOrCreate(shortcutsPanelSlot(), [] {
    return new Window("Shortcuts", 780, 500, MainWindow::instance(), true);
  });
  // The contents below are added only to a window returned here, so a null result must not go
  // further.
  if (!w) return;
  w->setSizeGripEnabled(true);
  w->bodyLayout->setContentsMargins(0, 0, 0, 0);
  auto* scroll = new QScrollArea;
  scroll->setObjectName("shortcutsScroll");
  scroll->setWidgetResizable(true);
  scroll->setStyleSheet("QScrollArea{background:#101317;border:none;}");
  w->bodyLayout->addWidget(scroll, 1);
  QPushButton* web = w->addFooterButton("Web Controller", false, true);
  QPushButton* edit = w->addFooterButton("Edit");
  // No JSON list dumps as "-", so the first rebuild always builds the grid. The string is shared
  // because the connections and the timer hold copies of the lambda, and these must agree on what
  // was last drawn.
  auto signature = std::make_shared<std::string>("-");

  auto rebuild = [&engine, scroll, signature] {
    nlohmann::json list = Store::get().settings.shortcuts;
    const std::string text = list.dump();
    // Same list, as after a tally change: a repaint is enough to bring the colours up to date, and
    // keeping the widgets preserves the scroll position and a running flash.
    if (text == *signature) {
      if (scroll->widget()) scroll->widget()->update();
      for (QWidget* child : scroll->findChildren<QWidget*>())
        if (child->property("tile").toBool()) child->update();
      return;
    }
    *signature = text;
    auto* container = new QWidget;
    container->setStyleSheet("background:#101317;");
    auto* grid = new QGridLayout(container);
    grid->setContentsMargins(8, 8, 8, 8);
    grid->setSpacing(6);
    // 16 is the two margins of 8, 146 a tile with its spacing: a viewport of 764 gives 748 / 146 =
    // 5 columns. At least one column remains, because k is divided by this number.
    const int columns = std::max((scroll->viewport()->width() - 16) / 146, 1);
    int k = 0;
    for (const Shortcut& shortcut : Store::get().settings.shortcuts) {
      // Skipped before k advances, so a disabled shortcut leaves no gap in the grid.
      if (shortcut.disabled) continue;
      grid->addWidget(new ShortcutTile(engine, shortcut), k / columns, k % columns,
                      Qt::AlignLeft | Qt::AlignTop);
      ++k;
    }
    if (k == 0) {
      auto* none = new QLabel("No shortcuts have been created. Click Edit to add Shortcuts.");
      none->setStyleSheet("color:#AEB4BA;");
      grid->addWidget(none, 0, 0);
    }
    // The spare space goes to a row and a column beyond the tiles, which keeps them packed at the
    // top left. Seven tiles in 5 columns fill rows 0 and 1, and row 7 / 5 + 1 = 2 stretches.
    grid->setRowStretch(k == 0 ? 1 : k / columns + 1, 1);
    grid->setColumnStretch(columns, 1);
    // takeWidget passes ownership to the caller, so the old container is deleted here, with its
    // tiles. On the first run it is null, which delete accepts.
    delete scroll->takeWidget();
    scroll->setWidget(container);
  };
  // The window is the context of these connections, so they end with it and rebuild never touches
  // a destroyed scroll area.
  QObject::connect(&Store::get(), &Store::settingsChanged, w, rebuild);
  QObject::connect(&engine, &Engine::tallyChanged, w, rebuild);
  QObject::connect(web, &QPushButton::clicked, w, [] { openDialogByName("webController"); });
  QObject::connect(edit, &QPushButton::clicked, w, [] { openSettings("shortcuts"); });
  w->show();
  // Deferred to the event loop so that the window has been laid out and the viewport width used
  // for the columns is the real one.
  QTimer::singleShot(0, w, rebuild);
}

}  // namespace brv
