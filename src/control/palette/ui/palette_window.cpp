/*
 * Shows a search field over a list of results and runs the chosen one. Each change of the text
 * goes through refilter, which searches the items built at opening, and showResults, which
 * rebuilds the rows, selects the first result and resizes the window. The focus stays in the
 * search field; an event filter on it turns navigation keys into selection moves, completion,
 * running or closing. Closing only schedules the deletion, so a hidden palette can exist for a
 * moment and the free functions test for visibility, not just for existence.
 */
#include "control/palette/ui/palette_window.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>

#include "control/palette/ui/palette_actions.h"
#include "control/palette/ui/palette_painter.h"
#include "control/palette/palette_recent.h"
#include "control/palette/palette_search.h"
#include "control/palette/palette_sources.h"
#include "ui/kit/icons.h"
#include "ui/main_window.h"

namespace brv {

namespace {

// Also bounds the height for many small groups: 14 rows of headers and single items in turn add up
// to 7 * (24 + 38) = 434 px, however many follow.
constexpr int kRowsMeasured = 14;
// Kept free below the palette on a low screen.
constexpr int kScreenGap = 8;

// What the palette is placed under: the main window's frame, else the
// screen's free area.
QRect paletteReference() {
  if (MainWindow* main = MainWindow::instance(); main && main->isVisible())
    return main->frameGeometry();
  if (QScreen* screen = QGuiApplication::primaryScreen()) return screen->availableGeometry();
  return {};
}

// The height the palette's list may take on its screen, the rest of the
// palette being `others` high.
int paletteListRoom(int others) {
  const QRect reference = paletteReference();
  const QScreen* screen = QGuiApplication::screenAt(reference.center());
  if (!screen) screen = QGuiApplication::primaryScreen();
  // With no screen there is nothing to fit, so the limit is set far above the 504 px the list can
  // ask for.
  if (!screen) return 1 << 20;
  // Only the top edge is used, and it does not depend on the height, so 0 will do.
  const int top = palettePlacement(reference, 0).top();
  return screen->availableGeometry().bottom() + 1 - kScreenGap - top - others;
}

constexpr int kReactivateMs = 600;

// The rows refer to results by position through their Index role, so results must not change
// without showResults rebuilding the list.
class Palette : public QWidget {
 public:
  Palette();
  ~Palette() override;

  bool eventFilter(QObject* watched, QEvent* event) override;
  void refilter();
  void showResults();
  const PaletteItem* currentResult() const;
  void moveSelection(int n);
  void completeCurrent();
  void runCurrent();

  QLineEdit* search = nullptr;
  QListWidget* list = nullptr;
  QLabel* errorLabel = nullptr;
  QElapsedTimer shownTimer;
  std::vector<PaletteItem> items;
  std::vector<PaletteItem> results;
  QString message;

