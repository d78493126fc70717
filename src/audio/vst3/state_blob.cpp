/*
 * Packs two byte blocks into one Base64 text and takes them apart again. The tag is at 0, the
 * version at 4, the component length at 8 and its bytes from 12, then come the controller length
 * and bytes, so a record has at least 16 bytes. decodeState relies on these offsets matching the
 * order of the appends in encodeState.
 */
#include "audio/vst3/state_blob.h"

#include <QByteArray>

namespace brv::vst {

namespace {

void putU32(QByteArray& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.append(static_cast<char>((v >> (8 * i)) & 0xFF));
}

// Callers check the bounds first; the 64-bit result keeps sums of offsets and lengths from
// wrapping.
uint64_t getU32(const QByteArray& in, uint64_t at) {
  uint64_t v = 0;
  for (int i = 0; i < 4; ++i)
    v |= static_cast<uint64_t>(static_cast<uint8_t>(in[static_cast<qsizetype>(at) + i])) << (8 * i);
  return v;
}

}  // namespace

std::string encodeState(const Bytes& component, const Bytes& controller) {
  QByteArray record("BRV3");
  putU32(record, 1);
  putU32(record, static_cast<uint32_t>(component.size()));
  record.append(reinterpret_cast<const char*>(component.data()),
                static_cast<qsizetype>(component.size()));
  putU32(record, static_cast<uint32_t>(controller.size()));
  record.append(reinterpret_cast<const char*>(controller.data()),
                static_cast<qsizetype>(controller.size()));
  return record.toBase64().toStdString();
}

std::optional<StateParts> decodeState(const std::string& text) {
  const QByteArray bytes = QByteArray::fromBase64(QByteArray::fromStdString(text));
  const auto size = static_cast<uint64_t>(bytes.size());
  auto slice = [&](uint64_t from, uint64_t length) {
    const auto* begin = reinterpret_cast<const uint8_t*>(bytes.constData()) + from;
    return Bytes(begin, begin + length);
  };
  StateParts parts;
  if (size < 16 || !bytes.startsWith("BRV3")) {
    parts.component = slice(0, size);
    return parts;
  }
  const uint64_t compLen = getU32(bytes, 8);
  // The size is at least 16 here, so the subtraction can't go below zero: 20 bytes leave room for
  // a component of 4, with the controller length at 16.
  if (size - 16 < compLen) return std::nullopt;
  parts.component = slice(12, compLen);
  const uint64_t ctrlLen = getU32(bytes, 12 + compLen);
  // A zero length leaves the controller unset, so an empty controller state comes back as none.
  if (ctrlLen != 0 && size - 16 - compLen >= ctrlLen) parts.controller = slice(16 + compLen, ctrlLen);
  return parts;
}

}  // namespace brv::vst
