/*
 * Adds advice about --repair to a damaged file's message, depending on whether the file was
 * already read with that option.
 */
#include "cli/DamageAdvice.h"

#include "cli/Translate.h"

namespace tamsel::cli {

std::string DamageMessage(const EDamagedFile& damage, bool repairing) {
    if (repairing) {
        return Tr("{1} (the file is damaged beyond what --repair mends)",
                  {Render(damage.Message())});
    }
    return Tr("{1} (the file is damaged; --repair rebuilds its table of objects)",
              {Render(damage.Message())});
}

}  // namespace tamsel::cli