 protected:
  void showEvent(QShowEvent* event) override;
  void changeEvent(QEvent* event) override;
};

// Turns null by itself when the window is deleted, be it after a close, together with its parent
// window or by an outside delete.
QPointer<Palette> gPalette;

Palette::Palette() : QWidget(MainWindow::instance(), Qt::Tool | Qt::FramelessWindowHint) {
  setWindowTitle(QStringLiteral("Command Palette"));
  setAttribute(Qt::WA_DeleteOnClose);
  setObjectName(QStringLiteral("palette"));
  setStyleSheet(QStringLiteral("#palette{background:#1E2328;border:1px solid #3E4854;}"));

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(1, 1, 1, 1);
  layout->setSpacing(0);

  auto* top = new QWidget(this);
  top->setObjectName(QStringLiteral("palTop"));
  top->setStyleSheet(QStringLiteral("#palTop{background:#0A0F14;border-bottom:1px solid #000;}"));
  auto* topLayout = new QHBoxLayout(top);
  topLayout->setContentsMargins(12, 8, 12, 8);
  topLayout->setSpacing(8);
  auto* glass = new QLabel(top);
  glass->setPixmap(icon(QStringLiteral("search"), QColor(0x8C, 0x94, 0x9C), 16).pixmap(16, 16));
  topLayout->addWidget(glass);
  search = new QLineEdit(top);
  search->setPlaceholderText(QString::fromUtf8(
      "Search inputs, functions, windows and presets…   (e.g. \"cut 3\", \"SetVolume Mic 50\")"));
  search->setStyleSheet(QStringLiteral(
      "QLineEdit{background:transparent;color:#FFFFFF;border:none;font-size:16px;padding:4px 0;"
      "selection-background-color:#0078D7;}"));
  search->setAttribute(Qt::WA_MacShowFocusRect, false);
  topLayout->addWidget(search, 1);
  layout->addWidget(top);

  list = new QListWidget(this);
  // A view does not take ownership of its delegate, so the list is made its parent.
  list->setItemDelegate(new PaletteRowPainter(list));
  // Without tracking, itemEntered would come only while a mouse button is held, and the selection
  // would not follow the pointer.
  list->setMouseTracking(true);
  list->setStyleSheet(QStringLiteral(
      "QListWidget{background:#1E2328;border:none;outline:none;} QListWidget::item{border:none;}"));
  list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  list->setUniformItemSizes(false);
  // A click on the list must not take the focus from the search field, whose event filter handles
  // the keys.
  list->setFocusPolicy(Qt::NoFocus);
  list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
  layout->addWidget(list, 1);

  errorLabel = new QLabel(this);
  errorLabel->setWordWrap(true);
  errorLabel->setStyleSheet(QStringLiteral(
      "background:#3A0F0F;color:#FFB4B4;padding:6px 12px;border-top:1px solid #8B0000;"));
  errorLabel->hide();
  layout->addWidget(errorLabel);

  auto* footer = new QLabel(
      QString::fromUtf8("↑ ↓  navigate     Enter  run     Tab  complete     Esc  close"), this);
  footer->setStyleSheet(QStringLiteral(
      "background:#0A0F14;color:#6F7880;padding:5px 12px;font-size:10px;border-top:1px solid #000;"));
  layout->addWidget(footer);

  search->installEventFilter(this);
  // Runs for typed text and for setText alike, but not when the text set equals the present one;
  // the rows and an error shown then stay as they are.
  connect(search, &QLineEdit::textChanged, this, [this] {
    errorLabel->hide();
    refilter();
  });
  connect(list, &QListWidget::itemClicked, this, [this](QListWidgetItem* row) {
    if (row->data(paletterole::Kind).toInt() != kPaletteItemRow) return;
    // runCurrent acts on the list's current row, so the clicked row has to become current first.
    list->setCurrentItem(row);
    runCurrent();
  });
  connect(list, &QListWidget::itemEntered, this, [this](QListWidgetItem* row) {
    if (row->data(paletterole::Kind).toInt() == kPaletteItemRow) list->setCurrentItem(row);
  });

  items = buildPaletteItems();
  refilter();
}

Palette::~Palette() = default;

void Palette::refilter() {
  PaletteView view = searchPalette(items, search->text());
  results = std::move(view.results);
  message = std::move(view.message);
  showResults();
}

void Palette::showResults() {
  list->setUpdatesEnabled(false);
  list->clear();
  auto addRow = [this](int kind, const QString& text) {
    auto* row = new QListWidgetItem(list);
    row->setData(paletterole::Kind, kind);
    row->setData(paletterole::Label, text);
    // Headers and the message can't be selected; item rows get that flag added below.
    row->setFlags(Qt::ItemIsEnabled);
    return row;
  };
  if (!message.isEmpty()) addRow(kPaletteMessageRow, message);
  QListWidgetItem* firstItem = nullptr;
  for (std::size_t i = 0; i < results.size(); ++i) {
    const PaletteItem& r = results[i];
    // Headers come from a change of group between neighbours, so a group whose results are not
    // adjacent gets a header for each stretch.
    if (i == 0 || r.group != results[i - 1].group) addRow(kPaletteHeaderRow, r.group);
    QListWidgetItem* row = addRow(kPaletteItemRow, r.label);
    row->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
    row->setData(paletterole::Detail, r.detail);
    row->setData(paletterole::Hint, r.hint);
    QVariantList positions;
    for (int p : r.positions) positions << p;
    row->setData(paletterole::Positions, positions);
    row->setData(paletterole::Icon, r.icon);
    row->setData(paletterole::Colour, r.colour);
    row->setData(paletterole::Index, int(i));
    if (!firstItem) firstItem = row;
  }
  // Selecting the first result on every rebuild lets Enter run it without an arrow key. Scrolling
  // to the top afterwards brings its header into view as well.
  if (firstItem) list->setCurrentItem(firstItem);
  list->scrollToTop();
  list->setUpdatesEnabled(true);

  int sum = 0;
  const int measured = std::min(list->count(), kRowsMeasured);
  for (int i = 0; i < measured; ++i) sum += list->sizeHintForRow(i);
  // No lower than its screen: on a low one the list scrolls instead.
  const int others = sizeHint().height() - list->height();
  // A header and three items give 24 + 3 * 38 = 138, so 142 px. Sums above 500 end at 504, and an
  // empty list gets 48. The room on the screen can lower the height, but not below 48.
  list->setFixedHeight(
      std::max(48, std::min(sum < 44 ? 48 : std::min(sum, 500) + 4, paletteListRoom(others))));
  adjustSize();
  // Passes this because gPalette is not set yet when the constructor comes through here.
  placePalette(this);
}

const PaletteItem* Palette::currentResult() const {
  const QListWidgetItem* row = list->currentItem();
  if (!row || row->data(paletterole::Kind).toInt() != kPaletteItemRow) return nullptr;
  const int index = row->data(paletterole::Index).toInt();
  // The pointer returned leads into results and is valid only until the next refilter.
  if (index < 0 || index >= int(results.size())) return nullptr;
  return &results[std::size_t(index)];
}

void Palette::moveSelection(int n) {
  if (list->count() == 0 || n == 0) return;
  const int step = n > 0 ? 1 : -1;
  const int start = list->currentRow();
  int at = start;
  // Each step goes to the next item row and skips what lies between. With items in rows 1, 2 and 4
  // and a header in row 3, one step down from 2 lands on 4. A long move stops at the last item it
  // reaches, so a page of 10 from row 1 ends on row 4 too.
  for (int k = 0; k < std::abs(n); ++k) {
    int next = at + step;
    while (next >= 0 && next < list->count() &&
           list->item(next)->data(paletterole::Kind).toInt() != kPaletteItemRow)
      next += step;
    if (next < 0 || next >= list->count()) break;
    at = next;
  }
  if (at == start || at < 0) return;
  list->setCurrentRow(at);
  list->scrollToItem(list->item(at), QAbstractItemView::EnsureVisible);
  // Rows this near the top scroll all the way up, so that the header above the first item shows
  // again.
  if (at <= 2) list->scrollToTop();
}

void Palette::completeCurrent() {
  const PaletteItem* item = currentResult();
  if (!item) return;
  // Copied because setText triggers refilter, which replaces the results that item points into.
  const QString completion = item->completion;
  search->setText(completion);
  search->setCursorPosition(int(search->text().size()));
}

void Palette::runCurrent() {
  const PaletteItem* item = currentResult();
  if (!item) return;
  // The action and label are copied since running the action may change the results or delete the
  // palette, and item would then dangle.
  nlohmann::json action = item->action;
  const QString label = item->label;
  const auto t = action.find("t");
  const std::string kind = t != action.end() && t->is_string() ? t->get<std::string>() : std::string();
  // Tells after the run whether the palette still exists; no member may be touched before that
  // check.
  QPointer<Palette> self(this);
  if (kind == "fn" || kind == "input") {
    const std::string error = runPaletteAction(action);
    // A palette deleted by its own action ends here, and that action is not remembered.
    if (!self) return;
    // A failed action leaves the palette open with the error in view and is not remembered. The
    // next change of the text hides the error.
    if (!error.empty()) {
      errorLabel->setText(QString::fromStdString(error));
      errorLabel->show();
      return;
    }
  } else {
    runPaletteAction(action);
  }
  // Stores the label shown in the list with a function that has none of its own, so that the
  // remembered entry carries it.
  if (kind == "fn" && !action.contains("label")) action["label"] = label.toStdString();
  rememberPaletteAction(action);
  if (self) close();
}

bool Palette::eventFilter(QObject* watched, QEvent* event) {
  if (watched != search || event->type() != QEvent::KeyPress) return QWidget::eventFilter(watched, event);
  switch (static_cast<QKeyEvent*>(event)->key()) {
    case Qt::Key_Escape:
      // Deletion on close is deferred to the event loop, so this object is still there when the
      // filter returns.
      close();
      return true;
    case Qt::Key_Tab:
      completeCurrent();
      return true;
    case Qt::Key_Backtab:
    case Qt::Key_Up:
      moveSelection(-1);
      return true;
    case Qt::Key_Down:
      moveSelection(1);
      return true;
    case Qt::Key_PageUp:
      moveSelection(-10);
      return true;
    case Qt::Key_PageDown:
      moveSelection(10);
      return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
      runCurrent();
      return true;
    default:
      // Other keys go on to the search field as ordinary input.
      return false;
  }
}

void Palette::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  shownTimer.start();
  search->setFocus(Qt::OtherFocusReason);
}

void Palette::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  // Acts only when a visible palette has become inactive; the check for visibility keeps its own
  // closing from closing it again.
  if (event->type() != QEvent::ActivationChange || !isVisible() || isActiveWindow()) return;
  // From 600 ms after showing, losing the activation closes the palette; at 200 ms it would be
  // taken back instead.
  if (!shownTimer.isValid() || shownTimer.elapsed() >= kReactivateMs) {
    close();
    return;
  }
  // Losing the activation right after opening (the shortcut's key release
  // reaching the main window) takes it back.
  QTimer::singleShot(0, this, [this] {
    raise();
    activateWindow();
    search->setFocus(Qt::OtherFocusReason);
  });
}

}  // namespace

