/*
 * Splits a Type 1 program at its eexec word and reads the clear-text definitions token by token:
 * name, matrix, box, encoding and notices. It rejects fonts it cannot carry, such as multiple
 * master fonts or a painting type other than 0. The rest is decoded from hexadecimal when its
 * first four bytes are hex digits. It is then decrypted with the eexec key, its first four plain
 * bytes are dropped, and ReadPrivate scans it for Private values, Subrs and CharStrings. Each
 * binary token there is decrypted again with the charstring key, less lenIV bytes, and filed under
 * the number or name kept two tokens before it.
 */
#include "fonts/Type1Program.h"

#include <cstdint>

#include "fonts/FontError.h"
#include "fonts/PostScriptTokens.h"

namespace tamsel {

namespace {

using TKind = TPsToken::TKind;

// Keys and prefix handed to Type1Decrypt: the first for the whole eexec part, the second for every
// subroutine and charstring. The prefix is also the number of leading digits that
// HexEncryptedBytes checks.
constexpr uint16_t kEexecKey = 55665;
constexpr uint16_t kCharStringKey = 4330;
constexpr size_t kEexecPrefix = 4;

// Returns -1 for any non-digit, so callers use one call both to test a character and to decode it.
int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The encrypted part written in hexadecimal (white space between digits) as bytes, when its
// first four bytes are hexadecimal digits; nothing when it is binary, to be read as it is.
std::optional<std::string> HexEncryptedBytes(std::string_view data) {
    // Fewer than four bytes can never pass the test, so such a short part is decrypted as binary.
    bool hex = data.size() >= kEexecPrefix;
    for (size_t i = 0; hex && i < kEexecPrefix; ++i) hex = HexValue(data[i]) >= 0;
    if (!hex) return std::nullopt;
    std::string bytes;
    int high = -1;
    // Digits pair up high then low, and white space is skipped even inside a pair. The first other
    // character ends the data, so a trailing unpaired digit is dropped: "a 1 b" yields one byte,
    // 0xA1.
    for (char c : data) {
        const int value = HexValue(c);
        if (value < 0) {
            if (c == ' ' || c == '\t' || c == '\r' || c == '\n') continue;
            break;
        }
        if (high < 0) {
            high = value;
        } else {
            bytes += static_cast<char>(high * 16 + value);
            high = -1;
        }
    }
    return bytes;
}

// The numbers of an array or procedure that starts after `key`, or the one value there.
std::vector<std::string> ValueAfter(TPsTokens& tokens) {
    std::vector<std::string> values;
    // A value that is not opened by an Open token is returned alone, so "/BlueScale 0.039625"
    // gives {"0.039625"}, while "[-15 0 500 515]" gives four strings. An array cut off by the end
    // of the text throws, since End is not a Number.
    TPsToken token = tokens.Next();
    if (token.Kind != TKind::Open) {
        values.emplace_back(token.Text);
        return values;
    }
    for (token = tokens.Next(); token.Kind != TKind::Close; token = tokens.Next()) {
        if (token.Kind != TKind::Number)
            throw EFontNotConverted("an array holds more than numbers");
        values.emplace_back(token.Text);
    }
    return values;
}

// Checked in both the clear and the private part, so one of these keys anywhere rejects the font.
bool IsMultipleMasterKey(std::string_view name) {
    return name == "/WeightVector" || name == "/BlendDesignPositions" ||
           name == "/BlendAxisTypes" || name == "/Blend" || name == "/BlendDesignMap";
}

// The clear-text part up to "eexec"; returns where the encrypted part begins.
size_t ReadClearText(std::string_view text, TType1Program& font) {
    TPsTokens tokens(text);
    for (TPsToken token = tokens.Next(); token.Kind != TKind::End; token = tokens.Next()) {
        // The white space after eexec is skipped so that the hex probe and the decryption both
        // start at the first encrypted byte.
        if (token.Kind == TKind::Word && token.Text == "eexec") {
            size_t start = token.End;
            while (start < text.size() && (text[start] == ' ' || text[start] == '\t' ||
                                           text[start] == '\r' || text[start] == '\n')) {
                ++start;
            }
            return start;
        }
        // Only Name tokens start a definition; words, numbers and anything a branch did not
        // consume are passed over.
        if (token.Kind != TKind::Name) continue;
        const std::string_view key = token.Text;
        if (IsMultipleMasterKey(key)) throw EFontNotConverted("a multiple master font");
        if (key == "/FontName") {
            const TPsToken name = tokens.Next();
            if (name.Kind != TKind::Name) throw EFontNotConverted("FontName is no name");
            font.FontName = std::string(name.Text.substr(1));
        } else if (key == "/FontMatrix") {
            font.FontMatrix = ValueAfter(tokens);
            if (font.FontMatrix.size() != 6) throw EFontNotConverted("FontMatrix not 6 numbers");
        } else if (key == "/FontBBox") {
            font.FontBBox = ValueAfter(tokens);
            if (font.FontBBox.size() != 4) throw EFontNotConverted("FontBBox not 4 numbers");
        } else if (key == "/FontType" || key == "/PaintType") {
            // Only its definition counts ("/FontType get" may stand in procedures).
            const TPsToken value = tokens.Next();
            // A value that is not a number passes; a number must be 1 for FontType and 0 for
            // PaintType, so "/PaintType 2" throws.
            const bool plain = value.Kind != TKind::Number ||
                               (key == "/FontType" ? value.Text == "1" : value.Text == "0");
            if (!plain) throw EFontNotConverted(std::string(key) + " " + std::string(value.Text));
        } else if (key == "/Notice" || key == "/Copyright") {
            const TPsToken value = tokens.Next();
            // Only a parenthesized string is kept, as bytes; a string of another form leaves the
            // field unset.
            if (value.Kind == TKind::String && value.Text.front() == '(') {
                (key == "/Notice" ? font.Notice : font.Copyright) = PsStringBytes(value.Text);
            }
        } else if (key == "/Encoding") {
            const TPsToken first = tokens.Next();
            // StandardEncoding leaves Encoding empty and ends this entry at once.
            if (first.Kind == TKind::Word && first.Text == "StandardEncoding") {
                font.StandardEncoding = true;
                continue;
            }
            // "dup code /name put" entries until the array is defined.
            std::vector<TPsToken> last;
            for (TPsToken t = tokens.Next(); !(t.Kind == TKind::Word && t.Text == "def");
                 t = tokens.Next()) {
                if (t.Kind == TKind::End) throw EFontNotConverted("the encoding runs out");
                last.push_back(t);
                // A window of the last four tokens matches "dup code /name put" wherever it
                // completes, and the loop stops at the first def word. So "dup 65 /A put" adds
                // (65, "A") in the order the file gives, and repeated codes are added again.
                if (last.size() > 4) last.erase(last.begin());
                if (last.size() == 4 && last[0].Text == "dup" && last[1].Kind == TKind::Number &&
                    last[2].Kind == TKind::Name && last[3].Text == "put") {
                    const auto code = PsNumber(last[1].Text);
                    // The code must be a whole number from 0 to 255.
                    if (!PsIsInteger(last[1].Text) || *code < 0 || *code > 255) {
                        throw EFontNotConverted("an encoding code out of range");
                    }
                    font.Encoding.emplace_back(static_cast<int>(*code),
                                               std::string(last[2].Text.substr(1)));
                }
            }
        }
    }
    // Running out of tokens before the eexec word rejects the font.
    throw EFontNotConverted("no eexec part");
}

void ReadPrivate(std::string_view text, TType1Program& font) {
    // Values until /Subrs or /CharStrings; after either, names only switch the section or own the
    // data that follows.
    enum class TSection { Values, Subrs, CharStrings } section = TSection::Values;
    // Stays 4 unless /lenIV comes before the data; -1 means charstrings are taken without
    // decryption.
    int lenIV = 4;
    std::vector<TPsToken> last;  // the tokens before the current one, at most three
    TPsTokens tokens(text);
    for (TPsToken token = tokens.Next(); token.Kind != TKind::End; token = tokens.Next()) {
        // What follows is the zeros that pad the encrypted part, decrypted to noise.
        if (token.Kind == TKind::Word && token.Text == "closefile") break;
        if (token.Kind == TKind::Binary) {
            if (last.size() < 2) throw EFontNotConverted("binary data without a name");
            // The owner is the second-to-last token kept: with last = {dup, 5, 23} it is 5, and
            // with {..., /A, 23} it is /A.
            const TPsToken& owner = last[last.size() - 2];
            std::string plain =
                lenIV < 0 ? std::string(token.Text)
                          : Type1Decrypt(token.Text, kCharStringKey, static_cast<size_t>(lenIV));
            if (section == TSection::Subrs && owner.Kind == TKind::Number) {
                const auto index = PsNumber(owner.Text);
                // Subroutine numbers must be integers from 0 to 65535. Subrs grows to fit, numbers
                // never given stay empty optionals, and a repeated number overwrites the earlier
                // data.
                if (!PsIsInteger(owner.Text) || *index < 0 || *index > 65535) {
                    throw EFontNotConverted("a subroutine number out of range");
                }
                const auto i = static_cast<size_t>(*index);
                if (font.Subrs.size() <= i) font.Subrs.resize(i + 1);
                font.Subrs[i] = std::move(plain);
            } else if (section == TSection::CharStrings && owner.Kind == TKind::Name) {
                // Glyphs keep file order, and a repeated name is appended again.
                font.CharStrings.emplace_back(std::string(owner.Text.substr(1)), std::move(plain));
            } else {
                throw EFontNotConverted("binary data out of place");
            }
            // Cleared so that the next binary token needs two fresh tokens before it.
            last.clear();
            continue;
        }
        last.push_back(token);
        // Holds at most three tokens, enough for the owner lookup above.
        if (last.size() > 3) last.erase(last.begin());
        if (token.Kind != TKind::Name) continue;
        const std::string_view key = token.Text;
        if (IsMultipleMasterKey(key)) throw EFontNotConverted("a multiple master font");
        if (key == "/Subrs") {
            section = TSection::Subrs;
        } else if (key == "/CharStrings") {
            section = TSection::CharStrings;
        } else if (section != TSection::Values) {
            continue;  // glyph names, or keys of the procedures around the data
        } else if (key == "/lenIV") {
            const TPsToken value = tokens.Next();
            // Any negative value means charstrings without encryption.
            const auto number = PsNumber(value.Text);
            // A value that is not an integer, or one above 64, is rejected.
            if (!number || !PsIsInteger(value.Text) || *number > 64) {
                throw EFontNotConverted("lenIV " + std::string(value.Text));
            }
            lenIV = *number < 0 ? -1 : static_cast<int>(*number);
        } else if (key == "/BlueValues" || key == "/OtherBlues" || key == "/FamilyBlues" ||
                   key == "/FamilyOtherBlues" || key == "/StdHW" || key == "/StdVW" ||
                   key == "/StemSnapH" || key == "/StemSnapV" || key == "/BlueScale" ||
                   key == "/BlueShift" || key == "/BlueFuzz" || key == "/ForceBold" ||
                   key == "/LanguageGroup" || key == "/ExpansionFactor") {
            // Stored as the written text; a later definition of the same key replaces an earlier
            // one.
            font.Private[std::string(key.substr(1))] = ValueAfter(tokens);
        }
    }
    // A private part that defines no glyph is rejected.
    if (font.CharStrings.empty()) throw EFontNotConverted("no charstrings");
}

}  // namespace

std::string Type1Decrypt(std::string_view data, uint16_t key, size_t skip) {
    // The arithmetic is modulo 2^16: unsigned, so that the products wrap as the format means.
    constexpr uint32_t kC1 = 52845;
    constexpr uint32_t kC2 = 22719;
    std::string plain(data.size() > skip ? data.size() - skip : 0, '\0');
    uint32_t r = key;
    // r advances from the cipher byte, not the plain one, so the skipped bytes still move the key.
    // The result has data.size() - skip bytes, or none when skip covers the whole input.
    for (size_t i = 0; i < data.size(); ++i) {
        const uint32_t cipher = static_cast<uint8_t>(data[i]);
        if (i >= skip) plain[i - skip] = static_cast<char>(cipher ^ (r >> 8));
        r = ((cipher + r) * kC1 + kC2) & 0xFFFFu;
    }
    return plain;
}

TType1Program ReadType1Program(std::string_view program) {
    TType1Program font;
    const size_t encrypted = ReadClearText(program, font);
    // Checked before decryption, so a font missing these fails without its encrypted part being
    // read.
    if (font.FontName.empty() || font.FontBBox.empty()) {
        throw EFontNotConverted("no FontName or FontBBox");
    }
    if (!font.StandardEncoding && font.Encoding.empty()) throw EFontNotConverted("no encoding");
    const std::string_view rest = program.substr(encrypted);
    // The decoded bytes live in `hex` while ReadPrivate reads them through a view of the
    // decryption.
    const std::optional<std::string> hex = HexEncryptedBytes(rest);
    ReadPrivate(Type1Decrypt(hex ? std::string_view(*hex) : rest, kEexecKey, kEexecPrefix), font);
    return font;
}

}  // namespace tamsel
