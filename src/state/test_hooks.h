// The registries through which subsystems let the test harness drive and
// inspect them.
//
// `TestHooks`: named hooks, text in and text out, that a test script calls
// with `brv.hook(name, arg)`. A subsystem adds its hooks while it
// initialises.
//
// `TestOperations`: the subsystem side of the scripting object's
// inspection operations (source statistics, meters, pictures, frame
// timing, windows...). The scripting object answers each such operation
// through the entry registered under its name, and with the operation's
// neutral answer while nobody has registered one. Arguments arrive as the
// operation declares them (texts, integers, numbers, booleans), with the
// defaults already filled in; the answer is converted back to the
// operation's result type.
//
//   TestOperations::add("sourceStats", [](const QVariantList& a) {
//     return QVariant(statsJson(a.value(0).toString()));
//   });
//
// Both registries are written during start-up and read later, on the GUI
// thread; they take no lock. Entries are never removed.
#pragma once

#include <QVariant>
#include <cstdint>
#include <functional>
#include <map>
#include <string>

namespace brv {

class TestHooks {
 public:
  using Hook = std::function<std::string(const std::string&)>;
  // The process-wide map, ordered by name.
  static std::map<std::string, Hook>& map();
  // Creates or replaces the hook of that name; returns true.
  static bool add(const std::string& name, Hook hook);
  // True once the command-line test harness runs in this process (set by
  // the harness); test-only functions exist only then.
  static bool& harnessActive();
};

// A hook the compositor runs on its render thread after every finished
// frame, with the frame's number and rate. The compositor offers to run
// such hooks by registering the operation "addFrameHook", whose one
// argument is a `QVariant` holding a `TestFrameHook`.
using TestFrameHook = std::function<void(std::int64_t frameNumber, double rate)>;

class TestOperations {
 public:
  using Operation = std::function<QVariant(const QVariantList&)>;
  static std::map<std::string, Operation>& map();
  // Creates or replaces the operation of that name; returns true.
  static bool add(const std::string& name, Operation op);
  // The operation of that name, or null.
  static const Operation* find(const std::string& name);
};

}  // namespace brv
