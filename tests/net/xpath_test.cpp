/*
 * Checks the XPath evaluator in three layers: selection on a parsed document, the lookup that
 * takes XML and a query and gives one optional string, and the pool of threads that runs queries
 * for peers. Selection throws on a bad or too costly query, and the lookup turns the same failures
 * into an empty optional. Small documents with known node ids pin results and messages, and large
 * generated ones pin the limits on nesting and work. The pool test uses sleeping and waiting jobs
 * instead of real queries.
 */
#include <gtest/gtest.h>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "net/xml_doc.h"
#include "net/xml_state.h"
#include "net/xpath.h"
#include "net/xpath_pool.h"
#include "state_fixture.h"

using namespace brv;
using namespace brv::net;

namespace {

// Node 0 is the document itself. Only elements have ids of their own in results; attributes and
// texts come back as -1 with their value.
const char* kDoc = "<r><a id='1' k='x'>t1<x/>t2</a><a id='2'/></r>";

using Sel = XmlDoc::Selection;

// Runs the query from the document node and gives the message of its failure. Only
// std::runtime_error is caught, so an exception of another kind fails the test by itself.
std::string errorOf(const XmlDoc& doc, const std::string& query) {
  try {
    doc.select(0, query);
  } catch (const std::runtime_error& e) {
    return e.what();
  }
  return "(no error)";
}

}  // namespace

// Ids: r 1, a 2, x 3, the second a 4.
TEST(XPath, SelectsNodesAndTexts) {
  const auto doc = XmlDoc::parse(kDoc);
  // An ASSERT, not an EXPECT, because the pointer is dereferenced below.
  ASSERT_NE(doc, nullptr);
  struct Case {
    const char* query;
    Sel result;
  } cases[] = {
      {"/", {{0, ""}}},
      {".", {{0, ""}}},
      {"r", {{1, ""}}},
      {"/r/a", {{2, ""}, {4, ""}}},
      {"//a/@id", {{-1, "1"}, {-1, "2"}}},
      {"//@*", {{-1, "1"}, {-1, "x"}, {-1, "2"}}},
      {"r/a/text()", {{-1, "t1"}, {-1, "t2"}}},
      {"r/a/node()", {{-1, "t1"}, {3, ""}, {-1, "t2"}}},
      {"r/a[1]", {{2, ""}}},
      {"r/a[position()=1]", {{2, ""}}},
      {"r/a[last()]", {{4, ""}}},
      {"r/a[0]", {}},
      {"r/a[1.5]", {}},
      {"r/a[@k]", {{2, ""}}},
      {"r/a[not(@k)]", {{4, ""}}},
      {"r/a[@id > 1]", {{4, ""}}},
      {"r/a[@id = '2']", {{4, ""}}},
      {"r/a[x]", {{2, ""}}},
      {"r/a[. = 't1t2']", {{2, ""}}},
      {"r/a[contains(., 't2')]", {{2, ""}}},
      {"r/a[string-length(@k) = 1]", {{2, ""}}},
      {"r/a/@id[. = '2']", {{-1, "2"}}},
      {"r/a/@id/..", {}},
      {"//x/..", {{2, ""}}},
      {"//a/..", {{1, ""}}},
      {"r/a[true() = 'yes']", {{2, ""}, {4, ""}}},
      {"r/a[true() > false()]", {}},
      {"r/a[number(true()) = 1]", {}},
      {"r/a[count(@*) = 2]", {{2, ""}}},
      {"r/a[normalize-space('  p   q ') = 'p q']", {{2, ""}, {4, ""}}},
      {" \t\nr/a[2]\n", {{4, ""}}},
      {"child::r/attribute::*", {}},
      {"r/child::a/attribute::k", {{-1, "x"}}},
      {"r/*[@id='1' and @k='x' or @id='2']", {{2, ""}, {4, ""}}},
      {"r/a[starts-with(@k, '')][@id != 2]", {{2, ""}}},
      {"r/a[@id >= 2 and @id <= 2]", {{4, ""}}},
      {"r/a[@missing != 'z']", {}},
      {"r/a[(@id = 1)]", {{2, ""}}},
      {"r/a[/r/a/@k = 'x']", {{2, ""}, {4, ""}}},
      {"r/a[@id = 1e0]", {{2, ""}}},
      {"r/a[@id = -2.5 or @id < -1]", {}},
      {"//nothing[foo()]", {}},
      {"", {}},
      {"  ", {}},
  };
  // Several rows pin this evaluator's own rules. An attribute has no parent, so `@id/..` is empty;
  // booleans neither order nor turn into numbers, so `true() > false()` selects nothing. A
  // comparison with a missing attribute is false even for `!=`. A predicate runs only when there
  // is a candidate, so `//nothing[foo()]` raises no error.
  for (const Case& c : cases) {
    EXPECT_EQ(doc->select(0, c.query), c.result) << c.query;
  }
}

