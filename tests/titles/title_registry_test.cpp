// The template registry: how ids resolve, the built-in list, documents read
// on demand and from folders, and the thumbnail cache.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "test_support.h"
#include "titles/builtin_templates.h"
#include "titles/title_state_ops.h"
#include "titles/title_templates.h"

namespace brv::titles {
namespace {

// Builds a document with a single rectangle layer. An empty id or name leaves that key out
// altogether, which lets a test see what the registry puts in its place.
QByteArray titleDocument(const std::string& id, const std::string& name, const std::string& colour = "#FF0000") {
  json doc = {{"format", "Brivane-title"},
              {"width", 1920},
              {"height", 1080},
              {"layers",
               json::array({{{"type", "rect"},
                             {"name", "Box"},
                             {"x", 760},
                             {"y", 340},
                             {"w", 400},
                             {"h", 400},
                             {"fill", colour},
                             {"animation", "None"}}})}};
  if (!id.empty()) doc["id"] = id;
  if (!name.empty()) doc["name"] = name;
  return QByteArray::fromStdString(doc.dump());
}

TEST(TitleBuiltins, FiftySevenTemplatesInOrderWithTheirFlags) {
  const std::vector<TplPtr> list = builtins();
  // The order is part of the check: the tests below address entries by position, counting from
  // zero, so 34 is "ticker-scrollin-title", 42 is "timer-timer-centre" and 51 is
  // "stinger-liney-Blue".
  const std::vector<std::string> ids = {
      "classic-Blue", "classic-Green", "element-Blue", "element-Green", "element-Red", "action-Blue",
      "action-Green", "action-Red", "groovy-Blue", "groovy-Green", "groovy-Red", "horizontal-Blue",
      "horizontal-Green", "horizontal-Red", "wipeout-Blue", "wipeout-Green", "wipeout-Red", "sliders-Blue",
      "sliders-Green", "sliders-Grey", "sliders-Orange", "quack-Green", "quack-Orange", "quack-WM", "omb-Blue",
      "omb-Green", "omb-Purple", "omb-Yellow", "ticker-0", "ticker-1", "ticker-2", "ticker-3", "ticker-4",
      "ticker-scrollin", "ticker-scrollin-title", "score-vba", "score-lineup", "text-text-middle-centre",
      "text-text-middle-centre-outline", "text-text-middle-centre-shadow", "text-text-top-left-glow",
      "text-text-top-left-left-shadow", "timer-timer-centre", "timer-timer-right-red",
      "timer-timer-skewed-blue", "timer-timer-the-middle", "timer-timer-the-middle-b",
      "timer-timer-the-middle-r", "social-kesmo", "vert-classic-Blue", "vert-classic-Green",
      "stinger-liney-Blue", "stinger-liney-Green", "stinger-liney-Grey", "stinger-liney-Purple",
      "legacy-newshd", "legacy-multiview"};
  // Has to stop the test on a mismatch, because the loop indexes the list by the length of ids.
  ASSERT_EQ(list.size(), ids.size());
  for (std::size_t i = 0; i < ids.size(); ++i) {
    const Tpl& t = *list[i];
    SCOPED_TRACE(t.id);
    EXPECT_EQ(t.id, ids[i]);
    // Compared as an equality, so the flag has to be set inside the category and clear outside it.
    EXPECT_EQ(t.ticker, t.category == "GT Ticker");
    EXPECT_EQ(t.stinger, t.category == "GT Stingers");
    EXPECT_EQ(t.inMs, t.stinger ? 1200 : 600);
    EXPECT_FALSE(t.custom);
    EXPECT_TRUE(t.paint);
    EXPECT_FALSE(t.fields.empty());
  }
  EXPECT_EQ(list.front()->name, "Title 0- The Classic Blue");
  EXPECT_EQ(list[34]->name, "Ticker 10- Scrollin' with Title");

  // The first text field is the one a countdown shows in.
  const std::map<std::string, std::string> firstField = {
      {"classic-Blue", "Headline.Text"}, {"ticker-0", "Label.Text"},      {"ticker-scrollin", "Label.Text"},
      {"ticker-scrollin-title", "Title.Text"}, {"score-lineup", "Title.Text"}, {"score-vba", "TeamA.Text"},
      {"legacy-newshd", "Headline"},     {"legacy-multiview", "Title"},   {"stinger-liney-Grey", "Logo.Text"}};
  for (const TplPtr& t : list)
    if (firstField.count(t->id)) {
      // Only reached for ids in the map, as at() throws for a missing key.
      EXPECT_EQ(t->fields.front().name, firstField.at(t->id)) << t->id;
    }
  EXPECT_EQ(list[51]->fields.front().value, "");  // a stinger's logo stays hidden
  EXPECT_EQ(list[42]->fields.front().value, "{0:hh:mm:ss tt}");
}

// Letters become lower case and a run of spaces gives one dash, so "A  B" becomes "a-b". Nothing
// is trimmed at the ends: a leading space and a trailing "!" each leave a dash, while the
// underscore stays.
TEST(TitleBuiltins, Slug) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"Text Top Left Left Shadow", "text-top-left-left-shadow"},
      {"Timer The Middle-B", "timer-the-middle-b"},
      {"A  B", "a-b"},
      {" A", "-a"},
      {"x_y!", "x_y-"},
  };
  for (const auto& [name, expected] : cases) EXPECT_EQ(slug(name), expected) << name;
}

