/*
 * Turns the account service's failures into sentences for the player, and reads and writes the
 * small texts that its calls need. A reply passes through decodeAccountBody first, and a refused
 * one then goes to accountClientError, which picks a message by status, error code and waiting
 * time. Known codes are looked up in one table, and the caller's fallback covers a missing code.
 * The other functions take the host out of an entered address and encode one segment of a path.
 */
#include "save/account_errors.h"

#include <array>
#include <charconv>
#include <utility>

namespace quill::client {
namespace {

std::string trim(std::string_view text) {
  const auto first = text.find_first_not_of(" \t\r\n");
  if (first == std::string_view::npos) return {};
  // A character that is not blank exists by now, so the second search succeeds too. For "  ab "
  // the first is at 2 and the last at 3, which gives a length of 2.
  return std::string(text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1));
}

std::optional<std::int64_t> parseInteger(std::string_view text) {
  const std::string t = trim(text);
  std::int64_t v = 0;
  const auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
  // The whole text must be a number: "12a" stops early and fails, as do an empty text and a value
  // outside 64 bits. from_chars takes no leading plus sign either.
  if (ec != std::errc() || end != t.data() + t.size() || t.empty()) return std::nullopt;
  return v;
}

// Keys are compared exactly, case included, after the code has been trimmed. The size is written
// out, so it must grow with each added row.
constexpr std::array<std::pair<std::string_view, std::string_view>, 16> kMessages = {{
    {"invalid username", "Username must be 6\u201332 characters using letters, numbers, _ or -."},
    {"invalid password", "Password must be 7\u2013128 characters."},
    {"username taken", "That username is already taken."},
    {"name taken", "That name is already taken. Choose another."},
    {"name not allowed", "That name is not allowed. Choose another."},
    {"invalid email", "Enter a valid email address."},
    {"email taken", "That email is already used by another account."},
    {"invalid account details", "Account name or email is incorrect."},
    {"invalid credentials", "Username or password is incorrect."},
    {"invalid request", "Some details are missing. Fill in every field."},
    {"password reset required", "This account needs a password reset before it can log in."},
    {"session revoked", kSessionExpiredText},
    {"unauthorized", kSessionExpiredText},
    {"account suspended", "This account is suspended for breaking the chat rules."},
    {"too many attempts", "Too many attempts. Please wait a while and try again."},
    {"server error", "The account server ran into a problem (error 500). Please try again in a few minutes."},
}};

}  // namespace

std::string friendlyAccountError(const std::optional<std::string>& code, const std::string& fallback) {
  if (!code) return fallback;
  const std::string c = trim(*code);
  if (c.empty()) return fallback;
  for (const auto& [key, message] : kMessages) {
    if (key == c) return std::string(message);
  }
  // A code without a row in the table is shown to the player as the service wrote it, without the
  // blanks around it.
  return c;
}

std::string accountServerErrorMessage(int status) {
  return "The account server ran into a problem (error " + std::to_string(status) +
         "). Please try again in a few minutes.";
}

std::string tooManyAttemptsMessage(std::optional<std::int64_t> seconds) {
  if (!seconds || *seconds <= 0) return "Too many attempts. Please wait a while and try again.";
  if (*seconds < 90) return "Too many attempts. Try again in " + std::to_string(*seconds) + " seconds.";
  // Minutes are rounded up, so the player is not told to come back too early: 90 seconds give (90
  // + 59) / 60 = 2 minutes, and 121 give 3.
  return "Too many attempts. Try again in " + std::to_string((*seconds + 59) / 60) + " minutes.";
}

std::string accountServerUnreachableMessage(const std::string& host) {
  return "Can't reach the account server" + (host.empty() ? std::string() : " (" + host + ")") +
         ". Check your connection and try again.";
}

SheetJson decodeAccountBody(std::string_view bytes) {
  // JSON is UTF-8 whatever the content type says; invalid UTF-8 reads as empty.
  SheetJson parsed = SheetJson::parse(bytes.begin(), bytes.end(), nullptr, false);
  if (parsed.is_discarded() || !parsed.is_object()) return SheetJson::object();
  // dump is called only for its exception: it throws on a string that is not valid UTF-8. Callers
  // can count on getting an object, so they look up keys without testing the type first.
  try {
    (void)parsed.dump();
  } catch (const std::exception&) {
    return SheetJson::object();
  }
  return parsed;
}

