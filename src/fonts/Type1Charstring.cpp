/*
 * Interprets one Type 1 charstring and its subroutines into a TGlyphOutline. Execute walks the
 * bytes, pushes numbers onto a 24-entry stack, hands operators to Operator or Escape, and recurses
 * for callsubr. Relative moves and curves become absolute 16.16 points, stems become hint sets,
 * and OtherSubrs 0 to 3 are followed for flex and hint replacement, while any other OtherSubr is
 * refused. Work is charged twice: per glyph in bytesLeft_ and itemsLeft_, and across glyphs
 * through the TType1Work passed in.
 */
#include "fonts/Type1Charstring.h"

#include <algorithm>
#include <array>
#include <cstdint>

#include "fonts/FontBudget.h"
#include "fonts/FontError.h"

namespace tamsel {

namespace {

constexpr size_t kMaxStack = 24;  // the Type 1 limit
// Depth 0 is the charstring itself, so up to ten subroutine calls may nest.
constexpr int kMaxSubrDepth = 10;
// The reference point plus the six points of two curves.
constexpr size_t kFlexPoints = 7;
constexpr size_t kMaxArgs = 6;          // rrcurveto's, vstem3's and hstem3's
constexpr size_t kMaxStemsPerSet = 96;  // what a Type 2 charstring can declare
// Far above any real glyph's, so that only subroutines that call each other in a wide fan
// reach them: bytes run (a unit more per call), and path operators and stems kept.
constexpr uint64_t kMaxBytesPerGlyph = uint64_t{4} << 20;
constexpr uint64_t kMaxOutlineItemsPerGlyph = uint64_t{1} << 16;
// The largest coordinate kept: 2^31 units, the reach of a Type 1 number, so that sums and
// differences of two stay far inside 64 bits (Type 2 holds much less, its writer checks).
constexpr TFixed kMaxMagnitude = TFixed{1} << 47;

// Push and Sum pass every value through here. Two values within 2^47 add to at most 2^48, so the
// addition in Sum cannot overflow.
TFixed Bounded(TFixed value) {
    if (value > kMaxMagnitude || value < -kMaxMagnitude) {
        throw EFontNotConverted("a coordinate out of range");
    }
    return value;
}
// The sum of operands or coordinates, each within kMaxMagnitude.
TFixed Sum(TFixed a, TFixed b) {
    return Bounded(a + b);
}

enum TOperator : int {
    kHstem = 1,
    kVstem = 3,
    kVmoveto = 4,
    kRlineto = 5,
    kHlineto = 6,
    kVlineto = 7,
    kRrcurveto = 8,
    kClosepath = 9,
    kCallsubr = 10,
    kReturn = 11,
    kEscape = 12,
    kHsbw = 13,
    kEndchar = 14,
    kRmoveto = 21,
    kHmoveto = 22,
    kVhcurveto = 30,
    kHvcurveto = 31,
};
enum TEscape : int {
    kDotsection = 0,
    kVstem3 = 1,
    kHstem3 = 2,
    kSeac = 6,
    kSbw = 7,
    kDiv = 12,
    kCallothersubr = 16,
    kPop = 17,
    kSetcurrentpoint = 33,
};

// Divides the magnitudes and rounds half away from zero. For 7 / 2, in 16.16 as 458752 / 131072,
// it computes (458752 * 65536 + 65536) / 131072 = 229376, which is 3.5. The check keeps ua * 65536
// + ub / 2 within 64 bits.
TFixed DivFixed(TFixed a, TFixed b) {
    if (b == 0) throw EFontNotConverted("div by zero");
    const bool negative = (a < 0) != (b < 0);
    const TFixed ua = a < 0 ? -a : a;
    const TFixed ub = b < 0 ? -b : b;
    if (ua > (INT64_MAX - ub / 2) / kFixedOne) throw EFontNotConverted("div overflows");
    const TFixed q = (ua * kFixedOne + ub / 2) / ub;
    return negative ? -q : q;
}

class TInterpreter {
  public:
    TInterpreter(const std::vector<std::optional<std::string>>& subrs, TType1Work& work)
        : subrs_(subrs), work_(work) {
        glyph_.HintSets.emplace_back();
        stack_.reserve(kMaxStack);
    }

