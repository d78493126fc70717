// The painter context every title painter receives, and the looks and
// effects of field text.
#pragma once

#include <QColor>
#include <QFont>
#include <QString>
#include <QStringList>
#include <functional>
#include <map>
#include <optional>
#include <string>

class QPainter;

namespace brv {

struct TitleField;
struct TitleState;

// The look a painter wants for a field when the field overrides nothing.
struct TitleTextDefaults {
  double size = 48;
  int weight = 400;
  std::string colour = "#FFFFFF";
  std::string font;  // empty: only the fallback families
  bool italic = false;
};

namespace titles {

enum HA : int { Left = 0, Centre = 1, Right = 2 };
enum VB : int { Baseline = 0, Middle = 1, Top = 2, Bottom = 3 };

struct DrawCtx {
  QPainter* painter = nullptr;
  double width = 0;
  double height = 0;
  double timeMs = 0;    // title clock
  double progress = 1;  // transition in, 1 = fully in
  double seconds = 0;   // animation time; tickers scroll by it
  // The display text of a field; always set when a painter runs.
  std::function<std::string(const std::string&)> text;
  // The title's field record of a name, or null; may be unset.
  std::function<const TitleField*(const std::string&)> field;
  // Where the picture a field's text names may be read from: nothing for
  // the operator's, else the folders of the remote caller who gave it. May
  // be unset: every field's is the operator's.
  std::function<std::optional<QStringList>(const std::string&)> pictureFolders;
  // When set, textStyle records each field's painter defaults here (the
  // first record of a name wins).
  std::map<std::string, TitleTextDefaults>* defaults = nullptr;
  const TitleState* state = nullptr;
  QString folder;  // relative image paths resolve against it
  HA ha = Left;
  VB vb = Baseline;
};

struct TextFx {
  double outline = 0;
  QColor outlineColour;
  QColor shadowColour;  // invalid or alpha 0: no shadow
  double shadowBlur = 0;
  double shadowDx = 0;
  double shadowDy = 0;
  double wrapWidth = 0;  // 0 or less: no wrapping
};

struct TextStyle {
  QFont font;
  double size = 1;
  QColor colour;
  double lineSpacing = 1;
  bool underline = false;
  bool strikethrough = false;
};

}  // namespace titles
}  // namespace brv
