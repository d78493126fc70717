// The theme: palettes, the recolouring of the application and widget
// sheets, and the colours self-painting widgets read.
#include <QApplication>
#include <QColorDialog>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <memory>

#include "test_support.h"
#include "theme_kept.h"
#include "ui/kit/modal.h"
#include "ui/kit/theme.h"
#include "ui_kit_support.h"

namespace brv::test {
namespace {

void charcoal() { theme::applyTheme("Charcoal8", "#FF8C00", "#006400"); }

TEST(Theme, ApplyResolvesNamesAndColours) {
  const ThemeKept themeKept;
  struct Case {
    const char* name;
    const char* previewColour;
    const char* outputColour;
    const char* bg;
    const char* preview;
    const char* outputNum;
  };
  const Case cases[] = {
      {"Blue", "#FF8C00", "#006400", "#1b2b44", "#ff8c00", "#005000"},
      {"blue", "#FF8C00", "#006400", "#1e2328", "#ff8c00", "#005000"},  // names are exact
      {"Charcoal7", "abc", "#006400", "#2b2b2b", "#ff8c00", "#005000"},  // unparsable preview
      {"MDE", "#123", "nothing", "#202124", "#112233", "#005000"},
      {"RichMahogany", "orange", "#00C800", "#2c1916", "#ffa500", "#00a000"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    theme::applyTheme(c.name, c.previewColour, c.outputColour);
    EXPECT_EQ(theme::bg.name(), c.bg);
    EXPECT_EQ(theme::preview.name(), c.preview);
    EXPECT_EQ(theme::outputNum.name(), c.outputNum);
    EXPECT_EQ(theme::previewNum, theme::preview.darker(125));
    EXPECT_EQ(theme::live.name(), "#8b0000");  // fixed colours stay
  }
  EXPECT_EQ(theme::currentTheme(), "RichMahogany");
}

TEST(Theme, BlueRecoloursTheApplicationAndWidgetSheetsAndCharcoalRestoresThem) {
  const ThemeKept themeKept;
  // From another theme, so that Charcoal8 is applied whatever an earlier
  // test applied or cleared last.
  theme::applyTheme("Blue", "#FF8C00", "#006400");
  charcoal();
  auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
  EXPECT_EQ(app->styleSheet(), theme::styleSheet());
  QWidget own;
  own.setStyleSheet("color:#d8dadd;background:#1E2328;border:1px solid #8B0000;");
  QWidget plain;

  theme::applyTheme("Blue", "#FF8C00", "#006400");
  EXPECT_FALSE(app->styleSheet().contains("#1E2328"));
  EXPECT_TRUE(app->styleSheet().contains("#1B2B44"));
  EXPECT_EQ(own.styleSheet(), "color:#E3EAF4;background:#1B2B44;border:1px solid #8B0000;");
  EXPECT_FALSE(plain.property("brvThemed").isValid());
  EXPECT_FALSE(plain.property("brvOrigSheet").isValid());

  // A sheet set after theming on a polished widget (as every shown one is)
  // is recoloured and remembered as the own one.
  own.ensurePolished();
  own.setStyleSheet("background:#293038;");
  EXPECT_EQ(own.styleSheet(), "background:#243B5C;");
  EXPECT_EQ(own.property("brvOrigSheet").toString(), "background:#293038;");

  // A widget made while Blue is on is recoloured when it is polished.
  QPushButton later("x");
  later.setStyleSheet("background:#3E4854;");
  later.ensurePolished();
  EXPECT_EQ(later.styleSheet(), "background:#36547F;");

  charcoal();
  EXPECT_EQ(app->styleSheet(), theme::styleSheet());
  EXPECT_EQ(own.styleSheet(), "background:#293038;");
  EXPECT_EQ(later.styleSheet(), "background:#3E4854;");
  EXPECT_EQ(theme::bg.name(), "#1e2328");
}

TEST(Theme, UnchangedValuesDoNothing) {
  const ThemeKept themeKept;
  theme::applyTheme("Blue", "#FF8C00", "#006400");
  QWidget w;
  w.setStyleSheet("background:#1B2B44;");
  // Marked as set by the theme would be needed for a pass to touch it; an
  // unchanged apply must not even look.
  w.setProperty("brvThemed", "something else");
  theme::applyTheme("Blue", "#FF8C00", "#006400");
  EXPECT_EQ(w.property("brvThemed").toString(), "something else");
  theme::applyTheme("Blue", "#FF8C00", "#005000");
  EXPECT_NE(w.property("brvThemed").toString(), "something else");
  charcoal();
}

// A colour dialog asked for by a swatch (a button painted in its colour by
// a sheet of its own) or from a white page is drawn in the theme's colours,
// not in the asker's.
TEST(Theme, TheColourDialogTakesTheThemeWhateverAsksForIt) {
  const ThemeKept themeKept;
  theme::applyTheme("Blue", "#FF8C00", "#006400");
  QWidget window;
  auto* page = new QWidget(&window);
  page->setStyleSheet("background:#FFFFFF;color:#000;");
  auto* swatch = new QPushButton(page);
  swatch->setStyleSheet("background:#FF0000;border:1px solid #7A7A7A;");
  for (QWidget* asker : {static_cast<QWidget*>(swatch), page}) {
    QColor corner, chosen;
    ModalAnswers answers({[&](QWidget& modal) {
      auto* dialog = qobject_cast<QColorDialog*>(&modal);
      ASSERT_TRUE(dialog);
      EXPECT_EQ(dialog->currentColor(), QColor("#00FF00"));
      corner = dialog->grab().toImage().pixelColor(2, 2);
      dialog->setCurrentColor(QColor("#123456"));
      dialog->accept();
    }});
    chosen = chooseColour(asker, QColor("#00FF00"), "Color");
    EXPECT_EQ(corner.name(), "#1b2b44") << "asked from " << asker->metaObject()->className();
    EXPECT_EQ(chosen.name(), "#123456");
  }
  ModalAnswers cancel({[](QWidget& modal) { qobject_cast<QDialog*>(&modal)->reject(); }});
  EXPECT_FALSE(chooseColour(swatch, Qt::red, "Color").isValid());
  charcoal();
}

TEST(Theme, StyleSheetHasItsRulesAndIconsLoad) {
  const QString sheet = theme::styleSheet();
  EXPECT_TRUE(sheet.startsWith("\n* { font-family: \"Segoe UI\", \"Helvetica Neue\", Arial; "));
  EXPECT_EQ(sheet.count('\n'), 78);
  EXPECT_TRUE(sheet.endsWith("QScrollArea { border: none; }\n"));
  for (const char* name : {"up", "down", "up-off", "down-off", "check", "radio"}) {
    const QImage image(QString(":/icons/%1.svg").arg(name));
    EXPECT_FALSE(image.isNull()) << name;
  }
  EXPECT_EQ(QImage(":/icons/check.svg").size(), QSize(13, 13));
}

}  // namespace
}  // namespace brv::test