QRect palettePlacement(const QRect& reference, int height) {
  const int rw = reference.width();
  // Frames from 500 to 759 px wide leave 40 px on each side, which meets the fixed widths at both
  // ends: 500 gives 420 and 760 gives 680. A 1920 by 1080 frame at the origin puts the palette at
  // x = (1920 - 680) / 2 = 620 and y = 110, since 1080 / 8 = 135 is capped.
  const int w = rw < 500 ? 420 : rw >= 760 ? 680 : rw - 80;
  return QRect(reference.left() + (rw - w) / 2, reference.top() + std::min(reference.height() / 8, 110), w,
               height);
}

void placePalette(QWidget* palette) {
  if (!palette) return;
  const QRect reference = paletteReference();
  const QRect place = palettePlacement(reference, palette->height());
  palette->resize(place.width(), palette->height());
  palette->move(place.topLeft());
}

void openCommandPalette(const QString& query) {
  // A closed palette still waiting for its deletion is let go here, so that a new one opens
  // instead of text going into a hidden window. Calling deleteLater a second time does no harm.
  if (gPalette && !gPalette->isVisible()) {
    gPalette->deleteLater();
    gPalette = nullptr;
  }
  if (!gPalette) {
    auto* palette = new Palette();
    gPalette = palette;
    placePalette(palette);
    palette->show();
    palette->raise();
    palette->activateWindow();
  }
  // An empty query keeps what is already typed in an open palette.
  if (!query.isEmpty()) {
    gPalette->search->setText(query);
    gPalette->search->setFocus(Qt::OtherFocusReason);
  }
}

