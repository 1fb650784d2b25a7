// The writing frame of the control file and the writing side of the job, file-name,
// output-flag and pattern-instrument sections.  The whole file is written to a new file in
// the target's directory and put in place of the target in one step only when every part of
// it was written: a full disk or a stop midway never destroys the user's job.
#include "engine/control_file/Closing_Lines.h"
#include "engine/control_file/Control_File.h"
#include "engine/control_file/Control_File_Frame.h"
#include "engine/control_file/Control_File_Text.h"
#include "engine/control_file/Profile_Block.h"
#include "engine/dimensions/Run_Dimensions.h"
#include "engine/parameters/Refinement_Codes.h"
#include "engine/services/Engine_Units.h"
#include "engine/services/Run_IO.h"
#include "engine/state/Engine_State.h"
#include "engine/state/Profile_Kinds.h"
#include "numerics/QZTV_Strings.h"
#include "platform/format.h"
#include "platform/units.h"

#include <cmath>
#include <filesystem>
#include <span>
#include <system_error>

namespace Control_File {

using namespace QZTV_Strings;
using Engine_State::Job;
using Engine_State::Pattern;
using Engine_State::Phase;
using Run_Dimensions::NPATT;

Replace_File_Function Replace_File = [](const std::string& from, const std::string& to) {
  std::error_code ec;
  std::filesystem::rename(from, to, ec);
  return !ec;
};

namespace {

using Engine_Units::Control_Rewrite_Unit;

void Fail(const std::string& message) {
  Report_Error({message});
  Run_IO::Set_IO_Error(message);
}

// Values of Opt and Aut as written; Aut is 0 (and the parameter count too) when some
// profile-matching phase takes its intensities from nowhere.
void Opt_Aut(int& opt, int& aut) {
  opt = Job.Opt ? 1 : 0;
  aut = Job.Aut ? 1 : 0;
  for (int n = 1; n <= Job.Nph; ++n)
    for (int p = 1; p <= NPATT; ++p)
      if (Phase(n).Jbt == 2 && Engine_State::Phase_Pattern(n, p).Irf == 0) {
        aut = 0;
        Job.N_Refined_Par = 0;
      }
}

void Write_WGHT(int unit, int p) {
  const auto& w = Run_Dimensions::WGHT(p);
  platform::Write(unit, "(A,6F9.4,A)", "WGHT ", w.Coeff, w.Refine ? "  refine" : "  fixed");
}

// The refreshed limits of search-list entries that are cell parameters.
void Refresh_Cell_Limits() {
  if (Job.Nre == 0) return;
  for (int p = 1; p <= NPATT; ++p) {
    if (Pattern(p).Pattern_Flag == 0) continue;
    for (int k = 1; k <= Job.Nph; ++k)
      for (int n = 1; n <= Job.Nre; ++n)
        for (int c = 0; c < 6; ++c) {
          const int number = Engine_State::Phase_Pattern(k, p).Slots.Lcode[std::size_t(5 + c)];
          const int ili = Run_Dimensions::ILI(n);
          if (number != 0 && ili == number && !Refinement_Codes::Metric_Term_Tied(k, p, c)) {
            Run_Dimensions::VLIM1(ili) = Phase(k).Cell_Lower_Limit[std::size_t(c)];
            Run_Dimensions::VLIM2(ili) = Phase(k).Cell_Upper_Limit[std::size_t(c)];
          }
        }
  }
}

// Writes every section; returns the count of numbers that are not finite (none is written
// that the reader would take).  The file is read back in free form: a number too wide for its
// field is widened or put in exponent form rather than left as asterisks, a real keeps five
// significant figures at least, and one the run did not change keeps the figures it was read
// with.
int Write_Whole_File(int unit) {
  const platform::Free_Form_Fields free_form(&Numbers_Read);
  const std::string code(Trim(Run_IO::Job_Code));
  if (NPATT == 1 && PCR_Title.substr(0, 4) != "COMM") Single_Pattern_Layout = false;
  platform::Write_Line(unit, Trim(PCR_Title));
  if (Current_Global_Chi2 > 0.0f) platform::Write(unit, "(A,G14.4)", "! Current global Chi2 (Bragg contrib.) = ", Current_Global_Chi2);
  if (Single_Pattern_Layout)
    platform::Write(unit, "(A,A,A,A)", "! Files => DAT-file: ",
                    std::string(Trim(Run_IO::Data_File_Names(1))) + std::string(Trim(Run_IO::Data_File_Ext(1))), ",  PCR-file: ", code);
  for (int p = 1; p <= NPATT; ++p)
    if (Pattern(p).Nba_Sign == -1) Pattern(p).Nba = -std::abs(Pattern(p).Nba);
  if (Refinement_Codes::Codes_Decoded) {
    Refinement_Codes::Hold_Vanished_Multipliers();
    Refinement_Codes::Encode_Codewords();
  }
  Write_Job_Lines(unit);
  Write_File_Names(unit);
  Write_Output_Flags(unit);
  Write_Instrument_Lines(unit);
  Write_Range_Lines(unit);
  Write_Background_Points_And_Regions(unit);
  for (int p = 1; p <= NPATT; ++p) Pattern(p).Nba = std::abs(Pattern(p).Nba);
  platform::Write_Line(unit, "!");
  platform::Write(unit, "(I8,A)", Job.N_Refined_Par, "    !Number of refined parameters");
  if (Job.Cry == 0)
    for (int p = 1; p <= NPATT; ++p) {
      if (Pattern(p).Integrated_Pattern) continue;
      platform::Write_Line(unit, "!");
      Write_Pattern_Instrument(unit, p);
    }
  Job.SASH_Count = 0;
  Job.Orbital_Model_Count = 0;
  for (int n = 1; n <= Job.Nph; ++n) {
    Write_Phase_Header(unit, n);
    const int jbt = std::abs(Phase(n).Jbt);
    if (!(jbt == 3 || (jbt == 2 && Phase(n).Nat == 0))) Write_Atom_Lines(unit, n);
    Write_Phase_Profile_Block(unit, n);
    Write_Soft_Constraints(unit, n);
  }
  Refresh_Cell_Limits();
  Write_Limits_And_Searches(unit);
  Write_Linear_Restraints(unit);
  const int plot = Engine_State::Refinement_Controls.Pattern_To_Plot;
  const int ls2 = plot >= 1 && plot <= Engine_Limits::Max_Patterns ? Job.Ls2[std::size_t(plot - 1)] : 0;
  if (Job.Rpa == 2 || std::abs(ls2) == 4) {
    platform::Write_Line(unit, "!  2Th1/TOF1    2Th2/TOF2  Pattern to plot");
    platform::Write(unit, "(2F12.3,I8)", Pattern(plot).Plot_Low, Pattern(plot).Plot_High, plot);
  }
  return free_form.Non_Finite();
}

}  // namespace

void Write_Job_Lines(int unit) {
  int opt = 0, aut = 0;
  Opt_Aut(opt, aut);
  if (Single_Pattern_Layout) {
    const auto& p = Pattern(1);
    platform::Write(unit, "(A,A)", "!Job Npr Nph Nba Nex Nsc Nor Dum", " Iwg Ilo Ias Res Ste Nre Cry Uni Cor Opt Aut");
    platform::Write(unit, "(19I4)", p.Job, p.Npr, Job.Nph, p.Nba, p.Nex, Job.Nsc[0], p.Nor, Job.Dum, p.Iwg, p.Ilo, Job.Ias, p.Res, p.Ste,
                    Job.Nre, Job.Cry, p.Uni, p.Cor, opt, aut);
    if (p.Iwg == 3) Write_WGHT(unit, 1);
    return;
  }
  std::vector<int> flags;
  std::vector<float> weights;
  for (int p = 1; p <= NPATT; ++p) {
    flags.push_back(Pattern(p).Pattern_Flag);
    weights.push_back(W_PAT[std::size_t(p - 1)]);
  }
  const std::string npatt = Padded(platform::Format("(A,I5,6X,90I2)", "NPATT  ", NPATT, flags), 256);
  platform::Write_Line(unit, std::string(Trim(npatt)) + " <- Flags for patterns (1:refined, 0: excluded)");
  platform::Write(unit, "(A,90F6.3)", "W_PAT  ", weights);
  platform::Write_Line(unit, "!Nph Dum Ias Nre Cry Opt Aut");
  platform::Write(unit, "(17I4)", Job.Nph, Job.Dum, Job.Ias, Job.Nre, Job.Cry, opt, aut);
  platform::Write(unit, "(A,A)", "!Job Npr Nba Nex Nsc Nor", " Iwg Ilo Res Ste Uni Cor Anm Int");
  for (int n = 1; n <= NPATT; ++n) {
    const auto& p = Pattern(n);
    const std::size_t i = std::size_t(n - 1);
    platform::Write(unit, "(14I4,A,I2)", p.Job, p.Npr, p.Nba, p.Nex, Job.Nsc[i], p.Nor, p.Iwg, p.Ilo, p.Res, p.Ste, p.Uni, p.Cor, Job.Anm[i],
                    p.Integrated_Pattern ? 1 : 0, "  !-> Patt#:", n);
  }
  platform::Write_Line(unit, "!");
  for (int p = 1; p <= NPATT; ++p)
    if (Pattern(p).Iwg == 3) Write_WGHT(unit, p);
}

void Write_File_Names(int unit) {
  if (!Single_Pattern_Layout) {
    platform::Write_Line(unit, "!File names of data(patterns) files");
    for (int p = 1; p <= NPATT; ++p) {
      std::string name(Trim(Run_IO::Data_File_Names(p)));
      const std::string ext(Trim(Run_IO::Data_File_Ext(p)));
      if (Run_IO::Sequential_Run == 1 && Run_IO::Multi_Pattern_Job) name = Next_Series_Name(name, ext);
      platform::Write_Line(unit, name + ext);
    }
  }
  platform::Write_Line(unit, "!");
  for (int p = 1; p <= NPATT; ++p) {
    if (Pattern(p).Res == 0) continue;
    platform::Write(unit, "(A,I3)", "!  Resolution file for Pattern# ", p);
    platform::Write_Line(unit, Trim(Run_IO::Resolution_File_Names(p)));
  }
}

std::string Next_Series_Name(const std::string& name, const std::string& ext) {
  const auto us = name.rfind('_');
  if (us == std::string::npos || us + 1 >= name.size()) return name;
  const std::string digits = name.substr(us + 1);
  if (digits.size() > 9 || digits.find_first_not_of("0123456789") != std::string::npos) return name;
  const long long n0 = std::stoll(digits);
  const std::string stem = name.substr(0, us + 1);
  const std::filesystem::path file(stem + digits + ext);
  const std::filesystem::path dir = file.has_parent_path() ? file.parent_path() : std::filesystem::path(".");
  const std::string base = std::filesystem::path(stem).filename().string();
  // One pass over the directory: the smallest larger number of the same width present.
  long long best = -1;
  std::error_code ec;
  for (std::filesystem::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string f = it->path().filename().string();
    if (f.size() != base.size() + digits.size() + ext.size() || f.compare(0, base.size(), base) != 0 ||
        f.compare(f.size() - ext.size(), ext.size(), ext) != 0)
      continue;
    const std::string d = f.substr(base.size(), digits.size());
    if (d.find_first_not_of("0123456789") != std::string::npos) continue;
    const long long n = std::stoll(d);
    if (n > n0 && (best < 0 || n < best) && platform::File_Exists((dir / f).string())) best = n;
  }
  if (best < 0) return name;
  std::string number = std::to_string(best);
  number.insert(0, digits.size() - number.size(), '0');
  return stem + number;
}

void Write_Output_Flags(int unit) {
  const int rpa = Job.Rpa == -5 || Job.Rpa == -3 ? -2 : Job.Rpa;
  if (Single_Pattern_Layout) {
    const auto& p = Pattern(1);
    platform::Write(unit, "(A,A)", "!Ipr Ppl Ioc Mat Pcr Ls1 Ls2 Ls3", " NLI Prf Ins Rpa Sym Hkl Fou Sho Ana");
    platform::Write(unit, "(17I4)", Job.Ipr[0], Job.Ppl[0], Job.Ioc[0], Job.Mat, Job.Pcr, Job.Ls1[0], Job.Ls2[0], Job.Ls3[0], Job.NLI, p.Prf,
                    p.Ins, rpa, Job.Sym, Job.Hkl[0], Job.Fou[0], Job.Sho, p.Ana);
    if (Job.Ipr[0] == -2) {
      platform::Write_Line(unit, "!  File name (or filecode) of the *.spr file containing profile points information");
      platform::Write_Line(unit, Padded(Job.Spr_File_Names[0], 512));
    }
    return;
  }
  platform::Write_Line(unit, "!Mat Pcr NLI Rpa Sym Sho");
  platform::Write(unit, "(6I4)", Job.Mat, Job.Pcr, Job.NLI, rpa, Job.Sym, Job.Sho);
  platform::Write_Line(unit, "!Ipr Ppl Ioc Ls1 Ls2 Ls3 Prf Ins Hkl Fou Ana");
  for (int n = 1; n <= NPATT; ++n) {
    const auto& p = Pattern(n);
    const std::size_t i = std::size_t(n - 1);
    platform::Write(unit, "(11I4,A,I2)", Job.Ipr[i], Job.Ppl[i], Job.Ioc[i], Job.Ls1[i], Job.Ls2[i], Job.Ls3[i], p.Prf, p.Ins, Job.Hkl[i],
                    Job.Fou[i], p.Ana, "  !-> Patt#:", n);
    if (Job.Ipr[i] == -2) {
      platform::Write_Line(unit, "!  File name of the *.spr file containing profile points information");
      platform::Write_Line(unit, Padded(Job.Spr_File_Names[i], 512));
    }
  }
  platform::Write_Line(unit, "!");
}

void Write_Pattern_Instrument(int unit, int l) {
  auto& pt = Pattern(l);
  const auto& v = pt.Global.Value;
  if (pt.Uni == 1 || pt.Uni == 2) {
    const bool tof = pt.Uni == 1;
    if (tof && pt.Res == 5) {
      platform::Write_Line(unit, "!    Zero_i+SHF    Dtt1_i+SHF    Dtt2_i+SHF    TwoThetaBank (Only shifts are refined)");
      platform::Write(unit, "(A,4F14.5)", "!", pt.Zero_i + GLB_Value(l, 1), pt.Dtt1_i + GLB_Value(l, 2), pt.Dtt2_i + GLB_Value(l, 3), pt.TwoThetaBank);
    } else if (tof && pt.Res == 6) {
      platform::Write_Line(unit, "! Zero_i+SHF      Dtt1_i+SHF     TwoThetaBank (Only shifts are refined)");
      platform::Write(unit, "(A,3F14.5)", "!", pt.Zero_i + GLB_Value(l, 1), pt.Dtt1_i + GLB_Value(l, 2), pt.TwoThetaBank);
    } else if (!tof && pt.Res != 0) {
      platform::Write_Line(unit, "!    Zero_i+SHF    StE1_i+SHF    StE2_i+SHF    TwoThetaBank (Only shifts are refined)");
      platform::Write(unit, "(A,4F14.5)", "!", pt.Zero_i + GLB_Value(l, 1), pt.Dtt1_i + GLB_Value(l, 2), pt.Dtt2_i + GLB_Value(l, 3), pt.TwoThetaBank);
    }
    if (tof) platform::Write(unit, "(A,A,I2)", "!    Zero    Code      Dtt1    Code", "      Dtt2    Code   2ThetaBank  -> Patt#", l);
    else platform::Write(unit, "(A,A,I2)", "!    Zero    Code      StE1    Code", "      StE2    Code    2ThetaBank  -> Patt#", l);
    // MORE is written when it announces further lines, after the bank's code (never
    // refined, so 0), where the reader takes it.
    const char* layout = tof ? "(3(F10.3,f8.2),f10.3,i4)" : "(3(F10.5,f8.2),f10.3,i4)";
    if (pt.MORE != 0)
      platform::Write(unit, tof ? "(3(F10.3,f8.2),f10.3,f8.2,i4)" : "(3(F10.5,f8.2),f10.3,f8.2,i4)", GLB_Value(l, 1), GLB_Code(l, 1),
                      GLB_Value(l, 2), GLB_Code(l, 2), GLB_Value(l, 3), GLB_Code(l, 3), pt.TwoThetaBank, 0.0f, pt.MORE);
    else
      platform::Write(unit, layout, GLB_Value(l, 1), GLB_Code(l, 1), GLB_Value(l, 2), GLB_Code(l, 2), GLB_Value(l, 3), GLB_Code(l, 3), pt.TwoThetaBank);
    if (Engine_State::Profile_Kind(pt.Npr).two_regimes) {
      if (pt.Res == 6) {
        platform::Write_Line(unit, "! Zerot_i+SHF    Dtt1t_i+SHF    Dtt2t_i+SHF   xcross_i+SHF   wcross_i+SHF");
        platform::Write(unit, "(A,5F14.5)", "!", pt.Zerot_i + GLB_Value(l, 4), pt.Dtt1t_i + GLB_Value(l, 5), pt.Dtt2t_i + GLB_Value(l, 6), pt.xcross_i + GLB_Value(l, 7),
                        pt.wcross_i + GLB_Value(l, 8));
      }
      platform::Write_Line(unit, "!   Zerot/Code    Dtt1t/Code    Dtt2t/Code    x-cross/Code   Width/Code");
      platform::Write(unit, "(5F14.4/5F14.2)", GLB_Slots(v, 4, 5), GLB_Slots(pt.Global.Mult, 4, 5));
    }
  } else {
    // Every other unit is read as a constant-wavelength pattern.
    platform::Write(unit, "(A,A,I2)", "!  Zero    Code    SyCos    Code   SySin", "    Code  Lambda     Code MORE ->Patt#", l);
    platform::Write(unit, "(3(F9.5,f7.1),f9.6,f8.2,i4)", GLB_Value(l, 1), GLB_Code(l, 1), GLB_Value(l, 2), GLB_Code(l, 2), GLB_Value(l, 3), GLB_Code(l, 3), GLB_Value(l, 9),
                    GLB_Code(l, 9), pt.MORE);
  }
  if (pt.MORE == 1 || pt.MORE == 3) {
    platform::Write_Line(unit, "!");
    platform::Write(unit, "(A,I3)", "! Microabsorption coefficients for Pattern#", l);
    platform::Write_Line(unit, "!   P0    Cod_P0    Cp   Cod_Cp     Tau  Cod_Tau");
    platform::Write(unit, "(3(F8.4,F8.2))", GLB_Value(l, 10), GLB_Code(l, 10), GLB_Value(l, 11), GLB_Code(l, 11), GLB_Value(l, 12), GLB_Code(l, 12));
  }
  if (pt.MORE == 2 || pt.MORE == 3) {
    const int n = pt.N_Back_Profiles;
    platform::Write_Line(unit, "!");
    platform::Write(unit, "(A,I3)", "! Number and coefficients of profiles contributing to background of Pattern#", l);
    platform::Write(unit, "(I4,10F12.4)", n, GLB_Slots(v, 291, n));
    if (n > 0) platform::Write(unit, "(4X,10F12.4)", GLB_Slots(pt.Global.Mult, 291, n));
    else platform::Write(unit, "(4X,10F12.4)", 0.0f);
    if (!Trim(pt.Back_Profile_Codes[0]).empty()) {
      platform::Write_Line(unit, "! Codes of files containing additional background profiles");
      // Each code fills the 9 columns the reader takes for it, then a blank.
      std::string line = "    ";
      for (int k = 0; k < n; ++k) line += Padded(Trim(pt.Back_Profile_Codes[std::size_t(k)]), 9) + " ";
      platform::Write_Line(unit, line);
    }
  }
  const int nba = pt.Nba * pt.Nba_Sign;
  auto pair = [&](int first) { platform::Write(unit, "(6F12.3/6F12.2)", GLB_Slots(v, first, 6), GLB_Slots(pt.Global.Mult, first, 6)); };
  auto header = [&](const char* text) { platform::Write(unit, "(A,I3,A)", "!   Background coefficients/codes  for Pattern#", l, text); };
  switch (nba) {
    case -2:
      platform::Write_Line(unit, "!");
      platform::Write(unit, "(F10.2,A,I3)", pt.Fourier_Window, "    Window for Fourier filtering for Pattern#", l);
      break;
    case 0: header("  (Polynomial of 6th degree)"); pair(14); break;
    case -1:
      header("  (Debye-like + Polynomial of 6th degree)");
      pair(14);
      platform::Write(unit, "(A,I3)", "!  Additional background coefficients/codes for Pattern#", l);
      pair(26);
      pair(32);
      break;
    case -3: header("  (Polynomial of 9th degree + terms 1/T, 1/T^2, and 1/T^3)"); pair(14); pair(20); break;
    case -4:
    case -5:
      platform::Write_Line(unit, "!");
      header(nba == -4 ? "  (Fourier cosine series, up to 18 coefficients)" : "  (Chebychev polynomials, up to 24 coefficients)");
      pair(14);
      pair(20);
      pair(26);
      if (nba == -5) pair(32);
      break;
    case 1:
      platform::Write(unit, "(A,I3)", "!   Background Tranf_coefficients/codes for Pattern#", l);
      platform::Write(unit, "(4F14.5/4F14.5)", GLB_Slots(v, 14, 4), GLB_Slots(pt.Global.Mult, 14, 4));
      break;
    default: break;
  }
}

void Write_Control_File() {
  const std::string code(Trim(Run_IO::Job_Code));
  std::string target = Job.Pcr == 1 ? platform::Unit_File_Name(Control_Unit) : code + ".new";
  if (Job.Pcr == 1 && target.empty()) target = code + ".pcr";
  std::error_code ec;
  // A control file given as a symbolic link keeps pointing at the file it names: that file is
  // the one replaced.  The .new file is an output: a link of its name is replaced, not followed.
  if (Job.Pcr == 1 && std::filesystem::is_symlink(target, ec)) target = std::filesystem::canonical(target, ec).string();
  const auto entry = std::filesystem::symlink_status(target, ec);
  const bool exists = std::filesystem::is_regular_file(entry);
  const auto perms = exists ? entry.permissions() : std::filesystem::perms::unknown;
  if (exists && (perms & std::filesystem::perms::owner_write) == std::filesystem::perms::none) {
    Fail("Error opening file: " + target + " (the file is not writable)");
    return;
  }
  // The .new file takes no name that an input of the run goes by (a data file called so).
  if (Job.Pcr != 1 && platform::Is_Protected_Input(target)) {
    Fail("Error opening file: " + target + Run_IO::Input_Collision_Text(target));
    return;
  }
  // The new text goes to a file that nothing else names: an entry of that name left from an
  // earlier run, or planted as a link to some other file, is removed, and the file is made anew
  // (never through a link), so that neither the rename nor the writes reach another file.
  const std::string partial = target + ".partial";
  if (platform::Is_Protected_Input(partial)) {
    Fail("Error opening file: " + partial + Run_IO::Input_Collision_Text(partial));
    return;
  }
  std::filesystem::remove(partial, ec);
  platform::Open_Options options;
  options.status = platform::File_Status::New;
  options.action = platform::File_Action::Write;
  if (platform::Open_Unit(Control_Rewrite_Unit, partial, options) != 0) {
    Fail("Error opening file: " + (Job.Pcr == 1 ? target : code + ".new"));
    return;
  }
  if (const int non_finite = Write_Whole_File(Control_Rewrite_Unit); non_finite > 0) {
    platform::Close_Unit(Control_Rewrite_Unit, true);
    Fail("Error writing file: " + target + " (" + std::to_string(non_finite) +
         " value(s) not finite, which the file cannot hold); the file is kept as it was");
    return;
  }
  // Every write, the flush and the close are checked, and the new file is on the disk before
  // it takes the target's name: otherwise a full disk, or a crash of the machine just after
  // the rename, would leave the user a cut or empty control file in place of the old one.
  int written = platform::Sync_Unit(Control_Rewrite_Unit);
  std::string why = written != 0 ? platform::Iostat_Message(written) : std::string();
  if (written != 0) {
    platform::Close_Unit(Control_Rewrite_Unit, true);
  } else if ((written = platform::Close_Unit(Control_Rewrite_Unit)) != 0) {
    why = platform::Iostat_Message(written);
    std::filesystem::remove(partial, ec);
    platform::Forget_Failed_Write(partial);
  }
  if (written != 0) {
    Fail("Error writing file: " + target + " (" + why + "); the file is kept as it was");
    return;
  }
  if (exists) std::filesystem::permissions(partial, perms, ec);
  if (!Replace_File(partial, target)) {
    std::filesystem::remove(partial, ec);
    Fail("Error replacing file: " + target);
    return;
  }
  // Listed under the name the run knows it by, not the resolved path of the unit.
  platform::Note_Written(Job.Pcr == 1 ? code + ".pcr" : target);
}

}  // namespace Control_File
