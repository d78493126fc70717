/*
 * Runs the title designer window: it holds the document and selection in one state object and
 * keeps the canvas, layer list, property panel, header and status bar showing it. Edits arrive by
 * two routes. Discrete actions go through command, while canvas drags, property edits and nudges
 * arrive as patches in applyLayerPatch; both mark the history and then refresh the views.
 * Replacing the document goes through maybeSave first and ends in afterReplace. The `updating`
 * flag mutes widget signals while the views are written, and an application-wide event filter
 * turns keys into the same actions as the menus. build must have run before a document is opened
 * or a view refreshed.
 */
#include "titles/designer/ui/title_designer.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QCloseEvent>
#include <QComboBox>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScrollArea>
#include <QAbstractSpinBox>
#include <QTextEdit>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>
#include <optional>

#include "app/store.h"
#include "control/shortcuts/key_names.h"
#include "engine/inputs/input_list.h"
#include "titles/colour_parse.h"
#include "titles/designer/designer_document.h"
#include "titles/designer/edit_history.h"
#include "titles/designer/layer_rules.h"
#include "titles/designer/pasted_images.h"
#include "titles/designer/ui/design_canvas.h"
#include "titles/designer/ui/property_panel.h"
#include "titles/editor/ui/editor_widgets.h"
#include "titles/title_clock.h"
#include "titles/title_json.h"
#include "titles/title_state_ops.h"
#include "titles/title_templates.h"
#include "ui/kit/button.h"
#include "ui/kit/modal.h"
#include "ui/kit/toast.h"
#include "ui/kit/window.h"
#include "ui/main_window.h"

namespace brv {
namespace {

using titledesign::DesignCanvas;
using titledesign::DesignerState;
using titledesign::EditHistory;
using titledesign::PropertyPanel;

// The clipboard format for copied layers, a JSON array. copyLayer writes it, paste reads it, and
// the Edit menu looks for it.
constexpr const char* kLayersMime = "application/x-brivane-title-layers";

// Gives the key text in the platform's own notation. "Del" is shown as Backspace; keyAction
// accepts both keys.
QString shortcutText(const char* keys) {
  if (QString(keys) == "Del") return QKeySequence(Qt::Key_Backspace).toString(QKeySequence::NativeText);
  return QKeySequence(QString(keys)).toString(QKeySequence::NativeText);
}

// The members are public because the free functions at the end of the file set the window up from
// outside.
class TitleDesigner : public Window {
 public:
  explicit TitleDesigner(InputList& inputs)
      : Window("Title Designer", 1260, 780, MainWindow::instance(), true),
        inputs(inputs),
        history(state, makeQtFrameTimer(this), [this] { return canvas && canvas->dragging(); }) {}
  // The filter sits on the application, so it is taken off before the members that keyAction reads
  // are destroyed.
  ~TitleDesigner() override { qApp->removeEventFilter(this); }

  InputList& inputs;

  // The canvas keeps pointers into this object, so a new document is assigned into state.doc and
  // the object itself stays put.
  DesignerState state;
  // Empty until the title has been opened from or saved to a file; save then asks for a name.
  QString path;
  // Set while code writes to the list or the header, so their change signals are not taken for
  // edits. It is a flag and not a counter: a nested user would clear it too early, so each
  // function clears it before calling the next.
  bool updating = false;
  // Tells reject that closeEvent has already asked about unsaved changes.
  bool closing = false;
  // Declared after state, which its constructor receives: members are built in the order of
  // declaration.
  EditHistory history;
  // Drives the canvas repaints, which is how the intro preview advances from frame to frame.
  QTimer repaintTimer;

  DesignCanvas* canvas = nullptr;
  QLineEdit* nameEdit = nullptr;
  QComboBox* sizeCombo = nullptr;
  QCheckBox* backgroundCheck = nullptr;
  titles::Swatch* backgroundSwatch = nullptr;
  QListWidget* layerList = nullptr;
  QScrollArea* propsArea = nullptr;
  PropertyPanel* panel = nullptr;
  // The last text from the canvas hover, kept so that updateStatus can be called from anywhere
  // without knowing the mouse position.
  QString cursorText;
  Btn* deleteButton = nullptr;
  Btn* forwardButton = nullptr;
  Btn* backwardButton = nullptr;
  Btn* duplicateButton = nullptr;
  Btn* lastButton = nullptr;
  QLabel* sizeLabel = nullptr;
  QLabel* cursorLabel = nullptr;
  QLabel* layerLabel = nullptr;
  QLabel* zoomLabel = nullptr;

  json& doc() { return state.doc; }
  int layerCount() { return int(titledesign::layersOf(state.doc).size()); }
  // Tests both ends, since -1 stands for no selection and an index may lie past the last layer
  // after a change.
  bool hasSelection() { return state.selected >= 0 && state.selected < layerCount(); }

  void build();
  void refreshHeader();
  void rebuildLayerList();
  // The layer a list row shows (the topmost first), or -1.
  int rowLayer(int row) { return row >= 0 && row < layerCount() ? layerCount() - 1 - row : -1; }
  void syncListSelection();
  void buildProps();
  void syncEditors();
  void updateStatus();
  void applyLayerPatch(int index, const json& patch);
  void renameLayer(int index, const QString& typed);
  // The canvas reports its picks here. The list and panel are rebuilt only for a different layer,
  // so clicking the selected one again does not disturb its editors.
  void selectLayer(int index) {
    if (index != state.selected) {
      state.selected = index;
      history.selectionChanged();
      syncListSelection();
      buildProps();
    }
    updateStatus();
    canvas->update();
  }
  // For edits that arrive as patches. The history is marked but no step is closed here, so a run
  // of small patches can be gathered into one.
  void changed(bool relist) {
    history.markChanged();
    if (relist) rebuildLayerList();
    refreshHeader();
    canvas->update();
  }
  // One discrete command: one undo step when it changes something; layer
  // commands build the property panel again.
  void command(const std::function<bool()>& change, bool props = true) {
    bool did = false;
    history.command([&] {
      // The callback says whether it changed the document. On false nothing is marked or redrawn,
      // so a command without effect leaves the views alone.
      did = change();
      if (did) {
        history.markChanged();
        rebuildLayerList();
        if (props) buildProps();
        refreshHeader();
        canvas->update();
      }
      return false;  // marked above, before the panel is built
    });
  }
  // Ends each replacement of the whole document. The history restarts, so undo cannot step back
  // into the previous title, and then every view is rebuilt.
  void afterReplace() {
    history.reset();
    rebuildLayerList();
    buildProps();
    refreshHeader();
    canvas->update();
  }
  void undoRedo(bool redo) {
    // Leaving a panel field reports its last value first.
    if (QWidget* focus = QApplication::focusWidget(); focus && propsArea->isAncestorOf(focus))
      canvas->setFocus(Qt::OtherFocusReason);
    if (!history.undoRedo(redo)) return;
    // Undo does not change the path, so the folder for relative images is derived from it again.
    canvas->baseDir = path.isEmpty() ? QString() : QFileInfo(path).absolutePath();
    rebuildLayerList();
    buildProps();
    refreshHeader();
    canvas->update();
  }

