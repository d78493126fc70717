// Custom title documents (".brvptitle", JSON, "format" "Brivane-title"): a
// stack of layers (shapes, images, texts and tickers) with boxes, entrance
// animations, crops, rotations, skews and shadows.
#pragma once

#include <QString>
#include <optional>
#include <stdexcept>
#include <vector>

#include "state/input_records.h"
#include "state/json_map.h"
#include "titles/draw_ctx.h"

namespace brv {

// One field per layer object, in layer order.
std::vector<TitleField> customTitleFields(const json& document);

namespace titles {

// Raised by drawCustom for a layer it cannot read ("type" or "name" not a
// string, a four-element "crop" with a non-number); the layers drawn before
// it stay in the picture.
struct TitleDocumentError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// The document, or nothing when the file is no custom title document. A
// remote caller's (`remoteFolders` set) is read from the descriptor it was
// judged by within those folders.
std::optional<json> readTitleJson(const QString& path,
                                  const std::optional<QStringList>& remoteFolders = std::nullopt);
// The field name of a layer of this type and name.
std::string customFieldName(const std::string& type, const std::string& name);
// Paints the document into the context's picture; with `useFields` texts,
// image sources and shape fills come from the context's `text`.
void drawCustom(DrawCtx& ctx, const json& document, bool useFields);

}  // namespace titles
}  // namespace brv
