// The standard security handler: which encryption a file's /Encrypt dictionary names, the file
// key that a password opens, and the key of each object's strings and streams.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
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
enum class TCryptUse { String, Stream, MetadataStream, EmbeddedFile };

// How a stream's own dictionary asks for its decryption: its use, and the crypt filter that its
// /Filter names first (/Crypt), empty where the handler's default for the use applies.
struct TStreamCrypt {
    TCryptUse Use = TCryptUse::Stream;
    std::string Filter;
};

// Reads the use and the crypt filter from a stream's dictionary. Raises Exception (`value` is
// the object's number) when /Crypt stands elsewhere than first among the filters.
TStreamCrypt StreamCryptOf(const TDirectValue& dictionary, int32_t n);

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
    // Revisions 5 and 6: /Perms, decrypted with the file key, does not repeat /P (or is no
    // /Perms at all). The file still opens; /P is what its permissions are read from.
    bool PermissionsMismatch = false;
};

class TSecurityHandler {
  public:
    // Reads `dictionary` (the /Encrypt dictionary) and authenticates `password` (UTF-8, as the
    // user typed it) in each form that the revision may have stored (PasswordForms.h); a file
    // that none of them opens but the empty password does opens with that, so that one
    // password given for a batch leaves its unprotected files readable. `firstId` is the bytes
    // of the trailer's first /ID string. Returns null for a handler, version or algorithm that
    // is not supported; raises EPasswordError when no password opens the file.
    static std::unique_ptr<const TSecurityHandler> Open(const TDirectValue& dictionary,
                                                        std::string_view firstId,
                                                        std::string_view password);

    // The data of string or stream `use` of object n, generation g, decrypted or encrypted,
    // through the crypt filter named `filter` (the handler's default for the use when empty).
    // Encryption with AES takes a fresh initialisation vector.
    std::string Decrypt(std::string_view data, int32_t n, int32_t g, TCryptUse use,
                        std::string_view filter = {}) const;
    std::string Encrypt(std::string_view data, int32_t n, int32_t g, TCryptUse use,
                        std::string_view filter = {}) const;
    // Raises Exception naming object n when the handler defines no crypt filter `filter`.
    void RequireFilter(std::string_view filter, int32_t n) const;
    // True when no object's key depends on its number (AES-256): data moved to another number
    // stays valid as it is.
    bool KeysIgnoreNumbers() const { return facts_.Version >= 5; }
    const TEncryptionFacts& Facts() const { return facts_; }

  private:
    enum class TMethod { None, Rc4, Aes };
    TMethod MethodFor(TCryptUse use, std::string_view filter, int32_t n) const;
    std::string ObjectKey(int32_t n, int32_t g, TMethod method) const;

    TEncryptionFacts facts_;
    TMethod streams_ = TMethod::None;
    TMethod strings_ = TMethod::None;
    TMethod embeddedFiles_ = TMethod::None;
    // Every crypt filter that a stream may name: /Identity and those of /CF.
    std::map<std::string, TMethod, std::less<>> filters_;
    std::string fileKey_;
};

// The decryption of whole streams for their readers: raw data of object n (generation
// `generation`) to what it holds, by the crypt filter and use that its dictionary names; empty
// without a handler.
std::function<std::string(std::string_view raw, int32_t n, const TDirectValue& dictionary)>
StreamDecryption(const TSecurityHandler* security, int32_t generation);

}  // namespace tamsel
