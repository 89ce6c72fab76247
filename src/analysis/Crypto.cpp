#include "analysis/Crypto.h"

// RC4 has no place in OpenSSL 3's default provider; its own low-level function stays in
// libcrypto and needs no provider module at run time.
#define OPENSSL_SUPPRESS_DEPRECATED
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <openssl/rc4.h>

#include <memory>

#include "platform/Exceptions.h"

namespace tamsel::crypto {

namespace {

constexpr TMessageId kMsgCryptoFailed = TMessageId::CryptoFailed;

const unsigned char* Bytes(std::string_view text) {
    return reinterpret_cast<const unsigned char*>(text.data());
}

unsigned char* Bytes(std::string& text) {
    return reinterpret_cast<unsigned char*>(text.data());
}

using TCipherContext = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

// `iv` is null for a mode that takes none.
std::string Cipher(const EVP_CIPHER* cipher, bool encrypt, std::string_view key,
                   const unsigned char* iv, std::string_view data, bool padded) {
    TCipherContext context(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
    if (!context ||
        EVP_CipherInit_ex(context.get(), cipher, nullptr, Bytes(key), iv, encrypt ? 1 : 0) != 1 ||
        EVP_CIPHER_CTX_set_padding(context.get(), padded ? 1 : 0) != 1) {
        throw Exception(kMsgCryptoFailed);
    }
    std::string out(data.size() + 16, '\0');
    int written = 0;
    int last = 0;
    if (EVP_CipherUpdate(context.get(), Bytes(out), &written, Bytes(data),
                         static_cast<int>(data.size())) != 1 ||
        EVP_CipherFinal_ex(context.get(), Bytes(out) + written, &last) != 1) {
        throw Exception(kMsgCryptoFailed);
    }
    out.resize(static_cast<size_t>(written) + static_cast<size_t>(last));
    return out;
}

std::string AesCbc(bool encrypt, std::string_view key, std::string_view iv, std::string_view data,
                   bool padded) {
    const EVP_CIPHER* cipher = key.size() == 32   ? EVP_aes_256_cbc()
                               : key.size() == 16 ? EVP_aes_128_cbc()
                                                  : nullptr;
    if (!cipher || iv.size() != 16) throw Exception(kMsgCryptoFailed);
    return Cipher(cipher, encrypt, key, Bytes(iv), data, padded);
}

}  // namespace

std::string Md5(std::string_view data) {
    std::string out(16, '\0');
    if (EVP_Digest(data.data(), data.size(), Bytes(out), nullptr, EVP_md5(), nullptr) != 1) {
        throw Exception(kMsgCryptoFailed);
    }
    return out;
}

std::string Sha2(int bits, std::string_view data) {
    const EVP_MD* md = bits == 256 ? EVP_sha256() : bits == 384 ? EVP_sha384() : EVP_sha512();
    std::string out(static_cast<size_t>(EVP_MD_get_size(md)), '\0');
    if (EVP_Digest(data.data(), data.size(), Bytes(out), nullptr, md, nullptr) != 1) {
        throw Exception(kMsgCryptoFailed);
    }
    return out;
}

std::string Rc4(std::string_view key, std::string_view data) {
    RC4_KEY schedule;
    RC4_set_key(&schedule, static_cast<int>(key.size()), Bytes(key));
    std::string out(data.size(), '\0');
    RC4(&schedule, data.size(), Bytes(data), Bytes(out));
    return out;
}

std::string AesCbcEncrypt(std::string_view key, std::string_view iv, std::string_view data,
                          bool padded) {
    return AesCbc(true, key, iv, data, padded);
}

std::string AesCbcDecrypt(std::string_view key, std::string_view iv, std::string_view data,
                          bool padded) {
    return AesCbc(false, key, iv, data, padded);
}

std::string Aes256EcbDecrypt(std::string_view key, std::string_view data) {
    if (key.size() != 32 || data.size() % 16 != 0) throw Exception(kMsgCryptoFailed);
    return Cipher(EVP_aes_256_ecb(), false, key, nullptr, data, false);
}

std::string RandomBytes(size_t count) {
    std::string out(count, '\0');
    if (RAND_bytes(Bytes(out), static_cast<int>(count)) != 1) throw Exception(kMsgCryptoFailed);
    return out;
}

}  // namespace tamsel::crypto
