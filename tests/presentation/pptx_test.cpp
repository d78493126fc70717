// The PowerPoint package reader and the built-in renderer on packages the
// tests write: relationships, caps, slide sizes, file names, the quit guard
// and the drawing of colours, shapes, text and tables.
#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>

#include "deck_fixture.h"
#include "test_support.h"
#include "sources/presentation/deck_files.h"
#include "sources/presentation/pptx/pptx_context.h"
#include "sources/presentation/pptx/pptx_package.h"
#include "sources/presentation/pptx/pptx_render.h"

namespace brv::presentation {
namespace {

TEST(PptxPackage, TargetsRelationshipsAndCaps) {
  // The first argument is the folder of the part that holds the relationship. ".." climbs from
  // ppt/slides to ppt, while a leading slash starts at the package root and ignores the folder.
  EXPECT_EQ(resolveTarget("ppt/slides", "../media/image1.png"), "ppt/media/image1.png");
  EXPECT_EQ(resolveTarget("ppt/slides", "/ppt/media/image1.png"), "ppt/media/image1.png");

  QTemporaryDir dir;
  const QString deck = dir.filePath("d.pptx");
  test::DeckRecipe recipe;
  recipe.slides = {test::slideXml("")};
  // Two layouts: rId10 sorts before rId2; the external one is never followed.
  recipe.slideRels[0] = test::rels({{"rId2", "slideLayout", "../slideLayouts/two.xml"},
                                  {"rId10", "slideLayout", "../slideLayouts/ten.xml"},
                                  {"rId1", "slideLayout", "http://example.org/x.xml", "External"}});
  recipe.extra["ppt/slideLayouts/two.xml"] = "<sldLayout name=\"two\"/>";
  recipe.extra["ppt/slideLayouts/ten.xml"] = "<sldLayout name=\"ten\"/>";
  recipe.extra["ppt/media/empty.png"] = "";
  // Four MiB of spaces deflate to a few KiB, so the deck stays small on disk while this member's
  // unpacked size is large enough to trip the caps below.
  recipe.extra["ppt/bomb.xml"] = std::string(4 << 20, ' ');
  ASSERT_TRUE(test::writeDeck(deck, recipe));

  PptxPackage package(deck);
  const PptxPart* slide = package.part("ppt/slides/slide1.xml");
  ASSERT_NE(slide, nullptr);
  // As text the ids run rId1, rId10, rId2. rId1 is external and passed over, so rId10 wins and the
  // layout is "ten"; sorting by number would have given "two".
  const PptxPart* layout = package.related(*slide, "/slideLayout");
  ASSERT_NE(layout, nullptr);
  EXPECT_EQ(layout->root.attr("name"), "ten");
  EXPECT_EQ(package.part("ppt/media/empty.png"), nullptr);  // empty is missing
  EXPECT_EQ(package.part("PPT/SLIDES/SLIDE1.XML") != nullptr, true);  // ASCII case folded

  // A member that inflates past the cap stops there and marks the package.
  PptxZip capped(deck, {1 << 20, 8 << 20});
  // The first cap counts for a single member, the second for all together. Going over one does not
  // make the package invalid: valid() and tooLarge() are separate answers, and a caller has to ask
  // for both.
  EXPECT_TRUE(capped.valid());
  EXPECT_TRUE(capped.tooLarge());  // declared 4 MiB > 1 MiB
  EXPECT_TRUE(capped.read("ppt/bomb.xml").isEmpty());
  // The big member fits the 8 MiB allowed for one member here, so only the total can raise the
  // mark.
  PptxZip total(deck, {8 << 20, 2 << 20});
  EXPECT_TRUE(total.tooLarge());  // 4 MiB in all > 2 MiB
  PptxZip fine(deck);
  EXPECT_FALSE(fine.tooLarge());
  EXPECT_EQ(fine.read("ppt/bomb.xml").size(), 4 << 20);
  // Extracting twice reuses the file of the right size.
  const QString out = fine.extract("ppt/slideLayouts/two.xml", dir.filePath("media"));
  ASSERT_FALSE(out.isEmpty());
  const QDateTime first = QFileInfo(out).lastModified();
  // The same path must come back, and the unchanged time below shows that the file was not written
  // again.
  EXPECT_EQ(fine.extract("ppt/slideLayouts/two.xml", dir.filePath("media")), out);
  EXPECT_EQ(QFileInfo(out).lastModified(), first);
  // The ".part" name is for work in progress and must be gone once the file is complete.
  EXPECT_FALSE(QFileInfo::exists(out + ".part"));
}

TEST(PptxRender, PixelSizesNamesAndFailures) {
  struct Size {
    double w, h;
    QSize px;
  };
  // The height is fixed at 1080 and the width follows the ratio: 1080 * 9144000 / 6858000 = 1440.
  // The last size gives 1102.8 and must come out as 1102, not 1103. Portrait slides keep the
  // height of 1080 too.
  for (const Size& s : {Size{12192000, 6858000, {1920, 1080}}, Size{9144000, 6858000, {1440, 1080}},
                        Size{6858000, 9144000, {810, 1080}}, Size{12192000, 7620000, {1728, 1080}},
                        Size{7003000, 6858000, {1102, 1080}}})
    EXPECT_EQ(pptxPixelSize(s.w, s.h), s.px) << s.w << "x" << s.h;
  // Numbers in names compare by value. As plain text "Slide10" would come before "Slide2" and the
  // slides would play out of order.
  EXPECT_TRUE(slideNameLess("Slide2.png", "Slide10.png"));
  EXPECT_FALSE(slideNameLess("Slide10.png", "Slide2.png"));
  EXPECT_TRUE(slideNameLess("A.png", "B.png"));

  QTemporaryDir dir;
  const QString deck = dir.filePath("d.pptx");
  test::DeckRecipe recipe;
  // One rectangle covers the whole slide, so the pixel in the middle tells which slide a picture
  // came from.
  const auto colour = [](const char* c) { return test::slideXml(test::rectShape(2, 0, 0, 12192000, 6858000, c)); };
  recipe.slides = {colour("FF0000"), test::slideXml(test::rectShape(2, 0, 0, 12192000, 6858000, "00FF00"), "show=\"0\""),
                 colour("0000FF")};
  ASSERT_TRUE(test::writeDeck(deck, recipe));
  const QString out = dir.filePath("out");
  // Something left over from an earlier run. It has to vanish, because a successful render
  // replaces the whole folder rather than adding to it.
  QDir().mkpath(out + "/old-file");
  // A marker text: success must leave the caller's string alone, and so must the stop on quitting
  // further down.
  QString error = "unchanged";
  ASSERT_TRUE(renderPptxSlides(deck, out, &error));
  EXPECT_EQ(error, "unchanged");
  const QList<QString> files = slideFiles(out);
  ASSERT_EQ(files.size(), 2);  // the hidden slide is skipped
  EXPECT_EQ(QImage(files[0]).pixelColor(960, 540), QColor(255, 0, 0));
  EXPECT_EQ(QImage(files[1]).pixelColor(960, 540), QColor(0, 0, 255));
  EXPECT_FALSE(QFileInfo::exists(out + "/old-file"));
  EXPECT_FALSE(QFileInfo::exists(out + ".part"));

  struct Bad {
    const char* what;
    QByteArray bytes;
    QString message;
  };
  // A copy of the good deck in which only the width is zero, so nothing but the size can cause the
  // failure.
  test::DeckRecipe noSize = recipe;
  noSize.size = "<p:sldSz cx=\"0\" cy=\"6858000\"/>";
  test::DeckRecipe hidden;
  hidden.slides = {test::slideXml("", "show=\"0\"")};
  ASSERT_TRUE(test::writeDeck(dir.filePath("nosize.pptx"), noSize));
  ASSERT_TRUE(test::writeDeck(dir.filePath("hidden.pptx"), hidden));
  test::writeFile(dir.filePath("text.pptx"), "not a zip");
  const std::pair<QString, QString> bad[] = {
      {"text.pptx", "This file is not a .pptx presentation"},
      {"nosize.pptx", "The presentation has no slide size"},
      {"hidden.pptx", "The presentation has no slides to show"}};
  for (const auto& [file, message] : bad) {
    // Cleared in each round, so that the message of the file before cannot satisfy the check.
    error.clear();
    EXPECT_FALSE(renderPptxSlides(dir.filePath(file), out, &error)) << file.toStdString();
    EXPECT_EQ(error, message);
    // out still holds the two pictures of the good render. A failed render must not touch them, so
    // that a broken new version of a deck does not take away the slides already there.
    EXPECT_EQ(slideFiles(out).size(), 2) << "the earlier pictures stay";
  }

  // Once the application quits, renders stop at once and leave nothing.
  pptxQuitting = true;
  error = "unchanged";
  // Stopping for the quit returns false without a message, so a caller cannot take an empty or
  // unchanged error for success.
  EXPECT_FALSE(renderPptxSlides(deck, dir.filePath("late"), &error));
  EXPECT_EQ(error, "unchanged");
  EXPECT_FALSE(QFileInfo::exists(dir.filePath("late.part")));
  // The flag is global and would stop the renders of later tests in this process. The checks above
  // are EXPECT, which do not leave the test, so this line is reached even when one fails.
  pptxQuitting = false;
}

// The snippets below carry neither prefixes nor namespaces, while the decks write a: and p:, so
// the readers have to match elements by their local names.
PptxNode node(const QByteArray& xml) { return parsePptxXml(xml); }

TEST(PptxDrawing, ColoursShapesNumbersAndSizes) {
  PptxContext ctx;
  // Percentages are in thousandths: 50000 is 50 %. Pure red has a lightness of 0.5; half of that,
  // 0.25, at full saturation is a red of 0.5 with no green.
  const PptxNode lum = node("<srgbClr val=\"FF0000\"><lumMod val=\"50000\"/></srgbClr>");
  const QColor dark = readColour(ctx, lum);
  EXPECT_NEAR(dark.redF(), 0.5, 0.01);
  EXPECT_NEAR(dark.greenF(), 0, 0.01);
  // Tint keeps 40 % of the colour and fills up with white: 0 * 0.4 + 0.6 = 0.6. Shade, below,
  // keeps 40 % and fills up with black, so white becomes 0.4.
  const QColor grey = readColour(ctx, node("<srgbClr val=\"000000\"><tint val=\"40000\"/></srgbClr>"));
  EXPECT_NEAR(grey.redF(), 0.6, 0.01);
  const QColor shade = readColour(ctx, node("<srgbClr val=\"FFFFFF\"><shade val=\"40000\"/></srgbClr>"));
  EXPECT_NEAR(shade.blueF(), 0.4, 0.01);
  // An element without a colour gives an invalid QColor, which callers can tell apart from black.
  EXPECT_FALSE(readColour(ctx, node("<spPr/>")).isValid());

  // The parallelogram's slant is a quarter of the shorter side.
  const QPainterPath slant = presetPath("parallelogram", QRectF(0, 0, 400, 100), nullptr);
  // The shorter side is 100, so the slant is 25: the outline starts at x = 25 and its third point
  // lies at 400 - 25 = 375.
  EXPECT_NEAR(slant.elementAt(0).x, 25, 1e-9);
  EXPECT_NEAR(slant.elementAt(2).x, 375, 1e-9);

  // Custom paths: sized paths scale into the box; an arc turns clockwise.
  const PptxNode cust = node(
      "<custGeom><pathLst><path w=\"200\" h=\"100\"><moveTo><pt x=\"100\" y=\"50\"/></moveTo>"
      "<arcTo wR=\"50\" hR=\"50\" stAng=\"0\" swAng=\"5400000\"/><cubicBezTo><pt x=\"1\" y=\"1\"/>"
      "<pt x=\"2\" y=\"2\"/></cubicBezTo></path></pathLst></custGeom>");
  const QPainterPath arc = customPath(cust, QRectF(0, 0, 200, 100), 1);
  // The pen at (100, 50) is the arc's point at angle 0, which puts the centre at (50, 50). Angles
  // are in 60000ths of a degree, so 5400000 is 90 degrees, and turning clockwise with y pointing
  // down ends at (50, 100). The curve after it has two points instead of three and is dropped;
  // otherwise the pen would have moved on.
  EXPECT_NEAR(arc.currentPosition().x(), 50, 1e-6);
  EXPECT_NEAR(arc.currentPosition().y(), 100, 1e-6);
  EXPECT_TRUE(arc.contains(QPointF(80, 80)) || arc.boundingRect().contains(QPointF(80, 80)));
  // star5's inner points lie at 0.382 of the radius.
  const QPainterPath star = presetPath("star5", QRectF(0, 0, 100, 100), nullptr);
  const QPointF inner(star.elementAt(1).x - 50, star.elementAt(1).y - 50);
  // The outer radius is 50, and 50 * 0.382 = 19.1. Element 0 is an outer tip, element 1 the first
  // inner point.
  EXPECT_NEAR(std::hypot(inner.x(), inner.y()), 19.1, 0.01);
  // An unknown preset falls back to a rectangle, whose path is one move and four lines, hence five
  // elements.
  EXPECT_EQ(presetPath("star33", QRectF(0, 0, 100, 100), nullptr).elementCount(), 5);  // a rectangle

  // Letters start over after z: 27 is "a" again, not "aa".
  EXPECT_EQ(autoNumberText("alphaLcPeriod", 27), "a.");
  EXPECT_EQ(autoNumberText("romanUcPeriod", 1994), "MCMXCIV.");
  EXPECT_EQ(autoNumberText("romanUcPlain", 1994), "MCMXCIV");
  EXPECT_EQ(autoNumberText("romanLcParenR", 4), "iv)");
  EXPECT_EQ(autoNumberText("arabicParenBoth", 3), "(3)");
  EXPECT_EQ(reducedLinePercent(90, 20), 70);
  // 20 - 20 would leave lines without any height, so the result stops at 10 percent.
  EXPECT_EQ(reducedLinePercent(20, 20), 10);
  // 18 pt are 18 * 12700 = 228600 EMU, and 228600 * 1920 / 12192000 = 36. The next line's scale
  // would give a size near zero, which is raised to one pixel.
  EXPECT_EQ(fontPixelSize(1920.0 / 12192000, 1, 18), 36);
  EXPECT_EQ(fontPixelSize(1e-9, 1, 18), 1);

  // Banded rows after a first row: rows 1 and 3 add band1H, 2 and 4 only
  // the whole table; without a first row rows 0, 2, 4 are banded.
  using Parts = std::vector<QString>;
  // The arguments are first row, banded rows, first column, then the cell's row and column. The
  // lists are compared in order, so the corner cell at the end must name firstCol before firstRow.
  EXPECT_EQ(tableStyleParts(true, true, false, 0, 0), (Parts{"wholeTbl", "firstRow"}));
  EXPECT_EQ(tableStyleParts(true, true, false, 1, 0), (Parts{"wholeTbl", "band1H"}));
  EXPECT_EQ(tableStyleParts(true, true, false, 2, 0), (Parts{"wholeTbl"}));
  EXPECT_EQ(tableStyleParts(true, true, true, 3, 0), (Parts{"wholeTbl", "band1H", "firstCol"}));
  EXPECT_EQ(tableStyleParts(false, true, false, 0, 1), (Parts{"wholeTbl", "band1H"}));
  EXPECT_EQ(tableStyleParts(true, true, true, 0, 0), (Parts{"wholeTbl", "firstCol", "firstRow"}));
}

TEST(PptxDrawing, AutofitTextAndTablesDrawOnTheSlide) {
  QTemporaryDir dir;
  const QString deck = dir.filePath("t.pptx");
  const std::string text =
      "<p:txBody><a:bodyPr anchor=\"ctr\"><a:normAutofit fontScale=\"50000\"/></a:bodyPr><a:p><a:pPr algn=\"ctr\"/>"
      "<a:r><a:rPr sz=\"7200\"><a:solidFill><a:srgbClr val=\"000000\"/></a:solidFill></a:rPr><a:t>MMMM</a:t></a:r></a:p></p:txBody>";
  const std::string table =
      "<p:graphicFrame><p:nvGraphicFramePr><p:cNvPr id=\"3\" name=\"t\"/><p:cNvGraphicFramePr/><p:nvPr/></p:nvGraphicFramePr>"
      "<p:xfrm><a:off x=\"0\" y=\"0\"/><a:ext cx=\"6096000\" cy=\"2000000\"/></p:xfrm><a:graphic><a:graphicData><a:tbl>"
      "<a:tblGrid><a:gridCol w=\"3048000\"/><a:gridCol w=\"3048000\"/></a:tblGrid>"
      "<a:tr h=\"1000000\"><a:tc><a:tcPr><a:solidFill><a:srgbClr val=\"00FF00\"/></a:solidFill></a:tcPr></a:tc>"
      "<a:tc gridSpan=\"1\"><a:tcPr><a:solidFill><a:srgbClr val=\"0000FF\"/></a:solidFill></a:tcPr></a:tc></a:tr>"
      "</a:tbl></a:graphicData></a:graphic></p:graphicFrame>";
  test::DeckRecipe recipe;
  // At 6350 EMU per pixel the text box fills the lower right quarter, from (960, 540), and the
  // table's two columns are 480 px wide each in the upper left. They do not overlap, so each can
  // be checked by its own pixels.
  recipe.slides = {test::slideXml(test::rectShape(2, 6096000, 3429000, 6096000, 3429000, "FFFFFF", "rect", text) + table)};
  ASSERT_TRUE(test::writeDeck(deck, recipe));
  QString error;
  ASSERT_TRUE(renderPptxSlides(deck, dir.filePath("out"), &error)) << error.toStdString();
  const QImage slide(dir.filePath("out/Slide1.png"));
  // x = 100 lies in the first column and x = 600 in the second, which starts at 480. The row is
  // 157 px high, so y = 50 is well inside it.
  EXPECT_EQ(slide.pixelColor(100, 50), QColor(0, 255, 0));
  EXPECT_EQ(slide.pixelColor(600, 50), QColor(0, 0, 255));
  // The text at half of 72 pt (72 px at this scale) stays inside the middle
  // third of its box's height.
  int dark = 0, top = 1080, bottom = 0;
  for (int y = 540; y < 1080; ++y)
    for (int x = 960; x < 1920; ++x)
      if (qGray(slide.pixel(x, y)) < 80) {
        // Only clearly dark pixels count, so the pale edges of the letters do not stretch the
        // measured height.
        ++dark;
        top = std::min(top, y);
        bottom = std::max(bottom, y);
      }
  // Without any dark pixel top stays 1080 and bottom 0, and the three checks below would all pass.
  // This count makes sure that there is text to measure.
  EXPECT_GT(dark, 100);
  EXPECT_GT(top, 700);
  EXPECT_LT(bottom, 920);
  // Capitals of a 72 px font stay below 60 px. Had the 50 % scale been ignored, the font would be
  // 144 px and the letters too tall.
  EXPECT_LT(bottom - top, 60);
}

}  // namespace
}  // namespace brv::presentation

