#include "fonts/CffSubroutines.h"

#include <algorithm>

#include "fonts/CffReader.h"
#include "fonts/CffSubrWalker.h"
#include "fonts/CffWriter.h"
#include "fonts/FontError.h"

namespace tamsel {

namespace {

// Bytes of charstrings followed per font, calls included, and bytes of the flat charstrings:
// far above any real font's, so that only calls that branch out without end reach them.
constexpr uint64_t kWalkBudget = uint64_t{256} << 20;
constexpr uint64_t kFlatBudget = uint64_t{64} << 20;

// The fewest subroutines an INDEX of `count` may keep without changing its bias.
size_t BiasFloor(size_t count) {
    for (const size_t floor : {size_t{33900}, size_t{1240}}) {
        if (count >= floor) return floor;
    }
    return 0;
}

// Used subroutines as they are, unused ones empty, the unused tail cut where the bias allows.
std::vector<std::string> Pruned(const TCffSubrs& subrs) {
    size_t keep = BiasFloor(subrs.Bodies.size());
    for (size_t i = subrs.Bodies.size(); i > keep; --i) {
        if (subrs.Used[i - 1]) {
            keep = i;
            break;
        }
    }
    std::vector<std::string> bodies(keep);
    for (size_t i = 0; i < keep; ++i) {
        if (subrs.Used[i]) bodies[i] = subrs.Bodies[i];
    }
    return bodies;
}

}  // namespace

TCffRewrites RewriteCffSubroutines(std::string_view program, TFontFileBudget* fileBudget) {
    const TCffFont font = ReadCffFont(program);
    // Nothing to drop: written again, the program would differ only in its offsets.
    if (font.GlobalSubrs.empty() &&
        std::all_of(font.Privates.begin(), font.Privates.end(),
                    [](const TCffPrivate& read) { return read.Subrs.empty(); })) {
        throw EFontNotConverted("no subroutines");
    }
    TCffSubrs global(font.GlobalSubrs);
    std::vector<TCffSubrs> locals;
    locals.reserve(font.Privates.size());
    for (const TCffPrivate& read : font.Privates) locals.emplace_back(read.Subrs);

    TFontBudget walked(kWalkBudget, fileBudget);
    TFontBudget flattened(kFlatBudget, nullptr);
    TCffParts flat;
    flat.LocalSubrs.resize(font.Privates.size());
    flat.CharStrings.resize(font.CharStrings.size());
    for (size_t glyph = 0; glyph < font.CharStrings.size(); ++glyph) {
        TCffSubrs* local = nullptr;
        if (!font.PrivateOf.empty()) {
            const size_t fd = font.CidKeyed ? font.FdOfGlyph[glyph] : 0;
            local = &locals[font.PrivateOf[fd]];
        }
        TCffSubrWalker walker(global, local, walked, flattened);
        walker.Walk(font.CharStrings[glyph], &flat.CharStrings[glyph]);
    }

    TCffParts pruned;
    pruned.GlobalSubrs = Pruned(global);
    for (const TCffSubrs& local : locals) pruned.LocalSubrs.push_back(Pruned(local));
    pruned.CharStrings.assign(font.CharStrings.begin(), font.CharStrings.end());
    return {WriteCffFont(font, pruned), WriteCffFont(font, flat)};
}

}  // namespace tamsel
