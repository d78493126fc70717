/*
 * Turns the user data of an SCTE 104 packet into JSON in one pass from front to back. After the
 * leading payload byte, the first two message bytes choose the form: 0xFFFF means a list of
 * operations, other values are the id of a single one. Each listed operation adds an object to
 * "ops" and a phrase to the summary. A message cut short gives a "text" that says so, or the
 * operations that could still be read.
 */
#include "sdi/codec/scte104_text.h"

#include <cstdio>

#include "sdi/codec/anc_kinds.h"

namespace brv::sdi {

namespace {

const char* spliceTypeName(int type) {
  switch (type) {
    case 1: return "start (normal)";
    case 2: return "start (immediate)";
    case 3: return "end (normal)";
    case 4: return "end (immediate)";
    case 5: return "cancel";
    default: return "?";
  }
}

}  // namespace

std::string scte104OpName(uint16_t id) {
  switch (id) {
    case 0x0001: return "init_request";
    case 0x0002: return "init_response";
    case 0x0003: return "alive_request";
    case 0x0004: return "alive_response";
    case 0x0007: return "inject_response";
    case 0x0008: return "inject_complete_response";
    case 0x0009: return "config_request";
    case 0x000A: return "config_response";
    case 0x0100: return "inject_section";
    case 0x0101: return "splice_request";
    case 0x0102: return "splice_null";
    case 0x0103: return "start_schedule_download";
    case 0x0104: return "time_signal_request";
    case 0x0105: return "transmit_schedule";
    case 0x0106: return "component_mode_DPI";
    case 0x0107: return "encrypted_DPI";
    case 0x0108: return "insert_descriptor";
    case 0x0109: return "insert_DTMF_descriptor";
    case 0x010A: return "insert_avail_descriptor";
    case 0x010B: return "insert_segmentation_descriptor";
    case 0x010C: return "proprietary_command";
    case 0x010D: return "schedule_component_mode";
    case 0x010E: return "schedule_definition";
    case 0x010F: return "insert_tier";
    case 0x0110: return "insert_time_descriptor";
    case 0x0300: return "insert_audio_descriptor";
    default:
      return "op 0x" + hexByte(static_cast<uint8_t>(id >> 8)) + hexByte(static_cast<uint8_t>(id & 0xFF));
  }
}

nlohmann::json describeScte104(const std::vector<uint8_t>& d) {
  nlohmann::json out = {{"format", "SCTE-104"}};
  if (d.size() <= 1) {
    out["text"] = "SCTE-104 (empty)";
    return out;
  }
  out["payloadDescriptor"] = d[0];
  const uint8_t* m = d.data() + 1;
  const size_t L = d.size() - 1;
  // Neither reader checks bounds, so each use below comes after a test of L or u that covers its
  // bytes.
  auto u16 = [m](size_t i) { return static_cast<unsigned>(m[i] << 8 | m[i + 1]); };
  auto u32 = [m](size_t i) {
    return static_cast<uint32_t>(m[i]) << 24 | static_cast<uint32_t>(m[i + 1]) << 16 |
           static_cast<uint32_t>(m[i + 2]) << 8 | m[i + 3];
  };
  if (L < 2) {
    out["text"] = "SCTE-104 (short)";
    return out;
  }
  if (!(m[0] == 0xFF && m[1] == 0xFF)) {
    if (L < 13) {
      out["text"] = "SCTE-104 (short)";
      return out;
    }
    const std::string name = scte104OpName(static_cast<uint16_t>(u16(0)));
    out["op"] = name;
    out["messageNumber"] = m[10];
    out["text"] = "SCTE-104 " + name;
    return out;
  }
  if (L < 12) {
    out["text"] = "SCTE-104 multiple_operation_message (short)";
    return out;
  }
  out["messageNumber"] = m[6];
  out["asIndex"] = m[5];
  // k is the index of the operation count. The time type in m[10] decides how many timestamp bytes
  // come before it: with none it stays at 11, while type 2 has four and moves it to 15.
  size_t k = 11;
  switch (m[10]) {
    case 1: k = 17; break;
    case 2: k = 15; break;
    case 3: k = 13; break;
    default: break;
  }
  if (k >= L) {
    out["text"] = "SCTE-104 (short)";
    return out;
  }
  nlohmann::json ops = nlohmann::json::array();
  std::vector<std::string> texts;
  const int count = m[k];
  size_t p = k + 1;
  // Stops at the announced count or when fewer than the four bytes of id and length remain, so a
  // truncated message still yields its leading operations.
  for (int index = 1; count > 0 && p + 4 <= L; ++index) {
    const uint16_t id = static_cast<uint16_t>(u16(p));
    const size_t declared = u16(p + 2);
    const size_t q = p + 4;
    // u counts the bytes really present. A splice_request that declares 14 with 10 left gives u =
    // 10, so its fields are skipped and the text is just the operation name.
    const size_t u = declared < L - q ? declared : L - q;
    nlohmann::json op = {{"op", scte104OpName(id)}, {"id", id}, {"length", declared}};
    std::string text = scte104OpName(id);
    if (id == 0x0101 && u >= 14) {
      op["spliceType"] = m[q];
      op["eventId"] = u32(q + 1);
      op["programId"] = u16(q + 5);
      op["prerollMs"] = u16(q + 7);
      op["breakDuration"] = u16(q + 9) / 10.0;
      op["availNum"] = m[q + 11];
      op["availsExpected"] = m[q + 12];
      op["autoReturn"] = m[q + 13] != 0;
      char buf[256];
      std::snprintf(buf, sizeof buf, "splice %s, event %u, preroll %u ms, break %.1f s%s",
                    spliceTypeName(m[q]), u32(q + 1), u16(q + 7), u16(q + 9) / 10.0,
                    m[q + 13] ? ", auto return" : "");
      text = buf;
    } else if (id == 0x0104 && u >= 2) {
      op["prerollMs"] = u16(q);
      text = "time_signal, preroll " + std::to_string(u16(q)) + " ms";
    } else if (id == 0x010B && u >= 9) {
      const uint32_t event = u32(q);
      const bool cancel = m[q + 4] != 0;
      const unsigned duration = u16(q + 5);
      op["segmentationEventId"] = event;
      op["cancel"] = cancel;
      op["duration"] = duration;
      // The segmentation type follows an identifier of variable length, whose size is at offset 8:
      // size 0 puts the type at offset 9, size 8 at offset 17. If that lies beyond u, the type is
      // left out but the fields above stay.
      const size_t t = 9 + m[q + 8];
      if (t < u) {
        op["segmentationType"] = m[q + t];
        text = "segmentation type 0x" + hexByte(m[q + t]) + ", event " + std::to_string(event);
        if (duration != 0) text += ", " + std::to_string(duration) + " s";
        if (cancel) text += ", cancel";
      }
    }
    texts.push_back(text);
    ops.push_back(op);
    if (index == count) break;
    // Advances by the declared length, not by u; when that leads past the end of the message, the
    // loop test fails.
    p = q + declared;
  }
  out["ops"] = ops;
  std::string summary = "SCTE-104:";
  for (size_t i = 0; i < texts.size(); ++i) {
    summary += " " + texts[i];
    if (i + 1 < texts.size()) summary += ";";
  }
  out["text"] = summary;
  return out;
}

}  // namespace brv::sdi
