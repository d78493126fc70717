/*
 * Paints a picture of a control surface with a numbered badge on the controls that shortcuts use,
 * and a legend below that explains the numbers. drawTemplate numbers the distinct control ids in
 * order of first appearance and keeps them in a Canvas; the routine for the display kind then
 * builds the id text of each control it draws and looks its number up. Those texts must match what
 * controlId returns, or a control stays without its badge. Coordinates are logical units, two
 * image pixels each, and drawingHeight must agree with the positions in the draw routines.
 */
#include "control/editors/template_drawing.h"

#include <QFontMetrics>
#include <QHash>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>
#include <optional>

namespace brv {

namespace {

// Leaves 10 units under the case that drawApcMini draws from 8 to 460.
constexpr int kApcMiniHeight = 470;
// Leaves 10 units under the panel that drawStreamDeck draws from 10 to 266.
constexpr int kStreamDeckHeight = 276;
constexpr int kMaxNote = 127;
const QColor kBadge("#0B7A0B");

// Sized in pixels, not points, so the text keeps its proportion to the fixed layout whatever the
// screen's resolution setting.
QFont arial(int pixels, bool bold = false) {
  QFont font("Arial");
  font.setPixelSize(pixels);
  font.setWeight(bold ? QFont::Bold : QFont::Normal);
  return font;
}

// One cap of the keyboard drawing; an empty name is a gap.
struct KeyboardKey {
  QString label;
  // What a shortcut's key is matched with; the label is just painted. Several caps may share a
  // name, such as the two "ShiftKey" caps, and all of them then show the badge.
  QString name;
  // In units of a plain cap, which drawKeyboard scales to the width of the picture.
  double width = 1;
  double height = 1;
};

KeyboardKey gap(double width) { return {QString(), QString(), width, 1}; }

std::vector<KeyboardKey> functionKeys(int first, int last) {
  std::vector<KeyboardKey> keys;
  for (int n = first; n <= last; ++n)
    keys.push_back({QString("F%1").arg(n), QString("F%1").arg(n), 1, 1});
  return keys;
}

void append(std::vector<KeyboardKey>& row, const std::vector<KeyboardKey>& more) {
  row.insert(row.end(), more.begin(), more.end());
}

std::vector<KeyboardKey> letters(const char* chars) {
  std::vector<KeyboardKey> keys;
  for (const char* c = chars; *c; ++c)
    keys.push_back({QString(QChar(*c)), QString(QChar(*c)), 1, 1});
  return keys;
}

// The fullest rows add up to 22.5 units, the number drawKeyboard and drawingHeight divide the
// width by: 15 for the main block, 0.25 of gap, 3 for the middle keys, 0.25 of gap and 4 for the
// keypad. A wider row would run out of the picture.
std::vector<std::vector<KeyboardKey>> keyboardRows() {
  std::vector<std::vector<KeyboardKey>> rows(6);
  auto& r0 = rows[0];
  r0 = {{"Esc", "Escape", 1, 1}, gap(1)};
  append(r0, functionKeys(1, 4));
  r0.push_back(gap(0.5));
  append(r0, functionKeys(5, 8));
  r0.push_back(gap(0.5));
  append(r0, functionKeys(9, 12));
  append(r0, {gap(0.25),
              {"PrtSc", "PrintScreen", 1, 1},
              {"ScrLk", "Scroll", 1, 1},
              {"Pause", "Pause", 1, 1}});

  auto& r1 = rows[1];
  r1 = {{"`", "OemTilde", 1, 1}};
  for (int d : {1, 2, 3, 4, 5, 6, 7, 8, 9, 0})
    r1.push_back({QString::number(d), QString("D%1").arg(d), 1, 1});
  append(r1, {{"-", "OemMinus", 1, 1},
              {"=", "OemPlus", 1, 1},
              {"Back", "Back", 2, 1},
              gap(0.25),
              {"Ins", "Insert", 1, 1},
              {"Home", "Home", 1, 1},
              {"PgUp", "PageUp", 1, 1},
              gap(0.25),
              {"Num", "NumLock", 1, 1},
              {"/", "Divide", 1, 1},
              {"*", "Multiply", 1, 1},
              {"-", "Subtract", 1, 1}});

  auto& r2 = rows[2];
  r2 = {{"Tab", "Tab", 1.5, 1}};
  append(r2, letters("QWERTYUIOP"));
  append(r2, {{"[", "OemOpenBrackets", 1, 1},
              {"]", "OemCloseBrackets", 1, 1},
              {"\\", "OemPipe", 1.5, 1},
              gap(0.25),
              {"Del", "Delete", 1, 1},
              {"End", "End", 1, 1},
              {"PgDn", "PageDown", 1, 1},
              gap(0.25),
              {"7", "NumPad7", 1, 1},
              {"8", "NumPad8", 1, 1},
              {"9", "NumPad9", 1, 1},
              {"+", "Add", 1, 2}});

  // Ends at 21.5 units, because the "+" cap of the row above is two units high and fills the last
  // place. The gap of 3.5 spans the middle keys and the gaps on both sides of them.
  auto& r3 = rows[3];
  r3 = {{"Caps", "CapsLock", 1.75, 1}};
  append(r3, letters("ASDFGHJKL"));
  append(r3, {{";", "OemSemicolon", 1, 1},
              {"'", "OemQuotes", 1, 1},
              {"Enter", "Enter", 2.25, 1},
              gap(3.5),
              {"4", "NumPad4", 1, 1},
              {"5", "NumPad5", 1, 1},
              {"6", "NumPad6", 1, 1}});

  // The gap of 1.25 after the main block puts Up at 16.25 units, straight above Down in the next
  // row (15 + 0.25 + 1 for Left).
  auto& r4 = rows[4];
  r4 = {{"Shift", "ShiftKey", 2.25, 1}};
  append(r4, letters("ZXCVBNM"));
  append(r4, {{",", "Oemcomma", 1, 1},
              {".", "OemPeriod", 1, 1},
              {"/", "OemQuestion", 1, 1},
              {"Shift", "ShiftKey", 2.75, 1},
              gap(1.25),
              {QString::fromUtf8("↑"), "Up", 1, 1},
              gap(1.25),
              {"1", "NumPad1", 1, 1},
              {"2", "NumPad2", 1, 1},
              {"3", "NumPad3", 1, 1},
              {"Ent", "Enter", 1, 2}});

  // Also stops at 21.5 units, leaving the last place to the two-unit "Ent" cap from the row above.
  rows[5] = {{"Ctrl", "ControlKey", 1.25, 1},
             {"Win", "LWin", 1.25, 1},
             {"Alt", "Menu", 1.25, 1},
             {"", "Space", 6.25, 1},
             {"Alt", "Menu", 1.25, 1},
             {"Win", "RWin", 1.25, 1},
             {"Menu", "Apps", 1.25, 1},
             {"Ctrl", "ControlKey", 1.25, 1},
             gap(0.25),
             {QString::fromUtf8("←"), "Left", 1, 1},
             {QString::fromUtf8("↓"), "Down", 1, 1},
             {QString::fromUtf8("→"), "Right", 1, 1},
             gap(0.25),
             {"0", "NumPad0", 2, 1},
             {".", "Decimal", 1, 1}};
  return rows;
}

enum class Kind { Keyboard, Joystick, ApcMini, StreamDeck, Cc, Notes };

// The fallback matters: kinds without a drawing of their own, such as "AKAI APC40 MKII", and texts
// that are not in templateDisplayKinds() are drawn as a grid of notes.
Kind kindOf(const QString& display) {
  if (display == "Keyboard" || display == "ShuttlePro v2") return Kind::Keyboard;
  if (display == "Joystick / XBOX Controller") return Kind::Joystick;
  if (display == "AKAI APC Mini") return Kind::ApcMini;
  if (display == "Stream Deck 15") return Kind::StreamDeck;
  if (display == "MIDI ControlChange" || display == "LaunchControlXL") return Kind::Cc;
  return Kind::Notes;
}

struct Grid {
  int columns = 6;
  int rows = 4;
};

// The largest note of the list, bounded to the MIDI range, picks the grid.
Grid gridOf(const std::vector<Shortcut>& shortcuts, Kind kind) {
  // Stays -1 when no shortcut has a MIDI binding. The type of a binding is not looked at, so
  // controller numbers and notes count alike.
  int maxNote = -1;
  for (const Shortcut& s : shortcuts)
    if (s.midi) maxNote = std::max(maxNote, std::min(s.midi->note, kMaxNote));
  if (kind == Kind::Notes && maxNote < 24) return {6, 4};
  // Rounds up to full rows of 16: a largest note of 40 gives 56 / 16 = 3 rows, cells 0 to 47, and
  // 127 gives 8 rows. Without bindings the division yields 0, and the minimum of 2 applies.
  return {16, std::max(2, (maxNote + 1 + 15) / 16)};
}

int clampedWidth(int width) { return std::clamp(width, 1, kTemplateMaxWidth); }

// Height of the device alone, without the legend, for a width t that is already clamped.
int drawingHeight(const std::vector<Shortcut>& shortcuts, Kind kind, int t) {
  switch (kind) {
    case Kind::Keyboard:
      // Six rows of caps plus the half unit under the function keys make 6.5 units, with 10 of
      // margin above and below. For t = 470 the unit is 20, so the height is 130 + 20 = 150.
      return std::max(0, static_cast<int>(std::lround((t - 20) / 22.5 * 6.5)) + 20);
    case Kind::Joystick:
      return 210;
    case Kind::ApcMini:
      return kApcMiniHeight;
    case Kind::StreamDeck:
      return kStreamDeckHeight;
    case Kind::Cc:
    case Kind::Notes:
      // 46 is the row pitch of drawGrid, so 4 rows need 214.
      return gridOf(shortcuts, kind).rows * 46 + 30;
  }
  return 0;
}

// One call's painting: the numbering of the controls and the painter.
struct Canvas {
  QPainter& p;
  // Control id to number, for lookup; `order` holds the same pairs in the order they were
  // numbered. drawTemplate fills both before anything is drawn.
  QHash<QString, int> numbers;
  std::vector<std::pair<QString, int>> order;
  // Belongs to the caller and may be null. Rectangles are appended in logical units, not image
  // pixels.
  std::vector<TemplateBadge>* badges = nullptr;

