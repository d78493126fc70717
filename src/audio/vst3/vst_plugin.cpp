/*
 * Runs one stereo VST3 effect, from picking its class in a bundle to tearing it down. create()
 * builds the component, processor and controller, connects them, sets up the buses, activates and
 * restores the saved state; shutdown() takes this apart in a fixed order. process() works on
 * buffers that setUpBuses() prepared, and PluginCore's lock keeps it apart from activation,
 * restarts and component state restores. Parameter values cross threads in two rings: queueEdit()
 * and idle() fill the one process() drains, and process() fills the one idle() drains. The plug-in
 * calls back through a handler object that reaches the instance by weak pointer.
 */
#include "audio/vst3/vst_plugin.h"

#include <QCoreApplication>
#include <QThread>
#include <chrono>
#include <cmath>
#include <cstring>
#include <map>
#include <mutex>

#include "app/queued_call.h"
#include "audio/vst3/gui_release.h"
#include "audio/vst3/host_objects.h"
#include "audio/vst3/module_loader.h"
#include "audio/vst3/param_ring.h"
#include "audio/vst3/state_blob.h"
#include "audio/vst3/vst3_abi.h"

namespace brv::vst {

namespace {

// Both the block size announced in setup_processing and the length of each channel buffer.
// process() cuts longer blocks to fit: 2500 frames run as 1024, 1024 and 452.
constexpr int kMaxFrames = 1024;
constexpr double kSampleRate = 48000.0;
constexpr v3_speaker_arrangement kStereo = V3_SPEAKER_L | V3_SPEAKER_R;
constexpr v3_speaker_arrangement kMono = V3_SPEAKER_M;

// Empty until setEditorOpener() installs a function; showEditor() checks for that before calling
// it.
VstPlugin::EditorOpener& editorOpener() {
  static VstPlugin::EditorOpener opener;
  return opener;
}

VstPlugin::OwnerTitle& ownerTitleHook() {
  static VstPlugin::OwnerTitle title;
  return title;
}

// Bundles loaded by instances, by path; GUI thread only.
std::map<std::string, std::shared_ptr<LoadedModule>>& loadedModules() {
  // The map holds a reference of its own, so a bundle stays loaded after its last instance goes,
  // until unloadUnusedModules() runs.
  static std::map<std::string, std::shared_ptr<LoadedModule>> modules;
  return modules;
}

// Without an application object there is no GUI thread to compare with, so any caller counts as
// being on it.
bool onGuiThread() {
  QCoreApplication* app = QCoreApplication::instance();
  return !app || QThread::currentThread() == app->thread();
}

// Runs `fn` on the GUI thread's event loop, later.
template <class Fn>
void postToGui(Fn fn) {
  // With no application object, fn is dropped without being run.
  if (QCoreApplication* app = QCoreApplication::instance()) queueCall(app, std::move(fn));
}

// These three only choose how the table is read. The pointer must already be that interface, from
// create_instance or queryInterface.
v3_component_cpp* comp(void* c) { return table<v3_component_cpp>(c); }
v3_audio_processor_cpp* proc(void* p) { return table<v3_audio_processor_cpp>(p); }
v3_edit_controller_cpp* ctrl(void* c) { return table<v3_edit_controller_cpp>(c); }

// The entries of pointers are the data() addresses of the vectors in channels, so a channel must
// not be resized once they are taken.
struct BusBuffers {
  std::vector<std::vector<float>> channels;
  std::vector<float*> pointers;
};

}  // namespace

// The host's callback object for one instance: IComponentHandler and
// IComponentHandler2, one table pointer each, side by side.
struct ComponentHandlerObject {
  // The plug-in holds the address of one of these two members as its interface pointer. They must
  // stay first and adjacent, because fromFirst() and fromSecond() find the object from their
  // positions.
  const void* table = nullptr;
  const void* table2 = nullptr;
  // Starts with the reference PluginCore holds. The plug-in may add its own, so this object can
  // outlive the instance.
  std::atomic<uint32_t> refs{1};
  // Cleared early in shutdown(); callbacks that arrive later find null and do no work on the
  // instance.
  std::atomic<PluginCore*> core{nullptr};
  // Weak because the instance owns the handler; a strong pointer would form a cycle and keep both
  // alive.
  std::weak_ptr<VstPlugin> plugin;

  static ComponentHandlerObject* create(PluginCore* core, std::weak_ptr<VstPlugin> plugin);
  static ComponentHandlerObject* fromFirst(void* self) {
    return static_cast<ComponentHandlerObject*>(self);
  }
  static ComponentHandlerObject* fromSecond(void* self) {
    // self is the address of table2, one pointer past the start, so stepping back one pointer
    // gives the object.
    return reinterpret_cast<ComponentHandlerObject*>(static_cast<const void**>(self) - 1);
  }
  void unref() {
    // fetch_sub returns the count from before the call, so 1 means this was the last reference.
    if (refs.fetch_sub(1) == 1) delete this;
  }
};

// State shared by the GUI thread and the mixer thread. What process() uses is changed under lock,
// except for the atomics and the rings, which carry values across without it.
struct PluginCore {
  VstPlugin* instance = nullptr;
  // Keeps the plug-in's code loaded for as long as the interface pointers below are in use.
  std::shared_ptr<LoadedModule> module;
  void* component = nullptr;
  void* processor = nullptr;
  void* controller = nullptr;
  ComponentHandlerObject* handler = nullptr;
  // The two halves' message channels, connected to each other.
  void* componentPoint = nullptr;
  void* controllerPoint = nullptr;
  // True when the controller came from querying the component itself. The object is then
  // initialised and terminated once, gets no connection points, and is not handed its own
  // component state again.
  bool singleComponent = false;
  std::mutex lock;
  bool active = false;
  // Set by process() on the first block after an activation, so set_processing(true) is called
  // from the mixer thread.
  bool processing = false;

