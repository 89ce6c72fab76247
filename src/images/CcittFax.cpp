/*
 * Runs libtiff's Group 4 codec on bitmaps by passing data through a TIFF that lives in a string:
 * Open attaches callbacks that read, write and seek in a TMemoryTiff and turn every libtiff error
 * or warning into its Troubled flag. Encoding writes the rows as one compressed strip, closes the
 * file and reopens it to find where the strip landed; decoding writes the given bytes as a raw
 * strip, then reopens the file and lets libtiff decompress it. Any complaint along the way yields
 * nothing.
 */
#include "images/CcittFax.h"

#include <tiffio.h>

#include <algorithm>
#include <cstdarg>
#include <cstring>
#include <memory>

namespace tamsel {

namespace {

// A TIFF file in memory, and whether libtiff reported any trouble with it.
struct TMemoryTiff {
    std::string Bytes;
    // May lie past the end after a seek: reads there return nothing, and a write fills the gap
    // with zero bytes.
    uint64_t Position = 0;
    bool Troubled = false;
};

TMemoryTiff& FileOf(thandle_t handle) {
    return *static_cast<TMemoryTiff*>(handle);
}

tmsize_t ReadProc(thandle_t handle, void* buffer, tmsize_t size) {
    TMemoryTiff& file = FileOf(handle);
    if (size < 0 || file.Position >= file.Bytes.size()) return 0;
    const size_t taken =
        std::min(static_cast<size_t>(size), file.Bytes.size() - static_cast<size_t>(file.Position));
    std::memcpy(buffer, file.Bytes.data() + file.Position, taken);
    file.Position += taken;
    return static_cast<tmsize_t>(taken);
}

tmsize_t WriteProc(thandle_t handle, void* buffer, tmsize_t size) {
    TMemoryTiff& file = FileOf(handle);
    if (size < 0) return 0;
    const auto end = static_cast<size_t>(file.Position) + static_cast<size_t>(size);
    if (end > file.Bytes.size()) file.Bytes.resize(end);
    std::memcpy(file.Bytes.data() + file.Position, buffer, static_cast<size_t>(size));
    file.Position = end;
    return size;
}

toff_t SeekProc(thandle_t handle, toff_t offset, int whence) {
    TMemoryTiff& file = FileOf(handle);
    uint64_t base = 0;
    if (whence == SEEK_CUR) base = file.Position;
    if (whence == SEEK_END) base = file.Bytes.size();
    file.Position = base + offset;
    return file.Position;
}

// Nothing to release: the TMemoryTiff belongs to the caller and outlives the TIFF.
int CloseProc(thandle_t) {
    return 0;
}

toff_t SizeProc(thandle_t handle) {
    return FileOf(handle).Bytes.size();
}

// Returning 0 refuses mapping, so libtiff reads through ReadProc.
int MapProc(thandle_t, void**, toff_t*) {
    return 0;
}

void UnmapProc(thandle_t, void*, toff_t) {}

// libtiff's errors and warnings go to the file they concern, never to the terminal: any of them
// makes the result untrusted.
int Complaint(TIFF*, void* userData, const char*, const char*, va_list) {
    static_cast<TMemoryTiff*>(userData)->Troubled = true;
    return 1;
}

struct TTiffCloser {
    void operator()(TIFF* tiff) const { TIFFClose(tiff); }
};
using TTiff = std::unique_ptr<TIFF, TTiffCloser>;

struct TOptionsFree {
    void operator()(TIFFOpenOptions* options) const { TIFFOpenOptionsFree(options); }
};

TTiff Open(TMemoryTiff& file, const char* mode) {
    const std::unique_ptr<TIFFOpenOptions, TOptionsFree> options(TIFFOpenOptionsAlloc());
    if (!options) return nullptr;
    TIFFOpenOptionsSetErrorHandlerExtR(options.get(), Complaint, &file);
    TIFFOpenOptionsSetWarningHandlerExtR(options.get(), Complaint, &file);
    // Rewound because the second Open of a file finds it where the writer left off, at its end.
    file.Position = 0;
    return TTiff(TIFFClientOpenExt("bilevel", mode, &file, ReadProc, WriteProc, SeekProc, CloseProc,
                                   SizeProc, MapProc, UnmapProc, options.get()));
}

// One strip of Group 4 data, white as 0, `width` × `height`.
bool SetFields(TIFF* tiff, uint32_t width, uint32_t height) {
    // MINISWHITE makes sample 0 white and 1 black; MSB2LSB matches PDF's high-bit-first pixels;
    // rows per strip equal to the height put the whole image in strip 0, the only strip either
    // coder touches.
    return TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, width) == 1 &&
           TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, height) == 1 &&
           TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 1) == 1 &&
           TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 1) == 1 &&
           TIFFSetField(tiff, TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX4) == 1 &&
           TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE) == 1 &&
           TIFFSetField(tiff, TIFFTAG_FILLORDER, FILLORDER_MSB2LSB) == 1 &&
           TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG) == 1 &&
           TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, height) == 1;
}

