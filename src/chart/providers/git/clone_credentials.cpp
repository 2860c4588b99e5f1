#include "chart/providers/git/clone_credentials.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include <fmt/format.h>

#include "shared/text/secrets.h"

namespace nimbrel::chart {
namespace {

std::string Base64(std::string_view bytes) {
  static constexpr std::string_view kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  size_t i = 0;
  for (; i + 2 < bytes.size(); i += 3) {
    const auto chunk = static_cast<uint32_t>(static_cast<unsigned char>(bytes[i]) << 16 |
                                             static_cast<unsigned char>(bytes[i + 1]) << 8 |
                                             static_cast<unsigned char>(bytes[i + 2]));
    for (int shift = 18; shift >= 0; shift -= 6) out += kAlphabet[(chunk >> shift) & 0x3F];
  }
  const size_t rest = bytes.size() - i;
  if (rest == 0) return out;
  uint32_t chunk = static_cast<uint32_t>(static_cast<unsigned char>(bytes[i]) << 16);
  if (rest == 2) chunk |= static_cast<uint32_t>(static_cast<unsigned char>(bytes[i + 1]) << 8);
  out += kAlphabet[(chunk >> 18) & 0x3F];
  out += kAlphabet[(chunk >> 12) & 0x3F];
  out += rest == 2 ? kAlphabet[(chunk >> 6) & 0x3F] : '=';
  out += '=';
  return out;
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// User information may be percent-encoded; git decodes it the same way.
std::string PercentDecode(std::string_view text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size()) {
      const int high = HexValue(text[i + 1]);
      const int low = HexValue(text[i + 2]);
      if (high >= 0 && low >= 0) {
        out += static_cast<char>(high * 16 + low);
        i += 2;
        continue;
      }
    }
    out += text[i];
  }
  return out;
}

// Where the user information of `address` lies: [start, end) before the "@"
// at `end`. The authority ends at the first "/", "?" or "#", as git and curl
// read it.
struct UserInfo {
  size_t start;
  size_t end;
};
std::optional<UserInfo> FindUserInfo(const std::string& address) {
  const size_t scheme_end = address.find("://");
  if (scheme_end == std::string::npos) return std::nullopt;
  const size_t authority = scheme_end + 3;
  const size_t authority_end = std::min(address.find_first_of("/?#", authority), address.size());
  const size_t at = std::string_view(address).substr(0, authority_end).rfind('@');
  if (at == std::string::npos || at < authority) return std::nullopt;
  return UserInfo{authority, at};
}

}  // namespace

CloneSource CloneSourceFor(const std::string& address, const std::string& token) {
  CloneSource source{address, {}};
  std::string credentials;
  if (const auto info = FindUserInfo(address)) {
    source.Address = address.substr(0, info->start) + address.substr(info->end + 1);
    const std::string_view user_info = std::string_view(address).substr(info->start, info->end - info->start);
    const size_t colon = user_info.find(':');
    credentials = PercentDecode(user_info.substr(0, colon)) + ":";
    if (colon != std::string_view::npos) {
      const std::string password = PercentDecode(user_info.substr(colon + 1));
      shared::text::RegisterSecret(password);
      credentials += password;
    }
  }
  if (!token.empty()) credentials = fmt::format("{}:{}", kTokenUser, token);
  if (credentials.empty()) return source;

  const std::string header = "Authorization: Basic " + Base64(credentials);
  shared::text::RegisterSecret(token);
  shared::text::RegisterSecret(header.substr(header.rfind(' ') + 1));
  source.Env = {
      {"GIT_CONFIG_COUNT", "1"},
      {"GIT_CONFIG_KEY_0", "http.extraHeader"},
      {"GIT_CONFIG_VALUE_0", header},
      // Never ask on a terminal for what the header did not satisfy.
      {"GIT_TERMINAL_PROMPT", "0"},
  };
  return source;
}

}  // namespace nimbrel::chart
