// Opening the application's windows and reading what they show: titles,
// widget texts and geometry, lists, tables, tool tips and the clipboard.
#include <QAbstractItemModel>
#include <QApplication>
#include <QClipboard>
#include <QHelpEvent>
#include <QItemSelectionModel>
#include <QListView>
#include <QMainWindow>
#include <QMimeData>
#include <QMouseEvent>
#include <QPointingDevice>
#include <QTableView>
#include <QTimer>

#include "state/test_hooks.h"
#include "updater/harness/test_api.h"
#include "updater/harness/ui/widgets.h"

namespace brv {

namespace {

using harness::descendants;

// The first match in child-tree order, which need not be the topmost or leftmost on screen; null
// when the window shows no T.
template <class T>
T* firstVisible(QWidget* window) {
  const QList<T*> found = harness::visibleDescendants<T>(window);
  return found.isEmpty() ? nullptr : found.first();
}

// Walks the widget tree depth first and appends one line per widget, indented two spaces per
// level, such as "  QLabel 'Name' 8,10 60x16 min=40x16" at depth 1. A hidden widget ends its
// branch, which loses nothing because its children are not visible either. With maxDepth 0 only
// the window itself is printed.
void dumpWidget(QWidget* w, int depth, int maxDepth, QString& out) {
  if (depth > maxDepth || !w->isVisible()) return;
  const QString text = w->property("text").toString().left(30);
  // A widget with no layout and no hint of its own gives an invalid size here, printed as
  // min=-1x-1.
  const QSize min = w->minimumSizeHint();
  out += QString("%1%2 '%3' %4,%5 %6x%7 min=%8x%9\n")
             .arg(QString(2 * depth, ' '), w->metaObject()->className(),
                  text.isEmpty() ? w->objectName() : text)
             .arg(w->x())
             .arg(w->y())
             .arg(w->width())
             .arg(w->height())
             .arg(min.width())
             .arg(min.height());
  for (QObject* child : w->children())
    if (auto* cw = qobject_cast<QWidget*>(child)) dumpWidget(cw, depth + 1, maxDepth, out);
}

}  // namespace

void TestApi::openDialog(const QString& name) { subsystem("openDialog", {name}, {}); }

void TestApi::openSettings(const QString& tab) { subsystem("openSettings", {tab}, {}); }

void TestApi::openAudioSettings(const QString& target) {
  subsystem("openAudioSettings", {target}, {});
}

void TestApi::openInputSettings(const QString& key, const QString& tab) {
  subsystem("openInputSettings", {key, tab}, {});
}

// The zero timer lets this call return before the operation starts on a later turn of the event
// loop, so a script is not held up while the operation runs. The lambda copies `type`, since the
// reference may be gone by then. When no operation is registered under the name, nothing happens.
void TestApi::openInputSelect(const QString& type) {
  QTimer::singleShot(0, qApp, [type] {
    if (const auto* op = TestOperations::find("openInputSelect")) (*op)({type});
  });
}

void TestApi::openInputSelectModeless(const QString& type) {
  subsystem("openInputSelectModeless", {type}, {});
}

void TestApi::changeInputModeless(const QString& key) {
  subsystem("changeInputModeless", {key}, {});
}

bool TestApi::snapshotInputSelect(const QString& type, const QString& png) {
  return subsystem("snapshotInputSelect", {type, png}, false).toBool();
}

QString TestApi::colourMatch(const QString& key, const QString& cmd) {
  return subsystem("colourMatch", {key, cmd}, QString()).toString();
}

// A title may match several windows, so each is offered the tab in turn until one accepts it; with
// an empty title every visible window is tried.
bool TestApi::selectTab(const QString& title, const QString& tab) {
  for (QWidget* window : harness::matchingWindows(title))
    if (subsystem("selectWindowTab", {QVariant::fromValue<QObject*>(window), tab}, false).toBool())
      return true;
  return false;
}

// True means that a window was found: activation is only a request, which the window system may
// refuse or carry out later.
bool TestApi::activate(const QString& title) {
  QWidget* window = harness::findWindow(title);
  if (!window) return false;
  window->raise();
  window->activateWindow();
  return true;
}

// Main windows are left open, so the application still has its window afterwards. Each close()
// goes through the window's close event, which can refuse it. The loop runs over a list collected
// beforehand, so closing windows does not disturb it.
void TestApi::closeWindows() {
  for (QWidget* w : harness::visibleWindows())
    if (!qobject_cast<QMainWindow*>(w)) w->close();
}

QString TestApi::windows() {
  QStringList titles;
  for (QWidget* w : harness::visibleWindows()) titles << w->windowTitle();
  return titles.join('|');
}

QString TestApi::activeWindow() {
  QWidget* w = QApplication::activeWindow();
  return w ? w->windowTitle() : QString();
}

bool TestApi::snapshotWindow(const QString& title, const QString& png) {
  QWidget* window = harness::findWindow(title);
  return window && harness::savePicture(window, png);
}

QString TestApi::widgetTexts(const QString& title) { return harness::widgetTexts(title); }

QString TestApi::dumpWidgets(const QString& title, int maxDepth) {
  QString out;
  for (QWidget* window : harness::matchingWindows(title)) dumpWidget(window, 0, maxDepth, out);
  return out;
}

// Positions are mapped to the window's coordinates, whatever the nesting, as "x,y,width,height"
// joined with ";": two stacked rows could read "12,40,200,24;12,70,200,24". widgetRect() cuts the
// first entry out of this string, so the separators must stay in step.
QString TestApi::widgetRects(const QString& title, const QString& className) {
  QWidget* window = harness::findWindow(title);
  if (!window) return {};
  QStringList entries;
  for (QWidget* w : harness::widgetsNamed(window, className)) {
    const QPoint p = w->mapTo(window, QPoint(0, 0));
    entries << QString("%1,%2,%3,%4").arg(p.x()).arg(p.y()).arg(w->width()).arg(w->height());
  }
  return entries.join(';');
}

QString TestApi::widgetRect(const QString& title, const QString& className) {
  return widgetRects(title, className).section(';', 0, 0);
}

// An empty result can mean no window, no visible widget of that exact object name, an unknown
// property or a value that has no string form.
QString TestApi::widgetProperty(const QString& title, const QString& name, const QString& prop) {
  QWidget* window = harness::findWindow(title);
  if (!window) return {};
  for (QWidget* w : descendants<QWidget>(window))
    if (w->isVisible() && w->objectName() == name) return w->property(prop.toUtf8()).toString();
  return {};
}

// Rows are joined with "|" and lists with "||", and "*" marks the current row, not the selected
// ones. A list of A and B with B current, followed by a list holding only C, gives "A|*B||C".
QString TestApi::listItems(const QString& title) {
  QWidget* window = harness::findWindow(title);
  if (!window) return {};
  QStringList lists;
  for (QListView* list : descendants<QListView>(window)) {
    // The list inside a closed combo box is a QListView too; the visibility test keeps it out.
    if (!list->isVisible() || !list->model()) continue;
    const QAbstractItemModel* model = list->model();
    const int current = list->currentIndex().isValid() ? list->currentIndex().row() : -1;
    QStringList rows;
    for (int r = 0; r < model->rowCount(list->rootIndex()); ++r) {
      const QString text =
          model->index(r, list->modelColumn(), list->rootIndex()).data(Qt::DisplayRole).toString();
      rows << (r == current ? "*" + text : text);
    }
    lists << rows.join('|');
  }
  return lists.join("||");
}

// Reads the first visible table from its model, one line per row, so rows scrolled out of view are
// included. The line number, from 0, is the row that clickTableRow() takes.
QString TestApi::tableRows(const QString& title) {
  QWidget* window = harness::findWindow(title);
  QTableView* table = window ? firstVisible<QTableView>(window) : nullptr;
  if (!table || !table->model()) return {};
  const QAbstractItemModel* model = table->model();
  QStringList lines;
  for (int r = 0; r < model->rowCount(); ++r) {
    QStringList cells;
    for (int c = 0; c < model->columnCount(); ++c)
      cells << model->index(r, c).data(Qt::DisplayRole).toString();
    // isRowSelected() holds only when the whole row is selected; a single selected cell in a wider
    // table gives no "*".
    const bool selected =
        table->selectionModel() && table->selectionModel()->isRowSelected(r, QModelIndex());
    lines << (selected ? "*" : "") + cells.join(QString::fromUtf8(" \u00a6 "));
  }
  return lines.join('\n');
}

// Sends a left click to the centre of the row's first cell. The events go to the viewport, not the
// table, because that is the widget in which an item view receives its mouse input and whose
// coordinates visualRect() uses.
bool TestApi::clickTableRow(const QString& title, int row, const QString& modifiers) {
  QWidget* window = harness::findWindow(title);
  QTableView* table = window ? firstVisible<QTableView>(window) : nullptr;
  if (!table || !table->model() || row < 0 || row >= table->model()->rowCount()) return false;
  // Without a native window behind the table there is nothing on screen to click.
  if (!table->window()->windowHandle()) return false;
  const QPoint centre = table->visualRect(table->model()->index(row, 0)).center();
  QWidget* viewport = table->viewport();
  const QPointF global = viewport->mapToGlobal(QPointF(centre));
  const QPointF scene = viewport->mapTo(viewport->window(), centre);
  const Qt::KeyboardModifiers mods = harness::parseModifiers(modifiers);
  // Each event carries the same point three times: relative to the viewport, to its window and to
  // the screen. `buttons` is the state after the event, hence the left button on the press and
  // none on the release.
  const auto send = [&](QEvent::Type type, Qt::MouseButton button, Qt::MouseButtons buttons,
                        Qt::KeyboardModifiers m) {
    QMouseEvent event(type, QPointF(centre), scene, global, button, buttons, m,
                      QPointingDevice::primaryPointingDevice());
    QApplication::sendEvent(viewport, &event);
  };
  send(QEvent::MouseButtonPress, Qt::LeftButton, Qt::LeftButton, mods);
  send(QEvent::MouseButtonRelease, Qt::LeftButton, Qt::NoButton, mods);
  // Press and release both carry the modifiers. This last move carries none, so that Qt does not
  // go on reporting Ctrl as held after a "ctrl" click.
  send(QEvent::MouseMove, Qt::NoButton, Qt::NoButton, Qt::NoModifier);
  return true;
}

// Asks for the tool tip at a window point as a resting mouse would, then reads the tip that
// appears. Qt passes an unhandled tool tip event up to the parents, so a tip set on a container is
// found through its child as well.
QString TestApi::tooltipAt(const QString& title, int x, int y, const QString& png) {
  QWidget* window = harness::findWindow(title);
  if (!window) return {};
  QWidget* target = harness::targetAt(window, QPoint(x, y));
  // mapFrom() needs a real ancestor, and a window is not its own, so the window's point is used
  // unchanged.
  const QPoint local = target == window ? QPoint(x, y) : target->mapFrom(window, QPoint(x, y));
  QHelpEvent event(QEvent::ToolTip, local, target->mapToGlobal(local));
  QApplication::sendEvent(target, &event);
  // Lets the new tip be laid out and painted before it is looked for and pictured.
  QCoreApplication::processEvents();
  for (QWidget* w : QApplication::allWidgets()) {
    // QTipLabel is private to Qt, so it is recognised by class name and its text is read as a
    // property.
    if (w->isVisible() && QString(w->metaObject()->className()) == "QTipLabel") {
      if (!png.isEmpty()) harness::savePicture(w, png);
      return w->property("text").toString();
    }
  }
  return {};
}

QString TestApi::inputMenu(const QString& key, const QString& path) {
  return subsystem("inputMenu", {key, path}, QString()).toString();
}

// The formats come first, then the text: copied plain text may read "text/plain|hello". Content
// without text, such as an image, leaves nothing after the "|".
QString TestApi::clipboard() {
  const QMimeData* data = QGuiApplication::clipboard()->mimeData();
  if (!data || data->formats().isEmpty()) return {};
  return data->formats().join(',') + "|" + data->text();
}

void TestApi::setClipboard(const QString& text) { QGuiApplication::clipboard()->setText(text); }

}  // namespace brv
