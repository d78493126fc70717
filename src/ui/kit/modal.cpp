#include "ui/kit/modal.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QColorDialog>
#include <QDateTime>
#include <QDialog>
#include <QDir>
#include <QFileDialog>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLocale>
#include <QMenu>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QTreeView>
#include <algorithm>
#include <vector>

namespace brv {

namespace {

ModalAnswerer& answerer() {
  static ModalAnswerer a;
  return a;
}

// The modal loops running now, innermost last, each with the windows it
// was opened over: its parent's window and the windows above that one. Their order is the order
// of their callers on the stack.
struct RunningModal {
  QPointer<QWidget> modal;
  std::vector<QPointer<QWidget>> over;
};
std::vector<RunningModal>& running() {
  static std::vector<RunningModal> list;
  return list;
}

// Windows waiting for the modal loops over them to return: each is deleted
// once no more than `depth` loops run.
struct Retiring {
  QPointer<QWidget> window;
  std::size_t depth;
};
std::vector<Retiring>& retiring() {
  static std::vector<Retiring> list;
  return list;
}

// Keeps the modal widget in the running list while its loop runs.
class ModalScope {
 public:
  explicit ModalScope(QWidget& modal) {
    RunningModal entry{&modal, {}};
    // One opened without a parent is taken to be over the window the
    // operator was using, a window still shown.
    QWidget* at = modal.parentWidget();
    if (!at)
      if (QWidget* active = QApplication::activeWindow(); active && active->isVisible())
        at = active;
    for (; at; at = at->window()->parentWidget())
      if (at->window() != &modal) entry.over.emplace_back(at->window());
    running().push_back(std::move(entry));
  }
  ~ModalScope() {
    running().pop_back();
    // Deleted from the loop this one was opened from, once its caller has
    // returned there.
    auto& waiting = retiring();
    for (auto it = waiting.begin(); it != waiting.end();) {
      if (it->depth < running().size()) {
        ++it;
        continue;
      }
      if (it->window) it->window->deleteLater();
      it = waiting.erase(it);
    }
  }
  ModalScope(const ModalScope&) = delete;
  ModalScope& operator=(const ModalScope&) = delete;
};

// Hands the widget to the answerer once its event loop runs.
void armAnswerer(QWidget& modal) {
  if (!answerer()) return;
  QPointer<QWidget> guard(&modal);
  QTimer::singleShot(0, &modal, [guard] {
    if (guard && answerer()) answerer()(*guard);
  });
}

// Records the entry chosen anywhere in the menu's tree for as long as
// `scope` lives, so a menu shown again later never writes to an old record.
void watchMenu(QMenu& menu, QPointer<QAction>* chosen, QObject& scope) {
  QObject::connect(&menu, &QMenu::triggered, &scope, [chosen](QAction* a) { *chosen = a; });
  for (QAction* a : menu.actions())
    if (QMenu* sub = a->menu()) watchMenu(*sub, chosen, scope);
}

// Qt's own file dialog opens at about 620 x 410 with its Type and Date
// columns cut short ("PNG...age"), and the theme's padding of tool buttons
// leaves no room for its toolbar icons. It opens at a size that shows its
// columns (within its screen), each column at least as wide as its widest
// usual text (a width the operator gave it, and Qt keeps, stays when wider),
// the names taking what the other columns leave of the list's width: Qt
// hands every dialog the columns of the last one, whatever its size was.
// The Type column names this program's own files: the MIME database knows
// none of them and took a preset for "plain text document".
class FileKinds : public QFileIconProvider {
 public:
  QString type(const QFileInfo& info) const override {
    if (info.isFile()) {
      const QString suffix = info.suffix().toLower();
      for (const auto& [own, name] : kOwnKinds)
        if (suffix == QLatin1String(own)) return QString::fromLatin1(name);
    }
    return QFileIconProvider::type(info);
  }

