// Opening of the exchange files: every one is rewritten whole ("replace", write).  A file that
// cannot be opened (or no free unit) is named on the screen and in the .out listing, and the
// writer gets -1, so that nothing is written to a unit that is not connected.
#pragma once

#include <string>

namespace Exchange_Files {

// On `unit`, or on a free unit when unit is below 1.  Returns the unit, or -1.
int Open_For_Writing(const std::string& file, int unit = -1);

// Job_Code without its trailing blanks.
std::string Job_Stem();

// The job title as the exchange files write it: characters 5 on when it begins with "COMM",
// else the whole title, trailing blanks removed.
std::string Title_Text();

}  // namespace Exchange_Files
