// zAro preset files (".zaro") as productions and back. Import converts the
// whole document, keeps it with the production (the "zaro" blob of `ext`)
// and, when the file carries this program's own state under an intact
// hash, opens that instead. Export writes the production into the kept
// document (or the built-in template), so what the production cannot hold
// survives, and embeds the production itself with the hash of the rest.
//
// GUI thread only, but for a document made with the settings and a report
// given (presetXml with four arguments), holdsSecrets and writePresetFile,
// which any thread may call. Failures of a whole file are
// std::runtime_error with a message for the user; nothing about one
// element ever fails.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include "state/app_settings.h"
#include "state/production_state.h"
#include "interop/zaro/report.h"

namespace brv::zaro {

// Files larger than this are refused before they are read. A zAro input
// element is some 45 KB (its nested position arrays), so this holds well
// over a thousand inputs.
inline constexpr qint64 kMaxPresetBytes = 64 * 1024 * 1024;

// The file's text, a UTF-8 byte-order mark dropped. Throws "Unable to open
// <path>" (or a refusal for a file that is too large).
QString readText(const QString& path);

// `report` may be null. With `allowEmbedded` false the conversion is used
// even when the file holds the system's own state. A remote `author` keeps
// what a remote import may not change in the settings the file brings, and
// the shortcuts and scripts it brings run as that caller's.
ProductionState importPreset(const QString& path, Report* report, bool allowEmbedded,
                             CallOrigin author = CallOrigin::Local);
// The conversion alone, into `settings` (the ten fields an import commits),
// with no store changes: the text is the file's.
ProductionState convertPreset(const QString& text, const QString& path, Report& report,
                              AppSettings& settings, bool allowEmbedded);

// The document text of the production; the settings blocks from
// `settings`, what the export noted in `report`.
QString presetXml(const ProductionState& state, bool embed, const AppSettings& settings,
                  Report& report);
// The same, noted in lastExportReport().
QString presetXml(const ProductionState& state, bool embed, const AppSettings& settings);
QString presetXml(const ProductionState& state, bool embed);  // the store's settings
// Whether the production holds secrets the file then holds too (stream
// keys, SRT pass phrases, call passwords).
bool holdsSecrets(const ProductionState& state);
// Writes bytes made by presetXml atomically, owner-only when `secret`. With
// `remoteFolders` (a remote caller's save) the file is made in its folder as
// that folder stands open and is judged inside them, replacing a link at
// the name rather than writing through it.
void writePresetFile(const QString& path, const QByteArray& bytes, bool secret,
                     const QStringList& remoteFolders = {});
void exportPreset(const QString& path, const ProductionState& state,
                  const QStringList& remoteFolders = {});

}  // namespace brv::zaro