    TGlyphOutline Run(std::string_view charstring) {
        Execute(charstring, 0);
        if (!ended_) throw EFontNotConverted("a charstring without endchar");
        // A moveto at the end starts nothing.
        if (!glyph_.Ops.empty() && glyph_.Ops.back().Kind == TPathOp::TKind::Move) {
            glyph_.Ops.pop_back();
        }
        return std::move(glyph_);
    }

  private:
    // Returns true at endchar (or seac), false at return.
    bool Execute(std::string_view code, int depth) {
        if (depth > kMaxSubrDepth) throw EFontNotConverted("subroutines nested too deep");
        // Each run of a charstring or subroutine costs its length plus one, so even a chain of
        // calls to empty subroutines costs a unit per call. The cost comes off both this glyph's
        // bytes and the shared Interpreted budget.
        const uint64_t cost = code.size() + 1;
        if (cost > bytesLeft_) throw EFontBudgetExhausted("a glyph too long to run");
        bytesLeft_ -= cost;
        work_.Interpreted.Spend(cost);
        size_t i = 0;
        while (i < code.size()) {
            const int v = static_cast<uint8_t>(code[i++]);
            if (v >= 32) {
                Push(ReadNumber(code, i, v));
                continue;
            }
            if (v == kEscape) {
                if (i >= code.size()) throw EFontNotConverted("a charstring cut short");
                if (Escape(static_cast<uint8_t>(code[i++]))) return true;
                continue;
            }
            if (v == kCallsubr) {
                const size_t index = SubrIndex(PopInteger());
                // A true result means endchar or seac was reached. It is passed up through every
                // nesting level, so execution stops at once.
                if (Execute(*subrs_[index], depth + 1)) return true;
                continue;
            }
            if (v == kReturn) return false;
            if (Operator(v)) return true;
        }
        // A subroutine that runs out of bytes without return acts as if it returned; only the
        // charstring itself must end with endchar or seac.
        if (depth == 0) throw EFontNotConverted("a charstring without endchar");
        return false;
    }

    // Bytes 32 to 246 give v - 139, that is -107 to 107. Bytes 247 to 250, with one more byte w,
    // give (v - 247) * 256 + w + 108, so 247 0 is 108, and bytes 251 to 254 give the negative of
    // the same. Byte 255 is followed by a signed 32-bit big-endian integer. Every value is scaled
    // to 16.16.
    static TFixed ReadNumber(std::string_view code, size_t& i, int v) {
        if (v <= 246) return TFixed{v - 139} * kFixedOne;
        if (v == 255) {
            if (i + 4 > code.size()) throw EFontNotConverted("a number cut short");
            uint32_t raw = 0;
            for (int k = 0; k < 4; ++k) raw = raw << 8 | static_cast<uint8_t>(code[i++]);
            return TFixed{static_cast<int32_t>(raw)} * kFixedOne;
        }
        if (i >= code.size()) throw EFontNotConverted("a number cut short");
        const int w = static_cast<uint8_t>(code[i++]);
        const int value = v <= 250 ? (v - 247) * 256 + w + 108 : -(v - 251) * 256 - w - 108;
        return TFixed{value} * kFixedOne;
    }

    // An index past the end, or one naming a subroutine the list holds as nullopt, is refused.
    size_t SubrIndex(int64_t index) const {
        if (index < 0 || static_cast<size_t>(index) >= subrs_.size() ||
            !subrs_[static_cast<size_t>(index)]) {
            throw EFontNotConverted("a missing subroutine");
        }
        return static_cast<size_t>(index);
    }

    void Push(TFixed value) {
        if (stack_.size() >= kMaxStack) throw EFontNotConverted("the stack overflows");
        stack_.push_back(Bounded(value));
    }
    TFixed Pop() {
        if (stack_.empty()) throw EFontNotConverted("the stack runs empty");
        const TFixed value = stack_.back();
        stack_.pop_back();
        return value;
    }
    int64_t PopInteger() {
        const TFixed value = Pop();
        // Counts and indexes must be whole numbers: the low 16 bits must be zero.
        if (value % kFixedOne != 0) throw EFontNotConverted("a fraction where a count goes");
        return value / kFixedOne;
    }
    // The n arguments of an operator (six at most), bottom first; the stack is cleared.
    std::array<TFixed, kMaxArgs> Args(size_t n) {
        if (stack_.size() < n) throw EFontNotConverted("too few arguments");
        std::array<TFixed, kMaxArgs> args{};
        // Values below the top n are dropped with the rest: for a stack a b c, Args(2) gives b, c.
        std::copy(stack_.end() - static_cast<std::ptrdiff_t>(n), stack_.end(), args.begin());
        stack_.clear();
        return args;
    }

