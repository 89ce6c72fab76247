#include "filters/JpegTranscode.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>  // jpeglib.h needs FILE declared
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <memory>
#include <vector>

#include <jpeglib.h>

#include "filters/Flate.h"
#include "filters/JpegErrors.h"

namespace tamsel {

namespace {

// The jump of every libjpeg error (filters/JpegErrors.h), with the limits of a transcoding.
struct TJpegErrors : TJpegJump {
    // The scans that the coefficients' size allows; set once the header is read.
    int MaxScans = kMaxJpegScans;
    bool TooCostly = false;  // the work ended at a limit, not at damage
};

TJpegErrors& ErrorsOf(j_common_ptr info) {
    return *reinterpret_cast<TJpegErrors*>(info->err);  // NOLINT: the manager is the first member
}

// Called by libjpeg as it reads: ends the work at the first scan past the limit.
void CountScans(j_common_ptr info) {
    if (!info->is_decompressor) return;
    const auto* input = reinterpret_cast<j_decompress_ptr>(info);  // NOLINT: libjpeg's own cast
    if (input->input_scan_number > ErrorsOf(info).MaxScans) {
        ErrorsOf(info).TooCostly = true;
        JpegJumpOut(info);
    }
}

// Scans times coefficients: beyond this a file is too costly to read, however few its scans
// (about a second's work; a 12-megapixel photograph may have 60 scans).
constexpr size_t kCoefficientVisits = size_t{1} << 31;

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
};

// Reads the coefficients; false on any error or warning, or when they would not fit the limits.
bool ReadCoefficients(TJpegWork* work, std::string_view jpeg, TDecodeLimits& limits) {
    if (setjmp(work->Errors.Jump)) return false;  // NOLINT(cert-err52-cpp)
    UseJumpingErrors(work->Errors.Manager);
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

// One scan's header: which components (by id), which coefficients, which bits.
struct TScanHeader {
    std::vector<int> Components;
    int Ss = 0;
    int Se = 0;
    int Ah = 0;
    int Al = 0;
    bool operator==(const TScanHeader&) const = default;
};

// The scans of a progressive Huffman file whose every marker is one that the output keeps too;
// nothing for any other file (baseline, arithmetic, restart intervals, comments and application
// markers that the output drops, or bytes that do not parse). Only the headers are read: the
// entropy-coded data between them is skipped to its next marker.
std::optional<std::vector<TScanHeader>> PlainProgressiveScans(std::string_view jpeg) {
    const auto byte = [&jpeg](size_t at) { return static_cast<unsigned char>(jpeg[at]); };
    if (jpeg.size() < 4 || byte(0) != 0xFF || byte(1) != 0xD8) return std::nullopt;
    std::vector<TScanHeader> scans;
    bool progressive = false;
    size_t at = 2;
    while (true) {
        if (at + 1 >= jpeg.size() || byte(at) != 0xFF) return std::nullopt;
        while (at + 1 < jpeg.size() && byte(at + 1) == 0xFF) ++at;  // fill bytes
        if (at + 1 >= jpeg.size()) return std::nullopt;
        const int marker = byte(at + 1);
        if (marker == 0xD9) break;
        if (at + 3 >= jpeg.size()) return std::nullopt;
        const size_t length = size_t{byte(at + 2)} << 8 | byte(at + 3);
        if (length < 2 || at + 2 + length > jpeg.size()) return std::nullopt;
        const size_t body = at + 4;
        at += 2 + length;
        const bool kept = std::find(std::begin(kKeptMarkers), std::end(kKeptMarkers), marker) !=
                          std::end(kKeptMarkers);
        // Progressive Huffman frames, their tables and scans, and the markers the output keeps;
        // anything else (another coding, restarts, markers the output drops) gets a write.
        if (marker == 0xC2) progressive = true;
        if (marker != 0xC2 && marker != 0xC4 && marker != 0xDB && marker != 0xDA && !kept) {
            return std::nullopt;
        }
        if (marker != 0xDA) continue;
        if (length < 6) return std::nullopt;  // too short for a scan header
        const size_t count = byte(body);
        if (length != 6 + 2 * count || !progressive) return std::nullopt;
        TScanHeader scan;
        for (size_t i = 0; i < count; ++i) scan.Components.push_back(byte(body + 1 + 2 * i));
        const size_t tail = body + 1 + 2 * count;
        scan.Ss = byte(tail);
        scan.Se = byte(tail + 1);
        scan.Ah = byte(tail + 2) >> 4;
        scan.Al = byte(tail + 2) & 0x0F;
        scans.push_back(std::move(scan));
        // The coded data ends at the first marker that is neither a stuffed zero nor a restart.
        while (at + 1 < jpeg.size() &&
               !(byte(at) == 0xFF && byte(at + 1) != 0 && (byte(at + 1) & 0xF8) != 0xD0)) {
            const void* next = std::memchr(jpeg.data() + at + 1, 0xFF, jpeg.size() - at - 1);
            if (!next) return std::nullopt;
            at = static_cast<size_t>(static_cast<const char*>(next) - jpeg.data());
        }
    }
    if (!progressive) return std::nullopt;
    return scans;
}

// libjpeg's progressive files come with Huffman tables made for their data: a file whose scans
// are the ones the output would have, and which has no marker that the output drops, comes out
// of a progressive write as it went in. The write is then not worth its time (a photograph in an
// office document is often such a file).
bool RepeatsTheInput(std::string_view jpeg, const jpeg_compress_struct& output) {
    const auto scans = PlainProgressiveScans(jpeg);
    if (!scans || scans->size() != static_cast<size_t>(output.num_scans)) return false;
    for (size_t i = 0; i < scans->size(); ++i) {
        const jpeg_scan_info& planned = output.scan_info[i];
        TScanHeader expected{{}, planned.Ss, planned.Se, planned.Ah, planned.Al};
        for (int c = 0; c < planned.comps_in_scan; ++c) {
            expected.Components.push_back(
                output.comp_info[planned.component_index[c]].component_id);
        }
        if (!(expected == (*scans)[i])) return false;
    }
    return true;
}

// Writes the coefficients read into work->Buffer; false on any error, and when a progressive
// write would only repeat the input.
bool WriteCoefficients(TJpegWork* work, std::string_view jpeg, bool progressive) {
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
    if (progressive) {
        jpeg_simple_progression(&work->Output);
        if (RepeatsTheInput(jpeg, work->Output)) return false;
    }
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
        const bool written = WriteCoefficients(work.get(), jpeg, progressive);
        if (written && work->BufferSize < (best ? best->size() : jpeg.size())) {
            best.emplace(reinterpret_cast<const char*>(work->Buffer), work->BufferSize);
        }
        work->DropOutput();
    }
    return best;
}

}  // namespace tamsel
