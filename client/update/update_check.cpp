/*
 * Reads build numbers from manifest text or from fetched JSON, and compares two of them that
 * checkForClientUpdate gets from callback-taking sources. Input without a usable number becomes 0
 * on the manifest side and none on the JSON side, rather than an exception. The fetch answers from
 * the network reply's `finished` signal and so needs a running event loop, except without a usable
 * origin, where it answers at once.
 */
#include "client/update/update_check.h"

#include <QDateTime>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrlQuery>
#include <charconv>
#include <nlohmann/json.hpp>

#include "client/core/service_origins.h"

namespace quill::client {

namespace {

std::string_view trim(std::string_view s) {
  const auto isSpace = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; };
  while (!s.empty() && isSpace(s.front())) s.remove_prefix(1);
  while (!s.empty() && isSpace(s.back())) s.remove_suffix(1);
  return s;
}

std::optional<std::int64_t> parseDecimal(std::string_view text) {
  if (text.empty()) return std::nullopt;
  std::string_view digits = text;
  if (digits.front() == '+') digits.remove_prefix(1);
  std::int64_t value = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  // The whole text must be used up: "81x" stops at the "x" and gives none, as does a number too
  // large for 64 bits.
  if (error != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
  return value;
}

}  // namespace

std::string versionFromManifest(std::string_view manifest) {
  std::size_t start = 0;
  // `<=` lets start equal the size, after a final newline or with an empty manifest; that last
  // empty line matches nothing and ends the loop.
  while (start <= manifest.size()) {
    const std::size_t end = manifest.find('\n', start);
    const std::string_view line = trim(manifest.substr(start, end == std::string_view::npos ? end : end - start));
    if (line.substr(0, 8) == "version:") return std::string(trim(line.substr(8)));
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return {};
}

std::int64_t buildNumberOf(std::string_view version) {
  // "1.4.0+81" gives 81; "1.4.0" and "1.4.0+x" give 0, which checkForClientUpdate takes as checks
  // being disabled.
  const auto plus = version.rfind('+');
  if (plus == std::string_view::npos) return 0;
  return parseDecimal(trim(version.substr(plus + 1))).value_or(0);
}

std::optional<std::int64_t> deployedBuildNumber(const nlohmann::json& value) {
  if (!value.is_object()) return std::nullopt;
  auto it = value.find("build_number");
  if (it == value.end()) return std::nullopt;
  std::optional<std::int64_t> number;
  if (it->is_number_integer()) {
    // The parser stores non-negative integers as unsigned; one above INT64_MAX has no signed
    // counterpart and gives none before any conversion.
    number = it->is_number_unsigned() && it->get<std::uint64_t>() > static_cast<std::uint64_t>(INT64_MAX)
                 ? std::nullopt
                 : std::optional<std::int64_t>(it->get<std::int64_t>());
  } else if (it->is_string()) {
    const std::string text = it->get<std::string>();
    const std::string_view trimmed = trim(text);
    // Digits only: "81.5" or "-3" are not builds.
    if (!trimmed.empty() && trimmed.find_first_not_of("0123456789") == std::string_view::npos) {
      number = parseDecimal(trimmed);
    }
  }
  if (number && *number > 0) return number;
  return std::nullopt;
}

void checkForClientUpdate(const BuildSource& latestReleasedBuild, const BuildSource& runningBuild,
                          std::function<void(UpdateCheckResult)> done) {
  runningBuild([latestReleasedBuild, done](std::optional<std::int64_t> running) {
    const std::int64_t current = running.value_or(0);
    if (current <= 0) {
      done({UpdateCheckStatus::checksDisabled, std::nullopt});
      return;
    }
    // With 81 running, 82 is an update; 81 or an older 80 is up to date.
    latestReleasedBuild([current, done](std::optional<std::int64_t> latest) {
      if (!latest) {
        done({UpdateCheckStatus::checkFailed, std::nullopt});
      } else if (*latest <= current) {
        done({UpdateCheckStatus::upToDate, std::nullopt});
      } else {
        done({UpdateCheckStatus::updateAvailable, latest});
      }
    });
  });
}

QUrl versionDocumentUrl(const QUrl& origin, std::int64_t nowMs) {
  // The relative name takes the place of whatever follows the last slash of the origin's path:
  // "/app/" gives "/app/version.json", "/app" gives "/version.json".
  QUrl url = origin.resolved(QUrl(QStringLiteral("version.json")));
  QUrlQuery query;
  query.addQueryItem(QStringLiteral("t"), QString::number(static_cast<qlonglong>(nowMs)));
  url.setQuery(query);
  return url;
}

void fetchDeployedBuildFromOrigin(const FetchDeployedBuildOptions& options, BuildCallback done) {
  // A desktop program has no base address of its own: without an origin there is nothing to ask.
  if (!options.origin.isValid() || options.origin.host().isEmpty()) {
    done(std::nullopt);
    return;
  }
  QNetworkAccessManager* client = options.client;
  QNetworkAccessManager* owned = nullptr;
  if (client == nullptr) {
    owned = new QNetworkAccessManager();
    client = owned;
  }
  const std::int64_t now = options.nowMs ? options.nowMs() : QDateTime::currentMSecsSinceEpoch();
  QNetworkRequest request(versionDocumentUrl(options.origin, now));
  request.setRawHeader("Cache-Control", "no-cache");
  // A timed-out transfer is aborted and still emits `finished`, with an error, so it answers none
  // like other failures.
  request.setTransferTimeout(options.timeoutMs);
  request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
  QNetworkReply* reply = client->get(request);
  // The callback holds no part of `options`, which may be gone by then. A client passed in must
  // itself live until the answer, since its replies are its children.
  QObject::connect(reply, &QNetworkReply::finished, reply, [reply, owned, done] {
    std::optional<std::int64_t> build;
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (reply->error() == QNetworkReply::NoError && status == 200) {
      const QByteArray body = reply->readAll();
      // Broken JSON yields a discarded value here instead of throwing out of the slot.
      const auto decoded = nlohmann::json::parse(body.begin(), body.end(), nullptr, /*allow_exceptions=*/false);
      if (!decoded.is_discarded()) build = deployedBuildNumber(decoded);
    }
    reply->deleteLater();
    // The client made here is released after its reply, on every path; later,
    // because it is still delivering this reply's signal.
    if (owned != nullptr) owned->deleteLater();
    done(build);
  });
}

void fetchLatestReleasedBuild(BuildCallback done) {
  auto origin = parsePublicGameOrigin(serviceOrigins().defaultPublicOrigin);
  if (!origin) origin = parsePublicGameOrigin(serviceOrigins().productionOrigin);
  // If neither origin parses, the empty QUrl makes the fetch answer none at once.
  fetchDeployedBuildFromOrigin({.origin = origin.value_or(QUrl())}, std::move(done));
}

}  // namespace quill::client
