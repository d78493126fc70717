// What the output windows share: the engine their named functions run on,
// and the one way they run one (a failure shown as "Brivane Error").
#pragma once

#include <QString>
#include <string>

namespace brv {

class Engine;

namespace outputwindows {

void setEngine(Engine* engine);
Engine* engine();
// Runs a named function; false after showing its failure.
bool runFunction(const std::string& name, const std::string& value = {}, const std::string& input = {});
// HTML-escaped text.
QString escaped(const std::string& text);

}  // namespace outputwindows

}  // namespace brv
