#pragma once
// The certificate fingerprint a WebRTC description declares, which the key
// exchange binds. A description must declare exactly one, however often it
// repeats it; two different ones are how a man in the middle would show.
#include <expected>
#include <string>
#include <string_view>

#include "qor-auth/auth_error.hpp"

namespace qor::auth {

// The value after "a=fingerprint:", trimmed and lower-cased, for example
// "sha-256 ab:cd:…".
std::expected<std::string, AuthError> fingerprint_da_sdp(std::string_view sdp);

}  // namespace qor::auth
