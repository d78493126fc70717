// Every process a test program starts ends with it, however the program
// ends: its last line, a crash, ctest's time limit or kill -9.
#pragma once

namespace brv::test {

// Called first thing in a test program's main, before any thread starts
// (and, for a benchmark, by a constructor that runs before its main).
// The program takes a process group of its own (unless it already leads
// one, as a shell's job does) and starts a watcher (no child of its own, so
// tests that count the program's children see only theirs) that holds the
// read end of a pipe whose only write end the program holds. When the program ends
// the read returns, and the watcher kills every process left in the group:
// children started by QProcess, their children, and the grandchildren whose
// parents already ended. Processes of a shell's job that the program did
// not start (the other commands of a pipeline) are left alone. A program
// started inside a watched group (a death test's child, a test program a
// test starts) adds no second watcher.
void endChildrenWithProgram();

}  // namespace brv::test
