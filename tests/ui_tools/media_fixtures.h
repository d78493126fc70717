// Media files for the media job tests, made with the ffmpeg command from
// FFmpeg's lavfi test sources, and a reader of what ffprobe says.
#pragma once

#include <QDir>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

namespace brv::test {

// Runs ffmpeg quietly with `args`; true when it succeeded.
inline bool ffmpeg(const QStringList& args) {
  QProcess p;
  p.start("ffmpeg", QStringList{"-v", "error", "-y", "-nostdin"} + args);
  return p.waitForFinished(120000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// ffprobe's "key=value" lines for `entries` (e.g. "stream=codec_name").
inline QString ffprobe(const QString& file, const QString& entries) {
  QProcess p;
  p.start("ffprobe", {"-v", "error", "-show_entries", entries, "-of", "default=nw=1", file});
  p.waitForFinished(60000);
  return QString::fromUtf8(p.readAllStandardOutput());
}

// A clip of `seconds` at 25 fps, 160x120, with a 48 kHz stereo tone; the
// codecs follow the extension's defaults unless `codecArgs` name them.
inline QString makeClip(const QTemporaryDir& dir, const QString& name, double seconds,
                        const QStringList& codecArgs = {}) {
  const QString path = dir.filePath(name);
  const QString d = QString::number(seconds);
  const bool ok = ffmpeg(QStringList{"-f", "lavfi", "-i",
                                     "testsrc=size=160x120:rate=25:duration=" + d, "-f", "lavfi",
                                     "-i", "sine=frequency=440:sample_rate=48000:duration=" + d,
                                     "-ac", "2", "-shortest"} +
                         codecArgs + QStringList{path});
  return ok ? path : QString();
}

// The files a folder holds, hidden ones too, sorted.
inline QStringList folderFiles(const QString& dir) {
  return QDir(dir).entryList(QDir::Files | QDir::Hidden, QDir::Name);
}

}  // namespace brv::test
