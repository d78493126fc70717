// The "Placeholder" input: a labelled slate that stands in for a source the
// operator does not have yet. Its params name the role drawn on it
// (default: the input's title) and its colour (default "#1F4E79"); the
// slate is drawn when the source starts and again only when the role or the
// colour changes. "Replace Source…" later gives the input its real source.
#pragma once

#include <QImage>
#include <QString>
#include <array>
#include <string>

#include "engine/sources/source.h"
#include "engine/sources/source_registry.h"

namespace brv::workspace {

// The eight placeholder colours; role i of a template takes entry i mod 8.
inline constexpr std::array<const char*, 8> PLACEHOLDER_COLOURS{
    "#1F4E79", "#7A2E2E", "#2E6B3F", "#5B3A7A", "#7A5A1F", "#1F6B6B", "#6B1F4E", "#3F4A55"};

// The slate: a gradient of the colour, stripes, a safe frame, a centre
// cross, the role in capitals, "PLACEHOLDER" and a hint.
QImage drawPlaceholderSlate(const QString& role, const QString& colour, int width, int height);

class PlaceholderSource : public Source {
 public:
  explicit PlaceholderSource(const InputState& input);
  void start() override;
  void apply(const InputState& input) override;

  const std::string& role() const { return role_; }
  const std::string& colour() const { return colour_; }
  // Slates published so far.
  int renders() const { return renders_; }

 private:
  // Throws the JSON library's type error for params of the wrong types.
  void readParams(const InputState& input);
  void render();

  std::string role_;
  std::string colour_;
  int renders_ = 0;
};

SourceType placeholderType();

}  // namespace brv::workspace
