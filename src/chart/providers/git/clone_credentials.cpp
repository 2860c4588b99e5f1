#include "chart/providers/git/clone_credentials.h"

#include <array>
#include <cstdint>
#include <string_view>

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

}  // namespace

CloneSource SplitCloneCredentials(const std::string& address) {
  const size_t scheme_end = address.find("://");
  if (scheme_end == std::string::npos) return {address, {}};
  const size_t authority = scheme_end + 3;
  const size_t authority_end = address.find_first_of("/?#", authority);
  const std::string_view host_part =
      std::string_view(address).substr(authority, authority_end == std::string::npos ? std::string::npos
                                                                                     : authority_end - authority);
  const size_t at = host_part.rfind('@');
  if (at == std::string_view::npos) return {address, {}};

  const std::string_view user_info = host_part.substr(0, at);
  const size_t colon = user_info.find(':');
  std::string credentials = PercentDecode(user_info.substr(0, colon));
  credentials += ':';
  if (colon != std::string_view::npos) credentials += PercentDecode(user_info.substr(colon + 1));

  CloneSource source;
  source.Address = address.substr(0, authority) + address.substr(authority + at + 1);
  source.Env = {
      {"GIT_CONFIG_COUNT", "1"},
      {"GIT_CONFIG_KEY_0", "http.extraHeader"},
      {"GIT_CONFIG_VALUE_0", "Authorization: Basic " + Base64(credentials)},
      // Never ask on a terminal for what the header did not satisfy.
      {"GIT_TERMINAL_PROMPT", "0"},
  };
  return source;
}

}  // namespace nimbrel::chart