TEST(TitleRegistry, ResolvesIdsNamesCaseAndFileNames) {
  EXPECT_EQ(findTemplate(""), nullptr);
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"classic-Blue", "classic-Blue"},
      {"Title 0- The Classic Green", "classic-Green"},  // exact name
      {"CLASSIC-BLUE", "classic-Blue"},                  // id in another case
      {"title 1- element red", "element-Red"},           // name in another case
      {"/nowhere/NewsHD.gtzip", "legacy-newshd"},        // base name of a missing package
      {"/nowhere/multiviewhd.GTXML", "legacy-multiview"},
      {"nothing-like-it", ""},
      {"/nowhere/absent.gtzip", ""},
      {".brvptitle", ""},
  };
  test::WarningLog log;
  for (const auto& [id, expected] : cases) {
    const TplPtr t = findTemplate(id);
    // A miss is turned into an empty string, so hits and misses share one table and a null result
    // is not dereferenced.
    EXPECT_EQ(t ? t->id : std::string(), expected) << id;
  }
  // Paths to packages that do not exist must miss quietly, including the two that resolve to a
  // built-in by base name.
  EXPECT_EQ(log.count("GT title"), 0);
  EXPECT_EQ(titleTemplateName("omb-Purple"), "Title 53- OMB Purple");
  EXPECT_EQ(titleTemplateName("gone"), "");
  EXPECT_EQ(titleInDuration("stinger-liney-Blue"), 1200);
  // An unknown id gets 600, the same duration as the built-ins that are not stingers.
  EXPECT_EQ(titleInDuration("gone"), 600);
  EXPECT_EQ(titleCategories().size(), 11u);
  EXPECT_EQ(titleCategories().back(), "Custom");
}

TEST(TitleRegistry, ABrokenGtPackageLogsItsErrorOnceUntilItChanges) {
  // Titles look their template up on every frame: a package that does not
  // load is read and logged once, and again only once it changes.
  QTemporaryDir dir;
  const QString path = dir.filePath("broken-show.gtzip");
  // The text opens with the ZIP signature but has no archive behind it, so the file exists and
  // fails only when it is read.
  ASSERT_TRUE(test::writeFile(path, "PK\x03\x04 cut short"));
  test::WarningLog log;
  for (int i = 0; i < 50; ++i) EXPECT_EQ(findTemplate(path.toStdString()), nullptr);
  EXPECT_EQ(log.count("broken-show.gtzip"), 1) << log.all().join("\n").toStdString();
  EXPECT_EQ(log.count("Not a GT title (no ZIP)"), 1);
  // The new content is also longer, 31 bytes instead of 14, so the two versions differ in size
  // even if both writes get the same file time.
  ASSERT_TRUE(test::writeFile(path, "still not a package, and longer"));
  for (int i = 0; i < 50; ++i) EXPECT_EQ(findTemplate(path.toStdString()), nullptr);
  // The log counts from the start of the test: one line for the first content plus one for the
  // second, however many lookups ran.
  EXPECT_EQ(log.count("broken-show.gtzip"), 2);
}

TEST(TitleRegistry, AnExactIdAnywhereWinsOverAnEarlierName) {
  QTemporaryDir dir;
  const QString a = dir.filePath("a.brvptitle");
  // This document's name equals the id of the next one, so a search for "second" has two
  // candidates and the order of the matching rules decides.
  ASSERT_TRUE(test::writeFile(a, titleDocument("first", "second")));
  const QString b = dir.filePath("b.brvptitle");
  ASSERT_TRUE(test::writeFile(b, titleDocument("second", "Other")));
  EXPECT_EQ(loadCustomTitleTemplates(dir.path()), 2u);
  // The exact id of the later entry beats the equally exact name of the earlier one. "SECOND"
  // matches neither exactly, and there the earlier entry wins.
  EXPECT_EQ(findTemplate("second")->id, "second");
  EXPECT_EQ(findTemplate("SECOND")->id, "first");  // the name of the earlier entry, case-insensitively
}

