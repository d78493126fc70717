// The teleprompter's layout: rows, kinds, sections, metrics and the cache.
#include <gtest/gtest.h>

#include <QFontMetricsF>

#include "show/prompter/prompter_layout.h"

namespace brv::prompter {
namespace {

PrompterParams script(const char* text) {
  PrompterParams p;
  p.text = text;
  return p;
}

TEST(PrompterLayout, RowsKindsAndSections) {
  PrompterParams p = script("");
  auto layout = prompterLayout(p, QSize(1920, 1080));
  ASSERT_EQ(layout->lines.size(), 3u);
  EXPECT_EQ(layout->lines[0].kind, PLine::Blank);
  EXPECT_EQ(layout->lines[0].para, 0);
  EXPECT_EQ(layout->lines[2].kind, PLine::End);
  EXPECT_EQ(layout->lines[2].text, "END");
  EXPECT_EQ(layout->lines[2].para, -1);
  EXPECT_EQ(layout->lastLine, 2);
  ASSERT_EQ(layout->paras.size(), 1u);
  EXPECT_EQ(layout->paras[0].count, 1);
  p.endMarker = false;
  EXPECT_EQ(prompterLayout(p, QSize(1920, 1080))->lastLine, 0);

  p = script("#\n###  Word  \n \t \nplain text\r\n## deeper");
  p.uppercase = true;
  layout = prompterLayout(p, QSize(1920, 1080));
  ASSERT_EQ(layout->sections.size(), 3u);
  EXPECT_EQ(layout->titles[0], "");
  EXPECT_EQ(layout->lines[0].kind, PLine::Heading);
  EXPECT_EQ(layout->titles[1], "WORD");
  EXPECT_EQ(layout->lines[2].kind, PLine::Blank);
  EXPECT_EQ(layout->lines[3].text, "PLAIN TEXT");
  EXPECT_EQ(layout->titles[2], "DEEPER");
  EXPECT_EQ(layout->sections[2], 4);
  EXPECT_EQ(layout->paras.size(), 5u);
}

TEST(PrompterLayout, MetricsAndWrapping) {
  PrompterParams p = script("x");
  p.margin = 40;
  auto layout = prompterLayout(p, QSize(100, 1080));
  EXPECT_EQ(layout->marginPx, 40);
  EXPECT_EQ(layout->textWidth, 40);
  p = script("x");
  p.size = 1;
  p.lineSpacing = 10;
  layout = prompterLayout(p, QSize(1920, 1080));
  const QFont font = prompterFont(p, false, 1);
  EXPECT_EQ(font.pixelSize(), 4);
  EXPECT_LE(layout->lineHeight, QFontMetricsF(font).height() * 4 + 0.001);
  EXPECT_EQ(layout->scale, 1);
  EXPECT_EQ(prompterLayout(script("x"), QSize(1280, 720))->scale, 720.0 / 1080);

  // A word wider than the column breaks inside the word; words wrap whole.
  p = script("Supercalifragilisticexpialidocious");
  p.margin = 40;
  layout = prompterLayout(p, QSize(640, 360));
  EXPECT_GT(layout->paras[0].count, 1);
  p = script("one two three four five six seven eight nine ten eleven twelve");
  p.margin = 30;
  layout = prompterLayout(p, QSize(1920, 1080));
  ASSERT_GT(layout->paras[0].count, 1);
  for (int i = 0; i < layout->paras[0].count; ++i) {
    const QString row = layout->lines[i].text;
    EXPECT_FALSE(row.endsWith(' ')) << row.toStdString();
    EXPECT_FALSE(row.startsWith(' ')) << row.toStdString();
  }
}

TEST(PrompterLayout, CacheKeepsTheLastSixBuilt) {
  const PrompterParams p = script("cached");
  const auto first = prompterLayout(p, QSize(1000, 500));
  EXPECT_EQ(prompterLayout(p, QSize(1000, 500)), first);
  for (int i = 1; i <= 5; ++i) prompterLayout(p, QSize(1000 + i, 500));
  EXPECT_EQ(prompterLayout(p, QSize(1000, 500)), first);  // still among the six
  prompterLayout(p, QSize(2000, 500));                      // the seventh evicts the oldest built
  EXPECT_NE(prompterLayout(p, QSize(1000, 500)), first);
  // A different script never shares a layout, even with an equal key.
  EXPECT_NE(prompterLayout(script("other"), QSize(1000, 500))->script, "cached");
}

}  // namespace
}  // namespace brv::prompter
