// Reading helpers that the marking pass and rendering share, on top of the analyser's
// object-body scan: the end-of-stream test and the messages that name an object.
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

// A byte that joins the bytes beside it into one token: neither white space nor a delimiter.
bool IsRegular(int byte);

// Messages that name the object at fault.
TMessage BrokenEntryMessage(int32_t objectNumber);
TMessage ObjectRunsOutMessage(int32_t objectNumber);
TMessage StreamLengthMessage(int32_t objectNumber);
TMessage NoCatalogueMessage(int32_t objectNumber);
TMessage NoPageTreeMessage(int32_t objectNumber);
TMessage StreamInObjectStreamMessage(int32_t objectNumber);

}  // namespace tamsel::scan
