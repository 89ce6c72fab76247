// One glyph as both charstring formats can say it: its width, its stem hints in sets (a new set
// where the glyph replaces its hints), and its path in absolute coordinates, or the two glyphs
// that `seac` puts together. Coordinates are 16.16 fixed-point numbers.
#pragma once

#include <cstdint>
#include <optional>
#include <tuple>
#include <vector>

namespace tamsel {

using TFixed = int64_t;  // 16.16
constexpr TFixed kFixedOne = 65536;

struct TStem {
    TFixed Position = 0;
    TFixed Width = 0;
    bool Vertical = false;
    bool operator==(const TStem&) const = default;
    bool operator<(const TStem& other) const {
        return std::tie(Position, Width, Vertical) <
               std::tie(other.Position, other.Width, other.Vertical);
    }
};

struct TPathOp {
    enum class TKind { Move, Line, Curve, Flex };
    TKind Kind = TKind::Move;
    std::vector<TFixed> Points;  // x, y pairs: 1 (Move, Line), 3 (Curve) or 6 (Flex)
    TFixed FlexDepth = 0;
    size_t HintSet = 0;  // the index of the stems in force
};

struct TSeac {
    TFixed AccentX = 0;  // where the accent's origin goes
    TFixed AccentY = 0;
    int BaseCode = 0;  // StandardEncoding codes
    int AccentCode = 0;
};

struct TGlyphOutline {
    TFixed Width = 0;
    std::vector<std::vector<TStem>> HintSets;  // at least one, perhaps empty
    std::vector<TPathOp> Ops;
    std::optional<TSeac> Seac;
};

}  // namespace tamsel
