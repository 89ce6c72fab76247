#include "Deflate.h"

#include <zlib.h>

#include <stdexcept>

namespace tamsel::bench {

std::string Deflate(std::string_view data) {
    uLongf size = compressBound(static_cast<uLong>(data.size()));
    std::string out(size, '\0');
    // Level 6, zlib's default: what producers use, and fast enough for half a million objects.
    const int status = compress2(reinterpret_cast<Bytef*>(out.data()), &size,
                                 reinterpret_cast<const Bytef*>(data.data()),
                                 static_cast<uLong>(data.size()), 6);
    if (status != Z_OK) throw std::runtime_error("deflate failed");
    out.resize(size);
    return out;
}

}  // namespace tamsel::bench
