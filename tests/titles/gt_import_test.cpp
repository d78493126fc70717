// GT title import: packages built in the test, bare documents, the layer
// mapping and hostile packages.
#include <gtest/gtest.h>

#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>
#include <utility>
#include <vector>

#include "app/bundle/zip_archive.h"
#include "app/paths.h"
#include "support/test_support.h"
#include "titles/gt_import.h"
#include "titles/gt_layers.h"
#include "titles/gt_xml.h"

namespace brv::titles {
namespace {

using Entries = std::vector<std::pair<std::string, std::string>>;

// Builds GT packages in a temporary folder, imports them and checks the title definition and the
// files left on disk. package() zips the given entries, gtTitleDefinition() turns the archive into
// JSON and unpacks its images into a cache folder, and the tests then read both. The data folder
// is redirected for each test and restored afterwards, because that setting outlives the fixture.
// The XML parser, the text decoder and the layer mapping are also called directly, without a
// package.
class GtImportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    Paths::setDataDirOverride(dir_.filePath("data"));
  }
  void TearDown() override { Paths::setDataDirOverride(QString()); }

  QString package(const QString& name, const Entries& entries) {
    const QString path = dir_.filePath(name);
    bundle::ZipWriter zip;
    // EXPECT rather than ASSERT, because ASSERT returns without a value and this function has to
    // return the path.
    EXPECT_TRUE(zip.create(path));
    for (const auto& [n, bytes] : entries) EXPECT_TRUE(zip.addDeflated(n, bytes, 1));
    EXPECT_TRUE(zip.commit());
    return path;
  }
  QStringList filesUnder(const QString& folder) {
    QStringList out;
    // Hidden files are listed too, so that a name starting with a dot cannot go unnoticed.
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) out << it.next();
    return out;
  }

  QTemporaryDir dir_;
};

// The title has no Height, to test the default. The storyboard inside the group and the one of
// type "Out" carry delays of 5 and 9 that must not lengthen the entrance; only the last storyboard
// counts.
const char* kTwoBoxes = R"(<?xml version="1.0" encoding="windows-1252"?>
<Composition Width="1280.5">
  <Rectangle Name="Red" Location="100,100" Dimensions="200,100" Radius="8">
    <Rectangle.Fill><Brush Type="Solid" Color="#FFFF0000"/></Rectangle.Fill>
  </Rectangle>
  <Layer Name="G" Location="100,50" Dimensions="960,540">
    <Layer.Composition><Composition Width="1920" Height="1080">
      <Ellipse Name="Dot" Location="10,20" Dimensions="100,50"/>
      <Storyboard><Storyboard.Animations><Fade Object="Red" Delay="5"/></Storyboard.Animations></Storyboard>
    </Composition></Layer.Composition>
  </Layer>
  <Image Name="Logo"><Image.Bitmap><Bitmap Source="img\logo.png"/></Image.Bitmap></Image>
  <Ticker Name="T" Speed="2"/>
  <Storyboard Type="Out"><Storyboard.Animations><Zoom Object="Red" Delay="9"/></Storyboard.Animations></Storyboard>
  <Storyboard><Storyboard.Animations>
    <Fade Object="Red" Delay="0" Duration="0.5"/>
    <Fly Object="G" Direction="Right" Delay="1" Duration="0.5"/>
  </Storyboard.Animations></Storyboard>
</Composition>)";

// The first guid differs in case from the entry "ABC-1" and must still find it. The second names
// no entry, which must not fail the import.
const char* kResources = R"(<resources>
  <resource filename="img\logo.png"><source guid="abc-1"/></resource>
  <resource filename="missing.png"><source guid="nothere"/></resource>
</resources>)";

