// The dimension report at the end of a job's listing.
#include "engine/dimensions/Run_Dimensions.h"

#include "engine/services/Engine_Limits.h"
#include "platform/format.h"
#include "platform/units.h"

namespace Run_Dimensions {

namespace {

// Prints the run's array extents, the memory figure and the build's fixed limits as a fixed-layout
// text table. Write_Dimensions emits headings and rules itself and hands both tables to
// Write_Lines as lists of these records, one output line per record. It only reads the
// Run_Dimensions globals, so the figures are those in force at the call. With 12 lines up to the
// run table's end, 6 of heading and 20 limits, it gives the 38 lines that the header promises.
struct Report_Line {
  const char* label;  // 14 characters
  int value;
  const char* description;
};

// The value column lines up because each label is exactly 14 characters, which puts the I8 field
// in columns 15 to 22; a label of another length shifts its row. The list's records are
// temporaries of the calling statement, so they must be written here and not kept.
void Write_Lines(int unit, std::initializer_list<Report_Line> lines) {
  for (const Report_Line& l : lines) platform::Write(unit, "(A,I8,A)", l.label, l.value, l.description);
}

}  // namespace

void Write_Dimensions(int unit) {
  using namespace Engine_Limits;
  const std::string dashes66 = " " + std::string(66, '-');
  const std::string dashes58 = " " + std::string(58, '-');
  platform::Write_Line(unit, "");
  platform::Write_Line(unit, dashes66);
  // The 4 is typed in, not measured from float, here and in the second heading; a change of the
  // arrays' element type has to be carried into both by hand.
  platform::Write(unit, "(A,I2)", " => Number of bytes for floating point variables:", 4);
  platform::Write_Line(unit, " => Dimensions of dynamic allocated arrays in this run of Helvorin:");
  platform::Write_Line(unit, dashes66);
  platform::Write_Line(unit, "");
  // Approximate because Increase_Patterns adds set amounts instead of the true size of a column.
  // Deallocate_Arrays leaves the figure alone, so it can still be printed after the arrays are
  // freed. The cast gives the formatter one integer type whatever std::int64_t is on the platform.
  platform::Write(unit, "(A,I9,A)", " => Total approximate array memory (dynamic + static): ", (long long)Array_Memory,
                  " bytes");
  platform::Write_Line(unit, "");
  Write_Lines(unit, {
      {"    MaxPOINT= ", MaxPOINT, " Max.num. of points(+int. Inten.)/diffraction pattern       "},
      {"    MaxREFLT= ", MaxREFLX, " Max.num. of reflections/diffraction pattern               "},
      {"    MaxPARAM= ", MaxPARAM, " Max.num. of refinable parameters                          "},
      {"    MaxOVERL= ", MaxOVERL, " Max.num. of overlapping reflections                       "},
  });
  platform::Write_Line(unit, "");
  platform::Write_Line(unit, dashes58);
  platform::Write(unit, "(A,I2)", " => Number of bytes for floating point arrays:", 4);
  platform::Write_Line(unit, " => Dimensions of fixed arrays in this release of Helvorin:");
  platform::Write_Line(unit, dashes58);
  platform::Write_Line(unit, "");
  // The row labelled NPATT takes Max_Patterns, the limit of the build; the variable
  // Run_Dimensions::NPATT, also visible here, is the current job's count and would be the wrong
  // figure for this table.
  Write_Lines(unit, {
      {"    NPATT   = ", Max_Patterns, " Max.num. of powder diffraction patterns                    "},
      {"    NATS    = ", NATS, " Max.num. of atoms (all kind) in asymmetric unit            "},
      {"    MPAR    = ", MPAR, " Max.num. of non atomic parameters/phase                    "},
      {"    IEXCL   = ", IEXCL, " Max.num. of excluded regions                               "},
      {"    IBACP   = ", IBACP, " Max.num. of background points for interpolation            "},
      {"    NPHT    = ", NPHT, " Max.num. of phases                                         "},
      {"    NMAGM   = ", NMAGM, " Max.num. of rotation-matrices sets for magnetic structure  "},
      {"    NBASIS  = ", NBASIS, " Max.num. of basis functions associated to a single atom    "},
      {"    NIREPS  = ", NIREPS, " Max.num. of irreducible representations to be combined     "},
      {"    N_EQ    = ", N_EQ, " Max.num. of user-supplied symmetry operators/propagation vectors"},
      {"    NGL     = ", NGL, " Max.num. of global parameters/diffraction pattern          "},
      {"    N_LINC  = ", N_LINC, " Max.num. of global linear restraints                        "},
      {"    NAT_P   = ", NAT_P, " Max.num. of atomic parameters per atom                     "},
      {"    NCONST  = ", NCONST, " Max.num. of slack constraints per phase                    "},
      {"    N_SPE   = ", N_SPE, " Max.num. of different chemical species                     "},
      {"    N_FORM  = ", N_FORM, " Max.num. of scattering factor values in a table            "},
      {"    NPR     = ", NPR, " Max.num. of points defining a numerical profile            "},
      {"    INPR    = ", INPR, " Max.num. of different numerical peak shapes                "},
      {"    NPRC    = ", NPRC, " Max.num. of terms in the table for correcting intensities  "},
      {"    NSOL    = ", NSOL, " Max.num. of solutions to be stored in Montecarlo searchs   "},
  });
}

}  // namespace Run_Dimensions
