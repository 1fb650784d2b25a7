// Conditions of the run: each pattern described in words (data file, kind of job, geometry,
// abscissa, weights, background and peak shape) on the .out and .sum listings, with the two
// small files that the description depends on (the user's numerical peak shape and the
// intensity corrections), and the search and restraint lines of the job.
#include "engine/control_file/Control_File_Frame.h"
#include "engine/dimensions/Run_Dimensions.h"
#include "engine/profiles/Peak_Shapes.h"
#include "engine/services/Run_IO.h"
#include "engine/setup/Setup_Run.h"
#include "engine/setup/Setup_Run_Files.h"
#include "engine/state/Engine_State.h"
#include "engine/state/Xray_Wavelength.h"
#include "engine/services/Input_Line_Text.h"
#include "numerics/QZTV_Strings.h"
#include "numerics/profiles/QZTV_CW_Profiles.h"
#include "platform/format.h"
#include "platform/units.h"

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

namespace Setup_Run {

namespace {

using Engine_State::Job;
using Engine_State::Pattern;
using QZTV_Strings::Trim;

// The data-file name with its extension, each cut at its last non-blank character.
std::string Data_File_Text(int p) {
  return std::string(Trim(Run_IO::Data_File_Names(p))) + std::string(Trim(Run_IO::Data_File_Ext(p)));
}

// The fixed text takes 19 columns, so a name with its extension keeps up to 20 characters; from
// the 21st on, the contribution text covers it. The line is normally 72 columns long, and a name
// of more than 53 characters shows its tail behind the number.
void Write_Data_File_Lines() {
  for (int p = 1; p <= Run_Dimensions::NPATT; ++p) {
    // An absolute tab: a long name is overwritten from column 40 on.
    std::string line = platform::Format("(A,A,T40,A,F7.4)", " => DAT file code: ", Data_File_Text(p),
                                        " -> Relative contribution:", Control_File::W_PAT[std::size_t(p - 1)]);
    // Reached only when the name has more than 113 characters. The cut comes before Trim, so
    // blanks that it leaves at the end are dropped as well.
    if (line.size() > 132) line.resize(132);
    Write_Both(Trim(line));
  }
  // Written once for the job and to the summary alone; the other listing gets the title from
  // Write_Pattern_Conditions, pattern by pattern.
  platform::Write_Line(Sum_Unit, " => Title:" + Listing_Title());
}

// The job line of the pattern (the X-ray flag of a powder X-ray job set on the way); blank
// when the job has none.
std::string Job_Line(int p) {
  // Not const, because case 0 writes to the pattern. Write_Pattern_Conditions tests that flag
  // further down to choose the geometry line, so this function has to run before the test.
  auto& pt = Pattern(p);
  // One integrated pattern inside a powder job (Cry 0) counts too, so the wording can differ
  // between patterns of the same job.
  const bool integrated = Job.Cry != 0 || pt.Integrated_Pattern;
  std::string line;
  switch (pt.Job) {
    case 0:
      // Set for integrated data as well as for powder data, although only a job with Cry 0 gets as
      // far as the geometry line.
      pt.Xray_Flag = 1;
      line = integrated ? " => Refinement/Calculation of X-ray integrated intensity data (Laue or Monochromatic)"
                        : " => Global Refinement of X-ray powder diffraction data";
      break;
    case 1:
    case -1:
      line = integrated ? " => Refinement/Calculation of Neutron integrated intensity(Laue or monochromatic) data or "
                          "Flipping Ratios"
                        : " => Global Refinement of neutron powder data ";
      // A negative type replaces whichever of the two texts was chosen above: -1 gives the
      // time-of-flight line for integrated and powder data alike.
      if (pt.Job < 0) line = " => Neutron Time-Of-Flight data";
      break;
    case 4:
    case -4:
      line = Job.Cry != 0 ? " => Refinement/Calculation of Electron Diffraction integrated intensity data"
                          : " => Global Refinement of Electron diffraction data ";
      if (pt.Job < 0) line = " => Calculation of Electron Diffraction structure factors";
      break;
    default:
      break;
  }
  // Types 2, 3 and -3 leave the line empty; with Cry 0 the caller describes them later as pattern
  // calculations. A type beyond 4 in size is empty too and ends in the caller's Stop.
  return line;
}

// As in the two tables after it, a code without a text gives nullptr and the caller then writes no
// line, so a new code needs an entry here to show up in the listing.
const char* Geometry_Line(int ilo) {
  switch (ilo) {
    case 0: return "    Bragg-Brentano(X-rays) or Debye-Scherrer geometry(Neutrons)";
    case -1: return "    Lorentz-Polarisation not applied: profile LP-corrected";
    case 1: return "    Flat plate with PSD";
    case 2: return "    Transmission Geometry (Flat Sample)";
    case -2: return "    Debye-Scherrer Geometry (X-rays)";
    case 3: return "    Synchrotron Debye-Scherrer Geometry";
    default: return nullptr;
  }
}

const char* Abscissa_Line(int uni) {
  switch (uni) {
    case 1: return " => Abcisa variable is T.O.F. in microsecs";
    case 2: return " => Abcisa variable is Energy in Kev";
    case 3: return " => Abcisa variable is Q in recipr. Angstr";
    case 4: return " => Abcisa variable is S in recipr. Angstr";
    default: return nullptr;
  }
}

const char* Orientation_Line(int nor) {
  switch (nor) {
    case 1: return " => March-Dollase model for preferred orientation";
    case 2: return " => Multi-axial March-Dollase model for preferred orientation";
    case 3: return " => Multi-axial March-Dollase-Wright model for preferred orientation";
    default: return nullptr;
  }
}

// The same Iwg means different schemes for the two kinds of data: 2 is unit weights for a profile
// but modified weights for integrated intensities. Any value other than 1, 2 or 3 is listed as the
// conventional scheme.
void Write_Weights(int p) {
  const auto& pt = Pattern(p);
  const auto& w = Run_Dimensions::WGHT(p).Coeff;  // a, b, c, d, e, f
  const bool integrated = pt.Integrated_Pattern;
  switch (pt.Iwg) {
    case 1:
      Out(integrated ? " => Same weights for all reflections will be applied, using average variance"
                     : " => Maximum Likelihood weighting scheme ( w=1/(calculated variance) )");
      return;
    case 2:
      Out(integrated ? " => Modified weights: w(H)=1.0/(Variance(GobsH)+0.2*(GobsH+2GcalH)/3)"
                     : " => Unit weights will be applied");
      return;
    case 3:
      if (!integrated) {
        Out(" => SHELX-like weights: w = 1 / [ variance(yobs) + (a*P)^2 + b*P + d ]");
        Out("    with P = f*max(0,yobs)+(1-f)*ycal");
        Out("");
        Out("    User=gigen weighting coefficients:   a        b        d        f");
        // The profile formula has no c and no e, so positions 2 and 4 of the coefficients are
        // passed over; the integrated form below prints all six.
        Out(platform::Format("(A,4F9.4)", "    WGHT                            ", w[0], w[1], w[3], w[5]));
      } else {
        Out(" => SHELX-like weights: w = q / [ variance(Fo^2) + (a*P)^2 + b*P + d + e*sin(theta)/Lambda ]");
        Out("    with P = f*max(0,Fo^2)+(1-f)*Fc^2");
        Out("    q=exp[c*(sin(theta)/lambda)^2] if c is positive");
        Out("    q=1-exp[c*(sin(theta)/lambda)^2] if c is negative");
        Out("");
        Out("    User=gigen weighting coefficients:   a        b        c        d        e        f");
        Out(platform::Format("(A,6F9.4)", "    WGHT                            ", w[0], w[1], w[2], w[3], w[4], w[5]));
      }
      return;
    default:
      Out(" => Conventional weights: w=1.0/Variance(yobs)");
      return;
  }
}

// The number and its sign are held apart and only together give the kind. With Nba 4, a positive
// sign means linear interpolation between 4 points and a negative one the cosine Fourier series;
// with Nba 12 and a negative sign it is cubic splines through 12 points. For 0 the sign does not
// matter.
void Write_Background_Kind(int p) {
  const auto& pt = Pattern(p);
  const int nba = pt.Nba;
  const bool negative = pt.Nba_Sign < 0;
  if (nba == 0) {
    Out(" => Background refined by polynomial function");
  } else if (nba == 1) {
    Out(negative ? " => Background refined by Debye-like and Polynomial functions" : " => Background read from file");
  } else if (!negative) {
    // This test has to stand before those for 2 to 5: with a positive sign these numbers are plain
    // counts of points, and only a negative sign makes them codes of a method.
    Out(platform::Format("(A,I4,A)", " => Background linearly interpolated between the ", nba, " points given"));
  } else if (nba == 2) {
    Out(" => Background adjusted by Fourier filtering ");
    // A change of state inside a listing routine: leaving out or moving the call to this function
    // would also lose this setting. It is not made for integrated patterns, which return before
    // the background is described.
    Job.Ppl[std::size_t(p - 1)] = 2;
  } else if (nba == 3) {
    Out(" => Background adjusted by 12-terms polynomial function ");
  } else if (nba == 4) {
    Out(" => Background adjusted by 12/18-terms cosine Fourier series ");
  } else if (nba == 5) {
    Out(" => Background adjusted by 24-terms Chebychev polynomials ");
  } else {
    Out(platform::Format("(A,I4,A)", " => Background interpolated by cubic splines between the ", nba, " points given"));
  }
}

// The lines of the axial-divergence asymmetry that profile codes 7 and 12 share.
void Write_Axial_Divergence_Lines() {
  Out("    This function is convoluted with asymmetry due to axial ");
  Out("    divergence as formulated by: ");
  Out("    J. Appl. Cryst. 17, 47 (1984)");
  Out("    and using the method of:");
  Out("    J. Appl. Cryst. 27, 892 (1994)");
  Out("    The routine has been adapted from the function PROFVAL described in:");
  Out("    J. Appl. Cryst. 31, 111 (1998)");
}

// Called for profile codes 7 and 12. The flag is tested so that a second pattern with such a code
// does not build the tables again once they are ready.
void Init_Profile_Tables_Once() {
  if (!QZTV_CW_Profiles::Prof_Tables_Ready) QZTV_CW_Profiles::Init_Prof_Tables();
}

void Write_Profile_Function(int p) {
  const auto& pt = Pattern(p);
  Write_Both(platform::Format("(A,I4,A)", " => The ", pt.Npr, "th default profile function was selected"));
  switch (pt.Npr) {
    case 4:
      Out(" => Tripled pseudo-Voigt function (ETA unique)");
      Out("      p4(x) = X*pV(x-D) + (1-X-Y)*pV(x) + Y*pV(x+D) ");
      Out("          D = Shp1*tan(theta)      ");
      Out("      pV(x) = ETA*L(x)+(1-ETA)*G(x)");
      break;
    case 5:
    case 12:
      Out(" => Pseudo-Voigt function (ETA variable)");
      Out("                 X-parameter correspond to: ETA=ETA0+X*2theta");
      Out("                       pV(x)= ETA*L(x)+(1-ETA)*G(x)");
      if (pt.Npr == 12) {
        Write_Axial_Divergence_Lines();
        Init_Profile_Tables_Once();
      }
      break;
    case 6:
      Out(" => Normalized Pearson VII (m exponent variable)");
      Out("                 X and Y parameters correspond to:");
      Out("                m=m0+100*X/2theta+10000*Y/2theta**2 ");
      break;
    case 7:
      if (pt.Uni == 1) {
        Out(" => T-C-H Pseudo-Voigt function for Time-of-flight");
        Out("    This function is supposedly appropriate for pulse-shaping TOF machines ");
      } else {
        Out(" => T-C-H Pseudo-Voigt function ");
        Write_Axial_Divergence_Lines();
      }
      // Outside the branch on purpose: code 7 needs the tables for time-of-flight too, although
      // only the other case lists the axial divergence.
      Init_Profile_Tables_Once();
      break;
    case 8:
      Out(" => Numerical profile provided by user in file GLOBAL.SHP");
      break;
    case 9:
    case 10:
      Out(" => T.O.F Profile Function #1 ");
      Out("    Decay double Exponential convoluted with pseudo-Voigt:");
      Out("    Omega(DT) = (1-eta)N {Exp(u).Erfc(y)+ Exp(v).Erfc(z)} +  ");
      Out("                2N eta/pi{-Im[Exp(p)E1(p)]-Im[Exp(q)E1(q)]}  ");
      break;
    case 11:
      Out(" => Split pseudo-Voigt function ");
      Out("    For x<=0 eta and FWHM (H) are different than for x>0");
      Out("     x<=0    pV(x)= {ETAl*L(x,Hl)+(1-ETAl)*G(x,Hl)}/(N/4)");
      Out("     x>0     pV(x)= {ETAr*L(x,Hr)+(1-ETAr)*G(x,Hr)}/(N/4)");
      Out("   L(x,H)=1/{1+4*(x/H)^2};  G(x,H)= exp{-4Ln2*(x/H)^2}");
      Out("   N ={Hl*((pi-a)*ETAl+a)+Hr*((pi-a)*ETAr+a)}; a=sqrt(pi/Ln2)");
      break;
    case 13:
      Out(" => T.O.F Profile Function #3 ");
      Out("    Ikeda-Carpenter function convoluted with pseudo-Voigt:");
      Out("    Omega(DT) =  (1+delta(t)*R) <*> TCH-Pseudo-Voigt  ");
      break;
    default:
      break;
  }
}

// Besides writing, this reads the files the pattern depends on and settles some of its flags, so
// it is needed even if nobody reads the listing. The files come first, so that a bad one stops the
// job before the pattern is described.
void Write_Pattern_Conditions(int p) {
  auto& pt = Pattern(p);
  // There is one numerical table for the whole job. The flag makes the first pattern with code 8
  // read it and later ones share it.
  if (pt.Npr == 8 && !Numerical_Profile_Read) {
    Read_Numerical_Profile();
    Numerical_Profile_Read = true;
  }
  if (pt.Cor != 0) Read_Intensity_Corrections(p);
  // True for Nba 1 with a positive sign and for 2 or 3 with a negative one; -1, for example, is
  // the Debye-like function and needs no file. It is set before the early returns, so it holds for
  // integrated patterns too.
  pt.Background_From_File = (pt.Nba == 1 && pt.Nba_Sign > 0) || ((pt.Nba == 2 || pt.Nba == 3) && pt.Nba_Sign < 0);

  Write_Both("");
  Write_Both(platform::Format("(A,I3)", " ==> CONDITIONS OF THIS RUN FOR PATTERN No.:", p));
  Write_Both("");
  if (const std::string line = Job_Line(p); !line.empty()) Write_Both(line);
  if (Job.Cry == 0) {
    const std::vector<std::string> lines = Engine_State::Implausible_Xray_Wavelength_Lines(p);
    for (const std::string& line : lines) {
      Run_IO::Write_Screen_Line(line);
      Write_Both(line);
    }
    // The place in the control file is shown only after a complaint, and once, however many lines
    // the complaint has.
    if (!lines.empty()) Run_IO::Write_Control_File_Place(pt.Wavelength_Line);
  }
  if (pt.Job == 0 && pt.Uni == 2) Write_Both(" => Energy Dispersive X-ray data");
  if (pt.Cor != 0) Write_Both(" => Intensities corrections in file *.cor");
  // Jobs on integrated intensities end here. Whatever follows, including the check of the job
  // type, the Ppl setting and the profile tables, happens for Cry 0 alone.
  if (Job.Cry != 0) return;

  if (pt.Job == 2) {
    Out(" => Pattern calculation, X-ray");
    // Must come before the next test, or a calculated X-ray pattern would be listed without its
    // geometry.
    pt.Xray_Flag = 1;
  }
  if (pt.Xray_Flag == 1)
    if (const char* line = Geometry_Line(pt.Ilo)) Write_Both(line);
  if (const char* line = Abscissa_Line(pt.Uni)) Write_Both(line);
  if (std::abs(pt.Job) == 3) Out(" => Pattern calculation, Neutrons");
  if (std::abs(pt.Job) > 4) Stop(" Invalid JOBTYP ");
  Out(" => Title:" + Listing_Title());
  Out("");
  Out(platform::Format("(A,I4)", " => Number of phases: ", Job.Nph));
  Out(platform::Format("(A,I4)", " => Number of excluded regions: ", pt.Nex));
  // Only the size of the number is listed; its sign is not part of the count.
  Out(platform::Format("(A,I4)", " => Number of scattering factors supplied: ", std::abs(Job.Nsc[std::size_t(p - 1)])));
  if (const char* line = Orientation_Line(pt.Nor)) Out(line);
  Write_Weights(p);
  // Weights apply to both kinds of data, but background and peak shape belong to a profile only.
  if (pt.Integrated_Pattern) return;
  Out(" => Asymmetry correction as in J.Appl.Cryst. 26,128(1993)");
  Write_Background_Kind(p);
  Write_Profile_Function(p);
}

void Write_Linear_Restraints() {
  Out("");
  Out(" ==>  GLOBAL LINEAR RESTRAINTS");
  Out("");
  Out(platform::Format("(A,I2,A)", " =>  A set of ", Job.NLI, " linear restraints have been provided:"));
  // The heading gives the full NLI, while the loop also stops at the size of the array; in the
  // same way at most 10 terms of a restraint are printed.
  for (int r = 0; r < Job.NLI && r < Engine_Limits::N_LINC; ++r) {
    const auto& lr = Job.Linear_Restraint[std::size_t(r)];
    Out(platform::Format("(A,A,A,I3,A)", "    Restraint named: ", QZTV_Strings::Padded(lr.Identifier, 8), " with ", lr.Count, " coefficients"));
    std::string terms;
    for (int k = 0; k < lr.Count && k < 10; ++k)
      terms += platform::Format("(F8.4,A,I3,A)", lr.Coefficient[std::size_t(k)], " * Par(", lr.Parameter[std::size_t(k)], ") +");
    // The closing "+" and the blank after it become "->".
    if (!terms.empty()) terms.pop_back();
    // Coefficients 1 and -1 on parameters 3 and 5 with value 0 and sigma 0.01 read, apart from
    // spacing, as 1.0000 * Par(3) + -1.0000 * Par(5) -> 0.00000+/-0.01000. A restraint without
    // coefficients starts at the arrow.
    Out(terms + "->" + platform::Format("(F10.5,A,F10.5)", lr.Value, "+/-", lr.Sigma));
  }
}

}  // namespace

// The restraints are listed whatever the kind of job, between the Montecarlo and the annealing
// lines. In both searches the number of parameters is written before it is tested, so a job
// stopped for 0 parameters still shows that 0 in its listings.
void Write_Run_Conditions() {
  Write_Data_File_Lines();
  for (int p = 1; p <= Run_Dimensions::NPATT; ++p) Write_Pattern_Conditions(p);
  if (Job.Cry == 2) {
    Write_Both(platform::Format("(A,I3,A)", " => Montecarlo search for a number of ", Job.Nre, " parameters"));
    if (Job.Nre == 0) Stop("Montecarlo search for 0 parameters???");
  }
  if (Job.NLI >= 1) Write_Linear_Restraints();
  if (Job.Cry == 3) {
    Write_Both(platform::Format("(A,I3,A)", " => Simulated Annealing for a number of ", Job.Nre, " parameters"));
    if (Job.Nre == 0) Stop("Simulated Annealing for 0 parameters???");
  }
}

// ---------------------------------------------------------------------------------------
// The numerical profile and intensity-correction files
// ---------------------------------------------------------------------------------------

void Read_Numerical_Profile() {
  Run_IO::Open_Job_File(20, 1, 0);
  Stop_On_Open_Error();
  // Built after the open has been checked, since it takes the unit and name of the job file from
  // Run_IO.
  Input_File f{Run_IO::Job_File_Unit, Run_IO::Job_File_Name};
  auto& t = Peak_Profiles::Numerical_Profile_Table;
  std::string text;
  if (f.Next_Record(text) != 0) f.Stop_At_Line(" => Error reading the numerical profile file");
  std::array<int, 2> nm{};
  // The first record is read and dropped. The position is noted here, before the counts, because
  // their record is read twice: the number of angles on it is not known until m is.
  const int head_line = f.line;
  if (f.Free_Integers(nm) != 0) f.Stop_At_Line(" => Error reading the numerical profile file");
  const int n = nm[0], m = nm[1];
  // Both limits are tested before anything is stored, as n and m are the bounds of all the loops
  // that fill the tables.
  if (n > Engine_Limits::NPR) f.Stop_On_File(" => Too many points in numerical profile!");
  // The tables have room for 25 shapes: more would overwrite other data.
  if (m > Engine_Limits::INPR) f.Stop_On_File(" => Too many tables in numerical profile (at most 25)!");
  if (n < 1 || m < 1) f.Stop_At_Line(" => Error reading the numerical profile file");
  // The counts and the angles are one free-format record: read it again whole.
  while (f.line > head_line) {
    // Unit and line counter step back together, so that later messages still name the right line.
    // It is a loop because a free-format read may have run over more than one record.
    platform::Backspace_Unit(f.unit);
    --f.line;
  }
  // The two counts are read again as reals and ignored. With m = 3 the record holds five numbers,
  // and the angles are head[2] to head[4].
  std::vector<float> head(std::size_t(2 + m));
  if (f.Free_Reals(head) != 0) f.Stop_At_Line(" => Error reading the numerical profile file");
  t.NPTS = n;
  t.NTAB = m;
  for (int j = 0; j < m; ++j) t.Angle[std::size_t(j)] = head[std::size_t(2 + j)];
  // Each point is its abscissa followed by two values per table. With m = 3 that is 7 numbers: the
  // shapes at 1, 3 and 5, their companions at 2, 4 and 6.
  std::vector<float> point(std::size_t(1 + 2 * m));
  for (int i = 0; i < n; ++i) {
    if (f.Free_Reals(point) != 0) f.Stop_At_Line(" => Error reading the numerical profile file");
    t.Abscissa[std::size_t(i)] = point[0];
    for (int j = 0; j < m; ++j) {
      t.Shape[std::size_t(j)][std::size_t(i)] = point[std::size_t(1 + 2 * j)];
      Numerical_Profile_Second[std::size_t(j)][std::size_t(i)] = point[std::size_t(2 + 2 * j)];
    }
  }
  platform::Close_Unit(f.unit);
}

void Read_Intensity_Corrections(int p) {
  // Cor chooses the layout: 1 is a table of pairs with no count in front, 2 a header of three
  // integers followed by coefficients. For any other value only the first record is read.
  auto& pt = Pattern(p);
  Run_IO::Open_Job_File(21, p, 0);
  Stop_On_Open_Error();
  Input_File f{Run_IO::Job_File_Unit, Run_IO::Job_File_Name};
  auto& c = pt.Intensity_Correction;
  std::string text;
  if (f.Next_Record(text) != 0) f.Stop_At_Line(" => Error reading the intensity-correction file");
  if (pt.Cor == 1) {
    c.Table_Count = 0;
    // The end of the file is the normal end of the table, while any other read error stops the
    // job. The bound protects the array: rows after the first NPRC are not read.
    while (c.Table_Count < Engine_Limits::NPRC) {
      std::array<float, 2> xy{};
      const int ios = f.Free_Reals(xy);
      if (ios == platform::IOSTAT_END) break;
      if (ios != 0) f.Stop_At_Line(" => Error reading the intensity-correction table");
      c.Table[std::size_t(c.Table_Count++)] = xy;
    }
  } else if (pt.Cor == 2) {
    std::array<int, 3> head{};
    if (f.Free_Integers(head) != 0) f.Stop_At_Line(" => Error reading the intensity-correction file");
    c.Kind = head[0];
    c.Function = head[1];
    c.Count = head[2];
    // The coefficient arrays have room for 150: more would overwrite other data.
    if (c.Count > Engine_Limits::NPRC || c.Count < 0)
      f.Stop_On_File(" => Too many coefficients in the intensity-correction file (at most 150)!");
    // Kind 1 has coefficients alone and leaves Sigma as it was; kind 2 gives each coefficient its
    // sigma. Other kinds read nothing more.
    if (c.Kind == 1) {
      if (f.Free_Reals(std::span<float>(c.Coeff.data(), std::size_t(c.Count))) != 0)
        f.Stop_At_Line(" => Error reading the intensity-correction coefficients");
    } else if (c.Kind == 2) {
      // With Count 3 there are six numbers: the coefficients at 0, 2 and 4, the sigmas at 1, 3 and
      // 5.
      std::vector<float> pairs(std::size_t(2 * c.Count));
      if (f.Free_Reals(pairs) != 0) f.Stop_At_Line(" => Error reading the intensity-correction coefficients");
      for (int i = 0; i < c.Count; ++i) {
        c.Coeff[std::size_t(i)] = pairs[std::size_t(2 * i)];
        c.Sigma[std::size_t(i)] = pairs[std::size_t(2 * i + 1)];
      }
    }
  }
  platform::Close_Unit(f.unit);
}

}  // namespace Setup_Run
