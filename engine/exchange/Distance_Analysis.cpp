// Distances, angles, restraint proposals and bond-valence sums of a refined phase, with the
// library's own routines run in this process: the phase is written as a KXQ file, read back
// with the library's structure-file reader (so the analysis sees exactly what another run of
// the analysis would read), and reported in the phase's .dis file.
#include "engine/exchange/Scene_Files.h"

#include "bondvalence/QZTV_Bond_Valence.h"
#include "crystal/QZTV_Atoms.h"
#include "crystal/QZTV_Geometry.h"
#include "engine/dimensions/Run_Dimensions.h"
#include "engine/exchange/Cif_Rows.h"
#include "engine/exchange/Exchange_Open.h"
#include "engine/exchange/Mode_Internal.h"
#include "engine/parameters/Cell_Dependence.h"
#include "engine/services/Run_IO.h"
#include "engine/state/Engine_State.h"
#include "formats/QZTV_Structure_Files.h"
#include "numerics/QZTV_Math_General.h"
#include "numerics/QZTV_Strings.h"
#include "platform/format.h"
#include "platform/units.h"

#include <optional>

namespace Scene_Files {

using Engine_State::Atom;
using Engine_State::Phase;
using QZTV_Strings::Padded;
using QZTV_Strings::Trim;
using namespace detail;

namespace {

// The looser tolerance of the analysis, put back however the analysis ends.
struct Analysis_Tolerance {
  Analysis_Tolerance() { QZTV_Math_General::Set_Epsg(0.001f); }
  ~Analysis_Tolerance() { QZTV_Math_General::Set_Epsg_Default(); }
  Analysis_Tolerance(const Analysis_Tolerance&) = delete;
  Analysis_Tolerance& operator=(const Analysis_Tolerance&) = delete;
};

// Every unit the analysis opened, closed however it ends; the bond-valence atoms released.
struct Open_Files {
  int dis = -1, cif = -1;
  QZTV_Bond_Valence::BV_Atom_Config_Type config;
  ~Open_Files() {
    if (dis > 0) platform::Close_Unit(dis);
    if (cif > 0) platform::Close_Unit(cif);
    QZTV_Bond_Valence::Free_BV_Atom_Config(config);
  }
};

bool Asks_Bvs(int phase) { return QZTV_Strings::Upper_Case(Trim(Phase(phase).BV_Calc_Text)) == "BVS"; }

std::string Distance_Value_Text(float value, float sigma) { return Cif_Files::Rows::Value_Text(value, sigma); }

// The phase as a KXQ file: cell, group (its operators when the symbol is unknown), atoms and
// the instructions of the analysis.  Atom lines are laid out as the mode writer lays them, so
// that a label of six characters stays apart from the species.
void Write_Phase_Kxq(int phase, const std::string& file) {
  const int unit = Exchange_Files::Open_For_Writing(file);
  if (unit < 1) return;
  const auto& ph = Phase(phase);
  auto line = [&](std::string_view t) { platform::Write(unit, "(A)", t); };
  line("!");
  line(Kxq_Title_Line(phase));
  line("!");
  std::string cell = "Cell  ";
  for (const std::string& t : Cell_Value_Texts(phase)) cell += " " + t;
  line(cell);
  line("!");
  const auto& g = ph.Phase_Space_Group;
  const std::string symbol(Trim(g.HM_Symbol));
  if (symbol.empty() || symbol.find("unknown") != std::string::npos) {
    for (int k = 0; k < g.Multiplicity && k < int(g.Operator_Texts.size()); ++k)
      line("Symm  " + std::string(Trim(g.Operator_Texts[std::size_t(k)])));
  } else {
    line("SpGR  " + symbol);
  }
  line("!");
  const int offset = Atom_Offset(phase);
  if (ph.Nat > 0) {
    line("!  Atom-strings in the order: Label, Species, x, y, z, Biso, Occ [,2*Spin, charge]");
    for (int i = offset + 1; i <= offset + ph.Nat; ++i) {
      const auto& a = Atom(i);
      std::array<std::string, 5> values;
      for (std::size_t s = 0; s < 5; ++s) values[s] = Distance_Value_Text(a.Slots.Value[s], Sigma_Of(a.Slots.Lcode[s]));
      line(Kxq_Atom_Line(a.Atom_Label, Kxq_Species(phase, i), values));
    }
    line("!");
  }
  line("!   Tarvolt instructions ");
  if (ph.Jdi == 3) {
    line("DISTANCE ");
    line("RESTRAINTS ");
  }
  platform::Write(unit, "(A,2F8.4)", "DMAX ", ph.Max_dst, ph.Max_dst_Angles);
  platform::Write(unit, "(A,F8.4)", "TOL  ", ph.BV_Tolerance);
  platform::Close_Unit(unit);
}

// The file holds every number rounded to its deviation, as a reader of it wants; the analysis
// itself works from the refined cell and coordinates and their deviations, so that a distance
// is the one the refinement gives.  The atoms are those of the file when it lists the phase's
// atoms in their order (it always does for a file this run wrote): true then.
bool Use_Refined_Values(int phase, QZTV_Cell_Metrics::Cell_Type& cell, QZTV_Atoms::Atom_Set_Type& atoms) {
  const auto& ph = Phase(phase);
  const auto v = Cif_Files::Rows::Cell_Values(phase, 1, true);
  QZTV_Cell_Metrics::Vec3 lengths, angles, length_sigmas, angle_sigmas;
  for (std::size_t k = 0; k < 3; ++k) {
    lengths[k] = v[k][0];
    length_sigmas[k] = v[k][1];
    angles[k] = v[k + 3][0];
    angle_sigmas[k] = v[k + 3][1];
  }
  QZTV_Cell_Metrics::Cell_Type refined;
  QZTV_Cell_Metrics::Set_Cell_Record(lengths, angles, refined, cell.Frame_Letter, &length_sigmas, &angle_sigmas);
  if (QZTV_Cell_Metrics::Cell_Error_Flag) {
    QZTV_Cell_Metrics::Clear_Module_Error();
  } else {
    cell = refined;
  }
  const int offset = Atom_Offset(phase);
  if (atoms.N_Atoms != ph.Nat || int(atoms.Atom.size()) < ph.Nat) return false;
  for (int i = 1; i <= ph.Nat; ++i)
    if (QZTV_Strings::Upper_Case(Trim(atoms.Atom[std::size_t(i - 1)].Label)) !=
        QZTV_Strings::Upper_Case(Trim(Atom(offset + i).Atom_Label)))
      return false;
  for (int i = 1; i <= ph.Nat; ++i) {
    const auto& a = Atom(offset + i);
    auto& b = atoms.Atom[std::size_t(i - 1)];
    for (std::size_t s = 0; s < 3; ++s) {
      b.X[s] = a.Slots.Value[s];
      b.X_Sigma[s] = Sigma_Of(a.Slots.Lcode[s]);
    }
  }
  return true;
}

// The refined parameters behind the coordinates and the cell, with their covariance, so that
// the deviations of distances and angles carry every correlation and constraint of the
// refinement.  None for a phase whose coordinates other parameters make (rigid bodies, modes)
// or a job without least squares: its deviations then come from the sigmas alone.
std::optional<QZTV_Geometry::Parameter_Dependence> Refined_Dependence(int phase) {
  const auto& ph = Phase(phase);
  const int jbt = std::abs(ph.Jbt);
  if (jbt == 4 || jbt == 6 || Engine_State::Job.Cry != 0 || Engine_State::Job.N_Refined_Par < 1 ||
      !Run_Dimensions::RJAC.allocated() || Run_Dimensions::RJAC.ubound(1) < Engine_State::Job.N_Refined_Par)
    return std::nullopt;
  QZTV_Geometry::Parameter_Dependence dep;
  std::vector<int> codes;
  auto local = [&](const Refinement_Codes::Refined_Terms& terms) {
    QZTV_Geometry::Parameter_Terms out;
    for (const auto& t : terms) {
      std::size_t k = 0;
      while (k < codes.size() && codes[k] != t.Parameter) ++k;
      if (k == codes.size()) codes.push_back(t.Parameter);
      out.push_back({int(k), t.Multiplier});
    }
    return out;
  };
  const int offset = Atom_Offset(phase);
  dep.Coordinates.resize(std::size_t(std::max(ph.Nat, 0)));
  for (int i = 1; i <= ph.Nat; ++i) {
    const auto& a = Atom(offset + i);
    for (std::size_t s = 0; s < 3; ++s)
      dep.Coordinates[std::size_t(i - 1)][s] = local(Refinement_Codes::Slot_Terms(a.Slots.Lcode[s], a.Slots.Mult[s]));
  }
  const auto cell = Refinement_Codes::Cell_Parameter_Dependence(phase, 1);
  for (std::size_t p = 0; p < 6; ++p) dep.Cell[p] = local(cell.Cell[p]);
  dep.Parameter_Count = int(codes.size());
  dep.Covariance = Refinement_Codes::Refined_Covariance(codes);
  return dep;
}

void Write_Banner(int unit) {
  platform::Write(unit, "(/,/,6(A,/))", "                      ==============================",
                  "                      ====== PROGRAM TARVOLT ======",
                  "                      ==============================",
                  "    ***********************************************************************",
                  "    * Distances, angles and Bond-Valence Sums from  *.kxq or *.cif files  *",
                  "    ***********************************************************************",
                  "            (XQJ - KQY, version: February 2010, bound to Helvorin )");
}

}  // namespace

void Run_Distance_Bvs_Analysis(int phase) {
  const Analysis_Tolerance tolerance;
  const auto& ph = Phase(phase);
  const std::string base = Phase_Base_Name(phase);
  const std::string restraints = "QZTV_Restraints_" + std::to_string(phase);
  // A mode phase reads the file its mode writer left.
  if (std::abs(ph.Jbt) != 6) Write_Phase_Kxq(phase, base + ".kxq");

  QZTV_Cell_Metrics::Cell_Type cell;
  QZTV_Symmetry::SpaceGroup_Type group;
  QZTV_Atoms::Atom_Set_Type atoms;
  QZTV_Structure_Files::File_Lines_Type lines;
  QZTV_Structure_Files::Read_Structure_File(base + ".kxq", cell, group, atoms, "KXQ", std::nullopt, nullptr, &lines);
  if (QZTV_Structure_Files::Structure_Files_Error) {
    const std::string message(Trim(QZTV_Structure_Files::Structure_Files_Error_Message));
    Run_IO::Write_Screen_Line(message);
    Out("(/,A)", " => " + message);
    Out("(A,/)", " => PROGRAM TARVOLT finished in error!");
    Run_IO::Analysis_Failed = true;
    return;
  }
  std::optional<QZTV_Geometry::Parameter_Dependence> dependence;
  if (std::abs(ph.Jbt) != 6 && Use_Refined_Values(phase, cell, atoms)) dependence = Refined_Dependence(phase);
  const QZTV_Geometry::Parameter_Dependence* refined = dependence ? &*dependence : nullptr;

  Open_Files files;
  {
    const std::string dis_name = base + ".dis";
    const int unit = platform::Get_Free_Unit_Number();
    platform::Open_Options opt;
    opt.status = platform::File_Status::Replace;
    opt.action = platform::File_Action::Write;
    if (unit < 1 || platform::Open_Unit(unit, dis_name, opt) != 0) {
      Out("(A)", " => Error opening the file: " + dis_name + "," +
                     " probably there are two instances of the program running simultaneuously");
      Out("(A)", " => No calculation of distances/angles/BVS have been performed ");
      // An output the job asked for and did not get: named at the end, and no success.
      const std::string why = Run_IO::Not_A_File_Text(dis_name);
      platform::Note_Unwritten(dis_name, why.empty() ? std::string("it could not be opened") : std::string(QZTV_Strings::Strip(why)));
      return;
    }
    files.dis = unit;
  }
  const int rpa = Engine_State::Job.Rpa;
  if (rpa == -1 || rpa == -4 || rpa == -5) files.cif = Exchange_Files::Open_For_Writing(base + "_dis.cif");
  const int dis = files.dis;

  Write_Banner(dis);
  platform::Write(dis, "(/,A,/)", " => Content of the Helvorin generated KXQ file: ");
  for (int i = 0; i < lines.Line_Count && i < int(lines.Line_Texts.size()); ++i)
    platform::Write(dis, "(A)", "         " + std::string(Trim(lines.Line_Texts[std::size_t(i)])));
  platform::Write(dis, "(/,A,I9,F10.3,/)", " => PARVAL (Numfile/Temperature): ", Run_IO::PARVAL + 1,
                  Engine_State::Pattern(1).Tsample);
  QZTV_Cell_Metrics::Write_Cell_Info(cell, dis);
  QZTV_Symmetry::Write_SpaceGroup_Info(group, dis, true);
  QZTV_Atoms::Write_Atom_List_Info(atoms, 0, dis);

  namespace BV = QZTV_Bond_Valence;
  const bool bvs = Asks_Bvs(phase);
  if (bvs) {
    BV::Init_Err_Bond_Valence();
    BV::Allocate_BV_Atom_Config(atoms.N_Atoms, files.config);
    for (int i = 0; i < atoms.N_Atoms && i < int(atoms.Atom.size()); ++i)
      files.config.Atom[std::size_t(i)] = atoms.Atom[std::size_t(i)];
    BV::Species_From_Atom_List(files.config, group.Multiplicity, ph.BV_Tolerance);
    if (!BV::Bond_Valence_Error_Flag) BV::Prepare_BV_Pairs(files.config);
    if (BV::Bond_Valence_Error_Flag) {
      platform::Write(dis, "(A)", Trim(BV::Bond_Valence_Error_Message));
      platform::Write(dis, "(/,A)", " => PROGRAM TARVOLT finished in error!");
      // The analysis the job asked for gave nothing: said where the user looks, and the run
      // does not end as a success.
      const std::string where = platform::Format("(A,I0,A)", " => The distance and bond-valence analysis of phase ", phase,
                                                 " stopped in error (see " + base + ".dis" + "):");
      Run_IO::Write_Screen_Line(where);
      Run_IO::Write_Screen_Line(" " + std::string(Trim(BV::Bond_Valence_Error_Message)));
      Run_IO::Analysis_Failed = true;
      return;
    }
  }

  QZTV_Geometry::Clear_Module_Error();
  const int restraints_unit = platform::Get_Free_Unit_Number();
  if (ph.Jdi == 3) {
    std::optional<int> cif;
    if (files.cif > 0) cif = files.cif;
    QZTV_Geometry::Distances_Angles_Restraints(ph.Max_dst, ph.Max_dst_Angles, cell, group, atoms, dis, restraints_unit,
                                               cif, restraints + ".tpcr", std::nullopt, std::nullopt, refined);
  } else if (ph.Jdi == 4) {
    QZTV_Geometry::Distances_Angles_Restraints(ph.Max_dst, ph.Max_dst_Angles, cell, group, atoms, std::nullopt,
                                               std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt,
                                               refined);
  }
  if (QZTV_Geometry::Geometry_Error) {
    platform::Write(dis, "(/,A)", QZTV_Geometry::Geometry_Error_Message);
    Run_IO::Write_Screen_Line(QZTV_Geometry::Geometry_Error_Message);
  }

  if (bvs) {
    BV::Calc_BVS(files.config, dis, std::nullopt, std::nullopt, base);
    if (BV::Bond_Valence_Error_Flag) platform::Write(dis, "(/,A)", BV::Bond_Valence_Error_Message);
  }
}

}  // namespace Scene_Files
