// Follows a glyph's Type 2 charstring through its subroutine calls: marks every subroutine
// the glyph reaches and, when asked, writes the glyph flat (each call replaced by the body it
// calls). Hint masks are passed over by counting the stems declared before them. Throws
// EFontNotConverted on anything it cannot follow: a subroutine number that is not a plain
// operand, one out of range, calls nested deeper than Type 2 allows, a reserved operator.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fonts/FontBudget.h"

namespace tamsel {

struct TCffSubrs {
    explicit TCffSubrs(const std::vector<std::string_view>& bodies);
    const std::vector<std::string_view>& Bodies;
    std::vector<bool> Used;
    int32_t Bias;
};

class TCffSubrWalker {
  public:
    // `local` may be null (a font without local subroutines). Bytes interpreted over all
    // glyphs are paid from `walked`, and the flat glyphs' bytes from `flattened`, so that calls
    // that branch out can neither run nor grow for long: EFontBudgetExhausted when either
    // runs out.
    TCffSubrWalker(TCffSubrs& global, TCffSubrs* local, TFontBudget& walked, TFontBudget& flattened)
        : global_(global), local_(local), walked_(walked), flattened_(flattened) {}

    // Walks one glyph; `flat` (when not null) receives it without subroutine calls.
    void Walk(std::string_view charstring, std::string* flat);

  private:
    struct TOperand {
        bool Known = false;  // a number as written, not a computed one
        int32_t Value = 0;   // its integer value when Known
        size_t FlatAt = 0;   // where its bytes begin in the flat glyph
    };

    void Run(std::string_view code, int depth);
    void CallSubr(TCffSubrs* subrs, int depth);
    void CountStems();
    void AppendFlat(std::string_view bytes) {
        flattened_.Spend(bytes.size());
        flat_->append(bytes);
    }

    TCffSubrs& global_;
    TCffSubrs* local_;
    TFontBudget& walked_;
    TFontBudget& flattened_;
    std::string* flat_ = nullptr;
    std::vector<TOperand> stack_;
    bool depthKnown_ = true;  // false after an arithmetic operator: the stack's size is not known
    size_t stems_ = 0;
    bool ended_ = false;
};

}  // namespace tamsel