  // Looks up with find, so asking for an unused control adds no entry to the table.
  std::optional<int> numberOf(const QString& id) const {
    const auto it = numbers.find(id);
    if (it == numbers.end()) return std::nullopt;
    return *it;
  }

  // Leaves its pen and font set on the painter: drawControl restores the state afterwards, and
  // drawLegend sets its own again for the text.
  void badge(const QRectF& rect, int number) {
    p.fillRect(rect, kBadge);
    p.setPen(Qt::white);
    p.setFont(arial(9, true));
    p.drawText(rect, Qt::AlignCenter, QString::number(number));
  }

  // Paints the body first, then the label, the text and finally the badge, so the badge lies on
  // top. Saving and restoring the painter lets callers keep the pen and brush they had set.
  void drawControl(const QString& id, const QString& label, std::optional<int> number, bool dark,
                   bool circular, const QString& text, double x, double y, double w, double h) {
    p.save();
    if (dark) {
      // A dark control also shows by its fill that it is in use; a light one shows it by the badge
      // alone.
      p.setBrush(QColor(number ? "#1D3A1D" : "#202326"));
      p.setPen(QColor(Qt::black));
    } else {
      QLinearGradient fill(0, y, 0, y + h);
      fill.setColorAt(0, QColor("#FBFBFB"));
      fill.setColorAt(1, QColor("#D6D6D6"));
      p.setBrush(fill);
      p.setPen(QColor("#A3A3A3"));
    }
    if (circular) {
      const double r = std::min(w, h) / 2 - 1;
      p.drawEllipse(QPointF(x + w / 2, y + h / 2), r, r);
    } else {
      p.drawRoundedRect(QRectF(x + 1, y + 1, w - 2, h - 2), 3, 3);
    }
    p.setFont(arial(10));
    p.setPen(QColor(dark ? "#9AA0A6" : "#444"));
    if (!label.isEmpty()) {
      // On a low control the badge would cover a centred label, so the label moves to a strip at
      // the bottom: with h = 26 it runs from y + 10 to y + 24. Without a number it stays centred.
      const QRectF area =
          h < 40 && number ? QRectF(x + 4, y + h - 16, w - 4, 14) : QRectF(x, y, w, h);
      p.drawText(area, Qt::AlignHCenter | Qt::AlignVCenter, label);
    }
    if (!text.isEmpty()) {
      p.setFont(arial(10, true));
      p.setPen(Qt::white);
      // Cut to ten characters, as the text is neither wrapped nor elided here.
      p.drawText(QRectF(x, y + h / 2 + 4, w, 16), Qt::AlignCenter, text.left(10));
    }
    if (number) {
      const QRectF rect(x + 3, y + 3, *number > 9 ? 17 : 13, 13);
      badge(rect, *number);
      // Recorded here and not in badge(), so the badges of the legend are not reported. A name
      // with two caps gives two entries with the same id.
      if (badges) badges->push_back({id, *number, rect});
    }
    p.restore();
  }

