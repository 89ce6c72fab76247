#include "support/StreamEncoding.h"

#include <stdexcept>
#include <vector>

#include "support/ReferenceCodecs.h"

namespace tamsel::test {

std::string Deflate(const std::string& data) {
    return ZlibDeflate(data, -1);  // zlib's default level
}

std::string PngEncode(const std::string& data, size_t columns, PngRows rows) {
    if (columns == 0 || data.size() % columns != 0) {
        throw std::logic_error("PngEncode: the data is no whole number of rows");
    }
    const std::vector<int> filters =
        rows == PngRows::Up ? std::vector<int>{2} : std::vector<int>{0, 1, 2, 3, 4};
    return PngFilterRows(data, columns, 1, filters);
}

}  // namespace tamsel::test
