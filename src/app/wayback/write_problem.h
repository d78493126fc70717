// What the operator is told of the way back's writes: while the program's
// store cannot write (a read-only or failing disk, a file that cannot be
// put in place or read back, a folder of the store that is a link), the
// problem in errno's words, shown in the status bar once, and nothing once
// a state is kept again. Remote callers' changes that would need the
// operator's work kept are refused meanwhile (app/wayback/room.h).
#pragma once

#include <QObject>
#include <QString>

namespace brv {

class WaybackWriteProblem : public QObject {
  Q_OBJECT

 public:
  // Made on the GUI thread, at the opening of the program's store.
  static WaybackWriteProblem& get();

  // errno's words for why the way back cannot write; empty while it can.
  // GUI thread.
  QString problem() const { return problem_; }
  // Any thread: the store's news, handed to the GUI thread.
  void report(const QString& cause);

 Q_SIGNALS:
  void problemChanged(const QString& problem);

 private:
  void set(const QString& problem);
  QString problem_;
};

}  // namespace brv
