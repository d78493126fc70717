/*
 * Shows the current deck page as a grid of buttons inside a single modeless window, and registers
 * that window with the dialogs and the function engine. Mouse input on the grid presses, edits or
 * swaps buttons through the shared Deck, whose changed and pressed signals come back to refresh
 * the tabs and flash a cell. Tally, light and label text depend on the production, so a timer
 * compares them and repaints on a difference. Indices are row-major within the current page. The
 * window and grid are held by QPointer, which turns null when they are destroyed.
 */
#include "control/deck/ui/deck_window.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QHBoxLayout>
#include <QHelpEvent>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QTabBar>
#include <QTimer>
#include <QToolTip>
#include <QUrl>
#include <QVBoxLayout>
#include <cmath>

#include "app/registries/dialog_registry.h"
#include "app/store.h"
#include "control/deck/deck.h"
#include "control/deck/ui/deck_editor.h"
#include "control/deck/deck_numbers.h"
#include "control/deck/ui/deck_pages.h"
#include "control/deck/deck_paint.h"
#include "engine/engine.h"
#include "ui/kit/button.h"
#include "ui/kit/modal.h"
#include "ui/kit/toast.h"
#include "ui/kit/window.h"
#include "ui/main_window.h"

namespace brv {

namespace {

// Null while no window exists, which is how openButtonDeck tells whether to build one.
QPointer<Window> gWindow;
QPointer<DeckGrid> gGrid;
// 0 means no hook is registered.
FunctionEngine::HookId gHook = 0;

// The button clipboard of the grid's menu; it outlives the window.
struct Clipboard {
  DeckButton button;
  // Set by the first Copy; until then Paste is disabled.
  bool filled = false;
};
Clipboard& clipboard() {
  static Clipboard c;
  return c;
}

// Shows just the first message; one press can fail in several actions, and the rest are not shown.
void showFirst(const std::vector<std::string>& messages) {
  if (!messages.empty()) showToast(QString::fromStdString(messages.front()), 2500);
}

// Tabs, status line and grid after a deck change or an edit-mode switch.
void refresh(Window* window, QTabBar* tabs, QLabel* status, DeckGrid* grid) {
  Deck& deck = Deck::get();
  deck.page(0);
  const int count = static_cast<int>(deck.data.pages.size());
  {
    // Removing, adding or selecting tabs would emit currentChanged, which is wired to
    // Deck::setPage, so syncing the tabs could itself switch the page.
    const QSignalBlocker block(tabs);
    while (tabs->count() > count) tabs->removeTab(tabs->count() - 1);
    // Existing tabs are reused and only changed names are set; tabs are added or cut at the end
    // until there is one per page.
    for (int i = 0; i < count; ++i) {
      const QString name = QString::fromStdString(deck.data.pages[i].name);
      if (i < tabs->count()) {
        if (tabs->tabText(i) != name) tabs->setTabText(i, name);
      } else {
        tabs->addTab(name);
      }
    }
    tabs->setCurrentIndex(deck.data.page);
  }
  status->setText(grid->editMode
                      ? QStringLiteral("Edit mode — click to edit · drag to swap · right-click for more")
                      : QStringLiteral("Page %1 of %2 · right-click a button to edit")
                            .arg(deck.data.page + 1)
                            .arg(count));
  grid->update();
  (void)window;
}

}  // namespace

Window* buttonDeckWindow() { return gWindow.data(); }
DeckGrid* buttonDeckGrid() { return gGrid.data(); }

// Mouse tracking is on and the 100 ms poll runs for as long as the grid exists.
// WA_OpaquePaintEvent tells Qt not to clear the background, so paintEvent must cover the whole
// area itself.
DeckGrid::DeckGrid(QWidget* parent) : QWidget(parent), poll_(new QTimer(this)) {
  setMouseTracking(true);
  setAttribute(Qt::WA_OpaquePaintEvent);
  setMinimumSize(240, 140);
  poll_->setInterval(100);
  connect(poll_, &QTimer::timeout, this, [this] { poll(); });
  poll_->start();
}

// Margins are 8 px and gaps 6 px, and the cells share what is left. At 646 × 268 with 6 columns
// and 3 rows a cell is (646 - 16 - 30) / 6 = 100 by (268 - 16 - 12) / 3 = 80, and index 8 (column
// 2, row 1) starts at 220, 94. The page needs at least one row and one column.
QRectF DeckGrid::cellRect(int index) const {
  const DeckPage& p = Deck::get().page(Deck::get().data.page);
  const double w = (width() - 16.0 - 6.0 * (p.cols - 1)) / p.cols;
  const double h = (height() - 16.0 - 6.0 * (p.rows - 1)) / p.rows;
  const int column = index % p.cols;
  const int row = index / p.cols;
  return {8 + column * (w + 6), 8 + row * (h + 6), w, h};
}

// Goes through cellRect, so hits match what is painted; the margins and gaps give -1.
int DeckGrid::cellAt(const QPointF& point) const {
  const DeckPage& p = Deck::get().page(Deck::get().data.page);
  for (int i = 0; i < static_cast<int>(p.buttons.size()); ++i)
    if (cellRect(i).contains(point)) return i;
  return -1;
}

// Builds a text of all that can change the look of the page and repaints only when it differs from
// the last one. Page 0 at rev 7 starts as "0|7", and a lit button on program adds "1L". Label text
// is added just for labels with a placeholder, as edits to plain ones are left to rev.
void DeckGrid::poll() {
  Deck& deck = Deck::get();
  const DeckPage& p = deck.page(deck.data.page);
  QByteArray signature = QByteArray::number(deck.data.page) + '|' + QByteArray::number(static_cast<qulonglong>(deck.rev));
  for (const DeckButton& b : p.buttons) {
    // Resolved once and used for both the tally and the label.
    const InputState* input = deck.resolveReference(b.tally);
    signature += char('0' + deck.tallyOf(input));
    signature += deck.lit(b) ? 'L' : '-';
    if (b.label.find('{') != std::string::npos) {
      const std::string shown = deck.labelText(b, &input);
      signature.append(shown.data(), static_cast<qsizetype>(shown.size()));
    }
  }
  if (signature == lastSignature) return;
  lastSignature = signature;
  update();
}

// Lights one cell for 160 ms. A flash of another cell replaces it, and the older timer then finds
// a different index and leaves the new flash alone.
void DeckGrid::flash(int index) {
  flashIndex = index;
  update();
  QTimer::singleShot(160, this, [this, index] {
    if (flashIndex != index) return;
    flashIndex = -1;
    update();
  });
}

void DeckGrid::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  // Fills margins and gaps as well, because Qt does not erase this widget before painting.
  painter.fillRect(rect(), QColor("#101317"));
  Deck& deck = Deck::get();
  const DeckPage& p = deck.page(deck.data.page);
  for (int i = 0; i < static_cast<int>(p.buttons.size()); ++i) {
    const DeckButton& b = p.buttons[i];
    paintDeckButton(painter, cellRect(i), b, deck.label(b), deck.tally(b), deck.lit(b), editMode,
                    flashIndex == i, i + 1, dragging && dropIndex == i && pressIndex != i);
  }
  // The dragged button is drawn last, half transparent and centred on the pointer, so it lies over
  // the other cells. It is painted without tally or light.
  if (dragging && pressIndex >= 0 && pressIndex < static_cast<int>(p.buttons.size())) {
    const DeckButton& b = p.buttons[pressIndex];
    QRectF ghost = cellRect(pressIndex);
    ghost.moveCenter(dragPos);
    painter.setOpacity(0.75);
    paintDeckButton(painter, ghost, b, deck.label(b), 0, false, true, false, pressIndex + 1, false);
  }
}

