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

std::string CffIndex(const std::vector<std::string>& items);

class TCffDict {
  public:
    // An operand as a Type 1 font writes it ("12", "-0.5", ".04379"), kept to the digit.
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
