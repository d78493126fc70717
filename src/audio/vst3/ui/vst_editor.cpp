/*
 * Opens a window for a plug-in's parameters: its own X11 view where that can be attached,
 * otherwise a form of Qt controls built from the parameter list. openEditorWindow tries an
 * EditorWindow first and falls back to GenericEditor. The native path hands the view a PlugFrame,
 * a hand-built interface object whose function tables lead the view's calls for resizing, timers
 * and file descriptors back into Qt. The generic path polls the plug-in and writes edits back.
 * Both windows delete themselves when closed and run their onClosed callback at most once.
 */
#include "audio/vst3/ui/vst_editor.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFormLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QSlider>
#include <QSocketNotifier>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>
#include <cmath>
#include <map>
#include <memory>

#include "app/store.h"
#include "audio/vst3/vst3_abi.h"
#include "audio/vst3/vst_plugin.h"
#include "state/production_state.h"

namespace brv::vst {

namespace {

class EditorWindow;

// The host side of a view: its frame (resize requests) and the run loop
// through which it asks for timers and file-descriptor callbacks.
struct PlugFrame {
  PlugFrame(const void* frame, const void* loop) : frameTable(frame), loopTable(loop) {}
  // The address of each of these two members is the interface pointer given to the view, which
  // expects a table pointer there. frameTable has to stay first and loopTable directly after it,
  // as fromFrame and fromLoop compute the object from these positions.
  const void* frameTable;
  const void* loopTable;
  std::atomic<uint32_t> refs{1};
  EditorWindow* window = nullptr;
  std::map<void*, std::unique_ptr<QTimer>> timers;
  std::map<void*, std::unique_ptr<QSocketNotifier>> notifiers;

