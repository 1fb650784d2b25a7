/*
 * Does the arithmetic and text handling behind the window layer without calling the toolkit. One
 * group maps points between pane pixels, user units and plot units, all read from a Placement that
 * the caller passes in; the pixel and plot mappings come in inverse pairs. Another picks axis
 * ticks and cuts polylines to a frame, and a third turns filter descriptions into the string a
 * file chooser takes. The only state kept between calls is in the event queue, which drops
 * unwanted mouse events on entry and hands the rest back in arrival order.
 */
#include "platform/window/layout.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace platform::window {

// Red sits in the low byte: 33023 = 255 + 256 * 128 gives r 255, g 128, b 0. The mask drops the
// top byte, so a negative value unpacks too.
Rgb Unpack_Colour(std::int32_t packed) {
  std::uint32_t v = static_cast<std::uint32_t>(packed) & 0xFFFFFFu;
  return Rgb{static_cast<std::uint8_t>(v & 0xFF), static_cast<std::uint8_t>((v >> 8) & 0xFF),
             static_cast<std::uint8_t>((v >> 16) & 0xFF)};
}

std::int32_t Pack_Colour(Rgb c) { return c.r + 256 * c.g + 65536 * c.b; }

namespace {

// Where v lies between a and b, as a fraction (0 at a, 1 at b); a degenerate range maps to 0.
double Fraction(double v, double a, double b) { return b == a ? 0.0 : (v - a) / (b - a); }
double Lerp(double f, double a, double b) { return a + f * (b - a); }

}  // namespace

// User units become a fraction of the area, then of the pane. The scale is width - 1, so fraction
// 1 lands on the last pixel: in a pane 101 wide, 0.5 gives 50. Rows count downwards, hence 1 - fy.
// Nothing is clamped or rounded.
Point User_To_Pixel(const Placement& p, Point u, int width, int height) {
  double fx = Lerp(Fraction(u.x, p.units.x1, p.units.x2), p.area.x1, p.area.x2);
  double fy = Lerp(Fraction(u.y, p.units.y1, p.units.y2), p.area.y1, p.area.y2);
  return Point{fx * (width - 1), (1.0 - fy) * (height - 1)};
}

Point Pixel_To_User(const Placement& p, Point px, int width, int height) {
  // A pane one pixel wide would divide by zero here.
  double fx = width > 1 ? px.x / (width - 1) : 0.0;
  double fy = height > 1 ? 1.0 - px.y / (height - 1) : 0.0;
  return Point{Lerp(Fraction(fx, p.area.x1, p.area.x2), p.units.x1, p.units.x2),
               Lerp(Fraction(fy, p.area.y1, p.area.y2), p.units.y1, p.units.y2)};
}

Box Frame_In_User_Units(const Placement& p) {
  const Box& pr = p.presentation;
  return Box{Lerp(pr.x1, p.units.x1, p.units.x2), Lerp(pr.y1, p.units.y1, p.units.y2),
             Lerp(pr.x2, p.units.x1, p.units.x2), Lerp(pr.y2, p.units.y1, p.units.y2)};
}

// The plot range is stretched over the frame, so a plot range of zero width puts each point on the
// frame's first edge.
Point Plot_To_User(const Placement& p, Point q) {
  Box f = Frame_In_User_Units(p);
  return Point{Lerp(Fraction(q.x, p.plot_units.x1, p.plot_units.x2), f.x1, f.x2),
               Lerp(Fraction(q.y, p.plot_units.y1, p.plot_units.y2), f.y1, f.y2)};
}

Point User_To_Plot(const Placement& p, Point u) {
  Box f = Frame_In_User_Units(p);
  return Point{Lerp(Fraction(u.x, f.x1, f.x2), p.plot_units.x1, p.plot_units.x2),
               Lerp(Fraction(u.y, f.y1, f.y2), p.plot_units.y1, p.plot_units.y2)};
}

