/*
 * Checks how answers of the account service become sentences for the player, and how the host
 * setting and URL path segments are read. A body is first decoded to an object, and that object
 * goes with the status, an optional header and a fallback sentence into the error.
 */
#include <gtest/gtest.h>

#include "save/account_errors.h"

namespace quill::client {
namespace {

TEST(AccountErrors, StatusesAndCodesBecomeSentences) {
  struct Case {
    int status;
    const char* body;
    const char* header;
    const char* message;
  };
  // Waits above a minute are rounded up to whole minutes: 90 seconds give 2, 121 give 3. The
  // header counts when the body names no wait. A service's own sentence is shown as it is, but the
  // bare "server error" is replaced.
  const Case cases[] = {
      {429, R"({"retryAfterSeconds":45})", nullptr, "Too many attempts. Try again in 45 seconds."},
      {429, R"({"retryAfterSeconds":90})", nullptr, "Too many attempts. Try again in 2 minutes."},
      {429, R"({"retryAfterSeconds":121})", nullptr, "Too many attempts. Try again in 3 minutes."},
      {429, "{}", "30", "Too many attempts. Try again in 30 seconds."},
      {429, "{}", nullptr, "Too many attempts. Please wait a while and try again."},
      {401, R"({"error":"invalid credentials"})", nullptr, "Username or password is incorrect."},
      {401, "{}", nullptr, "Login failed."},
      {403, "{}", nullptr, "Login failed. (error 403)"},
      {503, R"({"error":"server error"})", nullptr,
       "The account server ran into a problem (error 503). Please try again in a few minutes."},
      {503, R"({"error":"maintenance window"})", nullptr, "maintenance window"},
      {503, "{}", nullptr, "The account server ran into a problem (error 503). Please try again in a few minutes."},
  };
  for (const Case& c : cases) {
    const AccountError e =
        accountClientError(c.status, decodeAccountBody(c.body),
                           c.header ? std::optional<std::string>(c.header) : std::nullopt, "Login failed.");
    EXPECT_EQ(e.message, c.message) << c.status << " " << c.body;
  }
}

// Callers may look up keys without checking the body first, because an empty text, an array and
// HTML all give an empty object.
TEST(AccountErrors, BodiesThatAreNoObjectReadEmpty) {
  EXPECT_EQ(decodeAccountBody(""), SheetJson::object());
  EXPECT_EQ(decodeAccountBody("[1,2]"), SheetJson::object());
  EXPECT_EQ(decodeAccountBody("<html>"), SheetJson::object());
  // Text is UTF-8 whatever the content type names.
  EXPECT_EQ(decodeAccountBody("{\"error\":\"Gr\xC3\xBC\xC3\x9F\"}")["error"], "Gr\u00FC\u00DF");
}

// A port is cut off when it is numeric, so "host:abc" stays whole. Dots are encoded too, which
// keeps ".." from acting as a step up the path.
TEST(AccountErrors, HostSettingAndPathSegments) {
  EXPECT_EQ(parseAccountApiHost(""), "127.0.0.1");
  EXPECT_EQ(parseAccountApiHost("play.example.org:8780"), "play.example.org");
  EXPECT_EQ(parseAccountApiHost("https://play.example.org/x"), "play.example.org");
  EXPECT_EQ(parseAccountApiHost("host:abc"), "host:abc");
  EXPECT_EQ(percentEncodePathSegment("chr-1a_b~"), "chr-1a_b~");
  EXPECT_EQ(percentEncodePathSegment("../x y/?"), "%2E%2E%2Fx%20y%2F%3F");
}

}  // namespace
}  // namespace quill::client
