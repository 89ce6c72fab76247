// Analyses the input as a PDF file. Every outcome is fine except a crash, a hang, a leak, a
// sanitizer report or an exception that is not one of Tamsel's own (those carry the message
// that the user sees; anything else escapes as a fault). A damaged input is repaired too.
#include <cstddef>
#include <cstdint>

#include "FuzzInput.h"
#include "analysis/Damage.h"
#include "analysis/PDFAnalyst.h"
#include "platform/Exceptions.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static tamsel::fuzz::FuzzInput input;
    input.Reset(data, size);
    tamsel::TPDFAnalyst analyst;
    try {
        analyst.LoadFromFile(input.Path());
    } catch (const tamsel::EDamagedFile&) {
        // Damage: read again with a repair, as --repair does.
        try {
            analyst.LoadFromFile(input.Path(), {"", true});
        } catch (const tamsel::Exception&) {
            // Nothing a repair can open.
        }
    } catch (const tamsel::Exception&) {
        // A refusal with a message: the expected answer to most inputs.
    }
    return 0;
}
