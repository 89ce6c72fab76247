#include "fonts/CffSubrWalker.h"

#include "fonts/CffReader.h"
#include "fonts/FontError.h"
#include "fonts/Type2Operators.h"

namespace tamsel {

namespace {

// Type 2 allows ten nested subroutine calls, and 48 operands (more are tolerated here, but
// not without end: they are held until an operator clears them).
constexpr int kMaxDepth = 10;
constexpr size_t kMaxOperands = 1024;

bool ClearsStack(uint8_t op) {
    switch (op) {
        case 4:
        case 5:
        case 6:
        case 7:
        case 8:  // moves and lines
        case 21:
        case 22:
        case 24:
        case 25:
        case 26:
        case 27:
        case 30:
        case 31:
            return true;
        default:
            return false;
    }
}

bool ClearsStackEscaped(uint8_t op) {
    return op == 0 || (op >= 34 && op <= 37);  // dotsection, the flex operators
}

// and, or, not, abs, add, sub, div, neg, eq, drop, put, get, ifelse, random, mul, sqrt, dup,
// exch, index, roll: what they leave is not known here.
bool ComputesEscaped(uint8_t op) {
    return (op >= 3 && op <= 5) || (op >= 9 && op <= 12) || op == 14 || op == 15 || op == 18 ||
           (op >= 20 && op <= 24) || (op >= 26 && op <= 30);
}

}  // namespace

TCffSubrs::TCffSubrs(const std::vector<std::string_view>& bodies)
    : Bodies(bodies), Used(bodies.size()), Bias(CffSubrBias(bodies.size())) {}

void TCffSubrWalker::Walk(std::string_view charstring, std::string* flat) {
    flat_ = flat;
    stack_.clear();
    depthKnown_ = true;
    stems_ = 0;
    ended_ = false;
    Run(charstring, 0);
}

void TCffSubrWalker::CountStems() {
    if (!depthKnown_) throw EFontNotConverted("stems after a computed operand");
    stems_ += stack_.size() / 2;
    stack_.clear();
}

void TCffSubrWalker::CallSubr(TCffSubrs* subrs, int depth) {
    if (!subrs) throw EFontNotConverted("a call to missing local subroutines");
    if (stack_.empty() || !stack_.back().Known) {
        throw EFontNotConverted("a subroutine number that is not an operand");
    }
    const TOperand operand = stack_.back();
    stack_.pop_back();
    const int64_t number = int64_t{operand.Value} + subrs->Bias;
    if (number < 0 || static_cast<size_t>(number) >= subrs->Bodies.size()) {
        throw EFontNotConverted("a subroutine number out of range");
    }
    if (depth >= kMaxDepth) throw EFontNotConverted("subroutines nested too deep");
    const auto index = static_cast<size_t>(number);
    subrs->Used[index] = true;
    if (flat_) flat_->resize(operand.FlatAt);
    Run(subrs->Bodies[index], depth + 1);
}

void TCffSubrWalker::Run(std::string_view code, int depth) {
    walked_.Spend(code.size());
    size_t at = 0;
    const auto byte = [&code](size_t i) {
        if (i >= code.size()) throw EFontNotConverted("a charstring cut short");
        return static_cast<uint8_t>(code[i]);
    };
    while (at < code.size() && !ended_) {
        const size_t start = at;
        const uint8_t b0 = byte(at);
        if (b0 >= 32 || b0 == kShortint) {
            TOperand operand;
            operand.FlatAt = flat_ ? flat_->size() : 0;
            operand.Known = true;
            if (b0 == kShortint) {
                operand.Value = static_cast<int16_t>(byte(at + 1) << 8 | byte(at + 2));
                at += 3;
            } else if (b0 <= 246) {
                operand.Value = b0 - 139;
                at += 1;
            } else if (b0 <= 250) {
                operand.Value = (b0 - 247) * 256 + byte(at + 1) + 108;
                at += 2;
            } else if (b0 <= 254) {
                operand.Value = -(b0 - 251) * 256 - byte(at + 1) - 108;
                at += 2;
            } else {
                // 16.16 fixed: a subroutine number only when it has no fraction.
                const auto value = static_cast<int32_t>(uint32_t{byte(at + 1)} << 24 |
                                                        uint32_t{byte(at + 2)} << 16 |
                                                        uint32_t{byte(at + 3)} << 8 | byte(at + 4));
                operand.Known = value % 65536 == 0;
                operand.Value = value / 65536;
                at += 5;
            }
            if (stack_.size() >= kMaxOperands) throw EFontNotConverted("the stack overflows");
            stack_.push_back(operand);
            if (flat_) AppendFlat(code.substr(start, at - start));
            continue;
        }
        at += b0 == kEscape ? 2 : 1;
        const uint8_t op = b0 == kEscape ? byte(start + 1) : b0;
        if (b0 == kCallsubr || b0 == kCallgsubr) {
            CallSubr(b0 == kCallsubr ? local_ : &global_, depth);
            continue;
        }
        if (b0 == kReturn) {
            if (depth == 0) throw EFontNotConverted("return outside a subroutine");
            return;
        }
        if (flat_) AppendFlat(code.substr(start, at - start));
        if (b0 == kEndchar) {
            ended_ = true;
        } else if (b0 == kHstem || b0 == kVstem || b0 == kHstemhm || b0 == kVstemhm) {
            CountStems();
        } else if (b0 == kHintmask || b0 == kCntrmask) {
            CountStems();  // the stack's pairs are an implicit vstem
            const size_t maskBytes = (stems_ + 7) / 8;
            if (code.size() - at < maskBytes) throw EFontNotConverted("a hint mask cut short");
            if (flat_) AppendFlat(code.substr(at, maskBytes));
            at += maskBytes;
        } else if (b0 == kEscape && ComputesEscaped(op)) {
            stack_.clear();
            depthKnown_ = false;
        } else if ((b0 == kEscape && ClearsStackEscaped(op)) ||
                   (b0 != kEscape && ClearsStack(op))) {
            stack_.clear();
            depthKnown_ = true;
        } else {
            throw EFontNotConverted("an operator not followed: " + std::to_string(op));
        }
    }
}

}  // namespace tamsel