  // A light control whose number comes from its full id; the keyboard and the Stream Deck call
  // drawControl directly instead.
  void cell(const QString& id, const QString& label, bool circular, double x, double y, double w,
            double h) {
    drawControl(id, label, numberOf(id), false, circular, QString(), x, y, w, h);
  }
};

// Matches by key name and not by full id, so shortcuts on one key with different modifiers share a
// cap: "key:Shift+F13" and "key:F13" both count for "F13".
void drawKeyboard(Canvas& c, int t) {
  // A cap shows the lowest number of the shortcuts whose key part (the
  // last "+" part of a "key:" text, or a whole other text) is its name.
  QHash<QString, int> byName;
  for (const auto& [id, number] : c.order) {
    const QString name = id.startsWith("key:") ? id.mid(4).section('+', -1) : id;
    const auto it = byName.find(name);
    if (it == byName.end() || number < *it) byName[name] = number;
  }
  const double u = (t - 20) / 22.5;
  const auto rows = keyboardRows();
  for (std::size_t r = 0; r < rows.size(); ++r) {
    // The rows below the function keys sit half a unit lower: row 1 starts at 10 + 1.5 u, row 5 at
    // 10 + 5.5 u.
    const double y = r == 0 ? 10 : 10 + u * (static_cast<double>(r) + 0.5);
    double x = 10;
    for (const KeyboardKey& key : rows[r]) {
      if (!key.name.isEmpty()) {
        std::optional<int> number;
        if (const auto it = byName.constFind(key.name); it != byName.constEnd()) number.emplace(*it);
        // The id given here has no modifiers, so a badge may be reported as "key:F5" although its
        // number belongs to a shortcut with modifiers.
        c.drawControl("key:" + key.name, key.label, number, false, false, QString(), x, y,
                      u * key.width, u * key.height);
      }
      // Done for gaps too; this is how they take up their space.
      x += u * key.width;
    }
  }
}

void drawJoystick(Canvas& c, int t) {
  QPainter& p = c.p;
  p.setBrush(QColor("#EDEDED"));
  p.setPen(QColor("#BDBDBD"));
  p.drawRoundedRect(QRectF(20, 10, t - 40, 190), 40, 40);
  p.setFont(arial(11, true));
  p.setPen(QColor("#444"));
  p.drawText(QPointF(60, 30), "Pad");
  p.drawText(QPointF(260, 30), "Buttons");
  static const char* const kNames[] = {"UpLeft", "Up",       "UpRight", "Left",     "Center",
                                       "Right",  "DownLeft", "Down",    "DownRight"};
  static const char* const kLabels[] = {"↖", "↑", "↗", "←", "●", "→", "↙", "↓", "↘"};
  // Three by three, in the order of the names: i = 5 is "Right", in column 2 and row 1, at x = 148
  // and y = 86. These positions are fixed; just the panel behind them follows the width.
  for (int i = 0; i < 9; ++i)
    c.cell(QString("pad:") + kNames[i], QString::fromUtf8(kLabels[i]), false, 60 + 44 * (i % 3),
           42 + 44 * (i / 3), 42, 42);
  static const char* const kFaceColours[] = {"#43A047", "#E53935", "#1E88E5", "#FDD835"};
  for (int i = 0; i < 16; ++i) {
    c.cell(QString("btn:%1").arg(i), QString::number(i), true, 260 + 52 * (i % 8),
           50 + 70 * (i / 8), 46, 46);
    // The coloured dots of the first four buttons are painted after the cell, which would
    // otherwise hide them. Their y of 87 lies inside the first button row, 50 to 96, and has to
    // move along with it.
    if (i < 4) {
      p.setPen(Qt::NoPen);
      p.setBrush(QColor(kFaceColours[i]));
      p.drawEllipse(QRectF(280 + 52 * i, 87, 6, 6));
    }
  }
}

void drawApcMini(Canvas& c) {
  QPainter& p = c.p;
  p.setPen(Qt::NoPen);
  p.setBrush(QColor("#2B2B2B"));
  p.drawRoundedRect(QRectF(16, 8, 382, 452), 8, 8);
  for (int r = 0; r < 8; ++r)
    for (int col = 0; col < 8; ++col) {
      // Notes count from the bottom row upwards: r = 0 gives 56 to 63 at the top, r = 7 gives 0 to
      // 7 at the bottom.
      const int note = 56 - 8 * r + col;
      c.cell(QString("note:%1").arg(note), QString::number(note), false, 30 + 38 * col, 14 + 38 * r,
             34, 26);
    }
  for (int i = 0; i < 8; ++i)
    c.cell(QString("note:%1").arg(64 + i), QString::number(64 + i), true, 30 + 38 * i, 318, 34, 26);
  for (int i = 0; i < 8; ++i)
    c.cell(QString("note:%1").arg(82 + i), QString::number(82 + i), true, 340, 14 + 38 * i, 26, 26);
  // Nine faders for the controllers 48 to 56. The cap sits at a fixed height on its slot and
  // carries no label, as the number is printed below.
  for (int i = 0; i < 9; ++i) {
    const double b = 38 + 38 * i;
    p.fillRect(QRectF(b + 8, 356, 4, 80), QColor("#111"));
    c.cell(QString("cc:%1").arg(48 + i), QString(), false, b - 2, 386, 24, 22);
    p.setFont(arial(9));
    p.setPen(QColor("#BBB"));
    p.drawText(QRectF(b - 10, 440, 40, 12), Qt::AlignCenter, QString("CC%1").arg(48 + i));
  }
}

// `ids` has to run parallel to `shortcuts`: ids[n] is the control id of shortcuts[n].
void drawStreamDeck(Canvas& c, const std::vector<Shortcut>& shortcuts,
                    const std::vector<QString>& ids, int t) {
  QPainter& p = c.p;
  // Five keys of 64 at a pitch of 76 are 4 * 76 + 64 = 368 wide; this centres them, and the panel
  // adds 20 on both sides.
  const double x0 = (t - 368) / 2.0;
  p.setPen(Qt::NoPen);
  p.setBrush(QColor("#111"));
  p.drawRoundedRect(QRectF(x0 - 20, 10, 408, 256), 12, 12);
  static const char* const kLabels[] = {"F13", "F14", "F15",       "F16",       "F17",
                                        "F18", "F19", "F20",       "F21",       "F22",
                                        "F23", "F24", "Shift+F13", "Shift+F14", "Shift+F15"};
  for (int i = 0; i < 15; ++i) {
    const QString id = QString("key:") + kLabels[i];
    QString text;
    // The first shortcut on the key supplies its text, the title or else the function name; later
    // ones on the same key appear just in the legend.
    for (std::size_t n = 0; n < shortcuts.size(); ++n)
      if (ids[n] == id) {
        text = QString::fromStdString(shortcuts[n].title.empty() ? shortcuts[n].fn
                                                                 : shortcuts[n].title);
        break;
      }
    c.drawControl(id, kLabels[i], c.numberOf(id), true, false, text, x0 + 76 * (i % 5),
                  30 + 76 * (i / 5), 64, 64);
  }
}

void drawGrid(Canvas& c, const Grid& grid, bool cc, int t) {
  const double w = (t - 40.0) / grid.columns;
  for (int r = 0; r < grid.rows; ++r)
    for (int col = 0; col < grid.columns; ++col) {
      // The cell's index is the note or controller number itself: with 16 columns, row 2 and
      // column 5 make 37, looked up as "note:37" or "cc:37".
      const int index = r * grid.columns + col;
      c.cell(QString(cc ? "cc:%1" : "note:%1").arg(index),
             QString(cc ? "CC %1" : "Note %1").arg(index), cc, 20 + col * w, 14 + 46 * r, w, 42);
    }
}

// `rows` must be at least 1 when there are shortcuts, since the positions below divide by it;
// drawTemplate's rounding up sees to that, and an empty list returns early.
void drawLegend(Canvas& c, const std::vector<Shortcut>& shortcuts, const std::vector<QString>& ids,
                int t, int h, int rows) {
  QPainter& p = c.p;
  p.setPen(QColor("#DDD"));
  p.drawLine(QPointF(10, h + 8), QPointF(t - 10, h + 8));
  if (shortcuts.empty()) {
    p.setFont(arial(11));
    p.setPen(QColor("#888"));
    p.drawText(QPointF(14, h + 26), "No shortcuts");
    return;
  }
  std::vector<std::size_t> order(shortcuts.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  // Stable, so shortcuts that share a control, and so a number, stay in list order next to each
  // other. The ids were all numbered beforehand, so the lookups find existing entries.
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    return c.numbers[ids[a]] < c.numbers[ids[b]];
  });
  const double column = (t - 20) / 3.0;
  const QFont font = arial(11);
  const QFontMetrics metrics(font);
  const int textWidth = static_cast<int>(column) - 26;
  // Three columns of `rows` lines; shortcuts beyond that get no line in the legend.
  const std::size_t shown = std::min(order.size(), static_cast<std::size_t>(rows) * 3);
  for (std::size_t i = 0; i < shown; ++i) {
    const std::size_t n = order[i];
    const double x = 10 + column * static_cast<double>(i / rows);
    const double y = h + 14 + 18.0 * static_cast<double>(i % rows);
    const int number = c.numbers[ids[n]];
    c.badge(QRectF(x, y, number > 9 ? 17 : 13, 13), number);
    p.setFont(font);
    p.setPen(QColor("#222"));
    p.drawText(QRectF(x + 20, y - 1, column - 26, 16), Qt::AlignLeft | Qt::AlignVCenter,
               metrics.elidedText(templateLegendText(shortcuts[n]), Qt::ElideRight, textWidth));
  }
}

}  // namespace

