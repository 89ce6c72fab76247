#include "support/JpegOracle.h"

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include <jpeglib.h>

namespace tamsel::test {

namespace {

struct Errors {
    jpeg_error_mgr manager{};
    std::jmp_buf jump{};
    char message[JMSG_LENGTH_MAX] = {};
};

[[noreturn]] void Fail(j_common_ptr info) {
    auto* errors = reinterpret_cast<Errors*>(info->err);
    info->err->format_message(info, errors->message);
    std::longjmp(errors->jump, 1);
}

void Quiet(j_common_ptr) {}

// libjpeg's state outside the frame that calls setjmp, released by its destructor.
struct Decoder {
    Errors errors;
    jpeg_decompress_struct info{};
    bool created = false;
    ~Decoder() {
        if (created) jpeg_destroy_decompress(&info);
    }
};

bool Run(Decoder* decoder, std::string_view jpeg, JpegImage* image) {
    if (setjmp(decoder->errors.jump)) return false;
    decoder->info.err = jpeg_std_error(&decoder->errors.manager);
    decoder->errors.manager.error_exit = Fail;
    decoder->errors.manager.output_message = Quiet;
    jpeg_create_decompress(&decoder->info);
    decoder->created = true;
    jpeg_save_markers(&decoder->info, JPEG_COM, 0xFFFF);
    for (int code = 0; code < 16; ++code)
        jpeg_save_markers(&decoder->info, JPEG_APP0 + code, 0xFFFF);
    jpeg_mem_src(&decoder->info, reinterpret_cast<const unsigned char*>(jpeg.data()),
                 static_cast<unsigned long>(jpeg.size()));
    jpeg_read_header(&decoder->info, TRUE);
    jpeg_decompress_struct& info = decoder->info;
    image->width = info.image_width;
    image->height = info.image_height;
    image->components = info.num_components;
    image->colorSpace = info.jpeg_color_space;
    image->jfif = info.saw_JFIF_marker;
    image->adobe = info.saw_Adobe_marker;
    image->adobeTransform = info.saw_Adobe_marker ? info.Adobe_transform : -1;
    image->progressive = info.progressive_mode;
    image->arithmetic = info.arith_code;
    for (jpeg_saved_marker_ptr marker = info.marker_list; marker; marker = marker->next) {
        image->markers.emplace_back(
            marker->marker,
            std::string(reinterpret_cast<const char*>(marker->data), marker->data_length));
    }
    jpeg_start_decompress(&info);
    const size_t row = size_t{info.output_width} * static_cast<size_t>(info.output_components);
    image->pixels.resize(row * info.output_height);
    while (info.output_scanline < info.output_height) {
        JSAMPROW at = reinterpret_cast<JSAMPROW>(image->pixels.data() + row * info.output_scanline);
        jpeg_read_scanlines(&info, &at, 1);
    }
    jpeg_finish_decompress(&info);
    image->warnings = static_cast<int>(decoder->errors.manager.num_warnings);
    return true;
}

}  // namespace

JpegImage DecodeJpeg(std::string_view jpeg) {
    auto decoder = std::make_unique<Decoder>();
    JpegImage image;
    if (!Run(decoder.get(), jpeg, &image)) {
        image = JpegImage();
        image.error = decoder->errors.message;
        if (image.error.empty()) image.error = "libjpeg failed";
    }
    return image;
}

namespace {

// Where the marker segment or scan that starts at `at` ends: after its length for a marker
// segment, after its entropy-coded data for a scan.
size_t SegmentEnd(const std::string& jpeg, size_t at) {
    const auto byte = [&jpeg](size_t i) { return static_cast<unsigned char>(jpeg[i]); };
    size_t end = at + 2 + (size_t{byte(at + 2)} << 8 | byte(at + 3));
    if (byte(at + 1) != 0xDA) return end;
    for (; end + 1 < jpeg.size(); ++end) {
        const unsigned char next = byte(end + 1);
        if (byte(end) == 0xFF && next != 0x00 && (next < 0xD0 || next > 0xD7)) break;
    }
    return end;
}

}  // namespace

std::string JpegWithRepeatedScans(unsigned width, unsigned height, int repeats, bool repeatAc) {
    Errors errors;
    jpeg_compress_struct info{};
    unsigned char* buffer = nullptr;
    unsigned long size = 0;  // NOLINT(google-runtime-int): libjpeg's type
    info.err = jpeg_std_error(&errors.manager);
    errors.manager.error_exit = Fail;
    jpeg_create_compress(&info);
    if (setjmp(errors.jump)) {
        jpeg_destroy_compress(&info);
        std::free(buffer);
        return {};
    }
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = width;
    info.image_height = height;
    info.input_components = 1;
    info.in_color_space = JCS_GRAYSCALE;
    jpeg_set_defaults(&info);
    // The AC coefficients come in two scans, their low bit last, so that a repeated first one
    // sends bits that were already sent.
    static const jpeg_scan_info kScans[] = {
        {1, {0}, 0, 0, 0, 0}, {1, {0}, 1, 63, 0, 1}, {1, {0}, 1, 63, 1, 0}};
    info.scan_info = kScans;
    info.num_scans = 3;
    jpeg_start_compress(&info, TRUE);
    std::vector<unsigned char> row(width);
    for (unsigned y = 0; y < height; ++y) {
        for (unsigned x = 0; x < width; ++x)
            row[x] = static_cast<unsigned char>((x * 7 + y * 3) ^ (x * y));
        JSAMPROW rows[] = {row.data()};
        jpeg_write_scanlines(&info, rows, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    std::string jpeg(reinterpret_cast<const char*>(buffer), size);
    std::free(buffer);
    // The scans, in order: each with the tables written just before it.
    std::vector<std::pair<size_t, size_t>> scans;
    for (size_t at = 2; at + 3 < jpeg.size();) {
        const size_t end = SegmentEnd(jpeg, at);
        if (static_cast<unsigned char>(jpeg[at + 1]) == 0xDA) scans.emplace_back(at, end);
        at = end;
    }
    const auto [start, end] = scans.at(repeatAc ? 1 : 0);
    std::string repeated;
    for (int i = 0; i < repeats; ++i) repeated += jpeg.substr(start, end - start);
    jpeg.insert(end, repeated);
    return jpeg;
}

std::vector<std::string> MarkersOf(const JpegImage& image, int code) {
    std::vector<std::string> found;
    for (const auto& [marker, data] : image.markers) {
        if (marker == code) found.push_back(data);
    }
    return found;
}

}  // namespace tamsel::test
