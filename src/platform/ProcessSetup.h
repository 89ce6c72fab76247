// What both programs settle about their process before they do any work.
#pragma once

namespace tamsel {

// A write past the file size limit (ulimit -f) would otherwise kill the program with SIGXFSZ,
// leaving its temporary file behind; ignored, the write fails with EFBIG and the run reports it
// and cleans up as it does for a full disk.
void IgnoreFileSizeSignal();

}  // namespace tamsel
