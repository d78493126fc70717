// The "Telestrator" input: strokes sent from the web controller's
// telestrator page drawn on a transparent 1920 x 1080 picture. The strokes
// live only in the running source.
#pragma once

#include <QColor>
#include <QImage>
#include <QList>
#include <QPointF>
#include <map>
#include <string>
#include <vector>

#include "engine/catalog/function_catalog.h"
#include "engine/sources/source.h"

namespace brv::presentation {

inline constexpr double kMinStrokeWidth = 0.5, kMaxStrokeWidth = 100;
inline constexpr std::size_t kMaxStrokePoints = 10000, kMaxStrokes = 1000;

class TelestratorSource : public Source {
 public:
  struct Stroke {
    QColor colour;
    double width = 6;
    QList<QPointF> points;  // fractions of the picture, 0..1
  };

  explicit TelestratorSource(const InputState& input);
  ~TelestratorSource() override;
  // Not a live signal to the engine: a paused live input keeps its picture,
  // and the strokes must show whatever the input's play state.
  bool live() const override { return false; }
  void start() override { render(); }

  // The command of "TelestratorDraw" (a JSON object): "clear", "undo" or a
  // stroke. Throws ApiError with the reason when it is refused; the strokes
  // stay as they were then.
  void draw(const std::string& json);
  void undo();
  void clear();
  const std::vector<Stroke>& strokes() const { return strokes_; }
  QImage picture() const;

 private:
  void render();
  std::vector<Stroke> strokes_;
};

// The running telestrators by input key.
std::map<std::string, TelestratorSource*>& telestrators();

// "TelestratorDraw", "TelestratorUndo" and "TelestratorClear".
std::vector<FunctionDef> telestratorFunctions();

}  // namespace brv::presentation
