// Loading a deck on a thread of its own: a finished conversion in the
// deck's cache folder, else a new one (the built-in renderer for a
// PowerPoint package it draws whole, else LibreOffice when present, else the
// built-in renderer for what it can draw), the PowerPoint package's slide
// information and the notes file. The result is handed over in a job.
#pragma once

#include <QFile>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

#include "sources/presentation/slide_info.h"

namespace brv::presentation {

// The load result of a deck.
struct SlideSet {
  QString slideDir;  // the slide pictures; empty when the slides are PDF pages
  QString pdfPath;   // the PDF whose pages are the slides
  // A remote caller's PDF deck: the file opened and judged, which is read
  // instead of pdfPath.
  std::shared_ptr<QFile> pdfFile;
  QString error;     // empty on success, else the message shown
  QString origin;    // "pdf", "cache", "LibreOffice" or "built-in"
  PptxSlideInfo pptx;
  QList<QString> notes;  // from the cache's notes file
  // The deck's cache folder, kept on disk while the set lives.
  std::shared_ptr<void> folderHold;
};

struct ConvertOptions {
  QString soffice;            // the LibreOffice program; empty: none
  int timeoutMs = 180000;     // a converter running longer is killed
  PptxZipLimits limits;
};
// The options of this machine: sofficePath() and the defaults.
ConvertOptions defaultConvertOptions();

inline const char* kTooLarge =
    "Presentation too large: one of its parts inflates past 512 MiB, or all past 2 GiB";

// `readPath` is what the converters read (empty: `path`); `path` names
// the deck for its suffix and the names of what is made from it.
SlideSet convertPresentation(const QString& path, const QString& cacheFolder,
                             const ConvertOptions& options, const QString& readPath = {});

// Shared by a source and its loader thread.
struct LoadJob {
  std::mutex mutex;
  SlideSet result;
  bool done = false;
};

// The loader thread's body: fills and finishes the job. A remote caller's
// deck (`remoteFolders` set) is opened once and judged inside those folders
// as it stands open; every converter reads that open file (through
// /proc/self/fd), its slides are cached apart from the operator's, and a
// PDF's pages are drawn from it.
void loadPresentation(const std::shared_ptr<LoadJob>& job, const QString& path,
                      const QString& cacheRoot, const ConvertOptions& options,
                      const std::optional<QStringList>& remoteFolders = std::nullopt);

// The loader threads of the process. A source starts its loader here and
// lets go of it when destroyed; at quit every running converter is killed
// and every loader joined.
void startLoader(std::function<void()> body);
void joinLoaders();

}  // namespace brv::presentation