// Clamps the width as drawTemplate does, so both arrive at the same height for the same arguments.
// The legend is not included.
int templateDrawingHeight(const std::vector<Shortcut>& shortcuts, const QString& displayKind,
                          int width) {
  return drawingHeight(shortcuts, kindOf(displayKind), clampedWidth(width));
}

QImage drawTemplate(const std::vector<Shortcut>& shortcuts, const QString& displayKind, int width,
                    std::vector<TemplateBadge>* badges) {
  const int t = clampedWidth(width);
  const Kind kind = kindOf(displayKind);
  // Bounded before the cast, so that neither the conversion to int nor the n + 2 below can
  // overflow.
  const int n = static_cast<int>(std::min<std::size_t>(shortcuts.size(), 1u << 30));
  // Rounds up to full lines of three: 7 shortcuts need 3 lines.
  const int rows = std::min((n + 2) / 3, kTemplateLegendRows);
  const int h = drawingHeight(shortcuts, kind, t);
  // In image pixels, hence the doubling; the 60 are 30 units for the dividing line and margins,
  // which also hold the "No shortcuts" text when there are no rows. At the upper limit the bottom
  // of the picture is cut off.
  const int deviceHeight = std::min(2 * (h + 18 * rows) + 60, kTemplateMaxDeviceHeight);
  QImage image(2 * t, deviceHeight, QImage::Format_ARGB32_Premultiplied);
  // An image that could not be allocated is null and cannot be painted on; the caller gets it as
  // it is, with no badges added.
  if (image.isNull()) return image;
  // Set before the painter is opened, so that the drawing code can work in logical units.
  image.setDevicePixelRatio(2);
  image.fill(Qt::white);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing, true);
  Canvas canvas{painter, {}, {}, badges};
  std::vector<QString> ids;
  ids.reserve(shortcuts.size());
  // A repeated id keeps its first number: ids A, B, A, C are numbered 1, 2 and 3, and `ids` still
  // has four entries, one per shortcut.
  for (const Shortcut& s : shortcuts) {
    ids.push_back(controlId(s));
    if (!canvas.numbers.contains(ids.back())) {
      const int number = static_cast<int>(canvas.order.size()) + 1;
      canvas.numbers.insert(ids.back(), number);
      canvas.order.emplace_back(ids.back(), number);
    }
  }
  switch (kind) {
    case Kind::Keyboard:
      drawKeyboard(canvas, t);
      break;
    case Kind::Joystick:
      drawJoystick(canvas, t);
      break;
    case Kind::ApcMini:
      drawApcMini(canvas);
      break;
    case Kind::StreamDeck:
      drawStreamDeck(canvas, shortcuts, ids, t);
      break;
    case Kind::Cc:
      drawGrid(canvas, gridOf(shortcuts, kind), true, t);
      break;
    case Kind::Notes:
      drawGrid(canvas, gridOf(shortcuts, kind), false, t);
      break;
  }
  drawLegend(canvas, shortcuts, ids, t, h, rows);
  // Ends the painting before the image is handed to the caller.
  painter.end();
  return image;
}

}  // namespace brv