  static PlugFrame* fromFrame(void* self) { return static_cast<PlugFrame*>(self); }
  static PlugFrame* fromLoop(void* self) {
    // Steps back one pointer: with 8-byte pointers loopTable sits at offset 8, and 8 - 8 is the
    // start of the object.
    return reinterpret_cast<PlugFrame*>(static_cast<const void**>(self) - 1);
  }
  void unref() {
    if (refs.fetch_sub(1) == 1) delete this;
  }
};

struct FrameTable : v3_funknown {
  v3_plugin_frame frame;
};
struct LoopTable : v3_funknown {
  v3_run_loop loop;
};

// Both interfaces answer through here and share one count, so holding the run loop alone keeps the
// whole frame alive. The base interface resolves to the frame's address from either side, which
// gives the object a single identity.
v3_result frameQuery(PlugFrame* f, const v3_tuid iid, void** obj) {
  if (!obj) return V3_INVALID_ARG;
  if (v3_tuid_match(iid, v3_funknown_iid) || v3_tuid_match(iid, v3_plugin_frame_iid)) {
    f->refs.fetch_add(1);
    *obj = &f->frameTable;
    return V3_OK;
  }
  if (v3_tuid_match(iid, v3_run_loop_iid)) {
    f->refs.fetch_add(1);
    *obj = &f->loopTable;
    return V3_OK;
  }
  *obj = nullptr;
  return V3_NO_INTERFACE;
}

uint32_t frameUnref(PlugFrame* f) {
  const uint32_t left = f->refs.fetch_sub(1) - 1;
  if (left == 0) delete f;
  return left;
}

v3_result V3_API resizeView(void* self, v3_plugin_view** view, v3_view_rect* rect);

v3_result V3_API fQuery(void* self, const v3_tuid iid, void** obj) { return frameQuery(PlugFrame::fromFrame(self), iid, obj); }
uint32_t V3_API fRef(void* self) { return PlugFrame::fromFrame(self)->refs.fetch_add(1) + 1; }
uint32_t V3_API fUnref(void* self) { return frameUnref(PlugFrame::fromFrame(self)); }
v3_result V3_API lQuery(void* self, const v3_tuid iid, void** obj) { return frameQuery(PlugFrame::fromLoop(self), iid, obj); }
uint32_t V3_API lRef(void* self) { return PlugFrame::fromLoop(self)->refs.fetch_add(1) + 1; }
uint32_t V3_API lUnref(void* self) { return frameUnref(PlugFrame::fromLoop(self)); }

v3_result V3_API registerHandler(void* self, v3_event_handler** handler, int fd) {
  if (!handler) return V3_INVALID_ARG;
  PlugFrame* f = PlugFrame::fromLoop(self);
  auto notifier = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
  QObject::connect(notifier.get(), &QSocketNotifier::activated, [handler, fd] {
    (*reinterpret_cast<v3_event_handler_cpp**>(handler))->handler.on_fd_is_set(handler, fd);
  });
  f->notifiers[handler] = std::move(notifier);
  return V3_OK;
}
v3_result V3_API unregisterHandler(void* self, v3_event_handler** handler) {
  PlugFrame::fromLoop(self)->notifiers.erase(handler);
  return V3_OK;
}
v3_result V3_API registerTimer(void* self, v3_timer_handler** handler, uint64_t ms) {
  if (!handler) return V3_INVALID_ARG;
  PlugFrame* f = PlugFrame::fromLoop(self);
  auto timer = std::make_unique<QTimer>();
  // Clamped before the cast to int: 0 becomes 1 ms and larger requests stop at 60000.
  timer->setInterval(static_cast<int>(std::clamp<uint64_t>(ms, 1, 60000)));
  QObject::connect(timer.get(), &QTimer::timeout, [handler] {
    (*reinterpret_cast<v3_timer_handler_cpp**>(handler))->timer.on_timer(handler);
  });
  timer->start();
  f->timers[handler] = std::move(timer);
  return V3_OK;
}
v3_result V3_API unregisterTimer(void* self, v3_timer_handler** handler) {
  PlugFrame::fromLoop(self)->timers.erase(handler);
  return V3_OK;
}

const FrameTable kFrameTable = [] {
  FrameTable t{};
  t.query_interface = fQuery;
  t.ref = fRef;
  t.unref = fUnref;
  t.frame.resize_view = resizeView;
  return t;
}();
const LoopTable kLoopTable = [] {
  LoopTable t{};
  t.query_interface = lQuery;
  t.ref = lRef;
  t.unref = lUnref;
  t.loop.register_event_handler = registerHandler;
  t.loop.unregister_event_handler = unregisterHandler;
  t.loop.register_timer = registerTimer;
  t.loop.unregister_timer = unregisterTimer;
  return t;
}();

v3_plugin_view_cpp* viewTable(void* view) { return table<v3_plugin_view_cpp>(view); }

// Owns one reference to the view and hosts its X11 window inside container_. The order is
// construction, then attach, then detach on closing or destruction; detach clears the pointers it
// has released, so a second run does nothing.
class EditorWindow : public QWidget {
 public:
  EditorWindow(void* view, const QString& title, std::function<void()> onClosed)
      : QWidget(nullptr, Qt::Window | Qt::WindowTitleHint | Qt::WindowMinimizeButtonHint |
                             Qt::WindowCloseButtonHint),
        view_(view),
        onClosed_(std::move(onClosed)) {
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(title);
    setObjectName("vstEditorWindow");
    container_ = new QWidget(this);
    container_->setObjectName("vstEditorView");
    container_->setAttribute(Qt::WA_NativeWindow);
    container_->setAttribute(Qt::WA_DontCreateNativeAncestors);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(container_);
    viewTable(view_)->ref(view_);
  }
  ~EditorWindow() override { detach(); }