TEST(XPath, ResultsFollowTheOrderOfProduction) {
  const auto doc = XmlDoc::parse("<r><a><x/><b><x/></b><x/></a></r>");
  ASSERT_NE(doc, nullptr);
  // `//x` takes the x children of one parent after another: a gives 3 and 6, then b gives 5.
  // Sorting into document order would give 3, 5, 6.
  EXPECT_EQ(doc->select(0, "//x"), (Sel{{3, ""}, {6, ""}, {5, ""}}));
  EXPECT_EQ(doc->select(4, "x"), (Sel{{5, ""}}));   // relative to b
  EXPECT_EQ(doc->select(4, "/r"), (Sel{{1, ""}}));  // absolute from anywhere
}

TEST(XPath, ErrorsCarryTheirMessages) {
  const auto doc = XmlDoc::parse(kDoc);
  ASSERT_NE(doc, nullptr);
  struct Case {
    const char* query;
    const char* message;
  } cases[] = {
      {"r/", "XPath: name expected"},
      {"//", "XPath: name expected"},
      {"r/a[", "XPath: unbalanced ["},
      {"r/a[']'", "XPath: unbalanced ["},
      {"r/a[1 2]", "XPath: expected ]"},
      {"r/a[@id = 1 = 1]", "XPath: expected ]"},
      {"r/a[foo()]", "XPath: unknown function foo"},
      {"r/foo()", "XPath: unexpected function foo"},
      {"count(//x)", "XPath: expected )"},
      {"count()", "XPath: unexpected function count"},
      {"r/a[(1]", "XPath: expected )"},
      {"r/a[contains(., 'x' 'y')]", "XPath: expected )"},
      {"r/a[@id =]", "XPath: name expected"},
      {"r/a[@id = ", "XPath: unbalanced ["},
      {"r/a['open]", "XPath: unbalanced ["},
      {"r | r", "XPath syntax error"},
      {"r]", "XPath syntax error"},
  };
  // The closing bracket is looked for before the predicate is parsed, so `r/a[@id = ` reports the
  // bracket and `r/a[@id =]` the missing name. A bracket in quotes does not count. Text left after
  // a complete path is the plain syntax error.
  for (const Case& c : cases) EXPECT_EQ(errorOf(*doc, c.query), c.message) << c.query;
}

TEST(XPath, OrEvaluatesBothSides) {
  const auto doc = XmlDoc::parse(kDoc);
  ASSERT_NE(doc, nullptr);
  EXPECT_EQ(doc->select(0, "r/a[']' = ']']"), (Sel{{2, ""}, {4, ""}})) << "brackets in quotes";
  // `@id` already holds for both elements, so an `or` that stopped at the first true side would
  // return them and never meet `foo`.
  EXPECT_EQ(errorOf(*doc, "r/a[@id or foo()]"), "XPath: unknown function foo")
      << "both sides of or are evaluated";
}

TEST(XPath, DeepNestingFailsInsteadOfExhaustingTheStack) {
  const auto doc = XmlDoc::parse(kDoc);
  ASSERT_NE(doc, nullptr);
  // The parentheses balance, so nothing but the limit on depth can reject this query; the four
  // levels further down must still work.
  const std::string deep = "r/a[" + std::string(100000, '(') + "1" + std::string(100000, ')') + "]";
  EXPECT_EQ(errorOf(*doc, deep), "XPath: expression nested too deeply");
  EXPECT_FALSE(xmlText(kDoc, deep).has_value());
  EXPECT_EQ(doc->select(0, "r/a[((((1))))]"), (Sel{{2, ""}}));
}