  // On failure the current document, path and selection are untouched. On success the caller still
  // has to run afterReplace, which resets the history and refreshes the views.
  bool openFile(const QString& file) {
    const auto opened = titledesign::openTitleDocument(file);
    if (!opened) {
      showError("Unable to open title: not a Brivane title file", "Brivane");
      return false;
    }
    state.doc = *opened;
    path = file;
    state.dirty = false;
    // Selects the bottom layer, or nothing when the title has no layers.
    state.selected = layerCount() > 0 ? 0 : -1;
    canvas->baseDir = QFileInfo(file).absolutePath();
    titledesign::addRecentTitle(file);
    return true;
  }
  // Returns the id of the saved title, or an empty string when saving failed. The path and the
  // saved mark change after success alone, so a failed save leaves the title dirty and under its
  // old name.
  std::string saveTo(const QString& file) {
    QString error;
    const std::string id = titledesign::saveTitleDocument(file, state.doc, &error);
    if (id.empty()) {
      showError(error, "Brivane");
      return {};
    }
    path = file;
    history.markSaved();
    titledesign::addRecentTitle(file);
    canvas->baseDir = QFileInfo(file).absolutePath();
    refreshHeader();
    // An input on this title draws its own field values, which a save does
    // not replace; the operator is told where a changed colour stays old.
    const std::vector<std::string> kept = fieldsKeptByInputs(id, "Color");
    if (kept.empty()) {
      showToast("Title saved", 2500);
    } else {
      QStringList names;
      for (const std::string& name : kept) names << QString::fromStdString(name);
      showToast(QString("Title saved. Inputs on this title keep their own %1 on air, which wins "
                        "over the saved design: change it in the Title Editor")
                    .arg(names.join(", ")),
                8000);
    }
    return id;
  }
  std::string saveAs() {
    // Makes sure the titles folder exists before the dialog suggests a file in it.
    QDir().mkpath(titlesFolder());
    const QString suggested =
        path.isEmpty() ? QDir(titlesFolder()).filePath(titledesign::suggestedFileName(state.doc)) : path;
    const QString chosen = chooseSaveFile(this, "Save As", suggested, "Brivane Title (*.brvptitle)");
    // A cancelled dialog returns the same empty id as a failed save, so callers treat both as not
    // saved.
    if (chosen.isEmpty()) return {};
    return saveTo(titledesign::withTitleExtension(chosen));
  }
  std::string save() { return path.isEmpty() ? saveAs() : saveTo(path); }
  // True means the caller may discard the document: nothing was unsaved, the operator chose No, or
  // the save worked.
  bool maybeSave() {
    if (!state.dirty) return true;
    const auto answer = showMessage(
        QMessageBox::Question, "Title Designer",
        QString("Do you want to save changes to %1?")
            .arg(QString::fromStdString(titles::jsonString(state.doc, "name", "Untitled"))),
        QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, this);
    if (answer == QMessageBox::No) return true;
    // A save that failed or was cancelled in its file dialog counts as Cancel, so the changes are
    // not lost.
    if (answer == QMessageBox::Yes) return !save().empty();
    return false;
  }
  void newDocument() {
    if (!maybeSave()) return;
    state.doc = titledesign::emptyDocument();
    path.clear();
    state.dirty = false;
    state.selected = -1;
    canvas->baseDir.clear();
    afterReplace();
  }
  void openWithDialog() {
    if (!maybeSave()) return;
    const QString file =
        chooseOpenFile(this, "Open", titlesFolder(), "Brivane Title (*.brvptitle);;All files (*)");
    // The question about unsaved changes comes before the dialog, but the document is replaced
    // only once a file has been read.
    if (!file.isEmpty() && openFile(file)) afterReplace();
  }
  void openLast() {
    // Looked up before maybeSave, so the operator is not asked to save when there is no other
    // title to open.
    const auto last = titledesign::lastOtherTitle(path);
    if (!last) {
      showToast(titledesign::noLastTitleText(!path.isEmpty()), 2500);
      return;
    }
    if (maybeSave() && openFile(*last)) afterReplace();
  }
  void openTitlesFolder() {
    QDir().mkpath(titlesFolder());
    QDesktopServices::openUrl(QUrl::fromLocalFile(titlesFolder()));
  }
  void addAsInput() {
    // An input refers to a title by the id that saving returns, so the title is saved first;
    // without an id no input is added.
    const std::string id = save();
    if (id.empty()) return;
    InputSource source;
    source.path = id;
    InputState* added = inputs.add(
        "Title", source, titles::jsonString(state.doc, "name", "Title"));
    if (added)
      showToast(QString("Added Input %1 %2").arg(added->number).arg(QString::fromStdString(added->title)),
                2500);
  }

