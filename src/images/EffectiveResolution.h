// Where each image is drawn, and how large: the walk over every content stream that can draw an
// image (pages, form XObjects at any depth with their /Matrix, tiling patterns, annotation
// appearances) that follows the current transformation matrix through q, Q and cm. The largest
// size at which an image is drawn is what its resolution must serve.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>

namespace tamsel {

class TObjectReader;

// The largest lengths, in points of the default user space, onto which an image's unit square's
// sides are drawn: Width along the image's rows, Height along its columns.
struct TDrawnSize {
    double Width = 0;
    double Height = 0;
};

struct TImageUses {
    // Every image object drawn by a content stream the walk interpreted.
    std::unordered_map<int32_t, TDrawnSize> Drawn;
    // For each object, the objects in which references name it as an XObject resource of a
    // dictionary the walk interpreted, and how many such references each holds: any other
    // reference to it is a use that the walk did not see.
    std::unordered_map<int32_t, std::unordered_map<int32_t, int>> NamedIn;
    // False when the walk stopped short (a content stream it could not read or take apart, its
    // operator budget spent, forms nested too deep): then no use found is known to be all.
    bool Complete = true;
};

// The operators that one file's walk may interpret in all: real files stay far below, while a
// form drawn a million times by a hostile file ends the walk early.
inline constexpr int64_t kImageWalkOperators = int64_t{20} << 20;

// The data of stream object n, decrypted and with every filter undone that the run decodes;
// nothing for any other filter, a predictor, or damage.
std::optional<std::string> ReadDecodedStream(TObjectReader& reader, int32_t n);

// Walks the document from its catalogue. Never throws for the document's sake: what cannot be
// read makes the result incomplete.
TImageUses FindImageUses(TObjectReader& reader, int64_t operatorBudget = kImageWalkOperators);

}  // namespace tamsel
