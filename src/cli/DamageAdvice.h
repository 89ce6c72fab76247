// What the command line says of a damaged file: the reason, and the option that may open it.
#pragma once

#include <string>

#include "analysis/Damage.h"

namespace tamsel::cli {

// REPAIRING: the file was read with --repair already, so advising it again would send the user
// round in a circle.
std::string DamageMessage(const EDamagedFile& damage, bool repairing);

}  // namespace tamsel::cli