  // Attaches the view as an X11 child of the container; false leaves
  // nothing attached.
  bool attach() {
    if (QGuiApplication::platformName() != QLatin1String("xcb")) return false;
    if (viewTable(view_)->view.is_platform_type_supported(view_, V3_VIEW_PLATFORM_TYPE_X11) != V3_OK)
      return false;
    frame_ = new PlugFrame(&kFrameTable, &kLoopTable);
    frame_->window = this;
    // Set before attached, because the view may ask the frame for its run loop or a size while it
    // attaches.
    viewTable(view_)->view.set_frame(view_, reinterpret_cast<v3_plugin_frame**>(frame_));
    // applySize reads this, so it has to be known before the first size is applied.
    resizable_ = viewTable(view_)->view.can_resize(view_) == V3_TRUE;
    v3_view_rect r{};
    if (viewTable(view_)->view.get_size(view_, &r) == V3_OK) applySize(r);
    const auto id = static_cast<uintptr_t>(container_->winId());
    if (viewTable(view_)->view.attached(view_, reinterpret_cast<void*>(id),
                                        V3_VIEW_PLATFORM_TYPE_X11) == V3_OK) {
      attached_ = true;
      if (viewTable(view_)->view.get_size(view_, &r) == V3_OK) applySize(r);
      return true;
    }
    // Undoes the setup. The view could still hold references to the frame, so its window is
    // cleared before this reference is given up, and later resize requests are turned down.
    viewTable(view_)->view.set_frame(view_, nullptr);
    frame_->window = nullptr;
    frame_->unref();
    frame_ = nullptr;
    return false;
  }

  void applySize(const v3_view_rect& r) {
    const int w = std::max(1, r.right - r.left);
    const int h = std::max(1, r.bottom - r.top);
    // Marks the change as the host's, so that resizeEvent doesn't answer it with another request
    // to the view.
    resizing_ = true;
    if (resizable_) {
      setMinimumSize(0, 0);
      setMaximumSize(16777215, 16777215);
      resize(w, h);
    } else {
      setFixedSize(w, h);
    }
    resizing_ = false;
  }

  v3_result resizeFromView(void* view, v3_view_rect* rect) {
    if (view != view_) return V3_FALSE;
    applySize(*rect);
    viewTable(view_)->view.on_size(view_, rect);
    return V3_OK;
  }

  void dropClosed() { onClosed_ = nullptr; }

 protected:
  void resizeEvent(QResizeEvent* event) override {
    QWidget::resizeEvent(event);
    if (resizing_ || !attached_ || !view_ || !resizable_) return;
    v3_view_rect r{0, 0, container_->width(), container_->height()};
    // The view may correct this copy: for 500 x 400 it might return 500 x 375, the window then
    // shrinks to that and on_size reports 375 as well.
    v3_view_rect asked = r;
    if (viewTable(view_)->view.check_size_constraint(view_, &asked) == V3_OK) {
      if (asked.right - asked.left != r.right || asked.bottom - asked.top != r.bottom)
        applySize(asked);
      r = asked;
    }
    viewTable(view_)->view.on_size(view_, &r);
  }
  void closeEvent(QCloseEvent* event) override {
    detach();
    QWidget::closeEvent(event);
  }

 private:
  // The view is told of its removal and loses the frame before its reference goes. The timers and
  // notifiers are cleared explicitly, since a frame that is still referenced elsewhere would keep
  // them firing into handlers that may be gone.
  void detach() {
    if (view_) {
      if (attached_) viewTable(view_)->view.removed(view_);
      viewTable(view_)->view.set_frame(view_, nullptr);
      unref(view_);
      view_ = nullptr;
    }
    attached_ = false;
    if (frame_) {
      frame_->window = nullptr;
      frame_->timers.clear();
      frame_->notifiers.clear();
      frame_->unref();
      frame_ = nullptr;
    }
    if (onClosed_) {
      // Moved out before the call, so a callback that leads back here finds nothing left to run.
      auto closed = std::move(onClosed_);
      onClosed_ = nullptr;
      closed();
    }
  }

