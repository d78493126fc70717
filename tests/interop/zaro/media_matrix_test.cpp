// Media search on folder trees and zAro matrix positions.
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "interop/zaro/matrix.h"
#include "interop/zaro/media_paths.h"

#include "zaro_fixture.h"

namespace brv::zaro {
namespace {

// Checks how media paths stored in a preset are matched to files on this machine, and how matrix
// positions are read and written. The search tests build real files in a temporary folder that is
// new for each test: make() creates a file and returns the absolute path the search should give
// back, and preset() names the folder the search starts from. The matrix tests parse XML, read it
// into a Position and write it back into the same node, so they also show which text is kept.
class MediaSearch : public ::testing::Test {
 protected:
  // Creates missing parent folders first, as opening a file for writing does not. The check is an
  // EXPECT because ASSERT cannot be used in a function that returns a value.
  QString make(const QString& relative) {
    const QString path = dir.path() + "/" + relative;
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    return QFileInfo(path).absoluteFilePath();
  }
  // Gives only the path; the folder exists once a test creates it or puts a file in it.
  QString preset() const { return dir.path() + "/show"; }
  QTemporaryDir dir;
};

TEST_F(MediaSearch, FindsTheFileWhereThePresetKeepsIt) {
  QDir().mkpath(preset());
  EXPECT_EQ(resolveMedia("D:\\Shows\\Intro\\clip.mp4", preset()), "");
  // Files are added from the least to the most preferred place, so each new one must win over
  // those before it: somewhere deeper, then the last folder of the stored path below the preset,
  // then right next to the preset.
  const QString deep = make("show/Media/2024/Intro/clip.mp4");
  EXPECT_EQ(resolveMedia("D:\\Shows\\Intro\\clip.mp4", preset()), deep);
  const QString inFolder = make("show/Intro/clip.mp4");
  EXPECT_EQ(resolveMedia("D:\\Shows\\Intro\\clip.mp4", preset()), inFolder);
  const QString next = make("show/clip.mp4");
  EXPECT_EQ(resolveMedia("D:\\Shows\\Intro\\clip.mp4", preset()), next);
}

TEST_F(MediaSearch, NamesCompareFoldedAndComposed) {
  const QString upper = make("show/CLIP.MP4");
  // A preset folder that does not exist: the folder above it is still searched.
  EXPECT_EQ(resolveMedia("C:\\x\\clip.mp4", preset() + "/sub"), upper);
  EXPECT_EQ(resolveMedia("C:\\x\\clip.mp4", preset()), upper);
  // The file name holds é as one character and the request holds e with a combining accent. They
  // match only if both are brought to the same form.
  const QString composed = make("show/a/caf\u00e9.png");
  EXPECT_EQ(resolveMedia(QString("C:\\x\\cafe\u0301.png"), preset()), composed);
}

TEST_F(MediaSearch, DepthAndCountLimits) {
  // Four folders below the preset is too deep, while three is still searched.
  make("show/1/2/3/4/deep.mov");
  EXPECT_EQ(resolveMedia("C:\\deep.mov", preset()), "");
  const QString three = make("show/1/2/3/ok.mov");
  EXPECT_EQ(resolveMedia("C:\\ok.mov", preset()), three);
  // Beyond 20,000 listed files the walk stops; the folder above is still searched.
  for (int i = 0; i < kMaxSearchFiles + 1; ++i) make(QString("big/f%1").arg(i));
  const QString above = make("late.mov");
  EXPECT_EQ(resolveMedia("C:\\late.mov", dir.path() + "/big"), above);
  // With the file above gone, only one inside the large folder could still be found.
  EXPECT_TRUE(QFile::remove(above));
  const QString late = make("big/zz/late.mov");
  const QString found = resolveMedia("C:\\late.mov", dir.path() + "/big");
  EXPECT_TRUE(found.isEmpty() ||
              found == late);  // listing order decides whether it was met in time
}

TEST_F(MediaSearch, PathsOfThisMachineUrlsAndFolders) {
  const QString here = make("elsewhere/own.mp4");
  // A path that exists here is returned as it is, even outside the preset folder.
  EXPECT_EQ(resolveMedia(here, preset()), here);
  EXPECT_EQ(resolveMedia(dir.path() + "/gone/own2.mp4", preset()), "");
  EXPECT_EQ(resolveMedia("rtmp://host/live", preset()), "rtmp://host/live");
  // A stream address passes through as media but can never be a folder.
  EXPECT_EQ(resolveFolder("rtmp://host/live", preset()), "");
  EXPECT_EQ(resolveMedia("C:\\Media\\", preset()), "");
  QDir().mkpath(preset() + "/Photos/Holiday");
  // The stored name differs in case and ends in a separator; the result has the spelling on disk.
  EXPECT_EQ(resolveFolder("C:\\Photos\\holiday\\", preset()),
            QDir(preset()).absolutePath() + "/Photos/Holiday");
  EXPECT_EQ(resolveFolder(dir.path() + "/show/", preset()), dir.path() + "/show");
  EXPECT_EQ(resolveMedia("C:\\nothing.mp4", "/"), "");
}

TEST(ZaroMatrix, ZoomRotationBorderAndCrop) {
  XNode node;
  ASSERT_TRUE(
      parseXml("<MatrixPosition><ZoomX>2</ZoomX><ZoomY>2.0000001</ZoomY><PanX>0.25</PanX>"
               "<Border><Enabled>false</Enabled><Thickness>5</Thickness><ColourHTML>white</"
               "ColourHTML></Border>"
               "<CropX1>0.1</CropX1><Hidden>True</Hidden></MatrixPosition>",
               node));
  Position p;
  // A value other than the default shows that a missing Rotate child leaves the field alone.
  p.rotate = 7;
  Border border;
  bool hidden = false;
  readMatrix(node, p, &border, &hidden);
  // The two zooms differ by 0.0000001, which counts as equal, so they become one common zoom and
  // zoomX stays 1.
  EXPECT_DOUBLE_EQ(p.zoom, 2);
  EXPECT_DOUBLE_EQ(p.zoomX, 1);
  EXPECT_DOUBLE_EQ(p.rotate, 7);  // no Rotate child: kept
  EXPECT_DOUBLE_EQ(p.cropX2, 1);
  EXPECT_DOUBLE_EQ(p.cropX1, 0.1);
  // A disabled border reads as thickness 0, whatever its Thickness child says.
  EXPECT_DOUBLE_EQ(border.thickness, 0);
  EXPECT_EQ(border.colour, "#FFFFFF");
  EXPECT_TRUE(hidden);
  p.rotate = 0;
  // This is the same colour as "white", so the element keeps its word.
  border.colour = "#ffffff";
  hidden = true;
  writeMatrix(node, p, &border, &hidden);
  // Existing children keep their place and missing ones follow at the end. Thickness stays 5
  // because the border is still disabled, and a rotation of 0 adds no Rotate child.
  EXPECT_EQ(
      test::writeAlone(node),
      "<MatrixPosition><ZoomX>2</ZoomX><ZoomY>2.0000001</ZoomY><PanX>0.25</PanX>"
      "<Border><Enabled>false</Enabled><Thickness>5</Thickness><ColourHTML>white</"
      "ColourHTML><Radius>0</Radius></Border>"
      "<CropX1>0.1</CropX1><Hidden>true</Hidden><PanY>0</PanY><CropY1>0</CropY1><CropX2>1</CropX2>"
      "<CropY2>1</CropY2></MatrixPosition>");
  Position uneven;
  XNode two;
  ASSERT_TRUE(parseXml("<M><ZoomX>2</ZoomX><ZoomY>1</ZoomY></M>", two));
  readMatrix(two, uneven, nullptr, nullptr);
  // Zooms that really differ are kept apart: zoom is 1 and the width carries the 2.
  EXPECT_DOUBLE_EQ(uneven.zoom, 1);
  EXPECT_DOUBLE_EQ(uneven.zoomX, 2);
  uneven.rotate = 0.5;
  border.colour = "#80ff0000";
  writeMatrix(two, uneven, &border, nullptr);
  EXPECT_EQ(two.child("Rotate")->childText("Z"), "0.5");
  // The border colour keeps its alpha digits, unlike hexFromHtml, which drops them.
  EXPECT_EQ(two.child("Border")->childText("ColourHTML"), "#80FF0000");
  // With no crop in the node and the whole picture shown, no crop children are added.
  EXPECT_EQ(two.child("CropX1"), nullptr);
}

TEST(ZaroMatrix, DefaultsAndArrays) {
  const XNode plain = defaultMatrixPosition(false);
  EXPECT_EQ(plain.children.size(), 13u);
  // The flag adds one child at index 2, so the children after it move by one.
  EXPECT_EQ(defaultMatrixPosition(true).children[2].name, "MultiplyPosition");
  const XNode empty = matrixArray(0);
  EXPECT_TRUE(empty.selfClosing);
  EXPECT_EQ(test::writeAlone(empty),
            "<ArrayOfMatrixPosition xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\" "
            "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" />");
  EXPECT_FALSE(matrixArray(-1).selfClosing);
  const XNode three = matrixArray(3);
  ASSERT_EQ(three.children.size(), 3u);
  // The first position of an array has no MultiplyPosition, but the third has one.
  EXPECT_EQ(three.children[0].child("MultiplyPosition"), nullptr);
  EXPECT_NE(three.children[2].child("MultiplyPosition"), nullptr);
}

}  // namespace
}  // namespace brv::zaro
