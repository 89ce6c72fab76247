#include "filters/JpegTranscode.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>  // jpeglib.h needs FILE declared
#include <cstdlib>
#include <memory>

#include <jpeglib.h>

#include "filters/Flate.h"

namespace tamsel {

namespace {

// libjpeg reports errors by calling error_exit, which must not return; throwing through its C
// frames is not safe, so it jumps back to the call that began the work. Warnings (damaged
// data that libjpeg would patch) also end the work: another decoder may patch it otherwise.
// The manager comes first, so that libjpeg's pointer to it is a pointer to the whole.
struct TJpegErrors {
    jpeg_error_mgr Manager{};
    std::jmp_buf Jump{};
    // The scans that the coefficients' size allows; set once the header is read.
    int MaxScans = kMaxJpegScans;
    bool TooCostly = false;  // the work ended at a limit, not at damage
};

TJpegErrors& ErrorsOf(j_common_ptr info) {
    return *reinterpret_cast<TJpegErrors*>(info->err);  // NOLINT: the manager is the first member
}

[[noreturn]] void JumpOut(j_common_ptr info) {
    std::longjmp(ErrorsOf(info).Jump, 1);  // NOLINT
}

// A warning ends the work at once, before the rest of the data is worked on: the data is
// damaged, and libjpeg's patch need not be another decoder's.
void StopAtWarning(j_common_ptr info, int level) {
    if (level < 0) JumpOut(info);
}

// Called by libjpeg as it reads: ends the work at the first scan past the limit.
void CountScans(j_common_ptr info) {
    if (!info->is_decompressor) return;
    const auto* input = reinterpret_cast<j_decompress_ptr>(info);  // NOLINT: libjpeg's own cast
    if (input->input_scan_number > ErrorsOf(info).MaxScans) {
        ErrorsOf(info).TooCostly = true;
        JumpOut(info);
    }
}

// Scans times coefficients: beyond this a file is too costly to read, however few its scans
// (about a second's work; a 12-megapixel photograph may have 60 scans).
constexpr size_t kCoefficientVisits = size_t{1} << 31;

void Silent(j_common_ptr /*info*/) {}

// The markers that decoders read: JFIF (APP0), ICC profiles (APP2), Adobe's colour transform
// (APP14). EXIF, XMP, Photoshop's blocks and comments change no pixel.
constexpr int kKeptMarkers[] = {JPEG_APP0, JPEG_APP0 + 2, JPEG_APP0 + 14};

// The plain C state of one transcoding, kept outside the frames that call setjmp so that a jump
// leaves nothing to unwind; its destructor releases whatever libjpeg holds.
struct TJpegWork {
    TJpegErrors Errors;
    jpeg_decompress_struct Input{};
    jpeg_compress_struct Output{};
    jpeg_progress_mgr Progress{};
    bool InputCreated = false;
    bool OutputCreated = false;
    jvirt_barray_ptr* Coefficients = nullptr;
    unsigned char* Buffer = nullptr;
    unsigned long BufferSize = 0;  // NOLINT(google-runtime-int): libjpeg's type

