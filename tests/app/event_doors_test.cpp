// Whose work an event's handlers do: the operator's hand, nobody for what
// the event loop delivers by itself (inside any scope), and the author that
// sends an event on or types keys into the windows.
#include <gtest/gtest.h>

#include <optional>

#include "app/edit_authors.h"
#include "app/event_doors.h"

using namespace brv;

namespace {

using Kind = EditAuthor::Kind;

// The author inside the delivery of an event of `type`, sent from inside a
// scope of `outer`.
EditAuthor authorInside(QEvent::Type type, bool spontaneous, EditAuthor outer) {
  const EditsBy sender(outer);
  EditAuthor inside;
  deliverAsItsAuthor({type, spontaneous}, [&] {
    inside = currentEditAuthor();
    return true;
  });
  EXPECT_EQ(currentEditAuthor(), outer) << "the scope ends with the delivery";
  return inside;
}

}  // namespace

TEST(EventDoors, EachEventIsItsAuthorsWork) {
  const EditAuthor op = EditAuthor::theOperator();
  const EditAuthor tcp = EditAuthor::remote(CallOrigin::Tcp);
  const EditAuthor nobody = EditAuthor::nobody();
  struct Case {
    QEvent::Type type;
    bool spontaneous;
    EditAuthor outer, expected;
  } cases[] = {
      // The loop's own deliveries, in a modal loop of a click or a remote
      // call's wait.
      {QEvent::Timer, false, op, nobody},
      {QEvent::MetaCall, false, op, nobody},
      {QEvent::SockAct, false, op, nobody},
      {QEvent::SockClose, false, op, nobody},
      {QEvent::Timer, false, tcp, nobody},
      // The operator's hand, whatever runs around it.
      {QEvent::KeyPress, true, tcp, op},
      {QEvent::MouseButtonPress, true, nobody, op},
      {QEvent::Wheel, true, tcp, op},
      {QEvent::Close, true, nobody, op},
      {QEvent::Shortcut, false, nobody, op},
      // Input the program sends on keeps its sender's author.
      {QEvent::KeyPress, false, tcp, tcp},
      {QEvent::MouseButtonPress, false, nobody, nobody},
      // Anything else keeps the author around it.
      {QEvent::Paint, true, tcp, tcp},
      {QEvent::Resize, false, op, op},
  };
  for (const Case& c : cases)
    EXPECT_EQ(authorInside(c.type, c.spontaneous, c.outer), c.expected)
        << "event type " << c.type << (c.spontaneous ? " from the window system" : "");
}

TEST(EventDoors, KeysARemoteCallerTypesAreThatCallersInput) {
  const EditAuthor tcp = EditAuthor::remote(CallOrigin::Tcp);
  setTypedKeysAuthor(tcp);
  for (QEvent::Type type : {QEvent::KeyPress, QEvent::KeyRelease, QEvent::ShortcutOverride,
                            QEvent::Shortcut, QEvent::InputMethod})
    EXPECT_EQ(authorInside(type, true, EditAuthor::nobody()), tcp) << type;
  EXPECT_EQ(authorInside(QEvent::MouseButtonPress, true, EditAuthor::nobody()),
            EditAuthor::theOperator())
      << "the mouse is still the operator's hand";
  setTypedKeysAuthor(std::nullopt);
  EXPECT_EQ(authorInside(QEvent::KeyPress, true, EditAuthor::nobody()), EditAuthor::theOperator());
}
