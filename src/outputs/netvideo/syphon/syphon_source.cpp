/*
 * Binds an input to a matching Syphon server and turns its pictures into video frames. update()
 * polls: it connects when unbound, and unbinds when the server has left the directory or its port
 * is found dead. Pictures arrive through the client's handler, which reaches the source through
 * the shared Rx; deliver() runs only with the Rx mutex held. Stopping a client waits for its
 * handler, so it is done without that mutex.
 */
#include "outputs/netvideo/syphon/syphon_source.h"

#include <QDebug>
#include <QString>
#include <chrono>
#include <cmath>
#include <cstring>

#include "outputs/netvideo/common/placeholder_card.h"
#include "outputs/netvideo/syphon/syphon_servers.h"
#include "state/input_state.h"

namespace brv::syphon {

namespace {

std::int64_t sourceNowUs() {
  return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

}  // namespace

SyphonSource::SyphonSource(const InputState& input) : Source(input) {
  target_ = parseTarget(input.source.deviceId.value_or(""));
  label_ = input.source.deviceLabel.value_or(displayName(target_));
  rx_ = std::make_shared<Rx>();
  rx_->owner = this;
  if (target_.uuid.empty() && target_.app.empty() && target_.name.empty())
    showCard("No Syphon server selected");
  else
    showCard(QString("Waiting for %1\u2026").arg(escapedName(label_)));
}

SyphonSource::~SyphonSource() {
  {
    std::lock_guard lock(rx_->mutex);  // waits for a delivery in progress
    // A handler keeps the Rx alive through its own shared pointer and does nothing once owner is
    // null. The mutex is released before stop(), which waits for a handler that may itself want
    // it.
    rx_->owner = nullptr;
  }
  if (client_) {
    client_->stop();
    client_.reset();
  }
  std::lock_guard lock(rx_->mutex);
  cachedSurface_ = nullptr;
}

void SyphonSource::showCard(const QString& message) {
  publishImage(placeholderCard("Syphon", message, "#1E88E5"));
  // With the size at 0 the next picture counts as a change of size, so deliver() reports it and
  // clears the error even if the size is the same as before.
  width_ = 0;
  height_ = 0;
}

void SyphonSource::notRunning() {
  SourceInfo info;
  info.error = "Syphon server " + label_ + " is not running";
  if (onInfo) onInfo(info);
}

void SyphonSource::connect() {
  if (client_) return;
  if (target_.uuid.empty() && target_.app.empty() && target_.name.empty()) return;
  Platform& p = platform();
  for (const Server& description : matchingServers(target_)) {
    // A dead port does not end the search: the next match may be another instance that answers.
    if (description.uuid.empty() || !p.portAlive(description.uuid)) {
      requestAnnounce();
      continue;
    }
    std::shared_ptr<Rx> rx = rx_;
    std::unique_ptr<Client> client = p.connect(description, [rx](Client& c) {
      std::lock_guard lock(rx->mutex);
      if (rx->owner) rx->owner->deliver(c);
    });
    if (!client) continue;
    if (!client->valid()) {
      client->stop();
      continue;
    }
    client_ = std::move(client);
    boundUuid_ = description.uuid;
    // Silence is counted from the binding, so a server without a picture yet is not probed at
    // once.
    lastFrameUs_ = sourceNowUs();
    errorShown_ = false;
    std::lock_guard lock(rx_->mutex);
    deliver(*client_);  // a picture may be waiting already
    return;
  }
  if (!errorShown_) {
    errorShown_ = true;
    notRunning();
  }
}

void SyphonSource::deliver(Client& client) {
  std::shared_ptr<const Surface> surface = client.newFrameImage();
  if (!surface) return;
  const int w = surface->width, h = surface->height;
  if (w < 1 || h < 1) return;
  // Pictures are read as four-byte BGRA rows, never past the surface.
  const std::int64_t row = std::int64_t(w) * 4;
  // The last row needs no padding: width 2, height 3 and bytesPerRow 12 require 12 * 2 + 8 = 32
  // bytes, not 36.
  if (surface->pixelFormat != kPixelFormatBgra || surface->bytesPerRow < row ||
      std::int64_t(surface->pixels.size()) < std::int64_t(surface->bytesPerRow) * (h - 1) + row) {
    refused_.fetch_add(1);
    if (!refusalLogged_) {
      refusalLogged_ = true;
      qWarning().noquote() << "Syphon input" << QString::fromStdString(key)
                           << "drops pictures it cannot read as BGRA rows";
    }
    return;
  }
  std::shared_ptr<VideoFrame> f = VideoFrame::allocate(PixFmt::Bgra, w, h);
  if (!f) return;
  if (f->stride[0] == row && surface->bytesPerRow == row) {
    std::memcpy(f->data[0], surface->pixels.data(), std::size_t(row) * std::size_t(h));
  } else {
    for (int y = 0; y < h; ++y)
      std::memcpy(f->data[0] + std::size_t(y) * std::size_t(f->stride[0]),
                  surface->pixels.data() + std::size_t(y) * std::size_t(surface->bytesPerRow), std::size_t(row));
  }
  cachedSurface_ = surface.get();
  f->fullRange = true;
  f->topDown = false;  // servers publish the bottom row first
  const std::int64_t now = sourceNowUs();
  f->timeUs = now;
  lastFrameUs_ = now;
  publish(std::move(f));
  if (w != width_ || h != height_) {
    width_ = w;
    height_ = h;
    SourceInfo info;
    info.width = w;
    info.height = h;
    info.interlaced = false;
    info.clearError = true;
    if (onInfo) onInfo(info);
  }
}

void SyphonSource::unbind() {
  // Stopped first, so that no late picture replaces the card or sets the size again.
  if (client_) client_->stop();
  client_.reset();
  boundUuid_.clear();
  {
    std::lock_guard lock(rx_->mutex);
    cachedSurface_ = nullptr;
  }
  showCard(QString("Waiting for %1\u2026").arg(escapedName(label_)));
  notRunning();
  // Keeps the connect() that follows in the same update from reporting the error a second time.
  errorShown_ = true;
}

void SyphonSource::update(double nowMs, const InputState&) {
  if (std::abs(nowMs - lastCheckMs_) < 500) return;
  lastCheckMs_ = nowMs;
  if (!client_) return connect();
  Platform& p = platform();
  bool gone = !client_->valid();
  if (!gone) {
    gone = true;
    // A restarted server has a new UUID, so the old one is missing here; after unbind() the
    // connect() below can find it by name.
    for (const Server& s : p.directory())
      if (s.uuid == boundUuid_) gone = false;
  }
  const std::int64_t sinceUs = sourceNowUs() - lastFrameUs_;
  bool duplicate = false;
  // A silent server is kept while its port answers, so a still picture stays. The port is asked
  // after 2 s of silence, or after 0.4 s when a second match exists; the bound server counts as
  // the first.
  if (!gone && sinceUs > 400000 && std::abs(nowMs - lastProbeMs_) >= 400)
    duplicate = matchingServers({boundUuid_, target_.app, target_.name}).size() > 1;
  if (gone) {
    unbind();
  } else if (duplicate || (sinceUs > 2000000 && std::abs(nowMs - lastProbeMs_) >= 2000)) {
    lastProbeMs_ = nowMs;
    if (boundUuid_.empty() || !p.portAlive(boundUuid_)) {
      requestAnnounce();
      unbind();
    }
  }
  if (client_) {
    const double fps = measuredFps();
    // Changes of up to 0.5 are not reported; a reported rate is rounded to two decimals, 59.9401
    // to 59.94.
    if (fps > 0 && std::abs(fps - lastFps_) > 0.5) {
      lastFps_ = fps;
      SourceInfo info;
      info.width = width_;
      info.height = height_;
      info.fps = std::round(fps * 100) / 100;
      if (onInfo) onInfo(info);
    }
    return;
  }
  connect();
}

std::unique_ptr<Source> makeInput(const InputState& input) { return std::make_unique<SyphonSource>(input); }

}  // namespace brv::syphon