  void* view_ = nullptr;
  PlugFrame* frame_ = nullptr;
  QWidget* container_ = nullptr;
  bool resizable_ = false;
  bool attached_ = false;
  bool resizing_ = false;
  std::function<void()> onClosed_;
};

v3_result V3_API resizeView(void* self, v3_plugin_view** view, v3_view_rect* rect) {
  PlugFrame* f = PlugFrame::fromFrame(self);
  if (!rect || !f->window) return V3_INVALID_ARG;
  return f->window->resizeFromView(view, rect);
}

// One line of the form. Just one of slider, check and combo is set, and steps is filled in only
// for a combo, where refresh needs it to turn a value into an index.
struct ParamRow {
  uint32_t id = 0;
  int32_t steps = 0;
  QSlider* slider = nullptr;
  QCheckBox* check = nullptr;
  QComboBox* combo = nullptr;
  QLabel* value = nullptr;
};

// Edits parameters as normalized values from 0 to 1. The plug-in is held weakly, so an open window
// doesn't keep it alive; the next refresh after it is gone closes the window.
class GenericEditor : public QWidget {
 public:
  GenericEditor(VstPlugin& plugin, const QString& title, std::function<void()> onClosed)
      : QWidget(nullptr, Qt::Window), plugin_(plugin.weak_from_this()), onClosed_(std::move(onClosed)) {
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(title);
    setObjectName("vstGenericEditor");
    auto* outer = new QVBoxLayout(this);
    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    auto* content = new QWidget(scroll);
    auto* form = new QFormLayout(content);
    scroll->setWidget(content);
    outer->addWidget(scroll);
    for (const ParamInfo& p : plugin.parameters()) {
      if (p.hidden) continue;
      ParamRow row;
      row.id = p.id;
      row.value = new QLabel(content);
      row.value->setMinimumWidth(80);
      QWidget* control = nullptr;
      // One step is a switch and a list of 2 to 199 steps a combo box; the rest, including longer
      // lists, get a slider. Steps count the gaps between positions: with 4 steps there are 5
      // entries, and index 3 stands for 0.75.
      if (p.stepCount == 1) {
        row.check = new QCheckBox(content);
        control = row.check;
        connect(row.check, &QCheckBox::toggled, this,
                [this, id = p.id](bool on) { edit(id, on ? 1.0 : 0.0); });
      } else if (p.stepCount >= 2 && p.stepCount <= 199 && p.isList) {
        row.combo = new QComboBox(content);
        row.steps = p.stepCount;
        for (int i = 0; i <= p.stepCount; ++i)
          row.combo->addItem(QString::fromStdString(
              plugin.paramDisplay(p.id, static_cast<double>(i) / p.stepCount)));
        control = row.combo;
        // Connected after filling, since the first item added changes the index from -1 to 0 and
        // would be sent to the plug-in as an edit.
        connect(row.combo, &QComboBox::currentIndexChanged, this,
                [this, id = p.id, steps = p.stepCount](int i) {
                  edit(id, static_cast<double>(i) / steps);
                });
      } else {
        row.slider = new QSlider(Qt::Horizontal, content);
        // Without discrete steps the range is split into 1000 parts, so position 250 means 0.25.
        row.slider->setRange(0, p.stepCount > 1 ? p.stepCount : 1000);
        control = row.slider;
        QSlider* slider = row.slider;
        connect(row.slider, &QSlider::valueChanged, this, [this, id = p.id, slider](int v) {
          edit(id, static_cast<double>(v) / slider->maximum());
        });
      }
      control->setEnabled(!p.readOnly);
      auto* line = new QWidget(content);
      auto* h = new QHBoxLayout(line);
      h->setContentsMargins(0, 0, 0, 0);
      h->addWidget(control, 1);
      h->addWidget(row.value);
      QString label = QString::fromStdString(p.title);
      if (!p.units.empty()) label += " (" + QString::fromStdString(p.units) + ")";
      form->addRow(label, line);
      rows_.push_back(row);
    }
    if (rows_.empty()) form->addRow(new QLabel("This plugin has no parameters.", content));
    const int n = static_cast<int>(rows_.size());
    // 10 rows give 70 + 340 = 410 pixels; from 17 rows on the height stays at 640 and the area
    // scrolls.
    resize(460, n < 3 ? 140 : 70 + std::min(34 * n, 570));
    refresh();
    auto* timer = new QTimer(this);
    timer->setInterval(100);
    connect(timer, &QTimer::timeout, this, [this] { refresh(); });
    timer->start();
  }
  ~GenericEditor() override { runClosed(); }

