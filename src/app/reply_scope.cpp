#include "app/reply_scope.h"

#include <QEvent>
#include <QList>
#include <QNetworkReply>
#include <QPointer>
#include <utility>

namespace brv {

namespace {

// A child of the reply that watches its events: the scopes go as the
// reply's deferred deletion arrives, before the reply unhooks its
// connections. A reply deleted at once takes them with its children, late
// but without a leak.
class ScopeEnd : public QObject {
 public:
  explicit ScopeEnd(QNetworkReply* reply) : QObject(reply) { reply->installEventFilter(this); }
  ~ScopeEnd() override { endScopes(); }
  void add(QObject* scope) { scopes_.append(scope); }

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::DeferredDelete) endScopes();
    return false;
  }

 private:
  void endScopes() {
    const QList<QPointer<QObject>> scopes = std::exchange(scopes_, {});
    for (const QPointer<QObject>& scope : scopes) delete scope.data();
  }
  QList<QPointer<QObject>> scopes_;
};

ScopeEnd* scopeEndOf(QNetworkReply* reply) {
  for (QObject* child : reply->children())
    if (auto* end = dynamic_cast<ScopeEnd*>(child)) return end;
  return new ScopeEnd(reply);
}

}  // namespace

QObject* replyScope(QNetworkReply* reply, QObject* owner) {
  auto* scope = new QObject(owner);
  scopeEndOf(reply)->add(scope);
  return scope;
}

}  // namespace brv
