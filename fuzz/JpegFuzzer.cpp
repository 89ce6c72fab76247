// Transcodes the input as JPEG data, once allowing progressive scans and once baseline only. Data
// the transcoder declines is fine; data it writes is decoded here, as is the input, with
// libjpeg-turbo's coefficient API, and must give the same image: the same size, colour space,
// components with their sampling and quantisation tables, the same DCT coefficients of every
// block, and the same JFIF, ICC and Adobe markers byte for byte. The baseline form must have no
// progressive scans.
#include <csetjmp>
#include <cstddef>
#include <cstdint>
#include <cstdio>  // jpeglib.h needs FILE declared
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <jpeglib.h>

#include "FuzzInput.h"
#include "filters/JpegTranscode.h"

namespace {

struct TComponent {
    int Id = 0;
    int HSampling = 0;
    int VSampling = 0;
    std::vector<uint16_t> Quantisation;
    std::vector<JCOEF> Coefficients;  // block by block, row by row
    bool operator==(const TComponent&) const = default;
};

struct TImage {
    unsigned Width = 0;
    unsigned Height = 0;
    int ColourSpace = 0;
    std::vector<TComponent> Components;
    std::vector<std::pair<int, std::string>> Markers;  // APP0, APP2 and APP14, in order
    bool Progressive = false;
    bool operator==(const TImage& other) const {
        // Progressive scans are the transcoder's choice; the image is the same either way.
        return Width == other.Width && Height == other.Height && ColourSpace == other.ColourSpace &&
               Components == other.Components && Markers == other.Markers;
    }
};

struct TDecodeErrors {
    jpeg_error_mgr Manager{};
    std::jmp_buf Jump{};
};

[[noreturn]] void JumpOut(j_common_ptr info) {
    std::longjmp(reinterpret_cast<TDecodeErrors*>(info->err)->Jump, 1);  // NOLINT
}

void CountWarning(j_common_ptr info, int level) {
    if (level < 0) ++info->err->num_warnings;
}

void Silent(j_common_ptr /*info*/) {}

// libjpeg's state, outside the frame that calls setjmp so that a jump leaves nothing to unwind.
struct TDecoder {
    TDecodeErrors Errors;
    jpeg_decompress_struct Info{};
    bool Created = false;
    TDecoder() = default;
    TDecoder(const TDecoder&) = delete;
    TDecoder& operator=(const TDecoder&) = delete;
    ~TDecoder() {
        if (Created) jpeg_destroy_decompress(&Info);
    }
};

// Decodes `jpeg` to its coefficients into `image`; false on an error or a warning.
bool DecodeInto(TDecoder* decoder, std::string_view jpeg, TImage* image) {
    if (setjmp(decoder->Errors.Jump)) return false;  // NOLINT(cert-err52-cpp)
    jpeg_std_error(&decoder->Errors.Manager);
    decoder->Errors.Manager.error_exit = JumpOut;
    decoder->Errors.Manager.emit_message = CountWarning;
    decoder->Errors.Manager.output_message = Silent;
    decoder->Info.err = &decoder->Errors.Manager;
    jpeg_create_decompress(&decoder->Info);
    decoder->Created = true;
    j_decompress_ptr info = &decoder->Info;
    for (const int marker : {JPEG_APP0, JPEG_APP0 + 2, JPEG_APP0 + 14}) {
        jpeg_save_markers(info, marker, 0xFFFF);
    }
    jpeg_mem_src(info, reinterpret_cast<const unsigned char*>(jpeg.data()),
                 static_cast<unsigned long>(jpeg.size()));  // NOLINT(google-runtime-int)
    if (jpeg_read_header(info, TRUE) != JPEG_HEADER_OK) return false;
    jvirt_barray_ptr* arrays = jpeg_read_coefficients(info);
    if (!arrays) return false;
    image->Width = info->image_width;
    image->Height = info->image_height;
    image->ColourSpace = info->jpeg_color_space;
    image->Progressive = info->progressive_mode != 0;
    for (int c = 0; c < info->num_components; ++c) {
        const jpeg_component_info& from = info->comp_info[c];
        TComponent component;
        component.Id = from.component_id;
        component.HSampling = from.h_samp_factor;
        component.VSampling = from.v_samp_factor;
        if (from.quant_table) {
            component.Quantisation.assign(from.quant_table->quantval,
                                          from.quant_table->quantval + DCTSIZE2);
        }
        for (JDIMENSION row = 0; row < from.height_in_blocks; ++row) {
            JBLOCKARRAY blocks = info->mem->access_virt_barray(reinterpret_cast<j_common_ptr>(info),
                                                               arrays[c], row, 1, FALSE);
            const JCOEF* first = blocks[0][0];
            component.Coefficients.insert(component.Coefficients.end(), first,
                                          first + size_t{from.width_in_blocks} * DCTSIZE2);
        }
        image->Components.push_back(std::move(component));
    }
    for (jpeg_saved_marker_ptr marker = info->marker_list; marker; marker = marker->next) {
        image->Markers.emplace_back(
            marker->marker,
            std::string(reinterpret_cast<const char*>(marker->data), marker->data_length));
    }
    return decoder->Errors.Manager.num_warnings == 0;
}

TImage Decode(std::string_view jpeg, const char* what) {
    TImage image;
    auto decoder = std::make_unique<TDecoder>();
    if (!DecodeInto(decoder.get(), jpeg, &image)) {
        tamsel::fuzz::Fail(std::string(what) + " does not decode cleanly");
    }
    return image;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view jpeg(reinterpret_cast<const char*>(data), size);
    std::optional<TImage> input;
    for (const bool baselineOnly : {false, true}) {
        const std::optional<std::string> smaller = tamsel::JpegTranscode(jpeg, baselineOnly);
        if (!smaller) continue;
        // The transcoder read the input without a warning, so this decoder must too.
        if (!input) input = Decode(jpeg, "the input that the transcoder read");
        const TImage output = Decode(*smaller, baselineOnly ? "the baseline output" : "the output");
        if (!(output == *input)) tamsel::fuzz::Fail("the transcoded image differs from the input");
        if (baselineOnly && output.Progressive)
            tamsel::fuzz::Fail("baseline output is progressive");
        if (smaller->size() >= size) tamsel::fuzz::Fail("the transcoded data is not smaller");
    }
    return 0;
}
