/*
 * Builds the job's file stem and title text, reading the shared Run_IO and Control_File strings
 * afresh on each call.
 */
#include "engine/exchange/Exchange_Open.h"

#include "engine/control_file/Control_File_Frame.h"
#include "engine/services/Run_IO.h"
#include "numerics/QZTV_Strings.h"

namespace Exchange_Files {

std::string Job_Stem() { return std::string(QZTV_Strings::Trim(Run_IO::Job_Code)); }

std::string Title_Text() {
  const std::string& t = Control_File::PCR_Title;
  // A title shorter than four characters fails the compare and is kept whole.
  const std::string_view title = t.compare(0, 4, "COMM") == 0 ? std::string_view(t).substr(4) : std::string_view(t);
  return std::string(QZTV_Strings::Trim(QZTV_Strings::Field(title, 150)));
}

}  // namespace Exchange_Files