    // Stems after drawing, outside hint replacement, go into a copy of the current set started
    // here, so points drawn earlier keep the set they had. A stem already in the set is skipped.
    void AddStem(TFixed position, TFixed width, bool vertical) {
        if (drawn_ && !replacing_) {
            // Stems after the path has begun, without hint replacement, add to the set.
            StartSet(true);
        }
        auto& set = glyph_.HintSets.back();
        const TStem stem{position, width, vertical};
        if (std::find(set.begin(), set.end(), stem) != set.end()) return;
        if (set.size() >= kMaxStemsPerSet) throw EFontNotConverted("more than 96 stems");
        KeepItems(1);
        set.push_back(stem);
    }
    // Path operators and stems held for the glyph, counted against the glyph's and the
    // font's allowance.
    void KeepItems(size_t count) {
        if (count > itemsLeft_ || count > work_.OutlineItemsLeft) {
            throw EFontBudgetExhausted("a glyph with too many path operators or stems");
        }
        itemsLeft_ -= count;
        work_.OutlineItemsLeft -= count;
    }
    // A new hint set from here on: empty for hint replacement, or the one in force plus more.
    void StartSet(bool keep) {
        std::vector<TStem> next = keep ? glyph_.HintSets.back() : std::vector<TStem>{};
        KeepItems(next.size() + 1);
        // The last set is reused when no path operator refers to it yet; otherwise a new one is
        // appended. Either way the copied stems and the set itself are charged.
        if (!setUsed_) {
            glyph_.HintSets.back() = std::move(next);
        } else {
            glyph_.HintSets.push_back(std::move(next));
            setUsed_ = false;
        }
    }

    void Draw(TPathOp::TKind kind, std::vector<TFixed> points) {
        if (closed_ && kind != TPathOp::TKind::Move) {
            throw EFontNotConverted("drawing after closepath without a moveto");
        }
        if (!drawn_ && kind != TPathOp::TKind::Move) {
            // A path that begins without a moveto begins where the point stands.
            glyph_.Ops.push_back({TPathOp::TKind::Move, {x_, y_}, 0, glyph_.HintSets.size() - 1});
        }
        // Drawing clears replacing_, so later stems start a new set through AddStem, and marks the
        // current set as used.
        KeepItems(1);
        closed_ = false;
        drawn_ = true;
        replacing_ = false;
        setUsed_ = true;
        glyph_.Ops.push_back({kind, std::move(points), 0, glyph_.HintSets.size() - 1});
    }
    void LineTo(TFixed dx, TFixed dy) {
        x_ = Sum(x_, dx);
        y_ = Sum(y_, dy);
        Draw(TPathOp::TKind::Line, {x_, y_});
    }
    void CurveTo(TFixed dx1, TFixed dy1, TFixed dx2, TFixed dy2, TFixed dx3, TFixed dy3) {
        const TFixed x1 = Sum(x_, dx1), y1 = Sum(y_, dy1);
        const TFixed x2 = Sum(x1, dx2), y2 = Sum(y1, dy2);
        x_ = Sum(x2, dx3);
        y_ = Sum(y2, dy3);
        Draw(TPathOp::TKind::Curve, {x1, y1, x2, y2, x_, y_});
    }
    void MoveTo(TFixed dx, TFixed dy) {
        x_ = Sum(x_, dx);
        y_ = Sum(y_, dy);
        if (flexing_) return;  // the points of a flex are collected by OtherSubr 2
        // A moveto right after another replaces it: one start point per path.
        if (!glyph_.Ops.empty() && glyph_.Ops.back().Kind == TPathOp::TKind::Move && !closed_) {
            glyph_.Ops.back().Points = {x_, y_};
            glyph_.Ops.back().HintSet = glyph_.HintSets.size() - 1;
            setUsed_ = true;
            return;
        }
        Draw(TPathOp::TKind::Move, {x_, y_});
    }

