// Opening of a file that a writer rewrites whole ("replace", write).  A file that cannot be
// opened (or no free unit) is named on the screen and in the .out listing, and the writer gets
// -1, so that nothing is written to a unit that is not connected; the run then ends with a
// non-zero status.  The exchange files and the
// writers below them (the .spr file of the profile pass) share it.
#pragma once

#include <string>

namespace Exchange_Files {

// On `unit`, or on a free unit when unit is below 1.  Returns the unit, or -1.
int Open_For_Writing(const std::string& file, int unit = -1);
// The report of an output that could not be opened on `unit`: named on the screen and in the
// listing, and kept for the stop, which then ends the run with a non-zero status.
void Report_Unwritten(const std::string& file, int unit);

}  // namespace Exchange_Files