TEST(TitleRegistry, DocumentsByPathAreReadOnceAndKeepTheirPlace) {
  QTemporaryDir dir;
  const QString path = dir.filePath("Lower.brvptitle");
  ASSERT_TRUE(test::writeFile(path, titleDocument("", "")));
  // The registry keeps what earlier tests registered, so the counts below are relative to this
  // one.
  const std::size_t before = allTemplates().size();

  const TplPtr prefixed = findTemplate("custom:" + path.toStdString());
  ASSERT_TRUE(prefixed);
  // The document has no id or name of its own: the id becomes the prefix plus the path, and the
  // name the file name without its suffix.
  EXPECT_EQ(prefixed->id, "custom:" + path.toStdString());
  EXPECT_EQ(prefixed->name, "Lower");
  EXPECT_EQ(prefixed->category, "Custom");
  EXPECT_EQ(prefixed->fields.size(), 1u);
  ASSERT_TRUE(QFile::remove(path));  // the second lookup must not read the file
  // Comparing the pointers shows that the bare path reaches the entry stored under the prefixed
  // id, not a second copy.
  EXPECT_EQ(findTemplate(path.toStdString()), prefixed);
  EXPECT_EQ(allTemplates().size(), before + 1);

  // A one-letter name with the suffix in capitals is a path too.
  const QString shortPath = dir.filePath("x.BRVPTITLE");
  ASSERT_TRUE(test::writeFile(shortPath, titleDocument("short", "Short")));
  ASSERT_TRUE(findTemplate(shortPath.toStdString()));

  // Registering an id again keeps the position and drops only its thumbnails.
  markThumbsDirty("");  // thumbnails earlier tests drew
  titleThumbnail("short", 32, 18);
  titleThumbnail("classic-Blue", 32, 18);
  EXPECT_EQ(thumbnailCount(), 2u);
  // This is a copy of the list, so it has to be fetched again after the registration to show the
  // new entry.
  std::vector<TplPtr> list = allTemplates();
  const auto position = std::find_if(list.begin(), list.end(), [](const TplPtr& t) { return t->id == "short"; }) - list.begin();
  registerCustomTitleTemplate(json::parse(titleDocument("short", "Renamed").toStdString()), shortPath);
  list = allTemplates();
  // Two more than at the start, for "Lower" and "short"; the renamed document replaced its entry
  // instead of adding a third.
  EXPECT_EQ(list.size(), before + 2);
  EXPECT_EQ(list[position]->name, "Renamed");
  // Only the thumbnail of "classic-Blue" is left, since registering "short" again dropped the one
  // drawn from its old content.
  EXPECT_EQ(thumbnailCount(), 1u);
  markThumbsDirty("");
  EXPECT_EQ(thumbnailCount(), 0u);
}

TEST(TitleRegistry, FolderScanSkipsWhatIsNoTitleDocumentWithALogLine) {
  QTemporaryDir dir;
  ASSERT_TRUE(test::writeFile(dir.filePath("one.brvptitle"), titleDocument("one", "One")));
  ASSERT_TRUE(test::writeFile(dir.filePath("two.BRVPTITLE"), titleDocument("two", "Two")));
  ASSERT_TRUE(test::writeFile(dir.filePath("bad.brvptitle"), "{ not json"));
  QByteArray big = titleDocument("big", "Big");
  // JSON allows trailing blanks, so the document stays valid and its size of over 20 MiB is the
  // only reason to skip it.
  big.append(QByteArray(20 * 1024 * 1024, ' '));
  ASSERT_TRUE(test::writeFile(dir.filePath("big.brvptitle"), big));
  // A folder whose name ends in the title suffix must not count as a document. The scan still has
  // to return 2, for "one" and for "two" with its suffix in capitals.
  ASSERT_TRUE(QDir().mkdir(dir.filePath("folder.brvptitle")));
  test::WarningLog log;
  EXPECT_EQ(loadCustomTitleTemplates(dir.path()), 2u);
  EXPECT_EQ(log.count("bad.brvptitle"), 1);
  EXPECT_EQ(log.count("big.brvptitle"), 1);
  EXPECT_FALSE(titleTemplateExists("big"));
  EXPECT_TRUE(titleTemplateExists("two"));
  // A folder that does not exist gives a count of zero.
  EXPECT_EQ(loadCustomTitleTemplates(dir.filePath("missing")), 0u);
}

TEST(TitleRegistry, UnknownTemplatesDrawTheFallback) {
  const TitleState state = titleStateForTemplate("no-such-template");
  // The state keeps the id that was asked for, although the template behind it is unknown.
  EXPECT_EQ(state.templateId, "no-such-template");
  ASSERT_EQ(state.fields.size(), 1u);
  EXPECT_EQ(state.fields[0].name, "Message.Text");
  EXPECT_EQ(state.fields[0].value, "Message");
  const QImage image = renderTitleImage(state, 640, 360, 0, 1, 0);
  int ink = 0;
  // Counts the pixels with any alpha on the middle row, 180 of 360, between columns 200 and 439. A
  // count over 10 proves there is text without depending on the font's exact shapes.
  for (int x = 200; x < 440; ++x) ink += qAlpha(image.pixel(x, 180)) > 0 ? 1 : 0;
  EXPECT_GT(ink, 10);  // "Message" in the middle
  EXPECT_EQ(qAlpha(image.pixel(20, 20)), 0);
  // Cached under the id that was asked for.
  titleThumbnail("no-such-template", 64, 36);
  // The cache key joins the id and the pixel size as id@WxH, so each size of a template has an
  // entry of its own.
  EXPECT_TRUE(cachedThumbnail("no-such-template@64x36"));
  // Asking for a size of 0 by 0 lists the templates without drawing thumbnails for them.
  EXPECT_EQ(titleTemplates(0, 0).front().thumbnail.isNull(), true);
}

}  // namespace
}  // namespace brv::titles
