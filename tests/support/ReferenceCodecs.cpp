#include "support/ReferenceCodecs.h"

#include <zlib.h>

#include <cstdint>
#include <cstdlib>
#include <map>
#include <stdexcept>

namespace tamsel::test {

namespace {

// PNG's prediction of a byte from its left (a), upper (b) and upper-left (c)
// neighbours.
int Predict(int filter, int a, int b, int c) {
    switch (filter) {
        case 1:
            return a;
        case 2:
            return b;
        case 3:
            return (a + b) / 2;
        case 4: {
            const int p = a + b - c;
            const int pa = std::abs(p - a);
            const int pb = std::abs(p - b);
            const int pc = std::abs(p - c);
            if (pa <= pb && pa <= pc) return a;
            return pb <= pc ? b : c;
        }
        default:
            return 0;
    }
}

// The neighbours of byte i of a row in the unfiltered image.
struct Neighbours {
    int a, b, c;
};
Neighbours Around(const std::string& image, size_t rowStart, size_t rowBytes, size_t i,
                  size_t pixelBytes) {
    auto at = [&](size_t index) { return static_cast<int>(static_cast<uint8_t>(image[index])); };
    const bool hasLeft = i >= pixelBytes;
    const bool hasUp = rowStart >= rowBytes;
    return {hasLeft ? at(rowStart + i - pixelBytes) : 0, hasUp ? at(rowStart - rowBytes + i) : 0,
            hasLeft && hasUp ? at(rowStart - rowBytes + i - pixelBytes) : 0};
}

}  // namespace

std::string ZlibDeflate(std::string_view data, int level) {
    uLongf size = compressBound(static_cast<uLong>(data.size()));
    std::string encoded(size, '\0');
    if (compress2(reinterpret_cast<Bytef*>(encoded.data()), &size,
                  reinterpret_cast<const Bytef*>(data.data()), static_cast<uLong>(data.size()),
                  level) != Z_OK) {
        throw std::runtime_error("zlib cannot compress the fixture's data");
    }
    encoded.resize(size);
    return encoded;
}

std::optional<std::string> ZlibInflate(std::string_view encoded) {
    z_stream z{};
    if (inflateInit(&z) != Z_OK) throw std::runtime_error("zlib cannot start inflating");
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(encoded.data()));
    z.avail_in = static_cast<uInt>(encoded.size());
    std::string decoded;
    char buffer[16384];
    int status = Z_OK;
    while (status == Z_OK) {
        z.next_out = reinterpret_cast<Bytef*>(buffer);
        z.avail_out = sizeof buffer;
        status = inflate(&z, Z_NO_FLUSH);
        decoded.append(buffer, sizeof buffer - z.avail_out);
    }
    const bool whole = status == Z_STREAM_END && z.avail_in == 0;
    inflateEnd(&z);
    if (!whole) return std::nullopt;
    return decoded;
}

std::string PngFilterRows(std::string_view data, size_t rowBytes, size_t pixelBytes,
                          const std::vector<int>& filters) {
    if (rowBytes == 0 || data.size() % rowBytes != 0 || filters.empty()) {
        throw std::logic_error("PngFilterRows: no whole number of rows, or no filters");
    }
    const std::string image(data);
    std::string out;
    for (size_t row = 0; row * rowBytes < image.size(); ++row) {
        const int filter = filters[row % filters.size()];
        out += static_cast<char>(filter);
        const size_t start = row * rowBytes;
        for (size_t i = 0; i < rowBytes; ++i) {
            const Neighbours n = Around(image, start, rowBytes, i, pixelBytes);
            out += static_cast<char>(static_cast<uint8_t>(image[start + i]) -
                                     Predict(filter, n.a, n.b, n.c));
        }
    }
    return out;
}

std::optional<std::string> PngUnfilterRows(std::string_view data, size_t rowBytes,
                                           size_t pixelBytes) {
    if (rowBytes == 0 || data.size() % (rowBytes + 1) != 0) return std::nullopt;
    std::string image;
    for (size_t at = 0; at < data.size(); at += rowBytes + 1) {
        const int filter = static_cast<uint8_t>(data[at]);
        if (filter > 4) return std::nullopt;
        const size_t start = image.size();
        for (size_t i = 0; i < rowBytes; ++i) {
            // Each byte's neighbours are already in `image`, the row so far included.
            image += '\0';
            const Neighbours n = Around(image, start, rowBytes, i, pixelBytes);
            image.back() = static_cast<char>(static_cast<uint8_t>(data[at + 1 + i]) +
                                             Predict(filter, n.a, n.b, n.c));
        }
    }
    return image;
}

namespace {

// Writes codes from the most significant bit on; the last byte is padded with zero bits.
class BitWriter {
  public:
    void Put(uint32_t code, int width) {
        for (int bit = width - 1; bit >= 0; --bit) {
            current_ = static_cast<uint8_t>((current_ << 1) | ((code >> bit) & 1));
            if (++filled_ == 8) {
                out_ += static_cast<char>(current_);
                current_ = 0;
                filled_ = 0;
            }
        }
    }
    std::string Finish() {
        if (filled_ > 0) out_ += static_cast<char>(current_ << (8 - filled_));
        return out_;
    }

  private:
    std::string out_;
    uint8_t current_ = 0;
    int filled_ = 0;
};

}  // namespace

std::string LzwCodes(const std::vector<uint32_t>& codes, bool earlyChange) {
    BitWriter out;
    // The decoder makes an entry for each code it reads after a clear code but the first, and
    // widens its codes by the count of entries it has.
    size_t sinceClear = 0;
    for (const uint32_t code : codes) {
        const size_t decoderNext = 258 + (sinceClear > 0 ? sinceClear - 1 : 0);
        const size_t reach = decoderNext + (earlyChange ? 1 : 0);
        out.Put(code, reach >= 2048 ? 12 : reach >= 1024 ? 11 : reach >= 512 ? 10 : 9);
        sinceClear = code == 256 ? 0 : sinceClear + 1;
    }
    return out.Finish();
}

std::string LzwEncode(std::string_view data, bool earlyChange, size_t clearEvery, bool withEnd) {
    constexpr uint32_t kClear = 256;
    constexpr uint32_t kEnd = 257;
    std::vector<uint32_t> codes;
    std::map<std::string, uint32_t> table;
    size_t sinceClear = 0;
    auto clear = [&] {
        codes.push_back(kClear);
        table.clear();
        for (uint32_t byte = 0; byte < 256; ++byte) {
            table[std::string(1, static_cast<char>(byte))] = byte;
        }
        sinceClear = 0;
    };
    clear();
    std::string word;
    for (const char c : data) {
        std::string longer = word + c;
        if (table.count(longer)) {
            word = std::move(longer);
            continue;
        }
        codes.push_back(table[word]);
        ++sinceClear;
        table[longer] = static_cast<uint32_t>(258 + table.size() - 256);
        word = std::string(1, c);
        // Full before the decoder's table passes 4095 entries, or cleared on purpose.
        if (258 + sinceClear >= 4094 || (clearEvery > 0 && sinceClear >= clearEvery)) clear();
    }
    if (!word.empty()) codes.push_back(table[word]);
    if (withEnd) codes.push_back(kEnd);
    return LzwCodes(codes, earlyChange);
}

}  // namespace tamsel::test
