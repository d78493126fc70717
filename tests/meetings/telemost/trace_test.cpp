/*
 * Passes JSON messages through maskedText and compares parsed values, so key order and spacing do
 * not matter.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "meetings/telemost/trace.h"

namespace brv::telemost {
namespace {

// Both spellings of the secret are masked wherever they sit; nothing else is.
TEST(TelemostTrace, SecretsAreMaskedAtAnyDepth) {
  // The rows put the secret at the top, inside an array, and as a whole object that becomes a
  // single mask; credentialz shows that a key must match in full.
  const struct {
    const char* message;
    const char* masked;
  } cases[] = {
      {R"({"credentials":"s3cret"})", R"({"credentials":"***"})"},
      {R"({"credential":"s3cret"})", R"({"credential":"***"})"},
      {R"({"a":{"iceServers":[{"urls":"turn:x","username":"u","credential":"pw"}]}})",
       R"({"a":{"iceServers":[{"credential":"***","urls":"turn:x","username":"u"}]}})"},
      {R"({"credentials":{"token":"t"}})", R"({"credentials":"***"})"},
      {R"({"credentialz":"kept","uid":"p1"})", R"({"credentialz":"kept","uid":"p1"})"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(nlohmann::json::parse(maskedText(nlohmann::json::parse(c.message))),
              nlohmann::json::parse(c.masked))
        << c.message;
}

}  // namespace
}  // namespace brv::telemost
