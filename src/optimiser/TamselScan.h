// Reading helpers that the marking pass and rendering share, on top of the analyser's
// object-body scan: the end-of-stream test.
#pragma once

#include <cstdint>
#include <string>

#include "platform/FileStream.h"
#include "platform/Message.h"

namespace tamsel::scan {

// Called right after a stream's data: requires any run of white space (or none) and the keyword
// endstream. Raises an Exception naming `objectNumber` when they are not there. Keeps
// the stream position.
void RequireEndStream(TFileStream& stream, int32_t objectNumber);

}  // namespace tamsel::scan
