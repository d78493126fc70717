/*
 * Holds the link to one peer, passes calls down to it and its events up. open or openOffer builds
 * the link through the registered factory, and acceptAnswer completes an offered call; without a
 * link the other methods return a default or keep the value for later. They copy the link pointer
 * under linkMutex_ and use the copy unlocked, so close can take the link away while another thread
 * is still using it.
 */
#include "call/session.h"

#include <QDebug>
#include <stdexcept>

#include "call/offer_check.h"

namespace brv::call {

PeerLinkFactory& peerLinkFactory() {
  static PeerLinkFactory factory;
  return factory;
}

std::shared_ptr<Session> Session::create(std::string id, std::uint64_t serial, CallConfig config,
                                         Events events, CallNet net) {
  // make_shared could not reach the private constructor. Shared ownership is required: without it
  // makeLink's weak_from_this() would be empty and the callbacks would do nothing.
  return std::shared_ptr<Session>(
      new Session(std::move(id), serial, std::move(config), std::move(events), std::move(net)));
}

Session::Session(std::string id, std::uint64_t serial, CallConfig config, Events events,
                 CallNet net)
    : id(std::move(id)),
      serial(serial),
      events_(std::move(events)),
      net_(std::move(net)),
      config_(std::move(config)) {}

Session::~Session() {
  try {
    close();
  } catch (...) {
  }
}

std::shared_ptr<PeerLink> Session::link() const {
  std::lock_guard lock(linkMutex_);
  return link_;
}

void Session::open(const std::string& offerSdp) {
  // Checked first, so that a refused offer throws before a link is made.
  checkOffer(offerSdp);
  makeLink(true)->answer(offerSdp);
}

void Session::openOffer() { makeLink(false)->offer(); }

void Session::acceptAnswer(const std::string& answerSdp) {
  const std::shared_ptr<PeerLink> l = link();
  if (!l) throw std::runtime_error("The call was closed");
  l->acceptAnswer(answerSdp);
}

std::shared_ptr<PeerLink> Session::makeLink(bool answering) {
  const PeerLinkFactory& factory = peerLinkFactory();
  if (!factory) throw std::runtime_error("This Brivane has no call media engine");
  // The link's callbacks reach the session only while it exists and runs.
  const std::weak_ptr<Session> weak = weak_from_this();
  // Holding the session weakly also avoids a cycle: it owns the link, and a link that keeps these
  // callbacks would otherwise keep the session alive for good.
  const auto running = [weak]() -> std::shared_ptr<Session> {
    std::shared_ptr<Session> s = weak.lock();
    return s && !s->stopping_ ? s : nullptr;
  };
  PeerEvents events;
  events.onGathered = [running] {
    if (auto s = running(); s && s->events_.onGathered) s->events_.onGathered();
  };
  events.onState = [running](int state) {
    if (auto s = running(); s && s->events_.onState) s->events_.onState(state);
  };
  events.onControl = [running](const std::string& text) {
    if (auto s = running(); s && s->events_.onControl) s->events_.onControl(text);
  };
  // The answering side tells the peer what to send as soon as it can hear.
  events.onControlOpen = [running, answering] {
    if (auto s = running(); s && answering) s->sendControl(guestSettingsJson(s->config()));
  };
  events.onVideoSize = [running](int w, int h) {
    if (auto s = running(); s && s->events_.onVideoSize) s->events_.onVideoSize(w, h);
  };
  std::shared_ptr<PeerLink> made = factory(PeerSetup{id, serial, config(), net_}, std::move(events));
  if (!made) throw std::runtime_error("This Brivane has no call media engine");
  std::shared_ptr<AudioTap> tap;
  {
    std::lock_guard lock(linkMutex_);
    // close() sets closed_ before it takes linkMutex_. So either this test sees it, or link_ is
    // stored first and close() finds it there.
    if (closed_) throw std::runtime_error("The call was closed");
    link_ = made;
    tap = tap_;
  }
  if (tap) made->setTap(std::move(tap));
  return made;
}

std::string Session::answerSdp() const {
  const std::shared_ptr<PeerLink> l = link();
  return l ? l->localSdp() : std::string();
}

void Session::setConfig(const CallConfig& next) {
  CallConfig old;
  {
    std::lock_guard lock(configMutex_);
    old = config_;
    config_ = next;
  }
  if (const std::shared_ptr<PeerLink> l = link()) l->setConfig(next);
  // A change of other values reaches the link alone. If the channel is not open yet the message is
  // lost, but an answering call sends the then current config() once it opens.
  if (old.guestWidth != next.guestWidth || old.guestHeight != next.guestHeight ||
      old.guestFps != next.guestFps || old.guestKbps != next.guestKbps ||
      old.returnKbps != next.returnKbps)
    sendControl(guestSettingsJson(next));
}

CallConfig Session::config() const {
  std::lock_guard lock(configMutex_);
  return config_;
}

bool Session::sendControl(const std::string& text) {
  const std::shared_ptr<PeerLink> l = link();
  if (!l) return false;
  try {
    return l->sendControl(text);
  } catch (...) {
    return false;
  }
}

void Session::pushVideo(ReturnFrame& frame) {
  if (stopping_) return;
  if (const std::shared_ptr<PeerLink> l = link()) l->pushVideo(frame);
}

void Session::setTap(std::shared_ptr<AudioTap> tap) {
  std::shared_ptr<PeerLink> l;
  {
    std::lock_guard lock(linkMutex_);
    tap_ = tap;
    l = link_;
  }
  if (l) l->setTap(std::move(tap));
}

PeerCounters Session::counters() const {
  const std::shared_ptr<PeerLink> l = link();
  return l ? l->counters() : PeerCounters{};
}

std::string Session::statsLine() const {
  const std::shared_ptr<PeerLink> l = link();
  const std::string line = l ? l->statsLine() : std::string();
  return line.empty() ? "no media" : line;
}

void Session::close() {
  if (closed_.exchange(true)) return;
  // Set before the link closes, so events raised by closing no longer reach the owner and
  // pushVideo turns pictures away.
  stopping_ = true;
  std::shared_ptr<PeerLink> l;
  {
    std::lock_guard lock(linkMutex_);
    // Taken out under the lock but closed after it: a callback or another thread that calls link()
    // meanwhile gets null instead of waiting for the close.
    l = std::move(link_);
  }
  if (!l) return;
  try {
    l->close();
  } catch (const std::exception& e) {
    qWarning().noquote() << "Brivane Call: close:" << e.what();
  }
}

}  // namespace brv::call