namespace brv::presentation {
namespace {

// A slide over a layout, a master and a theme: the slide's placeholder has
// no box of its own and takes the layout's; its text colour comes from the
// master's title style through the theme; a connector ends in a triangle;
// a table names a style that is missing and gets the built-in look.
TEST(PptxDrawing, InheritedPlaceholdersThemesLineEndsAndBuiltInTables) {
  QTemporaryDir dir;
  // slideXml binds the prefixes for slides only; the layout, master and theme below are written by
  // hand and need their own.
  const std::string ns = std::string("xmlns:p=\"") + test::kPml + "\" xmlns:a=\"" + test::kDml +
                         "\" xmlns:r=\"" + test::kRel + "\"";
  // Used by the slide and by the layout, since the placeholder's type is what pairs the two
  // shapes. The p:sp is left open here and each user has to close it.
  const std::string titlePh =
      "<p:sp><p:nvSpPr><p:cNvPr id=\"2\" name=\"t\"/><p:cNvSpPr/><p:nvPr><p:ph type=\"title\"/></p:nvPr></p:nvSpPr>";
  test::DeckRecipe recipe;
  recipe.slides = {test::slideXml(
      titlePh + "<p:spPr/><p:txBody><a:bodyPr/><a:p><a:r><a:t>MMMMMMMM</a:t></a:r></a:p></p:txBody></p:sp>"
      "<p:cxnSp><p:nvCxnSpPr><p:cNvPr id=\"3\" name=\"c\"/><p:cNvCxnSpPr/><p:nvPr/></p:nvCxnSpPr><p:spPr>"
      "<a:xfrm><a:off x=\"0\" y=\"6000000\"/><a:ext cx=\"6096000\" cy=\"12700\"/></a:xfrm><a:prstGeom prst=\"line\"/>"
      "<a:ln w=\"50800\"><a:solidFill><a:srgbClr val=\"0000FF\"/></a:solidFill><a:tailEnd type=\"triangle\"/></a:ln>"
      "</p:spPr></p:cxnSp>"
      "<p:graphicFrame><p:nvGraphicFramePr><p:cNvPr id=\"4\" name=\"t\"/><p:cNvGraphicFramePr/><p:nvPr/></p:nvGraphicFramePr>"
      "<p:xfrm><a:off x=\"6096000\" y=\"3429000\"/><a:ext cx=\"6096000\" cy=\"1000000\"/></p:xfrm><a:graphic><a:graphicData><a:tbl>"
      "<a:tblPr firstRow=\"1\" bandRow=\"1\"><a:tableStyleId>{missing}</a:tableStyleId></a:tblPr>"
      "<a:tblGrid><a:gridCol w=\"6096000\"/></a:tblGrid><a:tr h=\"500000\"><a:tc><a:tcPr/></a:tc></a:tr>"
      "<a:tr h=\"500000\"><a:tc><a:tcPr/></a:tc></a:tr></a:tbl></a:graphicData></a:graphic></p:graphicFrame>")};
  // The chain runs from slide to layout to master to theme, one relationship each. If a link is
  // missing, everything behind it is lost to the slide.
  recipe.slideRels[0] = test::rels({{"rId1", "slideLayout", "../slideLayouts/slideLayout1.xml"}});
  recipe.extra["ppt/slideLayouts/slideLayout1.xml"] =
      "<p:sldLayout " + ns + "><p:cSld><p:spTree>" + titlePh +
      "<p:spPr><a:xfrm><a:off x=\"0\" y=\"0\"/><a:ext cx=\"6096000\" cy=\"1714500\"/></a:xfrm>"
      "<a:solidFill><a:srgbClr val=\"FFFF00\"/></a:solidFill></p:spPr></p:sp></p:spTree></p:cSld></p:sldLayout>";
  recipe.extra["ppt/slideLayouts/_rels/slideLayout1.xml.rels"] =
      test::rels({{"rId1", "slideMaster", "../slideMasters/slideMaster1.xml"}});
  // Scheme names take two steps: bg2 goes through clrMap to lt2, and lt2 is looked up in the
  // theme. accent2 is not in this clrMap and is found in the theme under its own name.
  recipe.extra["ppt/slideMasters/slideMaster1.xml"] =
      "<p:sldMaster " + ns + "><p:cSld><p:bg><p:bgPr><a:solidFill><a:schemeClr val=\"bg2\"/></a:solidFill></p:bgPr></p:bg>"
      "<p:spTree/></p:cSld><p:clrMap bg1=\"lt1\" tx1=\"dk1\" bg2=\"lt2\" tx2=\"dk2\"/><p:txStyles><p:titleStyle><a:lvl1pPr>"
      "<a:defRPr sz=\"4400\"><a:solidFill><a:schemeClr val=\"accent2\"/></a:solidFill></a:defRPr></a:lvl1pPr></p:titleStyle>"
      "</p:txStyles></p:sldMaster>";
  recipe.extra["ppt/slideMasters/_rels/slideMaster1.xml.rels"] = test::rels({{"rId1", "theme", "../theme/theme1.xml"}});
  recipe.extra["ppt/theme/theme1.xml"] =
      "<a:theme " + ns + "><a:themeElements><a:clrScheme name=\"c\"><a:dk1><a:sysClr val=\"windowText\"/></a:dk1>"
      "<a:lt1><a:sysClr val=\"window\"/></a:lt1><a:dk2><a:srgbClr val=\"202020\"/></a:dk2><a:lt2><a:srgbClr val=\"E0E0E0\"/></a:lt2>"
      "<a:accent1><a:srgbClr val=\"FF0000\"/></a:accent1><a:accent2><a:srgbClr val=\"008000\"/></a:accent2></a:clrScheme>"
      "</a:themeElements></a:theme>";
  const QString deck = dir.filePath("inherit.pptx");
  ASSERT_TRUE(test::writeDeck(deck, recipe));
  QString error;
  ASSERT_TRUE(renderPptxSlides(deck, dir.filePath("out"), &error)) << error.toStdString();
  const QImage slide(dir.filePath("out/Slide1.png"));
  // This point lies below the table and right of the connector, so nothing covers the background.
  EXPECT_EQ(slide.pixelColor(1900, 1000), QColor(0xE0, 0xE0, 0xE0));  // master background bg2 -> lt2
  EXPECT_EQ(slide.pixelColor(900, 20), QColor(255, 255, 0));           // the layout's box and fill
  // The title's box is 960 by 270 px. accent2 is (0, 128, 0), and the limit on red keeps the
  // yellow fill out of the count.
  int green = 0;
  for (int y = 0; y < 270; ++y)
    for (int x = 0; x < 960; ++x) {
      const QColor c = slide.pixelColor(x, y);
      if (c.green() > 100 && c.red() < 60 && c.blue() < 60) ++green;
    }
  EXPECT_GT(green, 200);  // the title in accent2
  // The tail end: a triangle 24 px long, wider than the 8 px line, with its
  // tip at the line's end (960, 947).
  EXPECT_EQ(slide.pixelColor(940, 939), QColor(0, 0, 255));
  EXPECT_NE(slide.pixelColor(700, 939), QColor(0, 0, 255));
  EXPECT_EQ(slide.pixelColor(700, 946), QColor(0, 0, 255));
  // Built-in table look: header accent1, the banded row 0.4 accent + 0.6.
  EXPECT_EQ(slide.pixelColor(1400, 560), QColor(255, 0, 0));
  // Rows are 78.7 px high from y = 540, so y = 620 is just inside the second one. 0.6 is exactly
  // 153 / 255, which lets the colours be compared without a tolerance.
  EXPECT_EQ(slide.pixelColor(1400, 620), QColor::fromRgbF(1, 0.6, 0.6));
}

TEST(PptxDrawing, PictureHelpers) {
  PptxNode src = parsePptxXml("<srcRect l=\"10000\" t=\"20000\" r=\"30000\" b=\"40000\"/>");
  // Each side is cut by its share of the picture: left 10 % of 1000 = 100, top 20 % of 500 = 100,
  // width 1000 - 100 - 300 = 600, height 500 - 100 - 200 = 200.
  EXPECT_EQ(cropRect(src, QSize(1000, 500)), QRectF(100, 100, 600, 200));
  QImage green(2, 1, QImage::Format_ARGB32_Premultiplied);
  green.fill(QColor(0, 255, 0));
  // A pixel's grey value picks the place between the two colours. Green counts 16 parts in 32, as
  // in qGray, so 255 * 16 / 32 gives 127 in whole numbers.
  EXPECT_EQ(duotone(green, Qt::black, Qt::white).pixelColor(0, 0), QColor(127, 127, 127));
}

}  // namespace
}  // namespace brv::presentation
