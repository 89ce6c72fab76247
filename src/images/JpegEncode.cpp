/*
 * Decodes JPEG data to 8-bit samples and encodes samples as JPEG through libjpeg. A failure inside
 * libjpeg ends at the setjmp of the running helper, which then returns false. Each such helper
 * keeps all state in a work object passed by pointer, so that object's destructor releases
 * libjpeg's memory and output buffer after any jump. JpegDecode reads the header, checks the pixel
 * count against the limits and only then reads samples, while JpegFrameOf stops after the header.
 */
#include "images/JpegEncode.h"

#include <csetjmp>
#include <cstdio>  // jpeglib.h needs FILE declared
#include <cstdlib>

#include <jpeglib.h>

#include "filters/JpegErrors.h"

namespace tamsel {

namespace {

using TErrors = TJpegJump;

// The plain C state of one decoding or encoding, outside the frames that call setjmp; its
// destructor releases what libjpeg holds.
struct TDecodeWork {
    TErrors Errors;
    jpeg_decompress_struct Info{};
    // Set just after the create call, so the destructor destroys only an object that was created,
    // including after a jump.
    bool Created = false;
    TDecodeWork() = default;
    TDecodeWork(const TDecodeWork&) = delete;
    TDecodeWork& operator=(const TDecodeWork&) = delete;
    ~TDecodeWork() {
        if (Created) jpeg_destroy_decompress(&Info);
    }
};

struct TEncodeWork {
    TErrors Errors;
    jpeg_compress_struct Info{};
    bool Created = false;
    // libjpeg's memory destination allocates and grows this buffer. The destructor frees it
    // whether or not encoding finished, so callers copy it out first.
    unsigned char* Buffer = nullptr;
    unsigned long BufferSize = 0;  // NOLINT(google-runtime-int): libjpeg's type
    TEncodeWork() = default;
    TEncodeWork(const TEncodeWork&) = delete;
    TEncodeWork& operator=(const TEncodeWork&) = delete;
    ~TEncodeWork() {
        if (Created) jpeg_destroy_compress(&Info);
        std::free(Buffer);  // NOLINT: libjpeg's memory destination allocates with malloc
    }
};

bool ReadHeader(TDecodeWork* work, std::string_view jpeg) {
    // The error manager must be in place before jpeg_create_decompress, so that a failure inside
    // it already lands here.
    if (setjmp(work->Errors.Jump)) return false;  // NOLINT(cert-err52-cpp)
    UseJumpingErrors(work->Errors.Manager);
    work->Info.err = &work->Errors.Manager;
    jpeg_create_decompress(&work->Info);
    work->Created = true;
    jpeg_mem_src(&work->Info, reinterpret_cast<const unsigned char*>(jpeg.data()),
                 static_cast<unsigned long>(jpeg.size()));  // NOLINT(google-runtime-int)
    // TRUE makes a stream that holds only tables an error rather than an accepted header.
    return jpeg_read_header(&work->Info, TRUE) == JPEG_HEADER_OK;
}

bool ReadSamples(TDecodeWork* work, TPixels* pixels) {
    // This needs its own setjmp: the frame in ReadHeader that set the earlier one has returned, so
    // jumping there is no longer valid.
    if (setjmp(work->Errors.Jump)) return false;  // NOLINT(cert-err52-cpp)
    jpeg_decompress_struct& info = work->Info;
    // Asking for RGB from YCbCr and CMYK from YCCK makes libjpeg convert; stored CMYK and RGB pass
    // through unchanged. Any other space is refused before decoding starts.
    switch (info.jpeg_color_space) {
        case JCS_GRAYSCALE:
            info.out_color_space = JCS_GRAYSCALE;
            break;
        case JCS_YCbCr:
        case JCS_RGB:
            info.out_color_space = JCS_RGB;
            break;
        case JCS_CMYK:
        case JCS_YCCK:
            info.out_color_space = JCS_CMYK;
            break;
        default:
            return false;
    }
    jpeg_start_decompress(&info);
    pixels->Width = static_cast<int>(info.output_width);
    pixels->Height = static_cast<int>(info.output_height);
    pixels->Channels = info.output_components;
    // Sized only after jpeg_start_decompress, because the output dimensions and component count
    // are final only then.
    pixels->Samples.resize(pixels->Size());
    while (info.output_scanline < info.output_height) {
        // Each scanline is decoded straight into its place in the tightly packed rows.
        JSAMPROW row = pixels->Samples.data() + pixels->RowBytes() * info.output_scanline;
        jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
    return true;
}

bool WriteSamples(TEncodeWork* work, const TPixels* pixels, int quality) {
    if (setjmp(work->Errors.Jump)) return false;  // NOLINT(cert-err52-cpp)
    UseJumpingErrors(work->Errors.Manager);
    jpeg_compress_struct& info = work->Info;
    info.err = &work->Errors.Manager;
    jpeg_create_compress(&info);
    work->Created = true;
    jpeg_mem_dest(&info, &work->Buffer, &work->BufferSize);
    info.image_width = static_cast<JDIMENSION>(pixels->Width);
    info.image_height = static_cast<JDIMENSION>(pixels->Height);
    info.input_components = pixels->Channels;
    // JpegEncode has already limited Channels to 1, 3 or 4. jpeg_set_defaults reads
    // in_color_space, so it must be set first.
    info.in_color_space =
        pixels->Channels == 1 ? JCS_GRAYSCALE : (pixels->Channels == 3 ? JCS_RGB : JCS_CMYK);
    jpeg_set_defaults(&info);
    // TRUE limits quantisation values to baseline's 8-bit range.
    jpeg_set_quality(&info, quality, TRUE);
    // An extra pass builds Huffman tables for this image, which trades time for smaller output.
    info.optimize_coding = TRUE;
    jpeg_start_compress(&info, TRUE);
    while (info.next_scanline < info.image_height) {
        // libjpeg does not write through the row pointers it is given.
        auto* row = const_cast<JSAMPLE*>(  // NOLINT(cppcoreguidelines-pro-type-const-cast)
            pixels->Samples.data() + pixels->RowBytes() * info.next_scanline);
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    return true;
}

}  // namespace

std::optional<TPixels> JpegDecode(std::string_view jpeg, TDecodeLimits& limits) {
    TDecodeWork work;
    if (!ReadHeader(&work, jpeg)) return std::nullopt;
    // Counted from the header's size and stored components, before any output conversion, so
    // nothing is allocated for an oversized image.
    const size_t size = size_t{work.Info.image_width} * work.Info.image_height *
                        static_cast<size_t>(work.Info.num_components);
    // The budget is charged only when the size passes MaxSize, because of the short-circuit.
    if (size > limits.MaxSize || (limits.Budget && !limits.Budget->Take(size))) {
        limits.Exceeded = true;
        return std::nullopt;
    }
    TPixels pixels;
    if (!ReadSamples(&work, &pixels)) return std::nullopt;
    return pixels;
}

std::optional<std::string> JpegEncode(const TPixels& pixels, int quality) {
    if ((pixels.Channels != 1 && pixels.Channels != 3 && pixels.Channels != 4) ||
        pixels.Width < 1 || pixels.Height < 1 || pixels.Samples.size() != pixels.Size() ||
        pixels.Width > JPEG_MAX_DIMENSION || pixels.Height > JPEG_MAX_DIMENSION) {
        return std::nullopt;
    }
    TEncodeWork work;
    // Out-of-range quality is clamped, so 0 becomes 1 and 150 becomes 100.
    if (!WriteSamples(&work, &pixels, quality < 1 ? 1 : (quality > 100 ? 100 : quality))) {
        return std::nullopt;
    }
    // Copied out before work's destructor frees the buffer.
    return std::string(reinterpret_cast<const char*>(work.Buffer), work.BufferSize);
}

std::optional<TJpegFrame> JpegFrameOf(std::string_view jpeg) {
    TDecodeWork work;
    if (!ReadHeader(&work, jpeg)) return std::nullopt;
    // Only the header is read, so no limits apply here.
    return TJpegFrame{static_cast<int>(work.Info.image_width),
                      static_cast<int>(work.Info.image_height), work.Info.num_components};
}

}  // namespace tamsel
