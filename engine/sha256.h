// SHA-256 (FIPS 180-4) of a byte string: names a game definition file by its exact bytes.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace slot {

using Sha256Digest = std::array<std::uint8_t, 32>;

Sha256Digest sha256(std::string_view bytes);
// The digest as 64 lower-case hexadecimal digits.
std::string sha256_hex(std::string_view bytes);

}  // namespace slot