  v3_process_data data{};
  std::vector<v3_audio_bus_buffers> inputs;
  std::vector<v3_audio_bus_buffers> outputs;
  // These own the sample memory that the bus structures above point into, so both are rebuilt
  // together in setUpBuses().
  std::vector<BusBuffers> inputStore;
  std::vector<BusBuffers> outputStore;
  v3_process_context transport{};
  ParamChanges inputChanges;
  ParamChanges outputChanges;
  EventList inputEvents;
  EventList outputEvents;
  v3_param_changes** inputChangesObject = nullptr;
  v3_param_changes** outputChangesObject = nullptr;
  v3_event_list** inputEventsObject = nullptr;
  v3_event_list** outputEventsObject = nullptr;

  // Index of the bus that carries the strip's signal, or -1 when there is none, as with a plug-in
  // without audio inputs.
  int32_t mainInput = -1;
  int32_t mainOutput = -1;
  // Samples run since the instance was made; a restart does not reset it, so the transport keeps
  // moving forward.
  int64_t position = 0;
  std::atomic<int32_t> latency{0};
  // Filled on the GUI thread and drained by process(); outputQueue runs the other way.
  ParamRing editQueue;
  ParamRing outputQueue;
  // Edits that found the ring full. Keyed by parameter, so a newer value replaces the parked one
  // and the map holds at most one entry per parameter.
  std::map<uint32_t, double> pendingEdits;
  std::atomic<bool> dirty{false};
  // Becomes null by itself when the window is destroyed.
  QPointer<QObject> editor;
};

namespace {

// The base interface's functions must come first and the handler's own after them, since the
// plug-in finds each function by its position.
struct HandlerTable : v3_funknown {
  v3_component_handler handler;
};
struct Handler2Table : v3_funknown {
  v3_component_handler2 handler2;
};

// Each success adds a reference the caller has to release. Both interfaces share one count, and
// the base interface gets the same pointer whichever side asks, so that the object keeps one
// identity.
v3_result handlerQuery(ComponentHandlerObject* h, const v3_tuid iid, void** obj) {
  if (!obj) return V3_INVALID_ARG;
  if (v3_tuid_match(iid, v3_funknown_iid) || v3_tuid_match(iid, v3_component_handler_iid)) {
    h->refs.fetch_add(1);
    *obj = &h->table;
    return V3_OK;
  }
  if (v3_tuid_match(iid, v3_component_handler2_iid)) {
    h->refs.fetch_add(1);
    *obj = &h->table2;
    return V3_OK;
  }
  *obj = nullptr;
  return V3_NO_INTERFACE;
}

v3_result V3_API query1(void* self, const v3_tuid iid, void** obj) {
  return handlerQuery(ComponentHandlerObject::fromFirst(self), iid, obj);
}
v3_result V3_API query2(void* self, const v3_tuid iid, void** obj) {
  return handlerQuery(ComponentHandlerObject::fromSecond(self), iid, obj);
}
uint32_t V3_API ref1(void* self) { return ComponentHandlerObject::fromFirst(self)->refs.fetch_add(1) + 1; }
uint32_t V3_API ref2(void* self) { return ComponentHandlerObject::fromSecond(self)->refs.fetch_add(1) + 1; }
uint32_t unrefHandler(ComponentHandlerObject* h) {
  const uint32_t left = h->refs.fetch_sub(1) - 1;
  if (left == 0) delete h;
  return left;
}
uint32_t V3_API unref1(void* self) { return unrefHandler(ComponentHandlerObject::fromFirst(self)); }
uint32_t V3_API unref2(void* self) { return unrefHandler(ComponentHandlerObject::fromSecond(self)); }

// Nothing is recorded at the start of a gesture: the values arrive through performEdit() and
// endEdit() marks the state as changed.
v3_result V3_API beginEdit(void*, v3_param_id) { return V3_OK; }

// Passes a change made in the plug-in's own editor on to the processor. V3_OK means the edit was
// taken or posted, not that the processor has it yet.
v3_result V3_API performEdit(void* self, v3_param_id id, double value) {
  ComponentHandlerObject* h = ComponentHandlerObject::fromFirst(self);
  if (!h->core.load()) return V3_FALSE;
  if (onGuiThread()) {
    if (auto p = h->plugin.lock()) p->queueEdit(id, value);
  } else {
    // The queue's producer is the GUI thread; an edit made elsewhere goes there.
    postToGui([weak = h->plugin, id, value] {
      // The instance may be gone by the time the posted call runs, so the weak pointer is tried
      // again here.
      if (auto p = weak.lock()) p->queueEdit(id, value);
    });
  }
  return V3_OK;
}

v3_result V3_API endEdit(void* self, v3_param_id) {
  ComponentHandlerObject* h = ComponentHandlerObject::fromFirst(self);
  if (PluginCore* core = h->core.load()) core->dirty = true;
  return V3_OK;
}

// Restarts are posted even from the GUI thread. A plug-in may call this from inside a host call
// that holds the instance's lock, such as set_state in loadState(), and restart() takes that same
// non-recursive lock. Flags other than the three tested only mark the state as changed.
v3_result V3_API restartComponent(void* self, int32_t flags) {
  ComponentHandlerObject* h = ComponentHandlerObject::fromFirst(self);
  PluginCore* core = h->core.load();
  if (!core) return V3_FALSE;
  core->dirty = true;
  if (flags & (V3_RESTART_RELOAD_COMPONENT | V3_RESTART_IO_CHANGED | V3_RESTART_LATENCY_CHANGED))
    postToGui([weak = h->plugin, flags] {
      if (auto p = weak.lock()) p->restart(flags);
    });
  return V3_OK;
}

// A false state is accepted but does not clear the flag; saving code clears it through
// takeDirty().
v3_result V3_API setDirty(void* self, v3_bool state) {
  ComponentHandlerObject* h = ComponentHandlerObject::fromSecond(self);
  if (PluginCore* core = h->core.load(); core && state) core->dirty = true;
  return V3_OK;
}

// The requested view name is ignored, as an instance has one editor window.
v3_result V3_API requestOpenEditor(void* self, const char*) {
  ComponentHandlerObject* h = ComponentHandlerObject::fromSecond(self);
  if (!h->core.load()) return V3_FALSE;
  postToGui([weak = h->plugin] {
    if (auto p = weak.lock()) p->showEditor();
  });
  return V3_OK;
}

// Serves as both start and finish of a group, since edits are passed on one by one.
v3_result V3_API groupEdit(void*) { return V3_OK; }

// One table serves every handler; what differs between instances lives in the object that points
// to it.
const HandlerTable kHandlerTable = [] {
  HandlerTable t{};
  t.query_interface = query1;
  t.ref = ref1;
  t.unref = unref1;
  t.handler.begin_edit = beginEdit;
  t.handler.perform_edit = performEdit;
  t.handler.end_edit = endEdit;
  t.handler.restart_component = restartComponent;
  return t;
}();

const Handler2Table kHandler2Table = [] {
  Handler2Table t{};
  t.query_interface = query2;
  t.ref = ref2;
  t.unref = unref2;
  t.handler2.set_dirty = setDirty;
  t.handler2.request_open_editor = requestOpenEditor;
  t.handler2.start_group_edit = groupEdit;
  t.handler2.finish_group_edit = groupEdit;
  return t;
}();

}  // namespace

// The returned object carries one reference, which belongs to the caller.
ComponentHandlerObject* ComponentHandlerObject::create(PluginCore* core,
                                                       std::weak_ptr<VstPlugin> plugin) {
  auto* h = new ComponentHandlerObject;
  h->table = &kHandlerTable;
  h->table2 = &kHandler2Table;
  h->core = core;
  h->plugin = std::move(plugin);
  return h;
}

// An empty function is allowed: showEditor() then returns without opening anything.
void VstPlugin::setEditorOpener(EditorOpener opener) { editorOpener() = std::move(opener); }
void VstPlugin::setOwnerTitle(OwnerTitle title) { ownerTitleHook() = std::move(title); }

// The core is a separate allocation that is never replaced, so the interface pointers taken here
// stay valid for the life of the instance.
VstPlugin::VstPlugin(std::string ownerKey, std::string slotId)
    : owner(std::move(ownerKey)), id(std::move(slotId)), core_(std::make_unique<PluginCore>()) {
  core_->instance = this;
  core_->inputChangesObject = core_->inputChanges.object();
  core_->outputChangesObject = core_->outputChanges.object();
  core_->inputEventsObject = core_->inputEvents.object();
  core_->outputEventsObject = core_->outputEvents.object();
}

VstPlugin::~VstPlugin() { shutdown(); }

// Once the instance exists, each failure goes through shutdown(), which checks every pointer for
// null and so can release a half-built one.
std::shared_ptr<VstPlugin> VstPlugin::create(const std::string& owner, const PluginSlot& slot,
                                             std::string* error) {
  auto fail = [&](const std::string& why) {
    if (error) *error = why;
    return std::shared_ptr<VstPlugin>();
  };
  if (slot.path.empty()) return fail("No plugin path");

  std::shared_ptr<LoadedModule> module;
  if (auto it = loadedModules().find(slot.path); it != loadedModules().end()) {
    module = it->second;
  } else {
    std::string why;
    module = LoadedModule::load(slot.path, &why);
    if (!module) return fail(why.empty() ? "Could not load " + slot.path : why);
    // Remembered only after a successful load, so a path that failed is tried again next time.
    loadedModules()[slot.path] = module;
  }

  const std::vector<LoadedModule::Class> classes = module->classes();
  const LoadedModule::Class* chosen = nullptr;
  v3_tuid wanted{};
  // A 32-character identifier has to match exactly, and one that does not parse matches nothing.
  // With any other length the name decides, and an empty name takes the first audio class.
  const bool byUid = slot.uid.size() == 32 && uidFromString(slot.uid, wanted);
  for (const LoadedModule::Class& c : classes) {
    if (c.info.category != "Audio Module Class") continue;
    if (slot.uid.size() == 32) {
      if (byUid && v3_tuid_match(c.cid, wanted)) chosen = &c;
    } else if (slot.name.empty() || c.info.name == slot.name) {
      chosen = &c;
    }
    if (chosen) break;
  }
  if (!chosen) return fail("Plugin class " + slot.uid + " not found in " + slot.path);

  // The shared pointer has to exist before the handler is made below, because the handler stores a
  // weak pointer to it.
  std::shared_ptr<VstPlugin> plugin = makeGuiReleased(new VstPlugin(owner, slot.id));
  PluginCore& core = *plugin->core_;
  core.module = module;
  plugin->name_ = chosen->info.name;
  plugin->vendor = chosen->info.vendor;
  plugin->path = slot.path;
  plugin->uid = chosen->info.uid;

  v3_plugin_factory** factory = module->factory();
  auto* f = table<v3_plugin_factory_cpp>(factory);
  void* component = nullptr;
  if (f->v1.create_instance(factory, chosen->cid, v3_component_iid, &component) != V3_OK ||
      !component) {
    plugin->shutdown();
    return fail("Could not create " + plugin->name_);
  }
  core.component = component;
  if (comp(component)->base.initialize(component, hostApplication()) != V3_OK) {
    plugin->shutdown();
    return fail("Could not create " + plugin->name_);
  }
  // The query adds a reference of its own, which shutdown() releases separately from the
  // component's.
  core.processor = queryInterface(component, v3_audio_processor_iid);
  if (!core.processor) {
    plugin->shutdown();
    return fail(plugin->name_ + " is not an audio processor");
  }

  // The controller: the component itself, or the class it names.
  if (void* same = queryInterface(component, v3_edit_controller_iid)) {
    core.controller = same;
    core.singleComponent = true;
  } else {
    // A controller that cannot be made is not an error: the effect still runs, but without
    // parameters or an editor.
    v3_tuid controllerId{};
    void* controller = nullptr;
    if (comp(component)->comp.get_controller_class_id(component, controllerId) == V3_OK &&
        f->v1.create_instance(factory, controllerId, v3_edit_controller_iid, &controller) ==
            V3_OK &&
        controller) {
      if (ctrl(controller)->base.initialize(controller, hostApplication()) == V3_OK) {
        core.controller = controller;
      } else {
        // It was never stored in the core, so shutdown() would not find it; its reference is
        // dropped here.
        unref(controller);
      }
    }
  }
  if (core.controller && !core.singleComponent) {
    core.componentPoint = queryInterface(component, v3_connection_point_iid);
    core.controllerPoint = queryInterface(core.controller, v3_connection_point_iid);
    // Both ends or neither: a lone connection point is released and both pointers cleared, so
    // shutdown() only disconnects what was connected.
    if (core.componentPoint && core.controllerPoint) {
      auto* a = table<v3_connection_point_cpp>(core.componentPoint);
      auto* b = table<v3_connection_point_cpp>(core.controllerPoint);
      a->point.connect(core.componentPoint, static_cast<v3_connection_point**>(core.controllerPoint));
      b->point.connect(core.controllerPoint, static_cast<v3_connection_point**>(core.componentPoint));
    } else {
      unref(core.componentPoint);
      unref(core.controllerPoint);
      core.componentPoint = core.controllerPoint = nullptr;
    }
  }
  // A separate controller starts without knowing the processor's values, so it is given the
  // component's current state before anything reads parameters from it.
  if (core.controller) {
    BytesStream* state = BytesStream::create();
    if (comp(component)->comp.get_state(component, state->object()) == V3_OK && !core.singleComponent) {
      // Writing left the position behind the data; the controller has to read from the start.
      state->position = 0;
      ctrl(core.controller)->ctrl.set_component_state(core.controller, state->object());
    }
    state->unref();
    core.handler = ComponentHandlerObject::create(&core, plugin);
    ctrl(core.controller)
        ->ctrl.set_component_handler(core.controller,
                                     reinterpret_cast<v3_component_handler**>(core.handler));
  }

  {
    // A unique_lock because the failure path must let go first: shutdown() takes the same mutex
    // and would otherwise wait for itself.
    std::unique_lock<std::mutex> guard(core.lock);
    std::string why;
    if (!plugin->setUpBuses(&why)) {
      guard.unlock();
      plugin->shutdown();
      return fail(plugin->name_ + ": " + why);
    }
    plugin->activate();
  }
  // Done after the block above has released the lock, since loadState() takes it again.
  if (!slot.state.empty()) plugin->loadState(slot.state);
  plugin->stateText = slot.state;
  plugin->enabled = slot.enabled;
  // Set-up and restoring may have raised the flag through callbacks; a freshly loaded plug-in
  // counts as unchanged.
  core.dirty = false;
  qInfo("VST3: loaded %s for %s latency %d samples", plugin->name_.c_str(), owner.c_str(),
        core.latency.load());
  return plugin;
}

// Expects the lock to be held and the component inactive. It agrees on arrangements, switches
// buses, fixes the sample format and block size, then rebuilds buffers and process data. On false
// it has written the reason, if error is given.
bool VstPlugin::setUpBuses(std::string* error) {
  PluginCore& c = *core_;
  void* component = c.component;
  void* processor = c.processor;
  const int32_t inCount = comp(component)->comp.get_bus_count(component, V3_AUDIO, V3_INPUT);
  const int32_t outCount = comp(component)->comp.get_bus_count(component, V3_AUDIO, V3_OUTPUT);
  std::vector<v3_speaker_arrangement> inArr(static_cast<size_t>(std::max(inCount, 0)));
  std::vector<v3_speaker_arrangement> outArr(static_cast<size_t>(std::max(outCount, 0)));
  c.mainInput = -1;
  c.mainOutput = -1;
  // Picks the first bus marked main and asks for stereo on it; other buses keep the arrangement
  // they report, or 0 if they report none. If no bus is marked, bus 0 becomes the main one and
  // keeps its own arrangement.
  auto choose = [&](int32_t direction, int32_t count, std::vector<v3_speaker_arrangement>& arr,
                    int32_t& main) {
    for (int32_t i = 0; i < count; ++i) {
      v3_bus_info info{};
      comp(component)->comp.get_bus_info(component, V3_AUDIO, direction, i, &info);
      v3_speaker_arrangement a = 0;
      if (proc(processor)->proc.get_bus_arrangement(processor, direction, i, &a) != V3_OK) a = 0;
      arr[static_cast<size_t>(i)] = a;
      if (main < 0 && info.bus_type == V3_MAIN) {
        main = i;
        arr[static_cast<size_t>(i)] = kStereo;
      }
    }
    if (main < 0 && count > 0) main = 0;
  };
  choose(V3_INPUT, inCount, inArr, c.mainInput);
  choose(V3_OUTPUT, outCount, outArr, c.mainOutput);
  if (outCount <= 0) {
    if (error) *error = "The plugin has no audio output";
    return false;
  }
  // If stereo is refused, mono is asked for on both main buses. Whatever the plug-in settles on,
  // prepare below reads the channel counts back from it.
  if (proc(processor)->proc.set_bus_arrangements(processor, inArr.data(), inCount, outArr.data(),
                                                 outCount) != V3_OK) {
    if (c.mainInput >= 0) inArr[static_cast<size_t>(c.mainInput)] = kMono;
    // mainOutput is at least 0 here, because a plug-in without outputs was turned away above.
    outArr[static_cast<size_t>(c.mainOutput)] = kMono;
    proc(processor)->proc.set_bus_arrangements(processor, inArr.data(), inCount, outArr.data(),
                                               outCount);
  }
  // Only the main buses are switched on. The others still get buffers, and extra inputs are fed
  // silence.
  for (int32_t i = 0; i < inCount; ++i)
    comp(component)->comp.activate_bus(component, V3_AUDIO, V3_INPUT, i, i == c.mainInput);
  for (int32_t i = 0; i < outCount; ++i)
    comp(component)->comp.activate_bus(component, V3_AUDIO, V3_OUTPUT, i, i == c.mainOutput);
  if (proc(processor)->proc.can_process_sample_size(processor, V3_SAMPLE_32) != V3_TRUE) {
    if (error) *error = "The plugin does not support 32-bit float processing";
    return false;
  }
  v3_process_setup setup{V3_REALTIME, V3_SAMPLE_32, kMaxFrames, kSampleRate};
  if (proc(processor)->proc.setup_processing(processor, &setup) != V3_OK) {
    if (error) *error = "setupProcessing failed";
    return false;
  }

  // Buffers of every bus, with the channel counts the arrangements gave.
  auto prepare = [&](int32_t direction, int32_t count, std::vector<v3_audio_bus_buffers>& buses,
                     std::vector<BusBuffers>& store) {
    buses.assign(static_cast<size_t>(std::max(count, 0)), v3_audio_bus_buffers{});
    store.assign(static_cast<size_t>(std::max(count, 0)), BusBuffers{});
    for (int32_t i = 0; i < count; ++i) {
      v3_bus_info info{};
      comp(component)->comp.get_bus_info(component, V3_AUDIO, direction, i, &info);
      // Limits the count to 0 to 64, so each channel has its own bit in the 64-bit silence mask.
      const int channels = std::clamp(info.channel_count, 0, 64);
      BusBuffers& b = store[static_cast<size_t>(i)];
      b.channels.assign(static_cast<size_t>(channels), std::vector<float>(kMaxFrames, 0.0f));
      // Addresses are taken only after all channel vectors exist at their final size.
      for (auto& ch : b.channels) b.pointers.push_back(ch.data());
      v3_audio_bus_buffers& bus = buses[static_cast<size_t>(i)];
      bus.num_channels = channels;
      bus.channel_buffers_32 = b.pointers.empty() ? nullptr : b.pointers.data();
    }
  };
  prepare(V3_INPUT, inCount, c.inputs, c.inputStore);
  prepare(V3_OUTPUT, outCount, c.outputs, c.outputStore);
  // Rebuilt on each set-up because it holds raw pointers into vectors that were just reassigned
  // and may have moved.
  c.data = v3_process_data{};
  c.data.process_mode = V3_REALTIME;
  c.data.symbolic_sample_size = V3_SAMPLE_32;
  c.data.num_input_buses = inCount;
  c.data.num_output_buses = outCount;
  c.data.inputs = c.inputs.empty() ? nullptr : c.inputs.data();
  c.data.outputs = c.outputs.data();
  c.data.input_params = c.inputChangesObject;
  c.data.output_params = c.outputChangesObject;
  c.data.input_events = c.inputEventsObject;
  c.data.output_events = c.outputEventsObject;
  c.data.ctx = &c.transport;
  const int32_t params =
      c.controller ? ctrl(c.controller)->ctrl.get_parameter_count(c.controller) : 0;
  // Space is set aside here, outside the audio path: at least 16 entries, also without a
  // controller, or 300 for a plug-in with 300 parameters.
  c.inputChanges.reserve(std::max(16, params));
  c.outputChanges.reserve(std::max(16, params));
  return true;
}

// The caller holds the lock. Latency is read after set_active, when the plug-in has applied its
// set-up, and process() starts the processing itself on its next block.
void VstPlugin::activate() {
  PluginCore& c = *core_;
  if (c.active) return;
  comp(c.component)->comp.set_active(c.component, true);
  c.latency = static_cast<int32_t>(proc(c.processor)->proc.get_latency_samples(c.processor));
  c.active = true;
  c.processing = false;
}

// The reverse of activate(), also under the caller's lock: processing has to stop before the
// component goes inactive.
void VstPlugin::deactivate() {
  PluginCore& c = *core_;
  if (!c.active) return;
  if (c.processing) proc(c.processor)->proc.set_processing(c.processor, false);
  comp(c.component)->comp.set_active(c.component, false);
  c.active = false;
  c.processing = false;
}

// Holds the lock throughout, so process() skips its blocks until the plug-in is active again.
void VstPlugin::restart(int32_t flags) {
  PluginCore& c = *core_;
  std::lock_guard<std::mutex> guard(c.lock);
  // A posted restart can arrive after shutdown() while someone still holds the instance.
  if (!c.component) return;
  deactivate();
  // Buses may only change while the component is inactive. For a latency change alone, activating
  // again is enough to read the new value.
  if (flags & (V3_RESTART_RELOAD_COMPONENT | V3_RESTART_IO_CHANGED)) setUpBuses(nullptr);
  activate();
  qInfo("VST3: %s restarted, latency %d samples", name_.c_str(), c.latency.load());
}

// Works in place: left and right are the input and receive the output. Each slice fills the input
// buses, hands over waiting edits, sets the transport, runs the plug-in, then copies back and
// collects reported values.
void VstPlugin::process(float* left, float* right, int frames) {
  PluginCore& c = *core_;
  std::unique_lock<std::mutex> guard(c.lock, std::try_to_lock);
  if (!guard.owns_lock() || !c.active) return;
  if (!c.processing) {
    proc(c.processor)->proc.set_processing(c.processor, true);
    c.processing = true;
  }
  for (int done = 0; done < frames;) {
    const int n = std::min(kMaxFrames, frames - done);
    float* l = left + done;
    float* r = right + done;
    for (size_t b = 0; b < c.inputs.size(); ++b) {
      v3_audio_bus_buffers& bus = c.inputs[b];
      BusBuffers& store = c.inputStore[b];
      const bool main = static_cast<int32_t>(b) == c.mainInput;
      bool silent = true;
      // Silent means every sample is exactly zero on both sides; the scan ends at the first sample
      // that is not.
      if (main)
        for (int i = 0; i < n && silent; ++i) silent = l[i] == 0.0f && r[i] == 0.0f;
      // All bits set marks every channel silent. The buffers are filled as well, so a plug-in that
      // ignores the mask reads the right samples.
      bus.channel_silence_bitset = (main && !silent) ? 0 : ~uint64_t(0);
      for (int ch = 0; ch < bus.num_channels; ++ch) {
        float* out = store.pointers[static_cast<size_t>(ch)];
        if (!main) {
          std::fill(out, out + n, 0.0f);
        } else if (bus.num_channels == 1) {
          // A mono input gets the average, 0.8 and 0.4 giving 0.6, so two full-scale sides do not
          // exceed full scale.
          for (int i = 0; i < n; ++i) out[i] = (l[i] + r[i]) * 0.5f;
        } else if (ch == 0) {
          std::copy(l, l + n, out);
        } else if (ch == 1) {
          std::copy(r, r + n, out);
        } else {
          std::fill(out, out + n, 0.0f);
        }
      }
    }
    // The plug-in may have set these masks during the previous slice, so they are cleared before
    // each call.
    for (v3_audio_bus_buffers& bus : c.outputs) bus.channel_silence_bitset = 0;
    c.data.nframes = n;
    c.inputChanges.clear();
    ParamEdit edit;
    // Edits apply from sample 0 of the slice. In a block longer than kMaxFrames the first slice
    // usually takes them all.
    while (c.editQueue.pop(edit)) {
      int32_t index = 0;
      if (ParamQueue* q = c.inputChanges.queueFor(edit.id, &index))
        if (q->count < ParamQueue::kPoints) q->points[static_cast<size_t>(q->count++)] = {0, edit.value};
    }
    c.outputChanges.clear();

    v3_process_context& t = c.transport;
    t.state = 0x22F02;
    t.sample_rate = kSampleRate;
    t.project_time_in_samples = c.position;
    t.continuous_time_in_samples = c.position;
    t.system_time_ns = std::chrono::duration_cast<std::chrono::nanoseconds>(
                           std::chrono::steady_clock::now().time_since_epoch())
                           .count();
    t.bpm = 120.0;
    t.time_sig_numerator = 4;
    t.time_sig_denom = 4;
    // At position 120000 this is 2.5 seconds, or 5 quarter notes at 120 bpm; the line below then
    // gives 4, the start of the second bar.
    t.project_time_quarters = static_cast<double>(c.position) / kSampleRate * 120.0 / 60.0;
    t.bar_position_quarters = std::floor(t.project_time_quarters * 0.25) * 4.0;

    // When the call fails, or there is no main output, nothing is copied and the slice keeps its
    // input signal.
    if (proc(c.processor)->proc.process(c.processor, &c.data) == V3_OK && c.mainOutput >= 0 &&
        c.mainOutput < static_cast<int32_t>(c.outputs.size())) {
      const v3_audio_bus_buffers& out = c.outputs[static_cast<size_t>(c.mainOutput)];
      const BusBuffers& store = c.outputStore[static_cast<size_t>(c.mainOutput)];
      // Extra channels are left out, and a mono output is copied to both sides.
      if (out.num_channels >= 2) {
        std::copy(store.pointers[0], store.pointers[0] + n, l);
        std::copy(store.pointers[1], store.pointers[1] + n, r);
      } else if (out.num_channels == 1) {
        std::copy(store.pointers[0], store.pointers[0] + n, l);
        std::copy(store.pointers[0], store.pointers[0] + n, r);
      }
    }
    // Only the last point of each queue is passed on, since the controller needs the value at the
    // end of the slice and not its course.
    for (int32_t i = 0; i < c.outputChanges.used; ++i) {
      const ParamQueue& q = c.outputChanges.queues[static_cast<size_t>(i)];
      if (q.count > 0) c.outputQueue.push({q.id, q.points[static_cast<size_t>(q.count - 1)].second});
    }
    c.position += n;
    done += n;
  }
}

// The order matters: the editor goes first because it uses the controller, then callbacks are cut
// off, processing stops, connections and interfaces are released, and the bundle goes last. Each
// pointer is cleared on the way, so a second call finds nothing to do.
void VstPlugin::shutdown() {
  PluginCore& c = *core_;
  if (QObject* window = c.editor.data()) {
    // Cleared before the delete, so editorOpen() already answers false to code that runs while the
    // window is destroyed.
    c.editor = nullptr;
    delete window;
  }
  if (c.handler) c.handler->core = nullptr;
  {
    // Waits for a block in progress. Afterwards active is false, so process() returns before it
    // touches the interfaces released below.
    std::lock_guard<std::mutex> guard(c.lock);
    if (c.active && c.component) deactivate();
  }
  if (c.controller && !c.singleComponent)
    ctrl(c.controller)->ctrl.set_component_handler(c.controller, nullptr);
  if (c.handler) {
    // Drops only the host's reference; if the plug-in kept one, the object lives on with a null
    // core.
    c.handler->unref();
    c.handler = nullptr;
  }
  if (c.componentPoint && c.controllerPoint) {
    table<v3_connection_point_cpp>(c.componentPoint)
        ->point.disconnect(c.componentPoint, static_cast<v3_connection_point**>(c.controllerPoint));
    table<v3_connection_point_cpp>(c.controllerPoint)
        ->point.disconnect(c.controllerPoint, static_cast<v3_connection_point**>(c.componentPoint));
  }
  unref(c.componentPoint);
  unref(c.controllerPoint);
  c.componentPoint = c.controllerPoint = nullptr;
  unref(c.processor);
  c.processor = nullptr;
  if (c.controller) {
    // A single component is terminated once, through the component below; only the extra reference
    // from the query is released here.
    if (!c.singleComponent) ctrl(c.controller)->base.terminate(c.controller);
    unref(c.controller);
    c.controller = nullptr;
  }
  if (c.component) {
    comp(c.component)->base.terminate(c.component);
    unref(c.component);
    c.component = nullptr;
  }
  // Must come after every release above, as those calls run code from the bundle.
  c.module.reset();
}

// An instance has at most one window; when it is already open it is brought to the front.
void VstPlugin::showEditor() {
  PluginCore& c = *core_;
  if (QObject* window = c.editor.data()) {
    // Called by name, because the window is known here only as a QObject.
    QMetaObject::invokeMethod(window, "show");
    QMetaObject::invokeMethod(window, "raise");
    QMetaObject::invokeMethod(window, "activateWindow");
    return;
  }
  if (!c.controller) {
    qWarning("VST3: \"%s\" has no edit controller", name_.c_str());
    return;
  }
  if (!editorOpener()) return;
  const std::string ownerName = ownerTitleHook() ? ownerTitleHook()(owner) : owner;
  // The window keeps the callback, which must not keep the instance alive.
  std::weak_ptr<VstPlugin> weak = weak_from_this();
  c.editor = editorOpener()(*this, c.controller, name_ + " - " + ownerName, [weak] {
    auto p = weak.lock();
    if (!p) return;
    p->core_->editor = nullptr;
    // Work in the editor may have changed state that was not reported as an edit, so closing it
    // counts as a change.
    p->core_->dirty = true;
    if (p->onEditorClosed) p->onEditorClosed();
  });
}

// Asks the window to close instead of deleting it, leaving its own closing steps to run.
void VstPlugin::hideEditor() {
  if (QObject* window = core_->editor.data()) QMetaObject::invokeMethod(window, "close");
}

bool VstPlugin::editorOpen() const { return !core_->editor.isNull(); }
QObject* VstPlugin::editorWindow() const { return core_->editor.data(); }
int VstPlugin::latencySamples() const { return core_->latency.load(); }

// After shutdown() there is nothing to ask, so the text kept in stateText is returned. A half
// whose get_state fails is stored as empty bytes.
std::string VstPlugin::saveState() {
  PluginCore& c = *core_;
  if (!c.component) return stateText;
  auto grab = [](void* object, v3_result (*get)(void*, v3_bstream**)) {
    BytesStream* s = BytesStream::create();
    Bytes bytes;
    // The bytes are copied out before the stream's reference is dropped.
    if (get(object, s->object()) == V3_OK) bytes = s->bytes;
    s->unref();
    return bytes;
  };
  const Bytes component = grab(c.component, comp(c.component)->comp.get_state);
  const Bytes controller =
      c.controller ? grab(c.controller, ctrl(c.controller)->ctrl.get_state) : Bytes();
  return encodeState(component, controller);
}

// The component's state goes to the processor first, then to a separate controller, and the
// controller's own state comes last so it has the final say. Text that does not decode changes
// nothing.
void VstPlugin::loadState(const std::string& text) {
  PluginCore& c = *core_;
  if (!c.component || text.empty()) return;
  const std::optional<StateParts> parts = decodeState(text);
  if (!parts) {
    qWarning("VST3: invalid plugin state");
    return;
  }
  BytesStream* s = BytesStream::create(parts->component.data(), parts->component.size());
  {
    // Covers only the component's set_state; the controller calls run without the lock, so audio
    // resumes sooner.
    std::lock_guard<std::mutex> guard(c.lock);
    comp(c.component)->comp.set_state(c.component, s->object());
  }
  if (c.controller) {
    if (!c.singleComponent) {
      // The component has read to the end; the controller needs the same bytes from the start.
      s->position = 0;
      ctrl(c.controller)->ctrl.set_component_state(c.controller, s->object());
    }
    if (parts->controller) {
      BytesStream* cs = BytesStream::create(parts->controller->data(), parts->controller->size());
      ctrl(c.controller)->ctrl.set_state(c.controller, cs->object());
      cs->unref();
    }
  }
  s->unref();
}

// Once anything is parked, new edits are parked too, even if the ring has room again. Otherwise a
// new 0.9 could reach the processor ahead of a parked 0.2 for the same parameter, and the old
// value would win.
void VstPlugin::queueEdit(uint32_t paramId, double value) {
  PluginCore& c = *core_;
  if (c.pendingEdits.empty() && c.editQueue.push({paramId, value})) {
    // queued for the processor
  } else {
    c.pendingEdits[paramId] = value;
  }
  c.dirty = true;
}

// Needs to be called regularly: without it parked edits stay parked and the controller does not
// see the values the processor reports.
void VstPlugin::idle() {
  PluginCore& c = *core_;
  if (!c.controller) return;
  // Keeps the last value per parameter, so reports of 0.1, 0.2 and 0.3 lead to one controller call
  // with 0.3.
  std::map<uint32_t, double> reported;
  ParamEdit edit;
  while (c.outputQueue.pop(edit)) reported[edit.id] = edit.value;
  for (const auto& [paramId, value] : reported)
    ctrl(c.controller)->ctrl.set_parameter_normalised(c.controller, paramId, value);
  // Room is checked before the push, so an entry is erased only once the ring has taken it.
  // Entries leave in order of parameter id.
  while (!c.pendingEdits.empty() && c.editQueue.hasRoom()) {
    auto first = c.pendingEdits.begin();
    c.editQueue.push({first->first, first->second});
    c.pendingEdits.erase(first);
  }
}

// Reads and clears in one step, so a change flagged by another thread in between is not lost.
bool VstPlugin::takeDirty() { return core_->dirty.exchange(false); }
void VstPlugin::markDirty() { core_->dirty = true; }
bool VstPlugin::hasController() const { return core_->controller != nullptr; }
uint32_t VstPlugin::queuedEdits() const { return core_->editQueue.size(); }
std::size_t VstPlugin::parkedEdits() const { return core_->pendingEdits.size(); }

// Clamping would let NaN through, so it is refused first; 1.7 becomes 1.0. The controller is set
// here because queueEdit() reaches only the processor.
bool VstPlugin::setParameter(uint32_t paramId, double value) {
  PluginCore& c = *core_;
  if (!c.controller || std::isnan(value)) return false;
  value = std::clamp(value, 0.0, 1.0);
  ctrl(c.controller)->ctrl.set_parameter_normalised(c.controller, paramId, value);
  queueEdit(paramId, value);
  return true;
}

double VstPlugin::paramValue(uint32_t paramId) const {
  void* controller = core_->controller;
  return controller ? ctrl(controller)->ctrl.get_parameter_normalised(controller, paramId) : 0.0;
}

// Formats the given value, which need not be the current one; empty without a controller or when
// the plug-in gives no text.
std::string VstPlugin::paramDisplay(uint32_t paramId, double value) const {
  void* controller = core_->controller;
  if (!controller) return {};
  v3_str_128 text{};
  if (ctrl(controller)->ctrl.get_parameter_string_for_value(controller, paramId, value, text) !=
      V3_OK)
    return {};
  return fromUtf16(text, 128);
}

// Parameters are listed by index but addressed by id elsewhere. An index the plug-in gives no
// information for is skipped, so the result can be shorter than the count.
std::vector<ParamInfo> VstPlugin::parameters() const {
  std::vector<ParamInfo> out;
  void* controller = core_->controller;
  if (!controller) return out;
  const int32_t count = ctrl(controller)->ctrl.get_parameter_count(controller);
  for (int32_t i = 0; i < count; ++i) {
    v3_param_info info{};
    if (ctrl(controller)->ctrl.get_parameter_info(controller, i, &info) != V3_OK) continue;
    ParamInfo p;
    p.id = info.param_id;
    p.title = fromUtf16(info.title, 128);
    p.units = fromUtf16(info.units, 128);
    p.stepCount = info.step_count;
    p.defaultValue = info.default_normalised_value;
    p.readOnly = info.flags & V3_PARAM_READ_ONLY;
    p.isList = info.flags & V3_PARAM_IS_LIST;
    p.hidden = info.flags & V3_PARAM_IS_HIDDEN;
    p.bypass = info.flags & V3_PARAM_IS_BYPASS;
    p.value = paramValue(p.id);
    p.display = paramDisplay(p.id, p.value);
    out.push_back(std::move(p));
  }
  return out;
}

void unloadUnusedModules() {
  auto& modules = loadedModules();
  for (auto it = modules.begin(); it != modules.end();) {
    // A count of 1 means the map holds the only reference. erase() returns the next entry, so the
    // iterator advances only in the other branch.
    if (it->second.use_count() == 1) it = modules.erase(it);
    else ++it;
  }
}

}  // namespace brv::vst
