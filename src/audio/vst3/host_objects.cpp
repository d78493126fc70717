/*
 * Implements the host's side of the VST3 C interfaces: a memory stream, the host application,
 * parameter changes with their queues, and an event list. Each kind has one constant function
 * table, and each object points to its table, so an interface pointer is simply the object's
 * address and the functions cast self back to the object. Only the stream is freed by reference
 * counting. The others report a fixed count, and the host must keep them alive while a plug-in
 * uses them.
 */
#include "audio/vst3/host_objects.h"

#include <algorithm>
#include <cstring>

namespace brv::vst {

namespace {

// The base holds the three common entries and the stream's own follow, the order in which a
// plug-in looks them up. The other tables below are laid out in the same way.
struct BStreamTable : v3_funknown {
  v3_bstream stream;
};

BytesStream* asStream(void* self) { return static_cast<BytesStream*>(self); }

// A successful query hands out a new reference, which the caller must release; a failed one clears
// *obj.
v3_result V3_API streamQuery(void* self, const v3_tuid iid, void** obj) {
  if (!obj) return V3_INVALID_ARG;
  if (v3_tuid_match(iid, v3_funknown_iid) || v3_tuid_match(iid, v3_bstream_iid)) {
    asStream(self)->refs.fetch_add(1);
    *obj = self;
    return V3_OK;
  }
  *obj = nullptr;
  return V3_NO_INTERFACE;
}
uint32_t V3_API streamRef(void* self) { return asStream(self)->refs.fetch_add(1) + 1; }
uint32_t V3_API streamUnref(void* self) {
  BytesStream* s = asStream(self);
  // fetch_sub() returns the count before the change, so exactly one caller sees zero left and
  // deletes. The result is kept in a local because s may be gone by the return.
  const uint32_t left = s->refs.fetch_sub(1) - 1;
  if (left == 0) delete s;
  return left;
}
v3_result V3_API streamRead(void* self, void* buffer, int32_t count, int32_t* done) {
  BytesStream* s = asStream(self);
  if (!buffer || count < 0) return V3_INVALID_ARG;
  const int64_t size = static_cast<int64_t>(s->bytes.size());
  // Reading at or past the end gives zero bytes and still succeeds, so the caller must look at
  // done. With 10 bytes, position 8 and count 4, n is 2 and the position ends at 10.
  const int64_t n = s->position >= size ? 0 : std::min<int64_t>(count, size - s->position);
  if (n > 0) std::memcpy(buffer, s->bytes.data() + s->position, static_cast<size_t>(n));
  s->position += n;
  if (done) *done = static_cast<int32_t>(n);
  return V3_OK;
}
v3_result V3_API streamWrite(void* self, void* buffer, int32_t count, int32_t* done) {
  BytesStream* s = asStream(self);
  if (!buffer || count < 0) return V3_INVALID_ARG;
  const auto end = static_cast<size_t>(s->position + count);
  // A write past the end grows the stream, and any gap left by a seek is filled with zeros: with 4
  // bytes, position 6 and count 2, the size becomes 8 and bytes 4 and 5 are zero.
  if (s->bytes.size() < end) s->bytes.resize(end, 0);
  if (count > 0) std::memcpy(s->bytes.data() + s->position, buffer, static_cast<size_t>(count));
  s->position += count;
  if (done) *done = count;
  return V3_OK;
}
v3_result V3_API streamSeek(void* self, int64_t offset, int32_t mode, int64_t* result) {
  BytesStream* s = asStream(self);
  int64_t base = 0;
  if (mode == V3_SEEK_CUR) base = s->position;
  else if (mode != V3_SEEK_SET) base = static_cast<int64_t>(s->bytes.size());
  const int64_t to = base + offset;
  // A target before the start is refused and the position stays. One past the end is accepted;
  // streamRead() and streamWrite() deal with it.
  if (to < 0) return V3_INVALID_ARG;
  s->position = to;
  if (result) *result = to;
  return V3_OK;
}
v3_result V3_API streamTell(void* self, int64_t* pos) {
  if (!pos) return V3_INVALID_ARG;
  *pos = asStream(self)->position;
  return V3_OK;
}

const BStreamTable kStreamTable = [] {
  BStreamTable t{};
  t.query_interface = streamQuery;
  t.ref = streamRef;
  t.unref = streamUnref;
  t.stream.read = streamRead;
  t.stream.write = streamWrite;
  t.stream.seek = streamSeek;
  t.stream.tell = streamTell;
  return t;
}();

// Objects owned by the host for the length of a call: plug-ins may count
// references, but nothing is freed by them.
uint32_t V3_API fixedRef(void*) { return 1; }
// Refuses every interface id. Clearing *obj keeps a caller from using an old pointer left there.
v3_result V3_API noInterface(void*, const v3_tuid, void** obj) {
  if (obj) *obj = nullptr;
  return V3_NO_INTERFACE;
}

struct HostTable : v3_funknown {
  v3_host_application app;
};
struct HostObject {
  const HostTable* table;
};
v3_result V3_API hostQuery(void* self, const v3_tuid iid, void** obj) {
  if (!obj) return V3_INVALID_ARG;
  if (v3_tuid_match(iid, v3_funknown_iid) || v3_tuid_match(iid, v3_host_application_iid)) {
    *obj = self;
    return V3_OK;
  }
  *obj = nullptr;
  return V3_NO_INTERFACE;
}
v3_result V3_API hostName(void*, v3_str_128 name) {
  // 128 is the capacity of v3_str_128 in UTF-16 units.
  toUtf16("Brivane", name, 128);
  return V3_OK;
}
// Plug-ins can't have the host create objects for them; the cleared *obj goes with the refusal.
v3_result V3_API hostCreate(void*, v3_tuid, v3_tuid, void** obj) {
  if (obj) *obj = nullptr;
  return V3_NOT_IMPLEMENTED;
}
const HostTable kHostTable = [] {
  HostTable t{};
  t.query_interface = hostQuery;
  t.ref = fixedRef;
  t.unref = fixedRef;
  t.app.get_name = hostName;
  t.app.create_instance = hostCreate;
  return t;
}();

struct QueueTable : v3_funknown {
  v3_param_value_queue queue;
};
ParamQueue* asQueue(void* self) { return static_cast<ParamQueue*>(self); }
v3_param_id V3_API queueId(void* self) { return asQueue(self)->id; }
int32_t V3_API queueCount(void* self) { return asQueue(self)->count; }
v3_result V3_API queueGet(void* self, int32_t idx, int32_t* offset, double* value) {
  ParamQueue* q = asQueue(self);
  // Valid indices are 0 to count - 1; entries beyond that may hold old points. Both outputs are
  // optional.
  if (idx < 0 || idx >= q->count) return V3_INVALID_ARG;
  if (offset) *offset = q->points[static_cast<size_t>(idx)].first;
  if (value) *value = q->points[static_cast<size_t>(idx)].second;
  return V3_OK;
}
v3_result V3_API queueAdd(void* self, int32_t offset, double value, int32_t* idx) {
  ParamQueue* q = asQueue(self);
  // The queue has a fixed capacity: once it is full, the point is dropped and V3_FALSE tells the
  // caller.
  if (q->count >= ParamQueue::kPoints) return V3_FALSE;
  q->points[static_cast<size_t>(q->count)] = {offset, value};
  // The new point's index is the count before it grows: the fourth point gets index 3. Points stay
  // in the order added, and offsets are not compared.
  if (idx) *idx = q->count;
  ++q->count;
  return V3_OK;
}
const QueueTable kQueueTable = [] {
  QueueTable t{};
  t.query_interface = noInterface;
  t.ref = fixedRef;
  t.unref = fixedRef;
  t.queue.get_param_id = queueId;
  t.queue.get_point_count = queueCount;
  t.queue.get_point = queueGet;
  t.queue.add_point = queueAdd;
  return t;
}();

struct ChangesTable : v3_funknown {
  v3_param_changes changes;
};
ParamChanges* asChanges(void* self) { return static_cast<ParamChanges*>(self); }
int32_t V3_API changesCount(void* self) { return asChanges(self)->used; }
v3_param_value_queue** V3_API changesGet(void* self, int32_t idx) {
  ParamChanges* c = asChanges(self);
  if (idx < 0 || idx >= c->used) return nullptr;
  // Points into the queues vector, so the result holds only until reserve() replaces the contents.
  // The cast relies on a queue starting with its table pointer.
  return reinterpret_cast<v3_param_value_queue**>(&c->queues[static_cast<size_t>(idx)]);
}
v3_param_value_queue** V3_API changesAdd(void* self, v3_param_id* id, int32_t* index) {
  if (!id) return nullptr;
  // Gives the existing queue when the parameter already has one, and null when all reserved queues
  // are taken.
  ParamQueue* q = asChanges(self)->queueFor(*id, index);
  return reinterpret_cast<v3_param_value_queue**>(q);
}
const ChangesTable kChangesTable = [] {
  ChangesTable t{};
  t.query_interface = noInterface;
  t.ref = fixedRef;
  t.unref = fixedRef;
  t.changes.get_param_count = changesCount;
  t.changes.get_param_data = changesGet;
  t.changes.add_param_data = changesAdd;
  return t;
}();

// An event list that stays empty: it reports no events, and events that a plug-in adds are
// accepted but not kept.
struct EventsTable : v3_funknown {
  v3_event_list list;
};
uint32_t V3_API eventsCount(void*) { return 0; }
v3_result V3_API eventsGet(void*, int32_t, v3_event*) { return V3_INVALID_ARG; }
v3_result V3_API eventsAdd(void*, v3_event*) { return V3_OK; }
const EventsTable kEventsTable = [] {
  EventsTable t{};
  t.query_interface = noInterface;
  t.ref = fixedRef;
  t.unref = fixedRef;
  t.list.get_event_count = eventsCount;
  t.list.get_event = eventsGet;
  t.list.add_event = eventsAdd;
  return t;
}();

}  // namespace

BytesStream::BytesStream() : table(&kStreamTable) {}

BytesStream* BytesStream::create() { return new BytesStream(); }

BytesStream* BytesStream::create(const uint8_t* data, std::size_t size) {
  auto* s = new BytesStream();
  // Copies the bytes, so the caller's buffer may go away afterwards.
  s->bytes.assign(data, data + size);
  return s;
}

// Takes the same path as a plug-in's release, so whichever side lets go last deletes the stream.
void BytesStream::unref() { streamUnref(this); }

// One object serves the whole process. Its only member is the table pointer, which is what makes
// the cast valid.
v3_funknown** hostApplication() {
  static HostObject host{&kHostTable};
  return reinterpret_cast<v3_funknown**>(&host);
}

ParamQueue::ParamQueue() : table(&kQueueTable) {}

ParamChanges::ParamChanges() : table(&kChangesTable) {}

// Sets how many parameters can have a queue, at least one. Queue pointers handed out earlier must
// not be used after this.
void ParamChanges::reserve(int count) {
  queues.assign(static_cast<size_t>(std::max(count, 1)), ParamQueue());
  used = 0;
}

// Keeps one queue per parameter, found by a linear search of those in use. If only id 7 is in use,
// asking for 9 takes slot 1 and raises used to 2; asking for 7 again returns slot 0.
ParamQueue* ParamChanges::queueFor(v3_param_id id, int32_t* index) {
  for (int32_t i = 0; i < used; ++i)
    if (queues[static_cast<size_t>(i)].id == id) {
      if (index) *index = i;
      return &queues[static_cast<size_t>(i)];
    }
  // The vector is not grown here, since that could move queues whose addresses were already handed
  // out. When none is left, index is not written.
  if (used >= static_cast<int32_t>(queues.size())) return nullptr;
  ParamQueue& q = queues[static_cast<size_t>(used)];
  q.id = id;
  // A slot may still hold points from an earlier use, so it starts again from empty.
  q.count = 0;
  if (index) *index = used;
  ++used;
  return &q;
}

EventList::EventList() : table(&kEventsTable) {}

}  // namespace brv::vst
