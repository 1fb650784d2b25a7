// 2-D and presentation graphics on the plot pane's surface or on an off-screen bitmap.
#include <FL/fl_draw.H>

#include <X11/Xlib.h>

#include <algorithm>
#include <cmath>

#include "platform/window/kit_state.h"

namespace platform::window {

using namespace detail;

namespace detail {

// Looked up for each drawing and not kept, since bitmaps come and go. Null means there is nothing
// to draw on: the kit is not started, no target is selected, or the bitmap or pane does not exist.
Surface* Target_Surface() {
  Kit& k = K();
  if (!k.started || k.target == 0) return nullptr;
  if (k.target_is_bitmap) {
    auto it = k.bitmaps.find(k.target);
    return it == k.bitmaps.end() ? nullptr : &it->second;
  }
  return k.plot ? &k.plot->surface : nullptr;
}

}  // namespace detail

namespace {

// Runs the drawing on the target's pixmap in the current colour and mode, then lets the pane
// show it.
template <class F>
void Draw(F&& f) {
  Kit& k = K();
  Surface* s = Target_Surface();
  // Without a surface f is not run at all, so drawing calls need no test of their own.
  if (!s || !s->pixmap) return;
  // From here until fl_end_offscreen, FLTK's drawing calls and fl_window refer to the pixmap;
  // Plot_Data's direct Xlib calls depend on this.
  fl_begin_offscreen(s->pixmap);
  if (k.mode == Draw_Mode::Exclusive_Or) XSetFunction(fl_display, fl_gc, GXxor);
  fl_color(k.colour.r, k.colour.g, k.colour.b);
  fl_line_style(0);  // thin lines: both end points drawn
  f(*s);
  // The graphics context is shared with the rest of FLTK, so exclusive-or must not remain set
  // after the drawing.
  XSetFunction(fl_display, fl_gc, GXcopy);
  fl_end_offscreen();
  if (!k.target_is_bitmap && k.plot) {
    k.plot->damage(FL_DAMAGE_ALL);
    Show_Pending();
  }
}

struct Pixel {
  int x, y;
};

Pixel To_Pixel(const Surface& s, Point user) {
  Point p = User_To_Pixel(K().place, user, s.w, s.h);
  return Pixel{static_cast<int>(std::lround(p.x)), static_cast<int>(std::lround(p.y))};
}

// Plot units go to user units first and then to pixels, so plots follow both the presentation area
// and the user's units.
Pixel Plot_Pixel(const Surface& s, Point plot) { return To_Pixel(s, Plot_To_User(K().place, plot)); }

// Text height in pixels from the text size, a fraction of the drawing area.
int Font_Pixels(const Surface& s) {
  const Kit& k = K();
  double area_w = std::fabs(k.place.area.x2 - k.place.area.x1) * s.w;
  double area_h = std::fabs(k.place.area.y2 - k.place.area.y1) * s.h;
  // The smaller of the two limits wins. On a full 400 x 300 area, text_h 0.08 gives 0.08 * 300 *
  // 0.55 = 13.2 and text_w 0.04 gives 0.04 * 400 * 1.5 = 24, so the font is 13 pixels high.
  double size = std::min(k.text_h * area_h * 0.55, k.text_w * area_w * 1.5);
  return std::max(8, static_cast<int>(std::lround(size)));
}

// Strips blanks at both ends only; a text of nothing but blanks becomes empty, which Put_Text then
// ignores.
std::string Trimmed(std::string_view t) {
  auto b = t.find_first_not_of(' ');
  if (b == std::string_view::npos) return {};
  return std::string(t.substr(b, t.find_last_not_of(' ') - b + 1));
}

// Text with its left end at x and its base line at y.
void Put_Text(Surface& s, Text_Role role, const std::string& text, int x, int y, int angle = 0) {
  if (text.empty()) return;
  if (angle) fl_draw(angle, text.c_str(), x, y);
  else fl_draw(text.c_str(), x, y);
  // Each text is also recorded with its starting point in surface pixels; Texts_Drawn reports this
  // list.
  s.texts.push_back(Drawn_Text{role, text, Point{double(x), double(y)}});
}

}  // namespace

void Select_Pane(int pane) {
  Kit& k = K();
  if (pane != Plot_Pane) return;
  k.target = Plot_Pane;
  k.target_is_bitmap = false;
}

bool Select_Bitmap(int bitmap) {
  Kit& k = K();
  if (!k.bitmaps.count(bitmap)) return false;
  k.target = bitmap;
  k.target_is_bitmap = true;
  return true;
}

int Create_Bitmap(int width, int height) {
  Kit& k = K();
  Surface s;
  // 0 reports failure and cannot be confused with a selection, because Target_Surface treats
  // target 0 as none.
  if (!Make_Surface(s, width, height)) return 0;
  int handle = k.next_bitmap++;
  // From here the map's entry holds the pixmap, and Destroy_Bitmap frees it through that entry.
  k.bitmaps[handle] = s;
  return handle;
}

void Destroy_Bitmap(int bitmap) {
  Kit& k = K();
  auto it = k.bitmaps.find(bitmap);
  if (it == k.bitmaps.end()) return;
  Free_Surface(it->second);
  k.bitmaps.erase(it);
  // Destroying the selected bitmap leaves no target, so drawing does nothing until another is
  // selected.
  if (k.target_is_bitmap && k.target == bitmap) k.target = 0;
}

bool Bitmap_Exists(int bitmap) { return K().bitmaps.count(bitmap) > 0; }

void Copy_Bitmap_To_Pane(int bitmap, int pane) {
  Kit& k = K();
  auto it = k.bitmaps.find(bitmap);
  if (pane != Plot_Pane || !k.plot || it == k.bitmaps.end() || !k.plot->surface.pixmap) return;
  Surface& to = k.plot->surface;
  const Surface& from = it->second;
  // A context of its own keeps the copy free of whatever drawing function or clipping FLTK's
  // shared one has.
  GC gc = XCreateGC(fl_display, to.pixmap, 0, nullptr);
  XCopyArea(fl_display, from.pixmap, to.pixmap, gc, 0, 0, std::min(from.w, to.w), std::min(from.h, to.h), 0, 0);
  XFreeGC(fl_display, gc);
  // The pane's record of texts is replaced along with its pixels, not added to.
  to.texts = from.texts;
  k.plot->damage(FL_DAMAGE_ALL);
  Show_Pending();
}

Pixel_Rect Pane_Size(int pane) {
  Kit& k = K();
  if (pane != Plot_Pane || !k.plot) return {};
  return Pixel_Rect{0, 0, k.plot->w(), k.plot->h()};
}

void Set_Area(Box fraction) { K().place.area = fraction; }
void Set_Units(Box units) { K().place.units = units; }
const Placement& Current_Placement() { return K().place; }
void Set_Colour(std::int32_t packed) { K().colour = Unpack_Colour(packed); }
void Set_Text_Size(double width, double height) {
  K().text_w = width;
  K().text_h = height;
}
void Set_Fill(Fill f) { K().fill = f; }
void Set_Draw_Mode(Draw_Mode m) { K().mode = m; }

void Clear() {
  Draw([](Surface& s) {
    const Box& a = K().place.area;
    // Area fractions count upwards and pixel rows downwards, hence 1 - y. The full area on a 400 x
    // 300 surface gives corners (0, 0) and (399, 299), and the + 1 below makes the fill 400 x 300.
    Pixel p1 = {int(std::lround(std::min(a.x1, a.x2) * (s.w - 1))), int(std::lround((1 - std::max(a.y1, a.y2)) * (s.h - 1)))};
    Pixel p2 = {int(std::lround(std::max(a.x1, a.x2) * (s.w - 1))), int(std::lround((1 - std::min(a.y1, a.y2)) * (s.h - 1)))};
    fl_color(255, 255, 255);
    fl_rectf(p1.x, p1.y, p2.x - p1.x + 1, p2.y - p1.y + 1);
    s.texts.clear();
  });
}

void Rectangle(Point a, Point b) {
  Draw([&](Surface& s) {
    Pixel p = To_Pixel(s, a), q = To_Pixel(s, b);
    int x = std::min(p.x, q.x), y = std::min(p.y, q.y);
    // Both corner pixels belong to the rectangle: x from 10 to 14 is 5 wide.
    int w = std::abs(p.x - q.x) + 1, h = std::abs(p.y - q.y) + 1;
    if (K().fill == Fill::Solid) fl_rectf(x, y, w, h);
    else fl_rect(x, y, w, h);
  });
}

// The pen is kept in user units and converted only when Line_To draws, with the placement in force
// at that moment.
void Move_To(Point p) { K().pen = p; }

void Line_To(Point p) {
  Draw([&](Surface& s) {
    Pixel a = To_Pixel(s, K().pen), b = To_Pixel(s, p);
    fl_line(a.x, a.y, b.x, b.y);
  });
  // The pen moves even when there was no target to draw on.
  K().pen = p;
}

// ---- Presentation graphics ----------------------------------------------------------------

void Set_Presentation_Area(Box fraction) { K().place.presentation = fraction; }

void Set_Plot_Units(Box units) {
  K().place.plot_units = units;
  // New units drop the axis position, so Set_X_Axis_Position has to be called after this, not
  // before.
  K().x_axis_set = false;
}

void New_Plot(Plot_Kind kind, int) { K().plot_kind = kind; }

void Set_Data_Style(std::int32_t colour, Marker marker) {
  K().data_colour = Unpack_Colour(colour);
  K().marker = marker;
}

void Plot_Data(std::span<const float> x, std::span<const float> y) {
  Kit& k = K();
  // If the lengths differ, the surplus values of the longer span are ignored.
  std::size_t n = std::min(x.size(), y.size());
  Rgb keep = k.colour;
  // Draw takes its colour from k.colour, so the data colour is lent to it and the caller's colour
  // put back afterwards.
  k.colour = k.data_colour;
  Draw([&](Surface& s) {
    const Box& frame = k.place.plot_units;
    if (k.plot_kind == Plot_Kind::Markers) {
      for (std::size_t i = 0; i < n; ++i) {
        Point q{x[i], y[i]};
        // A marker is drawn or dropped by its centre; one on the edge may reach 2 pixels outside
        // the frame.
        if (!Inside(frame, q)) continue;
        Pixel c = Plot_Pixel(s, q);
        switch (k.marker) {
          case Marker::Square: fl_rectf(c.x - 2, c.y - 2, 5, 5); break;
          case Marker::Cross:
            fl_line(c.x - 2, c.y - 2, c.x + 2, c.y + 2);
            fl_line(c.x - 2, c.y + 2, c.x + 2, c.y - 2);
            break;
          case Marker::Plus:
            fl_line(c.x - 2, c.y, c.x + 2, c.y);
            fl_line(c.x, c.y - 2, c.x, c.y + 2);
            break;
          case Marker::Circle: fl_circle(c.x, c.y, 2); break;
        }
      }
      return;
    }
    std::vector<Point> line(n);
    for (std::size_t i = 0; i < n; ++i) line[i] = Point{x[i], y[i]};
    // The line is cut to the frame in plot units before conversion, and each piece is drawn on its
    // own, so no stroke joins two pieces across a gap.
    for (const auto& piece : Clip_Polyline(line, frame)) {
      std::vector<XPoint> pts;
      pts.reserve(piece.size());
      for (const Point& q : piece) {
        Pixel c = Plot_Pixel(s, q);
        // Neighbouring points that round to the same pixel are merged: (5, 5), (5, 5), (6, 5)
        // becomes two points.
        if (!pts.empty() && pts.back().x == c.x && pts.back().y == c.y) continue;
        pts.push_back(XPoint{static_cast<short>(c.x), static_cast<short>(c.y)});
      }
      // A piece that shrinks to one pixel has no segment for XDrawLines, so it is drawn as a
      // point.
      if (pts.size() == 1) XDrawPoint(fl_display, fl_window, fl_gc, pts[0].x, pts[0].y);
      else XDrawLines(fl_display, fl_window, fl_gc, pts.data(), static_cast<int>(pts.size()), CoordModeOrigin);
    }
  });
  k.colour = keep;
}

void Draw_Frame() {
  Draw([](Surface& s) {
    const Box& u = K().place.plot_units;
    Pixel a = Plot_Pixel(s, {u.x1, u.y1}), b = Plot_Pixel(s, {u.x2, u.y2});
    // Taking the minimum and the absolute difference lets the plot units run in either direction.
    fl_rect(std::min(a.x, b.x), std::min(a.y, b.y), std::abs(a.x - b.x) + 1, std::abs(a.y - b.y) + 1);
  });
}

void Set_X_Axis_Position(double y) {
  K().x_axis_set = true;
  K().x_axis_y = y;
}

void Draw_Axes() {
  Kit& k = K();
  Draw([&](Surface& s) {
    const Box& u = k.place.plot_units;
    // Unless a position was set since the last Set_Plot_Units, the x axis lies at the lower end of
    // the y range.
    double axis_y = k.x_axis_set ? k.x_axis_y : std::min(u.y1, u.y2);
    double left = std::min(u.x1, u.x2);
    int font = Font_Pixels(s);
    fl_font(FL_HELVETICA, font);
    const int tick = std::max(3, font / 3);
    Pixel a = Plot_Pixel(s, {u.x1, axis_y}), b = Plot_Pixel(s, {u.x2, axis_y});
    fl_line(a.x, a.y, b.x, b.y);
    for (const Tick& t : Axis_Ticks(u.x1, u.x2)) {
      Pixel p = Plot_Pixel(s, {t.value, axis_y});
      fl_line(p.x, p.y, p.x, p.y + tick);
      int w = static_cast<int>(fl_width(t.text.c_str()));
      // Centred under its tick; adding the height less the descent to the tick's end puts the base
      // line low enough for the digits to clear it.
      Put_Text(s, Text_Role::X_Number, t.text, p.x - w / 2, p.y + tick + fl_height() - fl_descent());
    }
    Pixel c = Plot_Pixel(s, {left, u.y1}), d = Plot_Pixel(s, {left, u.y2});
    fl_line(c.x, c.y, d.x, d.y);
    for (const Tick& t : Axis_Ticks(u.y1, u.y2)) {
      Pixel p = Plot_Pixel(s, {left, t.value});
      fl_line(p.x - tick, p.y, p.x, p.y);
      int w = static_cast<int>(fl_width(t.text.c_str()));
      // Ends 2 pixels left of the tick, with the base line lowered by half the digits' height so
      // that the number is centred on it.
      Put_Text(s, Text_Role::Y_Number, t.text, p.x - tick - 2 - w, p.y + (fl_height() - fl_descent()) / 2);
    }
  });
}

void X_Caption(std::string_view text) {
  Kit& k = K();
  std::string t = Trimmed(text);
  Draw([&](Surface& s) {
    const Box& u = k.place.plot_units;
    double axis_y = k.x_axis_set ? k.x_axis_y : std::min(u.y1, u.y2);
    fl_font(FL_HELVETICA, Font_Pixels(s));
    Pixel p = Plot_Pixel(s, {std::max(u.x1, u.x2), axis_y});
    int w = static_cast<int>(fl_width(t.c_str()));
    // Right-aligned with the end of the axis, and two text heights down so that it clears the row
    // of numbers.
    Put_Text(s, Text_Role::X_Caption, t, p.x - w, p.y + 2 * fl_height() + 4);
  });
}

void Y_Caption(std::string_view text) {
  Kit& k = K();
  std::string t = Trimmed(text);
  Draw([&](Surface& s) {
    const Box& u = k.place.plot_units;
    double left = std::min(u.x1, u.x2);
    int font = Font_Pixels(s);
    fl_font(FL_HELVETICA, font);
    // Left of the numbers, reading upwards, centred on the axis.
    std::string widest;
    for (const Tick& tk : Axis_Ticks(u.y1, u.y2))
      if (tk.text.size() > widest.size()) widest = tk.text;
    Pixel lo = Plot_Pixel(s, {left, std::min(u.y1, u.y2)}), hi = Plot_Pixel(s, {left, std::max(u.y1, u.y2)});
    int w = static_cast<int>(fl_width(t.c_str()));
    // The tick length repeats the formula in Draw_Axes; change both together or the caption will
    // no longer clear the numbers.
    int x = lo.x - std::max(3, font / 3) - 6 - static_cast<int>(fl_width(widest.c_str())) - fl_descent();
    // Text turned by 90 degrees runs upwards from its start, so it starts half its length below
    // the middle: for an axis from 200 up to 100 and w = 40, it runs from 170 to 130. The lower
    // limit on x keeps it from being cut off at the left edge.
    Put_Text(s, Text_Role::Y_Caption, t, std::max(x, fl_height()), (lo.y + hi.y) / 2 + w / 2, 90);
  });
}

void Title(std::string_view text) {
  Kit& k = K();
  std::string t = Trimmed(text);
  Draw([&](Surface& s) {
    const Box& u = k.place.plot_units;
    fl_font(FL_HELVETICA, Font_Pixels(s));
    Pixel p = Plot_Pixel(s, {std::max(u.x1, u.x2), std::max(u.y1, u.y2)});
    int w = static_cast<int>(fl_width(t.c_str()));
    Put_Text(s, Text_Role::Title, t, p.x - w, p.y - fl_descent() - 4);
  });
}

// Returns a copy, so later drawing does not alter it; an unknown target gives an empty list.
std::vector<Drawn_Text> Texts_Drawn(int target) {
  Kit& k = K();
  if (target == Plot_Pane) return k.plot ? k.plot->surface.texts : std::vector<Drawn_Text>{};
  auto it = k.bitmaps.find(target);
  return it == k.bitmaps.end() ? std::vector<Drawn_Text>{} : it->second.texts;
}

}  // namespace platform::window
