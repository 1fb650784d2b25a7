#include "engine/state/Profile_Kinds.h"

#include "engine/state/Code_Table.h"

namespace Engine_State {

namespace {

constexpr Profile_Shape Shapes[] = {
    {.code = 0, .name = "Gaussian"},
    {.code = 1, .name = "Lorentzian"},
    {.code = 2, .name = "modified Lorentzian 1"},
    {.code = 3, .name = "modified Lorentzian 2"},
    {.code = 4, .name = "tripled pseudo-Voigt"},
    {.code = 5, .name = "pseudo-Voigt"},
    {.code = 6, .name = "Pearson VII"},
    {.code = 7,
     .name = "Thompson-Cox-Hastings pseudo-Voigt with axial divergence",
     .on_time_of_flight_pattern = true,
     .thompson_cox_hastings = true,
     .axial_divergence = true,
     .sl_dl_with_asymmetry = true},
    {.code = 8, .name = "numerical profile (GLOBAL.SHP)"},
    {.code = 9,
     .name = "time of flight: back-to-back exponentials * pseudo-Voigt",
     .time_of_flight = true,
     .on_time_of_flight_pattern = true},
    {.code = 10,
     .name = "time of flight: epithermal and thermal back-to-back exponentials * pseudo-Voigt",
     .time_of_flight = true,
     .on_time_of_flight_pattern = true,
     .two_regimes = true},
    {.code = 11, .name = "split pseudo-Voigt", .split = true},
    {.code = 12, .name = "pseudo-Voigt with axial divergence", .axial_divergence = true},
    {.code = 13,
     .name = "time of flight: Ikeda-Carpenter * pseudo-Voigt",
     .time_of_flight = true,
     .on_time_of_flight_pattern = true,
     .ikeda_carpenter = true},
};

constexpr Profile_Shape No_Shape{};

}  // namespace

std::span<const Profile_Shape> Profile_Shapes() { return Shapes; }

const Profile_Shape& Profile_Kind(int npr) { return Row_Of_Code(Shapes, npr, No_Shape); }

}  // namespace Engine_State