TEST_F(GtImportTest, PackageWithGroupsAnimationsAndImages) {
  const QString path = package("Lower Third.final.GTZIP",
                               {{"Document.XML", kTwoBoxes}, {"resources.xml", kResources}, {"ABC-1", "PNGDATA"}});
  // A marker, to show that a successful import leaves the caller's error text alone.
  std::string error = "untouched";
  const std::optional<json> doc = gtTitleDefinition(path, &error);
  ASSERT_TRUE(doc.has_value()) << error;
  EXPECT_EQ(error, "untouched");
  // Only the last extension is removed, whatever its case.
  EXPECT_EQ((*doc)["name"], "Lower Third.final");
  EXPECT_EQ((*doc)["category"], "GT");
  EXPECT_DOUBLE_EQ((*doc)["width"].get<double>(), 1280.5);
  EXPECT_DOUBLE_EQ((*doc)["height"].get<double>(), 1080);
  // The last entrance animation starts at 1 s and takes 0.5 s: 1500 ms.
  EXPECT_DOUBLE_EQ((*doc)["inMs"].get<double>(), 1500);
  const json& layers = (*doc)["layers"];
  // Red, Dot, Logo and T. The group gives no layer of its own, only what it contains.
  ASSERT_EQ(layers.size(), 4u);
  // The document puts alpha first, the definition last: #FFFF0000 becomes #FF0000FF.
  EXPECT_EQ(layers[0]["fill"], "#FF0000FF");
  EXPECT_EQ(layers[0]["animation"], "Fade");
  EXPECT_DOUBLE_EQ(layers[0]["delay"].get<double>(), 0);
  // The group halves its layer and shifts it; it lends its animation.
  EXPECT_DOUBLE_EQ(layers[1]["x"].get<double>(), 105);
  // The group shows 1920 x 1080 in 960 x 540, a scale of 0.5: x is 100 + 10 * 0.5 = 105, y is 50 +
  // 20 * 0.5 = 60 and the width 100 * 0.5 = 50.
  EXPECT_DOUBLE_EQ(layers[1]["y"].get<double>(), 60);
  EXPECT_DOUBLE_EQ(layers[1]["w"].get<double>(), 50);
  EXPECT_EQ(layers[1]["animation"], "Fly");
  EXPECT_EQ(layers[1]["direction"], "Right");
  // Delays are stored as a share of the whole entrance: 1 s of 1.5 s.
  EXPECT_NEAR(layers[1]["delay"].get<double>(), 1 / 1.5, 1e-9);
  const QString src = QString::fromStdString(layers[2]["src"].get<std::string>());
  // The folder is the guid in lower case, and of "img\logo.png" only the last part remains.
  EXPECT_TRUE(src.endsWith("/abc-1/logo.png")) << src.toStdString();
  EXPECT_EQ(test::readFile(src), "PNGDATA");
  EXPECT_DOUBLE_EQ(layers[3]["speed"].get<double>(), 80);
  EXPECT_EQ(layers[3]["wrap"], false);

  // Again: nothing rewritten. After a touch: a new cache folder.
  test::writeFile(src, "MARK");
  ASSERT_TRUE(gtTitleDefinition(path).has_value());
  // The marker written over the cached image survives, so the second import used the file already
  // there.
  EXPECT_EQ(test::readFile(src), "MARK");
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::ReadWrite));
  // Only the time moves, not the content, and that is enough to make the cached copy stale.
  ASSERT_TRUE(f.setFileTime(QDateTime::currentDateTime().addSecs(60), QFileDevice::FileModificationTime));
  f.close();
  const std::optional<json> again = gtTitleDefinition(path);
  ASSERT_TRUE(again.has_value());
  const QString src2 = QString::fromStdString((*again)["layers"][2]["src"].get<std::string>());
  EXPECT_NE(src2, src);
  EXPECT_EQ(test::readFile(src2), "PNGDATA");
}

TEST_F(GtImportTest, ErrorTexts) {
  const QString noZip = dir_.filePath("bad.gtzip");
  test::writeFile(noZip, "not a zip");
  // "title.zip" holds a valid document and is refused for its extension, while "other.gtzip" has
  // the right extension and the wrong root element.
  struct Case {
    QString path;
    const char* error;
  } cases[] = {
      {noZip, "Not a GT title (no ZIP)"},
      {package("nodoc.gtzip", {{"other.xml", "<Composition/>"}}), "No document.xml in the title"},
      {package("other.gtzip", {{"document.xml", "<Presentation/>"}}), "Not a GT title document"},
      {package("title.zip", {{"document.xml", "<Composition/>"}}), "Not a GT title document"},
      {dir_.filePath("missing.gtxml"), "Cannot read the file"},
  };
  for (const Case& c : cases) {
    std::string error;
    EXPECT_FALSE(gtTitleDefinition(c.path, &error).has_value()) << c.path.toStdString();
    EXPECT_EQ(error, c.error) << c.path.toStdString();
  }
  // The error text is optional: a failure with a null pointer just returns nothing.
  EXPECT_FALSE(gtTitleDefinition(noZip, nullptr).has_value());
}

