// The few primitives that the standard security handler needs, all from OpenSSL's libcrypto:
// digests, AES in CBC mode (and ECB for one block), RC4 and random bytes. Every function raises
// Exception when the library fails.
#pragma once

#include <string>
#include <string_view>

namespace tamsel::crypto {

std::string Md5(std::string_view data);
// SHA-256, SHA-384 or SHA-512, by `bits`.
std::string Sha2(int bits, std::string_view data);
// RC4 is its own inverse.
std::string Rc4(std::string_view key, std::string_view data);
// CBC with a 16- or 32-byte key. `padded`: PKCS#7 padding is added (encrypting) or removed
// (decrypting); without it the data must be a whole number of blocks.
std::string AesCbcEncrypt(std::string_view key, std::string_view iv, std::string_view data,
                          bool padded);
std::string AesCbcDecrypt(std::string_view key, std::string_view iv, std::string_view data,
                          bool padded);
// ECB with a 32-byte key and no padding: whole blocks in, as many out.
std::string Aes256EcbDecrypt(std::string_view key, std::string_view data);
// Bytes from the library's generator, for fresh initialisation vectors.
std::string RandomBytes(size_t count);

}  // namespace tamsel::crypto
