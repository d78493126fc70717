// The serial ports the Tally Lights page offers, read when it is built;
// tests put a fixed list in its place.
#pragma once

#include <QStringList>
#include <functional>

namespace brv {

std::function<QStringList()>& serialPortNames();

}  // namespace brv