double Tick_Step(double lo, double hi) {
  double range = std::fabs(hi - lo);
  // Written as a negation so that NaN is caught along with zero. Axis_Ticks takes the 0 as "no
  // ticks".
  if (!(range > 0) || !std::isfinite(range)) return 0.0;
  // The power of ten at or below the ideal step. With 8 intervals a range of 100 has the ideal
  // 12.5, so step is 10; 1 * 10 would need 10 intervals, 2 * 10 needs 5, and 20 is returned.
  double step = std::pow(10.0, std::floor(std::log10(range / Max_Intervals)));
  for (double m : {1.0, 2.0, 5.0, 10.0}) {
    // A little slack so that a range of exactly 8 steps takes that step.
    if (range / (m * step) <= Max_Intervals * (1 + 1e-9)) return m * step;
  }
  return 10 * step;
}

std::vector<Tick> Axis_Ticks(double lo, double hi) {
  std::vector<Tick> ticks;
  if (lo > hi) std::swap(lo, hi);
  double step = Tick_Step(lo, hi);
  if (step == 0) return ticks;
  // Just enough digits for the step: 0.5 needs one, 20 none. The 1e-9 keeps a log that falls a
  // hair under a whole number, as for 0.01, from adding a digit.
  int decimals = std::max(0, -static_cast<int>(std::floor(std::log10(step) + 1e-9)));
  double slack = step * 1e-6;
  // Each tick is a whole multiple of the step, not a running sum, so rounding errors don't build
  // up. The slack keeps a tick that rounding pushes just past either end.
  for (double k = std::ceil((lo - slack) / step); k * step <= hi + slack; k += 1) {
    double v = k * step;
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.*f", decimals, v == 0 ? 0.0 : v);
    std::string text = buf;
    // A label that rounds to zero loses its minus sign.
    if (text.find_first_not_of("-0.") == std::string::npos && text[0] == '-') text.erase(0, 1);
    ticks.push_back(Tick{v, text});
  }
  return ticks;
}

bool Inside(Box f, Point q) {
  double x1 = std::min(f.x1, f.x2), x2 = std::max(f.x1, f.x2);
  double y1 = std::min(f.y1, f.y2), y2 = std::max(f.y1, f.y2);
  return q.x >= x1 && q.x <= x2 && q.y >= y1 && q.y <= y2;
}

namespace {

// Liang-Barsky: the part of a-b inside the box, if any.
std::optional<Segment> Clip_Segment(Point a, Point b, Box f) {
  double x1 = std::min(f.x1, f.x2), x2 = std::max(f.x1, f.x2);
  double y1 = std::min(f.y1, f.y2), y2 = std::max(f.y1, f.y2);
  double t0 = 0, t1 = 1, dx = b.x - a.x, dy = b.y - a.y;
  const double p[4] = {-dx, dx, -dy, dy};
  const double q[4] = {a.x - x1, x2 - a.x, a.y - y1, y2 - a.y};
  for (int i = 0; i < 4; ++i) {
    if (p[i] == 0) {
      if (q[i] < 0) return std::nullopt;
    } else {
      double t = q[i] / p[i];
      // A negative p means the line enters across this edge, a positive one that it leaves. From
      // (0,5) to (10,5) with x limits 2 and 4, t0 becomes 0.2 and t1 0.4, leaving (2,5) to (4,5).
      if (p[i] < 0) t0 = std::max(t0, t);
      else t1 = std::min(t1, t);
    }
  }
  if (t0 > t1) return std::nullopt;
  return Segment{{a.x + t0 * dx, a.y + t0 * dy}, {a.x + t1 * dx, a.y + t1 * dy}};
}

}  // namespace

std::vector<std::vector<Point>> Clip_Polyline(const std::vector<Point>& line, Box frame) {
  std::vector<std::vector<Point>> pieces;
  bool open = false;  // the last piece ends where the last segment ended
  for (std::size_t i = 1; i < line.size(); ++i) {
    auto s = Clip_Segment(line[i - 1], line[i], frame);
    if (!s) {
      open = false;
      continue;
    }
    // A piece grows only if the line stayed inside at the shared point. With a frame of 0 to 10, x
    // values -5, 5, 15, 5 give two pieces: 0, 5, 10 and then 10, 5.
    bool continues = open && s->a.x == line[i - 1].x && s->a.y == line[i - 1].y;
    if (!continues) pieces.push_back({s->a});
    pieces.back().push_back(s->b);
    open = s->b.x == line[i].x && s->b.y == line[i].y;
  }
  // A lone point forms no segment, so the loop never sees it.
  if (line.size() == 1 && Inside(frame, line[0])) pieces.push_back({line[0]});
  return pieces;
}

