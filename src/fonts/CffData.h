// The building blocks of a CFF font: INDEX structures and DICT operands (integers, reals as
// written, fixed-size offsets that can be filled in once the layout is known).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tamsel {

// DICT operand and operator bytes.
constexpr uint8_t kCffInt16Operand = 28;
constexpr uint8_t kCffInt32Operand = 29;
constexpr uint8_t kCffRealOperand = 30;
constexpr uint8_t kCffEscape = 12;
constexpr int kCffEscapedFrom = 1200;  // escaped operators count as 1200 + their second byte

// DICT operators (Top, Private and font dictionaries).
enum TCffOperator : int {
    kCffNotice = 1,
    kCffFontBBox = 5,
    kCffBlueValues = 6,
    kCffOtherBlues = 7,
    kCffFamilyBlues = 8,
    kCffFamilyOtherBlues = 9,
    kCffStdHW = 10,
    kCffStdVW = 11,
    kCffCharset = 15,
    kCffEncoding = 16,
    kCffCharStrings = 17,
    kCffPrivate = 18,
    kCffSubrs = 19,
    kCffDefaultWidthX = 20,
    kCffNominalWidthX = 21,
    kCffCopyright = 1200,
    kCffCharstringType = 1206,
    kCffFontMatrix = 1207,
    kCffBlueScale = 1209,
    kCffBlueShift = 1210,
    kCffBlueFuzz = 1211,
    kCffStemSnapH = 1212,
    kCffStemSnapV = 1213,
    kCffForceBold = 1214,
    kCffLanguageGroup = 1217,
    kCffExpansionFactor = 1218,
    kCffRos = 1230,
    kCffFdArray = 1236,
    kCffFdSelect = 1237,
};

// The INDEX's count has 16 bits, its offsets at most 32.
constexpr size_t kCffIndexMaxCount = 0xFFFF;

// Throws EFontNotConverted when the items do not fit an INDEX.
std::string CffIndex(const std::vector<std::string>& items);

class TCffDict {
  public:
    // An operand as a Type 1 font writes it ("12", "-0.5", ".04379"), kept to the digit; throws
    // EFontNotConverted for what no DICT operand can hold (an integer beyond 32 bits).
    void Number(std::string_view text);
    void Integer(int64_t value);
    // Five bytes whatever the value, so that the dictionary's size does not depend on it.
    void Offset(int32_t value);
    // Operands already in DICT encoding, copied from another font as they are.
    void Encoded(std::string_view operands) { bytes_ += operands; }
    // One-byte operators below 12; escaped ones as 1200 + their second byte.
    void Operator(int op);
    const std::string& Bytes() const { return bytes_; }

  private:
    void Real(std::string_view text);
    std::string bytes_;
};

}  // namespace tamsel