  void copyLayer(bool cut) {
    if (!hasSelection()) return;
    json layer = titledesign::layersOf(state.doc)[state.selected];
    const QString src = QString::fromStdString(titles::jsonString(layer, "src", ""));
    // A relative image path holds only next to this title's file. With the title in /shows/news,
    // "img/logo.png" is copied as /shows/news/img/logo.png, so the layer can be pasted into a
    // title from another folder.
    if (!src.isEmpty() && QFileInfo(src).isRelative() && !canvas->baseDir.isEmpty())
      layer["src"] = QDir(canvas->baseDir).absoluteFilePath(src).toStdString();
    auto* data = new QMimeData;
    data->setData(kLayersMime, QByteArray::fromStdString(json::array({layer}).dump()));
    const std::string text = titles::jsonString(layer, "text", "");
    // The text goes along in plain form, so other programs can paste it.
    if (!text.empty()) data->setText(QString::fromStdString(text));
    // The clipboard takes ownership of the data object, so it is not deleted here.
    QGuiApplication::clipboard()->setMimeData(data);
    // Deleting comes last, when the clipboard already has its copy of the layer.
    if (cut) deleteSelected();
  }
  // Tries the formats from the most to the least specific, each only when the earlier ones gave no
  // layers. A copied text layer also carries plain text, so testing text first would turn it into
  // a new layer without its font and position.
  void paste() {
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    if (!data) return;
    std::vector<json> layers;
    if (data->hasFormat(kLayersMime)) layers = titledesign::layersFromClipboard(data->data(kLayersMime));
    if (layers.empty() && data->hasUrls()) layers = titledesign::imageLayersFromUrls(data->urls(), state.doc);
    if (layers.empty() && data->hasText()) {
      const QString text = data->text().trimmed();
      // Text of blanks alone adds no layer.
      if (!text.isEmpty()) {
        json layer = titledesign::newLayer("text", state.doc);
        layer["text"] = text.toStdString();
        layers.push_back(layer);
      }
    }
    // The whole paste is one command, so several layers make a single undo step.
    command([&] { return titledesign::insertPasted(state.doc, state.selected, std::move(layers)); });
  }
  void duplicateSelected() {
    command([this] { return titledesign::duplicateLayer(state.doc, state.selected, state.selected); });
  }
  void moveSelected(int delta) {
    command([this, delta] { return titledesign::moveLayer(state.doc, state.selected, state.selected, delta); });
  }
  void deleteSelected() {
    command([&] { return titledesign::deleteLayer(state.doc, state.selected, state.selected); });
  }
  // Goes through the patch route rather than command, so the panel's X and Y are synced in place.
  // A layer at x 100 nudged by -10 gets x 90, and y is written along unchanged.
  void nudge(double dx, double dy) {
    if (!hasSelection()) return;
    const json& l = titledesign::layersOf(state.doc)[state.selected];
    applyLayerPatch(state.selected,
                    {{"x", titles::jsonNumber(l, "x", 0) + dx}, {"y", titles::jsonNumber(l, "y", 0) + dy}});
  }
  // The action of a key pressed in `focus` (the widget the key went to).
  std::function<void()> keyAction(QKeyEvent* key, QWidget* focus);
  void fileMenu(QWidget* anchor);
  void editMenu(QWidget* anchor);

 protected:
  // Sees the key events of the whole application, so those for other windows are passed on first.
  // Qt sends ShortcutOverride ahead of the key press: accepting it claims the key, and the action
  // runs once, on the KeyPress that follows.
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::KeyPress && event->type() != QEvent::ShortcutOverride)
      return Window::eventFilter(watched, event);
    auto* widget = qobject_cast<QWidget*>(watched);
    if (!widget || widget->window() != this) return Window::eventFilter(watched, event);
    auto* key = static_cast<QKeyEvent*>(event);
    // Worked out afresh for both events, without running anything; an empty function means the key
    // is not ours.
    const auto action = keyAction(key, widget);
    if (!action) return Window::eventFilter(watched, event);
    if (event->type() == QEvent::ShortcutOverride) {
      event->accept();
      return true;
    }
    action();
    return true;
  }
  // Asks before closing. The flag stays set during the base call, so a reject made from within it
  // does not ask a second time.
  void closeEvent(QCloseEvent* event) override {
    if (!maybeSave()) {
      event->ignore();
      return;
    }
    closing = true;
    Window::closeEvent(event);
    closing = false;
  }
  // The other way out of the window, which asks unless closeEvent has already done so.
  void reject() override {
    if (closing || maybeSave()) Window::reject();
  }
};

