// zlib's deflate of a whole buffer, for the object streams and cross-reference streams of the
// generated documents.
#pragma once

#include <string>
#include <string_view>

namespace tamsel::bench {

// The zlib stream (RFC 1950) of `data`, as /FlateDecode expects it.
std::string Deflate(std::string_view data);

}  // namespace tamsel::bench
