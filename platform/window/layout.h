// The rules of the window layer that need no display: packed colours, the coordinate chain
// from plot units to user units to pixels, round axis steps, clipping to the plot frame,
// dialog units, file-dialog filters and the event queue.  The window code uses these, and
// the tests check them with no X server at all.
#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform::window {

// ---- Colours ------------------------------------------------------------------------------
// A colour packed as red + 256 x green + 65536 x blue, as the callers pass them.
struct Rgb {
  std::uint8_t r = 0, g = 0, b = 0;
  bool operator==(const Rgb&) const = default;
};
Rgb Unpack_Colour(std::int32_t packed);
std::int32_t Pack_Colour(Rgb c);

// ---- Coordinates --------------------------------------------------------------------------
struct Point {
  double x = 0, y = 0;
};
struct Box {  // two corners; either order
  double x1 = 0, y1 = 0, x2 = 1, y2 = 1;
};

// The state that places drawings on a target: the drawing area as a fraction of the target
// (y measured upwards from the foot), the user units spread over that area, the presentation
// area as a fraction of the drawing area, and the plot units spread over it.
struct Placement {
  Box area{0, 0, 1, 1};
  Box units{0, 0, 1, 1};
  Box presentation{0, 0, 1, 1};
  Box plot_units{0, 0, 1, 1};
};

// Pixel columns run from 0 at the left to width - 1 at the right, rows from 0 at the top to
// height - 1 at the foot, so the corners of a whole-target area fall on the edge pixels.
Point User_To_Pixel(const Placement& p, Point user, int width, int height);
Point Pixel_To_User(const Placement& p, Point pixel, int width, int height);
Point Plot_To_User(const Placement& p, Point plot);
Point User_To_Plot(const Placement& p, Point user);
// The frame of the presentation area in user units.
Box Frame_In_User_Units(const Placement& p);

// ---- Axes ---------------------------------------------------------------------------------
// Round step (1, 2 or 5 times a power of ten) that cuts [lo, hi] into at most Max_Intervals.
constexpr int Max_Intervals = 8;
double Tick_Step(double lo, double hi);
// The tick values within [lo, hi] at multiples of the step, and the text of each, written
// with as many decimals as the step needs.
struct Tick {
  double value;
  std::string text;
};
std::vector<Tick> Axis_Ticks(double lo, double hi);

// ---- Clipping -----------------------------------------------------------------------------
struct Segment {
  Point a, b;
};
// The pieces of the polyline (x[i], y[i]) that lie inside the box; a piece ends where the
// line leaves the box and a new one starts where it comes back.
std::vector<std::vector<Point>> Clip_Polyline(const std::vector<Point>& line, Box frame);
bool Inside(Box frame, Point q);

// ---- Dialog units -------------------------------------------------------------------------
// A dialog unit is a quarter of the face's mean character width across and an eighth of its
// height down; an 8-point face has 6 x 13 pixel characters, other sizes in proportion.
struct Pixel_Rect {
  int x = 0, y = 0, w = 0, h = 0;
};
Pixel_Rect Dialog_To_Pixels(int x, int y, int w, int h, int point_size);

// ---- File-dialog filters ------------------------------------------------------------------
struct File_Filter {
  std::string description;
  std::vector<std::string> patterns;  // "*.pcr", "*.new"
};
// "PCR files|*.pcr;*.new|Data|*.dat|": description and pattern list by turns.
std::vector<File_Filter> Parse_Filter_Text(std::string_view text);
// Patterns split at ';' (blanks around them dropped).
File_Filter Make_Filter(std::string_view description, std::string_view patterns);
// The chooser's form: "PCR files (*.{pcr,new})", filters joined by tabs.
std::string Chooser_Pattern(const std::vector<File_Filter>& filters);

// ---- Events -------------------------------------------------------------------------------
enum class Event_Kind {
  No_Event,
  Menu_Selected,   // value: the item's identifier
  Mouse_Pressed,   // value: the button (1 left, 2 middle, 3 right); x, y in the plot pane's user units
  Mouse_Released,  // as Mouse_Pressed
  Mouse_Moved,     // x, y
  Pane_Expose,     // the pane must be shown again (it keeps its picture; nothing to recompute)
  Pane_Resized,    // the pane has a new size: the picture must be drawn again
  Window_Closed,   // the main window's close was asked for
  Dialog_Button,   // value: the push button's identifier
  Dialog_Closed,   // value: the dialog's number; its window was closed
};
struct Event {
  Event_Kind kind = Event_Kind::No_Event;
  int value = 0;
  double x = 0, y = 0;
};

// The queue the kit's callbacks fill.  Moves and releases are dropped while they are disabled
// (a zoom box enables them between its press and its release).
class Event_Queue {
 public:
  void Push(const Event& e);
  std::optional<Event> Pop();
  bool Empty() const { return events_.empty(); }
  void Enable_Moves(bool on) { moves_ = on; }
  void Enable_Releases(bool on) { releases_ = on; }
  bool Moves_Enabled() const { return moves_; }
  bool Releases_Enabled() const { return releases_; }

 private:
  std::deque<Event> events_;
  bool moves_ = false;
  bool releases_ = false;
};

// Carriage return + line feed (or a lone carriage return) becomes one line feed: a text the
// callers end with both is one line of a pane.
std::string Pane_Text(std::string_view text);

}  // namespace platform::window
