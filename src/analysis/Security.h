// The standard security handler: which encryption a file's /Encrypt dictionary names, the file
// key that a password opens, and the key of each object's strings and streams.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "analysis/DirectValue.h"
#include "platform/Exceptions.h"

namespace tamsel {

// The file cannot be opened with the password given (the empty one when none was given).
class EPasswordError : public Exception {
    using Exception::Exception;
};

inline constexpr TMessageId kMsgPasswordNeeded = TMessageId::PasswordNeeded;
inline constexpr TMessageId kMsgWrongPassword = TMessageId::WrongPassword;

// What a string or stream is, for the crypt filter that applies to it.
enum class TCryptUse { String, Stream, MetadataStream };

// What `info` shows of a file's encryption.
struct TEncryptionFacts {
    std::string Handler;    // "/Standard"
    std::string Algorithm;  // "RC4", "AES-128", "AES-256", or "none" (identity filters)
    int32_t KeyBits = 0;
    int32_t Version = 0;   // /V
    int32_t Revision = 0;  // /R
    int64_t Permissions = 0;
    bool EncryptMetadata = true;
    bool OwnerPassword = false;  // the password given opened the file as its owner's
};

class TSecurityHandler {
  public:
    // Reads `dictionary` (the /Encrypt dictionary) and authenticates `password`, as the user's
    // and then as the owner's; `firstId` is the bytes of the trailer's first /ID string.
    // Returns null for a handler, version or algorithm that is not supported; raises
    // EPasswordError when the password opens nothing.
    static std::unique_ptr<const TSecurityHandler> Open(const TDirectValue& dictionary,
                                                        std::string_view firstId,
                                                        std::string_view password);

    // The data of string or stream `use` of object n, generation g, decrypted or encrypted.
    // Encryption with AES takes a fresh initialisation vector.
    std::string Decrypt(std::string_view data, int32_t n, int32_t g, TCryptUse use) const;
    std::string Encrypt(std::string_view data, int32_t n, int32_t g, TCryptUse use) const;
    // True when no object's key depends on its number (AES-256): data moved to another number
    // stays valid as it is.
    bool KeysIgnoreNumbers() const { return facts_.Version >= 5; }
    const TEncryptionFacts& Facts() const { return facts_; }

  private:
    enum class TMethod { None, Rc4, Aes };
    TMethod MethodFor(TCryptUse use) const;
    std::string ObjectKey(int32_t n, int32_t g, TMethod method) const;

    TEncryptionFacts facts_;
    TMethod streams_ = TMethod::None;
    TMethod strings_ = TMethod::None;
    std::string fileKey_;
};

// The decryption of whole streams for their readers: raw data of object n (generation
// `generation`) to what it holds; empty without a handler.
std::function<std::string(std::string_view raw, int32_t n)> StreamDecryption(
    const TSecurityHandler* security, int32_t generation, TCryptUse use);

}  // namespace tamsel
