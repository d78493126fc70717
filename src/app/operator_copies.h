// What a remote caller writes over keeps the operator's bytes. Before the
// write, a file whose bytes no remote caller wrote is copied beside itself as
// "<file>.bak", or "<file>.<n>.bak" when that name is taken: a copy is never
// written over, so a second write leaves the first copy as it was. After the
// write the bytes there are known as the remote caller's, so writing over
// them again keeps no further copy; the operator's next save there makes them
// the operator's again. What is known lasts for the run: after a restart the
// first remote write over a file copies it once more.
//
// Remote callers never write a name that ends in ".bak" (checkRemotePath
// refuses it), so no copy can be overwritten or pruned by one.
//
// Any thread: a write made on the background writer keeps its copy there,
// off the GUI thread; the operator is told of a copy on the GUI thread.
#pragma once

#include <QString>
#include <QStringList>
#include <functional>

namespace brv {

// True for the name of a kept copy, or one a reader would take for it: it
// ends in ".bak" in any case, also when that is written with look-alike
// letters of other scripts or full-width forms, holds characters that draw
// nothing, or is followed by dots or spaces.
bool isOperatorCopyName(const QString& path);

// One remote write over the files of `paths` (absolute paths that passed
// the remote caller's checks).
class RemoteOverwrite {
 public:
  // Copies each file that holds the operator's bytes. Throws
  // std::runtime_error with the reason when a copy cannot be made: the
  // write must then not happen.
  explicit RemoteOverwrite(const QStringList& paths);
  // The same, for paths a remote caller named in `folders`: each file's
  // folder is opened once and judged inside them as it stands open, and the
  // file is read and copied within that open folder, following no link, so
  // a folder swapped for a link after the checks has no copy made where it
  // leads.
  RemoteOverwrite(const QStringList& paths, const QStringList& folders);
  // Notes the bytes now at each path as the remote caller's, whether the
  // write succeeded or not.
  ~RemoteOverwrite();
  RemoteOverwrite(const RemoteOverwrite&) = delete;
  RemoteOverwrite& operator=(const RemoteOverwrite&) = delete;

  // The copies this write made.
  const QStringList& copies() const { return copies_; }

 private:
  void keep(const QString& path, const QStringList* folders);

  QStringList paths_;
  QStringList copies_;
};

// Tells the operator of each copy kept (the main window shows it); unset,
// the log line alone does.
void setCopyNotice(std::function<void(const QString& file, const QString& copy)> notice);

// Forgets what remote callers wrote (tests).
void forgetRemoteWrites();

}  // namespace brv
