/*
 * Saves productions as zip bundles, opens bundles again, and checks the archive bytes, the preset
 * text and the files left on disk. Ordinary bundles come from writeBundle; hostile, oversized or
 * broken ones are mostly built entry by entry with makeZip and then passed to readBundle. Order,
 * method and flags are read straight from the local headers, without the zip library, while
 * entryText goes through ZipReader. readError turns exceptions into text, so a table can hold
 * successes and failures side by side. Many checks compare a whole folder listing, so one stray
 * file fails them.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <time.h>

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <chrono>
#include <cstdint>
#include <set>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "app/bundle/bundle_reader.h"
#include "app/bundle/bundle_writer.h"
#include "app/bundle/zip_archive.h"
#include "app/preset_document.h"
#include "failing_writes.h"
#include "path_flipper.h"
#include "state/json_map.h"
#include "state/production_state.h"
#include "test_support.h"

using namespace brv;
using namespace brv::bundle;

namespace {

// ---- archive inspection -------------------------------------------------------

std::uint32_t le(const QByteArray& bytes, qsizetype at, int width) {
  // Zip numbers are stored lowest byte first, so the loop starts from the last one: bytes 08 00
  // give 0, then 8. The cast stops bytes above 127 from being sign-extended. The caller must make
  // sure that all the bytes exist, and width may be at most 4.
  std::uint32_t value = 0;
  for (int i = width - 1; i >= 0; --i)
    value = value << 8 | static_cast<unsigned char>(bytes[at + i]);
  return value;
}

// The data are the bytes as they lie in the file, so for method 8 they are still deflated.
struct StoredEntry {
  std::string name;
  int method = 0;  // 0 stored, 8 deflated
  int flags = 0;   // general purpose bits
  QByteArray data;
};

// The entries in the order their bytes appear in the file, from the local
// headers.
std::vector<StoredEntry> entriesInFileOrder(const QByteArray& zip) {
  std::vector<StoredEntry> entries;
  qsizetype pos = 0;
  // 30 bytes is the fixed part of a local header. The central directory starts with another
  // signature, which ends the walk after the last entry.
  while (pos + 30 <= zip.size() && le(zip, pos, 4) == 0x04034b50) {
    StoredEntry e;
    e.flags = static_cast<int>(le(zip, pos + 6, 2));
    e.method = static_cast<int>(le(zip, pos + 8, 2));
    // This is the compressed size. The walk needs it in the local header; an entry that gives its
    // sizes after its data would have 0 here and end the walk early.
    const qsizetype size = le(zip, pos + 18, 4);
    const qsizetype nameLength = le(zip, pos + 26, 2);
    const qsizetype extraLength = le(zip, pos + 28, 2);
    e.name = zip.mid(pos + 30, nameLength).toStdString();
    e.data = zip.mid(pos + 30 + nameLength + extraLength, size);
    // With a 17-byte name, no extra field and 5000 stored bytes, the next header lies 30 + 17 +
    // 5000 = 5047 bytes further on.
    pos += 30 + nameLength + extraLength + size;
    entries.push_back(std::move(e));
  }
  return entries;
}

// An archive that does not open and a name that is not found both give an empty text, so a caller
// notices either when it parses or compares the result. UINT64_MAX lifts the size cap for this
// read.
std::string entryText(const QString& zipPath, const std::string& name) {
  ZipReader zip;
  if (!zip.open(zipPath)) return {};
  for (std::uint64_t i = 0; i < zip.entryCount(); ++i) {
    ZipEntryInfo info;
    if (!zip.entryInfo(i, info) || info.name != name) continue;
    std::string text;
    zip.readEntry(i, UINT64_MAX, [&](const char* d, std::size_t n) {
      text.append(d, n);
      return true;
    });
    return text;
  }
  return {};
}

// A parse failure is recorded with the text, and the test goes on with whatever doc then holds.
json parsed(const std::string& text) {
  json doc;
  EXPECT_TRUE(parseJson(text, doc)) << text;
  return doc;
}

using Entries = std::vector<std::pair<std::string, QByteArray>>;

// Names are handed over unaltered, which lets a test plant paths that leave the folder. Media are
// deflated here, unlike in writeBundle's output. A failed ASSERT returns from this helper alone,
// so the calling test still runs on.
void makeZip(const QString& path, const Entries& entries) {
  ZipWriter zip;
  std::string reason;
  ASSERT_TRUE(zip.create(path, &reason)) << reason;
  for (const auto& [name, bytes] : entries)
    ASSERT_TRUE(zip.addDeflated(name, bytes.toStdString(), 6, &reason)) << name << ": " << reason;
  ASSERT_TRUE(zip.commit(&reason)) << reason;
}

// Every file and folder below `dir`, hidden ones included, relative to it.
std::set<std::string> tree(const QString& dir) {
  // Links are listed but not entered, as the iterator is not told to follow them. A folder that
  // does not exist gives an empty set, just like an empty one.
  std::set<std::string> found;
  QDirIterator it(dir, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                  QDirIterator::Subdirectories);
  while (it.hasNext()) found.insert(QDir(dir).relativeFilePath(it.next()).toStdString());
  return found;
}

InputState input(const std::string& key, const std::string& type) {
  InputState in;
  in.key = key;
  in.type = type;
  return in;
}

TitleField field(const std::string& type, const std::string& value) {
  TitleField f;
  f.name = type + " field";
  f.type = type;
  f.value = value;
  return f;
}

ListItem item(const std::string& path) {
  ListItem i;
  i.path = path;
  return i;
}

EffectState lut(const std::string& file) {
  EffectState e;
  e.id = "lut";
  e.type = "LUT";
  e.file = file;
  return e;
}

// Byte i is the low byte of seed + 7i: 'a' gives 97, 104, 111 and so on. The sequence repeats only
// after 256 bytes, so a copy that is shifted or cut short seldom compares equal.
QByteArray pattern(int size, char seed) {
  QByteArray bytes(size, '\0');
  for (int i = 0; i < size; ++i) bytes[i] = static_cast<char>(seed + i * 7);
  return bytes;
}

// Catches every std::exception, so JSON parse errors come back as text too. Success is the literal
// "no error", which the tables compare like any message.
std::string readError(const QString& path, const BundleLimits& limits = {}) {
  try {
    readBundle(path, limits);
  } catch (const std::exception& e) {
    return e.what();
  }
  return "no error";
}

class BundleTest : public testing::Test {
 protected:
  QString path(const QString& name) const { return dir_.filePath(name); }
  QString root() const { return dir_.path(); }

  // Source files go into their own folder, so that listings tell them from what a save or an
  // unpacking creates. EXPECT is used because ASSERT cannot stand in a function that returns a
  // value.
  QString media(const QString& name, const QByteArray& bytes) {
    const QString p = path("source/" + name);
    EXPECT_TRUE(test::writeFile(p, bytes));
    return p;
  }

 private:
  // GoogleTest builds a new fixture for each test, so every test starts with an empty folder,
  // which is removed afterwards.
  QTemporaryDir dir_;
};

// ---- writing and reading --------------------------------------------------------

TEST_F(BundleTest, RoundTripWithTwoMediaFiles) {
  const QByteArray clip = pattern(5000, 'a');
  const QByteArray logo = pattern(700, 'z');
  ProductionState production;
  InputState video = input("11111111-1111-4111-8111-111111111111", "Video");
  video.source.path = media("intro.mp4", clip).toStdString();
  InputState title = input("22222222-2222-4222-8222-222222222222", "Title");
  title.gt = TitleState{};
  title.gt->fields = {field("Text", "Welcome"),
                      field("Image", media("logo.png", logo).toStdString())};
  // The order of the inputs decides the numbers in front of the media names: the video's file gets
  // 0_, the title's image 1_.
  production.inputs = {video, title};

  const QString bundle = path("shows/final.brvpz");
  QDir().mkpath(path("shows"));
  writeBundle(bundle, production);

  // Media first in ascending name order, stored; the preset last, deflated
  // at the fastest level.
  const std::vector<StoredEntry> stored = entriesInFileOrder(test::readFile(bundle));
  // The lines below index three entries, so a wrong count has to end the test here.
  ASSERT_EQ(stored.size(), 3u);
  EXPECT_EQ(stored[0].name, "media/0_intro.mp4");
  EXPECT_EQ(stored[0].method, 0);
  EXPECT_EQ(stored[0].data, clip);
  EXPECT_EQ(stored[1].name, "media/1_logo.png");
  EXPECT_EQ(stored[1].method, 0);
  EXPECT_EQ(stored[1].data, logo);
  EXPECT_EQ(stored[2].name, "preset.brvp");
  EXPECT_EQ(stored[2].method, 8);
  // 6 masks bits 1 and 2 of the flags; a result of 4 means that bit 2 is set and bit 1 is clear.
  EXPECT_EQ(stored[2].flags & 6, 4) << "the mark libzip gives deflate levels 1 and 2";

  const std::string presetText = entryText(bundle, "preset.brvp");
  EXPECT_EQ(presetText.find('\n'), std::string::npos) << "compact";
  const json doc = parsed(presetText);
  EXPECT_EQ(doc.value("format", ""), "Brivane-preset");
  EXPECT_FALSE(doc.contains("unsaved"));
  EXPECT_EQ(doc["state"]["inputs"][0]["source"]["path"], "bundle:media/0_intro.mp4");
  // The Image field is rewritten to its entry's name, while the Text field next to it stays as
  // typed.
  EXPECT_EQ(doc["state"]["inputs"][1]["gt"]["fields"][1]["value"], "bundle:media/1_logo.png");
  EXPECT_EQ(doc["state"]["inputs"][1]["gt"]["fields"][0]["value"], "Welcome");

  // Opening unpacks next to the bundle and points the paths there.
  const PresetDocument opened = readPresetDocument(readBundle(bundle));
  const QString unpacked = path("shows/final_media");
  // Unpacking drops the "media/" prefix but keeps the number, so two sources with the same file
  // name cannot overwrite each other.
  EXPECT_EQ(tree(unpacked), (std::set<std::string>{"0_intro.mp4", "1_logo.png"}));
  EXPECT_EQ(test::readFile(unpacked + "/0_intro.mp4"), clip);
  EXPECT_EQ(test::readFile(unpacked + "/1_logo.png"), logo);
  ASSERT_EQ(opened.production.inputs.size(), 2u);
  EXPECT_EQ(opened.production.inputs[0].source.path, (unpacked + "/0_intro.mp4").toStdString());
  ASSERT_TRUE(opened.production.inputs[1].gt);
  EXPECT_EQ(opened.production.inputs[1].gt->fields[1].value,
            (unpacked + "/1_logo.png").toStdString());
  // Listing the whole folder also proves that neither the save nor the opening left a temporary
  // behind.
  EXPECT_EQ(tree(path("shows")),
            (std::set<std::string>{"final.brvpz", "final_media", "final_media/0_intro.mp4",
                                   "final_media/1_logo.png"}));
}

TEST_F(BundleTest, CollectsTheMediaEveryInputNames) {
  const QString clip = media("clip.mp4", "clip");
  const QString quoted = media("say \"hi\" \\ bye.png", "quoted");
  QDir().mkpath(path("source/folder"));
  ProductionState production;

  InputState twice1 = input("a", "Video"), twice2 = input("b", "Video");
  // Both inputs name one file, and each gets an entry of its own, 0_clip.mp4 and 1_clip.mp4; equal
  // paths are not merged.
  twice1.source.path = twice2.source.path = clip.toStdString();
  InputState stream = input("c", "Stream");
  stream.source.path = "rtmp://example.com/live/key";
  InputState gone = input("d", "Video");
  // No such file is ever created. The save must still succeed and keep the original path in the
  // preset.
  gone.source.path = path("source/deleted.mp4").toStdString();
  InputState folder = input("e", "Photos");
  folder.source.path = path("source/folder").toStdString();
  InputState files = input("f", "ImageSequence");
  // One list mixes a local file with a web address: just the file is bundled. It gets number 2,
  // because the stream, the missing file and the folder before it used none up.
  files.source.files = std::vector<std::string>{clip.toStdString(), "https://x/y.png"};
  InputState list = input("g", "List");
  list.list = ListState{};
  // The first item's name holds quotes and a backslash, the second is an empty path that must stay
  // empty.
  list.list->items = {item(quoted.toStdString()), item("")};
  InputState effect = input("h", "Video");
  effect.effects = {lut(clip.toStdString())};
  InputState title = input("i", "Title");
  title.gt = TitleState{};
  // The field's type decides, not its value: the same clip path is bundled in the Image field and
  // left alone in the Text field. The last text merely looks like a bundle reference, and must
  // survive both saving and opening.
  title.gt->fields = {field("Text", clip.toStdString()), field("Image", clip.toStdString()),
                      field("Text", "see bundle:media/x")};
  production.inputs = {twice1, twice2, stream, gone, folder, files, list, effect, title};

  const QString bundle = path("show.brvpz");
  writeBundle(bundle, production);
  const json doc = parsed(entryText(bundle, "preset.brvp"));
  const json& in = doc["state"]["inputs"];
  struct Case {
    json value;
    json expected;
  };
  // In the list item the backslash becomes "_" while the quotes stay. The numbers run on across
  // sources, list items, effects and title fields, from 0 to 5.
  const Case cases[] = {
      {in[0]["source"]["path"], "bundle:media/0_clip.mp4"},
      {in[1]["source"]["path"], "bundle:media/1_clip.mp4"},  // the same file again
      {in[2]["source"]["path"], "rtmp://example.com/live/key"},
      {in[3]["source"]["path"], path("source/deleted.mp4").toStdString()},
      {in[4]["source"]["path"], path("source/folder").toStdString()},
      {in[5]["source"]["files"], json::array({"bundle:media/2_clip.mp4", "https://x/y.png"})},
      {in[6]["list"]["items"][0]["path"], "bundle:media/3_say \"hi\" _ bye.png"},
      {in[6]["list"]["items"][1]["path"], ""},
      {in[7]["effects"][0]["file"], "bundle:media/4_clip.mp4"},
      {in[8]["gt"]["fields"][0]["value"], clip.toStdString()},
      {in[8]["gt"]["fields"][1]["value"], "bundle:media/5_clip.mp4"},
      {in[8]["gt"]["fields"][2]["value"], "see bundle:media/x"},
  };
  for (size_t i = 0; i < std::size(cases); ++i)
    EXPECT_EQ(cases[i].value, cases[i].expected) << "case " << i;

  std::vector<std::string> names;
  for (const StoredEntry& e : entriesInFileOrder(test::readFile(bundle))) names.push_back(e.name);
  // One entry per bundled reference, and none for the stream, the missing file, the folder or the
  // texts.
  EXPECT_EQ(names,
            (std::vector<std::string>{"media/0_clip.mp4", "media/1_clip.mp4", "media/2_clip.mp4",
                                      "media/3_say \"hi\" _ bye.png", "media/4_clip.mp4",
                                      "media/5_clip.mp4", "preset.brvp"}));

  // Back again: every bundled path names its unpacked file, the others are
  // untouched.
  const PresetDocument opened = readPresetDocument(readBundle(bundle));
  const QString unpacked = path("show_media");
  const auto& inputs = opened.production.inputs;
  ASSERT_EQ(inputs.size(), 9u);
  EXPECT_EQ(inputs[1].source.path, (unpacked + "/1_clip.mp4").toStdString());
  EXPECT_EQ(inputs[2].source.path, "rtmp://example.com/live/key");
  ASSERT_TRUE(inputs[6].list);
  EXPECT_EQ(inputs[6].list->items[0].path, (unpacked + "/3_say \"hi\" _ bye.png").toStdString());
  EXPECT_EQ(test::readFile(unpacked + "/3_say \"hi\" _ bye.png"), "quoted");
  ASSERT_TRUE(inputs[8].gt);
  EXPECT_EQ(inputs[8].gt->fields[2].value, "see bundle:media/x");
}

TEST_F(BundleTest, FailedSaveKeepsThePreviousBundle) {
  const QString bundle = path("show.brvpz");
  // The old content is not even a zip, so any write to the target itself would show in the
  // comparison below.
  ASSERT_TRUE(test::writeFile(bundle, "previous bundle"));
  ProductionState production;
  InputState video = input("a", "Video");
  // 64 KiB of media against a limit of 4096 bytes makes the write fail part-way through the
  // archive.
  video.source.path = media("big.mp4", pattern(64 * 1024, 'b')).toStdString();
  production.inputs = {video};

  try {
    // The disk "fills up" while the media file is copied.
    test::FileSizeLimit limit(4096);
    // The limit lives in the try block, so it has ended by the time the checks below run.
    writeBundle(bundle, production);
    ADD_FAILURE() << "no exception";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "Unable to create bundle");
  }
  EXPECT_EQ(test::readFile(bundle), "previous bundle");
  EXPECT_EQ(tree(root()), (std::set<std::string>{"show.brvpz", "source", "source/big.mp4"}))
      << "no temporary file is left behind";

  try {
    // The writer does not create the bundle's parent folder; a missing one gives the same message
    // as a full disk.
    writeBundle(path("missing/show.brvpz"), production);
    ADD_FAILURE() << "no exception";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "Unable to create bundle");
  }
}

TEST_F(BundleTest, HostileEntriesAreRefused) {
  // The bundle sits two folders down, so "../../" would reach the top.
  QDir().mkpath(path("a/b"));
  const QString bundle = path("a/b/show.brvpz");
  // An absolute name below the test's own folder, so a file written there would show in the
  // listing.
  const std::string absolute = path("absolute-evil").toStdString();
  // In the raw string, the doubled backslash is JSON's escape for a single one, so the third path
  // matches the entry "media/sub\clip.mp4". The three inputs name one good entry and two that must
  // be refused.
  const std::string preset = R"({"format":"Brivane-preset","state":{"inputs":[)"
                             R"({"key":"1","source":{"path":"bundle:media/ok.txt"}},)"
                             R"({"key":"2","source":{"path":"bundle:media/../../evil"}},)"
                             R"({"key":"3","source":{"path":"bundle:media/sub\\clip.mp4"}}]}})";
  // The good entry comes near the end, so a refused name must be skipped without ending the
  // unpacking.
  makeZip(bundle, {{"media/../../evil", "x"},
                   {absolute, "x"},
                   {"media/" + absolute, "x"},
                   {"../evil", "x"},
                   {"media/sub\\clip.mp4", "x"},
                   {"media/..\\..\\evil", "x"},
                   {"media/..", "x"},
                   {"media/.", "x"},
                   {"media/", "x"},
                   {"media/ok.txt", "fine"},
                   {"preset.brvp", QByteArray::fromStdString(preset)}});

  const json doc = parsed(readBundle(bundle));
  // The bundle's depth keeps the climbing names inside the listed root, so a file that escaped
  // would appear here. What remains is the bundle, its media folder and the one good file.
  EXPECT_EQ(tree(root()), (std::set<std::string>{"a", "a/b", "a/b/show.brvpz", "a/b/show_media",
                                                 "a/b/show_media/ok.txt"}));
  EXPECT_EQ(test::readFile(path("a/b/show_media/ok.txt")), "fine");
  const json& in = doc["state"]["inputs"];
  EXPECT_EQ(in[0]["source"]["path"], path("a/b/show_media/ok.txt").toStdString());
  // A reference to a refused entry keeps its bundle: form, so it never turns into a path outside
  // the media folder.
  EXPECT_EQ(in[1]["source"]["path"], "bundle:media/../../evil");
  EXPECT_EQ(in[2]["source"]["path"], "bundle:media/sub\\clip.mp4");
}

TEST_F(BundleTest, ReopeningReplacesTheUnpackedFilesWithoutFollowingLinks) {
  const QString clip = media("clip.mp4", "original");
  ProductionState production;
  InputState video = input("a", "Video");
  video.source.path = clip.toStdString();
  production.inputs = {video};
  const QString bundle = path("show.brvpz");
  writeBundle(bundle, production);

  // Kept to show that opening again gives the same preset text, and therefore the same unpacked
  // paths.
  const std::string first = readBundle(bundle);
  const QString unpacked = path("show_media/0_clip.mp4");
  ASSERT_TRUE(test::writeFile(unpacked, "edited"));
  EXPECT_EQ(readBundle(bundle), first);
  EXPECT_EQ(test::readFile(unpacked), "original");

  // A link planted in the media folder is replaced, not written through.
  const QString outside = path("outside.txt");
  ASSERT_TRUE(test::writeFile(outside, "untouched"));
  // QFile::link does not replace an existing file, so the unpacked one has to go first.
  QFile::remove(unpacked);
  ASSERT_TRUE(QFile::link(outside, unpacked));
  EXPECT_EQ(readBundle(bundle), first);
  // Writing through the link would have put "original" into this outside file.
  EXPECT_EQ(test::readFile(outside), "untouched");
  EXPECT_FALSE(QFileInfo(unpacked).isSymLink());
  EXPECT_EQ(test::readFile(unpacked), "original");
}

// ---- failures and limits --------------------------------------------------------

TEST_F(BundleTest, UnusableBundlesFailBeforeUnpackingAnything) {
  const QString notZip = path("text.brvpz");
  ASSERT_TRUE(test::writeFile(notZip, "{\"format\":\"Brivane-preset\"}"));
  // A preset under another name does not count, though it has the right extension.
  makeZip(path("nopreset.brvpz"), {{"media/a.png", "x"}, {"other.brvp", "{}"}});
  makeZip(path("empty.brvpz"), {{"media/a.png", "x"}, {"preset.brvp", ""}});
  makeZip(path("badjson.brvpz"), {{"media/a.png", "x"}, {"preset.brvp", "{\"state\":"}});

  struct Case {
    QString file;
    std::string error;  // empty: any parse error
  };
  // An entry named preset.brvp that is empty is reported like a missing one. The broken JSON row
  // leaves its message open, because that text comes from the parser.
  const Case cases[] = {
      {path("missing.brvpz"), "Not a valid Brivane bundle"},
      {notZip, "Not a valid Brivane bundle"},
      {path("nopreset.brvpz"), "Bundle has no preset"},
      {path("empty.brvpz"), "Bundle has no preset"},
      {path("badjson.brvpz"), ""},
  };
  for (const Case& c : cases) {
    const std::string error = readError(c.file);
    if (c.error.empty())
      EXPECT_NE(error, "no error") << c.file.toStdString();
    else
      EXPECT_EQ(error, c.error) << c.file.toStdString();
    // The archives built above all hold a media file, so a media folder here would mean that
    // unpacking began before the preset was accepted.
    EXPECT_FALSE(QFileInfo::exists(bundleMediaDir(c.file))) << c.file.toStdString();
  }
}

TEST_F(BundleTest, OversizedBundlesAreRefused) {
  const QString bundle = path("show.brvpz");
  // Four entries in all: ignored.txt counts towards the entries but not towards the media bytes,
  // which come to 1000 + 1000.
  makeZip(bundle, {{"media/a.bin", pattern(1000, 'a')},
                   {"media/b.bin", pattern(1000, 'b')},
                   {"ignored.txt", "x"},
                   {"preset.brvp", "{\"state\":{}}"}});
  struct Case {
    const char* what;
    BundleLimits limits;
    bool opens;
  };
  // Each row tests one bound, and 1u << 20 keeps the media limit out of the way of the first
  // three. Four entries pass a bound of 4 and fail 3, the 12-byte preset fails a cap of 10, and
  // 2000 media bytes fit 2000 but not 1999.
  const Case cases[] = {
      {"entries at the bound", {.maxEntries = 4, .maxMediaBytes = 1u << 20}, true},
      {"too many entries", {.maxEntries = 3, .maxMediaBytes = 1u << 20}, false},
      {"preset too large", {.maxPresetBytes = 10, .maxMediaBytes = 1u << 20}, false},
      {"media exactly fit", {.maxMediaBytes = 2000}, true},
      {"media too large", {.maxMediaBytes = 1999}, false},
  };
  for (const Case& c : cases) {
    // Files left by the previous row would count as free space and would also upset the check that
    // a refusal creates no folder.
    QDir(bundleMediaDir(bundle)).removeRecursively();
    const std::string error = readError(bundle, c.limits);
    if (c.opens) {
      EXPECT_EQ(error, "no error") << c.what;
      EXPECT_EQ(tree(bundleMediaDir(bundle)), (std::set<std::string>{"a.bin", "b.bin"})) << c.what;
    } else {
      EXPECT_EQ(error, "Bundle is too large to open") << c.what;
      EXPECT_FALSE(QFileInfo::exists(bundleMediaDir(bundle))) << c.what;
    }
  }

  // Files that reopening replaces count as free space; the largest of them
  // does not, because it is replaced only once its successor is complete.
  ASSERT_EQ(readError(bundle, {.maxMediaBytes = 2000}), "no error");
  // Both files are now on disk, 2000 bytes, of which the larger 1000 does not count. The allowance
  // is therefore 1000 + 1000 = 2000, exactly what the media need; with 999 it is 1999 and the
  // bundle is refused.
  EXPECT_EQ(readError(bundle, {.maxMediaBytes = 1000}), "no error");
  EXPECT_EQ(readError(bundle, {.maxMediaBytes = 999}), "Bundle is too large to open");
}

TEST_F(BundleTest, ForgedSizeCannotGrowAnEntry) {
  // An entry of 1 MiB of zeros that claims to be 100 bytes long.
  const QString bundle = path("show.brvpz");
  makeZip(bundle, {{"media/bomb.bin", QByteArray(1 << 20, '\0')}, {"preset.brvp", "{}"}});
  QByteArray bytes = test::readFile(bundle);
  // Writes 100 as four bytes, lowest first: 100, 0, 0, 0.
  const auto patchSize = [&](qsizetype header, int offset) {
    for (int i = 0; i < 4; ++i) bytes[header + offset + i] = static_cast<char>(i == 0 ? 100 : 0);
  };
  // The first match of each signature belongs to media/bomb.bin, because it was added first.
  const qsizetype local = bytes.indexOf("PK\x03\x04");
  const qsizetype central = bytes.indexOf("PK\x01\x02");
  ASSERT_EQ(local, 0);
  ASSERT_GT(central, 0);
  // The uncompressed size lies at offset 22 of a local header and 24 of a central one. Both are
  // changed so that the two agree, and the compressed size is left alone so that the data can
  // still be found.
  patchSize(local, 22);
  patchSize(central, 24);
  ASSERT_TRUE(test::writeFile(bundle, bytes));

  // The claimed 100 bytes just fit the limit, so the size check passes and the mebibyte has to be
  // stopped while it inflates. The bundle still opens; one bad media entry does not fail it.
  EXPECT_EQ(readError(bundle, {.maxMediaBytes = 100}), "no error");
  // The entry is abandoned at its declared size and its partial file removed.
  EXPECT_EQ(tree(path("show_media")), std::set<std::string>{});
}

// The extension is matched in any letter case and removed once, from the end, so ".v2" stays. A
// name without it keeps its whole text, a dot in a folder name cuts nothing, and a relative path
// stays relative.
TEST(BundleMediaDir, NamesTheFolderBesideTheBundle) {
  const std::pair<QString, QString> cases[] = {
      {"/shows/final.brvpz", "/shows/final_media"},
      {"/shows/final.v2.BRVPZ", "/shows/final.v2_media"},
      {"/shows.d/final", "/shows.d/final_media"},
      {"final.brvpz", "final_media"},
  };
  for (const auto& [bundle, dir] : cases)
    EXPECT_EQ(bundleMediaDir(bundle), dir) << bundle.toStdString();
}

}  // namespace

TEST_F(BundleTest, PresetThatInflatesPastTheCapIsRefusedAtOnce) {
  // 250 MiB of blanks deflate to about a megabyte.
  const QString bundle = path("bomb.brvpz");
  {
    ZipWriter zip;
    std::string reason;
    ASSERT_TRUE(zip.create(bundle, &reason));
    ASSERT_TRUE(zip.addDeflated("preset.brvp", std::string(250u << 20, ' '), 1, &reason));
    ASSERT_TRUE(zip.commit(&reason)) << reason;
  }
  // The file itself stays below 4 MiB, so its size on disk gives no sign of the 250 MiB inside.
  EXPECT_LT(QFileInfo(bundle).size(), 4 << 20);
  // The reading thread's own processor time, which other programs on a
  // loaded machine do not stretch as they stretch the time on the clock.
  const auto threadSeconds = [] {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
  };
  // Taken after the archive is built, so that deflating the blanks is not charged to the reader.
  const double before = threadSeconds();
  EXPECT_EQ(readError(bundle), "Bundle is too large to open");
  EXPECT_LT(threadSeconds() - before, 1.0);
  EXPECT_FALSE(QFileInfo::exists(bundleMediaDir(bundle)));
}

TEST_F(BundleTest, MediaAreNeverWrittenThroughALink) {
  const QString bundle = path("show.brvpz");
  makeZip(bundle, {{"media/a.bin", "aaa"}, {"preset.brvp", "{}"}});
  QTemporaryDir elsewhere;
  // The link stands exactly where the reader would create its media folder, and leads to a real,
  // writable one.
  ASSERT_TRUE(QFile::link(elsewhere.path(), bundleMediaDir(bundle)));
  EXPECT_EQ(readError(bundle), "Unable to unpack the bundle: its media folder is a symbolic link");
  EXPECT_EQ(tree(elsewhere.path()), std::set<std::string>{});

  // A FIFO in the bundle's place is refused before the zip library opens it.
  const QString fifo = path("pipe.brvpz");
  // Opening a FIFO for reading normally blocks until a writer appears, and none ever does here, so
  // a reader that opened it could hang the test.
  ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
  EXPECT_EQ(readError(fifo), "Not a valid Brivane bundle");
}

// A remote caller's bundle unpacks its media beside it as its folder stood
// when judged: while a local program swaps the bundle's folder, or its
// media folder, for a link to a folder outside, no media land there.
TEST_F(BundleTest, ARemoteCallersMediaNeverLandWhereASwappedFolderLinkLeads) {
  // Built outside "deck", because that folder is deleted and made anew for each row.
  const QString made = path("made.brvpz");
  makeZip(made, {{"media/a.bin", "aaa"}, {"preset.brvp", "{}"}});
  const QByteArray bytes = test::readFile(made);
  BundleLimits limits;
  limits.readFolders = QStringList{root()};
  struct Row {
    const char* flipped;  // below the root
    QString file;         // what the real folder holds
  };
  // The first row swaps the folder that holds the bundle, so its real side must contain
  // show.brvpz. The second swaps the media folder alone and names no file for it.
  for (const Row& row : {Row{"deck", "show.brvpz"}, Row{"deck/show_media", {}}}) {
    SCOPED_TRACE(row.flipped);
    QDir(path("deck")).removeRecursively();
    ASSERT_TRUE(QDir().mkpath(path("deck")));
    ASSERT_TRUE(test::writeFile(path("deck/show.brvpz"), bytes));
    QTemporaryDir outside;
    int unpacked = 0;
    {
      // The flipper has its own block, so the swapping is over before the outside folder is
      // examined.
      test::PathFlipper flip(test::PathFlipper::Kind::Folder, path(row.flipped), bytes,
                             outside.path(), row.file, std::chrono::microseconds(200));
      for (int i = 0; flip.more(i, 300, 100, unpacked > 0); ++i)
        unpacked += readError(path("deck/show.brvpz"), limits) == "no error";
    }
    // A read may fail when a swap hits it, which is allowed. At least one has to succeed, though,
    // or an empty outside folder would prove nothing.
    EXPECT_GT(unpacked, 0);
    EXPECT_EQ(tree(outside.path()), std::set<std::string>{});
  }
}

TEST_F(BundleTest, TemporariesOfAnInterruptedSaveAreRemoved) {
  const QString bundle = path("show.brvpz");
  // Twice the age limit in the past, which leaves no doubt about the boundary.
  const QDateTime old = QDateTime::currentDateTimeUtc().addSecs(-2 * kStaleTemporarySeconds);
  // The time is set after the content, since writing would renew it. A failed ASSERT leaves just
  // this lambda.
  const auto make = [&](const QString& name, bool stale) {
    ASSERT_TRUE(test::writeFile(path(name), "partial"));
    if (stale) {
      QFile file(path(name));
      ASSERT_TRUE(file.open(QIODevice::ReadWrite));
      ASSERT_TRUE(file.setFileTime(old, QFileDevice::FileModificationTime));
    }
  };
  // The writer's own names, stale: removed.
  make("show.brvpz.brv-partial-0a1b2c3d", true);
  make("show.brvpz.brv-partial-0a1b2c3d.a1B2c3", true);
  // Kept: recent ones (another save may be at work), near misses, another
  // bundle's, and the operator's own files that look like the zip library's
  // temporaries, however old.
  const std::set<std::string> kept = {"show.brvpz.brv-partial-9f8e7d6c",
                                      "show.brvpz.brv-partial-0a1b2c3",
                                      "show.brvpz.brv-partial-0a1b2c3d.a1B2c",
                                      "show.brvpz.brv-partial-0A1B2C3D",
                                      "other.brvpz.brv-partial-0a1b2c3d",
                                      "show.brvpz.backup",
                                      "show.brvpz.v2copy",
                                      "show.brvpz.a1B2c3",
                                      "notes.txt"};
  // All but the recent one are made stale, so it is their names, not their age, that must save
  // them.
  for (const std::string& name : kept)
    make(QString::fromStdString(name), name != "show.brvpz.brv-partial-9f8e7d6c");
  ProductionState production;
  // An empty production is enough, as the clean-up is part of every save.
  writeBundle(bundle, production);
  std::set<std::string> expected = kept;
  expected.insert("show.brvpz");
  EXPECT_EQ(tree(root()), expected);
  // A save leaves nothing of its own beside the bundle, and keeps the
  // permissions of the file it replaces.
  ASSERT_TRUE(QFile::setPermissions(bundle, QFile::ReadOwner | QFile::WriteOwner));
  // This save replaces a file that its owner alone can read. A file created with common default
  // permissions would be readable by group and others, and the check below would fail.
  writeBundle(bundle, production);
  EXPECT_EQ(tree(root()), expected);
  EXPECT_FALSE(QFileInfo(bundle).permissions() & (QFile::ReadGroup | QFile::ReadOther));
}
