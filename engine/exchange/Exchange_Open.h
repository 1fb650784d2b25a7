// Opening of the exchange files: every one is rewritten whole through Open_For_Writing (in the
// engine's services, so that writers below this layer share it), and their common texts.
#pragma once

#include "engine/services/Open_For_Writing.h"

#include <string>

namespace Exchange_Files {

// Job_Code without its trailing blanks.
std::string Job_Stem();

// The job title as the exchange files write it: characters 5 on when it begins with "COMM",
// else the whole title, trailing blanks removed.
std::string Title_Text();

}  // namespace Exchange_Files
