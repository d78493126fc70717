// The source types: how an input of a type gets its source and what the
// type can do. A module registers each of its types once, from its `init`,
// through the registry its ModuleContext carries:
//
//   context.sourceTypes.add({"Colour", std::nullopt, [](const InputState& in) {
//     return std::make_unique<ColourSource>(in);
//   }});
//
// The flags join the input-type table (state/vocab/input_types.h), which is
// where every other part of the program asks what a type can do; a built-in
// type may leave them empty to keep the flags that table gives it. Type names
// compare exactly. GUI thread only.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "state/vocab/input_types.h"

namespace brv {

class Source;
struct InputState;

// Makes the source of an input, or returns none to decline.
using SourceFactory = std::function<std::unique_ptr<Source>(const InputState&)>;

// The descriptor of one source type.
struct SourceType {
  std::string name;                 // the input type name ("Colour")
  std::optional<SourceCaps> caps;   // empty: keep the type's defined flags
  SourceFactory factory;            // builds the source of an input of the type
  // Where its inputs take their pictures from; Undeclared: keep the type's
  // declared location (state/vocab/input_types.h).
  InputLocation location = InputLocation::Undeclared;
};

class SourceRegistry {
 public:
  // Registers a type; a later registration of the same name replaces it.
  void add(SourceType type);
  // Forgets a type's factory (its flags stay defined).
  void remove(const std::string& name);
  // The type registered under exactly this name, or null.
  const SourceType* find(const std::string& name) const;
  // The built-in rules, asked when no registered type made a source (the
  // sources module installs them).
  void setFallback(SourceFactory factory) { fallback_ = std::move(factory); }
  // The source of an input: its type's factory first; when there is none
  // or it declines, the fallback. Possibly empty. Exceptions from factories
  // and constructors propagate.
  std::unique_ptr<Source> build(const InputState& input) const;

 private:
  std::map<std::string, SourceType> types_;
  SourceFactory fallback_;
};

// Frees a source where its type is complete, so that containers of owned
// sources can be declared where it is not.
struct SourceDeleter {
  void operator()(Source* source) const noexcept;
};
using SourcePtr = std::unique_ptr<Source, SourceDeleter>;

}  // namespace brv
