/*
 * Builds Type 1 font programs, and a PDF that embeds one, for tests. Type1Charstring turns
 * operator and number text into charstring bytes, and Type1Encrypt applies the format's
 * running-key cipher after a chosen count of leading bytes. Type1Program writes the clear part,
 * then the Private dictionary with its Subrs and CharStrings, each charstring encrypted according
 * to lenIV. The whole private part is encrypted under the eexec key with 4 leading bytes and
 * followed by 512 zeros and cleartomark. Type1FontDocument measures those three parts for
 * /Length1-3 and embeds the program as the font file of a one-page document.
 */
#include "support/Type1Programs.h"

#include <algorithm>
#include <map>

#include "support/PdfBuilder.h"

namespace tamsel::test {

// r starts at the key. Each output byte is the input byte XORed with r's high byte, and r then
// advances from that output byte, so a reader needs the same key and must drop the same number of
// leading bytes. The prefix is one repeated byte, so equal input always gives equal output; a
// negative prefix counts as none.
std::string Type1Encrypt(const std::string& plain, uint16_t key, int prefix) {
    std::string cipher;
    uint32_t r = key;
    std::string data = std::string(static_cast<size_t>(prefix < 0 ? 0 : prefix), '\x2a') + plain;
    for (char c : data) {
        const uint32_t byte = static_cast<uint8_t>(c) ^ (r >> 8);
        // The mask keeps r within 16 bits.
        r = ((byte + r) * 52845u + 22719u) & 0xFFFFu;
        cipher += static_cast<char>(byte);
    }
    return cipher;
}

std::string Type1Charstring(const std::string& text) {
    static const std::map<std::string, std::string> ops = {{"hstem", "\x01"},
                                                           {"vstem", "\x03"},
                                                           {"vmoveto", "\x04"},
                                                           {"rlineto", "\x05"},
                                                           {"hlineto", "\x06"},
                                                           {"vlineto", "\x07"},
                                                           {"rrcurveto", "\x08"},
                                                           {"closepath", "\x09"},
                                                           {"callsubr", "\x0a"},
                                                           {"return", "\x0b"},
                                                           {"hsbw", "\x0d"},
                                                           {"endchar", "\x0e"},
                                                           {"rmoveto", "\x15"},
                                                           {"hmoveto", "\x16"},
                                                           {"vhcurveto", "\x1e"},
                                                           {"hvcurveto", "\x1f"},
                                                           {"dotsection", "\x0c\x00"},
                                                           {"vstem3", "\x0c\x01"},
                                                           {"hstem3", "\x0c\x02"},
                                                           {"seac", "\x0c\x06"},
                                                           {"sbw", "\x0c\x07"},
                                                           {"div", "\x0c\x0c"},
                                                           {"callothersubr", "\x0c\x10"},
                                                           {"pop", "\x0c\x11"},
                                                           {"setcurrentpoint", "\x0c\x21"}};
    std::string out;
    size_t at = 0;
    while (at < text.size()) {
        // Words are split at single spaces. A run of spaces yields empty words, which are skipped,
        // and a missing final space is handled by clamping npos to the end.
        const size_t end = std::min(text.find(' ', at), text.size());
        const std::string word = text.substr(at, end - at);
        at = end + 1;
        if (word.empty()) continue;
        if (const auto op = ops.find(word); op != ops.end()) {
            out += op->second;
            if (word == "dotsection") out += '\0';  // the literal's second byte is its end
            continue;
        }
        // std::stol throws std::invalid_argument for a word that is neither an operator nor a
        // number.
        const long v = std::stol(word);
        if (v >= -107 && v <= 107) {
            // One byte for small values: 0 becomes 139 and -107 becomes 32.
            out += static_cast<char>(v + 139);
        } else if (v >= 108 && v <= 1131) {
            // Two bytes: 500 gives (500 - 108) / 256 = 1, so 248, then 392 % 256 = 136.
            out += static_cast<char>((v - 108) / 256 + 247);
            out += static_cast<char>((v - 108) % 256);
        } else if (v <= -108 && v >= -1131) {
            // Two bytes: -200 gives 92 / 256 = 0, so 251, then 92.
            out += static_cast<char>((-v - 108) / 256 + 251);
            out += static_cast<char>((-v - 108) % 256);
        } else {
            // Any other value becomes 255 followed by its low 32 bits, highest byte first.
            out += '\xff';
            for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>(v >> shift);
        }
    }
    return out;
}

std::string Type1Program(const TType1Font& font) {
    // clearExtra goes after /FontBBox and before /Encoding. Codes 65-68 and 97 are mapped, as are
    // 194 and 200.
    std::string clear =
        "%!PS-AdobeFont-1.0: Handmade 001\n11 dict begin\n/FontName /Handmade def\n"
        "/FontType 1 def\n/PaintType 0 def\n/FontMatrix [0.001 0 0 0.001 0 0] readonly def\n"
        "/FontBBox {-13 -250 1003 781} readonly def\n" +
        font.clearExtra +
        "/FontInfo 2 dict dup begin /Notice (Made by a test \\(no rights\\)) readonly def end "
        "readonly def\n/Encoding 256 array\n0 1 255 {1 index exch /.notdef put} for\n"
        "dup 65 /A put\ndup 66 /B put\ndup 67 /C put\ndup 68 /D put\ndup 97 /A put\n"
        "dup 194 /acute put\ndup 200 /Aacute put\nreadonly def\ncurrentdict end\n"
        "currentfile eexec\n";
    std::string priv =
        "dup /Private 12 dict dup begin\n/RD{string currentfile exch readstring "
        "pop}executeonly def\n/ND{noaccess def}executeonly def\n/NP{noaccess put}"
        "executeonly def\n/BlueValues [-22 0 683 705 431 448 666] def\n"
        "/OtherBlues [-206 -194] def\n/BlueScale 0.04379 def\n/BlueShift 7 def\n"
        "/StdHW [31] def\n/StdVW [69.5] def\n/StemSnapH [22 31 40] def\n"
        "/ForceBold false def\n/MinFeature {16 16} def\n/password 5839 def\n" +
        font.privateExtra;
    // A written text takes precedence over lenIV. This lets a test declare a /lenIV that differs
    // from the prefix length actually used for encryption. With neither set, lenIV 4 writes no
    // entry.
    if (!font.lenIVWritten.empty()) {
        priv += "/lenIV " + font.lenIVWritten + " def\n";
    } else if (font.lenIV != 4) {
        priv += "/lenIV " + std::to_string(font.lenIV) + " def\n";
    }
    // With lenIV below zero the charstrings stay plain; otherwise each one gets lenIV leading
    // bytes under the charstring key.
    auto blob = [&](const std::string& code) {
        return font.lenIV < 0 ? Type1Charstring(code)
                              : Type1Encrypt(Type1Charstring(code), 4330, font.lenIV);
    };
    priv += "/Subrs " + std::to_string(font.subrs.size()) + " array\n";
    for (size_t i = 0; i < font.subrs.size(); ++i) {
        const std::string data = blob(font.subrs[i]);
        // The count before RD is the size of the encrypted blob, not of the text. RD reads exactly
        // that many bytes, so any other count would misalign everything after it.
        priv += "dup " + std::to_string(i) + " " + std::to_string(data.size()) + " RD " + data +
                " NP\n";
    }
    priv += "ND\n2 index /CharStrings " + std::to_string(font.glyphs.size()) + " dict dup begin\n";
    // Glyphs are written in the vector's order, and the dictionary's declared size is the glyph
    // count.
    for (const auto& [name, code] : font.glyphs) {
        const std::string data = blob(code);
        priv.append("/").append(name).append(" ").append(std::to_string(data.size()));
        priv.append(" RD ").append(data).append(" ND\n");
    }
    priv +=
        "end\nend\nreadonly put\nnoaccess put\ndup /FontName get exch definefont pop\n"
        "mark currentfile closefile\n";
    // Type1FontDocument relies on the 512 zeros to find where the encrypted part ends.
    return clear + Type1Encrypt(priv, 55665, 4) + std::string(512, '0') + "\ncleartomark\n";
}

std::string Type1FontDocument(const std::string& program) {
    // Length1 runs through "eexec" and the newline after it: the word's 5 letters plus 1.
    const size_t clear = program.find("eexec") + 6;
    // rfind finds the trailer's zeros even when the encrypted bytes themselves end in '0' bytes.
    const size_t zeros = program.rfind(std::string(512, '0'));
    const std::string lengths = "/Length1 " + std::to_string(clear) + " /Length2 " +
                                std::to_string(zeros - clear) + " /Length3 " +
                                std::to_string(program.size() - zeros);
    // "ABCD" is codes 65-68, which matches /FirstChar, /LastChar and the four /Widths.
    const std::string content = "BT /F1 24 Tf 72 700 Td (ABCD) Tj ET";
    PdfBuilder pdf;
    pdf.Object(1, "<< /Type /Catalog /Pages 2 0 R >>")
        .Object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>")
        .Object(3,
                "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R "
                "/Resources << /Font << /F1 5 0 R >> >> >>")
        .Stream(4, "", content)
        .Object(5,
                "<< /Type /Font /Subtype /Type1 /BaseFont /Handmade /FirstChar 65 /LastChar 68 "
                "/Widths [600 620 700 640] /FontDescriptor 6 0 R >>")
        .Object(6,
                "<< /Type /FontDescriptor /FontName /Handmade /Flags 4 /FontBBox [-13 -250 1003 "
                "781] /ItalicAngle 0 /Ascent 781 /Descent -250 /CapHeight 700 /StemV 80 "
                "/FontFile 7 0 R >>")
        .Stream(7, lengths, program)
        .XRef("/Root 1 0 R");
    return pdf.Data();
}

}  // namespace tamsel::test