 protected:
  void closeEvent(QCloseEvent* event) override {
    runClosed();
    QWidget::closeEvent(event);
  }

 private:
  void runClosed() {
    if (!onClosed_) return;
    auto closed = std::move(onClosed_);
    onClosed_ = nullptr;
    closed();
  }
  void edit(uint32_t id, double value) {
    // Setting a control from refresh emits its change signal too. Without this check 0.12345 would
    // show as position 123 and be written back as 0.123.
    if (updating_) return;
    if (auto p = plugin_.lock()) p->setParameter(id, value);
  }
  void refresh() {
    auto p = plugin_.lock();
    if (!p) {
      close();
      return;
    }
    updating_ = true;
    for (ParamRow& row : rows_) {
      const double v = p->paramValue(row.id);
      row.value->setText(QString::fromStdString(p->paramDisplay(row.id, v)));
      // A slider held by the user is left alone, or it would be pulled away during a drag.
      if (row.slider && !row.slider->isSliderDown())
        row.slider->setValue(static_cast<int>(std::lround(v * row.slider->maximum())));
      if (row.check) row.check->setChecked(v > 0.5);
      if (row.combo) row.combo->setCurrentIndex(static_cast<int>(std::lround(v * row.steps)));
    }
    updating_ = false;
  }

  std::weak_ptr<VstPlugin> plugin_;
  std::function<void()> onClosed_;
  std::vector<ParamRow> rows_;
  bool updating_ = false;
};

void present(QWidget* w) {
  w->show();
  w->raise();
  w->activateWindow();
}

}  // namespace

QWidget* openGenericEditor(VstPlugin& plugin, const QString& title, std::function<void()> onClosed) {
  auto* editor = new GenericEditor(plugin, title, std::move(onClosed));
  present(editor);
  return editor;
}

// Takes over the reference returned by create_view and gives it up after attach. Without a view,
// or when attach fails, the caller gets the generic editor instead.
QWidget* openEditorWindow(VstPlugin& plugin, void* controller, const QString& title,
                          std::function<void()> onClosed) {
  auto* c = table<v3_edit_controller_cpp>(controller);
  v3_plugin_view** view = c->ctrl.create_view(controller, "editor");
  if (!view) return openGenericEditor(plugin, title, std::move(onClosed));
  // onClosed is copied here, as the fallback below may still need it.
  auto* window = new EditorWindow(view, title, onClosed);
  const bool attached = window->attach();
  unref(view);  // the window keeps its own reference
  if (attached) {
    present(window);
    return window;
  }
  qWarning("VST3: could not attach the editor of \"%s\" - using the generic editor",
           qPrintable(title));
  // Otherwise the destructor would report the editor as closed while its replacement is about to
  // open.
  window->dropClosed();
  delete window;
  return openGenericEditor(plugin, title, std::move(onClosed));
}

// Turns an owner key into a display name. "bus:C" gives index 2 and the name of that bus, or "Bus
// C" if it has none; a key that matches no input is returned as it is.
std::string ownerTitle(const std::string& owner) {
  if (owner == "master") return "Master";
  const ProductionState& p = Store::get().production;
  if (owner.size() == 5 && owner.compare(0, 4, "bus:") == 0) {
    const char letter = owner[4];
    const std::size_t index = letter >= 'B' && letter <= 'G' ? static_cast<std::size_t>(letter - 'A') : 0;
    const std::string& name = p.audio.buses[index].name;
    return name.empty() ? std::string("Bus ") + letter : name;
  }
  for (const InputState& in : std::as_const(p.inputs))
    if (in.key == owner) return in.title;
  return owner;
}

}  // namespace brv::vst
