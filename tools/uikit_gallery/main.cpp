// uikit_gallery: every button state under each of the five themes, meters
// at several levels, every icon and a tabbed window, drawn into one PNG.
// It checks the face colour of each button state against the theme and
// exits 1 when one is wrong.
//
//   xvfb-run -a ./build/tools/uikit_gallery --out gallery.png
#include <QApplication>
#include <QCommandLineParser>
#include <QGridLayout>
#include <QLabel>
#include <QPainter>
#include <QStyleFactory>
#include <QVBoxLayout>
#include <cstdio>
#include "display_needed.h"

#include "ui/kit/button.h"
#include "ui/kit/icons.h"
#include "ui/kit/meters.h"
#include "ui/kit/small_widgets.h"
#include "ui/kit/theme.h"
#include "ui/kit/window.h"

using namespace brv;

namespace {

// Paints one sheet from top to bottom: a row of buttons for each theme, then meters and icons,
// then a tabbed window. One table of states both puts the buttons into their states and says which
// face colour each should show, and the rows compare it with the pixels they grabbed. The theme is
// global, so each row applies its own and main sets the first one again before drawing the rest.
// The count of wrong faces decides the exit code.
struct State {
  const char* name;
  std::function<void(Btn&)> set;
  // The expected face: a palette slot (0..8) or a fixed colour.
  int slot;
  // Read when slot is negative. Must be lower case, because it is compared with QColor::name().
  const char* fixed;
};

// Built once and kept in order: themeRow matches its buttons to these entries by index.
const std::vector<State>& states() {
  static const std::vector<State> list = {
      {"normal", [](Btn&) {}, 2, nullptr},
      {"on", [](Btn& b) { b.setOn(true); }, -1, "#006400"},
      {"live", [](Btn& b) { b.setLive(true); }, -1, "#8b0000"},
      {"preview", [](Btn& b) { b.setPreview(true); }, -1, "#cc7018"},
      {"centre", [](Btn& b) { b.setCentre(true); }, 4, nullptr},
      {"warn", [](Btn& b) { b.setWarn(true); }, -1, "#e8c000"},
      {"centre+on",
       [](Btn& b) {
         // Both flags are set to check which one wins: the face should show the on colour, not the
         // centre slot. The next entry does the same for live.
         b.setCentre(true);
         b.setOn(true);
       },
       -1, "#006400"},
      {"centre+live",
       [](Btn& b) {
         b.setCentre(true);
         b.setLive(true);
       },
       -1, "#8b0000"},
      {"disabled", [](Btn& b) { b.setEnabled(false); }, 2, nullptr},
  };
  return list;
}

// One theme's row of buttons; checks their faces. Returns the failures.
int themeRow(const QString& themeName, QImage& sheet, int y) {
  // The last colour is the one the "on" entries of the table expect, so the two have to change
  // together.
  theme::applyTheme(themeName.toStdString(), "#FF8C00", "#006400");
  QWidget panel;
  // Lets show() run the layout without a window appearing.
  panel.setAttribute(Qt::WA_DontShowOnScreen);
  auto* grid = new QGridLayout(&panel);
  grid->setSpacing(6);
  grid->addWidget(new QLabel(themeName), 0, 0);
  std::vector<Btn*> buttons;
  int column = 1;
  for (const State& s : states()) {
    // The panel is the parent and deletes the buttons, so these pointers hold until the function
    // returns.
    auto* b = new Btn(s.name, "", &panel);
    b->setMinimumSize(86, 26);
    s.set(*b);
    grid->addWidget(b, 0, column++);
    buttons.push_back(b);
  }
  // The layout has to be done before the grab, because the buttons' positions are read from it
  // below.
  panel.show();
  QCoreApplication::processEvents();
  const QImage picture = panel.grab().toImage();
  int failures = 0;
  const QStringList palette = theme::palettes().at(themeName);
  for (size_t i = 0; i < buttons.size(); ++i) {
    const State& s = states()[i];
    // Five pixels in from the left edge and half way down, so that the sample lands on the face
    // and not on the border. A button 26 high is sampled 13 rows below its top.
    const QPoint face = buttons[i]->geometry().topLeft() + QPoint(5, buttons[i]->height() / 2);
    const QString got = picture.pixelColor(face).name();
    const QString want = s.slot >= 0 ? palette[s.slot].toLower() : QString(s.fixed);
    const bool ok = got == want;
    failures += ok ? 0 : 1;
    std::printf("%-13s %-12s face %s %s%s\n", qPrintable(themeName), s.name, qPrintable(got),
                ok ? "ok" : "WRONG, want ", ok ? "" : qPrintable(want));
  }
  // This temporary painter ends with the statement. An image takes one active painter at a time,
  // and main opens its own on the sheet after the last row.
  QPainter(&sheet).drawImage(0, y, picture);
  return failures;
}

QImage metersAndIcons() {
  QImage image(900, 200, QImage::Format_RGB32);
  image.fill(theme::bg);
  QPainter p(&image);
  const float levels[] = {0.0f, 0.01f, 0.1f, 0.3f, 0.6f, 0.891f, 1.0f};
  int x = 10;
  for (float level : levels) {
    // Each level is drawn twice, normal and then dimmed, which makes 14 meters 16 pixels apart.
    // They end at x = 234, and the icons start at 254 after the gap.
    for (bool dim : {false, true}) {
      Meter meter([level] { return Meter::Levels{level, level * 0.7f}; });
      meter.dimmed = [dim] { return dim; };
      meter.resize(11, 180);
      p.save();
      p.translate(x, 10);
      // Painted directly, without showing the widget. The meter draws from its own origin, so the
      // painter is moved there and restored before the next one.
      meter.paintBars(p);
      p.restore();
      x += 16;
    }
  }
  x += 20;
  int column = 0;
  for (const QString& name : iconNames()) {
    // Thirteen icons to a row, 34 pixels apart: icon 13 starts the second row at y = 44.
    const QRectF cell(x + (column % 13) * 34, 10 + (column / 13) * 34, 28, 28);
    drawIcon(p, name, cell, theme::text);
    ++column;
  }
  return image;
}

}  // namespace

