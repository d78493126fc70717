// The script prelude in a JavaScript engine: conversions, formatting,
// strings, collections, VB functions and the XML documents over a run's
// script API object.
#include <gtest/gtest.h>

#include <QFile>
#include <QJSEngine>

#include "control/scripts/script_api.h"

namespace brv {
namespace {

// Loads the prelude from the application's resources into a fresh QJSEngine and evaluates small
// script expressions, comparing their text or error message. The prelude reaches C++ through the
// global __api, a ScriptApi over an otherwise bare run, so the XML tests cover both sides
// together. The last two tests call ScriptApi directly for its document handles and its parameter
// text.
QString preludeText() {
  QFile file(":/scripts/prelude.js");
  EXPECT_TRUE(file.open(QIODevice::ReadOnly));
  return QString::fromUtf8(file.readAll());
}

class Prelude : public ::testing::Test {
 protected:
  void SetUp() override {
    run->name = "test";
    api = std::make_unique<ScriptApi>(run, &engine);
    engine.globalObject().setProperty("__api", engine.newQObject(api.get()));
    // The unique_ptr owns the object, so the engine's garbage collector must not delete it.
    QJSEngine::setObjectOwnership(api.get(), QJSEngine::CppOwnership);
    const QJSValue r = engine.evaluate(preludeText(), "prelude", 1);
    ASSERT_FALSE(r.isError()) << r.toString().toStdString();
  }
  // The expression's value as text, or "error: <message>".
  std::string eval(const char* js) {
    // Every call evaluates in the same global scope, so a variable declared in one expression can
    // be used in later ones.
    const QJSValue r = engine.evaluate(QString::fromUtf8(js));
    if (r.isError()) return "error: " + r.property("message").toString().toStdString();
    return r.toString().toStdString();
  }

