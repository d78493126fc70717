// One VST3 effect running in an audio strip behind the mixer's plug-in
// interface. Loading, set-up, editor requests, states and parameters run on
// the GUI thread; `process` runs on the mixer thread and only tries the
// instance's lock, so a block that arrives during a state restore or a
// restart passes through unchanged. Instances are only held by shared
// pointers, and the last one is always let go on the GUI thread.
#pragma once

#include <QPointer>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/mix/audio_types.h"
#include "state/audio_strip.h"

namespace brv::vst {

struct PluginCore;

struct ParamInfo {
  uint32_t id = 0;
  std::string title;
  std::string units;
  std::string display;
  double value = 0;
  double defaultValue = 0;
  int32_t stepCount = 0;
  bool readOnly = false;
  bool hidden = false;
  bool isList = false;
  bool bypass = false;
};

class VstPlugin : public AudioPlugin, public std::enable_shared_from_this<VstPlugin> {
 public:
  // Opens a plug-in's editor window and returns it (it deletes itself when
  // closed); installed by the user interface.
  using EditorOpener = std::function<QObject*(VstPlugin& plugin, void* controller,
                                              const std::string& title,
                                              std::function<void()> onClosed)>;
  static void setEditorOpener(EditorOpener opener);
  // The owner's name as the operator knows it, for window titles.
  using OwnerTitle = std::function<std::string(const std::string& owner)>;
  static void setOwnerTitle(OwnerTitle title);

  // Loads and starts the slot's class; null with the reason in `error`.
  static std::shared_ptr<VstPlugin> create(const std::string& owner, const PluginSlot& slot,
                                           std::string* error = nullptr);
  ~VstPlugin() override;

  void process(float* left, float* right, int frames) override;
  // Stops and releases the plug-in; idempotent.
  void shutdown();

  void showEditor() override;
  void hideEditor() override;
  bool editorOpen() const;
  QObject* editorWindow() const;
  int latencySamples() const;
  std::string name() const override { return name_; }

  std::string saveState() override;
  void loadState(const std::string& text) override;

  // GUI-thread exchange with the processor: values the processor reported
  // go to the controller, parked edits go to the processor.
  void idle();
  bool takeDirty();
  void markDirty();
  std::vector<ParamInfo> parameters() const;
  double paramValue(uint32_t id) const;
  std::string paramDisplay(uint32_t id, double value) const;
  bool setParameter(uint32_t id, double value);
  // Queues an edit for the processor (the controller already has it).
  void queueEdit(uint32_t id, double value);

  // Edits waiting for the processor, and those parked behind a full queue.
  uint32_t queuedEdits() const;
  std::size_t parkedEdits() const;
  bool hasController() const;
  // Deactivates and activates again, with a new set-up when the restart
  // flags say the buses changed; GUI thread.
  void restart(int32_t flags);

  std::string owner;
  std::string id;
  std::string path;
  std::string uid;
  std::string vendor;
  std::string stateText;
  std::function<void()> onEditorClosed;

 private:
  VstPlugin(std::string owner, std::string id);
  bool setUpBuses(std::string* error);
  void activate();
  void deactivate();

  friend struct PluginCore;
  friend struct ComponentHandlerObject;
  std::unique_ptr<PluginCore> core_;
  std::string name_;
};

// Drops loaded bundles that no instance holds any more.
void unloadUnusedModules();

}  // namespace brv::vst
