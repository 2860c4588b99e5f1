#pragma once
// Texts that must never be shown: a token read from the values file or typed
// into the wizard is registered once, and from then on every text bound for
// the terminal, a trace, an error or the run log has it masked wherever it
// appears, whatever characters it holds. Masking the token's own text needs
// no idea of where it sits (an address, a header, a program's echo of either).

#include <string>
#include <string_view>

namespace nimbrel::shared::text {

// What a secret is replaced with.
inline constexpr std::string_view kSecretMask = "***";

// Remembers `secret` for the rest of the process; an empty text is no secret.
// Safe to call from several threads.
void RegisterSecret(std::string_view secret);

// `text` with every registered secret replaced by kSecretMask (the longest
// first, so that a secret holding another is masked whole).
std::string MaskSecrets(std::string_view text);

}  // namespace nimbrel::shared::text