// Returns the action without running it, since the filter also needs to know in advance whether a
// key will be used. Keys that a text editor has its own use for are left to it while one has the
// focus.
std::function<void()> TitleDesigner::keyAction(QKeyEvent* key, QWidget* focus) {
  const Qt::KeyboardModifiers mods = key->modifiers();
  const bool command = mods & (Qt::ControlModifier | Qt::MetaModifier);
  const bool shift = mods & Qt::ShiftModifier, alt = mods & Qt::AltModifier;
  const auto* combo = qobject_cast<QComboBox*>(focus);
  // A combo box counts as a text field when it is editable, like the font box of the property
  // panel.
  const bool typing = qobject_cast<QLineEdit*>(focus) || qobject_cast<QPlainTextEdit*>(focus) ||
                      qobject_cast<QTextEdit*>(focus) || qobject_cast<QAbstractSpinBox*>(focus) ||
                      (combo && combo->isEditable());
  // Combinations with Alt are left out: on Windows AltGr is reported as Ctrl+Alt, and on many
  // layouts it types characters such as brackets.
  if (command && !alt) {
    // Letters and brackets by their place on the keyboard, whatever the layout.
    switch (physicalKey(key)) {
      // While typing, copy, cut, paste and undo belong to the text field, so they return no action
      // here.
      case Qt::Key_C: if (!shift && !typing) return [this] { copyLayer(false); }; break;
      case Qt::Key_X: if (!shift && !typing) return [this] { copyLayer(true); }; break;
      case Qt::Key_V: if (!shift && !typing) return [this] { paste(); }; break;
      case Qt::Key_D:
        // With the Control modifier this works in a text field too; with Meta alone it is left to
        // the field.
        if (!shift && ((mods & Qt::ControlModifier) || !typing)) return [this] { duplicateSelected(); };
        break;
      // Shift turns undo into redo, so Ctrl+Shift+Z does the same as Ctrl+Y.
      case Qt::Key_Z: if (!typing) return [this, shift] { undoRedo(shift); }; break;
      case Qt::Key_Y: if (!shift && !typing) return [this] { undoRedo(true); }; break;
      case Qt::Key_BracketRight: if (!typing) return [this] { moveSelected(1); }; break;
      case Qt::Key_BracketLeft: if (!typing) return [this] { moveSelected(-1); }; break;
      // The file commands below do not test `typing`: they work from inside a text field as well.
      case Qt::Key_N: if (!shift) return [this] { newDocument(); }; break;
      case Qt::Key_O:
        if (shift) return [this] { openLast(); };
        return [this] { openWithDialog(); };
      case Qt::Key_S:
        if (shift) return [this] { saveAs(); };
        return [this] { save(); };
      default: break;
    }
    // An unmatched combination goes on to the widget instead of being tried as a plain key below.
    return {};
  }
  // From here on the keys are plain or shifted, and in a text field they are ordinary typing.
  if (command || alt || typing) return {};
  // The widgets from which Delete means the selected layer. A button or check box elsewhere in the
  // window does not qualify.
  const bool onLayers = !focus || focus == this || focus == canvas || focus == layerList ||
                        canvas->isAncestorOf(focus) || layerList->isAncestorOf(focus);
  switch (key->key()) {
    case Qt::Key_Delete:
    case Qt::Key_Backspace:
      if (onLayers && hasSelection()) return [this] { deleteSelected(); };
      break;
    case Qt::Key_Left: case Qt::Key_Right: case Qt::Key_Up: case Qt::Key_Down:
      // Arrows nudge from the canvas alone, because the layer list uses them to move between its
      // rows.
      if (focus == canvas && hasSelection()) {
        // Shift+Left gives dx -10 and dy 0; the y axis points down, so Up is the negative
        // direction.
        const double step = shift ? 10 : 1;
        const double dx = key->key() == Qt::Key_Left ? -step : key->key() == Qt::Key_Right ? step : 0;
        const double dy = key->key() == Qt::Key_Up ? -step : key->key() == Qt::Key_Down ? step : 0;
        return [this, dx, dy] { nudge(dx, dy); };
      }
      break;
    default: break;
  }
  return {};
}

void TitleDesigner::fileMenu(QWidget* anchor) {
  QMenu menu(this);
  const auto add = [&](const QString& label, const char* keys, std::function<void()> action) {
    // The part after the tab is shown in the shortcut column but registers no shortcut; the key
    // itself is handled by keyAction.
    QAction* a = menu.addAction(keys ? label + "\t" + shortcutText(keys) : label);
    QObject::connect(a, &QAction::triggered, this, std::move(action));
  };
  add("New", "Ctrl+N", [this] { newDocument(); });
  add("Open...", "Ctrl+O", [this] { openWithDialog(); });
  add("Save", "Ctrl+S", [this] { save(); });
  add("Save As...", "Ctrl+Shift+S", [this] { saveAs(); });
  menu.addSeparator();
  add("Open Last", "Ctrl+Shift+O", [this] { openLast(); });
  QMenu* recent = menu.addMenu("Recent Titles");
  const QStringList files = titledesign::recentTitles();
  for (const QString& file : files) {
    const QFileInfo info(file);
    QAction* a = recent->addAction(info.completeBaseName() + "   " + QDir::toNativeSeparators(info.absolutePath()));
    a->setCheckable(true);
    a->setChecked(titledesign::sameFile(file, path));
    // The file name is captured by value, because the loop variable is gone by the time the entry
    // is clicked.
    QObject::connect(a, &QAction::triggered, this, [this, file] {
      if (maybeSave() && openFile(file)) afterReplace();
    });
  }
  if (files.isEmpty()) {
    // A disabled entry keeps the submenu from opening empty.
    recent->addAction("No recent titles")->setEnabled(false);
  } else {
    recent->addSeparator();
    QObject::connect(recent->addAction("Clear"), &QAction::triggered, this,
                     [] { titledesign::setRecentTitles({}); });
  }
  menu.addSeparator();
  add("Open Titles Folder", nullptr, [this] { openTitlesFolder(); });
  runMenu(menu, anchor->mapToGlobal(QPoint(0, anchor->height())));
}

// Built anew at each opening, so what is enabled reflects the selection, history and clipboard of
// that moment.
void TitleDesigner::editMenu(QWidget* anchor) {
  QMenu menu(this);
  const int n = layerCount();
  const bool sel = hasSelection();
  const auto add = [&](const QString& label, const char* keys, bool enabled, std::function<void()> action) {
    QAction* a = menu.addAction(label + "\t" + shortcutText(keys));
    a->setEnabled(enabled);
    QObject::connect(a, &QAction::triggered, this, std::move(action));
  };
  add("Undo", "Ctrl+Z", history.canUndo(), [this] { undoRedo(false); });
  add("Redo", "Ctrl+Shift+Z", history.canRedo(), [this] { undoRedo(true); });
  menu.addSeparator();
  add("Cut Layer", "Ctrl+X", sel, [this] { copyLayer(true); });
  add("Copy Layer", "Ctrl+C", sel, [this] { copyLayer(false); });
  const QMimeData* data = QGuiApplication::clipboard()->mimeData();
  // Offers Paste for the same three kinds of data that paste reads. It looks at the formats alone,
  // without reading the contents.
  add("Paste", "Ctrl+V", data && (data->hasFormat(kLayersMime) || data->hasUrls() || data->hasText()),
      [this] { paste(); });
  add("Duplicate Layer", "Ctrl+D", sel, [this] {
    command([this] { return titledesign::duplicateLayer(state.doc, state.selected, state.selected); });
  });
  add("Delete Layer", "Del", sel, [this] { deleteSelected(); });
  menu.addSeparator();
  // The last layer is the topmost. With three layers, index 2 cannot go further forward and index
  // 0 cannot go further back.
  add("Bring Forward", "Ctrl+]", sel && state.selected < n - 1, [this] {
    command([this] { return titledesign::moveLayer(state.doc, state.selected, state.selected, 1); });
  });
  add("Send Backward", "Ctrl+[", sel && state.selected > 0, [this] {
    command([this] { return titledesign::moveLayer(state.doc, state.selected, state.selected, -1); });
  });
  menu.addSeparator();
  menu.addAction("Arrows: nudge 1 px · Shift+Arrows: 10 px")->setEnabled(false);
  runMenu(menu, anchor->mapToGlobal(QPoint(0, anchor->height())));
}

