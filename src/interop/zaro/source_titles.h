// Title and virtual-set inputs of a zAro preset: the template reference
// (the element's text) and the title's values inside its "XML" attribute,
// a XAML document or an item list, written back only where a value
// changed. Part of readSource and writeSource.
#pragma once

#include <QString>
#include <utility>
#include <vector>

#include "interop/zaro/preset_context.h"
#include "interop/zaro/xml_tree.h"

namespace brv::zaro {

using TitleValues = std::vector<std::pair<QString, QString>>;

// The (name, value) pairs of a XAML title document.
TitleValues titleValues(const XNode& xaml);
// An item list written on one line.
QString compactXml(const XNode& node);

void readTitleSource(const XNode& node, InputState& input, SourceIo& io);
void writeTitleSource(XNode& node, const InputState& input, SourceIo& io, int code);
void readVirtualSet(const XNode& node, InputState& input);
// `kept`: the element came from the preset.
void writeVirtualSet(XNode& node, const InputState& input, bool kept);

}  // namespace brv::zaro
