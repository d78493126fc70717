/*
 * Builds one tool window per input, in which a canvas lies over the live picture and a toolbar
 * edits the same layer list in the store. Toolbar edits go through applyToSelected, which writes a
 * changed copy with Canvas::apply and then commits an undo step; the canvas reports its own
 * finished edits through onCommit. The way back runs from the store's changed signal and the
 * canvas's onChanged into syncToolbar, which refills the controls while a flag keeps them from
 * writing again. The undo history lives in a Shared record that the lambdas keep alive together.
 * Locks are stored in the preset and take no part in undo.
 */
#include "ui/inputselect/layer_designer.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QKeyEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>
#include <cmath>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>

#include "app/module_ext.h"
#include "app/store.h"
#include "engine/view_kind.h"
#include "state/production_state.h"
#include "ui/inputselect/layer_canvas.h"
#include "ui/inputselect/layer_geometry.h"
#include "ui/kit/button.h"
#include "ui/kit/modal.h"
#include "ui/kit/window.h"
#include "ui/main_window.h"
#include "ui/monitors/monitor_view.h"

namespace brv {

namespace {

// Maps an input key to its window. Entries are not erased: a QPointer turns null when its window
// is destroyed, so a reader must test the pointer as well as the key.
std::map<std::string, QPointer<QWidget>>& openDesigners() {
  static std::map<std::string, QPointer<QWidget>> designers;
  return designers;
}

// Gives the picture and the canvas the whole area on every resize.
class Fit : public QObject {
 public:
  // The filter is a child of the area it watches and so is deleted with it.
  Fit(QWidget* area, QWidget* view, QWidget* canvas) : QObject(area), view_(view), canvas_(canvas) {}
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Resize) {
      // The cast holds because the filter is installed on the area widget only. Both children use
      // the area's own coordinates, so its rect fits them unchanged.
      const QRect r = static_cast<QWidget*>(watched)->rect();
      view_->setGeometry(r);
      canvas_->setGeometry(r);
    }
    // The event is passed on, so the area still handles its own resize.
    return false;
  }

 private:
  QWidget* view_;
  QWidget* canvas_;
};

// Runs the window's undo and redo for the standard keys that reach it
// unhandled (text fields keep their own undo).
class UndoKeys : public QObject {
 public:
  UndoKeys(QObject* parent, std::function<void()> undo, std::function<void()> redo)
      : QObject(parent), undo_(std::move(undo)), redo_(std::move(redo)) {}
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::KeyPress) return false;
    auto* key = static_cast<QKeyEvent*>(event);
    // Enter in a pixel box applies its value; it does not close the window.
    if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
      // The walk upwards from the focus widget finds the spin box even when the focus sits on a
      // child of it. Returning true ends the key press here; with the focus elsewhere, Enter goes
      // on to the window.
      for (QWidget* w = static_cast<QWidget*>(watched)->focusWidget(); w; w = w->parentWidget())
        if (qobject_cast<QAbstractSpinBox*>(w)) return true;
      return false;
    }
    if (key->matches(QKeySequence::Undo)) {
      undo_();
      return true;
    }
    if (key->matches(QKeySequence::Redo)) {
      redo_();
      return true;
    }
    return false;
  }

 private:
  std::function<void()> undo_, redo_;
};

// State that the window's lambdas share through one shared_ptr. Both stacks hold complete layer
// lists. `committed` is the list as of the last finished edit, undo or redo, and is what the next
// commit pushes as the state to return to. While `syncing` is set, value signals come from
// syncToolbar and not from the user.
struct Shared {
  std::vector<std::vector<LayerState>> undoStack, redoStack;
  std::vector<LayerState> committed;
  bool syncing = false;
  QColor borderColour = Qt::white;
};

QSpinBox* pixelBox(int min, int max) {
  auto* box = new QSpinBox;
  box->setRange(min, max);
  box->setSuffix(" px");
  box->setFixedWidth(84);
  // Without this, typing 1280 would emit 1, 12, 128 and 1280, and each would be written to the
  // layer as an undo step of its own.
  box->setKeyboardTracking(false);
  return box;
}

}  // namespace