// Only remembers where the press began; the release decides between click and swap. Other mouse
// buttons are ignored, and the right one reaches the menu through contextMenuEvent.
void DeckGrid::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  pressIndex = cellAt(event->position());
  pressPos = event->position();
  dragging = false;
}

// Drags start only in edit mode and only from a button that is not empty.
void DeckGrid::mouseMoveEvent(QMouseEvent* event) {
  if (!(event->buttons() & Qt::LeftButton) || !editMode) return;
  Deck& deck = Deck::get();
  const DeckButton* b = deck.button(deck.data.page, pressIndex);
  if (!b || b->empty()) return;
  const QPointF delta = event->position() - pressPos;
  // The pointer must travel more than 6 px, counted as |dx| + |dy|, so a shaky click stays a
  // click: (3, 3) does not start a drag, (4, 3) does. Once started, the drag goes on even back
  // near the start.
  if (!dragging && std::abs(delta.x()) + std::abs(delta.y()) <= 6) return;
  dragging = true;
  dragPos = event->position();
  dropIndex = cellAt(event->position());
  update();
}

// Ends a drag with a swap, or else treats press and release in the same cell as a click. Outside
// edit mode a click presses a filled button; an empty one opens the editor in either mode.
void DeckGrid::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  Deck& deck = Deck::get();
  const int page = deck.data.page;
  if (dragging) {
    dragging = false;
    DeckButton* from = deck.button(page, pressIndex);
    DeckButton* to = deck.button(page, dropIndex);
    // Dropping on an empty cell swaps too, which moves the button there. Dropping outside the
    // cells or on its own place changes and saves nothing.
    if (from && to && dropIndex != pressIndex) {
      std::swap(*from, *to);
      deck.save();
    }
    pressIndex = dropIndex = -1;
    update();
    return;
  }
  const int index = cellAt(event->position());
  const int pressed = pressIndex;
  pressIndex = -1;
  // Sliding off to another cell before releasing cancels the click.
  if (index != pressed) return;
  const DeckButton* b = deck.button(page, index);
  if (!b) return;
  if (!editMode && !b->empty())
    showFirst(deck.press(page, index));
  else
    openDeckButtonEditor(page, index);
}

