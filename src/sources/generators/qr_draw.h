// The settings of a QR Code input and its drawing: the symbol of the text on
// an optional plate, with square, rounded or dot modules, a caption and a
// centre logo, placed by an anchor. Encoded symbols and decoded logos are
// kept in two process-wide caches, each behind its own lock.
#pragma once

#include <QImage>
#include <QStringList>
#include <optional>
#include <string>
#include <vector>

#include "sources/generators/gen_schema.h"
#include "sources/generators/qr_encoder.h"

class QPainter;

namespace brv::gen {

extern const QStringList QR_LEVELS;
extern const QStringList QR_SHAPES;

const std::vector<Field>& qrSchema();
// The level of a stored level text: its first letter L, Q or H, else M.
qr::Ecc levelOf(const std::string& text);
// The level the symbol is made at: H while a logo path is set (the logo
// covers modules), else the "ecc" text's. The picture, the functions, the
// validation and the information line all use it.
qr::Ecc effectiveLevel(const json& params);
// The symbol of (text, level), from the cache; `error` gets the encoder's
// message for this key (empty on success).
qr::Code encodeCached(const std::string& text, qr::Ecc level, std::string& error);
// Entries the encode cache holds (tests).
std::size_t encodeCacheSize();
// The bytes the logo cache holds (decoded logos and their keys).
qint64 logoCacheBytes();
// The logo image of a path (at most 1024 px on its larger side), or null.
// Only regular files up to 32 MiB are read; a refusal is logged once per
// file version. A remote caller's logo (`remoteFolders` set) is read from
// the descriptor it was judged by inside those folders.
QImage loadLogo(const std::string& path,
                const std::optional<QStringList>& remoteFolders = std::nullopt);
// Draws the picture of the params over a w x h target; the encoder's error
// goes to `error` when the symbol cannot be made.
// `logoFolders`: a remote caller's input, whose logo is read judged in them.
void paintQr(QPainter& painter, int w, int h, const json& params, std::string* error,
             const std::optional<QStringList>& logoFolders = std::nullopt);

}  // namespace brv::gen