// Returns a reference to the stored factory, so assigning to the result replaces it for windows
// opened later. A replacement must create its widget with the given parent, because the picture is
// placed in the canvas area's coordinates.
std::function<QWidget*(Engine&, const std::string&, QWidget*)>& designerPictureView() {
  static std::function<QWidget*(Engine&, const std::string&, QWidget*)> factory =
      [](Engine& engine, const std::string& key, QWidget* parent) -> QWidget* {
    ViewKind kind;
    kind.kind = ViewKind::kInput;
    kind.key = key;
    kind.index = 1;
    return new MonitorView(engine, kind, 1, parent);
  };
  return factory;
}

// Gives an empty list when the blob is no object, has no entry for the key, or the entry is no
// array. The list holds indices, not flags: `true` stands for index 1 and `false` for index 0.
// Indices are not checked against the input's layers.
std::vector<int> readLayerLocks(const std::string& key) {
  std::vector<int> out;
  const nlohmann::json blob = presetExt("layerLocks");
  // The key must be tested first, since reading a missing key from a const json object is
  // undefined.
  if (!blob.is_object() || !blob.contains(key) || !blob[key].is_array()) return out;
  for (const auto& v : blob[key]) {
    if (v.is_boolean())
      out.push_back(v.get<bool>() ? 1 : 0);
    else if (v.is_number_integer())
      out.push_back(static_cast<int>(v.get<long long>()));
    else if (v.is_number_float() && std::isfinite(v.get<double>()) && std::abs(v.get<double>()) < 1e9)
      out.push_back(static_cast<int>(std::trunc(v.get<double>())));
  }
  return out;
}

// Null covers both a key that was never opened and a window that has since been destroyed.
QWidget* designerWindow(const std::string& key) {
  const auto it = openDesigners().find(key);
  return it == openDesigners().end() ? nullptr : it->second.data();
}

void closeDesigners() {
  for (auto& [key, window] : openDesigners())
    if (window) window->close();
}

void openDesignerForPreview(Engine& engine) {
  const ProductionState& p = Store::get().production;
  // Counts a layer that has an input even when it is disabled; the starting selection in
  // openDesigner also asks for `enabled`.
  const auto hasLayer = [](const InputState& in) {
    for (const LayerState& l : in.layers)
      if (l.input) return true;
    return false;
  };
  if (p.preview)
    if (const InputState* in = std::as_const(Store::get()).input(*p.preview); in && hasLayer(*in))
      return openDesigner(engine, in->key);
  for (const InputState& in : std::as_const(p.inputs))
    if (hasLayer(in)) return openDesigner(engine, in.key);
  // Reached when no input has a filled layer; the preview's designer then opens without a
  // selection.
  if (p.preview) openDesigner(engine, *p.preview);
}

