/*
 * Keeps one process-wide list of secrets behind a mutex and replaces each match in a copy of the
 * text. Registering must come before masking to have an effect on it.
 */
#include "shared/text/secrets.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <vector>

namespace nimbrel::shared::text {
namespace {

std::mutex g_mu;
std::vector<std::string> g_secrets;  // longest first
// Lets the common case (nothing registered) skip the lock.
std::atomic<bool> g_any{false};

}  // namespace

void RegisterSecret(std::string_view secret) {
  if (secret.empty()) return;
  std::lock_guard lock(g_mu);
  if (std::find(g_secrets.begin(), g_secrets.end(), secret) != g_secrets.end()) return;
  // Inserting before the first shorter entry keeps the list longest first: "abc" lands between
  // "abcd" and "ab".
  const auto at = std::find_if(g_secrets.begin(), g_secrets.end(),
                               [&](const std::string& known) { return known.size() < secret.size(); });
  g_secrets.insert(at, std::string(secret));
  g_any.store(true, std::memory_order_release);
}

std::string MaskSecrets(std::string_view text) {
  std::string out(text);
  if (!g_any.load(std::memory_order_acquire)) return out;
  std::lock_guard lock(g_mu);
  for (const std::string& secret : g_secrets) {
    // The search resumes after the mask just written. Otherwise a secret such as "*" would match
    // inside it and the loop would not end.
    for (size_t at = out.find(secret); at != std::string::npos; at = out.find(secret, at + kSecretMask.size())) {
      out.replace(at, secret.size(), kSecretMask);
    }
  }
  return out;
}

}  // namespace nimbrel::shared::text
