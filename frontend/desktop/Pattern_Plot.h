// The live plot of one pattern: observed points in red, the calculated profile in black, the
// difference curve in blue below them, a row of green reflection ticks per phase, excluded
// regions masked in white, axes, captions and a title with the cycle and the chi-square.
// Everything is drawn into an off-screen bitmap that is then copied to the plot pane, so a
// repaint needs no recomputation.
//
// The plot reads the shown pattern through Plot_Input, a plain record of what it needs, which
// Engine_Plot_Input fills from the engine's arrays and fields.
#pragma once

#include <array>
#include <string>
#include <vector>

namespace Desktop_Front_End {

struct Plot_Phase {
  float Zero_Ph = 0, SyCos_Ph = 0, SySin_Ph = 0;
  int Npr = 0;
};

struct Plot_Reflection {
  float x = 0;  // position (2theta, time of flight or energy)
  float d = 0;  // d-spacing
  int phase = 1;
};

struct Plot_Input {
  int Cry = 0;
  bool Reflections_In_Data_File = false;
  int Ipr = 0;
  int IXUNIT = 0;
  std::vector<float> TXV, Y, YC;
  std::vector<float> Background;  // the background at each point, as the profile includes it
  float Plot_Low = 0, Plot_High = 0;
  std::vector<std::array<float, 2>> Excluded;  // lower and upper limits, in control-file order
  int Nph = 1;
  std::vector<Plot_Phase> Phases;  // 1..Nph at 0..Nph-1
  std::vector<Plot_Reflection> Reflections;
  float Zero = 0, SyCos = 0, SySin = 0, Dtt2 = 0;
  bool Cos2Theta_Shift = false;
  float Temperature = 0;
  int Cycle_Number = 0;
  float Chi2 = 0;
  std::string Name;  // data-file name and extension
};

extern float Plot_X_Min, Plot_X_Max, Plot_Y_Min, Plot_Y_Max, Plot_Margin;
extern bool Plot_Initialised, Plot_Reset;
extern int Plot_Bitmap;

// Integrated intensities against sin(theta)/lambda, or a profile.
bool Integrated_Display(const Plot_Input& in);
// Background, ticks and excluded regions are drawn.
bool Model_Items_Shown(const Plot_Input& in);

// The four range values and the margin (returned) from the data.
float Set_Plot_Ranges(const Plot_Input& in);
// The plot pane's drawing area and the plot units from the ranges.  A range of no width or
// one that is not finite is widened to unit width around its value (0 to 1 for an empty
// pattern), so nothing is divided by zero; the range values themselves stay.
void Init_Plot_Area();

// The tick of each reflection inside the x range: x and the two y ends.
struct Tick_Line {
  float x, y_top, y_bottom;
};
std::vector<Tick_Line> Reflection_Ticks(const Plot_Input& in);

// The captions (x, y) and the title line.
std::array<std::string, 2> Axis_Captions(const Plot_Input& in);
std::string Plot_Title(const Plot_Input& in);

// Draws the whole plot into a new bitmap and copies it to the pane; from_window: the
// calculated profile is drawn as stored (it already holds the background).
void Plot_Pattern(const Plot_Input& in, bool from_window);

// Where the plot takes the shown pattern from; the engine hook and the window redraw nothing
// while it is not set.  The program points it at Engine_Plot_Input.
extern Plot_Input (*Plot_Source)();
// The pattern to plot as the engine holds it (its point and reflection arrays, the job,
// pattern and phase fields, the cycle and its chi-square); a pattern whose arrays are not
// allocated has no points and no reflections.
Plot_Input Engine_Plot_Input();
// The engine's hook: the ranges computed on the first call and after each Run; a positive n
// draws the plot.
void Refresh_Plot(int n);

}  // namespace Desktop_Front_End
