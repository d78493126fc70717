/*
 * Checks how a request's query text becomes a FunctionCall: parameter names are put into one
 * spelling, percent codes are decoded, and parseQuery applies both to a call that may already
 * carry a function name. A separate test sorts address texts into LAN, loopback and neither.
 */
#include <gtest/gtest.h>

#include "net/addresses.h"
#include "net/request_params.h"

using namespace brv;
using namespace brv::net;

TEST(RequestParams, CanonicalNames) {
  // Names with a known spelling get it back whatever case they come in; other names only have
  // their first letter raised, so "fOO" becomes "FOO" and "1abc" stays as it is.
  const std::pair<const char*, const char*> cases[] = {
      {"VALUE", "Value"},
      {"selectedIndex", "SelectedIndex"},
      {"xmltext", "XMLTEXT"},
      {"XPATH", "XPath"},
      {"input", "Input"},
      {"INPUT", "Input"},
      {"function", "Function"},
      {"selectedname", "SelectedName"},
      {"mix", "Mix"},
      {"Channel", "Channel"},
      {"layer", "Layer"},
      {"duration", "Duration"},
      {"foo", "Foo"},
      {"fOO", "FOO"},
      {"", ""},
      {"1abc", "1abc"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(canonicalParam(in), out) << in;
}

TEST(RequestParams, UrlDecode) {
  // A percent sign without two hex digits after it stays as text. The "%00" case needs
  // std::string(1, '\0'), since a "\0" literal would convert to an empty string.
  const std::pair<std::string, std::string> cases[] = {
      {"a+b%20c", "a b c"},   {"%41%62", "Ab"}, {"abc%4", "abc%4"},
      {"%zz1", "%zz1"},       {"100%", "100%"}, {"%2B", "+"},
      {"%2b%2F", "+/"},       {"%", "%"},       {"%00", std::string(1, '\0')},
      {"%C3%A9", "\xC3\xA9"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(urlDecode(in), out) << in;
}

TEST(RequestParams, ParseQuery) {
  struct Case {
    const char* query;
    FunctionCall expected;
  } cases[] = {
      {"Input=1&&Value=hello+world",
       [] {
         FunctionCall c;
         c["Input"] = "1";
         c["Value"] = "hello world";
         return c;
       }()},
      {"=5", {}},
      {"Mix",
       [] {
         FunctionCall c;
         c["Mix"] = "";
         return c;
       }()},
      {"a%26b=c%26d",
       [] {
         // The text is split at & and = before it is decoded, so an encoded %26 stays inside the
         // name or value.
         FunctionCall c;
         c["A&b"] = "c&d";
         return c;
       }()},
      {"input=1&INPUT=2",
       [] {
         // Both spellings become "Input", and the later value wins.
         FunctionCall c;
         c["Input"] = "2";
         return c;
       }()},
      {"", {}},
      {"&&&", {}},
      {"value=a=b",
       [] {
         // Only the first = separates the name from the value.
         FunctionCall c;
         c["Value"] = "a=b";
         return c;
       }()},
  };
  for (const Case& c : cases) {
    FunctionCall call;
    parseQuery(c.query, call);
    EXPECT_EQ(call, c.expected) << c.query;
  }
}

TEST(RequestParams, QueryFunctionReplacesTheCallersName) {
  FunctionCall call("Cut");
  parseQuery("function=Fade&duration=300", call);
  EXPECT_EQ(call.function(), "Fade");
  EXPECT_EQ(call.get("Duration"), "300");
}

TEST(Addresses, LanAndLoopback) {
  const char* lan[] = {"192.168.1.20",    "10.1.2.3",  "172.31.0.1", "172.16.0.0",
                       "169.254.3.4",     "127.0.0.1", "::1",        "fe80::1",
                       "fd12::5",         "fc00::1",   "febf::1",    "::ffff:192.168.0.7",
                       "::ffff:127.0.0.1"};
  for (const char* a : lan) EXPECT_TRUE(isLanAddress(a)) << a;
  const char* notLan[] = {"172.32.0.1",     "172.15.255.255", "8.8.8.8",        "2001:db8::1",
                          "::ffff:8.8.8.8", "fec0::1",        "0.0.0.0",        "::",
                          "224.0.0.1",      "ff02::1",        "not an address", ""};
  for (const char* a : notLan) EXPECT_FALSE(isLanAddress(a)) << a;

  const char* loopback[] = {"127.1.2.3", "127.0.0.1", "::1", "::ffff:127.0.0.1"};
  for (const char* a : loopback) EXPECT_TRUE(isLoopbackAddress(a)) << a;
  // "localhost" is a name, not an address, and is not resolved here.
  const char* notLoopback[] = {"192.168.1.1", "::2", "", "localhost"};
  for (const char* a : notLoopback) EXPECT_FALSE(isLoopbackAddress(a)) << a;
}
