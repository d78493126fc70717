// zAro's transition effect numbers and the system's effect names, and the
// writers that set one attribute of an element only when its value really
// changes (an unchanged attribute keeps the text zAro wrote).
#pragma once

#include <QString>
#include <string>

#include "interop/zaro/xml_tree.h"

namespace brv::zaro {

// The name of the effect number; empty for a number zAro does not use.
std::string effectName(int code);
// The number of the effect name (exact bytes); 0, a fade, for any other.
int effectCode(const std::string& name);

void putAttr(XNode& node, const QString& name, const QString& value);
void putAttrF(XNode& node, const QString& name, double value);
void putAttrB(XNode& node, const QString& name, bool value);

}  // namespace brv::zaro