bool InRange(uint32_t width, uint32_t height) {
    return width > 0 && height > 0 && uint64_t{width} * height <= kMaxBilevelPixels;
}

}  // namespace

std::optional<std::string> CcittG4Encode(const TBitmap& bitmap) {
    const size_t size = bitmap.RowBytes() * bitmap.Height;
    if (!InRange(bitmap.Width, bitmap.Height) || bitmap.Rows.size() < size) return std::nullopt;
    TMemoryTiff file;
    {
        const TTiff tiff = Open(file, "w");
        if (!tiff || !SetFields(tiff.get(), bitmap.Width, bitmap.Height)) return std::nullopt;
        // libtiff codes in place of its own copy, never of the caller's buffer.
        std::string rows = bitmap.Rows.substr(0, size);
        if (TIFFWriteEncodedStrip(tiff.get(), 0, rows.data(), static_cast<tmsize_t>(size)) < 0 ||
            file.Troubled) {
            return std::nullopt;
        }
    }
    if (file.Troubled) return std::nullopt;
    // Read back where the strip went; the file holds nothing else of it.
    const TTiff tiff = Open(file, "rm");
    uint64_t* offsets = nullptr;
    uint64_t* counts = nullptr;
    // The strip must end within the file; its bytes alone are the Group 4 coding.
    if (!tiff || TIFFGetField(tiff.get(), TIFFTAG_STRIPOFFSETS, &offsets) != 1 ||
        TIFFGetField(tiff.get(), TIFFTAG_STRIPBYTECOUNTS, &counts) != 1 || !offsets || !counts ||
        offsets[0] + counts[0] > file.Bytes.size() || file.Troubled) {
        return std::nullopt;
    }
    return file.Bytes.substr(static_cast<size_t>(offsets[0]), static_cast<size_t>(counts[0]));
}

std::optional<TBitmap> CcittG4Decode(std::string_view data, uint32_t width, uint32_t height,
                                     bool blackIs1) {
    // Empty data and bitmaps of zero or too many pixels are refused before libtiff sees them.
    if (!InRange(width, height) || data.empty()) return std::nullopt;
    TMemoryTiff file;
    {
        const TTiff tiff = Open(file, "w");
        if (!tiff || !SetFields(tiff.get(), width, height)) return std::nullopt;
        std::string raw(data);
        if (TIFFWriteRawStrip(tiff.get(), 0, raw.data(), static_cast<tmsize_t>(raw.size())) < 0) {
            return std::nullopt;
        }
    }
    if (file.Troubled) return std::nullopt;
    const TTiff tiff = Open(file, "rm");
    if (!tiff) return std::nullopt;
    TBitmap bitmap{width, height, {}};
    const size_t size = bitmap.RowBytes() * height;
    bitmap.Rows.assign(size, '\0');
    const tmsize_t read =
        TIFFReadEncodedStrip(tiff.get(), 0, bitmap.Rows.data(), static_cast<tmsize_t>(size));
    // Anything less than the full bitmap, or any warning from the decoder, is refused.
    if (read != static_cast<tmsize_t>(size) || file.Troubled) return std::nullopt;
    // libtiff gives MINISWHITE samples with black as 1, as /BlackIs1 true wants; otherwise every
    // byte is inverted, the bits past the width included.
    if (!blackIs1) {
        for (char& byte : bitmap.Rows) byte = static_cast<char>(~byte);
    }
    return bitmap;
}

}  // namespace tamsel
