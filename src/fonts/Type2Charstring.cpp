/*
 * Turns a glyph outline into one Type 2 charstring, written in the order the format requires: the
 * optional width, all horizontal then all vertical stems, the path with a hintmask wherever the
 * stems in force change, then endchar. TWriter tracks the pen so the outline's absolute points
 * become relative deltas, and picks the shortest move, line and curve operator those deltas allow.
 */
#include "fonts/Type2Charstring.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <initializer_list>
#include <set>

#include "fonts/FontError.h"
#include "fonts/Type2Operators.h"

namespace tamsel {

namespace {

constexpr size_t kMaxStems = 96;
constexpr size_t kMaxStemPairsPerOperator = 23;  // 48 operands, one of them perhaps the width
constexpr size_t kMaxPointValues = 12;           // a flex's six points

class TWriter {
  public:
    TWriter(const TGlyphOutline& glyph, const TWidths& widths) : glyph_(glyph), widths_(widths) {}

    std::string Write() {
        CollectStems();
        WriteStems(false);
        WriteStems(true);
        // SIZE_MAX means no mask has been written yet, so a masked glyph always opens its path
        // with a hintmask.
        size_t lastSet = SIZE_MAX;
        for (const TPathOp& op : glyph_.Ops) {
            if (masked_ && !SameStems(op.HintSet, lastSet)) {
                WriteMask(op.HintSet);
                lastSet = op.HintSet;
            }
            WriteOp(op);
        }
        if (glyph_.Seac) {
            const TSeac& seac = *glyph_.Seac;
            Operand(seac.AccentX);
            Operand(seac.AccentY);
            // The codes are scaled to TFixed so they go out as integers; with the offsets they
            // make endchar's four accent arguments.
            Operand(TFixed{seac.BaseCode} * kFixedOne);
            Operand(TFixed{seac.AccentCode} * kFixedOne);
        }
        Operator(kEndchar);
        return out_;
    }

  private:
    // The stems of every set that something is drawn under (of the first set for a glyph
    // without a path), sorted; hintmask is needed when those sets differ.
    void CollectStems() {
        std::set<size_t> used;
        for (const TPathOp& op : glyph_.Ops) used.insert(op.HintSet);
        if (used.empty()) used.insert(0);
        std::set<TStem> all;
        std::set<std::vector<TStem>> distinct;
        sorted_.resize(glyph_.HintSets.size());
        for (size_t set : used) {
            std::vector<TStem>& stems = sorted_[set];
            stems = glyph_.HintSets[set];
            std::sort(stems.begin(), stems.end());
            all.insert(stems.begin(), stems.end());
            distinct.insert(stems);
        }
        for (const TStem& stem : all) (stem.Vertical ? vertical_ : horizontal_).push_back(stem);
        if (all.size() > kMaxStems) throw EFontNotConverted("more than 96 stems");
        // Sets holding the same stems count once, since each was sorted first; with one distinct
        // set neither hintmask nor the hm stem operators are needed.
        masked_ = distinct.size() > 1;
    }

    // Compares sorted stems, not indexes, so switching between sets with equal stems writes no
    // mask.
    bool SameStems(size_t a, size_t b) const { return b != SIZE_MAX && sorted_[a] == sorted_[b]; }

    void WriteStems(bool vertical) {
        const std::vector<TStem>& stems = vertical ? vertical_ : horizontal_;
        for (size_t from = 0; from < stems.size(); from += kMaxStemPairsPerOperator) {
            // Each operator's first stem counts from zero, later ones from the previous stem's far
            // edge: stems at 10 wide 20 and at 50 wide 5 give 10 20 20 5. Thirty stems make two
            // operators, of 23 and 7.
            TFixed edge = 0;
            const size_t to = std::min(stems.size(), from + kMaxStemPairsPerOperator);
            for (size_t i = from; i < to; ++i) {
                Operand(stems[i].Position - edge);
                Operand(stems[i].Width);
                edge = stems[i].Position + stems[i].Width;
            }
            Operator(vertical ? (masked_ ? kVstemhm : kVstem) : (masked_ ? kHstemhm : kHstem));
        }
    }

    void WriteMask(size_t set) {
        const std::vector<TStem>& active = glyph_.HintSets[set];
        // One bit per stem in written order, horizontal first, high bit first: with 3 horizontal
        // and 7 vertical stems the mask is two bytes and the first vertical stem is 0x10 of the
        // first byte. The bytes follow the operator raw, not as operands.
        std::string mask((horizontal_.size() + vertical_.size() + 7) / 8, '\0');
        size_t bit = 0;
        for (const auto* stems : {&horizontal_, &vertical_}) {
            for (const TStem& stem : *stems) {
                if (std::find(active.begin(), active.end(), stem) != active.end()) {
                    mask[bit / 8] = static_cast<char>(mask[bit / 8] | (0x80 >> (bit % 8)));
                }
                ++bit;
            }
        }
        Operator(kHintmask);
        out_ += mask;
    }

