// The "PresenterView" input: a confidence monitor for a speaker following
// one deck input: its current and next slide, the notes, the slide number,
// the deck's title, a progress bar and the time of day, in six layouts.
#pragma once

#include <QImage>
#include <QString>
#include <functional>
#include <string>

#include "engine/sources/source.h"

class QPainter;

namespace brv {
class SourceManager;
}

namespace brv::presentation {

class PresentationSource;

class PresenterViewSource : public Source {
 public:
  // Finds the deck's running source in `sources`.
  PresenterViewSource(const InputState& input, SourceManager& sources);
  // Not a live signal to the engine, which would hold a paused one's
  // picture: the view follows its deck whatever the input's play state.
  bool live() const override { return false; }
  void start() override {}
  void update(double nowMs, const InputState& input) override;
  void apply(const InputState& input) override;

  // Finds the deck's running source (in the engine's sources by default).
  std::function<Source*(const std::string& key)> findSource;
  // The time of day as "HH:mm:ss" (the clock by default).
  std::function<QString()> timeText;

  const std::string& deck() const { return deck_; }
  const QString& layout() const { return layout_; }
  int notesSize() const { return notesSize_; }
  bool clock() const { return clock_; }
  // The picture drawn last (null before the first update).
  const QImage& picture() const { return picture_; }

 private:
  std::string deck_;
  QString layout_ = "SlidesNotes";
  int notesSize_ = 44;
  bool clock_ = true;
  QString signature_;
  QImage picture_;
};

// Draws a labelled slide pane: the slide fitted and centred on a dark box,
// or "End of the presentation" past the last slide.
void drawSlidePane(QPainter& painter, int count, PresentationSource& deck, int index,
                   const QRect& pane, const QString& label);

}  // namespace brv::presentation
