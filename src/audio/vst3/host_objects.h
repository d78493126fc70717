// The objects the host hands to plug-ins: the in-memory byte stream of
// states, the host application, the parameter-change lists and the event
// lists of a process call. Each starts with its table pointer, so a pointer
// to it is the object the interfaces expect.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <vector>

#include "audio/vst3/vst3_abi.h"

namespace brv::vst {

// A growable in-memory stream; reference counted, deleted at zero.
struct BytesStream {
  static BytesStream* create();
  static BytesStream* create(const uint8_t* data, std::size_t size);
  v3_bstream** object() { return reinterpret_cast<v3_bstream**>(this); }
  void unref();

  const void* table;
  std::atomic<uint32_t> refs{1};
  std::vector<uint8_t> bytes;
  int64_t position = 0;

 private:
  BytesStream();
};

// The one host object of the process; its name is "Brivane".
v3_funknown** hostApplication();

// One parameter's points of a process call; at most kPoints are kept.
struct ParamQueue {
  static constexpr int kPoints = 64;
  const void* table;
  v3_param_id id = 0;
  int32_t count = 0;
  std::array<std::pair<int32_t, double>, kPoints> points{};
  ParamQueue();
};

// The parameter changes of a process call, sized once at set-up; adding a
// parameter beyond the capacity fails rather than allocating.
struct ParamChanges {
  ParamChanges();
  v3_param_changes** object() { return reinterpret_cast<v3_param_changes**>(this); }
  void reserve(int queues);
  void clear() { used = 0; }
  // The queue of a parameter, taken from the free ones when it has none;
  // null when all are taken.
  ParamQueue* queueFor(v3_param_id id, int32_t* index);

  const void* table;
  std::vector<ParamQueue> queues;
  int32_t used = 0;
};

// An event list that holds nothing: the host sends no events and drops
// what a plug-in sends back.
struct EventList {
  EventList();
  v3_event_list** object() { return reinterpret_cast<v3_event_list**>(this); }
  const void* table;
};

}  // namespace brv::vst
