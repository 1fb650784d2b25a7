// Jobs written from instrument files of other programs, as the user guide's tables say: the
// time-of-flight bank of PG3_22048.gsa with the constants and profile terms of its histogram in
// the experiment file NAC-2015A.EXP (examples/nac_caf2_tof_exp.pcr), the synchrotron
// pattern of lactose with the terms of BNL-II.instprm (examples/lactose_pm.pcr), and the
// constant-wavelength instrument files inst_d1a.prm (the neutron diffractometer of PBSO4.CWN,
// turned into a job here) and INST_XRY.PRM (a generic X-ray file, translated only). Each test reads
// the instrument file itself, converts its terms with the rules of the table written out here,
// finds them in the bundled control file, then runs the job: it must converge with an Rwp near
// what the bundled jobs reach on the same data and a cell near the published one.
#include "tests/end_to_end/end_to_end_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace instrument_files_test {

namespace {

using namespace end_to_end;

const std::string Examples = EXAMPLES_DIR;

// A Gaussian variance in centidegrees^2 to our FWHM^2 in degrees^2: 8 ln 2 / 10^4.
const double To_Fwhm2 = 8.0 * std::log(2.0) / 1.0e4;

// The value lines that follow each comment line starting with `head`, in file order.
std::vector<std::vector<double>> Values_Below(const std::vector<std::string>& lines, const std::string& head) {
  std::vector<std::vector<double>> rows;
  for (std::size_t i = 0; i + 1 < lines.size(); ++i) {
    if (!Starts(lines[i], head)) continue;
    std::vector<double> row;
    for (const auto& w : Words(lines[i + 1])) row.push_back(std::stod(w));
    rows.push_back(row);
  }
  return rows;
}

// The four numbers of an 80-column record of the experiment file whose key (its first 12
// columns, blanks kept) is `key`.
std::vector<double> Record(const std::vector<std::string>& exp, const std::string& key) {
  for (const auto& l : exp)
    if (l.compare(0, key.size(), key) == 0) {
      std::vector<double> v;
      for (const auto& w : Words(l.substr(key.size()))) {
        try {
          v.push_back(std::stod(w));
        } catch (...) {
          break;
        }
      }
      return v;
    }
  ADD_FAILURE() << "no record " << key;
  return {};
}

struct Run_Result {
  double rwp = 0.0, chi2 = 0.0;
  std::vector<std::vector<double>> cells;  // refined a b c alpha beta gamma, phase by phase
};

// Runs `job` on `data` in the scratch directory; it must converge and end normally.
Run_Result Refine(const std::string& job, const std::string& data) {
  const auto run = Run_Console(test_scratch::Dir(), {job, data});
  EXPECT_EQ(run.status, 0) << run.text;
  EXPECT_TRUE(Has_Line_Starting(run.output, " => Convergence reached at this CYCLE !!!!")) << run.text;
  Run_Result r;
  for (const auto& l : run.output)
    if (Starts(l, " => R-Factors:")) r.rwp = std::stod(Words(l)[3]), r.chi2 = std::stod(Words(l)[5]);
  r.cells = Values_Below(File_Lines(test_scratch::Path(job + ".pcr")), "!     a          b         c");
  return r;
}

// One histogram of a GSAS-style experiment file: the histogram whose HFIL names the data file
// is the bank to take; ICONS holds DIFC, DIFA, ZERO; HAPp nPRCF the profile terms of phase p in
// that histogram (profile type 3: alp, beta-0, beta-1, sig-0, sig-1, sig-2, gam-0, gam-1, gam-2).
TEST(InstrumentFiles, ExperimentFileBankCarriesOverAndRefines) {
  const auto exp = File_Lines(Examples + "/NAC-2015A.EXP");
  std::string hst;
  for (const auto& l : exp)
    if (l.size() > 20 && l.compare(0, 3, "HST") == 0 && l.find("HFIL  PG3_22048.gsa") != std::string::npos)
      hst = l.substr(3, 3);  // the histogram number, right-aligned in columns 4-6
  ASSERT_EQ(hst, "  1");
  const auto icons = Record(exp, "HST" + hst + " ICONS");
  ASSERT_GE(icons.size(), 3u);
  EXPECT_EQ(Record(exp, "HST" + hst + "PRCF1").at(0), 3.0) << "profile type 3";

  const auto pcr = File_Lines(Examples + "/nac_caf2_tof_exp.pcr");
  const auto position = Values_Below(pcr, "!    Zero    Code      Dtt1");
  ASSERT_EQ(position.size(), 1u);
  EXPECT_NEAR(position[0][0], icons[2], 1e-6) << "ZERO";
  EXPECT_NEAR(position[0][2], icons[0], 1e-6) << "DIFC";
  EXPECT_NEAR(position[0][4], icons[1], 1e-6) << "DIFA";
  EXPECT_NEAR(position[0][6], 90.0, 1e-6);  // BNKPAR: flight path 3.183 m, 2theta 90

  const auto sig = Values_Below(pcr, "!     Sig-2"), gam = Values_Below(pcr, "!    Gam-2"),
             decay = Values_Below(pcr, "!      Pref1      Pref2        alph0");
  ASSERT_EQ(sig.size(), 2u);
  ASSERT_EQ(gam.size(), 2u);
  ASSERT_EQ(decay.size(), 2u);
  for (int p = 1; p <= 2; ++p) {
    const std::string hap = "HAP" + std::to_string(p) + hst.substr(1);  // phase, then histogram in 2 columns
    std::vector<double> terms = Record(exp, hap + "PRCF 1"), more = Record(exp, hap + "PRCF 2");
    terms.insert(terms.end(), more.begin(), more.end());
    const std::vector<double> last = Record(exp, hap + "PRCF 3");
    terms.push_back(last.at(0));
    const auto& s = sig[std::size_t(p - 1)];
    const auto& g = gam[std::size_t(p - 1)];
    const auto& d = decay[std::size_t(p - 1)];
    const double tol = 1e-3;
    EXPECT_NEAR(d[4], terms[0], tol) << "alp to alph1, phase " << p;
    EXPECT_NEAR(d[2], 0.0, tol) << "alph0";
    EXPECT_NEAR(d[3], terms[1], tol) << "beta-0 to beta0";
    EXPECT_NEAR(d[5], terms[2], tol) << "beta-1 to beta1";
    EXPECT_NEAR(s[2], terms[3], tol) << "sig-0";
    EXPECT_NEAR(s[1], terms[4], tol) << "sig-1";
    EXPECT_NEAR(s[0], terms[5], tol) << "sig-2";
    EXPECT_NEAR(g[2], terms[6], tol) << "gam-0";
    EXPECT_NEAR(g[1], terms[7], tol) << "gam-1";
    EXPECT_NEAR(g[0], terms[8], tol) << "gam-2";
  }

  // The bundled job on the same bank, then the job written from the experiment file.
  Copy_Example("PG3_22048.gsa");
  Copy_Example("nac_caf2_tof.pcr");
  const Run_Result bundled = Refine("nac_caf2_tof", "PG3_22048.gsa");
  Copy_Example("nac_caf2_tof_exp.pcr");
  const Run_Result from_exp = Refine("nac_caf2_tof_exp", "PG3_22048.gsa");
  EXPECT_GT(from_exp.rwp, 0.0);
  EXPECT_LT(from_exp.rwp, 1.25 * bundled.rwp) << "bundled job: " << bundled.rwp;
  ASSERT_EQ(from_exp.cells.size(), 2u);
  // The cells the experiment file's own refinement gives (CRS1 and CRS2 ABC).
  const double published[2] = {Record(exp, "CRS1  ABC").at(0), Record(exp, "CRS2  ABC").at(0)};
  EXPECT_NEAR(from_exp.cells[0][0], published[0], 2e-4 * published[0]);
  EXPECT_NEAR(from_exp.cells[1][0], published[1], 5e-4 * published[1]);
}

// A constant-wavelength instrument-parameter file of key:value lines. Its U, V, W are a
// Gaussian variance in centidegrees^2 (FWHM^2 = 8 ln 2 sigma^2), X and Y Lorentzian FWHMs in
// centidegrees with X over cos(theta) and Y with tan(theta), SH/L the sum of the two axial
// ratios, Polariz. the polarised fraction P of the factor P + (1 - P) cos^2(2theta).
TEST(InstrumentFiles, InstrumentParameterFileCarriesOverAndRefines) {
  std::map<std::string, double> prm;
  for (const auto& l : File_Lines(Examples + "/BNL-II.instprm")) {
    const auto colon = l.find(':');
    if (l.empty() || l[0] == '#' || colon == std::string::npos) continue;
    try {
      prm[l.substr(0, colon)] = std::stod(l.substr(colon + 1));
    } catch (...) {
      // Type:PXC
    }
  }
  ASSERT_EQ(prm.count("SH/L"), 1u);

  const auto pcr = File_Lines(Examples + "/lactose_pm.pcr");
  const auto wave = Values_Below(pcr, "! Lambda1"), shape = Values_Below(pcr, "!       U         V"),
             zero = Values_Below(pcr, "!  Zero    Code"), asym = Values_Below(pcr, "!  Pref1    Pref2      Asy1");
  ASSERT_EQ(wave.size(), 1u);
  EXPECT_NEAR(wave[0][0], prm["Lam"], 1e-6);
  EXPECT_NEAR(wave[0][1], prm["Lam"], 1e-6);
  EXPECT_NEAR(wave[0][5], (1.0 - prm["Polariz."]) / prm["Polariz."], 1e-4) << "Cthm";
  EXPECT_GE(wave[0][7], 180.0) << "AsyLim: the axial asymmetry over the whole pattern";
  EXPECT_NEAR(zero.at(0)[0], prm["Zero"], 1e-6);
  ASSERT_EQ(shape.size(), 1u);
  EXPECT_NEAR(shape[0][0], To_Fwhm2 * prm["U"], 1e-6);
  EXPECT_NEAR(shape[0][1], To_Fwhm2 * prm["V"], 1e-6);
  EXPECT_NEAR(shape[0][2], To_Fwhm2 * prm["W"], 1e-6);
  EXPECT_NEAR(shape[0][3], prm["Y"] / 100.0, 1e-6) << "our X goes with tan(theta)";
  EXPECT_NEAR(shape[0][4], prm["X"] / 100.0, 1e-6) << "our Y goes with 1/cos(theta)";
  ASSERT_EQ(asym.size(), 1u);
  EXPECT_NEAR(asym[0][6] + asym[0][7], prm["SH/L"], 1e-4) << "S_L + D_L";
  EXPECT_NEAR(asym[0][6], asym[0][7], 1e-6);

  Copy_Example("lactose_synchrotron.xye");
  Copy_Example("lactose_pm.pcr");
  const Run_Result r = Refine("lactose_pm", "lactose_synchrotron.xye");
  // Counts of a synchrotron: Rexp is 2.3 %, and what the profile of the file leaves over the
  // strongest peaks keeps Rwp near 17 % (the axial-divergence shape, integrated exactly, keeps
  // the sharp top that the measured peaks do not quite have; 14.1 % with the rounded top of
  // its former quadrature).
  EXPECT_GT(r.rwp, 0.0);
  EXPECT_LT(r.rwp, 17.5);
  ASSERT_EQ(r.cells.size(), 1u);
  // alpha-lactose monohydrate, P 1 21 1, the cell the job starts from.
  const double literature[] = {7.982, 21.562, 4.824, 90.0, 109.57, 90.0};
  for (std::size_t i = 0; i < 3; ++i) EXPECT_NEAR(r.cells[0][i], literature[i], 0.01 * literature[i]) << i;
  EXPECT_NEAR(r.cells[0][4], literature[4], 0.5);
}


// The terms of one bank of a constant-wavelength instrument file (.prm), carried over by the
// rules of the user guide's table. ICONS: lambda1, lambda2 (0 for one wavelength), the zero in
// centidegrees, a spare field, POLA, IPOLA, KRATIO. PRCF1: the profile type, the number of terms,
// the cut-off; PRCF11, PRCF12, ...: the terms, four a record. Gaussian terms are a variance in
// centidegrees^2 (FWHM^2 = 8 ln 2 sigma^2, degrees^2 here), Lorentzian ones full widths in
// centidegrees.
struct Cw_Terms {
  int job = -9;  // 0 X-rays, 1 neutrons
  double lambda1 = 0, lambda2 = 0, ratio = 0, zero = 0, cthm = 0;
  int type = 0, npr = 0;
  double U = 0, V = 0, W = 0, gausiz = 0, X = 0, Y = 0, s_l = 0, d_l = 0, asy_lim = 0;
};

// `ins` is the head of the bank's records ("INS  1" in an instrument file, "HST  3" for
// histogram 3 of an experiment file), `htype` the histogram type (PXC, PNC, ...).
Cw_Terms Translated_Cw(const std::vector<std::string>& prm, const std::string& ins, const std::string& htype) {
  Cw_Terms t;
  EXPECT_TRUE(Starts(htype, "PXC") || Starts(htype, "PNC")) << "powder, X-rays or neutrons, constant wavelength: " << htype;
  t.job = Starts(htype, "PX") ? 0 : 1;

  const auto icons = Record(prm, ins + " ICONS");
  EXPECT_EQ(icons.size(), 7u);
  if (icons.size() < 7) return t;
  t.lambda1 = icons[0];
  t.lambda2 = icons[1] > 0.0 ? icons[1] : icons[0];
  t.ratio = icons[1] > 0.0 ? icons[6] : 0.0;
  t.zero = icons[2] / 100.0;
  if (t.job == 1) {
    t.cthm = 0.0;  // no polarisation for neutrons, whatever POLA says
  } else {
    EXPECT_EQ(icons[5], 0.0) << "IPOLA 0: POLA is the fraction P of P + (1 - P) cos^2(2theta)";
    t.cthm = (1.0 - icons[4]) / icons[4];
  }

  const auto prcf = Record(prm, ins + "PRCF1 ");
  EXPECT_EQ(prcf.size(), 3u);
  if (prcf.size() < 2) return t;
  t.type = int(prcf[0]);
  std::vector<double> terms;
  for (int r = 1; int(terms.size()) < int(prcf[1]); ++r) {
    const auto more = Record(prm, ins + "PRCF1" + std::to_string(r));
    if (more.empty()) break;
    terms.insert(terms.end(), more.begin(), more.end());
  }
  // The last record may be padded to four fields: the count of PRCF1 says how many are terms.
  EXPECT_GE(int(terms.size()), int(prcf[1]));
  terms.resize(std::size_t(prcf[1]));
  terms.resize(std::max<std::size_t>(terms.size(), 8), 0.0);
  t.U = To_Fwhm2 * terms[0];
  t.V = To_Fwhm2 * terms[1];
  t.W = To_Fwhm2 * terms[2];
  if (t.type == 1) {
    // A Gaussian: U V W, then the asymmetry and two further terms, none of which the table
    // carries (0 in the bundled file).
    t.npr = 5;
    for (std::size_t i = 3; i < 6; ++i) EXPECT_EQ(terms[i], 0.0) << "type 1 term " << i + 1;
  } else if (t.type == 3) {
    // A pseudo-Voigt: U V W P (the Gaussian variance's 1/cos^2 term), LX (the Lorentzian FWHM
    // over cos(theta)), LY (with tan(theta)), S/L and H/L of the axial divergence.
    t.npr = 7;
    t.gausiz = To_Fwhm2 * terms[3];
    t.Y = terms[4] / 100.0;
    t.X = terms[5] / 100.0;
    t.s_l = terms[6];
    t.d_l = terms[7];
    t.asy_lim = 180.0;
    for (std::size_t i = 8; i < terms.size(); ++i) EXPECT_EQ(terms[i], 0.0) << "type 3 term " << i + 1;
  } else {
    ADD_FAILURE() << "profile type " << t.type << " has no row in the table";
  }
  return t;
}

// The histogram type of an instrument file (one for all its banks).
std::string Instrument_File_Type(const std::vector<std::string>& prm) {
  for (const auto& l : prm)
    if (Starts(l, "INS   HTYPE")) return Words(l.substr(12)).at(0);
  return "";
}

// The generic X-ray file, profile type 3, against the numbers worked by hand from its records
// (8 ln 2 / 10^4 = 5.545177e-4).
TEST(InstrumentFiles, ConstantWavelengthXrayFileTranslates) {
  const auto prm = File_Lines(Examples + "/INST_XRY.PRM");
  const Cw_Terms t = Translated_Cw(prm, "INS  1", Instrument_File_Type(prm));
  EXPECT_EQ(t.job, 0);
  EXPECT_DOUBLE_EQ(t.lambda1, 1.5405);
  EXPECT_DOUBLE_EQ(t.lambda2, 1.5443);
  EXPECT_DOUBLE_EQ(t.ratio, 0.5);
  EXPECT_DOUBLE_EQ(t.zero, 0.0);
  EXPECT_NEAR(t.cthm, 0.428571, 1e-6) << "POLA 0.7: (1 - 0.7) / 0.7";
  EXPECT_EQ(t.type, 3);
  EXPECT_EQ(t.npr, 7);
  EXPECT_NEAR(t.U, 0.00110904, 1e-8);
  EXPECT_NEAR(t.V, -0.00110904, 1e-8);
  EXPECT_NEAR(t.W, 0.00277259, 1e-8);
  EXPECT_NEAR(t.gausiz, 0.0000554518, 1e-10);
  EXPECT_EQ(t.X, 0.0);
  EXPECT_EQ(t.Y, 0.0);
  EXPECT_DOUBLE_EQ(t.s_l, 0.015);
  EXPECT_DOUBLE_EQ(t.d_l, 0.015);
  EXPECT_EQ(t.asy_lim, 180.0);
}

// The synchrotron histogram of the experiment file (histogram 3, the third type of its EXPR HTYP1
// record): the same records under HST  3, a single wavelength (lambda2 0), POLA 0.99 of a beam
// polarised across the scattering plane, profile type 3 with 19 terms.
TEST(InstrumentFiles, ConstantWavelengthHistogramOfAnExperimentFileTranslates) {
  const auto exp = File_Lines(Examples + "/NAC-2015A.EXP");
  std::string htype;
  for (const auto& l : exp)
    if (Starts(l, " EXPR  HTYP1")) htype = Words(l).at(4);
  const Cw_Terms t = Translated_Cw(exp, "HST  3", htype);
  EXPECT_EQ(t.job, 0);
  EXPECT_DOUBLE_EQ(t.lambda1, 0.413909);
  EXPECT_DOUBLE_EQ(t.lambda2, 0.413909);
  EXPECT_EQ(t.ratio, 0.0);
  EXPECT_EQ(t.zero, 0.0);
  EXPECT_NEAR(t.cthm, 0.010101, 1e-6) << "0.01 / 0.99";
  EXPECT_EQ(t.type, 3);
  // 1.163, -0.126, 0.063 centidegrees^2 and LX 0.173 centidegrees.
  EXPECT_NEAR(t.U, 0.000644904, 1e-9);
  EXPECT_NEAR(t.V, -0.0000698692, 1e-10);
  EXPECT_NEAR(t.W, 0.0000349346, 1e-10);
  EXPECT_EQ(t.gausiz, 0.0);
  EXPECT_DOUBLE_EQ(t.Y, 0.00173);
  EXPECT_EQ(t.X, 0.0);
  EXPECT_DOUBLE_EQ(t.s_l, 0.0011);
  EXPECT_DOUBLE_EQ(t.d_l, 0.0011);
}

// The neutron diffractometer of PBSO4.CWN, profile type 1: its terms put in place of the
// instrument terms of examples/pbso4_cwn.pcr (the wavelength stays the data set's 1.9121 A, as
// the guide says: the file's 1.909 A is the nominal one), the same parameters refined. The run
// must reach the bundled job's minimum: every refined value within half its standard deviation
// of the bundled job's (both runs stop when every shift is below 0.1 esd; along the correlated
// background terms two starts stop up to about 0.2 esd apart), chi2 within 0.5 %.
TEST(InstrumentFiles, ConstantWavelengthNeutronFileRefinesToTheBundledJob) {
  const auto prm = File_Lines(Examples + "/inst_d1a.prm");
  const Cw_Terms t = Translated_Cw(prm, "INS  1", Instrument_File_Type(prm));
  EXPECT_EQ(t.job, 1);
  EXPECT_DOUBLE_EQ(t.lambda1, 1.909);
  EXPECT_DOUBLE_EQ(t.lambda2, 1.909);
  EXPECT_EQ(t.ratio, 0.0);
  EXPECT_DOUBLE_EQ(t.zero, -0.001) << "-0.1 centidegrees";
  EXPECT_EQ(t.cthm, 0.0);
  EXPECT_EQ(t.type, 1);
  EXPECT_EQ(t.npr, 5);
  // 354.031, -760.404, 651.592 centidegrees^2 times 5.545177e-4.
  EXPECT_NEAR(t.U, 0.196316, 1e-6);
  EXPECT_NEAR(t.V, -0.421658, 1e-6);
  EXPECT_NEAR(t.W, 0.361319, 1e-6);

  std::string pcr;
  for (const auto& l : File_Lines(Examples + "/pbso4_cwn.pcr")) pcr += l + "\n";
  char zero[16], widths[40];
  std::snprintf(zero, sizeof zero, "%8.5f", t.zero);
  std::snprintf(widths, sizeof widths, "%11.6f%11.6f%11.6f", t.U, t.V, t.W);
  const std::string written = Replaced(
      Replaced(Replaced(pcr, "  0.00000   21.0  0.00000", std::string(zero) + "   21.0  0.00000"),
               "  0.10000E+01   0.10000", "  0.10000E+01   0.00000"),  // a Gaussian: Shape1 0
      "   0.200000  -0.300000   0.200000", widths);
  ASSERT_NE(written, pcr);
  ASSERT_NE(written.find(widths), std::string::npos);
  ASSERT_NE(written.find(std::string(zero) + "   21.0"), std::string::npos);
  Write_File(test_scratch::Path("pbso4_cwn_prm.pcr"), written);

  Copy_Example("PBSO4.CWN");
  Copy_Example("pbso4_cwn.pcr");
  const Run_Result bundled = Refine("pbso4_cwn", "PBSO4.CWN");
  const Run_Result from_prm = Refine("pbso4_cwn_prm", "PBSO4.CWN");
  EXPECT_NEAR(from_prm.chi2, bundled.chi2, 0.005 * bundled.chi2);
  const std::vector<std::string> names = {
      "Zero_pat1",   "Scale_ph1_pat1", "Cell_A_ph1_pat1", "Cell_B_ph1_pat1", "Cell_C_ph1_pat1", "X_Pb_ph1",
      "Z_Pb_ph1",    "X_S_ph1",        "Z_S_ph1",         "X_O1_ph1",        "Z_O1_ph1",        "X_O2_ph1",
      "Z_O2_ph1",    "X_O3_ph1",       "Y_O3_ph1",        "Z_O3_ph1",        "Biso_Pb_ph1",     "Biso_S_ph1",
      "Biso_O1_ph1", "Biso_O2_ph1",    "Biso_O3_ph1",     "U-Cagl_ph1_pat1", "V-Cagl_ph1_pat1", "W-Cagl_ph1_pat1",
      "EtaPV_ph1_pat1", "Asym1_ph1_pat1", "Bck_0_pat1",   "Bck_1_pat1",      "Bck_2_pat1",      "Bck_3_pat1"};
  for (const auto& name : names) {
    const auto b = Final_Value(test_scratch::Path("pbso4_cwn.out"), name);
    const auto p = Final_Value(test_scratch::Path("pbso4_cwn_prm.out"), name);
    ASSERT_GT(b.second, 0.0) << name;
    EXPECT_NEAR(p.first, b.first, 0.5 * b.second) << name;
  }
}

}  // namespace

}  // namespace instrument_files_test