// Horizontal units are quarters of a character's width, vertical ones eighths of its height: at 8
// points, 40 across is 60 pixels and 40 down is 65. Position and size are rounded separately, so a
// right edge can be a pixel off the rounded sum.
Pixel_Rect Dialog_To_Pixels(int x, int y, int w, int h, int point_size) {
  double cw = 6.0 * point_size / 8.0, ch = 13.0 * point_size / 8.0;
  auto px = [&](int v) { return static_cast<int>(std::lround(v * cw / 4.0)); };
  auto py = [&](int v) { return static_cast<int>(std::lround(v * ch / 8.0)); };
  return Pixel_Rect{px(x), py(y), px(w), py(h)};
}

namespace {

std::string Strip(std::string_view s) {
  auto b = s.find_first_not_of(' ');
  if (b == std::string_view::npos) return {};
  auto e = s.find_last_not_of(' ');
  return std::string(s.substr(b, e - b + 1));
}

}  // namespace

File_Filter Make_Filter(std::string_view description, std::string_view patterns) {
  File_Filter f{Strip(description), {}};
  std::size_t start = 0;
  while (start <= patterns.size()) {
    std::size_t end = patterns.find(';', start);
    if (end == std::string_view::npos) end = patterns.size();
    std::string p = Strip(patterns.substr(start, end - start));
    if (!p.empty()) f.patterns.push_back(p);
    start = end + 1;
  }
  return f;
}

std::vector<File_Filter> Parse_Filter_Text(std::string_view text) {
  std::vector<std::string> fields;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('|', start);
    if (end == std::string_view::npos) end = text.size();
    fields.emplace_back(text.substr(start, end - start));
    start = end + 1;
  }
  std::vector<File_Filter> filters;
  // Fields pair up as description and patterns; a last one without a partner is dropped.
  for (std::size_t i = 0; i + 1 < fields.size(); i += 2) filters.push_back(Make_Filter(fields[i], fields[i + 1]));
  return filters;
}

std::string Chooser_Pattern(const std::vector<File_Filter>& filters) {
  std::string out;
  for (const File_Filter& f : filters) {
    // Skipped filters leave no gap, so places in the result can differ from indexes in filters.
    if (f.patterns.empty()) continue;
    // "*.pcr" and "*.new" share the "*." start: the chooser takes "*.{pcr,new}".
    bool dotted = std::all_of(f.patterns.begin(), f.patterns.end(),
                              [](const std::string& p) { return p.rfind("*.", 0) == 0; });
    std::string pat;
    if (f.patterns.size() == 1) {
      pat = f.patterns[0];
    } else if (dotted) {
      pat = "*.{";
      for (std::size_t i = 0; i < f.patterns.size(); ++i) pat += (i ? "," : "") + f.patterns[i].substr(2);
      pat += "}";
    } else {
      pat = "{";
      for (std::size_t i = 0; i < f.patterns.size(); ++i) pat += (i ? "," : "") + f.patterns[i];
      pat += "}";
    }
    if (!out.empty()) out += '\t';
    out += f.description + " (" + pat + ")";
  }
  return out;
}

void Event_Queue::Push(const Event& e) {
  // Plot_Widget posts moves and releases regardless; they are held back here, as are those from
  // Post_Event.
  if (e.kind == Event_Kind::Mouse_Moved && !moves_) return;
  if (e.kind == Event_Kind::Mouse_Released && !releases_) return;
  events_.push_back(e);
}

std::optional<Event> Event_Queue::Pop() {
  if (events_.empty()) return std::nullopt;
  Event e = events_.front();
  events_.pop_front();
  return e;
}

std::string Pane_Text(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r') {
      out += '\n';
      // Skips the line feed of a CR LF pair, so "a\r\nb\rc" becomes three lines, not four.
      if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else {
      out += text[i];
    }
  }
  return out;
}

}  // namespace platform::window