 private:
  static constexpr std::pair<const char*, const char*> kOwnKinds[] = {
      {"brvp", "Brivane preset"},
      {"brvpz", "Brivane preset bundle"},
      {"brvptitle", "Brivane title"},
      {"brvpshortcuts", "Brivane shortcuts"}};
};

void shapeFileDialog(QFileDialog& dialog) {
  dialog.setOption(QFileDialog::DontUseNativeDialog, true);
  // The dialogs share one provider for the life of the process.
  static FileKinds* const kinds = new FileKinds;
  dialog.setIconProvider(kinds);
  dialog.setStyleSheet("QToolButton{padding:2px;min-width:20px;min-height:20px;}");
  QSize size(kFileDialogSize);
  const QWidget* near = dialog.parentWidget() ? dialog.parentWidget()->window() : nullptr;
  if (const QScreen* screen =
          near && near->screen() ? near->screen() : QGuiApplication::primaryScreen())
    size = size.boundedTo(screen->availableGeometry().size() * 0.9);
  dialog.resize(size);
  auto* view = dialog.findChild<QTreeView*>("treeView");
  if (!view) return;
  const QFontMetrics metrics(view->font());
  const QString widest[] = {
      QStringLiteral("a long file name of thirty-six letters"), QStringLiteral("1023.99 KiB"),
      QStringLiteral("plain text document"),
      QLocale().toString(QDateTime(QDate(2026, 12, 28), QTime(23, 59, 59)), QLocale::ShortFormat)};
  QHeaderView* header = view->header();
  for (int section = 0; section < 4 && section < header->count(); ++section) {
    const int needed = metrics.horizontalAdvance(widest[section]) + 24;
    if (header->sectionSize(section) < needed) header->resizeSection(section, needed);
  }
  const int leastName = metrics.horizontalAdvance(widest[0]) + 24;
  // Once shown, the names take the width the other columns leave.
  QPointer<QTreeView> guard(view);
  QTimer::singleShot(0, &dialog, [guard, leastName] {
    if (!guard || guard->header()->count() < 1) return;
    QHeaderView* shown = guard->header();
    int others = 0;
    for (int section = 1; section < shown->count(); ++section)
      if (!shown->isSectionHidden(section)) others += shown->sectionSize(section);
    const int spare = guard->viewport()->width() - others;
    shown->resizeSection(0, std::max(spare, leastName));
  });
}

QString runFileDialog(QFileDialog& dialog) {
  shapeFileDialog(dialog);
  if (runModal(dialog) != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
  return dialog.selectedFiles().first();
}

}  // namespace

int runModal(QDialog& dialog) {
  // A message box of the windows' own colour shown over one of them with no
  // window manager to frame it (a kiosk) would read as text over its
  // controls: it draws a frame of its own, however it was built.
  if (qobject_cast<QMessageBox*>(&dialog))
    dialog.setStyleSheet(dialog.styleSheet() +
                         QStringLiteral("QMessageBox{border:1px solid #7A8795;}"));
  dialog.setWindowModality(Qt::ApplicationModal);
  armAnswerer(dialog);
  const ModalScope scope(dialog);
  return dialog.exec();
}

bool deleteOnceModalsReturn(QWidget& window) {
  auto& list = running();
  std::size_t lowest = list.size();
  for (std::size_t i = 0; i < list.size() && lowest == list.size(); ++i)
    for (const QPointer<QWidget>& over : list[i].over)
      if (over == &window) lowest = i;
  if (lowest == list.size()) return false;
  auto& waiting = retiring();
  const auto known = std::find_if(waiting.begin(), waiting.end(),
                                  [&](const Retiring& r) { return r.window == &window; });
  if (known == waiting.end())
    waiting.push_back({&window, lowest});
  else
    known->depth = std::min(known->depth, lowest);
  window.hide();
  // Innermost first: each returns to the one below it.
  for (std::size_t i = list.size(); i-- > lowest;) {
    QWidget* modal = list[i].modal;
    if (!modal) continue;
    if (auto* dialog = qobject_cast<QDialog*>(modal))
      dialog->reject();
    else
      modal->close();
  }
  return true;
}

QMessageBox::StandardButton showMessage(QMessageBox::Icon icon, const QString& title,
                                        const QString& text, QMessageBox::StandardButtons buttons,
                                        QWidget* parent,
                                        const std::function<void(QMessageBox&)>& prepare) {
  // On the heap and watched: a parent deleted while the box runs (a window
  // deleted later, from the box's own event loop) takes the box with it,
  // which then answers nothing.
  const QPointer<QMessageBox> box = new QMessageBox(icon, title, text, buttons, parent);
  if (prepare) prepare(*box);
  const int result = runModal(*box);
  if (!box) return QMessageBox::NoButton;
  // A box closed without a button answers Escape's button, or nothing.
  const QMessageBox::StandardButton answer = box->clickedButton()
                                                 ? box->standardButton(box->clickedButton())
                                                 : static_cast<QMessageBox::StandardButton>(result);
  delete box.data();
  return answer;
}

QAction* runMenu(QMenu& menu, const QPoint& globalPos) {
  QPointer<QAction> chosen;
  QObject scope;
  watchMenu(menu, &chosen, scope);
  armAnswerer(menu);
  const ModalScope running(menu);
  QAction* result = menu.exec(globalPos);
  return result ? result : chosen.data();
}

namespace {

// An open dialog handed a folder that does not exist (a Documents folder
// not made yet) took its last name for the file name to open: it starts in
// the nearest folder above that exists instead. An existing file stays,
// chosen in its folder.
QString openStart(const QString& dir) {
  if (dir.isEmpty() || QFileInfo::exists(dir)) return dir;
  // Up one name at a time: every folder on the way may be missing.
  QString folder = QFileInfo(dir).absoluteFilePath();
  while (!QFileInfo(folder).isDir()) {
    const QString up = QFileInfo(folder).absolutePath();
    if (up == folder) return QDir::homePath();
    folder = up;
  }
  return folder;
}

// A save dialog handed a file in a folder that does not exist (Save As into
// a Documents folder a home does not have) opened in the working folder: it
// starts in the nearest folder above that exists, with the file's name.
QString saveStart(const QString& file) {
  if (file.isEmpty()) return file;
  const QFileInfo info(file);
  if (QFileInfo(info.absolutePath()).isDir()) return file;
  const QString folder = openStart(info.absolutePath());
  return folder.isEmpty() ? file : QDir(folder).filePath(info.fileName());
}

}  // namespace

QString chooseOpenFile(QWidget* parent, const QString& caption, const QString& dir,
                       const QString& filter) {
  QFileDialog dialog(parent, caption, openStart(dir), filter);
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  dialog.setFileMode(QFileDialog::ExistingFile);
  return runFileDialog(dialog);
}

QStringList chooseOpenFiles(QWidget* parent, const QString& caption, const QString& dir,
                            const QString& filter) {
  QFileDialog dialog(parent, caption, openStart(dir), filter);
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  dialog.setFileMode(QFileDialog::ExistingFiles);
  shapeFileDialog(dialog);
  if (runModal(dialog) != QDialog::Accepted) return {};
  return dialog.selectedFiles();
}

QString chooseSaveFile(QWidget* parent, const QString& caption, const QString& file,
                       const QString& filter, QString* selectedFilter) {
  QFileDialog dialog(parent, caption, saveStart(file), filter);
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setFileMode(QFileDialog::AnyFile);
  if (selectedFilter && !selectedFilter->isEmpty()) dialog.selectNameFilter(*selectedFilter);
  const QString path = runFileDialog(dialog);
  if (selectedFilter && !path.isEmpty()) *selectedFilter = dialog.selectedNameFilter();
  return path;
}

QString chooseDirectory(QWidget* parent, const QString& caption, const QString& dir) {
  QFileDialog dialog(parent, caption, openStart(dir));
  dialog.setFileMode(QFileDialog::Directory);
  dialog.setOption(QFileDialog::ShowDirsOnly, true);
  return runFileDialog(dialog);
}

QColor chooseColour(QWidget* parent, const QColor& initial, const QString& title, bool alpha) {
  // A dialog takes on the style sheets of the widgets it is a child of: one
  // whose parent is a swatch button or a white page would be drawn in their
  // colours. Its window's only carry the theme.
  QColorDialog dialog(initial, parent ? parent->window() : nullptr);
  dialog.setObjectName("colourDialog");
  dialog.setWindowTitle(title);
  dialog.setOption(QColorDialog::DontUseNativeDialog, true);
  dialog.setOption(QColorDialog::ShowAlphaChannel, alpha);
  if (runModal(dialog) != QDialog::Accepted) return {};
  return dialog.selectedColor();
}

void setModalAnswerer(ModalAnswerer a) { answerer() = std::move(a); }

bool clickModalButton(QWidget& modal, const QString& text) {
  for (QAbstractButton* b : modal.findChildren<QAbstractButton*>()) {
    if (b->isVisible() && QString(b->text()).remove('&') == text) {
      b->click();
      return true;
    }
  }
  return false;
}

bool chooseMenuPath(QMenu& menu, const QString& path) {
  QMenu* current = &menu;
  const QStringList parts = path.split('|');
  for (int i = 0; i < parts.size(); ++i) {
    QAction* found = nullptr;
    for (QAction* a : current->actions())
      if (!a->isSeparator() && a->text() == parts[i]) found = a;
    if (!found) return false;
    if (i + 1 < parts.size()) {
      if (!found->menu()) return false;
      current = found->menu();
      continue;
    }
    if (!found->isEnabled()) return false;
    menu.close();
    found->trigger();
    return true;
  }
  return false;
}

}  // namespace brv
