// The plug-ins the host's tests load, one bundle per kind (BRV_TP_KIND):
//   1 gain: stereo, one "Gain" parameter, a controller and an X11 editor view
//   2 mono: accepts only mono buses, a controller without a view
//   3 no controller: stereo, fixed gain 0.25, no controller
//   4 crashes, 5 hangs, 6 exits with code 3, each in its factory.
// Written against the same C interface headers as the host.
#include <X11/Xlib.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <thread>

#include "travesty/audio_processor.h"
#include "travesty/component.h"
#include "travesty/edit_controller.h"
#include "travesty/factory.h"
#include "travesty/view.h"

#ifndef BRV_TP_KIND
// Used when the build defines no kind, so a plain compile gives the gain plug-in.
#define BRV_TP_KIND 1
#endif

namespace {

// The kind is an ordinary constant, not a chain of #if blocks, so the code of each kind is
// compiled in every bundle and a mistake in one shows up in all the builds.
constexpr int kKind = BRV_TP_KIND;
constexpr bool kMonoOnly = kKind == 2;
constexpr bool kHasController = kKind != 3;
constexpr bool kHasView = kKind == 1;
constexpr v3_speaker_arrangement kStereo = V3_SPEAKER_L | V3_SPEAKER_R;
constexpr v3_speaker_arrangement kMono = V3_SPEAKER_M;

// The kind is added to the first word, so bundles of different kinds never share a class id: kind
// 2 gives 0xB21A0002 here and 0xB21B0002 for its controller.
const v3_tuid kComponentId = V3_ID(0xB21A0000 + kKind, 0x11112222, 0x33334444, 0x55556666);
const v3_tuid kControllerId = V3_ID(0xB21B0000 + kKind, 0x11112222, 0x33334444, 0x55556666);

const char* className() {
  switch (kKind) {
    case 1: return "Brivane Test Gain";
    case 2: return "Brivane Test Mono";
    case 3: return "Brivane Test NoController";
    default: return "Brivane Test Broken";
  }
}

template <class T>
T* table(void* self) {
  return *static_cast<T**>(self);
}

// Reference counting for objects that are not freed on their own: the factory is static and the
// timer handler lives inside its View. The constant 1 tells callers the object is still there.
uint32_t V3_API staticRef(void*) { return 1; }

// Mirrors the memory layout of a stream's function table: the three base calls first, then the
// stream calls. A member placed before b would make read and write pick the wrong slots.
struct StreamTable : v3_funknown {
  v3_bstream b;
};

// Widens each char to one 16-bit unit, which is right for the ASCII names used here. The capacity
// counts the terminator: with 128, at most 127 characters are copied and the rest is cut.
void toUtf16(const char* text, int16_t* out, int capacity) {
  int i = 0;
  for (; text[i] && i < capacity - 1; ++i) out[i] = text[i];
  out[i] = 0;
}

// ---------------------------------------------------------------- component
struct Component {
  // An interface pointer here is the address of a field that holds a table pointer. This one comes
  // first, so the component interface has the same address as the object and fromComp is a plain
  // cast.
  const v3_component_cpp* table;
  // Must stay directly after table: fromProc finds the object by stepping back exactly one pointer
  // from the address of this field.
  const v3_audio_processor_cpp* procTable;
  // Starts at 1 for the creator, and fCreate gives that reference up again. Both interfaces count
  // here, so the object lives until the last reference to either is dropped.
  std::atomic<uint32_t> refs{1};
  // Kind 3 starts at 0.25 and takes no parameter changes, because pProcess tests kHasController
  // first. cSetState can still replace the value.
  float gain = kKind == 3 ? 0.25f : 1.0f;
  v3_speaker_arrangement arrangement = kMonoOnly ? kMono : kStereo;
};

Component* fromComp(void* self) { return static_cast<Component*>(self); }
// Calls through the processor interface arrive with the address of procTable, one pointer into the
// object. Without the step back, refs and gain would be read from the wrong offsets.
Component* fromProc(void* self) {
  return reinterpret_cast<Component*>(static_cast<const void**>(self) - 1);
}

// Serves both interfaces, so a host can get from either one to the other. Each success adds a
// reference the caller has to drop, and an unknown id sets the result to null and adds nothing.
v3_result componentQuery(Component* c, const v3_tuid iid, void** obj) {
  if (v3_tuid_match(iid, v3_funknown_iid) || v3_tuid_match(iid, v3_plugin_base_iid) ||
      v3_tuid_match(iid, v3_component_iid)) {
    ++c->refs;
    *obj = &c->table;
    return V3_OK;
  }
  if (v3_tuid_match(iid, v3_audio_processor_iid)) {
    // The address handed out differs from the component's, though it is the same object. The
    // functions in kProcessorTable therefore go through fromProc, never fromComp.
    ++c->refs;
    *obj = &c->procTable;
    return V3_OK;
  }
  *obj = nullptr;
  return V3_NO_INTERFACE;
}
uint32_t componentUnref(Component* c) {
  // The decremented value is kept in a local: reading refs again could race with another thread's
  // release, and after the delete there is no object left to read.
  const uint32_t left = --c->refs;
  if (left == 0) delete c;
  return left;
}

v3_result V3_API cQuery(void* self, const v3_tuid iid, void** obj) { return componentQuery(fromComp(self), iid, obj); }
uint32_t V3_API cRef(void* self) { return ++fromComp(self)->refs; }
uint32_t V3_API cUnref(void* self) { return componentUnref(fromComp(self)); }
v3_result V3_API cInit(void*, v3_funknown**) { return V3_OK; }
v3_result V3_API cTerm(void*) { return V3_OK; }
v3_result V3_API cControllerId(void*, v3_tuid id) {
  // Kind 3 reports that it has no separate controller class and leaves id untouched, so the caller
  // must look at the result before using the id.
  if (!kHasController) return V3_FALSE;
  std::memcpy(id, kControllerId, sizeof(v3_tuid));
  return V3_OK;
}
v3_result V3_API cIoMode(void*, int32_t) { return V3_OK; }
// One audio bus in each direction and none of any other type, which is why cBusInfo accepts index
// 0 alone.
int32_t V3_API cBusCount(void*, int32_t type, int32_t) { return type == V3_AUDIO ? 1 : 0; }
v3_result V3_API cBusInfo(void* self, int32_t type, int32_t dir, int32_t idx, v3_bus_info* info) {
  if (type != V3_AUDIO || idx != 0) return V3_INVALID_ARG;
  std::memset(info, 0, sizeof(*info));
  info->media_type = V3_AUDIO;
  info->direction = dir;
  // Follows the arrangement last accepted by pSetArrangements: a stereo kind reports 2 channels at
  // first and 1 after it has been switched to mono.
  info->channel_count = fromComp(self)->arrangement == kMono ? 1 : 2;
  toUtf16(dir == V3_INPUT ? "In" : "Out", info->bus_name, 128);
  info->bus_type = V3_MAIN;
  info->flags = V3_DEFAULT_ACTIVE;
  return V3_OK;
}
v3_result V3_API cRouting(void*, v3_routing_info*, v3_routing_info*) { return V3_NOT_IMPLEMENTED; }
v3_result V3_API cActivateBus(void*, int32_t, int32_t, int32_t, v3_bool) { return V3_OK; }
v3_result V3_API cSetActive(void*, v3_bool) { return V3_OK; }
// The whole state is the four bytes of a float in the machine's byte order. The value goes through
// a local, so a failed or short read returns V3_FALSE and keeps the old gain.
v3_result V3_API cSetState(void* self, v3_bstream** stream) {
  float gain = 0;
  int32_t got = 0;
  auto* s = *reinterpret_cast<StreamTable**>(stream);
  if (s->b.read(stream, &gain, 4, &got) != V3_OK || got != 4) return V3_FALSE;
  fromComp(self)->gain = gain;
  return V3_OK;
}
// Writes the same four bytes that cSetState and eSetComponentState read. A change of format has to
// be made in all three.
v3_result V3_API cGetState(void* self, v3_bstream** stream) {
  float gain = fromComp(self)->gain;
  auto* s = *reinterpret_cast<StreamTable**>(stream);
  return s->b.write(stream, &gain, 4, nullptr);
}

v3_result V3_API pQuery(void* self, const v3_tuid iid, void** obj) { return componentQuery(fromProc(self), iid, obj); }
uint32_t V3_API pRef(void* self) { return ++fromProc(self)->refs; }
uint32_t V3_API pUnref(void* self) { return componentUnref(fromProc(self)); }
v3_result V3_API pSetArrangements(void* self, v3_speaker_arrangement* in, int32_t nin,
                                  v3_speaker_arrangement* out, int32_t nout) {
  // Exactly one input and one output bus with the same layout, so a single arrangement field can
  // describe both sides. A refusal leaves the previous arrangement in place.
  if (nin != 1 || nout != 1 || in[0] != out[0]) return V3_FALSE;
  // Mono passes for every kind, stereo for all but kind 2. For kind 2 a stereo request is not
  // kMono and kMonoOnly is true, so it is refused; for kind 1 the same request passes and a
  // surround layout fails.
  if (in[0] != kMono && (kMonoOnly || in[0] != kStereo)) return V3_FALSE;
  fromProc(self)->arrangement = in[0];
  return V3_OK;
}
v3_result V3_API pGetArrangement(void* self, int32_t, int32_t, v3_speaker_arrangement* a) {
  *a = fromProc(self)->arrangement;
  return V3_OK;
}
// pProcess reads channel_buffers_32 without checking the sample size, so 64-bit samples have to be
// refused here.
v3_result V3_API pCanSize(void*, int32_t size) { return size == V3_SAMPLE_32 ? V3_OK : V3_NOT_IMPLEMENTED; }
uint32_t V3_API pLatency(void*) { return kKind == 2 ? 64 : 0; }
v3_result V3_API pSetup(void*, v3_process_setup*) { return V3_OK; }
v3_result V3_API pSetProcessing(void*, v3_bool) { return V3_OK; }
v3_result V3_API pProcess(void* self, v3_process_data* data) {
  Component* c = fromProc(self);
  // Parameter changes are applied before any audio, so a new gain already holds for the first
  // sample of this block.
  if (data->input_params && kHasController) {
    auto* changes = *reinterpret_cast<v3_param_changes_cpp**>(data->input_params);
    const int32_t n = changes->changes.get_param_count(data->input_params);
    for (int32_t i = 0; i < n; ++i) {
      v3_param_value_queue** q = changes->changes.get_param_data(data->input_params, i);
      if (!q) continue;
      auto* qt = *reinterpret_cast<v3_param_value_queue_cpp**>(q);
      // 0 is the id that eInfo gives the Gain parameter; queues for other ids are skipped.
      if (qt->queue.get_param_id(q) != 0) continue;
      const int32_t points = qt->queue.get_point_count(q);
      int32_t offset = 0;
      double value = 0;
      // The last point is taken for the whole block and its offset is ignored. With points 0.2 at
      // sample 0 and 0.5 at sample 64, all samples are scaled by 0.5. An empty queue leaves the
      // gain as it was.
      if (points > 0 && qt->queue.get_point(q, points - 1, &offset, &value) == V3_OK)
        c->gain = static_cast<float>(value);
    }
  }
  // A call without buses is still a success, and it comes after the parameter loop, so a host can
  // deliver parameter changes without audio.
  if (data->num_input_buses < 1 || data->num_output_buses < 1) return V3_OK;
  const v3_audio_bus_buffers& in = data->inputs[0];
  v3_audio_bus_buffers& out = data->outputs[0];
  // The smaller count keeps both buffer arrays in range when the sides differ. Each sample is read
  // before the same index is written, so input and output may share a buffer.
  const int channels = in.num_channels < out.num_channels ? in.num_channels : out.num_channels;
  for (int ch = 0; ch < channels; ++ch)
    for (int i = 0; i < data->nframes; ++i)
      out.channel_buffers_32[ch][i] = in.channel_buffers_32[ch][i] * c->gain;
  return V3_OK;
}
uint32_t V3_API pTail(void*) { return 0; }

// Filled by name, so the order of assignments does not matter. The braces clear the table first,
// so an entry not assigned here is a null pointer and a call through it would crash.
const v3_component_cpp kComponentTable = [] {
  v3_component_cpp t{};
  t.query_interface = cQuery;
  t.ref = cRef;
  t.unref = cUnref;
  t.base.initialize = cInit;
  t.base.terminate = cTerm;
  t.comp.get_controller_class_id = cControllerId;
  t.comp.set_io_mode = cIoMode;
  t.comp.get_bus_count = cBusCount;
  t.comp.get_bus_info = cBusInfo;
  t.comp.get_routing_info = cRouting;
  t.comp.activate_bus = cActivateBus;
  t.comp.set_active = cSetActive;
  t.comp.set_state = cSetState;
  t.comp.get_state = cGetState;
  return t;
}();

const v3_audio_processor_cpp kProcessorTable = [] {
  v3_audio_processor_cpp t{};
  t.query_interface = pQuery;
  t.ref = pRef;
  t.unref = pUnref;
  t.proc.set_bus_arrangements = pSetArrangements;
  t.proc.get_bus_arrangement = pGetArrangement;
  t.proc.can_process_sample_size = pCanSize;
  t.proc.get_latency_samples = pLatency;
  t.proc.setup_processing = pSetup;
  t.proc.set_processing = pSetProcessing;
  t.proc.process = pProcess;
  t.proc.get_tail_samples = pTail;
  return t;
}();

// --------------------------------------------------------------------- view
struct View {
  // First member, so the View's address serves as the interface pointer and vQuery can return
  // self.
  const v3_plugin_view_cpp* table;
  std::atomic<uint32_t> refs{1};
  // The view's own X connection. It is opened in vAttached and stays open after vRemoved until the
  // last reference goes, so a non-null display does not mean there is a window.
  Display* display = nullptr;
  Window window = 0;
  void** frame = nullptr;
  // Non-null exactly while the timer is registered. It holds the reference gained from the frame's
  // query_interface, which stopTimer gives back.
  void** runLoop = nullptr;
  // The object handed to the run loop. It has its own table pointer in front, as an interface
  // needs, and a pointer back to the view, since the callback receives the address of the Timer
  // and not of the View.
  struct Timer {
    const v3_timer_handler_cpp* table;
    View* view;
  } timer{};
};

constexpr int kViewWidth = 320;
constexpr int kViewHeight = 200;

View* fromView(void* self) { return static_cast<View*>(self); }

void V3_API timerFired(void* self) {
  View* v = static_cast<View::Timer*>(self)->view;
  // The timer starts in vSetFrame, which may come before vAttached has opened the display.
  if (!v->display) return;
  // XNextEvent blocks on an empty queue, so XPending is asked before each read. Events are
  // dropped; reading them keeps the queue from growing.
  while (XPending(v->display)) {
    XEvent e;
    XNextEvent(v->display, &e);
  }
}
v3_result V3_API timerQuery(void* self, const v3_tuid, void** obj) {
  *obj = self;
  return V3_OK;
}
const v3_timer_handler_cpp kTimerTable = [] {
  v3_timer_handler_cpp t{};
  t.query_interface = timerQuery;
  t.ref = staticRef;
  t.unref = staticRef;
  t.timer.on_timer = timerFired;
  return t;
}();

v3_result V3_API vQuery(void* self, const v3_tuid iid, void** obj) {
  if (v3_tuid_match(iid, v3_funknown_iid) || v3_tuid_match(iid, v3_plugin_view_iid)) {
    ++fromView(self)->refs;
    *obj = self;
    return V3_OK;
  }
  *obj = nullptr;
  return V3_NO_INTERFACE;
}
uint32_t V3_API vRef(void* self) { return ++fromView(self)->refs; }
// May be called any number of times, since runLoop is cleared at the end; vSetFrame, vRemoved and
// vUnref all rely on that. Unregistering must come before the unref, which may drop the last
// reference to the loop.
void stopTimer(View* v) {
  if (v->runLoop) {
    auto* loop = *reinterpret_cast<v3_run_loop_cpp**>(v->runLoop);
    loop->loop.unregister_timer(v->runLoop, reinterpret_cast<v3_timer_handler**>(&v->timer));
    loop->unref(v->runLoop);
    v->runLoop = nullptr;
  }
}
uint32_t V3_API vUnref(void* self) {
  View* v = fromView(self);
  const uint32_t left = --v->refs;
  if (left == 0) {
    // The timer has to stop before the display is closed and the view deleted, or the run loop
    // would keep a handler that points into freed memory.
    stopTimer(v);
    if (v->display) XCloseDisplay(v->display);
    delete v;
  }
  return left;
}
v3_result V3_API vPlatform(void*, const char* type) {
  return std::strcmp(type, V3_VIEW_PLATFORM_TYPE_X11) == 0 ? V3_OK : V3_FALSE;
}
v3_result V3_API vAttached(void* self, void* parent, const char* type) {
  View* v = fromView(self);
  if (std::strcmp(type, V3_VIEW_PLATFORM_TYPE_X11) != 0) return V3_FALSE;
  // Null selects the display named by the DISPLAY variable. If it cannot be opened, the view stays
  // without a window and reports V3_FALSE.
  v->display = XOpenDisplay(nullptr);
  if (!v->display) return V3_FALSE;
  // The parent arrives as a pointer but carries an X window id, so it is cast and never
  // dereferenced.
  v->window = XCreateSimpleWindow(v->display, reinterpret_cast<Window>(parent), 0, 0, kViewWidth,
                                  kViewHeight, 0, 0, 0x2060A0);
  XStoreName(v->display, v->window, "Brivane Test Gain View");
  XMapWindow(v->display, v->window);
  // Waits until the server has handled the requests, so the child window exists for the host's own
  // connection as soon as this call returns.
  XSync(v->display, False);
  return V3_OK;
}
v3_result V3_API vRemoved(void* self) {
  View* v = fromView(self);
  stopTimer(v);
  if (v->display && v->window) {
    XDestroyWindow(v->display, v->window);
    // Makes sure the window is gone before returning, since the host may destroy the parent next.
    XSync(v->display, False);
  }
  // Cleared so that a second vRemoved does not destroy the same id again.
  v->window = 0;
  return V3_OK;
}
v3_result V3_API vNoArgs(void*, float) { return V3_OK; }
v3_result V3_API vKey(void*, int16_t, int16_t, int16_t) { return V3_FALSE; }
v3_result V3_API vSize(void*, v3_view_rect* r) {
  r->left = r->top = 0;
  r->right = kViewWidth;
  r->bottom = kViewHeight;
  return V3_OK;
}
v3_result V3_API vOnSize(void*, v3_view_rect*) { return V3_OK; }
v3_result V3_API vFocus(void*, v3_bool) { return V3_OK; }
v3_result V3_API vSetFrame(void* self, v3_plugin_frame** frame) {
  View* v = fromView(self);
  // Drops the timer on the previous run loop first, so changing the frame never leaves two
  // registrations. A null frame stops at that point.
  stopTimer(v);
  v->frame = reinterpret_cast<void**>(frame);
  if (!frame) return V3_OK;
  void* loop = nullptr;
  auto* f = *reinterpret_cast<v3_plugin_frame_cpp**>(frame);
  // A frame that offers no run loop is accepted too; the view then works without a timer.
  if (f->query_interface(frame, v3_run_loop_iid, &loop) == V3_OK && loop) {
    v->runLoop = static_cast<void**>(loop);
    // Filled in before registration, because the loop may use the handler as soon as it has it.
    // The interval below is 50 milliseconds, so at most about 20 calls a second.
    v->timer = {&kTimerTable, v};
    auto* l = *reinterpret_cast<v3_run_loop_cpp**>(loop);
    l->loop.register_timer(loop, reinterpret_cast<v3_timer_handler**>(&v->timer), 50);
  }
  return V3_OK;
}
v3_result V3_API vCanResize(void*) { return V3_FALSE; }
v3_result V3_API vCheck(void*, v3_view_rect*) { return V3_OK; }

const v3_plugin_view_cpp kViewTable = [] {
  v3_plugin_view_cpp t{};
  t.query_interface = vQuery;
  t.ref = vRef;
  t.unref = vUnref;
  t.view.is_platform_type_supported = vPlatform;
  t.view.attached = vAttached;
  t.view.removed = vRemoved;
  t.view.on_wheel = vNoArgs;
  t.view.on_key_down = vKey;
  t.view.on_key_up = vKey;
  t.view.get_size = vSize;
  t.view.on_size = vOnSize;
  t.view.on_focus = vFocus;
  t.view.set_frame = vSetFrame;
  t.view.can_resize = vCanResize;
  t.view.check_size_constraint = vCheck;
  return t;
}();

// --------------------------------------------------------------- controller
struct Controller {
  const v3_edit_controller_cpp* table;
  std::atomic<uint32_t> refs{1};
  // The controller's own copy, not shared with Component. The host keeps the two in step through
  // eSetComponentState, eSet and the parameter changes passed to pProcess.
  double gain = 1.0;
  // Null until the host calls eHandler; eSetState reports no edit without it.
  void** handler = nullptr;
};

Controller* fromCtrl(void* self) { return static_cast<Controller*>(self); }

v3_result V3_API eQuery(void* self, const v3_tuid iid, void** obj) {
  if (v3_tuid_match(iid, v3_funknown_iid) || v3_tuid_match(iid, v3_plugin_base_iid) ||
      v3_tuid_match(iid, v3_edit_controller_iid)) {
    ++fromCtrl(self)->refs;
    *obj = self;
    return V3_OK;
  }
  *obj = nullptr;
  return V3_NO_INTERFACE;
}
uint32_t V3_API eRef(void* self) { return ++fromCtrl(self)->refs; }
uint32_t V3_API eUnref(void* self) {
  Controller* c = fromCtrl(self);
  const uint32_t left = --c->refs;
  if (left == 0) delete c;
  return left;
}
v3_result V3_API eInit(void*, v3_funknown**) { return V3_OK; }
v3_result V3_API eTerm(void*) { return V3_OK; }
v3_result V3_API eSetComponentState(void* self, v3_bstream** stream) {
  float gain = 0;
  int32_t got = 0;
  auto* s = *reinterpret_cast<StreamTable**>(stream);
  // Reads what cGetState wrote and widens the float to double. A short read keeps the old value
  // and the call still returns V3_OK.
  if (s->b.read(stream, &gain, 4, &got) == V3_OK && got == 4) fromCtrl(self)->gain = gain;
  return V3_OK;
}
// Table layout of the host's handler, with the base calls in front of the edit calls, as in
// StreamTable.
struct HandlerCalls : v3_funknown {
  v3_component_handler handler;
};

// A controller state "edit-from-thread" makes the controller report an edit
// of the gain (0.75) from a thread of its own, as some editors do.
v3_result V3_API eSetState(void* self, v3_bstream** stream) {
  char text[32] = {};
  int32_t got = 0;
  auto* s = *reinterpret_cast<StreamTable**>(stream);
  // Reads at most 31 of the 32 zeroed bytes, so the text is terminated whatever the stream holds.
  // A failed read leaves it empty and no edit is made.
  s->b.read(stream, text, sizeof text - 1, &got);
  void** handler = fromCtrl(self)->handler;
  if (handler && std::strcmp(text, "edit-from-thread") == 0) {
    std::thread editor([handler] {
      (*reinterpret_cast<HandlerCalls**>(handler))->handler.perform_edit(handler, 0, 0.75);
    });
    // The edit has fully returned before eSetState does, so a caller can check for it straight
    // away. It also means perform_edit must not wait for the thread that is in this call, or both
    // would block.
    editor.join();
  }
  return V3_OK;
}
v3_result V3_API eGetState(void*, v3_bstream**) { return V3_OK; }
int32_t V3_API eCount(void*) { return 1; }
v3_result V3_API eInfo(void*, int32_t idx, v3_param_info* info) {
  if (idx != 0) return V3_INVALID_ARG;
  std::memset(info, 0, sizeof(*info));
  info->param_id = 0;
  toUtf16("Gain", info->title, 128);
  toUtf16("Gain", info->short_title, 128);
  info->step_count = 0;
  // Matches the starting gain of Component and Controller for the kinds that have a controller.
  info->default_normalised_value = 1.0;
  info->flags = V3_PARAM_CAN_AUTOMATE;
  return V3_OK;
}
v3_result V3_API eString(void*, v3_param_id id, double value, v3_str_128 out) {
  if (id != 0) return V3_INVALID_ARG;
  char text[32];
  // Shows the normalised value as it is, rounded to two decimals: 0.756 becomes "0.76".
  std::snprintf(text, sizeof text, "%.2f", value);
  toUtf16(text, out, 128);
  return V3_OK;
}
v3_result V3_API eValue(void*, v3_param_id, int16_t*, double*) { return V3_NOT_IMPLEMENTED; }
// Used for both directions of the conversion, so plain and normalised gain are the same number.
double V3_API eIdentity(void*, v3_param_id, double v) { return v; }
double V3_API eGet(void* self, v3_param_id id) { return id == 0 ? fromCtrl(self)->gain : 0.0; }
v3_result V3_API eSet(void* self, v3_param_id id, double v) {
  if (id != 0) return V3_INVALID_ARG;
  // Changes the controller's copy alone; the sound follows when the host passes the value to
  // pProcess.
  fromCtrl(self)->gain = v;
  return V3_OK;
}
v3_result V3_API eHandler(void* self, v3_component_handler** handler) {
  Controller* c = fromCtrl(self);
  c->handler = reinterpret_cast<void**>(handler);
  return V3_OK;
}
v3_plugin_view** V3_API eView(void*, const char* name) {
  if (!kHasView || std::strcmp(name, "editor") != 0) return nullptr;
  // The view starts with one reference, which passes to the caller. Unlike in fCreate there is no
  // query in between, so nothing is released here.
  View* v = new View{&kViewTable};
  return reinterpret_cast<v3_plugin_view**>(v);
}

const v3_edit_controller_cpp kControllerTable = [] {
  v3_edit_controller_cpp t{};
  t.query_interface = eQuery;
  t.ref = eRef;
  t.unref = eUnref;
  t.base.initialize = eInit;
  t.base.terminate = eTerm;
  t.ctrl.set_component_state = eSetComponentState;
  t.ctrl.set_state = eSetState;
  t.ctrl.get_state = eGetState;
  t.ctrl.get_parameter_count = eCount;
  t.ctrl.get_parameter_info = eInfo;
  t.ctrl.get_parameter_string_for_value = eString;
  t.ctrl.get_parameter_value_for_string = eValue;
  t.ctrl.normalised_parameter_to_plain = eIdentity;
  t.ctrl.plain_parameter_to_normalised = eIdentity;
  t.ctrl.get_parameter_normalised = eGet;
  t.ctrl.set_parameter_normalised = eSet;
  t.ctrl.set_component_handler = eHandler;
  t.ctrl.create_view = eView;
  return t;
}();

// ------------------------------------------------------------------ factory
v3_result V3_API fQuery(void* self, const v3_tuid iid, void** obj) {
  if (v3_tuid_match(iid, v3_funknown_iid) || v3_tuid_match(iid, v3_plugin_factory_iid) ||
      v3_tuid_match(iid, v3_plugin_factory_2_iid)) {
    *obj = self;
    return V3_OK;
  }
  *obj = nullptr;
  return V3_NO_INTERFACE;
}
v3_result V3_API fInfo(void*, v3_factory_info* info) {
  std::memset(info, 0, sizeof(*info));
  std::strcpy(info->vendor, "Brivane Tests");
  info->flags = 0x10;
  return V3_OK;
}
// Kind 3 lists the component alone, so index 1 is out of range for it in fClass2.
int32_t V3_API fCount(void*) { return kHasController ? 2 : 1; }
v3_result V3_API fClass2(void*, int32_t idx, v3_class_info_2* info) {
  if (idx < 0 || idx >= fCount(nullptr)) return V3_INVALID_ARG;
  std::memset(info, 0, sizeof(*info));
  // Index 0 is the component and index 1 the controller. The scan test relies on this order when
  // it looks at the first class.
  std::memcpy(info->class_id, idx == 0 ? kComponentId : kControllerId, sizeof(v3_tuid));
  info->cardinality = 0x7FFFFFFF;
  std::strcpy(info->category, idx == 0 ? "Audio Module Class" : "Component Controller Class");
  std::snprintf(info->name, sizeof info->name, "%s", className());
  std::strcpy(info->sub_categories, "Fx");
  std::strcpy(info->version, "1.0.0");
  std::strcpy(info->sdk_version, "VST 3.7");
  return V3_OK;
}
v3_result V3_API fClass(void*, int32_t idx, v3_class_info* info) {
  v3_class_info_2 two{};
  // Built from fClass2, so the two versions of the class info cannot disagree. The copies below
  // take the whole arrays with their terminators, so the source arrays must be at least as long.
  if (fClass2(nullptr, idx, &two) != V3_OK) return V3_INVALID_ARG;
  std::memcpy(info->class_id, two.class_id, sizeof(v3_tuid));
  info->cardinality = two.cardinality;
  std::memcpy(info->category, two.category, sizeof info->category);
  std::memcpy(info->name, two.name, sizeof info->name);
  return V3_OK;
}
v3_result V3_API fCreate(void*, const v3_tuid cid, const v3_tuid iid, void** obj) {
  *obj = nullptr;
  if (v3_tuid_match(cid, kComponentId)) {
    auto* c = new Component{&kComponentTable, &kProcessorTable};
    const v3_result r = componentQuery(c, iid, obj);
    // Gives up the creator's reference. On success the count goes 1, 2, 1 and the caller holds the
    // last one; for an unknown interface it goes 1, 0 and the object is deleted, with null left in
    // obj.
    componentUnref(c);
    return r;
  }
  if (kHasController && v3_tuid_match(cid, kControllerId)) {
    auto* c = new Controller{&kControllerTable};
    const v3_result r = eQuery(c, iid, obj);
    eUnref(c);
    return r;
  }
  return V3_NO_INTERFACE;
}

const v3_plugin_factory_cpp kFactoryTable = [] {
  v3_plugin_factory_cpp t{};
  t.query_interface = fQuery;
  t.ref = staticRef;
  t.unref = staticRef;
  t.v1.get_factory_info = fInfo;
  t.v1.num_classes = fCount;
  t.v1.get_class_info = fClass;
  t.v1.create_instance = fCreate;
  t.v2.get_class_info_2 = fClass2;
  return t;
}();

// One static object for the whole module, never freed. Its table pointer is the first member, so
// its address is the factory interface.
struct Factory {
  const v3_plugin_factory_cpp* table;
} factory{&kFactoryTable};

}  // namespace

extern "C" {

// Default visibility keeps the entry points findable by name even when the library is built with
// hidden symbols.
__attribute__((visibility("default"))) bool ModuleEntry(void*) { return true; }
__attribute__((visibility("default"))) bool ModuleExit() { return true; }

__attribute__((visibility("default"))) void* GetPluginFactory() {
  // The broken kinds fail here and not while the library is being loaded, so loading the file
  // alone does no harm. The caller's process is what crashes, hangs or exits.
  if (kKind == 4) raise(SIGSEGV);
  // pause returns after a handled signal, so the loop is needed to keep the call from ever
  // finishing.
  if (kKind == 5)
    for (;;) pause();
  // Ends the process at once, without exit handlers or flushing of stdio buffers.
  if (kKind == 6) _exit(3);
  return &factory;
}

}  // extern "C"
