#include "app/event_doors.h"

#include <optional>

#include "app/edit_authors.h"
#include "app/wayback/checkpoint.h"

namespace brv {

namespace {

// Events that only the operator's hand on this machine's windows makes.
bool operatorsInput(QEvent::Type type) {
  switch (type) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::Wheel:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TabletPress:
    case QEvent::TabletMove:
    case QEvent::TabletRelease:
    case QEvent::Drop:
    case QEvent::ContextMenu:
    case QEvent::InputMethod:
    case QEvent::Close:
      return true;
    default:
      return false;
  }
}

// Events the event loop delivers by itself.
bool deliveredByTheLoop(QEvent::Type type) {
  switch (type) {
    case QEvent::Timer:
    case QEvent::MetaCall:
    case QEvent::SockAct:
    case QEvent::SockClose:
      return true;
    default:
      return false;
  }
}

// Key input, which a function that types keys (SendKeys) makes too.
bool keyInput(QEvent::Type type) {
  return type == QEvent::KeyPress || type == QEvent::KeyRelease || type == QEvent::InputMethod ||
         type == QEvent::Shortcut || type == QEvent::ShortcutOverride;
}

}  // namespace

bool deliverAsItsAuthor(const DeliveredEvent& event, const std::function<bool()>& deliver) {
  std::optional<OperatorEdits> operatorsHand;
  std::optional<UnattendedEdits> nobody;
  std::optional<EditsBy> typist;
  // Strokes a remote caller typed arrive after its call was answered.
  std::optional<RemoteWorkEnding> typed;
  // A window's input sent on by the program itself keeps the author of
  // what sends it; a shortcut is sent by the key map for a key the
  // operator pressed.
  const QEvent::Type type = event.type;
  // The caller whose strokes made the key event delivered last.
  static std::optional<EditAuthor> lastKeyTypedBy;
  if (keyInput(type) && event.timestamp) lastKeyTypedBy = typedKeyEventAuthor(*event.timestamp);
  if (keyInput(type) && lastKeyTypedBy) {
    typist.emplace(*lastKeyTypedBy);
    typed.emplace(lastKeyTypedBy->isRemote());
  } else if ((operatorsInput(type) && event.spontaneous) || type == QEvent::Shortcut ||
             type == QEvent::ShortcutOverride)
    operatorsHand.emplace();
  else if (deliveredByTheLoop(type))
    nobody.emplace();
  return deliver();
}

}  // namespace brv