    TJpegWork() = default;
    TJpegWork(const TJpegWork&) = delete;
    TJpegWork& operator=(const TJpegWork&) = delete;
    ~TJpegWork() {
        DropOutput();
        if (InputCreated) jpeg_destroy_decompress(&Input);
    }
    void DropOutput() {
        if (OutputCreated) jpeg_destroy_compress(&Output);
        OutputCreated = false;
        std::free(Buffer);  // NOLINT: libjpeg's memory destination allocates with malloc
        Buffer = nullptr;
        BufferSize = 0;
    }
    void UseErrors(jpeg_error_mgr& manager) {
        jpeg_std_error(&manager);
        manager.error_exit = JumpOut;
        manager.emit_message = StopAtWarning;
        manager.output_message = Silent;
    }
};

// Reads the coefficients; false on any error or warning, or when they would not fit the limits.
bool ReadCoefficients(TJpegWork* work, std::string_view jpeg, TDecodeLimits& limits) {
    if (setjmp(work->Errors.Jump)) return false;  // NOLINT(cert-err52-cpp)
    work->UseErrors(work->Errors.Manager);
    work->Input.err = &work->Errors.Manager;
    jpeg_create_decompress(&work->Input);
    work->InputCreated = true;
    // Bounded like every decoding: a few header bytes must not claim gigabytes.
    work->Input.mem->max_memory_to_use = static_cast<long>(kMaxDecodedSize);  // NOLINT
    work->Progress.progress_monitor = CountScans;
    work->Input.progress = &work->Progress;
    for (int marker : kKeptMarkers) jpeg_save_markers(&work->Input, marker, 0xFFFF);
    jpeg_mem_src(&work->Input, reinterpret_cast<const unsigned char*>(jpeg.data()),
                 static_cast<unsigned long>(jpeg.size()));  // NOLINT(google-runtime-int)
    if (jpeg_read_header(&work->Input, TRUE) != JPEG_HEADER_OK) return false;
    // Coefficients take two bytes each, at least one per sample of the largest component.
    const size_t samples = size_t{work->Input.image_width} * work->Input.image_height *
                           static_cast<size_t>(work->Input.num_components);
    if (samples == 0) return false;
    if (samples * 2 > std::min(kMaxDecodedSize, limits.MaxSize) ||
        (limits.Budget && !limits.Budget->Take(samples * 2))) {
        work->Errors.TooCostly = true;
        return false;
    }
    work->Errors.MaxScans =
        static_cast<int>(std::min<size_t>(kMaxJpegScans, kCoefficientVisits / samples));
    work->Coefficients = jpeg_read_coefficients(&work->Input);
    return work->Coefficients != nullptr;
}

// Writes the coefficients read into work->Buffer; false on any error.
bool WriteCoefficients(TJpegWork* work, bool progressive) {
    if (setjmp(work->Errors.Jump)) return false;  // NOLINT(cert-err52-cpp)
    work->Output.err = &work->Errors.Manager;
    jpeg_create_compress(&work->Output);
    work->OutputCreated = true;
    jpeg_mem_dest(&work->Output, &work->Buffer, &work->BufferSize);
    jpeg_copy_critical_parameters(&work->Input, &work->Output);
    // The input's own markers are copied as they are, so libjpeg writes none of its own: a
    // JFIF or Adobe marker that was not there would change how PDF readers see the colours.
    work->Output.write_JFIF_header = FALSE;
    work->Output.write_Adobe_marker = FALSE;
    work->Output.optimize_coding = TRUE;
    work->Output.arith_code = FALSE;
    if (progressive) jpeg_simple_progression(&work->Output);
    jpeg_write_coefficients(&work->Output, work->Coefficients);
    for (jpeg_saved_marker_ptr marker = work->Input.marker_list; marker; marker = marker->next) {
        jpeg_write_marker(&work->Output, marker->marker, marker->data, marker->data_length);
    }
    jpeg_finish_compress(&work->Output);
    return true;
}

}  // namespace

std::optional<std::string> JpegTranscode(std::string_view jpeg, bool baselineOnly) {
    TDecodeLimits limits;
    return JpegTranscode(jpeg, baselineOnly, limits);
}

std::optional<std::string> JpegTranscode(std::string_view jpeg, bool baselineOnly,
                                         TDecodeLimits& limits) {
    auto work = std::make_unique<TJpegWork>();
    if (!ReadCoefficients(work.get(), jpeg, limits)) {
        if (work->Errors.TooCostly) limits.Exceeded = true;
        return std::nullopt;
    }
    std::optional<std::string> best;
    for (const bool progressive : {false, true}) {
        if (progressive && baselineOnly) break;
        const bool written = WriteCoefficients(work.get(), progressive);
        if (written && work->BufferSize < (best ? best->size() : jpeg.size())) {
            best.emplace(reinterpret_cast<const char*>(work->Buffer), work->BufferSize);
        }
        work->DropOutput();
    }
    return best;
}

}  // namespace tamsel