void openDesigner(Engine& engine, const std::string& keyRef) {
  // Callers pass references into the store's own records, so the key is copied before anything
  // else runs.
  const std::string key = keyRef;
  const InputState* input = std::as_const(Store::get()).input(key);
  if (!input) return;
  // One window per input: a second one would keep its own undo history over the same layers.
  if (QWidget* open = designerWindow(key)) {
    open->raise();
    open->activateWindow();
    return;
  }
  auto* window = new Window("Layer Designer - " + QString::fromStdString(input->title), 1100, 760,
                            MainWindow::instance(), true);
  window->setSizeGripEnabled(true);
  // Also replaces the null pointer that an earlier, destroyed window left under this key.
  openDesigners()[key] = window;

  auto* toolbar = new QHBoxLayout;
  toolbar->setSpacing(6);
  auto* modeBox = new QComboBox;
  modeBox->addItems({"Move", "Crop", "Border"});
  toolbar->addWidget(new QLabel("Mode"));
  toolbar->addWidget(modeBox);
  toolbar->addSpacing(8);
  // The pixel boxes and the border group share the toolbar; syncToolbar shows one or the other by
  // mode.
  auto* geometry = new QWidget;
  auto* geoRow = new QHBoxLayout(geometry);
  geoRow->setContentsMargins(0, 0, 0, 0);
  geoRow->setSpacing(4);
  QSpinBox* xBox = pixelBox(-20000, 20000);
  QSpinBox* yBox = pixelBox(-20000, 20000);
  // Width and height start at 1, so a layer cannot be typed down to nothing.
  QSpinBox* wBox = pixelBox(1, 40000);
  QSpinBox* hBox = pixelBox(1, 40000);
  const std::pair<const char*, QSpinBox*> geoBoxes[] = {{"X", xBox}, {"Y", yBox}, {"W", wBox}, {"H", hBox}};
  for (const auto& [label, box] : geoBoxes) {
    box->setObjectName(QString("layer%1").arg(label));
    geoRow->addWidget(new QLabel(label));
    geoRow->addWidget(box);
  }
  auto* borderGroup = new QWidget;
  auto* borderRow = new QHBoxLayout(borderGroup);
  borderRow->setContentsMargins(0, 0, 0, 0);
  borderRow->setSpacing(4);
  auto* borderCheck = new QCheckBox("Border");
  QSpinBox* thickness = pixelBox(0, 100);
  QSpinBox* radius = pixelBox(0, 500);
  auto* colourButton = new QPushButton;
  colourButton->setFixedWidth(40);
  borderRow->addWidget(borderCheck);
  borderRow->addWidget(new QLabel("Thickness"));
  borderRow->addWidget(thickness);
  borderRow->addWidget(new QLabel("Radius"));
  borderRow->addWidget(radius);
  borderRow->addWidget(colourButton);
  toolbar->addWidget(geometry);
  toolbar->addWidget(borderGroup);
  toolbar->addStretch(1);
  auto* snapCheck = new QCheckBox("Snap");
  snapCheck->setChecked(true);
  auto* rotate = new Btn("Rotate 90");
  auto* lock = new Btn("Lock");
  auto* undo = new Btn("Undo");
  auto* redo = new Btn("Redo");
  // The casts give the braced list one element type, which the loop needs to deduce it.
  for (QWidget* w : {static_cast<QWidget*>(snapCheck), static_cast<QWidget*>(rotate),
                     static_cast<QWidget*>(lock), static_cast<QWidget*>(undo),
                     static_cast<QWidget*>(redo)})
    toolbar->addWidget(w);
  window->bodyLayout->addLayout(toolbar);

  auto* area = new QWidget;
  area->setMinimumSize(640, 360);
  // The picture must be created before the canvas: later siblings lie on top, and the canvas has
  // to draw over the picture and receive the mouse.
  QWidget* view = designerPictureView()(engine, key, area);
  auto* canvas = new layers::Canvas(key, area);
  area->installEventFilter(new Fit(area, view, canvas));
  window->bodyLayout->addWidget(area, 1);
  auto* hint = new QLabel(
      "Click a layer to select it (Ctrl / ⌘ + click adds to the selection). Drag to move, drag a "
      "corner to resize (Shift = free). Crop mode: drag the corners, Alt + drag moves the picture "
      "inside the crop. Arrow keys nudge (Shift ×10).");
  hint->setWordWrap(true);
  hint->setStyleSheet("color:#AEB4BA;");
  window->bodyLayout->addWidget(hint);
  QObject::connect(window->addFooterButton("Close", true), &QPushButton::clicked, window, &QWidget::close);

  for (int i : readLayerLocks(key)) canvas->locked.insert(i);
  auto shared = std::make_shared<Shared>();
  // Seeded with the present layers, so that the first commit pushes the state before the first
  // edit.
  shared->committed = input->layers;

  // Looks the input up afresh on each call instead of keeping a pointer, as the input may be gone
  // by then; null means that it is.
  const auto currentLayers = [key]() -> const std::vector<LayerState>* {
    const InputState* in = std::as_const(Store::get()).input(key);
    return in ? &in->layers : nullptr;
  };
  // Refills the toolbar from the store and the canvas's selection, and closes the window when the
  // input no longer exists. It runs after selection changes, edits, undo, redo and outside changes
  // to the store.
  const auto syncToolbar = [=]() {
    const auto* list = currentLayers();
    if (!list) {
      window->close();
      return;
    }
    // setValue and setChecked below emit the same signals as the user's input. Without the flag,
    // merely selecting a layer would write rounded values back and add an undo step.
    shared->syncing = true;
    const bool borderMode = canvas->mode == "Border";
    geometry->setVisible(!borderMode);
    borderGroup->setVisible(borderMode);
    // -1 stands for none or several selected. The index is then checked against the list, which
    // may have become shorter since the selection was made.
    const int single = canvas->selection.size() == 1 ? *canvas->selection.begin() : -1;
    const bool valid = single >= 0 && single < static_cast<int>(list->size());
    const bool rotated = valid && layers::isRotated((*list)[single]);
    for (QSpinBox* box : {xBox, yBox, wBox, hBox}) {
      box->setEnabled(canvas->selection.size() == 1 && !rotated);
      box->setToolTip(rotated ? "The layer is rotated: drag it on the canvas or reset the rotation "
                                "to type a position"
                              : QString());
    }
    const bool any = !canvas->selection.empty();
    for (QWidget* w : {static_cast<QWidget*>(borderCheck), static_cast<QWidget*>(thickness),
                       static_cast<QWidget*>(radius), static_cast<QWidget*>(colourButton),
                       static_cast<QWidget*>(rotate), static_cast<QWidget*>(lock)})
      w->setEnabled(any);
    undo->setEnabled(!shared->undoStack.empty());
    redo->setEnabled(!shared->redoStack.empty());
    // With several layers selected the fields keep their earlier values, but a border edit still
    // reaches every selected layer.
    if (valid) {
      const LayerState& l = (*list)[single];
      const QRectF box = layers::boundingBox(layers::layerQuad(l, layers::outputFrameSize()));
      const std::pair<QSpinBox*, double> values[] = {
          {xBox, box.left()}, {yBox, box.top()}, {wBox, box.width()}, {hBox, box.height()}};
      // A box with the focus is left alone, so that a refresh does not replace a number being
      // typed. Values are shown rounded: 639.6 appears as 640.
      for (const auto& [spin, value] : values)
        if (!spin->hasFocus()) spin->setValue(static_cast<int>(std::lround(value)));
      // There is no separate border flag; a thickness above 0 is what counts as having a border.
      borderCheck->setChecked(l.border.thickness > 0);
      if (!thickness->hasFocus()) thickness->setValue(static_cast<int>(l.border.thickness));
      if (!radius->hasFocus()) radius->setValue(static_cast<int>(l.border.radius));
      shared->borderColour = QColor(QString::fromStdString(l.border.colour));
      lock->setOn(canvas->locked.count(single) != 0);
    }
    colourButton->setStyleSheet(QString("background:%1;border:1px solid #3E4854;min-height:18px;")
                                    .arg(shared->borderColour.name()));
    shared->syncing = false;
  };
  // Called once the edit is in the store. With A committed and B now in the store, A goes onto the
  // undo stack and B becomes the committed list. A new edit also ends the redo branch.
  const auto commit = [=]() {
    const auto* list = currentLayers();
    if (!list) return;
    Store::get().update([](ProductionState&) {}, true);
    shared->undoStack.push_back(shared->committed);
    shared->redoStack.clear();
    shared->committed = *list;
    // The 101st step pushes out the oldest.
    if (shared->undoStack.size() > 100) shared->undoStack.erase(shared->undoStack.begin());
  };
  canvas->onCommit = commit;
  canvas->onChanged = syncToolbar;

  // One call makes one undo step, however many layers are selected. `fromValue` marks edits from
  // value signals, which are dropped during a sync; button clicks pass false because syncToolbar
  // causes none.
  const auto applyToSelected = [=](const std::function<void(LayerState&)>& edit, bool fromValue) {
    if (fromValue && shared->syncing) return;
    const auto* list = currentLayers();
    if (!list) return;
    std::vector<LayerState> copy = *list;
    for (int i : canvas->selection)
      if (i >= 0 && i < static_cast<int>(copy.size())) edit(copy[i]);
    canvas->apply(copy, true);
    commit();
  };
  QObject::connect(modeBox, &QComboBox::currentTextChanged, canvas, [=](const QString& text) {
    canvas->mode = text;
    syncToolbar();
    canvas->update();
  });
  for (QSpinBox* box : {xBox, yBox, wBox, hBox})
    QObject::connect(box, &QSpinBox::valueChanged, canvas, [=] {
      if (shared->syncing || canvas->selection.size() != 1) return;
      applyToSelected(
          [=](LayerState& l) {
            if (layers::isRotated(l)) return;
            // All four boxes are read, so a change of X also writes the shown whole-pixel Y, W and
            // H.
            layers::fitLayerToRect(l, QRectF(xBox->value(), yBox->value(), wBox->value(), hBox->value()),
                                   layers::outputFrameSize(), false);
          },
          true);
    });
  QObject::connect(borderCheck, &QCheckBox::toggled, canvas, [=](bool on) {
    // At least 2 makes the border visible at once: a thickness box at 0 gives 2, one at 6 gives 6.
    // Off stores 0.
    applyToSelected([=](LayerState& l) { l.border.thickness = on ? std::max(thickness->value(), 2) : 0; }, true);
  });
  QObject::connect(thickness, &QSpinBox::valueChanged, canvas, [=](int v) {
    applyToSelected([v](LayerState& l) { l.border.thickness = v; }, true);
  });
  QObject::connect(radius, &QSpinBox::valueChanged, canvas, [=](int v) {
    applyToSelected([v](LayerState& l) { l.border.radius = v; }, true);
  });
  QObject::connect(colourButton, &QPushButton::clicked, canvas, [=] {
    const QColor chosen = chooseColour(window, shared->borderColour, "Border Colour");
    // An invalid colour means that nothing was chosen, so no undo step is made.
    if (!chosen.isValid()) return;
    const std::string name = chosen.name().toUpper().toStdString();
    applyToSelected([name](LayerState& l) { l.border.colour = name; }, false);
  });
  QObject::connect(snapCheck, &QCheckBox::toggled, canvas, [canvas](bool on) { canvas->snap = on; });
  QObject::connect(rotate, &QPushButton::clicked, canvas, [=] {
    // Each selected layer turns from its own angle; 270 goes to 0 rather than 360.
    applyToSelected([](LayerState& l) { l.position.rotate = std::fmod(l.position.rotate + 90, 360.0); },
                    false);
  });
  QObject::connect(lock, &QPushButton::clicked, canvas, [=] {
    // A mixed selection is locked as a whole; only when all are locked does the click unlock. With
    // 0 and 2 selected and 2 locked, the first click locks both and the next frees both.
    bool all = true;
    for (int i : canvas->selection) all = all && canvas->locked.count(i);
    for (int i : canvas->selection)
      if (all)
        canvas->locked.erase(i);
      else
        canvas->locked.insert(i);
    // Read again before writing, so that the entries of other inputs stay in the blob.
    nlohmann::json blob = presetExt("layerLocks");
    if (!blob.is_object()) blob = nlohmann::json::object();
    blob[key] = nlohmann::json(std::vector<int>(canvas->locked.begin(), canvas->locked.end()));
    setPresetExt("layerLocks", blob, true);
    syncToolbar();
    canvas->update();
  });
  QObject::connect(undo, &QPushButton::clicked, canvas, [=] {
    const auto* list = currentLayers();
    if (shared->undoStack.empty() || !list) return;
    // The redo step takes the list from the store, before apply replaces it. commit must not be
    // called here, as it would clear the redo stack; `committed` is set directly so that the next
    // edit pushes the restored state.
    shared->redoStack.push_back(*list);
    shared->committed = shared->undoStack.back();
    shared->undoStack.pop_back();
    canvas->apply(shared->committed, true);
    syncToolbar();
  });
  QObject::connect(redo, &QPushButton::clicked, canvas, [=] {
    const auto* list = currentLayers();
    if (shared->redoStack.empty() || !list) return;
    // Mirrors undo: the present list goes back onto the undo stack, and the remaining redo steps
    // stay usable.
    shared->undoStack.push_back(*list);
    shared->committed = shared->redoStack.back();
    shared->redoStack.pop_back();
    canvas->apply(shared->committed, true);
    syncToolbar();
  });
  // click() does nothing on a disabled button, so the keys follow the same limits as the buttons.
  window->installEventFilter(new UndoKeys(window, [undo] { undo->click(); }, [redo] { redo->click(); }));
  // The canvas is the connection's context, so the link ends with it and the lambda does not run
  // on destroyed widgets.
  QObject::connect(&Store::get(), &Store::changed, canvas, [=](const StoreChange& change) {
    if (change.runTimeOnly()) return;
    canvas->update();
    syncToolbar();
  });

  // Starts with the first layer that is shown; if there is none, the selection stays empty and
  // syncToolbar disables the layer controls.
  for (int i = 0; i < static_cast<int>(input->layers.size()); ++i)
    if (input->layers[i].input && input->layers[i].enabled) {
      canvas->selection = {i};
      break;
    }
  syncToolbar();
  window->show();
}

}  // namespace brv
