// One zAro Input element and one input of the production, both ways: the
// identity, the type, the attributes every input has and the input record
// that remembers the element as the preset had it. The type-specific
// fields, the audio and the picture settings are delegated.
#pragma once

#include <QString>
#include <cstddef>

#include "interop/zaro/preset_context.h"
#include "interop/zaro/xml_tree.h"

namespace brv::zaro {

InputState readInput(const XNode& node, int number, Ctx& ctx);
// The element to write for the input: the kept one, edited where the input
// differs, or a template of its zAro code.
XNode writeInput(const InputState& input, ExportCtx& ctx);

// The action name of a zAro click action code, else `fallback`.
QString clickActionName(int code, const char* fallback);
// putAttr for a present attribute; a missing one goes right behind the
// first anchor the element has, else last.
void putAttrAfter(XNode& node, const QString& name, const QString& value,
                  const char* const* anchors, std::size_t anchorCount);
// Sets the whole number nearest to max(value, 0) when it is 1.5 or more away.
void putAttrRounded(XNode& node, const char* name, double value);
// Writes the nested document into the attribute unless it reads the same.
void setNestedIfChanged(XNode& node, const QString& name, const QString& currentText,
                        const XNode& before, const XNode& edited);

// The whole number of an attribute text: 0 when it is none or does not
// fit 32 bits.
int wholeNumber(const QString& text);

}  // namespace brv::zaro
