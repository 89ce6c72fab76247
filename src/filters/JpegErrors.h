// How the run meets libjpeg's errors: they must not return and must not be thrown through its C
// frames, so they jump back to the call that began the work (which set `Jump`). Warnings
// (damaged data that libjpeg would patch) end the work too: another decoder may patch it
// otherwise.
#pragma once

#include <csetjmp>
#include <cstdio>  // jpeglib.h needs FILE declared

#include <jpeglib.h>

namespace tamsel {

// The manager comes first, so that libjpeg's pointer to it is a pointer to the whole.
struct TJpegJump {
    jpeg_error_mgr Manager{};
    std::jmp_buf Jump{};
};

[[noreturn]] inline void JpegJumpOut(j_common_ptr info) {
    std::longjmp(reinterpret_cast<TJpegJump*>(info->err)->Jump, 1);  // NOLINT: libjpeg's C idiom
}

inline void JpegStopAtWarning(j_common_ptr info, int level) {
    if (level < 0) JpegJumpOut(info);
}

inline void JpegSilent(j_common_ptr /*info*/) {}

// Sets up `manager` to jump out at any error or warning and to print nothing.
inline void UseJumpingErrors(jpeg_error_mgr& manager) {
    jpeg_std_error(&manager);
    manager.error_exit = JpegJumpOut;
    manager.emit_message = JpegStopAtWarning;
    manager.output_message = JpegSilent;
}

}  // namespace tamsel
