// zAro's MatrixPosition element (zoom, pan, rotation, crop, border, hidden)
// and the system's position and border records, both ways, and the default
// elements new zAro inputs carry. Writers update the element in place and
// leave unchanged numbers and the children they do not map as they were.
#pragma once

#include "state/picture.h"
#include "interop/zaro/xml_tree.h"

namespace brv::zaro {

XNode defaultMatrixPosition(bool withMultiply);
// n default entries, the first without MultiplyPosition; n = 0 gives an
// empty-element tag.
XNode matrixArray(int n);
void readMatrix(const XNode& node, Position& position, Border* border, bool* hidden);
void writeMatrix(XNode& node, const Position& position, const Border* border, const bool* hidden);

}  // namespace brv::zaro
