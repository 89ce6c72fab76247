// Key derivation and authentication of the standard security handler, revisions 2 to 6.
#include "analysis/Security.h"

#include <algorithm>
#include <optional>
#include <vector>

#include "analysis/Crypto.h"
#include "analysis/PasswordForms.h"
#include "analysis/PdfString.h"

namespace tamsel {

namespace {

// The bytes that Padded appends after a password shorter than 32 bytes, and the known plain text
// that OpensUser encrypts or hashes to check /U.
constexpr unsigned char kPadding[32] = {
    0x28, 0xBF, 0x4E, 0x5E, 0x4E, 0x75, 0x8A, 0x41, 0x64, 0x00, 0x4E, 0x56, 0xFF, 0xFA, 0x01, 0x08,
    0x2E, 0x2E, 0x00, 0xB6, 0xD0, 0x68, 0x3E, 0x80, 0x2F, 0x0C, 0xA9, 0xFE, 0x64, 0x53, 0x69, 0x7A};

// The /Encrypt entries read once in Open, with strings already turned into bytes; the key helpers
// below read only these. Open replaces lengthBits with the effective key length before any key is
// derived.
struct TDictionaryFacts {
    int64_t version = 0;
    int64_t revision = 0;
    int64_t lengthBits = 40;
    int64_t permissions = 0;
    std::string owner;
    std::string user;
    std::string ownerKey;
    std::string userKey;
    std::string perms;
    bool encryptMetadata = true;
};

// A missing key or a value that is not an integer gives `fallback`.
int64_t IntegerOf(const TDirectValue& dictionary, std::string_view key, int64_t fallback) {
    const TDirectValue* value = dictionary.Find(key);
    return value && value->Integer() ? *value->Integer() : fallback;
}

// A missing entry or one of another kind gives an empty string, which Open's length checks on /O,
// /U, /OE and /UE then reject.
std::string StringOf(const TDirectValue& dictionary, std::string_view key) {
    const TDirectValue* value = dictionary.Find(key);
    return value && value->Kind == TDirectValue::TKind::String ? StringBytes(value->Text) : "";
}

// The result is always 32 bytes: a 5-byte password gets the first 27 padding bytes, and a 40-byte
// one is cut to its first 32.
std::string Padded(std::string_view password) {
    std::string out(password.substr(0, 32));
    out.append(reinterpret_cast<const char*>(kPadding), 32 - out.size());
    return out;
}

// Low byte first: LittleEndian(0x1234, 3) gives 0x34, 0x12, 0x00.
std::string LittleEndian(uint64_t value, int bytes) {
    std::string out;
    for (int i = 0; i < bytes; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
    return out;
}

// The RC4 rounds of revisions 3 and 4 call this with `with` running from 0 to 19.
std::string XorKey(std::string_view key, int with) {
    std::string out(key);
    for (char& c : out) c = static_cast<char>(c ^ with);
    return out;
}

// The file key of revisions 2–4 for `password` taken as the user's.
std::string Rc4FileKey(const TDictionaryFacts& d, std::string_view id, std::string_view password) {
    // Revision 2 always uses 5 bytes; later revisions use /Length in bytes, so 128 bits give 16.
    const auto keyBytes = static_cast<size_t>(d.revision == 2 ? 5 : d.lengthBits / 8);
    // /P passes through uint32 so that a negative /P such as -4 contributes FC FF FF FF.
    std::string input = Padded(password) + d.owner.substr(0, 32) +
                        LittleEndian(static_cast<uint32_t>(d.permissions), 4) + std::string(id);
    // Only revision 4 or later with unencrypted metadata adds the four 0xFF bytes; other files
    // would derive a different key with them.
    if (d.revision >= 4 && !d.encryptMetadata) input += std::string(4, '\xFF');
    std::string key = crypto::Md5(input);
    if (d.revision >= 3) {
        // Each of the 50 rounds hashes only the first keyBytes of the previous digest, not the
        // whole 16 bytes.
        for (int i = 0; i < 50; ++i) key = crypto::Md5(key.substr(0, keyBytes));
    }
    return key.substr(0, keyBytes);
}

// True when `key` computes the /U value of the dictionary.
bool OpensUser(const TDictionaryFacts& d, std::string_view id, const std::string& key) {
    // Revision 2 stores in /U the padding encrypted with the file key, and all 32 bytes must
    // match.
    if (d.revision == 2) {
        return crypto::Rc4(key, std::string_view(reinterpret_cast<const char*>(kPadding), 32)) ==
               d.user.substr(0, 32);
    }
    // Later revisions store MD5 of the padding and the first ID, encrypted 20 times with the key
    // XORed with 0 to 19; only the first 16 bytes of /U are compared.
    std::string check =
        crypto::Md5(std::string(reinterpret_cast<const char*>(kPadding), 32) + std::string(id));
    for (int i = 0; i < 20; ++i) check = crypto::Rc4(XorKey(key, i), check);
    return d.user.size() >= 16 && check == d.user.substr(0, 16);
}

// The user password that /O holds encrypted under the owner's `password` (revisions 2–4).
std::string UserPasswordFromOwner(const TDictionaryFacts& d, std::string_view password) {
    const auto keyBytes = static_cast<size_t>(d.revision == 2 ? 5 : d.lengthBits / 8);
    // The owner key depends on the owner password alone, not on /O, /P or the ID.
    std::string key = crypto::Md5(Padded(password));
    if (d.revision >= 3) {
        for (int i = 0; i < 50; ++i) key = crypto::Md5(key);
    }
    key.resize(keyBytes);
    std::string user = d.owner.substr(0, 32);
    if (d.revision == 2) return crypto::Rc4(key, user);
    // The rounds run from 19 down to 0 to undo the encryption done with 0 up to 19; the result is
    // the padded user password, which Rc4FileKey then takes as a password.
    for (int i = 19; i >= 0; --i) user = crypto::Rc4(XorKey(key, i), user);
    return user;
}

// The file key of revisions 2–4, or empty when `password` (in PDFDocEncoding or bytes) opens
// the file neither as user nor as owner.
std::string Rc4FileKeyOpened(const TDictionaryFacts& d, std::string_view id,
                             std::string_view password, bool& owner) {
    // The password is tried as the user's first; a key that reproduces /U returns at once and
    // leaves `owner` as the caller set it.
    std::string key = Rc4FileKey(d, id, password);
    if (OpensUser(d, id, key)) return key;
    // Otherwise the password is read as the owner's: the user password it unlocks from /O must
    // itself open /U.
    key = Rc4FileKey(d, id, UserPasswordFromOwner(d, password));
    owner = OpensUser(d, id, key);
    return owner ? key : std::string();
}

// True unless /Perms, decrypted with the file key of revisions 5 and 6, holds "adb" at bytes
// 9–11 and /P in its first four bytes, low byte first.
bool PermissionsDisagree(const TDictionaryFacts& d, const std::string& fileKey) {
    // A /Perms shorter than one AES block counts as disagreeing; the file still opens.
    if (d.perms.size() < 16) return true;
    const std::string perms =
        crypto::Aes256EcbDecrypt(fileKey, std::string_view(d.perms).substr(0, 16));
    // Bytes 0–3 are compared with /P through uint32, as in the RC4 key input, so a negative /P
    // compares in its 32-bit form.
    return perms.compare(9, 3, "adb") != 0 ||
           perms.compare(0, 4, LittleEndian(static_cast<uint32_t>(d.permissions), 4)) != 0;
}

// The hash of revisions 5 (one SHA-256) and 6 (the iterated hash).
std::string Hash(int64_t revision, std::string_view password, std::string_view salt,
                 std::string_view userData) {
    // The user check passes empty user data; the owner check passes the first 48 bytes of /U.
    // Revision 5 stops after this one hash.
    std::string k =
        crypto::Sha2(256, std::string(password) + std::string(salt) + std::string(userData));
    if (revision == 5) return k;
    for (int round = 1;; ++round) {
        std::string block = std::string(password) + k + std::string(userData);
        std::string repeated;
        // The block is repeated 64 times, so its length is always a multiple of 64 and AES needs
        // no padding.
        repeated.reserve(block.size() * 64);
        for (int i = 0; i < 64; ++i) repeated += block;
        // AES-128 in CBC mode: the first 16 bytes of k are the key, the next 16 the vector.
        const std::string e = crypto::AesCbcEncrypt(
            std::string_view(k).substr(0, 16), std::string_view(k).substr(16, 16), repeated, false);
        int sum = 0;
        // The sum of the first 16 bytes modulo 3 picks SHA-256, -384 or -512; because 256 leaves 1
        // modulo 3, this equals the 16-byte number taken modulo 3.
        for (int i = 0; i < 16; ++i) sum += static_cast<unsigned char>(e[static_cast<size_t>(i)]);
        const int bits[3] = {256, 384, 512};
        k = crypto::Sha2(bits[sum % 3], e);
        // At least 64 rounds are run; after that the loop stops once the last byte of e is at most
        // round - 32. Round 64 stops on 32 or less, and round 287 stops on any byte.
        if (round >= 64 && static_cast<unsigned char>(e.back()) <= round - 32) break;
    }
    // SHA-384 and SHA-512 results are cut to 32 bytes.
    return k.substr(0, 32);
}

// The file key of revisions 5 and 6, or empty when `password` (prepared and cut to 127 bytes)
// opens neither as user nor owner. /O and /U hold 48 bytes at least, /OE and /UE 32.
std::string AesFileKey(const TDictionaryFacts& d, std::string_view password, bool& owner) {
    // /O and /U hold the hash in bytes 0–31, the validation salt in 32–39 and the key salt in
    // 40–47; Open has checked both are 48 bytes or longer.
    const std::string_view u(d.user);
    const std::string_view o(d.owner);
    const std::string zeroIv(16, '\0');
    // The owner is tried first, so a password that is both owner's and user's opens as owner. /OE
    // decrypted under a zero vector, without padding, is the file key.
    if (Hash(d.revision, password, o.substr(32, 8), u.substr(0, 48)) == o.substr(0, 32)) {
        owner = true;
        const std::string key = Hash(d.revision, password, o.substr(40, 8), u.substr(0, 48));
        return crypto::AesCbcDecrypt(key, zeroIv, std::string_view(d.ownerKey).substr(0, 32),
                                     false);
    }
    if (Hash(d.revision, password, u.substr(32, 8), "") == u.substr(0, 32)) {
        const std::string key = Hash(d.revision, password, u.substr(40, 8), "");
        return crypto::AesCbcDecrypt(key, zeroIv, std::string_view(d.userKey).substr(0, 32), false);
    }
    // An empty key tells Open that this form of the password failed.
    return {};
}

}  // namespace

std::unique_ptr<const TSecurityHandler> TSecurityHandler::Open(const TDirectValue& dictionary,
                                                               std::string_view firstId,
                                                               std::string_view password) {
    // Any other handler gives null, not an error.
    const TDirectValue* filter = dictionary.Find("/Filter");
    if (!filter || !filter->IsName("/Standard")) return nullptr;
    TDictionaryFacts d;
    d.version = IntegerOf(dictionary, "/V", 0);
    d.revision = IntegerOf(dictionary, "/R", 0);
    d.lengthBits = IntegerOf(dictionary, "/Length", 40);
    d.permissions = IntegerOf(dictionary, "/P", 0);
    d.owner = StringOf(dictionary, "/O");
    d.user = StringOf(dictionary, "/U");
    d.ownerKey = StringOf(dictionary, "/OE");
    d.userKey = StringOf(dictionary, "/UE");
    d.perms = StringOf(dictionary, "/Perms");
    const TDirectValue* metadata = dictionary.Find("/EncryptMetadata");
    // Only the exact text "false" turns metadata encryption off; a missing entry or any other
    // value keeps it on.
    d.encryptMetadata = !(metadata && metadata->Text == "false");

    auto handler = std::unique_ptr<TSecurityHandler>(new TSecurityHandler());
    TEncryptionFacts& facts = handler->facts_;
    facts.Handler = "/Standard";
    facts.Version = static_cast<int32_t>(d.version);
    facts.Revision = static_cast<int32_t>(d.revision);
    // /P is a 32-bit field; some writers (Ghostscript) give it unsigned.
    facts.Permissions = static_cast<int32_t>(static_cast<uint32_t>(d.permissions));
    facts.EncryptMetadata = d.encryptMetadata;

    // Which method each crypt filter names: /V 4 and 5 name them through /CF, and the defaults
    // through /StmF, /StrF and /EFF. A stream may name any of them, and /Identity, itself.
    handler->filters_.emplace("/Identity", TMethod::None);
    // A filter without /CFM, or with /None, leaves data as it is. /AESV2 and /AESV3 both map to
    // Aes, and the key length comes from elsewhere. An unknown /CFM gives nothing.
    auto methodOf = [](const TDirectValue& cf) -> std::optional<TMethod> {
        const TDirectValue* method = cf.Find("/CFM");
        if (!method || method->IsName("/None")) return TMethod::None;
        if (method->IsName("/V2")) return TMethod::Rc4;
        if (method->IsName("/AESV2") || method->IsName("/AESV3")) return TMethod::Aes;
        return std::nullopt;
    };
    // A default that names a method not supported leaves the file unsupported; a filter of /CF
    // that none names does not.
    const TDirectValue* filters = dictionary.Find("/CF");
    // A default that is missing, or whose name appears neither in filters_ nor in /CF, gives None.
    auto filterMethod = [&](std::string_view key) {
        const TDirectValue* name = dictionary.Find(key);
        if (!name) return TMethod::None;
        const auto found = handler->filters_.find(name->Text);
        if (found != handler->filters_.end()) return found->second;
        // A name in /CF but not in filters_ was left out for its unknown method; the empty
        // Exception only reaches the catch below, which returns null.
        if (filters && filters->Find(name->Text)) throw Exception("");
        return TMethod::None;
    };
    // /V 5 is accepted only with /R 5 or 6.
    const bool aes256 = d.version == 5 && (d.revision == 5 || d.revision == 6);
    if (d.version == 1 || d.version == 2) {
        if (d.revision < 2 || d.revision > 3) return nullptr;
        // /V 1 always means 40 bits, whatever /Length says.
        if (d.version == 1) d.lengthBits = 40;
        // The key must be a whole number of bytes from 40 to 128 bits.
        if (d.lengthBits < 40 || d.lengthBits > 128 || d.lengthBits % 8 != 0) return nullptr;
        // /V 1 and 2 know no crypt filters, so every use is RC4.
        handler->streams_ = handler->strings_ = handler->embeddedFiles_ = TMethod::Rc4;
    } else if (d.version == 4 || aes256) {
        if (d.version == 4 && d.revision != 4) return nullptr;
        try {
            if (filters && filters->Kind == TDirectValue::TKind::Dictionary) {
                for (const auto& [name, cf] : filters->Entries) {
                    const std::optional<TMethod> method = methodOf(cf);
                    // A /CF entry named /Identity never replaces the identity filter, and filters
                    // with an unknown method stay out of the map.
                    if (method && name != "/Identity") handler->filters_[name] = *method;
                }
            }
            handler->streams_ = filterMethod("/StmF");
            handler->strings_ = filterMethod("/StrF");
            // Without /EFF, embedded files follow the stream default.
            handler->embeddedFiles_ =
                dictionary.Find("/EFF") ? filterMethod("/EFF") : handler->streams_;
        } catch (const Exception&) {
            return nullptr;
        }
        if (d.version == 4) {
            // The crypt filter's /Length, in bytes or bits, or 128 bits.
            const TDirectValue* cf = filters ? filters->Find("/StdCF") : nullptr;
            // Only /StdCF is read, whichever filter the defaults name.
            int64_t length = cf ? IntegerOf(*cf, "/Length", 16) : 16;
            // Values above 16 are read as bits: /Length 128 becomes 16, while 5 stays 5 bytes. The
            // clamp then keeps the key between 40 and 128 bits.
            if (length > 16) length /= 8;
            d.lengthBits = std::clamp<int64_t>(length, 5, 16) * 8;
        } else {
            d.lengthBits = 256;
        }
    } else {
        return nullptr;
    }
    // /O and /U too short for their revision are no password data: such a dictionary is not
    // one of this handler's, and no password could open it.
    const size_t passwordBytes = aes256 ? 48 : 32;
    // These checks also keep every substr in AesFileKey and OpensUser in range.
    if (d.owner.size() < passwordBytes || d.user.size() < passwordBytes ||
        (aes256 && (d.ownerKey.size() < 32 || d.userKey.size() < 32))) {
        return nullptr;
    }
    facts.KeyBits = static_cast<int32_t>(d.lengthBits);
    // The reported algorithm is that of streams, or that of strings when streams are not
    // encrypted.
    const TMethod shown =
        handler->streams_ != TMethod::None ? handler->streams_ : handler->strings_;
    facts.Algorithm = shown == TMethod::Rc4   ? "RC4"
                      : shown == TMethod::Aes ? (aes256 ? "AES-256" : "AES-128")
                                              : "none";

    // The forms are tried in order, and the first that yields a key wins.
    std::vector<std::string> forms = PasswordForms(password, d.revision);
    // The empty password goes last, so a file that opens without a password still opens when a
    // wrong one was given.
    if (!password.empty()) forms.emplace_back();
    for (const std::string& form : forms) {
        bool owner = false;
        handler->fileKey_ =
            aes256 ? AesFileKey(d, form, owner) : Rc4FileKeyOpened(d, firstId, form, owner);
        if (handler->fileKey_.empty()) continue;
        facts.OwnerPassword = owner;
        // A mismatch is only recorded; only AES-256 has /Perms to check.
        if (aes256) facts.PermissionsMismatch = PermissionsDisagree(d, handler->fileKey_);
        return handler;
    }
    // The message tells whether no password was given or the given one failed.
    throw EPasswordError(password.empty() ? kMsgPasswordNeeded : kMsgWrongPassword);
}

TStreamCrypt StreamCryptOf(const TDirectValue& dictionary, int32_t n) {
    TStreamCrypt crypt;
    const TDirectValue* type = dictionary.Find("/Type");
    // A /Metadata stream follows /EncryptMetadata and an /EmbeddedFile follows /EFF; any other
    // type is a plain stream.
    if (type && type->IsName("/Metadata")) crypt.Use = TCryptUse::MetadataStream;
    if (type && type->IsName("/EmbeddedFile")) crypt.Use = TCryptUse::EmbeddedFile;
    // A single value and a one-element array read alike; an empty array gives null.
    auto firstOf = [](const TDirectValue* value) -> const TDirectValue* {
        if (!value || value->Kind != TDirectValue::TKind::Array) return value;
        return value->Items.empty() ? nullptr : &value->Items.front();
    };
    const TDirectValue* filter = dictionary.Find("/Filter");
    if (filter && filter->Kind == TDirectValue::TKind::Array) {
        // /Crypt at any position after the first raises, naming object n.
        for (size_t i = 1; i < filter->Items.size(); ++i) {
            if (filter->Items[i].IsName("/Crypt")) {
                throw Exception(TMessage{TMessageId::CryptFilterNotFirst, {std::to_string(n)}, 0});
            }
        }
    }
    const TDirectValue* first = firstOf(filter);
    // Without a leading /Crypt, Filter stays empty and the handler's default for the use applies.
    if (!first || !first->IsName("/Crypt")) return crypt;
    // Without a /Name the crypt filter is the identity.
    const TDirectValue* parms = firstOf(dictionary.Find("/DecodeParms"));
    const TDirectValue* name = parms ? parms->Find("/Name") : nullptr;
    // A /Name that is not a name object also falls back to /Identity.
    crypt.Filter = name && name->Kind == TDirectValue::TKind::Name ? name->Text : "/Identity";
    return crypt;
}

std::function<std::string(std::string_view raw, int32_t n, const TDirectValue& dictionary)>
StreamDecryption(const TSecurityHandler* security, int32_t generation) {
    // Without a handler the function is empty, and ReadStreamObject then skips decryption.
    if (!security) return {};
    // The lambda keeps the raw pointer, so the handler must outlive the returned function.
    return [security, generation](std::string_view raw, int32_t n, const TDirectValue& dictionary) {
        const TStreamCrypt crypt = StreamCryptOf(dictionary, n);
        security->RequireFilter(crypt.Filter, n);
        return security->Decrypt(raw, n, generation, crypt.Use, crypt.Filter);
    };
}

void TSecurityHandler::RequireFilter(std::string_view filter, int32_t n) const {
    // An empty name stands for the default and always passes. Other names must be /Identity or a
    // /CF entry whose method is known.
    if (!filter.empty() && !filters_.contains(filter)) {
        throw Exception(TMessage{TMessageId::UnknownCryptFilter, {std::to_string(n)}, 0});
    }
}

TSecurityHandler::TMethod TSecurityHandler::MethodFor(TCryptUse use, std::string_view filter,
                                                      int32_t n) const {
    if (!filter.empty()) {
        RequireFilter(filter, n);
        // RequireFilter has ensured the entry exists, so the result of find is dereferenced
        // directly.
        return filters_.find(filter)->second;
    }
    switch (use) {
        case TCryptUse::String:
            return strings_;
        case TCryptUse::MetadataStream:
            // With /EncryptMetadata false, metadata streams are returned as they are even when
            // other streams are encrypted.
            if (!facts_.EncryptMetadata) return TMethod::None;
            return streams_;
        case TCryptUse::EmbeddedFile:
            return embeddedFiles_;
        case TCryptUse::Stream:
            break;
    }
    return streams_;
}

std::string TSecurityHandler::ObjectKey(int32_t n, int32_t g, TMethod method) const {
    // AES-256 uses the file key for every object.
    if (KeysIgnoreNumbers()) return fileKey_;
    // The low three bytes of the object number and the low two of the generation, low byte first,
    // follow the file key; AES adds "sAlT".
    std::string input = fileKey_ + LittleEndian(static_cast<uint32_t>(n), 3) +
                        LittleEndian(static_cast<uint32_t>(g), 2);
    if (method == TMethod::Aes) input += "sAlT";
    // The key is five bytes longer than the file key, up to 16: a 5-byte file key gives 10, and a
    // 16-byte one gives 16.
    return crypto::Md5(input).substr(0, std::min<size_t>(fileKey_.size() + 5, 16));
}

std::string TSecurityHandler::Decrypt(std::string_view data, int32_t n, int32_t g, TCryptUse use,
                                      std::string_view filter) const {
    const TMethod method = MethodFor(use, filter, n);
    if (method == TMethod::None) return std::string(data);
    const std::string key = ObjectKey(n, g, method);
    if (method == TMethod::Rc4) return crypto::Rc4(key, data);
    // Data too short for its vector is empty; data that is not whole blocks, or whose padding
    // is wrong, is read as far as it goes, as other readers do.
    if (data.size() < 16) return {};
    // The body is cut to whole blocks: 40 bytes give a 16-byte vector and a 16-byte body, and the
    // last 8 bytes are dropped.
    const std::string_view body = data.substr(16, (data.size() - 16) / 16 * 16);
    try {
        // Decryption first removes the padding; when that raises, it is repeated keeping every
        // byte.
        return crypto::AesCbcDecrypt(key, data.substr(0, 16), body, true);
    } catch (const Exception&) {
        return crypto::AesCbcDecrypt(key, data.substr(0, 16), body, false);
    }
}

std::string TSecurityHandler::Encrypt(std::string_view data, int32_t n, int32_t g, TCryptUse use,
                                      std::string_view filter) const {
    const TMethod method = MethodFor(use, filter, n);
    if (method == TMethod::None) return std::string(data);
    const std::string key = ObjectKey(n, g, method);
    if (method == TMethod::Rc4) return crypto::Rc4(key, data);
    // The vector is put in front of the ciphertext, where Decrypt reads it from.
    const std::string iv = crypto::RandomBytes(16);
    return iv + crypto::AesCbcEncrypt(key, iv, data, true);
}

}  // namespace tamsel
