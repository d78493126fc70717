/*
 * Decides whether a capture source may open its device, and keeps asking until it may.
 * PermissionGate takes its answers from the process-wide provider, runs open_ on a grant, and
 * otherwise reports the denial, raises a notice and polls on a timer. The provider, the notified
 * flags and the notice handler are function-local statics built at first use, so every gate shares
 * them. The notice texts name the program that started this one, found once through /proc.
 */
#include "sources/capture/capture_permission.h"

#include <QCoreApplication>
#include <QPointer>
#include <QTimer>
#include <array>
#include <climits>
#include <unistd.h>


namespace brv::capture {

namespace {

// No privacy service guards cameras and microphones here: every kind is
// granted.
class GrantingProvider : public PermissionProvider {
 public:
  PermissionStatus check(CaptureKind) override { return PermissionStatus::Granted; }
  void request(CaptureKind, QObject* context,
               std::function<void(PermissionStatus)> answer) override {
    // The answer comes on a later event-loop turn, so a caller never sees it run inside request
    // itself. It is dropped when the context was destroyed in the meantime.
    QPointer<QObject> guard(context);
    QTimer::singleShot(0, context, [guard, answer] {
      if (guard) answer(PermissionStatus::Granted);
    });
  }
};

std::shared_ptr<PermissionProvider>& provider() {
  static std::shared_ptr<PermissionProvider> current = std::make_shared<GrantingProvider>();
  return current;
}

// Index 0 stands for the camera, index 1 for the microphone; notifyAccessDenied uses the same
// order.
std::array<bool, 2>& notified() {
  static std::array<bool, 2> flags{false, false};
  return flags;
}

std::function<void(const AccessNotice&)>& noticeHandler() {
  static std::function<void(const AccessNotice&)> handler;
  return handler;
}

constexpr char kSettingsPrefix[] = "System Settings \u25B8 Privacy & Security \u25B8 ";

}  // namespace

PermissionProvider& permissionProvider() { return *provider(); }

void setPermissionProvider(std::shared_ptr<PermissionProvider> p) {
  // Null brings back the granting provider. A reference taken earlier from permissionProvider()
  // does not keep the replaced provider alive, so fetch it anew for each call.
  provider() = p ? std::move(p) : std::make_shared<GrantingProvider>();
}

QString kindWord(CaptureKind kind) {
  return kind == CaptureKind::Camera ? QStringLiteral("Camera") : QStringLiteral("Microphone");
}

std::string accessDeniedText(CaptureKind kind) {
  return QString::fromUtf8("%1 access denied (System Settings \u25B8 Privacy & Security \u25B8 %1)")
      .arg(kindWord(kind))
      .toStdString();
}

AccessNotice accessNotice(CaptureKind kind, const std::string& responsibleApp) {
  AccessNotice n;
  n.kind = kind;
  const QString word = kindWord(kind);
  const QString app = QString::fromStdString(responsibleApp);
  const QString settingsPath = QString::fromUtf8(kSettingsPrefix) + word;
  n.logLine = app.isEmpty()
                  ? word + " access denied"
                  : word + " access denied: macOS applies the permission of " + app +
                        " (Brivane was started from it)";
  n.title = QStringLiteral("Brivane");
  n.text = QStringLiteral("Brivane is not allowed to use the %1.").arg(word.toLower());
  if (!app.isEmpty()) {
    // The three-argument arg fills all places in one pass, so a percent sign inside the app's name
    // is not taken for another placeholder.
    n.informative = QStringLiteral(
                        "Brivane was started from %1, so macOS applies the %2 permission of %1. "
                        "Turn %1 on in %3, or quit Brivane and start it from the Finder or the "
                        "Dock.")
                        .arg(app, word.toLower(), settingsPath);
  } else {
    n.informative =
        QStringLiteral("Turn Brivane on in %1.").arg(settingsPath) +
        QStringLiteral("\n\nBrivane not in that list (for example after installing a build with a "
                       "different signature)? Click Ask Again: macOS forgets its earlier "
                       "decision for Brivane and asks for access.");
  }
  return n;
}

void notifyAccessDenied(CaptureKind kind) {
  bool& done = notified()[kind == CaptureKind::Camera ? 0 : 1];
  if (done) return;
  // The flag is set before the notice goes out, so further gates of the same kind, and repeated
  // denials, stay silent.
  done = true;
  const AccessNotice notice = accessNotice(kind, responsibleAppName());
  qWarning("%s", qPrintable(notice.logLine));
  // Without an application object only the log line remains. The handler is looked up when the
  // timer fires, so one installed after this call but before that turn still gets the notice.
  if (QCoreApplication* app = QCoreApplication::instance())
    QTimer::singleShot(0, app, [notice] {
      if (noticeHandler()) noticeHandler()(notice);
    });
}

void setAccessNoticeHandler(std::function<void(const AccessNotice&)> handler) {
  noticeHandler() = std::move(handler);
}

void resetAccessNotices() { notified() = {false, false}; }

std::string appNameFromPath(const std::string& path) {
  std::string rest = path;
  // The last ".app/" counts, so a bundle nested in another gives the inner name.
  // "/Applications/Foo.app/Contents/MacOS/foo" is cut to "/Applications/Foo", and the part after
  // the last slash is "Foo".
  if (const std::size_t bundle = rest.rfind(".app/"); bundle != std::string::npos)
    rest = rest.substr(0, bundle);
  const std::size_t slash = rest.rfind('/');
  return slash == std::string::npos ? rest : rest.substr(slash + 1);
}

std::string responsibleAppName() {
  static const std::string name = [] {
    // No responsibility service here: the parent stands in unless it is
    // process 1 (started by the session or a service manager).
    const pid_t parent = getppid();
    // A parent of 1 is replaced by this process's own id, which the next line turns into an empty
    // name. An id below 1 also gives an empty name: getppid returns 0 for a parent outside this
    // process namespace.
    const pid_t pid = parent != 1 ? parent : getpid();
    if (pid < 1 || pid == getpid()) return std::string();
    char path[4096];
    const std::string link = "/proc/" + std::to_string(pid) + "/exe";
    // readlink writes no terminating zero, so the string below is built from the returned length.
    // A link that cannot be read gives a general wording instead of a name.
    const ssize_t n = readlink(link.c_str(), path, sizeof(path) - 1);
    if (n <= 0) return std::string("another app");
    return appNameFromPath(std::string(path, static_cast<std::size_t>(n)));
  }();
  return name;
}

PermissionGate::PermissionGate(QObject* owner, CaptureKind kind, std::function<void()> open,
                               std::function<void(const std::string&)> denied)
    : owner_(owner), kind_(kind), open_(std::move(open)), denied_(std::move(denied)) {}

void PermissionGate::start() {
  switch (permissionProvider().check(kind_)) {
    case PermissionStatus::Granted:
      // On a grant the device opens inside this call, before start returns.
      open_();
      return;
    case PermissionStatus::Denied:
      waitForPermission();
      return;
    case PermissionStatus::Undetermined:
      // The callback holds a plain pointer to the gate and relies on owner_ as its context, so the
      // gate must live as long as its owner.
      permissionProvider().request(kind_, owner_, [this](PermissionStatus status) {
        if (status == PermissionStatus::Granted)
          open_();
        else
          waitForPermission();
      });
      return;
  }
}

void PermissionGate::waitForPermission() {
  denied_(accessDeniedText(kind_));
  notifyAccessDenied(kind_);
  // One timer serves the gate; owner_ is its parent and deletes it.
  if (timer_) return;
  timer_ = new QTimer(owner_);
  QObject::connect(timer_, &QTimer::timeout, owner_, [this] { poll(); });
  timer_->start(2000);
}

void PermissionGate::poll() {
  switch (permissionProvider().check(kind_)) {
    case PermissionStatus::Granted:
      // The timer stops before open_ runs, so no later tick opens the device a second time.
      if (timer_) timer_->stop();
      open_();
      return;
    case PermissionStatus::Undetermined:
      // Ticks go on while a request is unanswered, and pending_ keeps them from stacking up more.
      // The answer only clears the flag; the next tick's check finds the new status and acts on
      // it.
      if (pending_) return;
      pending_ = true;
      permissionProvider().request(kind_, owner_, [this](PermissionStatus) { pending_ = false; });
      return;
    case PermissionStatus::Denied:
      return;
  }
}

}  // namespace brv::capture
