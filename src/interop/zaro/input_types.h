// zAro's input type codes and the system's input type names, both ways, and
// the default Input element of each code that an export starts from when a
// production's input did not come from a zAro preset.
#pragma once

#include <QString>
#include <set>
#include <vector>

#include "state/input_state.h"
#include "interop/zaro/xml_tree.h"

namespace brv::zaro {

// Lower-case suffix of the file name of a path (either separator); empty
// without a dot.
QString fileSuffix(const QString& path);
const std::set<QString>& imageExtensions();
const std::set<QString>& videoExtensions();
const std::set<QString>& audioExtensions();

// The Type attribute; 0 when absent or not a number in int range.
int typeCode(const XNode& input);
// The system's type of an Input element whose media path is `path`;
// `known` (may be null) is false when the type had to be guessed as Blank.
std::string typeForInput(const XNode& input, const QString& path, bool* known);
// The zAro code of an input; `laterReplay` when an earlier input is a
// Replay input too. -1: no zAro equivalent. `known` (may be null) is false
// when the code is only the nearest zAro kind.
int codeForType(const InputState& input, bool laterReplay, bool* known);
bool sameZaroType(int a, int b);

struct InputTemplate {
  int code;
  QString text;  // one empty-element Input tag
};
// The 39 default Input elements by code, in table order (made once).
const std::vector<InputTemplate>& inputTemplates();

// A fresh default Input element for the code (the Image element under the
// code's number for a code without one), its nested defaults filled in.
XNode inputTemplate(int code);

}  // namespace brv::zaro