// Builds the tooltip on request from the button under the pointer, one line per action, then the
// tally and light rule. An action may read "(+500 ms) Cut Input=2". Empty cells and gaps hide any
// tip still showing.
bool DeckGrid::event(QEvent* event) {
  if (event->type() != QEvent::ToolTip) return QWidget::event(event);
  auto* help = static_cast<QHelpEvent*>(event);
  Deck& deck = Deck::get();
  const DeckButton* b = deck.button(deck.data.page, cellAt(help->pos()));
  QStringList lines;
  if (b && !b->empty()) {
    for (const DeckAction& a : b->actions) {
      QString line;
      if (a.delay > 0) line += QStringLiteral("(+%1 ms) ").arg(a.delay);
      line += QString::fromStdString(a.function);
      if (!a.input.empty()) line += " Input=" + QString::fromStdString(a.input);
      if (!a.value.empty()) line += " Value=" + QString::fromStdString(a.value);
      lines << line;
    }
    if (!b->tally.empty()) lines << "Tally: input " + QString::fromStdString(b->tally);
    if (!b->state.empty()) {
      QString line = "Lights with: " + QString::fromStdString(b->state);
      if (!b->stateInput.empty()) line += " " + QString::fromStdString(b->stateInput);
      lines << line;
    }
  }
  const QString text = lines.join('\n');
  if (text.isEmpty())
    QToolTip::hideText();
  else
    QToolTip::showText(help->globalPos(), text, this);
  return true;
}

void DeckGrid::contextMenuEvent(QContextMenuEvent* event) {
  const int index = cellAt(event->pos());
  if (index < 0) return;
  showButtonMenu(index, event->globalPos());
}

