// The factories of input sources by input type name. Feature modules register
// theirs at start-up; the engine asks the registry first when it builds the
// source of an input. Type names compare exactly. GUI thread only.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>

namespace brv {

class Source;
struct InputState;

// Makes the source of an input, or returns none to decline.
using SourceFactory = std::function<std::unique_ptr<Source>(const InputState&)>;

class SourceRegistry {
 public:
  // Registers a factory; a later registration of the same name replaces it.
  static void add(const std::string& type, SourceFactory factory);
  // The factory registered under exactly this name, or null.
  static const SourceFactory* find(const std::string& type);
  static std::map<std::string, SourceFactory>& map();

  // The built-in source types, asked when no registered factory made a
  // source (the sources folder installs them at start-up).
  static void setBuiltIn(SourceFactory factory);
  // The source of an input: the factory registered for its type first; when
  // there is none or it declines, the built-in types. Possibly empty.
  // Exceptions from factories and constructors propagate.
  static std::unique_ptr<Source> build(const InputState& input);
};

// Frees a source where its type is complete, so that containers of owned
// sources can be declared where it is not.
struct SourceDeleter {
  void operator()(Source* source) const noexcept;
};
using SourcePtr = std::unique_ptr<Source, SourceDeleter>;

}  // namespace brv
