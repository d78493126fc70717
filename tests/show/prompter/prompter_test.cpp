// The teleprompter's record (lenient reading, edits that keep other keys)
// and its scripts (the sample, files, Markdown reduction).
#include <QFile>
#include <QTemporaryDir>
#include <sys/stat.h>

#include "../scoreboard/scoreboard_prompter_fixture.h"
#include "show/prompter/prompter_params.h"
#include "show/prompter/prompter_script.h"

namespace brv {
namespace {

using prompter::PrompterParams;

// Exercises the teleprompter record and its scripts without opening a window. The record cases
// pass JSON through PrompterParams and back, so odd input and rounding show up as plain values.
// The fixture cases go through the shared Store: an edit reads an input's params, changes them and
// writes them back, which the tests see in the stored JSON and the unsaved flag. The script cases
// call the sample, the file loader and the Markdown reduction directly, the loader on files in a
// temporary folder.
TEST(PrompterRecord, ReadingIsLenient) {
  const json defaults = PrompterParams{};
  EXPECT_EQ(defaults.size(), 25u);
  for (const char* text : {"null", "[1]", "\"x\"", "{}"}) {
    PrompterParams p;
    prompter::from_json(json::parse(text), p);
    EXPECT_EQ(json(p), defaults) << text;
  }
  PrompterParams p;
  prompter::from_json(json::parse(R"({"size": "90", "speed": true, "countdown": 2.7, "bold": 0,
                                        "margin": false, "font": 5, "pos": 12.34567})"),
                      p);
  // Text is not converted, so "90" leaves the default 72, while true counts as 1 and 2.7 is cut to
  // 2. The number 0 does not switch bold off.
  EXPECT_EQ(p.size, 72);
  EXPECT_EQ(p.speed, 1);
  EXPECT_EQ(p.countdown, 2);
  EXPECT_TRUE(p.bold);
  EXPECT_EQ(p.margin, 0);
  EXPECT_EQ(p.font, "Arial");
  EXPECT_EQ(json(p)["pos"], 12.346);  // three decimals
}

class PrompterEditTest : public test::ScoreTest {};

TEST_F(PrompterEditTest, EditsKeepOtherKeysAndAThrowWritesNothing) {
  addTyped("tp", "Teleprompter", json{{"size", 50}, {"other", "kept"}});
  // Cleared first, so that the flag found set below can only come from the edit.
  Store::get().production.unsaved = false;
  prompter::editPrompter(
      "tp", [](PrompterParams& p) { p.size = 96; }, true);
  json stored = Store::get().input("tp")->source.params.value();
  // The input began with two keys. The edit writes the full record of 25 and keeps the foreign
  // "other", which makes 26.
  EXPECT_EQ(stored.size(), 26u);
  EXPECT_EQ(stored["other"], "kept");
  EXPECT_EQ(stored["size"], 96.0);
  EXPECT_TRUE(Store::get().production.unsaved);

  const std::string before = stored.dump();
  EXPECT_THROW(prompter::editPrompter(
                   "tp", [](PrompterParams&) { throw ApiError("Invalid value: x"); }, true),
               ApiError);
  EXPECT_EQ(Store::get().input("tp")->source.params->dump(), before);
  // An unknown key is no error, and the edit must not land on another input.
  prompter::editPrompter(
      "nothing", [](PrompterParams& p) { p.size = 1; }, false);
  EXPECT_EQ(Store::get().input("tp")->source.params->dump(), before);
}

TEST_F(PrompterEditTest, NewTeleprompterInputsGetTheSampleScript) {
  Store::get().production.unsaved = false;
  addTyped("tp", "Teleprompter", nullptr);
  Store::get().touch();
  test::processPending();
  const PrompterParams p = prompter::prompterParams("tp");
  EXPECT_EQ(QString::fromStdString(p.text), prompter::defaultScript());
  EXPECT_EQ(p.size, 72);
  // Filling in the sample is not a change by the user, so the production stays saved.
  EXPECT_FALSE(Store::get().production.unsaved);
}

TEST(PrompterScript, TheSampleScript) {
  const QString script = prompter::defaultScript();
  // This counts UTF-8 bytes; QString::size() would count UTF-16 units.
  EXPECT_EQ(script.toUtf8().size(), 543);
  const QStringList lines = script.split('\n');
  ASSERT_EQ(lines.size(), 11);
  EXPECT_EQ(lines[0], "# Welcome");
  EXPECT_EQ(lines[3], "# Headlines");
  EXPECT_EQ(lines[6], "# Speed");
  EXPECT_EQ(lines[9], "# Close");
  EXPECT_EQ(lines[10], "Thank you for watching. Good night.");
  EXPECT_FALSE(script.endsWith('\n'));
}

// The file is closed, and its buffer flushed, when f goes out of scope, so the returned path can
// be read at once.
QString writeScript(const QTemporaryDir& dir, const char* name, const QByteArray& bytes) {
  const QString path = dir.filePath(name);
  QFile f(path);
  f.open(QIODevice::WriteOnly);
  f.write(bytes);
  return path;
}

TEST(PrompterScript, LoadingFiles) {
  QTemporaryDir dir;
  QString text = "old", error;
  // The limit is 8 x 1024 x 1024 = 8388608 bytes and is itself allowed; one byte more is refused.
  const QString exact = writeScript(dir, "exact.txt", QByteArray(8388608, 'a'));
  EXPECT_TRUE(prompter::loadScript(exact, &text, &error));
  EXPECT_EQ(text.size(), 8388608);
  text = "old";
  const QString over = writeScript(dir, "over.txt", QByteArray(8388609, 'a'));
  EXPECT_FALSE(prompter::loadScript(over, &text, &error));
  EXPECT_EQ(error, "The file is too large for a script");
  EXPECT_EQ(text, "old");

  // Opening a FIFO for reading normally blocks until a writer comes, and /dev/zero never ends. The
  // loader has to turn both away without waiting or reading on.
  const QString fifo = dir.filePath("fifo.txt");
  ASSERT_EQ(mkfifo(fifo.toLocal8Bit().constData(), 0600), 0);
  for (const QString& bad : {dir.filePath("missing.txt"), QString("/dev/zero"), fifo, dir.path()}) {
    EXPECT_FALSE(prompter::loadScript(bad, &text, &error)) << bad.toStdString();
    EXPECT_EQ(error, "Unable to open " + bad);
    EXPECT_EQ(text, "old");
  }
  EXPECT_FALSE(prompter::loadScript(dir.filePath("missing.txt"), &text, nullptr));

  // The byte order mark goes, and CRLF and a lone CR both become a newline. The asterisks stay,
  // because a .txt file is not reduced.
  const QString crlf = writeScript(dir, "bom.txt", "\xEF\xBB\xBFone\r\ntwo\rthree **bold**\n");
  ASSERT_TRUE(prompter::loadScript(crlf, &text, &error));
  EXPECT_EQ(text, "one\ntwo\nthree **bold**\n");
  const QString md = writeScript(dir, "notes.MD", "# Title\n**strong** and *soft*\n");
  ASSERT_TRUE(prompter::loadScript(md, &text, &error));
  EXPECT_EQ(text, "# Title\nstrong and soft\n");
}

TEST(PrompterScript, MarkdownReduction) {
  struct Case {
    const char* markdown;
    const char* plain;
  };
  // Neighbouring rules meet here: three asterisks alone are a rule and vanish, an asterisk before
  // a space is a bullet that keeps its indent, and underscores inside a word are no emphasis.
  const Case cases[] = {
      {"---", ""},
      {"  ***  ", ""},
      {"> quoted words", "quoted words"},
      {"  * item", "  \u2022 item"},
      {"- item", "\u2022 item"},
      {"see [the site](https://example.org) now", "see the site now"},
      {"![logo](a.png) here", "logo here"},
      {"snake_case_word stays", "snake_case_word stays"},
      {"**strong** and __strong__ and *soft* and _soft_", "strong and strong and soft and soft"},
      {"run `make` now", "run make now"},
      {"## Deeper heading", "## Deeper heading"},
      {"1. first", "1. first"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(prompter::plainFromMarkdown(QString::fromUtf8(c.markdown)),
              QString::fromUtf8(c.plain))
        << c.markdown;
  // The fence lines are dropped and the text between them is left as it is. A fence that is not
  // closed runs to the end.
  EXPECT_EQ(prompter::plainFromMarkdown("a\n```\n*x* `y`\n```\nb"), "a\n*x* `y`\nb");
  EXPECT_EQ(prompter::plainFromMarkdown("```\n*kept*\nstill"), "*kept*\nstill");
}

}  // namespace
}  // namespace brv