// Page and index are fixed before the menu opens, so the choice applies to the button that was
// clicked even if the current page changes meanwhile.
void DeckGrid::showButtonMenu(int index, const QPoint& globalPos) {
  Deck& deck = Deck::get();
  const int page = deck.data.page;
  const DeckButton* b = deck.button(page, index);
  if (!b) return;
  const bool filled = !b->empty();
  QMenu menu(this);
  QAction* edit = menu.addAction(filled ? QStringLiteral("Edit…") : QStringLiteral("New Button…"));
  QAction* duplicate = menu.addAction(QStringLiteral("Duplicate"));
  duplicate->setEnabled(filled);
  menu.addSeparator();
  QAction* copy = menu.addAction(QStringLiteral("Copy"));
  copy->setEnabled(filled);
  QAction* paste = menu.addAction(QStringLiteral("Paste"));
  paste->setEnabled(clipboard().filled);
  QAction* clear = menu.addAction(QStringLiteral("Clear"));
  clear->setEnabled(filled);
  // Stays null for an empty button; a null choice returns before the comparison, so it cannot
  // match.
  QAction* pressEntry = nullptr;
  if (filled) {
    menu.addSeparator();
    pressEntry = menu.addAction(QStringLiteral("Press"));
  }
  QAction* chosen = runMenu(menu, globalPos);
  if (!chosen) return;
  // The deck may have changed while the menu was open, so `b` is not used again and the button is
  // fetched anew.
  DeckButton* target = deck.button(page, index);
  if (!target) return;
  if (chosen == edit) {
    openDeckButtonEditor(page, index);
  } else if (chosen == duplicate) {
    auto& buttons = deck.data.pages[page].buttons;
    const int count = static_cast<int>(buttons.size());
    // Looks for the next empty cell after this one and wraps round at the end. On a page of 18
    // buttons, index 16 tries 17, then 0, 1 and so on up to 15.
    for (int k = 1; k < count; ++k) {
      const int i = (index + k) % count;
      if (buttons[i].empty()) {
        buttons[i] = buttons[index];
        deck.save();
        return;
      }
    }
    showToast(QStringLiteral("No empty button left on this page"), 2500);
  } else if (chosen == copy) {
    clipboard().button = *target;
    clipboard().filled = true;
  } else if (chosen == paste) {
    *target = clipboard().button;
    deck.save();
  } else if (chosen == clear) {
    *target = DeckButton{};
    deck.save();
  } else if (chosen == pressEntry) {
    showFirst(deck.press(page, index));
  }
}

// Brings an existing window to the front, or builds one, connects it to the deck and shows it.
void openButtonDeck() {
  if (gWindow) {
    gWindow->show();
    gWindow->raise();
    gWindow->activateWindow();
    return;
  }
  auto* window = new Window(QStringLiteral("Button Deck"), 820, 470, MainWindow::instance(), true);
  gWindow = window;
  window->setSizeGripEnabled(true);
  window->bodyLayout->setContentsMargins(0, 0, 0, 0);
  window->bodyLayout->setSpacing(0);

  auto* top = new QWidget;
  top->setObjectName(QStringLiteral("deckTop"));
  top->setStyleSheet(QStringLiteral("#deckTop{background:#0A0F14;}"));
  auto* topLayout = new QHBoxLayout(top);
  topLayout->setContentsMargins(6, 4, 6, 0);
  topLayout->setSpacing(4);
  auto* tabs = new QTabBar;
  tabs->setExpanding(false);
  tabs->setDrawBase(false);
  tabs->setMovable(false);
  tabs->setStyleSheet(QStringLiteral(
      "QTabBar{background:transparent;} QTabBar::tab{min-width:56px;padding:4px 12px;}"));
  topLayout->addWidget(tabs);
  auto* plus = new Btn(QStringLiteral("+"), QStringLiteral("Add Page"));
  plus->setFixedWidth(26);
  topLayout->addWidget(plus);
  topLayout->addStretch();
  auto* pageButton = new Btn(QStringLiteral("Page ▾"),
                             QStringLiteral("Rename, rows / columns, duplicate, reorder or delete this page"));
  topLayout->addWidget(pageButton);
  window->bodyLayout->addWidget(top);

  auto* grid = new DeckGrid(nullptr);
  grid->setObjectName(QStringLiteral("deckGrid"));
  gGrid = grid;
  window->bodyLayout->addWidget(grid, 1);

  Btn* web = window->addFooterButton(QStringLiteral("Web Deck"), false, true);
  web->setToolTip(QStringLiteral(
      "Open the touch version of this deck (also on phones / tablets: http://<this computer>:<web port>/deck)"));
  auto* status = new QLabel;
  status->setStyleSheet(QStringLiteral("color:#8C949C;background:transparent;"));
  // Placed by the position of the Web Deck button, so the status text sits right beside it.
  window->footerLayout->insertWidget(window->footerLayout->indexOf(web) + 1, status);
  Btn* edit = window->addFooterButton(QStringLiteral("Edit"));
  edit->setCheckable(true);
  edit->setToolTip(QStringLiteral("Edit mode: click a button to edit it, drag to swap, right-click for more"));
  Btn* onTop = window->addFooterButton(QStringLiteral("On Top"));
  onTop->setCheckable(true);
  onTop->setToolTip(QStringLiteral("Keep the Button Deck above other windows"));
  Btn* close = window->addFooterButton(QStringLiteral("Close"), true);

  Deck& deck = Deck::get();
  const auto update = [window, tabs, status, grid] { refresh(window, tabs, status, grid); };
  // The deck does not belong to the window, so the grid serves as context object: Qt drops the
  // connection when the grid goes, and the captured widgets are no longer reached through it.
  QObject::connect(&deck, &Deck::changed, grid, update);
  // A press can come from elsewhere and concern another page; only cells of the page on show
  // flash.
  QObject::connect(&deck, &Deck::pressed, grid, [grid](int page, int index) {
    if (page == Deck::get().data.page) grid->flash(index);
  });
  // QTabBar reports -1 when it has no current tab.
  QObject::connect(tabs, &QTabBar::currentChanged, grid, [](int index) {
    if (index >= 0) Deck::get().setPage(index);
  });
  // The first click of the double click has already selected the tab, so the menu opens for that
  // page.
  QObject::connect(tabs, &QTabBar::tabBarDoubleClicked, pageButton, [pageButton] { showDeckPageMenu(pageButton); });
  QObject::connect(pageButton, &QPushButton::clicked, pageButton, [pageButton] { showDeckPageMenu(pageButton); });
  QObject::connect(plus, &QPushButton::clicked, grid, [] { addDeckPage(); });
  QObject::connect(edit, &QPushButton::toggled, grid, [edit, grid, update](bool on) {
    grid->editMode = on;
    edit->setOn(on);
    update();
  });
  // Saves only when the value differs from the stored one, so restoring it below does not write
  // the deck.
  QObject::connect(onTop, &QPushButton::toggled, window, [window, onTop](bool on) {
    onTop->setOn(on);
    Deck& d = Deck::get();
    if (d.data.onTop != on) {
      d.data.onTop = on;
      d.save();
    }
    if (window->windowFlags().testFlag(Qt::WindowStaysOnTopHint) != on) {
      // Changing a window flag hides the window in Qt, hence the show() after it.
      window->setWindowFlag(Qt::WindowStaysOnTopHint, on);
      window->show();
    }
  });
  QObject::connect(web, &QPushButton::clicked, window, [] {
    QDesktopServices::openUrl(
        QUrl(QStringLiteral("http://127.0.0.1:%1/deck").arg(Store::get().settings.web.port)));
  });
  QObject::connect(close, &QPushButton::clicked, window, &QWidget::close);

  deck.page(0);
  // Must come after the toggled connection, which carries the stored setting on to the button's
  // look and the window flag.
  onTop->setChecked(deck.data.onTop);
  update();
  window->show();
}