// Creates the widgets and connects them, but shows no document; afterReplace does that later. The
// other methods use these pointers without testing them for null, so this has to run first and
// once.
void TitleDesigner::build() {
  bodyLayout->setContentsMargins(0, 0, 0, 0);
  bodyLayout->setSpacing(0);
  auto* bar = new QWidget;
  bar->setObjectName("tdBar");
  bar->setStyleSheet("QWidget#tdBar{background:#0A0F14;}");
  auto* top = new QHBoxLayout(bar);
  top->setContentsMargins(8, 6, 8, 6);
  top->setSpacing(6);
  auto* file = new Btn("File ▾");
  QObject::connect(file, &QPushButton::clicked, this, [this, file] { fileMenu(file); });
  auto* edit = new Btn("Edit ▾");
  QObject::connect(edit, &QPushButton::clicked, this, [this, edit] { editMenu(edit); });
  lastButton = new Btn("Last", "Open the last title (" + shortcutText("Ctrl+Shift+O") + ")");
  QObject::connect(lastButton, &QPushButton::clicked, this, [this] { openLast(); });
  top->addWidget(file);
  top->addWidget(edit);
  top->addWidget(lastButton);
  top->addSpacing(6);
  for (const std::string& type : titledesign::creatableTypes()) {
    const QString label = QString::fromStdString(titledesign::typeLabel(type));
    auto* add = new Btn(label, "Add " + label + " layer");
    add->setIcon(titles::toolIcon("plus", "#D8DADD", 12));
    QObject::connect(add, &QPushButton::clicked, this, [this, type] {
      command([&] {
        titledesign::addLayer(state.doc, state.selected, type);
        return true;
      });
    });
    top->addWidget(add);
  }
  top->addSpacing(6);
  auto* play = new Btn("Play", "Preview the transition-in animation");
  play->setIcon(titles::toolIcon("play", "#D8DADD", 12));
  QObject::connect(play, &QPushButton::clicked, this, [this] {
    // The canvas measures the intro from this moment on the title clock, so pressing Play again
    // restarts it.
    canvas->previewStart = titleClockMs();
    canvas->update();
  });
  top->addWidget(play);
  top->addStretch(1);
  top->addWidget(new QLabel("Name"));
  nameEdit = new QLineEdit;
  nameEdit->setObjectName("tdName");
  nameEdit->setFixedWidth(150);
  top->addWidget(nameEdit);
  top->addWidget(new QLabel("Size"));
  sizeCombo = new QComboBox;
  sizeCombo->setFixedWidth(110);
  sizeCombo->addItems({"1920x1080", "1280x720", "3840x2160", "1080x1920", "1080x1080"});
  top->addWidget(sizeCombo);
  backgroundCheck = new QCheckBox("Background");
  top->addWidget(backgroundCheck);
  backgroundSwatch = new titles::Swatch(nullptr, 26, 20);
  top->addWidget(backgroundSwatch);
  auto* addInput = new Btn("Add as Input", "Save the title and add it as a new Title input");
  addInput->setStyleSheet("QPushButton{background:#006400;border-color:#189618;color:#fff;}");
  QObject::connect(addInput, &QPushButton::clicked, this, [this] { addAsInput(); });
  top->addWidget(addInput);
  bodyLayout->addWidget(bar);

  auto* main = new QHBoxLayout;
  main->setContentsMargins(0, 0, 0, 0);
  main->setSpacing(0);
  canvas = new DesignCanvas(nullptr);
  // The canvas reads the document and selection through these pointers, so it needs a repaint
  // after a change but no new data.
  canvas->doc = &state.doc;
  canvas->selected = &state.selected;
  canvas->onSelect = [this](int index) { selectLayer(index); };
  canvas->onChange = [this](int index, const json& patch) { applyLayerPatch(index, patch); };
  canvas->onHover = [this](int x, int y, bool inside) {
    cursorText = inside ? QString("X: %1  Y: %2").arg(x).arg(y) : QString("X: -  Y: -");
    updateStatus();
  };
  canvas->onResize = [this] {
    // The canvas can be resized before the status bar exists. zoomLabel is the last of its labels
    // to be created, so once it is set the others are there too.
    if (zoomLabel) updateStatus();
  };
  canvas->onRelease = [this] {
    // A release without a pending edit, such as a plain click on a layer, leaves the history
    // alone.
    if (history.pending()) history.restartCommit();
  };
  main->addWidget(canvas, 1);
  auto* side = new QWidget;
  side->setObjectName("tdSide");
  side->setFixedWidth(340);
  side->setStyleSheet("QWidget#tdSide{border-left:1px solid #2B3239;}");
  auto* sideLayout = new QVBoxLayout(side);
  sideLayout->setContentsMargins(6, 6, 6, 6);
  sideLayout->setSpacing(6);
  auto* head = new QHBoxLayout;
  head->setSpacing(4);
  auto* layersLabel = new QLabel("Layers");
  QFont bold = layersLabel->font();
  bold.setWeight(QFont::Bold);
  layersLabel->setFont(bold);
  head->addWidget(layersLabel, 1);
  auto* plus = new Btn(QString(), "Add layer");
  plus->setIcon(titles::toolIcon("plus", "#D8DADD", 12));
  plus->setFixedWidth(26);
  QObject::connect(plus, &QPushButton::clicked, this, [this, plus] {
    QMenu menu(this);
    for (const std::string& type : titledesign::creatableTypes())
      QObject::connect(menu.addAction(QString::fromStdString(titledesign::typeLabel(type))), &QAction::triggered,
                       this, [this, type] {
                         command([&] {
                           titledesign::addLayer(state.doc, state.selected, type);
                           return true;
                         });
                       });
    runMenu(menu, plus->mapToGlobal(QPoint(0, plus->height())));
  });
  head->addWidget(plus);
  const auto toolButton = [&](const QString& icon, const QString& tip, std::function<void()> action) {
    auto* b = new Btn(QString(), tip);
    b->setIcon(titles::toolIcon(icon, "#D8DADD", 12));
    b->setToolTip(tip);
    b->setFixedWidth(26);
    QObject::connect(b, &QPushButton::clicked, this, std::move(action));
    head->addWidget(b);
    return b;
  };
  deleteButton = toolButton("trash", "Delete layer (" + shortcutText("Del") + ")", [this] { deleteSelected(); });
  forwardButton = toolButton("up", "Bring forward (" + shortcutText("Ctrl+]") + ")", [this] {
    command([this] { return titledesign::moveLayer(state.doc, state.selected, state.selected, 1); });
  });
  backwardButton = toolButton("down", "Send backward (" + shortcutText("Ctrl+[") + ")", [this] {
    command([this] { return titledesign::moveLayer(state.doc, state.selected, state.selected, -1); });
  });
  duplicateButton = new Btn("Duplicate", "Duplicate layer (" + shortcutText("Ctrl+D") + ")");
  QObject::connect(duplicateButton, &QPushButton::clicked, this, [this] {
    command([this] { return titledesign::duplicateLayer(state.doc, state.selected, state.selected); });
  });
  head->addWidget(duplicateButton);
  sideLayout->addLayout(head);
  layerList = new QListWidget;
  layerList->setObjectName("tdLayers");
  layerList->setFixedHeight(150);
  layerList->setUniformItemSizes(true);  // one line each: no measuring of every row
  sideLayout->addWidget(layerList);
  propsArea = new QScrollArea;
  propsArea->setObjectName("tdProps");
  propsArea->setFrameShape(QFrame::NoFrame);
  propsArea->setWidgetResizable(true);
  sideLayout->addWidget(propsArea, 1);
  main->addWidget(side);
  bodyLayout->addLayout(main, 1);

  auto* status = new QWidget;
  status->setObjectName("tdStatus");
  status->setFixedHeight(22);
  status->setStyleSheet("QWidget#tdStatus{background:#1A3C75;} QLabel{color:#FFFFFF;}");
  auto* statusLayout = new QHBoxLayout(status);
  statusLayout->setContentsMargins(8, 0, 8, 0);
  statusLayout->setSpacing(12);
  sizeLabel = new QLabel;
  sizeLabel->setFont(bold);
  cursorLabel = new QLabel;
  layerLabel = new QLabel;
  layerLabel->setTextFormat(Qt::PlainText);
  zoomLabel = new QLabel;
  statusLayout->addWidget(sizeLabel);
  statusLayout->addWidget(cursorLabel);
  statusLayout->addWidget(layerLabel);
  statusLayout->addStretch();
  auto* hint = new QLabel(QString("Drag = move · Shift = constrain · Alt = no snap · Arrows = nudge · %1 / %2 = copy / paste · %3 = undo")
                              .arg(shortcutText("Ctrl+C"), shortcutText("Ctrl+V"), shortcutText("Ctrl+Z")));
  hint->setToolTip("All keys: the Edit menu");
  hint->setStyleSheet("color:rgba(255,255,255,0.8);");
  statusLayout->addWidget(hint);
  statusLayout->addWidget(zoomLabel);
  bodyLayout->addWidget(status);

  // editingFinished also fires when the field merely loses the focus. Comparing with the stored
  // name makes that a command without effect instead of an empty undo step.
  QObject::connect(nameEdit, &QLineEdit::editingFinished, this, [this] {
    QString name = nameEdit->text().trimmed();
    if (name.isEmpty()) name = "Untitled";
    command([&] {
      if (titles::jsonString(state.doc, "name", "") == name.toStdString()) return false;
      state.doc["name"] = name.toStdString();
      return true;
    }, false);
  });
  // textActivated comes from the operator alone, so refreshHeader can set the text without
  // changing the document. "1280x720" is split at the x into width 1280 and height 720.
  QObject::connect(sizeCombo, &QComboBox::textActivated, this, [this](const QString& text) {
    const QStringList parts = text.split('x');
    if (parts.size() != 2) return;
    command([&] {
      state.doc["width"] = parts[0].toInt();
      state.doc["height"] = parts[1].toInt();
      return true;
    }, false);
  });
  QObject::connect(backgroundCheck, &QCheckBox::toggled, this, [this](bool on) {
    // toggled also fires when refreshHeader sets the box. Without this test, showing a title with
    // a red background would overwrite it with black.
    if (updating) return;
    command([&] {
      // No background is stored as a missing key, not as a colour; refreshHeader reads the absence
      // as unchecked.
      if (on) state.doc["background"] = "#000000"; else state.doc.erase("background");
      return true;
    }, false);
  });
  backgroundSwatch->onPicked = [this](const QColor& colour) {
    command([&] {
      state.doc["background"] = titles::cssHex(colour).toStdString();
      return true;
    }, false);
  };
  QObject::connect(layerList, &QListWidget::currentRowChanged, this, [this](int row) {
    // Also fires when the list is rebuilt or its selection set in code, and with row -1 when the
    // selection is cleared.
    if (updating || row < 0) return;
    const int index = rowLayer(row);
    // The placeholder row of an empty title names no layer.
    if (index < 0) return;
    // Does the work of selectLayer except for setting the list row, which the click has already
    // done.
    if (index != state.selected) {
      state.selected = index;
      history.selectionChanged();
      buildProps();
    }
    updateStatus();
    canvas->update();
  });
  QObject::connect(layerList, &QListWidget::itemChanged, this, [this](QListWidgetItem* item) {
    // The signal reports text and flag changes as well; the flag filters out those of
    // rebuildLayerList, which leaves the operator's click on a check box.
    if (updating) return;
    const int index = rowLayer(layerList->row(item));
    const bool visible = item->checkState() == Qt::Checked;
    // The patch rebuilds the list that is emitting the signal.
    QTimer::singleShot(0, this, [this, index, visible] { applyLayerPatch(index, {{"visible", visible}}); });
  });
}