TEST(XPath, CostlyQueriesFailInsteadOfHoldingTheCaller) {
  // 3,001 elements: queries that revisit the whole document for every
  // element of it would run for hours.
  std::string xml = "<r>";
  // Ids run on in document order: r is 1, the first a is 2, its b 3 and its c 4.
  for (int i = 0; i < 1000; ++i) xml += "<a><b/><c>t</c></a>";
  xml += "</r>";
  const auto doc = XmlDoc::parse(xml);
  ASSERT_NE(doc, nullptr);
  // Nested absolute paths, and a comparison of two large sets.
  EXPECT_EQ(errorOf(*doc, "//*[//*[//*]]"), "XPath: query too costly");
  EXPECT_EQ(errorOf(*doc, "r/a[//* = //b]"), "XPath: query too costly");
  EXPECT_FALSE(xmlText(xml, "//*[//*[//*]]").has_value());
  // Ordinary queries over the same document stay well inside the bound.
  EXPECT_EQ(doc->select(0, "//a[c = 't']").size(), 1000u);
  // The 1,000 a elements and r itself, since each of them has a c below it.
  EXPECT_EQ(doc->select(0, "//*[.//c]").size(), 1001u);
  // The first predicate leaves one candidate, so the search of the whole document in the second
  // runs once and not 1,000 times.
  EXPECT_EQ(doc->select(0, "r/a[1][//c = 't']"), (Sel{{2, ""}}));

  // A long predicate is read again for every candidate.
  std::string longPredicate = "//node()[1=0";
  // Adds 700,000 characters. Read for each of the document's 4,001 elements and texts, that is
  // about 2.8 billion, though each single term is trivial.
  for (int i = 0; i < 100000; ++i) longPredicate += " or 1=0";
  longPredicate += "]";
  EXPECT_EQ(errorOf(*doc, longPredicate), "XPath: query too costly");
  EXPECT_FALSE(xmlText(xml, longPredicate).has_value());
}

TEST(XPath, CopiesOfLargeTextsCountAsWork) {
  // The same elements and one text of 256 KiB: the string value of the
  // document node, taken once per candidate, would copy gigabytes.
  std::string xml = "<r><d>" + std::string(256 * 1024, 'x') + "</d>";
  for (int i = 0; i < 1000; ++i) xml += "<a><b/><c>t</c></a>";
  xml += "</r>";
  const auto doc = XmlDoc::parse(xml);
  ASSERT_NE(doc, nullptr);
  // The large text is reached in three ways: by comparing the document node, by passing it to a
  // function, and by selecting the text itself. Each has to be charged for its size.
  for (const char* query : {"//*[/ = '']", "//*[string-length(/) = 0]", "//*[/r/d/text() = '']"})
    EXPECT_EQ(errorOf(*doc, query), "XPath: query too costly") << query;
  // A large text is no error in itself: here it is measured for a single candidate.
  EXPECT_EQ(doc->select(0, "r/d[string-length() > 1000]"), (Sel{{2, ""}}));
  EXPECT_EQ(doc->select(0, "//a[c = 't']").size(), 1000u);
}

TEST(XmlText, GivesTheFirstStringValue) {
  struct Case {
    const char* xml;
    const char* query;
    // An empty optional means no match, a bad or blank query, or XML that does not parse. An
    // element without text, such as `r/a[2]`, gives an empty string instead.
    std::optional<std::string> value;
  } cases[] = {
      {kDoc, "r/a", "t1t2"},         {kDoc, "r/a/@k", "x"},        {kDoc, "r/a[2]", ""},
      {kDoc, "r/b", std::nullopt},   {kDoc, "r/a[", std::nullopt}, {kDoc, "   ", std::nullopt},
      {"<r><a>", "r", std::nullopt}, {kDoc, "/", "t1t2"},
  };
  for (const Case& c : cases) EXPECT_EQ(xmlText(c.xml, c.query), c.value) << c.query;
}