// Registers the window under its id and hooks two function names, returning true for these and
// false for others. Their work is put off with a zero timer, so it runs from the event loop after
// the call has returned.
void initDeckUi(Engine& engine) {
  DialogRegistry::add(QStringLiteral("buttonDeck"), [] { openButtonDeck(); });
  DialogRegistry::addWindow(QStringLiteral("buttonDeck"), [] { return static_cast<QObject*>(gWindow.data()); });
  gHook = engine.functions().addCallHook([](const std::string& name, const FunctionCall& call) {
    if (name == "__DeckEditor") {
      // Buttons count from 1 in the call and from 0 in the editor: "3" opens index 2. A missing,
      // unreadable or smaller number opens the first button.
      const int number = std::max(1, readDeckInt(call.value()).value_or(0));
      QTimer::singleShot(0, QCoreApplication::instance(), [number] {
        openDeckButtonEditor(Deck::get().data.page, number - 1);
      });
      return true;
    }
    if (name == "__DeckEdit") {
      QTimer::singleShot(0, QCoreApplication::instance(), [] {
        if (!gWindow) return;
        // Toggles the footer's Edit button, found by its text, so the switch takes the same path
        // as a click. Renaming that button would break this function.
        for (QPushButton* b : gWindow->findChildren<QPushButton*>())
          if (b->text() == QStringLiteral("Edit")) b->toggle();
      });
      return true;
    }
    return false;
  });
}

// Removes the hook first, then deletes the window and with it the grid. Both pointers turn null by
// themselves, so a second call does nothing.
void shutdownDeckUi(Engine& engine) {
  if (gHook) engine.functions().removeCallHook(gHook);
  gHook = 0;
  delete gWindow.data();
}

}  // namespace brv
