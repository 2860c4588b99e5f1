#pragma once
// Pages of the ngrok web dashboard the wizard points users to.

#include <string_view>

namespace nimbrel::config {

struct NgrokRegistrationURLs {
  std::string_view SignUp;
  std::string_view Dashboard;
  std::string_view APIKeys;
  std::string_view AuthTokens;
  std::string_view Domains;
};

inline constexpr NgrokRegistrationURLs kNgrokRegistrationURLs{
    "https://dashboard.ngrok.com/signup",
    "https://dashboard.ngrok.com",
    "https://dashboard.ngrok.com/api-keys",
    "https://dashboard.ngrok.com/get-started/your-authtoken",
    "https://dashboard.ngrok.com/domains",
};

}  // namespace nimbrel::config