int main(int argc, char** argv) {
  if (brv::tools::displayMissing("uikit_gallery", argc, argv)) return 1;
  QApplication app(argc, argv);
  // A fixed style keeps the result from depending on the desktop's own.
  QApplication::setStyle(QStyleFactory::create("Fusion"));
  app.setStyleSheet(theme::styleSheet());
  QCommandLineParser parser;
  parser.addHelpOption();
  parser.addOption({"out", "Where the PNG goes.", "path", "uikit_gallery.png"});
  parser.process(app);

  const QStringList themes = {"Charcoal8", "Charcoal7", "Blue", "RichMahogany", "MDE"};
  // Five rows of 44, then 200 for meters and icons and 300 for the window: 720 in all.
  QImage sheet(1000, 5 * 44 + 200 + 300, QImage::Format_RGB32);
  sheet.fill(Qt::black);
  int failures = 0;
  for (int i = 0; i < themes.size(); ++i) failures += themeRow(themes[i], sheet, i * 44);
  // The last row left its own theme active.
  theme::applyTheme("Charcoal8", "#FF8C00", "#006400");
  QPainter painter(&sheet);
  painter.drawImage(0, 5 * 44, metersAndIcons());

  TabbedWindow window("Tabbed", 600, 290, nullptr, false, true);
  window.setAttribute(Qt::WA_DontShowOnScreen);
  window.addPage("General", new QLabel("A light page"), "gear");
  auto* dark = new QLabel("A dark page");
  // Set before the page is added, so the window can already see it then.
  dark->setProperty("dark", true);
  window.addPage("Audio", dark, "speaker");
  window.addLazyPage("Later", [] { return new QLabel("Built when shown"); }, "info");
  window.addFooterButton("OK", true);
  window.addFooterButton("Cancel");
  window.show();
  QCoreApplication::processEvents();
  painter.drawImage(0, 5 * 44 + 200, window.grab().toImage());
  painter.end();
  const QString out = parser.value("out");
  // The sheet is saved even when faces are wrong, so they can be looked at. A failed save returns
  // 2, which keeps it apart from the 1 for wrong colours.
  if (!sheet.save(out)) {
    std::fprintf(stderr, "Unable to write %s\n", qPrintable(out));
    return 2;
  }
  std::printf("%s: %d button faces wrong\n", qPrintable(out), failures);
  return failures == 0 ? 0 : 1;
}
