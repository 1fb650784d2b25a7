// The reader of any structure file: loads the lines and hands them to the reader of the kind.
#include "formats/QZTV_Structure_Files.h"

#include "formats/QZTV_Structure_Files_Internal.h"
#include "numerics/QZTV_Strings.h"

namespace QZTV_Structure_Files {

// Clears the job, atoms, group and error state, settles which lines to read, and passes them to
// one of four readers. Lines the caller gives with a nonzero count are used as they stand;
// otherwise the named file is read. The first three letters of Mode, in lower case, choose the
// reader, and no mode or another one goes to Read_KXQ_File. Cell is not cleared here, so an early
// return leaves it as it was.
void Read_Structure_File(std::string_view File_Name, Cell_Type& Cell, SpaceGroup_Type& SpG, Atom_Set_Type& Atoms,
                         std::optional<std::string_view> Mode, std::optional<int> Phase, Job_Description_Type* Job,
                         File_Lines_Type* File_Lines, std::optional<std::string_view> Frame) {
  if (Job) *Job = Job_Description_Type{};
  Atoms = Atom_Set_Type{};
  SpG = SpaceGroup_Type{};
  Init_Err_Structure_Files();
  const std::string name(QZTV_Strings::Trim(File_Name));

  // Lines are kept whole: a cut would drop the values beyond it.
  File_Lines_Type own;
  const File_Lines_Type* lines = &own;
  if (File_Lines && File_Lines->Line_Count != 0) {
    // A count above the texts held would let the span below run past the end of the vector.
    if (File_Lines->Line_Count < 0 || int(File_Lines->Line_Texts.size()) < File_Lines->Line_Count) {
      Structure_Files_Error = true;
      Structure_Files_Error_Message = "The lines given for " + name + " are fewer than their count";
      return;
    }
    lines = File_Lines;
  } else {
    Read_File_Lines(name, own);
    if (Structure_Files_Error) return;
    // An empty File_Lines is filled, so a later call with it needs no second read.
    if (File_Lines) {
      *File_Lines = own;
      lines = File_Lines;
    }
  }
  const int n = lines->Line_Count;
  const std::span<const std::string> text(lines->Line_Texts.data(), std::size_t(n));

  const std::string kind =
      Mode ? QZTV_Strings::Lower_Case(Mode->substr(0, std::min<std::size_t>(Mode->size(), 3))) : std::string();
  const detail::Source_Name source(name);
  if (kind == "cif") {
    Read_CIF_File(text, n, Cell, SpG, Atoms, Frame, Phase);
  } else if (kind == "pcr") {
    Read_PCR_Phase(text, n, Cell, SpG, Atoms, Frame, Phase);
  } else if (kind == "shx") {
    Read_SHELX_File(text, n, Cell, SpG, Atoms, Frame);
  } else {
    Read_KXQ_File(text, n, Cell, SpG, Atoms, Frame, Phase, Job);
  }
}

}  // namespace QZTV_Structure_Files
