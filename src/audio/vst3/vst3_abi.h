// The VST3 interfaces as plain C tables (the "travesty" headers), and the
// few helpers every file of the host uses to call through them: an object
// is a pointer to its table pointer, and every call passes the object back.
#pragma once

#include <cstdint>
#include <string>

#include "travesty/audio_processor.h"
#include "travesty/component.h"
#include "travesty/edit_controller.h"
#include "travesty/events.h"
#include "travesty/factory.h"
#include "travesty/host.h"
#include "travesty/view.h"

namespace brv::vst {

// The table of an object whose first member is the table pointer.
template <class Table>
Table* table(void* object) {
  return *static_cast<Table**>(object);
}

inline void unref(void* object) {
  if (object) table<v3_funknown>(object)->unref(object);
}

// Asks an object for another of its interfaces; null when it has none.
inline void* queryInterface(void* object, const v3_tuid iid) {
  if (!object) return nullptr;
  void* out = nullptr;
  if (table<v3_funknown>(object)->query_interface(object, iid, &out) != V3_OK) return nullptr;
  return out;
}

// A class identifier as 32 upper-case hexadecimal digits, in stored order.
std::string uidToString(const v3_tuid uid);
// Reads 32 hexadecimal digits; false for anything else.
bool uidFromString(const std::string& text, v3_tuid out);
// UTF-16 text of a fixed buffer (up to its first zero) in UTF-8.
std::string fromUtf16(const int16_t* text, int capacity);
// Writes UTF-8 text into a fixed UTF-16 buffer, always terminated.
void toUtf16(const std::string& text, int16_t* out, int capacity);
// A fixed 8-bit buffer up to its first zero.
std::string fromFixed(const char* text, int capacity);

}  // namespace brv::vst
