#pragma once
// Whether a newer build than the running one has been released. The running
// build comes from the packaged version manifest; the latest from
// "version.json" on the public game origin.
#include <QUrl>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

class QNetworkAccessManager;

namespace quill::client {

enum class UpdateCheckStatus { checksDisabled, checkFailed, upToDate, updateAvailable, storeManaged };

struct UpdateCheckResult {
  UpdateCheckStatus status = UpdateCheckStatus::checkFailed;
  std::optional<std::int64_t> latestBuild;  // only with updateAvailable
  [[nodiscard]] bool operator==(const UpdateCheckResult&) const = default;
};

// The value of the first trimmed line that begins with "version:", trimmed; empty without one.
[[nodiscard]] std::string versionFromManifest(std::string_view manifest);
// The integer after the last "+", trimmed; 0 without one.
[[nodiscard]] std::int64_t buildNumberOf(std::string_view version);
// A positive "build_number" of a JSON object (an integer or a text of digits), else none.
[[nodiscard]] std::optional<std::int64_t> deployedBuildNumber(const nlohmann::json& value);

using BuildCallback = std::function<void(std::optional<std::int64_t>)>;
using BuildSource = std::function<void(BuildCallback)>;

// Reads the running build first; below 1 gives checksDisabled without asking
// for the latest. A source that throws passes its error to the caller.
void checkForClientUpdate(const BuildSource& latestReleasedBuild, const BuildSource& runningBuild,
                          std::function<void(UpdateCheckResult)> done);

struct FetchDeployedBuildOptions {
  // Used when given, and left open; otherwise one is made and released after the answer.
  QNetworkAccessManager* client = nullptr;
  QUrl origin;
  int timeoutMs = 8000;
  // Milliseconds since the epoch for the cache breaker; the wall clock when empty.
  std::function<std::int64_t()> nowMs;
};

// GET "version.json" on the origin with "t" = now and "Cache-Control: no-cache";
// answers none on any failure, time-out or unexpected answer. Never throws.
void fetchDeployedBuildFromOrigin(const FetchDeployedBuildOptions& options, BuildCallback done);
// The same on the default public origin, or the production origin when that cannot be parsed.
void fetchLatestReleasedBuild(BuildCallback done);

// "version.json" resolved against the origin with the cache breaker.
[[nodiscard]] QUrl versionDocumentUrl(const QUrl& origin, std::int64_t nowMs);

}  // namespace quill::client