    bool Operator(int v) {
        switch (v) {
            // hsbw gives sbx and the width; sby is 0.
            case kHsbw: {
                const auto a = Args(2);
                SetOrigin(a[0], 0, a[1]);
                return false;
            }
            // Stem positions count from the side bearing point, so sby is added for hstem and sbx
            // for vstem.
            case kHstem: {
                const auto a = Args(2);
                AddStem(Sum(a[0], sby_), a[1], false);
                return false;
            }
            case kVstem: {
                const auto a = Args(2);
                AddStem(Sum(a[0], sbx_), a[1], true);
                return false;
            }
            case kRmoveto: {
                const auto a = Args(2);
                MoveTo(a[0], a[1]);
                return false;
            }
            case kHmoveto:
                MoveTo(Args(1)[0], 0);
                return false;
            case kVmoveto:
                MoveTo(0, Args(1)[0]);
                return false;
            case kRlineto: {
                const auto a = Args(2);
                LineTo(a[0], a[1]);
                return false;
            }
            case kHlineto:
                LineTo(Args(1)[0], 0);
                return false;
            case kVlineto:
                LineTo(0, Args(1)[0]);
                return false;
            case kRrcurveto: {
                const auto a = Args(6);
                CurveTo(a[0], a[1], a[2], a[3], a[4], a[5]);
                return false;
            }
            // vhcurveto starts vertically and ends horizontally, its four arguments being dy1 dx2
            // dy2 dx3; hvcurveto is the mirror.
            case kVhcurveto: {
                const auto a = Args(4);
                CurveTo(0, a[0], a[1], a[2], a[3], 0);
                return false;
            }
            case kHvcurveto: {
                const auto a = Args(4);
                CurveTo(a[0], 0, a[1], a[2], 0, a[3]);
                return false;
            }
            case kClosepath:
                stack_.clear();
                // A closepath before anything is drawn leaves closed_ unset.
                if (drawn_) closed_ = true;
                return false;
            case kEndchar:
                stack_.clear();
                ended_ = true;
                return true;
            default:
                throw EFontNotConverted("charstring operator " + std::to_string(v));
        }
    }

    // The current point starts at the side bearing point, and a glyph may set it only once, by
    // hsbw or sbw.
    void SetOrigin(TFixed sbx, TFixed sby, TFixed width) {
        if (originSet_) throw EFontNotConverted("a second hsbw");
        originSet_ = true;
        sbx_ = x_ = sbx;
        sby_ = y_ = sby;
        glyph_.Width = width;
    }

    bool Escape(int e) {
        switch (e) {
            // Dot sections are ignored; only their arguments are cleared.
            case kDotsection:
                stack_.clear();
                return false;
            case kVstem3:
            case kHstem3: {
                const auto a = Args(6);
                const TFixed shift = e == kVstem3 ? sbx_ : sby_;
                for (size_t k = 0; k < 6; k += 2) AddStem(Sum(a[k], shift), a[k + 1], e == kVstem3);
                return false;
            }
            case kSbw: {
                const auto a = Args(4);
                // sbw's arguments are sbx sby wx wy; a nonzero wy is refused.
                if (a[3] != 0) throw EFontNotConverted("a vertical width");
                SetOrigin(a[0], a[1], a[2]);
                return false;
            }
            case kSeac: {
                // The arguments are asb adx ady bchar achar. With sbx 50, asb 30 and adx 200 in
                // units, the accent's origin goes to x 220.
                const auto a = Args(5);
                if (drawn_) throw EFontNotConverted("seac after a path");
                if (a[3] % kFixedOne != 0 || a[4] % kFixedOne != 0) {
                    throw EFontNotConverted("seac codes are fractions");
                }
                // adx counts from the composite's left side bearing point and places the
                // accent's: its origin goes to sbx + adx - asb (a Type 2 seac has no side
                // bearings, its adx places the origin).
                glyph_.Seac =
                    TSeac{Sum(sbx_, Sum(a[1], -a[0])), a[2], static_cast<int>(a[3] / kFixedOne),
                          static_cast<int>(a[4] / kFixedOne)};
                ended_ = true;
                return true;
            }
            case kDiv: {
                // div takes the top as divisor: a b div gives a / b.
                const TFixed b = Pop();
                const TFixed a = Pop();
                Push(DivFixed(a, b));
                return false;
            }
            case kCallothersubr:
                CallOtherSubr();
                return false;
            case kPop:
                // pop moves the next OtherSubr result onto the operand stack.
                if (psStack_.empty()) throw EFontNotConverted("pop without a result");
                Push(psStack_.back());
                psStack_.pop_back();
                return false;
            case kSetcurrentpoint: {
                const auto a = Args(2);
                // After a flex the current point is already the flex's end, so setcurrentpoint
                // must name that same point.
                if (a[0] != x_ || a[1] != y_) {
                    throw EFontNotConverted("setcurrentpoint away from the flex's end");
                }
                return false;
            }
            default:
                throw EFontNotConverted("charstring escape " + std::to_string(e));
        }
    }