QWidget* commandPalette() { return gPalette.data(); }

bool commandPaletteOpen() { return gPalette && gPalette->isVisible(); }

QString paletteQueryAnswer() {
  if (!commandPaletteOpen()) return QStringLiteral("(closed)");
  const PaletteItem* item = gPalette->currentResult();
  // Without a current result the answer ends after the bar, as in "xyz | ".
  return gPalette->search->text() + QStringLiteral(" | ") + (item ? item->label : QString());
}

QString paletteErrorAnswer() {
  if (!commandPaletteOpen()) return QStringLiteral("(closed)");
  if (gPalette->errorLabel->isVisible() && !gPalette->errorLabel->text().isEmpty())
    return gPalette->errorLabel->text();
  return QStringLiteral("(none)");
}

void setPaletteText(const QString& text) {
  if (!gPalette) return;
  gPalette->search->setText(text);
  gPalette->search->setFocus(Qt::OtherFocusReason);
}

bool sendPaletteKey(int key) {
  if (!commandPaletteOpen()) return false;
  QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, QString(), false, 1);
  // Calls the filter directly, so the result does not depend on which window has the focus. Keys
  // the filter leaves alone type nothing, yet the answer is still true.
  gPalette->eventFilter(gPalette->search, &press);
  return true;
}

}  // namespace brv