TEST_F(GtImportTest, HostilePackageWritesOnlyInItsFolder) {
  // 100 MiB of zeros deflate to a small entry. It has to be skipped without failing the import.
  const std::string big(100 * 1024 * 1024, '\0');
  const QString path = package(
      "evil.gtzip",
      {{"document.xml", "<Composition/>"},
       {"resources.xml", R"(<r>
          <resource filename="a.png"><source guid="../../x"/></resource>
          <resource filename="..\..\evil"><source guid="g1"/></resource>
          <resource filename="/abs"><source guid="g2"/></resource>
          <resource filename="x/.."><source guid="g3"/></resource>
          <resource filename="big.png"><source guid="huge"/></resource>
          <resource filename="ok.png"><source guid="fine"/></resource>
        </r>)"},
       {"g1", "E"}, {"g2", "A"}, {"g3", "D"}, {"huge", big}, {"fine", "OK"}});
  // Has to exist before the import, so that the warnings about skipped resources are counted.
  test::WarningLog log;
  ASSERT_TRUE(gtTitleDefinition(path).has_value());
  const QString cache = gtCacheFolder(path);
  // Lists the whole test folder rather than just the cache, so that a file written next to the
  // cache is found. The package itself is the one exception below.
  const QStringList files = filesUnder(dir_.path());
  for (const QString& f : files)
    if (!f.endsWith(".gtzip")) {
      EXPECT_TRUE(f.startsWith(cache + "/")) << f.toStdString();
    }
  EXPECT_TRUE(QFileInfo(cache + "/fine/ok.png").isFile());
  EXPECT_TRUE(QFileInfo(cache + "/g1/evil").isFile());  // only its last name part
  // The leading slash is dropped, so an absolute name also stays inside the folder of its guid.
  EXPECT_TRUE(QFileInfo(cache + "/g2/abs").isFile());
  EXPECT_FALSE(QFileInfo(cache + "/huge/big.png").exists());
  EXPECT_GE(log.count("../../x"), 1);
  EXPECT_GE(log.count("huge"), 1);
}

TEST_F(GtImportTest, DeepNestingAndEncodings) {
  std::string deep = "<Composition>";
  // None of the layers is closed. The parser does not throw here: it returns a tree cut off at its
  // limit.
  for (int i = 0; i < 100000; ++i) deep += "<Layer>";
  const Node root = parseGtXml(QString::fromStdString(deep));
  int depth = 0;
  // Follows the first child down and counts the root as 1, so the limit includes the root.
  for (const Node* n = &root; n; n = n->children.empty() ? nullptr : &n->children[0]) ++depth;
  EXPECT_EQ(depth, kGtMaxDepth);

  const QString plain = "<Composition Width=\"640\"><TextBlock Text=\"Grüße\"/></Composition>";
  // The byte order marks of UTF-16, little-endian and big-endian.
  QByteArray le("\xFF\xFE"), be("\xFE\xFF");
  for (QChar ch : plain) {
    // Low byte first, then high: ü, U+00FC, becomes FC 00 here and 00 FC in the other array.
    le.append(static_cast<char>(ch.unicode() & 0xFF)).append(static_cast<char>(ch.unicode() >> 8));
    be.append(static_cast<char>(ch.unicode() >> 8)).append(static_cast<char>(ch.unicode() & 0xFF));
  }
  // UTF-8 without and with its mark, then both UTF-16 orders, must all decode to the same text.
  for (const QByteArray& bytes : {plain.toUtf8(), QByteArray("\xEF\xBB\xBF") + plain.toUtf8(), le, be}) {
    const Node n = parseGtXml(decodeGtText(bytes));
    ASSERT_EQ(n.children.size(), 1u);
    EXPECT_EQ(gtAttr(n.children[0], "Text", ""), QString("Grüße"));
  }
}