    // The stack holds the arguments, then their count, then the OtherSubr number on top, and the
    // arguments are taken off bottom first. A flex is 0 1 callothersubr, then an rmoveto and 0 2
    // callothersubr for each of seven points, then depth x y 3 0 callothersubr pop pop
    // setcurrentpoint. Hint replacement is subr 1 3 callothersubr pop callsubr.
    void CallOtherSubr() {
        const int64_t number = PopInteger();
        const int64_t count = PopInteger();
        if (count < 0 || static_cast<size_t>(count) > stack_.size()) {
            throw EFontNotConverted("OtherSubr arguments missing");
        }
        std::vector<TFixed> args(stack_.end() - count, stack_.end());
        stack_.resize(stack_.size() - static_cast<size_t>(count));
        switch (number) {
            case 0: {  // the end of a flex: two curves through the points collected
                if (!flexing_ || count != 3 || flexPoints_.size() != 2 * kFlexPoints) {
                    throw EFontNotConverted("a flex without its seven points");
                }
                flexing_ = false;
                // The first collected point is the reference point and is dropped. The remaining
                // six points form two curves, with the last point at indexes 10 and 11.
                std::vector<TFixed> points(flexPoints_.begin() + 2, flexPoints_.end());
                x_ = points[10];
                y_ = points[11];
                Draw(TPathOp::TKind::Flex, std::move(points));
                glyph_.Ops.back().FlexDepth = args[0];
                // The results that "pop pop setcurrentpoint" take: x then y.
                psStack_ = {args[2], args[1]};
                return;
            }
            case 1:  // the start of a flex
                if (count != 0 || flexing_) throw EFontNotConverted("a flex inside a flex");
                flexing_ = true;
                flexPoints_.clear();
                return;
            case 2:  // one point of a flex
                if (count != 0 || !flexing_) throw EFontNotConverted("a flex point out of a flex");
                if (flexPoints_.size() >= 2 * kFlexPoints) throw EFontNotConverted("a long flex");
                // Each rmoveto inside a flex only moved the current point; this records it.
                flexPoints_.push_back(x_);
                flexPoints_.push_back(y_);
                return;
            case 3:  // hint replacement: the subroutine named next holds the new stems
                if (count != 1) throw EFontNotConverted("hint replacement without its subr");
                // The stems of the subroutine named by args[0] fill a new empty set, and
                // replacing_ keeps AddStem from starting yet another set for them. pop then hands
                // the subroutine number to the callsubr that follows.
                StartSet(false);
                replacing_ = true;
                psStack_ = {args[0]};
                return;
            default:
                throw EFontNotConverted("OtherSubr " + std::to_string(number));
        }
    }

    const std::vector<std::optional<std::string>>& subrs_;
    TType1Work& work_;
    // Per-glyph allowances; the shared ones are reached through work_.
    uint64_t bytesLeft_ = kMaxBytesPerGlyph;
    uint64_t itemsLeft_ = kMaxOutlineItemsPerGlyph;
    TGlyphOutline glyph_;
    std::vector<TFixed> stack_;
    // Results of the last OtherSubr, taken from the back by pop.
    std::vector<TFixed> psStack_;
    TFixed x_ = 0, y_ = 0, sbx_ = 0, sby_ = 0;
    bool originSet_ = false;
    bool ended_ = false;
    bool drawn_ = false;
    bool closed_ = false;
    bool replacing_ = false;  // stems come after OtherSubr 3 started a new set
    bool setUsed_ = false;    // the last hint set has something drawn under it
    bool flexing_ = false;
    // x, y pairs collected by OtherSubr 2, at most seven points.
    std::vector<TFixed> flexPoints_;
};

}  // namespace

// A new interpreter per glyph, so the per-glyph allowances start full each time, while work
// carries the shared allowances across glyphs.
TGlyphOutline RunType1Charstring(std::string_view charstring,
                                 const std::vector<std::optional<std::string>>& subrs,
                                 TType1Work& work) {
    return TInterpreter(subrs, work).Run(charstring);
}

}  // namespace tamsel
