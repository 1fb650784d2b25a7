// X-ray form-factor table: keys and their order, entries held as published, the special entries,
// the electron count at s = 0 of every species, and the exact-key search.
#include "scattering/QZTV_Element_Tables.h"
#include "numerics/QZTV_Strings.h"
#include "scattering/tests/test_support.h"

#include <gtest/gtest.h>

#include <string>

namespace xray_form_test {

using namespace QZTV_Element_Tables;
using scattering_test::Words;

namespace {

using XrayForm = scattering_test::Tables;

// The place in the list is the entry number, counted from 1, that the searches below expect. The
// last three keys, o-2, ze and d, are entries 212 to 214 and stand after cf, outside the order by
// atomic number. This constant shares its name with the helper that collects a table's keys, which
// is why the helper is called with its namespace.
const char* const Keys =
    "h h-1 he li li+1 be be+2 b c cv n o o-1 f f-1 ne na na+1 mg mg+2 al al+3 si siv si+4 p s cl cl-1 ar k k+1 "
    "ca ca+2 sc sc+3 ti ti+2 ti+3 ti+4 v v+2 v+3 v+5 cr cr+2 cr+3 mn mn+2 mn+3 mn+4 fe fe+2 fe+3 co co+2 co+3 "
    "ni ni+2 ni+3 cu cu+1 cu+2 zn zn+2 ga ga+3 ge ge+4 as se br br-1 kr rb rb+1 sr sr+2 y y+3 zr zr+4 nb nb+3 "
    "nb+5 mo mo+3 mo+5 mo+6 tc ru ru+3 ru+4 rh rh+3 rh+4 pd pd+2 pd+4 ag ag+1 ag+2 cd cd+2 in in+3 sn sn+2 "
    "sn+4 sb sb+3 sb+5 te i i-1 xe cs cs+1 ba ba+2 la la+3 ce ce+3 ce+4 pr pr+3 pr+4 nd nd+3 pm pm+3 sm sm+3 "
    "eu eu+2 eu+3 gd gd+3 tb tb+3 dy dy+3 ho ho+3 er er+3 tm tm+3 yb yb+2 yb+3 lu lu+3 hf hf+4 ta ta+5 w w+6 "
    "re os os+4 ir ir+3 ir+4 pt pt+2 pt+4 au au+1 au+3 hg hg+1 hg+2 tl tl+1 tl+3 pb pb+2 pb+4 bi bi+3 bi+5 "
    "po at rn fr ra ra+2 ac ac+3 th th+4 pa u u+3 u+4 u+6 np np+3 np+4 np+6 pu pu+3 pu+4 pu+6 am cm bk cf "
    "o-2 ze d";

// At s = 0 every exponential is 1, so the four amplitudes and the constant simply add up. For o-2
// that is 4.758 + 3.637 + 1.594 = 9.989.
float F0(const Xray_Scatt_Coeff_Type& x) { return x.a[0] + x.a[1] + x.a[2] + x.a[3] + x.c; }

// The letters of a key: the element's symbol ("fe+3" -> "fe", "siv" -> "si", "v+5" -> "v").
std::string Element_Of(const std::string& key) {
  // A key without a sign makes the search return npos, and substr then keeps the whole key.
  std::string s = key.substr(0, key.find_first_of("+-"));
  // The length test keeps the element "v" intact and strips only three-letter keys such as "siv".
  // "cv" has just two letters, so it needs the separate case below.
  if (s.size() == 3 && s.back() == 'v') s.pop_back();
  if (s == "cv") s = "c";
  return s;
}

TEST_F(XrayForm, KeysInOrderWithTheAtomicNumberOfTheirElement) {
  Load_Xray_Form_Table();
  // The element table is needed as well, because Element_Row supplies the atomic numbers to
  // compare with: "fe+3" becomes "fe", then "FE", whose row must equal the stored Z of 26.
  Load_Element_Table();
  ASSERT_EQ(Xray_Form.size(), static_cast<std::size_t>(Num_Xray_Form));
  EXPECT_EQ(scattering_test::Keys(Xray_Form, &Xray_Scatt_Coeff_Type::Symb), Words(Keys));
  // The loop ends at 212 because ze names no element and d is a second entry for hydrogen; both
  // are checked on their own below, with Z = 1.
  for (int n = 1; n <= 212; ++n) {
    const auto& x = Xray_Form[n - 1];
    EXPECT_EQ(x.Z, Element_Row(QZTV_Strings::Upper_Case(Element_Of(x.Symb)))) << x.Symb;
  }
  EXPECT_EQ(Xray_Form[212].Z, 1);
  EXPECT_EQ(Xray_Form[213].Z, 1);
}

TEST_F(XrayForm, EntriesHeldInFullMatchValueForValue) {
  const Xray_Scatt_Coeff_Type full[] = {
      {"h", 1, {0.493002f, 0.322912f, 0.140191f, 0.04081f}, {10.5109f, 26.1257f, 3.14236f, 57.7997f}, 0.003038f},
      {"h-1", 1, {0.897661f, 0.565616f, 0.415815f, 0.116973f}, {53.1368f, 15.187f, 186.576f, 3.56709f}, 0.002389f},
      {"c", 6, {2.31f, 1.02f, 1.5886f, 0.865f}, {20.8439f, 10.2075f, 0.5687f, 51.6512f}, 0.2156f},
      {"cv", 6, {2.26069f, 1.56165f, 1.05075f, 0.839259f}, {22.6907f, 0.656665f, 9.75618f, 55.5949f}, 0.286977f},
      {"o", 8, {3.0485f, 2.2868f, 1.5463f, 0.867f}, {13.2771f, 5.7011f, 0.3239f, 32.9089f}, 0.2508f},
      {"o-1", 8, {4.1916f, 1.63969f, 1.52673f, -20.307f}, {12.8573f, 4.17236f, 47.0179f, -0.01404f}, 21.9412f},
      {"siv", 14, {5.66269f, 3.07164f, 2.62446f, 1.3932f}, {2.6652f, 38.6634f, 0.916946f, 93.5458f}, 1.24707f},
      {"fe", 26, {11.7695f, 7.3573f, 3.5222f, 2.3045f}, {4.7611f, 0.3072f, 15.3535f, 76.8805f}, 1.0369f},
      {"fe+3", 26, {11.1764f, 7.3863f, 3.3948f, 0.0724f}, {4.6147f, 0.3005f, 11.6729f, 38.5566f}, 0.9707f},
      {"mo+6", 42, {17.8871f, 11.175f, 6.57891f, 0.0f}, {1.03649f, 8.48061f, 0.058881f, 0.0f}, 0.344941f},
      {"o-2", 8, {4.758f, 3.637f, 0.0f, 0.0f}, {7.831f, 30.05f, 0.0f, 0.0f}, 1.594f},
      {"ze", 1, {0.0f, 0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f, 0.0f}, 0.0f},
      {"d", 1, {0.493002f, 0.322912f, 0.140191f, 0.04081f}, {10.5109f, 26.1257f, 3.14236f, 57.7997f}, 0.003038f},
  };
  // Runs parallel to the list above: entries[k] is the table entry that full[k] must equal, so
  // entries[7] = 52 goes with "fe". A new row needs its number added at the same place here.
  const int entries[] = {1, 2, 9, 10, 12, 13, 24, 52, 54, 89, 212, 213, 214};
  Load_Xray_Form_Table();
  for (std::size_t k = 0; k < std::size(entries); ++k)
    EXPECT_EQ(Xray_Form[entries[k] - 1], full[k]) << "entry " << entries[k];
}

// At s = 0 a species scatters as many electrons as it has: Z less the charge of its key.  The
// published fits meet this to better than 0.1 electron; a slipped row or column would not.
TEST_F(XrayForm, ScatteringAtZeroAngleCountsTheElectrons) {
  Load_Xray_Form_Table();
  for (const auto& x : Xray_Form) {
    // All coefficients of ze are zero while its Z is 1, so the electron count cannot hold for it.
    if (x.Symb == "ze") continue;
    const std::size_t sign = x.Symb.find_first_of("+-");
    // The charge is the single digit after the sign, and a key with no sign, "cv" and "siv"
    // included, counts as neutral. For "fe+3" the expected count is 26 - 3 = 23; for "o-1" it is 8
    // + 1 = 9, against a sum of 8.99222.
    const int charge = sign == std::string::npos ? 0 : (x.Symb[sign] == '-' ? -1 : 1) * (x.Symb[sign + 1] - '0');
    EXPECT_NEAR(F0(x), static_cast<float>(x.Z - charge), 0.1f) << x.Symb;
  }
  // The published scandium 3+ sums to its 18 electrons.
  EXPECT_NEAR(F0(Xray_Form[Xray_Form_Row("sc+3") - 1]), 18.00019f, 2e-5f);
  EXPECT_NEAR(F0(Xray_Form[Xray_Form_Row("o-2") - 1]), 9.989f, 1e-5f);
}

TEST_F(XrayForm, SpecialEntriesAndThreeTermFits) {
  Load_Xray_Form_Table();
  // Starting from a copy of entry 1 and changing only the key demands that d agree with h in
  // everything else, Z included.
  Xray_Scatt_Coeff_Type d = Xray_Form[0];
  d.Symb = "d";
  EXPECT_EQ(Xray_Form[213], d);
  EXPECT_EQ(Xray_Form[212], (Xray_Scatt_Coeff_Type{"ze", 1, {}, {}, 0.0f}));
  // Unused terms are stored as zeros in both arrays, so code that sums four terms needs no special
  // case. o-2 uses only two terms and passes too, as only the fourth is tested here.
  for (const char* key : {"mo+6", "pd+2", "ag+2", "cd+2", "in+3", "sb+5", "o-2"}) {
    const auto& x = Xray_Form[Xray_Form_Row(key) - 1];
    EXPECT_EQ(x.a[3], 0.0f) << key;
    EXPECT_EQ(x.b[3], 0.0f) << key;
  }
  // A negative amplitude is a genuine part of these fits: in o-1 the -20.307 is offset by the
  // constant 21.9412, so neither can be altered alone.
  for (const char* key : {"o-1", "v+5", "sr+2", "y+3", "zr+4", "rh+3", "rh+4", "pd+4"}) {
    const auto& x = Xray_Form[Xray_Form_Row(key) - 1];
    EXPECT_LT(std::min({x.a[0], x.a[1], x.a[2], x.a[3]}), 0.0f) << key;
  }
  // These keys hold a negative exponent, such as -0.01404 in o-1, and its sign must survive
  // loading.
  for (const char* key : {"o-1", "k+1", "ca+2", "sc+3", "ti+3", "ti+4", "sr+2", "y+3", "zr+4", "rh+3", "rh+4", "sn+4"}) {
    const auto& x = Xray_Form[Xray_Form_Row(key) - 1];
    EXPECT_LT(std::min({x.b[0], x.b[1], x.b[2], x.b[3]}), 0.0f) << key;
  }
}

TEST_F(XrayForm, SearchMatchesTheWholeKeyExactly) {
  EXPECT_EQ(Xray_Form_Row("fe"), 0);  // absent table: nothing found, nothing loaded
  EXPECT_TRUE(Xray_Form.empty());
  Load_Xray_Form_Table();
  struct Case {
    std::string key;
    int entry;
  };
  // Trailing blanks are ignored, while case, a leading blank and the order of sign and digit all
  // matter. "f" finds fluorine at 14, not a longer key beginning with f. "fe+3x" is expected to
  // give 54: no key in the table is longer than four characters, and the fifth one here does not
  // count.
  const Case cases[] = {
      {"fe", 52},   {"fe  ", 52}, {"fe+3", 54}, {"fe+2", 53}, {QZTV_Strings::Lower_Case("FE+3"), 54},
      {"FE+3", 0},  {"fe3+", 0},  {" fe", 0},   {"f", 14},    {"ze", 213},
      {"d", 214},   {"o-2", 212}, {"", 0},      {"cf", 211},  {"fe+3x", 54},
  };
  for (const Case& c : cases) EXPECT_EQ(Xray_Form_Row(c.key), c.entry) << "\"" << c.key << "\"";
}

}  // namespace

}  // namespace xray_form_test
