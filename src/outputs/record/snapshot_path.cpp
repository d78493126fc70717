/*
 * Turns a requested name into a full path, an image format and an alpha flag, or into a refusal,
 * and writes nothing itself; the text is checked before it is joined to the folder, and the caller
 * tests the refusal before using the rest.
 */
#include "outputs/record/snapshot_path.h"

#include <QDir>
#include <QFileInfo>

#include "app/safe_path.h"
#include "outputs/record/file_names.h"

namespace brv::out {

namespace {

std::string lowerSuffix(const std::string& path) {
  return QFileInfo(QString::fromStdString(path)).suffix().toLower().toStdString();
}

}  // namespace

SnapshotTarget snapshotTarget(const std::string& folder, const std::string& value, bool input, bool remote,
                              const std::function<bool(const std::string&)>& taken) {
  SnapshotTarget t;
  const QString text = QString::fromStdString(value);
  if (value.empty()) {
    t.path = joinPath(folder, "Brivane Capture " + formatDate("dd MMMM yyyy hh-mm-ss") + ".png");
  } else if (!isCleanPathText(text)) {
    t.refusal = "the name holds control characters";
    return t;
  } else if (remote) {
    if (text.contains('/') || text.contains('\\') || text == "." || text == "..") {
      t.refusal = "a remote caller names a file in the recording folder only";
      return t;
    }
    t.path = joinPath(folder, value);
  } else {
    t.path = QDir::isAbsolutePath(text) ? value : joinPath(folder, value);
  }
  std::string suffix = lowerSuffix(t.path);
  if (suffix.empty()) {
    t.path += ".png";
    suffix = "png";
  }
  if (remote) {
    if (suffix != "png" && suffix != "jpg" && suffix != "jpeg" && suffix != "bmp") {
      t.refusal = "a remote caller writes png, jpg, jpeg or bmp files only";
      return t;
    }
    // Numbering runs last, once the suffix is settled: "shot" has already become "shot.png" when
    // the name is numbered.
    t.path = numberedPath(t.path, taken);
  }
  // A local name with another suffix keeps it and is still written as PNG: "shot.v2" has the
  // suffix "v2".
  t.format = (suffix == "jpg" || suffix == "jpeg") ? "JPG" : suffix == "bmp" ? "BMP" : "PNG";
  t.alpha = suffix == "png" && input;
  return t;
}

}  // namespace brv::out
