#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "state/call_origin.h"
#include "state/production_records.h"
#include "state/settings_controls.h"

namespace brv {
namespace {

TEST(CallOrigin, NamesAndTrust) {
  for (CallOrigin origin : {CallOrigin::Local, CallOrigin::Tcp, CallOrigin::Http, CallOrigin::Osc,
                            CallOrigin::Remote}) {
    const CallOrigin back = CallOrigin::fromName(origin.name());
    EXPECT_EQ(back.surface(), origin.surface()) << origin.name();
    EXPECT_EQ(origin.label().empty(), !origin.remote()) << origin.name();
  }
  // A spelling this build does not know never makes an item local.
  for (const char* name : {"", "LOCAL", "operator", "udp"})
    EXPECT_TRUE(CallOrigin::fromName(name).remote()) << name;
  // The surface tells remote callers apart; what they may do is the same.
  EXPECT_EQ(CallOrigin::Tcp, CallOrigin::Remote);
  EXPECT_FALSE(CallOrigin::Local == CallOrigin::Http);
}

// What each record reads from a document, and writes back: documents of the
// builds before origins were kept still read as they did, and those builds
// can read the new ones ("remoteImport", the data source's option).
TEST(CallOrigin, StoredWithTheItemsBothWays) {
  struct Case {
    const char* document;
    std::string origin;
    const char* written;  // the origin written back, "" for none
  };
  const std::vector<Case> shortcuts = {
      {R"({"fn":"Cut"})", "local", ""},
      {R"({"fn":"Cut","remoteImport":false})", "local", ""},
      {R"({"fn":"Cut","remoteImport":true})", "remote", "remote"},
      {R"({"fn":"Cut","origin":"tcp"})", "tcp", "tcp"},
      {R"({"fn":"Cut","origin":"http","remoteImport":true})", "http", "http"},
      // Either mark makes it remote.
      {R"({"fn":"Cut","origin":"local","remoteImport":true})", "remote", "remote"},
      {R"({"fn":"Cut","origin":"elsewhere"})", "remote", "remote"},
      {R"({"fn":"Cut","origin":7})", "local", ""},
  };
  for (const Case& c : shortcuts) {
    SCOPED_TRACE(c.document);
    const json document = json::parse(c.document);
    Shortcut shortcut;
    from_json(document, shortcut);
    Script script;
    from_json(document, script);
    for (CallOrigin origin : {shortcut.origin, script.origin}) EXPECT_EQ(origin.name(), c.origin);
    json back;
    to_json(back, shortcut);
    EXPECT_EQ(back.value("origin", ""), c.written);
    EXPECT_EQ(back.at("remoteImport"), *c.written != '\0');
    Shortcut again;
    from_json(back, again);
    EXPECT_EQ(again.origin.name(), c.origin);
  }

  const std::vector<Case> sources = {
      {R"({"name":"S"})", "local", ""},
      {R"({"name":"S","options":{"remoteOrigin":true}})", "remote", "remote"},
      {R"({"name":"S","options":{"remoteOrigin":false}})", "local", ""},
      {R"({"name":"S","origin":"http","options":5})", "http", "http"},
  };
  for (const Case& c : sources) {
    SCOPED_TRACE(c.document);
    DataSource source;
    from_json(json::parse(c.document), source);
    EXPECT_EQ(source.origin.name(), c.origin);
    json back;
    to_json(back, source);
    EXPECT_EQ(back.value("origin", ""), c.written);
    EXPECT_EQ(back["options"].is_object() && back["options"].value("remoteOrigin", false),
              *c.written != '\0');
  }

  Activator activator;
  from_json(json::parse(R"({"origin":"osc"})"), activator);
  EXPECT_EQ(activator.origin.name(), "osc");
}

}  // namespace
}  // namespace brv
