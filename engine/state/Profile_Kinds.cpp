/*
 * Keeps the constant table of peak shapes and finds a row by its code. Control-file layout and the
 * choice of shape routine are both read from the row found, so the two cannot disagree about a
 * code. An unknown code gets a shared empty row instead of an error, which leaves the caller to
 * notice it.
 */
#include "engine/state/Profile_Kinds.h"

#include "engine/state/Code_Table.h"

namespace Engine_State {

namespace {

// Rows stand in ascending code order without a gap, and Last_Profile_Code must grow with a row
// added at the end. Codes 7 and 12 share a routine but not a layout: 7 has S_L and D_L on the
// asymmetry line and so keeps pair_line at None, while 12 asks for a separate line. Codes 9 and 10
// differ in two_regimes alone. Codes 5 and 6 set just a routine, so their shape parameters stay
// refinable and no pair line is read.
constexpr Profile_Shape Shapes[] = {
    {.code = 0, .name = "Gaussian", .no_shape_parameters = true, .shape = Shape_Routine::Gaussian},
    {.code = 1, .name = "Lorentzian", .no_shape_parameters = true, .shape = Shape_Routine::Lorentzian},
    {.code = 2,
     .name = "modified Lorentzian 1",
     .no_shape_parameters = true,
     .shape = Shape_Routine::Modified_Lorentzian_2},
    {.code = 3,
     .name = "modified Lorentzian 2",
     .no_shape_parameters = true,
     .shape = Shape_Routine::Modified_Lorentzian_1_5},
    {.code = 4,
     .name = "tripled pseudo-Voigt",
     .pair_line = Pair_Line::Shape,
     .shape = Shape_Routine::Tripled_Pseudo_Voigt},
    {.code = 5, .name = "pseudo-Voigt", .shape = Shape_Routine::Pseudo_Voigt},
    {.code = 6, .name = "Pearson VII", .shape = Shape_Routine::Pearson_VII},
    {.code = 7,
     .name = "Thompson-Cox-Hastings pseudo-Voigt with axial divergence",
     .on_time_of_flight_pattern = true,
     .thompson_cox_hastings = true,
     .axial_divergence = true,
     .sl_dl_with_asymmetry = true,
     .separate_widths = true,
     .shape = Shape_Routine::Axial_Divergence_Pseudo_Voigt},
    {.code = 8,
     .name = "numerical profile (GLOBAL.SHP)",
     .separate_widths = true,
     .pair_line = Pair_Line::Shape,
     .shape = Shape_Routine::Numerical},
    {.code = 9,
     .name = "time of flight: back-to-back exponentials * pseudo-Voigt",
     .time_of_flight = true,
     .on_time_of_flight_pattern = true,
     .separate_widths = true,
     .pair_line = Pair_Line::Shape,
     .shape = Shape_Routine::Back_To_Back_Pseudo_Voigt},
    {.code = 10,
     .name = "time of flight: epithermal and thermal back-to-back exponentials * pseudo-Voigt",
     .time_of_flight = true,
     .on_time_of_flight_pattern = true,
     .two_regimes = true,
     .separate_widths = true,
     .pair_line = Pair_Line::Shape,
     .shape = Shape_Routine::Back_To_Back_Pseudo_Voigt},
    {.code = 11,
     .name = "split pseudo-Voigt",
     .split = true,
     .separate_widths = true,
     .pair_line = Pair_Line::Shape,
     .shape = Shape_Routine::Split_Pseudo_Voigt},
    {.code = 12,
     .name = "pseudo-Voigt with axial divergence",
     .axial_divergence = true,
     .separate_widths = true,
     .pair_line = Pair_Line::Asymmetry,
     .shape = Shape_Routine::Axial_Divergence_Pseudo_Voigt},
    {.code = 13,
     .name = "time of flight: Ikeda-Carpenter * pseudo-Voigt",
     .time_of_flight = true,
     .on_time_of_flight_pattern = true,
     .ikeda_carpenter = true,
     .separate_widths = true,
     .pair_line = Pair_Line::Shape,
     .shape = Shape_Routine::Ikeda_Carpenter_Pseudo_Voigt},
};

// Its code is -1, which no row uses, and its shape and pair_line are None, so it can be told from
// code 0, the Gaussian.
constexpr Profile_Shape No_Shape{};

}  // namespace

std::span<const Profile_Shape> Profile_Shapes() { return Shapes; }

const Profile_Shape& Profile_Kind(int npr) { return Row_Of_Code(Shapes, npr, No_Shape); }

}  // namespace Engine_State