// Makes the rows match the layers, names and check boxes included, then restores the selected row.
// Adding and removing rows can move the current row, so selection signals are muted throughout.
void TitleDesigner::rebuildLayerList() {
  updating = true;
  const json& layers = titledesign::layersOf(state.doc);
  const int n = int(layers.size());
  // An empty title still gets one row, which holds the hint text.
  const int rows = std::max(n, 1);
  // Rows are updated in place: after most commands only a few differ.
  while (layerList->count() > rows) delete layerList->takeItem(layerList->count() - 1);
  while (layerList->count() < rows) layerList->addItem(new QListWidgetItem);
  // A row's layer is its distance from the bottom row (rowLayer), so rows
  // that only moved need no update.
  const auto set = [](QListWidgetItem* item, const QString& text, Qt::ItemFlags flags,
                      std::optional<Qt::CheckState> check) {
    if (item->text() != text) item->setText(text);
    if (item->flags() != flags) item->setFlags(flags);
    if (check && item->checkState() != *check) item->setCheckState(*check);
    // An unset check state removes the box altogether. The hint row needs this when it reuses an
    // item that showed a layer before.
    if (!check && item->data(Qt::CheckStateRole).isValid()) item->setData(Qt::CheckStateRole, QVariant());
  };
  if (n == 0) set(layerList->item(0), "No layers. Use the + buttons to add layers.", Qt::NoItemFlags, {});
  // Topmost first: the last layer is drawn on top.
  for (int row = 0; row < n; ++row) {
    // With three layers, row 0 shows layer 2 and row 2 shows layer 0, the same mapping as
    // rowLayer.
    const int i = n - 1 - row;
    const json& layer = layers[i];
    set(layerList->item(row),
        QString::fromStdString(titles::jsonString(layer, "name", "")) + "    (" +
            QString::fromStdString(titledesign::typeLabel(titles::jsonString(layer, "type", "text"))) + ")",
        Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemIsUserCheckable,
        titles::jsonFlag(layer, "visible", true) ? Qt::Checked : Qt::Unchecked);
  }
  updating = false;
  syncListSelection();
}

