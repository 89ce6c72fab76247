#include "filters/RunLength.h"

#include <algorithm>

#include "filters/Flate.h"

namespace tamsel {

bool RunLengthDecode(std::string_view encoded, std::string& decoded) {
    decoded.clear();
    const size_t limit = std::min(kMaxDecodedSize, std::max<size_t>(encoded.size(), 1) * 128);
    size_t i = 0;
    while (i < encoded.size()) {
        const auto length = static_cast<unsigned char>(encoded[i++]);
        if (length == 128) return true;
        if (length < 128) {
            const size_t count = size_t{length} + 1;
            if (i + count > encoded.size()) return false;
            decoded.append(encoded.substr(i, count));
            i += count;
        } else {
            if (i >= encoded.size()) return false;
            decoded.append(257 - size_t{length}, encoded[i++]);
        }
        if (decoded.size() > limit) return false;
    }
    return true;  // writers often leave out the end marker
}

}  // namespace tamsel
