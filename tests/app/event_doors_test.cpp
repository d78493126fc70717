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
  deliverAsItsAuthor({type, spontaneous, std::nullopt}, [&] {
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
  // The key delivered last is the operator's, whatever keys an earlier test
  // had a caller type: key events without a time of their own are the work
  // of the key before them.
  forgetTypedKeyEvents();
  deliverAsItsAuthor({QEvent::KeyPress, true, 1}, [] { return true; });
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

// Keys a remote caller typed are its input when they are handled, however
// long after they were typed; the operator's keys around them, and a
// shortcut an operator's key makes, stay the operator's.
TEST(EventDoors, KeysARemoteCallerTypedAreThatCallersInputWhenTheyAreHandled) {
  const EditAuthor tcp = EditAuthor::remote(CallOrigin::Tcp);
  const EditAuthor op = EditAuthor::theOperator();
  forgetTypedKeyEvents();
  noteTypedKeyEvent(1000, tcp);
  noteTypedKeyEvent(1004, tcp);
  const auto inside = [](QEvent::Type type, std::optional<std::uint64_t> timestamp) {
    EditAuthor author;
    deliverAsItsAuthor({type, true, timestamp}, [&] {
      author = currentEditAuthor();
      return true;
    });
    return author;
  };
  struct Case {
    QEvent::Type type;
    std::optional<std::uint64_t> timestamp;
    EditAuthor expected;
  } cases[] = {
      {QEvent::KeyPress, 999, op},
      {QEvent::ShortcutOverride, 1000, tcp},
      {QEvent::Shortcut, std::nullopt, tcp},  // made by the key before it
      {QEvent::KeyPress, 1000, tcp},
      {QEvent::InputMethod, std::nullopt, tcp},
      {QEvent::KeyRelease, 1004, tcp},
      {QEvent::MouseButtonPress, 1004, op},  // the mouse is the operator's hand
      {QEvent::KeyPress, 1005, op},
      {QEvent::Shortcut, std::nullopt, op},
  };
  for (const Case& c : cases)
    EXPECT_EQ(inside(c.type, c.timestamp), c.expected)
        << "event type " << c.type << " at " << c.timestamp.value_or(0);
  // Only the newest typed key events are kept.
  for (std::uint64_t t = 0; t < kTypedKeyEvents; ++t) noteTypedKeyEvent(5000 + t, tcp);
  EXPECT_FALSE(typedKeyEventAuthor(1000));
  EXPECT_EQ(typedKeyEventAuthor(5000), tcp);
  forgetTypedKeyEvents();
}
