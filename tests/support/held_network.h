// A bounded manager whose thread stands still where a loaded machine can
// hold it: right after a request is made (before its reader goes on to set
// the reply's bound, and again after), and each time a request has gone
// out, until its server has sent `ahead` more bytes or a quarter of a
// second has passed (an unbounded read-ahead takes far less on loopback). A reader that
// lets the network thread read ahead of it holds all of that once its
// thread goes on; one that keeps its bound holds no more than a chunk.
#pragma once

#include <QNetworkReply>
#include <chrono>
#include <cstdint>
#include <functional>
#include <thread>
#include <utility>

#include "app/bounded_network.h"

namespace brv::test {

class HeldNetworkAccess : public BoundedNetworkAccess {
 public:
  // `sent` counts the bytes the server has sent so far.
  HeldNetworkAccess(std::function<std::int64_t()> sent, std::int64_t ahead,
                    qint64 maxBytes = kMaxAnswerBytes)
      : BoundedNetworkAccess(nullptr, maxBytes), sent_(std::move(sent)), ahead_(ahead) {}

  void hold() const {
    const std::int64_t from = sent_();
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(250);
    while (sent_() - from < ahead_ && std::chrono::steady_clock::now() < until)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }

 protected:
  void requestMade(QNetworkReply*) override { hold(); }
  QNetworkReply* createRequest(Operation op, const QNetworkRequest& request,
                               QIODevice* outgoingData) override {
    QNetworkReply* reply = BoundedNetworkAccess::createRequest(op, request, outgoingData);
    QObject::connect(reply, &QNetworkReply::requestSent, reply, [this] { hold(); });
    hold();
    return reply;
  }

 private:
  std::function<std::int64_t()> sent_;
  std::int64_t ahead_;
};

}  // namespace brv::test
