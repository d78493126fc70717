#include "data_channel.h"

#include "sctp_transport.h"

namespace brv::rtc {

DataChannel::DataChannel(std::string label, DataChannelInit init, Sender sender, Closer closer)
    : label_(std::move(label)), init_(std::move(init)), sender_(std::move(sender)), closer_(std::move(closer)) {
  if (init_.id) stream_ = *init_.id;
}

std::optional<uint16_t> DataChannel::id() const {
  const int s = stream_;
  return s < 0 ? std::nullopt : std::optional<uint16_t>(uint16_t(s));
}

bool DataChannel::send(message_variant data) {
  if (!isOpen()) return false;
  auto m = make_message(std::move(data));
  return sender_(uint16_t(stream_.load()), *m);
}

bool DataChannel::send(const std::byte* data, size_t size) {
  if (!isOpen()) return false;
  Message m(data, data + size, Message::Binary);
  return sender_(uint16_t(stream_.load()), m);
}

void DataChannel::close() {
  if (closed_.exchange(true)) return;
  if (stream_ >= 0 && closer_) closer_(uint16_t(stream_.load()));
  triggerClosed();
}

void DataChannel::assignStream(uint16_t stream) { stream_ = stream; }

void DataChannel::setOpen() {
  if (closed_ || open_.exchange(true)) return;
  triggerOpen();
}

void DataChannel::remoteClosed() {
  if (closed_.exchange(true)) return;
  triggerClosed();
}

void DataChannel::incoming(uint32_t ppid, std::vector<uint8_t> data) {
  switch (ppid) {
    case SctpTransport::String:
      triggerMessage(std::string(data.begin(), data.end()));
      break;
    case SctpTransport::StringEmpty:
      triggerMessage(std::string());
      break;
    case SctpTransport::Binary:
      triggerMessage(binary(reinterpret_cast<const std::byte*>(data.data()),
                            reinterpret_cast<const std::byte*>(data.data()) + data.size()));
      break;
    case SctpTransport::BinaryEmpty:
      triggerMessage(binary());
      break;
    default:
      break;
  }
}

}  // namespace brv::rtc
