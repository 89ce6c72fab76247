// The object-body scan: the token loop by which the analyser and the optimiser walk through one
// object without being misled by comments, literal strings or stream data.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace tamsel {

// What the scan met. The scan has done its own handling of the token before it reports it.
enum class TScanToken {
    Comment,     // "%": the rest of the line has been passed over (SkipLine)
    String,      // "(": the literal string has been passed over (SkipString)
    Length,      // "/Length": the value has been read; the stream stands right after the key
    StreamData,  // "stream": its line end and Length bytes of data have been passed over
    EndObj,      // "endobj": the scan ends after this report, whatever the handler returns
    Other,       // every other token
};

class TScanHandler {
  public:
    virtual ~TScanHandler() = default;
    // `mark` is the position at which the token's piece begins: before the white space that
    // precedes the token. The handler may read on and move the stream; the scan continues
    // from wherever the stream then stands. Returns false to end the scan.
    virtual bool OnToken(TScanToken kind, const std::string& token, int64_t mark) = 0;
};

// A key and what to do when the scan meets it; the action returns false to end the scan.
struct TScanKey {
    std::string_view Key;
    std::function<bool()> Action;
};

}  // namespace tamsel