AccountError accountClientError(int status, const SheetJson& body, const std::optional<std::string>& retryAfterHeader,
                                const std::string& fallback) {
  std::optional<std::string> code;
  if (const auto it = body.find("error"); it != body.end() && it->is_string()) code = it->get<std::string>();
  AccountError error;
  // Set before the status is looked at, so that each return below carries it. sessionExpired is
  // not set here; the session code decides that.
  error.nameTaken = code && trim(*code) == "name taken";
  if (status == 429) {
    std::optional<std::int64_t> seconds;
    // A number in the body wins over the header. A header that holds a date instead of a number
    // gives no seconds, and the message then names no time.
    if (const auto it = body.find("retryAfterSeconds"); it != body.end() && it->is_number()) {
      seconds = static_cast<std::int64_t>(it->get<double>());
    } else if (retryAfterHeader) {
      seconds = parseInteger(*retryAfterHeader);
    }
    error.message = tooManyAttemptsMessage(seconds);
    return error;
  }
  // A 401 shows the fallback alone, as in "Login failed."; another status is added to it, as in
  // "Login failed. (error 404)".
  const std::string withStatus = status == 401 ? fallback : fallback + " (error " + std::to_string(status) + ")";
  if (status < 500) {
    error.message = friendlyAccountError(code, withStatus);
    return error;
  }
  // These codes tell the player nothing, so the message names the real status instead. "server
  // error" belongs here because its row in the table says 500: a 503 must read as 503.
  const bool generic = !code || trim(*code).empty() || trim(*code) == "registration failed" ||
                       trim(*code) == "authentication failed" || trim(*code) == "server error";
  error.message = generic ? accountServerErrorMessage(status) : friendlyAccountError(code, withStatus);
  return error;
}

// Takes a bare host, a host with a port or a full address. In a full address the path is cut off
// first, so that a colon or "@" inside it is not mistaken for part of the host; the sign-in part
// up to the last "@" goes next.
std::string parseAccountApiHost(std::string_view text) {
  const std::string t = trim(text);
  if (t.empty()) return "127.0.0.1";
  if (const auto scheme = t.find("://"); scheme != std::string::npos) {
    std::string rest = t.substr(scheme + 3);
    rest = rest.substr(0, rest.find_first_of("/?#"));
    if (const auto at = rest.rfind('@'); at != std::string::npos) rest = rest.substr(at + 1);
    // An IPv6 address has colons of its own, so the brackets mark its end. It is returned without
    // them, and an empty pair is passed over.
    if (!rest.empty() && rest.front() == '[') {
      const auto close = rest.find(']');
      if (close != std::string::npos && close > 1) return rest.substr(1, close - 1);
    }
    const std::string host = rest.substr(0, rest.find(':'));
    if (!host.empty()) return host;
  }
  // The end is cut off only when it reads as a number: "box:90" gives "box", while "box:a" stays
  // whole.
  if (const auto colon = t.rfind(':'); colon != std::string::npos && colon > 0 && parseInteger(t.substr(colon + 1))) {
    return t.substr(0, colon);
  }
  return t;
}

std::string percentEncodePathSegment(std::string_view segment) {
  // "." is encoded too: a segment of dots would otherwise walk up the path.
  std::string out;
  constexpr char kHex[] = "0123456789ABCDEF";
  for (const char c : segment) {
    const bool unreserved =
        (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_' || c == '~';
    if (unreserved) {
      out.push_back(c);
    } else {
      // char may be signed, and a byte above 127 would then shift as a negative number and index
      // outside the digits. A slash (0x2F) becomes "%2F": 2 from the high half and F from the low
      // one.
      const auto u = static_cast<unsigned char>(c);
      out += '%';
      out.push_back(kHex[u >> 4]);
      out.push_back(kHex[u & 15]);
    }
  }
  return out;
}

}  // namespace quill::client
