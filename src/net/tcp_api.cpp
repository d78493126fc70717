/*
 * Forwards the GUI thread's calls to a TcpCore that lives on thread_, and hands back what they
 * return. The constructor starts that thread before a call can be queued to it; the destructor
 * undoes this in reverse.
 */
#include "net/tcp_api.h"

#include <QCoreApplication>
#include <type_traits>

#include "app/queued_call.h"
#include "engine/engine.h"
#include "net/api.h"
#include "net/read_snapshot.h"
#include "net/tcp_core.h"

namespace brv::net {

template <typename Job>
auto TcpApi::onServerThread(Job job) const {
  using R = std::invoke_result_t<Job&>;
  if constexpr (std::is_void_v<R>) {
    callAndWait(core_, job);
  } else {
    // The job writes into this stack variable from the other thread, which holds only because the
    // call waits for it to end.
    R result{};
    callAndWait(core_, [&result, &job] { result = job(); });
    return result;
  }
}

// The core gets no parent, since Qt refuses to move an object that has one to another thread.
TcpApi::TcpApi(QObject* parent) : QObject(parent), core_(new TcpCore) {
  thread_.setObjectName(QStringLiteral("TCP API"));
  core_->moveToThread(&thread_);
  thread_.start();
  // Pushes cross to the server's thread in the order they happen.
  connect(&api::engine(), &Engine::tallyChanged, core_, &TcpCore::onTally);
  connect(&api::engine(), &Engine::activatorChanged, core_, &TcpCore::onActivatorChanged);
  startSnapshotPublishing();
}

TcpApi::~TcpApi() {
  // The server goes back to this thread, to be deleted here once its own
  // thread has ended.
  QThread* here = QThread::currentThread();
  // Qt lets an object be moved only from the thread it lives in, so the core hands itself back.
  onServerThread([this, here] {
    core_->stop();
    core_->moveToThread(here);
  });
  thread_.quit();
  thread_.wait();
  delete core_;
}

bool TcpApi::start(int port, bool lanOnly, QString* error, const QHostAddress& address) {
  QString message;
  const bool ok = onServerThread([&] { return core_->start(port, lanOnly, &message, address); });
  // Also overwrites `error` on success, with an empty text.
  if (error) *error = message;
  return ok;
}

void TcpApi::stop() {
  onServerThread([this] { core_->stop(); });
}

void TcpApi::setLimits(const ServerLimits& limits) {
  limits_ = limits;
  onServerThread([this, limits] { core_->setLimits(limits); });
}

void TcpApi::setMaxConnections(int cap) {
  // Kept in step here, so that limits() answers without asking the server's thread.
  limits_.maxConnections = cap;
  onServerThread([this, cap] { core_->setMaxConnections(cap); });
}

bool TcpApi::isListening() const {
  return onServerThread([this] { return core_->isListening(); });
}

int TcpApi::connectionCount() const {
  return onServerThread([this] { return core_->connectionCount(); });
}

// The sum walks the client map, which changes on the server's thread, so it is taken there.
qint64 TcpApi::unsentBytes() const {
  return onServerThread([this] { return core_->unsentBytes(); });
}

quint16 TcpApi::port() const {
  return onServerThread([this] { return core_->port(); });
}

}  // namespace brv::net