  std::shared_ptr<Scripting::Run> run = std::make_shared<Scripting::Run>();
  QJSEngine engine;
  // Declared after the engine, so it is destroyed before it.
  std::unique_ptr<ScriptApi> api;
};

TEST_F(Prelude, RuntimeTable) {
  // The order matters, since later rows use d and l from earlier ones. Halves round to the even
  // neighbour: 2.5 gives 2, 3.5 gives 4, and 1.25 to one place gives 1.2. True converts to -1, as
  // in VB. A failed TryParse still writes 0 over the old value, and __idiv cuts towards zero, so
  // -7 by 2 is -3. Mid and InStr count from 1.
  const std::pair<const char*, const char*> cases[] = {
      {"__cat('a', null, true, 2)", "aTrue2"},
      {"CStr(false)", "False"},
      {"CInt('2,5')", "2"},
      {"CInt(3.5)", "4"},
      {"CInt(true)", "-1"},
      {"CInt('abc')", "error: Conversion from string \"abc\" to a number is not valid"},
      {"var v; [Integer.TryParse('12 ', function (x) { v = x; }), v].join()", "true,12"},
      {"var w = 5; [Byte.TryParse(300, function (x) { w = x; }), w].join()", "false,0"},
      {"Double.Parse('1,5')", "1.5"},
      {"__range(1.5, 3)", "error: Index was outside the bounds of the array: 1.5"},
      {"__range(3, 3)", "error: Index was outside the bounds of the array: 3"},
      {"var d = new Dictionary(StringComparison.OrdinalIgnoreCase); d.Add('abc', 1);"
       "[d.ContainsKey('ABC'), d('ABC'), d.Keys(0)].join()", "true,1,abc"},
      {"d.Add('ABC', 2)", "error: An item with the same key has already been added: ABC"},
      {"__fmt(1234.5, 'N1')", "1,234.5"},
      {"__fmt(5, '0.00')", "5.00"},
      {"__fmt(0.5, '0.##')", "0.5"},
      {"__fmt(255, 'x4')", "00ff"},
      {"__fmt(-0.001, '0.0')", "0.0"},
      {"String.Format('{0,5}|{1,-3}|{{x}}', 'ab', 7)", "   ab|7  |{x}"},
      {"'a,b,,c'.Split(',', StringSplitOptions.RemoveEmptyEntries).length", "3"},
      {"'abc'.Substring(2, 2)", "error: Substring: index and length must refer to a location within the string"},
      {"[Math.Round(2.5), Math.Round(3.5), Math.Round(1.25, 1)].join()", "2,4,1.2"},
      {"var r = new Random(), ok = true; for (var i = 0; i < 200; i++) { var n = r.Next(5);"
       " ok = ok && n >= 0 && n <= 4 && n === Math.floor(n); } ok", "true"},
      {"'Hello'.StartsWith('hE', StringComparison.OrdinalIgnoreCase)", "true"},
      {"[Mid('abcdef', 2, 3), InStr('abc', 'c'), InStr(2, 'abab', 'a'), Right('abc', 5)].join()", "bcd,3,3,abc"},
      {"'[' + Trim('  \\tx  ') + ']'", "[\tx]"},
      {"[Split('a b').length, Join(['a', 'b'])].join()", "2,a b"},
      {"__idiv(7, 2)", "3"},
      {"__idiv(-7, 2)", "-3"},
      {"__idiv(1, 0)", "error: Attempted to divide by zero."},
      {"var l = new List([3, 1, 2]); l.Sort(); l.Add(9); [l.Count, l(0), l.Item(3)].join()", "4,1,9"},
      {"l(4)", "error: Index was outside the bounds of the array: 4"},
      {"var s = new StringBuilder('a'); s.Append(1).AppendFormat('{0}-{1}', 'x', true); s.ToString()", "a1x-True"},
      {"Object.keys('abc'.split('')).length + ',' + JSON.stringify({a: 1})", "3,{\"a\":1}"},
      {"(12).ToString('D4') + (3).ToString()", "00123"},
      {"__dateFmt(new Date(2024, 0, 5, 14, 7, 9), 'yyyy-MM-dd hh:mm:ss tt')", "2024-01-05 02:07:09 PM"},
  };
  for (const auto& [js, expected] : cases) EXPECT_EQ(eval(js), expected) << js;
}

TEST_F(Prelude, XmlDocumentsSurviveTheRunsDocumentLimit) {
  // The loop parses 30 more documents, beyond the 24 the API keeps, yet first must still answer
  // queries afterwards. Selecting the same element again must also give the same object, so that
  // scripts can compare nodes with ===.
  EXPECT_EQ(eval("var first = new XmlDocument();"
                 "first.LoadXml('<root><input n=\"1\" k=\"a\"><input n=\"2\"/></input><x/></root>');"
                 "var node = first.SelectSingleNode('//input[@n=\"2\"]');"
                 "for (var i = 0; i < 30; i++) new XmlDocument().LoadXml('<d>' + i + '</d>');"
                 "[first.GetElementsByTagName('input').Count, node === first.SelectSingleNode('//input[@n=\"2\"]'),"
                 " node.ParentNode.GetAttribute('k'), first.DocumentElement.Name,"
                 " first.DocumentElement.FirstChild.SelectNodes('.//input').Count].join()"),
            "2,true,a,root,1");
  EXPECT_EQ(eval("first.DocumentElement.FirstChild.Attributes.Item(5)"),
            "error: Index was outside the bounds of the array: 5");
  // A position outside the list is an error, but a name that is not there just gives null.
  EXPECT_EQ(eval("first.DocumentElement.FirstChild.Attributes.Item('none')"), "null");
  EXPECT_EQ(eval("new XmlDocument().LoadXml('<a>')"),
            "error: XmlDocument.LoadXml: the text is not well-formed XML");
}

TEST_F(Prelude, TheApiKeepsTwentyFourDocumentsAndNeverReusesAHandle) {
  for (int i = 1; i <= 24; ++i) ASSERT_EQ(api->xmlParse("<a/>"), i);
  EXPECT_TRUE(api->xmlInfo(1, 0).isValid());
  EXPECT_EQ(api->xmlParse("<a/>"), 25);
  // The 25th document pushed out handle 1, although xmlInfo had just used it: the oldest document
  // goes, not the one unused for longest.
  EXPECT_FALSE(api->xmlSelect(1, 0, "//a").isValid());
  EXPECT_TRUE(api->xmlSelect(2, 0, "//a").isValid());
  // Too deep or too big: no handle is used.
  std::string deep;
  // Builds 1001 nested elements, which is deeper than xmlParse accepts. It answers 0, a value that
  // is no handle, since handles start at 1.
  for (int i = 0; i < 1001; ++i) deep += "<a>";
  for (int i = 0; i < 1001; ++i) deep += "</a>";
  EXPECT_EQ(api->xmlParse(QString::fromStdString(deep)), 0);
  // 65 << 20 is 65 Mi characters of text, too much for one document.
  EXPECT_EQ(api->xmlParse(QString(65 << 20, 'x').prepend("<a>").append("</a>")), 0);
  // Handles carry on at 26: the two refused documents took no number, and the freed 1 is not given
  // out again.
  EXPECT_EQ(api->xmlParse("<b/>"), 26);
}

TEST(ScriptApiParameters, NumbersAndEmptyValues) {
  // A script number arrives as a double, and a whole one must read 1000 without a decimal part.
  EXPECT_EQ(ScriptApi::parameterText(QVariant(1000.0)), "1000");
  EXPECT_EQ(ScriptApi::parameterText(QVariant(50.5)), "50.5");
  EXPECT_EQ(ScriptApi::parameterText(QVariant()), "");
  // A null pointer value is a valid QVariant, unlike the empty one above, yet it must give empty
  // text as well.
  EXPECT_EQ(ScriptApi::parameterText(QVariant::fromValue(nullptr)), "");
  EXPECT_EQ(ScriptApi::parameterText(QVariant(true)), "true");
}

}  // namespace
}  // namespace brv
