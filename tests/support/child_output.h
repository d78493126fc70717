// Reading a stand-in's output lines as far as it has written them.
#pragma once

#include <QProcess>

namespace brv::test {

// Takes in what the child has written to its pipe so far, without waiting:
// a line it printed before it answered a request is there once the answer
// is, whether or not the event loop turned in between.
inline void takeOutput(QProcess& process) {
  while (process.waitForReadyRead(0)) {
  }
}

}  // namespace brv::test