void TitleDesigner::syncListSelection() {
  updating = true;
  if (hasSelection()) {
    // The inverse of rowLayer: with four layers, selected layer 3 is row 0.
    layerList->setCurrentRow(layerCount() - 1 - state.selected);
  } else {
    layerList->setCurrentRow(-1);
    layerList->clearSelection();
  }
  // Cleared before refreshHeader, which sets and clears the same flag itself.
  updating = false;
  refreshHeader();
}

// Shows the selected layer in the property panel, or the placeholder when there is none. A new
// panel is built when the type differs or when either side has no layer.
void TitleDesigner::buildProps() {
  // A panel of the same layer type takes the layer's values in place: the
  // same editors, built once.
  if (panel && panel->refill(state.doc, state.selected)) {
    refreshHeader();
    return;
  }
  auto* next = new PropertyPanel(state.doc, state.selected);
  next->onPatch = [this](int index, const json& patch) { applyLayerPatch(index, patch); };
  next->onRename = [this](int index, const QString& typed) { renameLayer(index, typed); };
  if (QWidget* old = propsArea->takeWidget()) {
    // Hidden first, because its name field reports nothing once invisible, so losing the focus
    // cannot rename a layer. Deletion is deferred since this can run inside a signal of one of the
    // old panel's own editors.
    old->hide();
    old->deleteLater();
  }
  propsArea->setWidget(next);
  panel = next;
  refreshHeader();
}

// Brings the panel up to date after a patch without rebuilding it, so the editor in use keeps its
// focus and cursor. The placeholder has no xSpin and is skipped.
void TitleDesigner::syncEditors() {
  if (!hasSelection() || !panel || !panel->xSpin) return;
  panel->sync(titledesign::layersOf(state.doc)[state.selected]);
  updateStatus();
}

// The entry for canvas drags, property edits, nudges and visibility changes. The patch is merged
// key by key: {"x": 40} sets x and leaves the other keys of the layer as they are.
void TitleDesigner::applyLayerPatch(int index, const json& patch) {
  // A visibility change arrives through a timer, by which time the index may no longer exist.
  if (index < 0 || index >= layerCount() || !patch.is_object()) return;
  // These two keys show in the layer list, so they need it rebuilt. They are also committed on
  // both sides, which keeps them from joining a drag or typing that is still pending.
  const bool structural = patch.contains("visible") || patch.contains("name");
  if (structural) history.commitEdit();
  json& layer = titledesign::layersOf(state.doc)[index];
  for (const auto& [key, value] : patch.items()) layer[key] = value;
  changed(structural);
  // Syncing a layer other than the selected one would put its values into the wrong editors.
  if (index == state.selected) syncEditors();
  if (structural) history.commitEdit();
}

// Names go through here instead of a patch, because they have to be unique: the name stored may
// differ from the one typed.
void TitleDesigner::renameLayer(int index, const QString& typed) {
  if (index < 0 || index >= layerCount()) return;
  json& layer = titledesign::layersOf(state.doc)[index];
  const std::string current = titles::jsonString(layer, "name", "");
  std::string wanted = typed.trimmed().toStdString();
  // A blank entry means keeping the present name.
  if (wanted.empty()) wanted = current;
  const std::string name = titledesign::uniqueName(state.doc, wanted, index);
  if (name == current) {
    // A name typed away to blanks is kept: the field shows it again.
    if (panel && panel->layerNameEdit && index == state.selected &&
        panel->layerNameEdit->text().toStdString() != current)
      panel->layerNameEdit->setText(QString::fromStdString(current));
    syncEditors();
    return;
  }
  // Closes an edit still pending before the name changes, so the rename becomes an undo step of
  // its own.
  history.commitEdit();
  layer["name"] = name;
  changed(true);
  // sync does not touch the name field or the "field" text, so the panel is filled again to show
  // the final name in both.
  buildProps();
  history.commitEdit();
}