TEST(XmlText, ReadsValuesOfTheStateDocument) {
  // Reads back what the state writer wrote, so escaped text must return in its plain form, as in
  // the title with `&` and quotes.
  const std::string xml =
      stateToXml(test::fixtureProduction(), test::fixtureSettings(), {test::kFixtureNowMs, "t"});
  struct Case {
    const char* query;
    std::optional<std::string> value;
  } cases[] = {
      {"zaro/version", "29.0.0.49"},
      {"zaro/inputs/input[@number='2']/@title", "Lower third"},
      {"zaro/inputs/input[@number=2]/@title", "Lower third"},
      {"zaro/inputs/input[2]", "Lower thirdHello <World>Ann/img/a.png#FF0000"},
      {"zaro/inputs/input[1]/@title", "News & \"Weather\" 'today' !"},
      {"zaro/inputs/input[@key='k2']/text[@name='Headline.Text']", "Hello <World>"},
      {"zaro/overlays/overlay[@number=1]", "2"},
      {"zaro/active", "1"},
      {"zaro/audio/BusA/@name", "Stage & Hall"},
      {"count(zaro)", std::nullopt},
      {"zaro/inputs/input[@number=99]", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(xmlText(xml, c.query), c.value) << c.query;
}

// Peers whose queries are costly take the shared query threads; a peer of
// cheap queries still gets its answer while they are all busy.
TEST(XPathPool, CheapQueriesDoNotWaitBehindCostlyOnes) {
  // What the queries and the test share, held by each query as well: the
  // pool's threads outlive the test, and never reach into its stack.
  struct Shared {
    // Guards all the fields below; `changed` is notified after each change to one of them.
    std::mutex mutex;
    std::condition_variable changed;
    bool release = false;
    bool cheapDone = false;
    // Counts the first round, in which the peers earn their cost; `heldDone` counts the second, in
    // which they block.
    int costlyDone = 0;
    int heldDone = 0;
  };
  const auto shared = std::make_shared<Shared>();
  // Each costly peer first shows what its queries cost.
  const int costlyPeers = brv::net::kXPathThreads + 1;
  for (int i = 0; i < costlyPeers; ++i)
    brv::net::runQuery("costly " + std::to_string(i), [shared] {
      // Twice the threshold, so that each of these queries is measured as costly.
      std::this_thread::sleep_for(brv::net::kCostlyQuery * 2);
      std::lock_guard<std::mutex> lock(shared->mutex);
      ++shared->costlyDone;
      shared->changed.notify_all();
    });
  {
    std::unique_lock<std::mutex> lock(shared->mutex);
    shared->changed.wait(lock, [&] { return shared->costlyDone == costlyPeers; });
  }
  // Now they hold every shared thread until released.
  for (int i = 0; i < costlyPeers; ++i)
    brv::net::runQuery("costly " + std::to_string(i), [shared] {
      std::unique_lock<std::mutex> lock(shared->mutex);
      // Waiting lets go of the mutex, so the other held queries and the cheap one can still take
      // it.
      shared->changed.wait(lock, [&] { return shared->release; });
      ++shared->heldDone;
      shared->changed.notify_all();
    });
  brv::net::runQuery("cheap", [shared] {
    std::lock_guard<std::mutex> lock(shared->mutex);
    shared->cheapDone = true;
    shared->changed.notify_all();
  });
  std::unique_lock<std::mutex> lock(shared->mutex);
  // The time limit turns a blocked pool into a failed check instead of a test that hangs.
  const bool answered =
      shared->changed.wait_for(lock, std::chrono::seconds(30), [&] { return shared->cheapDone; });
  EXPECT_TRUE(answered) << "the cheap query waited behind the costly ones";
  // Has to be reached even when the cheap query got no answer, which is why the check above is an
  // EXPECT: otherwise the held queries would keep the pool's threads for good.
  shared->release = true;
  shared->changed.notify_all();
  // Every one has run before the next test, which the pool's threads serve.
  shared->changed.wait(lock, [&] { return shared->cheapDone && shared->heldDone == costlyPeers; });
}
