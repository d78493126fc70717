// Camera and microphone permissions at the capture sources' call sites. A
// provider answers the permission checks and requests; on Linux no privacy
// service guards the devices and the installed provider grants every kind.
// Tests install a provider of their own. The denied path reports a text,
// tells the operator once per kind and polls every 2 s until access comes.
#pragma once

#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <string>

class QTimer;

namespace brv::capture {

enum class CaptureKind { Camera, Microphone };
enum class PermissionStatus { Undetermined, Denied, Granted };

class PermissionProvider {
 public:
  virtual ~PermissionProvider() = default;
  virtual PermissionStatus check(CaptureKind kind) = 0;
  // Asks for the permission; `answer` runs later on the GUI thread unless
  // `context` is gone by then.
  virtual void request(CaptureKind kind, QObject* context,
                       std::function<void(PermissionStatus)> answer) = 0;
};

// The process-wide provider; the granting one until another is installed.
PermissionProvider& permissionProvider();
void setPermissionProvider(std::shared_ptr<PermissionProvider> provider);

// "Camera" or "Microphone".
QString kindWord(CaptureKind kind);
// "<Kind> access denied (System Settings ▸ Privacy & Security ▸ <Kind>)".
std::string accessDeniedText(CaptureKind kind);

// What the operator is told once per kind when access is denied.
struct AccessNotice {
  CaptureKind kind = CaptureKind::Camera;
  QString logLine;      // the warning written to the log
  QString title;        // "Brivane"
  QString text;         // "Brivane is not allowed to use the camera."
  QString informative;  // what to do
};
AccessNotice accessNotice(CaptureKind kind, const std::string& responsibleApp);

// Logs the notice and hands it, on the next event-loop turn, to the notice
// handler; at most once per kind per process.
void notifyAccessDenied(CaptureKind kind);
// Who shows the notice (a dialog of the window layer); none: the log only.
void setAccessNoticeHandler(std::function<void(const AccessNotice&)> handler);
// Forgets which kinds were notified (tests).
void resetAccessNotices();

// The program that started this one (the parent process's executable name),
// empty when there is none or it cannot be told from this process. Computed
// once, at the first call.
std::string responsibleAppName();
// The same rule for a given executable path: a bundle path gives the
// bundle's name, any other the file name.
std::string appNameFromPath(const std::string& path);

// The permission flow of one capture source: check at start, open on
// grant, otherwise report the denial and poll every 2 s.
class PermissionGate {
 public:
  // `owner` parents the poll timer; `open` runs on grant; `denied` reports
  // the access-denied text as the input's error.
  PermissionGate(QObject* owner, CaptureKind kind, std::function<void()> open,
                 std::function<void(const std::string&)> denied);
  PermissionGate(const PermissionGate&) = delete;
  PermissionGate& operator=(const PermissionGate&) = delete;

  // The check of the source's start.
  void start();
  void waitForPermission();
  // One tick of the 2 s poll.
  void poll();

  QTimer* pollTimer() const { return timer_; }
  bool requestPending() const { return pending_; }

 private:
  QObject* owner_;
  CaptureKind kind_;
  std::function<void()> open_;
  std::function<void(const std::string&)> denied_;
  QTimer* timer_ = nullptr;
  bool pending_ = false;
};

}  // namespace brv::capture