    void WriteOp(const TPathOp& op) {
        const std::vector<TFixed>& p = op.Points;
        if (p.size() > kMaxPointValues) throw EFontNotConverted("a path operator with many points");
        std::array<TFixed, kMaxPointValues> d{};
        TFixed x = x_, y = y_;
        // Each absolute point becomes its offset from the point before, the first from the pen,
        // which ends on the last point.
        for (size_t i = 0; i < p.size(); i += 2) {
            d[i] = p[i] - x;
            d[i + 1] = p[i + 1] - y;
            x = p[i];
            y = p[i + 1];
        }
        x_ = x;
        y_ = y;
        switch (op.Kind) {
            case TPathOp::TKind::Move:
                if (d[1] == 0) {
                    Operands({d[0]}, kHmoveto);
                } else if (d[0] == 0) {
                    Operands({d[1]}, kVmoveto);
                } else {
                    Operands({d[0], d[1]}, kRmoveto);
                }
                break;
            case TPathOp::TKind::Line:
                if (d[1] == 0) {
                    Operands({d[0]}, kHlineto);
                } else if (d[0] == 0) {
                    Operands({d[1]}, kVlineto);
                } else {
                    Operands({d[0], d[1]}, kRlineto);
                }
                break;
            case TPathOp::TKind::Curve:
                // d is dx1 dy1 dx2 dy2 dx3 dy3: a curve leaving horizontally and arriving
                // vertically fits hvcurveto's four operands, the reverse fits vhcurveto's.
                if (d[1] == 0 && d[4] == 0) {
                    Operands({d[0], d[2], d[3], d[5]}, kHvcurveto);
                } else if (d[0] == 0 && d[5] == 0) {
                    Operands({d[1], d[2], d[3], d[4]}, kVhcurveto);
                } else {
                    Operands({d[0], d[1], d[2], d[3], d[4], d[5]}, kRrcurveto);
                }
                break;
            case TPathOp::TKind::Flex:
                for (size_t i = 0; i < p.size(); ++i) Operand(d[i]);
                Operand(op.FlexDepth);
                out_ += static_cast<char>(kEscape);
                out_ += static_cast<char>(kFlex);
                break;
        }
    }

    void Operands(std::initializer_list<TFixed> values, uint8_t op) {
        for (TFixed v : values) Operand(v);
        Operator(op);
    }

    // The width goes before the first operand of the first operator that clears the stack.
    void Operand(TFixed value) {
        WidthOnce();
        AppendType2Number(out_, value);
    }
    void Operator(uint8_t op) {
        WidthOnce();
        out_ += static_cast<char>(op);
    }
    // Runs before every operand and operator, so the width comes first. A width equal to
    // defaultWidthX is omitted; another goes as its difference from nominalWidthX, e.g. 500 with
    // nominal 450 gives 50.
    void WidthOnce() {
        if (widthWritten_) return;
        widthWritten_ = true;
        if (glyph_.Width != widths_.Default) {
            AppendType2Number(out_, glyph_.Width - widths_.Nominal);
        }
    }

    const TGlyphOutline& glyph_;
    const TWidths& widths_;
    std::vector<TStem> horizontal_;
    std::vector<TStem> vertical_;
    std::vector<std::vector<TStem>> sorted_;  // the stems of each set drawn under, sorted
    bool masked_ = false;
    bool widthWritten_ = false;
    TFixed x_ = 0, y_ = 0;
    std::string out_;
};

}  // namespace

// A value with a fraction goes out as byte 255 and its own 32 raw bits, high byte first; whole
// values take the shortest integer form.
void AppendType2Number(std::string& out, TFixed value) {
    if (value % kFixedOne != 0) {
        if (value < INT32_MIN || value > INT32_MAX) throw EFontNotConverted("a number too large");
        const auto raw = static_cast<uint32_t>(static_cast<int32_t>(value));
        out += static_cast<char>(255);
        for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>(raw >> shift);
        return;
    }
    const int64_t i = value / kFixedOne;
    // One byte: 0 is 139, -107 is 32, 107 is 246.
    if (i >= -107 && i <= 107) {
        out += static_cast<char>(i + 139);
    } else if (i >= 108 && i <= 1131) {
        const int64_t v = i - 108;
        out += static_cast<char>((v >> 8) + 247);
        out += static_cast<char>(v & 0xFF);
    } else if (i >= -1131 && i <= -108) {
        const int64_t v = -i - 108;
        out += static_cast<char>((v >> 8) + 251);
        out += static_cast<char>(v & 0xFF);
    } else if (i >= -32768 && i <= 32767) {
        out += static_cast<char>(28);
        out += static_cast<char>((i >> 8) & 0xFF);
        out += static_cast<char>(i & 0xFF);
    } else {
        throw EFontNotConverted("a number too large");
    }
}

std::string WriteType2Charstring(const TGlyphOutline& glyph, const TWidths& widths) {
    return TWriter(glyph, widths).Write();
}

}  // namespace tamsel