void TitleDesigner::updateStatus() {
  const double w = titles::jsonNumber(state.doc, "width", 1920), h = titles::jsonNumber(state.doc, "height", 1080);
  const auto number = [](double v) { return QString::number(v, 'g', 6); };
  // Three common sizes go by a name; another one is written out, such as "1080x1920".
  sizeLabel->setText(w == 1920 && h == 1080   ? "HD1080"
                     : w == 1280 && h == 720  ? "HD720"
                     : w == 3840 && h == 2160 ? "UHD2160"
                                              : number(w) + "x" + number(h));
  cursorLabel->setText(cursorText.isEmpty() ? "X: -  Y: -" : cursorText);
  if (hasSelection()) {
    const json& l = titledesign::layersOf(state.doc)[state.selected];
    // Rounded for display alone: a layer at 10.6 reads 11 here and keeps its fraction.
    const auto at = [&](const char* key) { return number(std::round(titles::jsonNumber(l, key, 0))); };
    // The values go in through one arg call, so a layer name containing "%2" is not mistaken for a
    // placeholder.
    layerLabel->setText(QString("%1: %2, %3 · %4 x %5")
                            .arg(QString::fromStdString(titles::jsonString(l, "name", "")), at("x"), at("y"),
                                 at("w"), at("h")));
  } else {
    layerLabel->clear();
  }
  // A scale of 0.464 is shown as 46 percent.
  zoomLabel->setText(QString("Zoom %1%").arg(std::lround(canvas->scale() * 100)));
}

// Writes the title bar, the document fields and the state of the layer buttons from the document,
// then the status bar. It is cheap to repeat and safe to call from other refreshes once they have
// cleared `updating`.
void TitleDesigner::refreshHeader() {
  updating = true;
  const double w = titles::jsonNumber(state.doc, "width", 1920), h = titles::jsonNumber(state.doc, "height", 1080);
  const QString name = QString::fromStdString(titles::jsonString(state.doc, "name", "Untitled"));
  setWindowTitle(QString("Brivane Title Designer - %1%2%3")
                     .arg(name, path.isEmpty() ? QString() : " (" + QFileInfo(path).fileName() + ")",
                          state.dirty ? " *" : ""));
  // Left alone while someone is typing a name in it.
  if (!nameEdit->hasFocus()) nameEdit->setText(name);
  const QString size = QString("%1x%2").arg(w).arg(h);
  // A size outside the list, such as 800x600, is added when first met and found again afterwards.
  if (sizeCombo->findText(size, Qt::MatchExactly | Qt::MatchCaseSensitive) < 0) sizeCombo->addItem(size);
  sizeCombo->setCurrentText(size);
  const std::string bg = titles::jsonString(state.doc, "background", "");
  backgroundCheck->setChecked(!bg.empty());
  backgroundSwatch->setVisible(!bg.empty());
  // The swatch is hidden without a background but still gets a colour, black being the fallback.
  backgroundSwatch->setColour(titles::parseColour(bg, Qt::black));
  const int n = layerCount();
  const bool sel = hasSelection();
  deleteButton->setEnabled(sel);
  duplicateButton->setEnabled(sel);
  // Same limits as in the Edit menu: the topmost layer cannot go forward, nor the bottom one
  // backward.
  forwardButton->setEnabled(sel && state.selected < n - 1);
  backwardButton->setEnabled(sel && state.selected > 0);
  updating = false;
  updateStatus();
}

// Holds the one designer window. The QPointer turns null by itself when the window is destroyed,
// so the next request builds a new one.
QPointer<TitleDesigner>& openDesigner() {
  static QPointer<TitleDesigner> window;
  return window;
}

}  // namespace

Window* showTitleDesigner(InputList& inputs, const QString& path) {
  QPointer<TitleDesigner>& window = openDesigner();
  if (window) {
    // An existing designer is brought to the front, so there is at most one at a time.
    window->show();
    window->raise();
    window->activateWindow();
    return window;
  }
  auto* designer = new TitleDesigner(inputs);
  designer->hideFooter();
  designer->setMinimumSize(900, 560);
  // The sample is what shows when no path is given, and what remains when the file cannot be
  // opened.
  designer->state.doc = titledesign::sampleDocument();
  designer->state.selected = 0;
  // openFile sets the canvas's folder and afterReplace fills the views, so the widgets must be
  // there before either.
  designer->build();
  if (!path.isEmpty()) designer->openFile(path);
  // Runs once for the sample and the opened file alike, and makes that document the starting point
  // of the history.
  designer->afterReplace();
  // About 30 repaints a second, skipped while the canvas is not visible.
  designer->repaintTimer.setInterval(33);
  QObject::connect(&designer->repaintTimer, &QTimer::timeout, designer, [designer] {
    if (designer->canvas->isVisible()) designer->canvas->update();
  });
  designer->repaintTimer.start();
  // Installed after build, because keyAction uses the canvas and the layer list without testing
  // them for null.
  qApp->installEventFilter(designer);
  // The canvas starts with the focus, so the arrow keys and Delete act on the selected layer at
  // once.
  designer->canvas->setFocus(Qt::OtherFocusReason);
  window = designer;
  designer->show();
  designer->raise();
  return designer;
}

Window* openTitleDesignerWindow(InputList& inputs, const QString& path) {
  return showTitleDesigner(inputs, path);
}

// Null while no designer exists.
Window* titleDesignerWindow() { return openDesigner().data(); }

}  // namespace brv