TEST(GtLayers, ColoursAndMapping) {
  // Eight digits have their alpha moved to the end and come out in capitals: #80FF0000 gives
  // #FF000080. Six digits pass unchanged, and a name is only trimmed.
  struct Case {
    const char* in;
    const char* out;
  } colours[] = {{"#80FF0000", "#FF000080"}, {"#ff00ff00", "#00FF00FF"}, {"#ff0000", "#ff0000"}, {" Red ", "Red"}};
  for (const Case& c : colours) EXPECT_EQ(gtColour(c.in), c.out);
  // A missing half takes its default: ",7" keeps the 1 given for the first number.
  EXPECT_EQ(gtPair(",7", 1, 2), std::make_pair(1.0, 7.0));
  EXPECT_EQ(gtPair("10", 1, 2), std::make_pair(10.0, 2.0));

  // Each element tests one default or one odd value. The layers follow document order, so the
  // indices below count these elements from 0.
  const Node root = parseGtXml(R"(<Composition>
    <TextBlock/>
    <TextBlock Name="Tr" Opacity="x" StrokeThickness="3"><TextBlock.Fill><Brush Type="Transparent"/></TextBlock.Fill></TextBlock>
    <TextBlock Name="Gr"><TextBlock.Fill><Brush Type="LinearGradient"><Brush.Stops>
      <GradientStop Position="0" Color="#800000FF"/></Brush.Stops></Brush></TextBlock.Fill></TextBlock>
    <Rectangle StrokeThickness="2"><Rectangle.Stroke><Brush Type="LinearGradient"/></Rectangle.Stroke>
      <Rectangle.Crop><Crop Range="0.1,,0.9,0.8"/></Rectangle.Crop></Rectangle>
    <Ellipse><Ellipse.Crop><Crop Range="0,0,1"/></Ellipse.Crop></Ellipse>
    <Ticker Speed="0"/><Ticker/>
    <Star/>
  </Composition>)");
  GtImport import;
  gtLayers(import, root, GtTransform{});
  const json& l = import.layers;
  // Star is no known element and gives no layer, which leaves seven of the eight.
  ASSERT_EQ(l.size(), 7u);
  // Without a Name the layer is called after its element; the next lines check the defaults of a
  // bare text block.
  EXPECT_EQ(l[0]["name"], "TextBlock");
  EXPECT_EQ(l[0]["colour"], "#FFFFFFFF");
  EXPECT_EQ(l[0]["weight"], "400");
  EXPECT_EQ(l[0]["valign"], "top");
  EXPECT_EQ(l[0]["wrap"], true);
  EXPECT_DOUBLE_EQ(l[0]["size"].get<double>(), 32);
  EXPECT_FALSE(l[0].contains("opacity"));
  // On text the brush sets the colour, so no fill appears. There is no stroke brush, and the
  // thickness of 3 is not carried over.
  EXPECT_EQ(l[1]["colour"], "transparent");
  EXPECT_FALSE(l[1].contains("fill"));
  EXPECT_FALSE(l[1].contains("strokeWidth"));
  // An opacity that is no number counts as 1, while an absent one is left out of the layer.
  EXPECT_DOUBLE_EQ(l[1]["opacity"].get<double>(), 1);
  // Text takes the colour of the gradient's first stop, alpha moved to the end, instead of the
  // gradient.
  EXPECT_EQ(l[2]["colour"], "#0000FF80");
  EXPECT_FALSE(l[2].contains("gradient"));
  EXPECT_FALSE(l[3].contains("stroke"));
  // A gradient stroke gives no stroke colour, yet the width is kept.
  EXPECT_DOUBLE_EQ(l[3]["strokeWidth"].get<double>(), 2);
  // The empty second number of the range reads as 0; the ellipse's range has just three numbers
  // and is dropped.
  EXPECT_EQ(l[3]["crop"], json::array({0.1, 0, 0.9, 0.8}));
  EXPECT_FALSE(l[4].contains("crop"));
  // A speed of 0 still moves, at 20, and a missing speed gives 160.
  EXPECT_DOUBLE_EQ(l[5]["speed"].get<double>(), 20);
  EXPECT_DOUBLE_EQ(l[6]["speed"].get<double>(), 160);
}

}  // namespace
}  // namespace brv::titles
