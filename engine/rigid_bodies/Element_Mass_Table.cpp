// The element masses of the centre-of-mass calculation: 98 symbols (upper case, blank-padded
// to two characters, the noble gases absent) packed in one text, and their atomic masses in the
// same order.  The masses are the standard atomic weights of the IUPAC Commission on Atomic
// Weights (1981 table), rounded to two decimals, with the mass number of the longest-lived
// isotope for the elements that have no stable one; "D" is deuterium.
#include "engine/rigid_bodies/Element_Mass_Table.h"

namespace Rigid_Bodies {

const std::string_view Element_Mass_Symbols =
    "H D LIBEB C N O F NAMGALSIP S CLK CASCTIV CRMNFECONICUZNGAGEASSEBRRBSRY ZRNBMOTCRURHPDAGCDINSNSBTE"
    "I CSBALAHFTAW REOSIRPTAUHGTLPBBIPOATFRRAACCEPRNDPMSMEUGDTBDYHOERTMYBLUTHPAU NPPUAMCMBKCFESFMMDNOLR";

const std::array<float, Element_Mass_Count> Element_Masses = {
    1.00f, 2.00f, 6.94f, 9.01f, 10.81f, 12.01f, 14.01f, 16.00f, 19.00f, 22.99f,
    24.31f, 26.98f, 28.09f, 30.97f, 32.06f, 35.45f, 39.10f, 40.08f, 44.96f, 47.90f,
    50.94f, 52.00f, 54.94f, 55.85f, 58.93f, 58.71f, 63.55f, 65.38f, 69.74f, 72.59f,
    74.92f, 78.96f, 79.90f, 85.47f, 87.62f, 88.91f, 91.22f, 92.91f, 95.94f, 98.91f,
    101.07f, 102.91f, 106.40f, 107.87f, 112.41f, 114.82f, 118.69f, 121.75f, 127.60f, 126.90f,
    132.91f, 137.33f, 138.91f, 178.49f, 180.95f, 183.85f, 186.21f, 190.20f, 192.22f, 195.09f,
    196.97f, 200.59f, 204.37f, 207.20f, 208.98f, 209.00f, 210.00f, 223.00f, 226.03f, 227.00f,
    140.12f, 140.91f, 144.24f, 145.00f, 150.40f, 151.96f, 157.25f, 158.93f, 162.50f, 164.93f,
    167.26f, 168.93f, 173.04f, 174.97f, 232.04f, 231.04f, 238.03f, 237.05f, 244.00f, 243.00f,
    247.00f, 247.00f, 251.00f, 254.00f, 257.00f, 258.00f, 259.00f, 260.00f};

}  // namespace Rigid_Bodies
