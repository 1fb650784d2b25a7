// Capture of what the screen shows, and PNG files.
#include <png.h>

#include <X11/Xutil.h>

#include <csetjmp>
#include <cstdio>

#include "platform/window/kit_state.h"

namespace platform::window {

using namespace detail;

namespace {

// Counts the zero bits below the mask: 0xFF0000 gives 16. An empty mask gives 0; without the test
// of mask the loop would not end.
int Shift_Of(unsigned long mask) {
  int s = 0;
  while (mask && !(mask & 1)) {
    mask >>= 1;
    ++s;
  }
  return s;
}

// Pixels of a window or pixmap, through the visual's colour masks (24-bit true colour).
Image Grab(Drawable d, int x, int y, int w, int h) {
  Image img;
  // Each failure returns the image still empty; Capture_Top_Window and Write_Png recognise that by
  // its width.
  if (!K().started || !d || w <= 0 || h <= 0) return img;
  XImage* xi = XGetImage(fl_display, d, x, y, w, h, AllPlanes, ZPixmap);
  if (!xi) return img;
  img.width = w;
  img.height = h;
  img.rgb.resize(static_cast<std::size_t>(w) * h * 3);
  Visual* v = fl_visual->visual;
  int rs = Shift_Of(v->red_mask), gs = Shift_Of(v->green_mask), bs = Shift_Of(v->blue_mask);
  for (int j = 0; j < h; ++j) {
    for (int i = 0; i < w; ++i) {
      unsigned long p = XGetPixel(xi, i, j);
      // Rows run from the top, three bytes a pixel without padding: in an image 10 wide, pixel (2,
      // 1) starts at byte 3 * (10 + 2) = 36.
      std::uint8_t* o = &img.rgb[3 * (static_cast<std::size_t>(j) * w + i)];
      o[0] = static_cast<std::uint8_t>((p & v->red_mask) >> rs);
      o[1] = static_cast<std::uint8_t>((p & v->green_mask) >> gs);
      o[2] = static_cast<std::uint8_t>((p & v->blue_mask) >> bs);
    }
  }
  XDestroyImage(xi);
  return img;
}

Image Grab_Window(Fl_Window* w, int x, int y, int width, int height) {
  if (!w || !w->shown()) return {};
  Settle();
  return Grab(fl_xid(w), x, y, width, height);
}

}  // namespace

Image Capture_Main_Window() {
  Kit& k = K();
  return k.main ? Grab_Window(k.main, 0, 0, k.main->w(), k.main->h()) : Image{};
}

Image Capture_Pane(int pane) {
  Kit& k = K();
  if (pane != Plot_Pane || !k.plot) return {};
  // The plot pane is a widget inside the main window, so its pixels are read from that window at
  // the pane's own offset.
  return Grab_Window(k.main, k.plot->x(), k.plot->y(), k.plot->w(), k.plot->h());
}

Image Capture_Dialog() {
  Fl_Window* w = Dialog_Window();
  return w ? Grab_Window(w, 0, 0, w->w(), w->h()) : Image{};
}

Image Capture_Top_Window(std::string_view title) {
  if (!K().started) return {};
  XSync(fl_display, False);
  // Another program's window may go while it is looked at: what the server refuses then is
  // no fault of ours (the window is simply not captured).
  Expect_Errors expect;
  Window root = RootWindow(fl_display, fl_screen), parent = 0, *children = nullptr;
  unsigned int count = 0;
  if (!XQueryTree(fl_display, root, &root, &parent, &children, &count)) return {};
  Image img;
  // The topmost window of that title that is on the screen.
  for (unsigned int i = count; i-- > 0 && img.width == 0;) {
    XWindowAttributes a;
    char* name = nullptr;
    // The tests run in this order so that the name is fetched only for a visible window; name
    // stays null otherwise and is not freed.
    if (XGetWindowAttributes(fl_display, children[i], &a) && a.map_state == IsViewable &&
        XFetchName(fl_display, children[i], &name) && name && title == name)
      img = Grab(children[i], 0, 0, a.width, a.height);
    if (name) XFree(name);
  }
  if (children) XFree(children);
  // Errors arrive asynchronously; this brings in those of the requests above while expect is still
  // in scope.
  XSync(fl_display, False);
  return img;
}

Image Capture_Bitmap(int bitmap) {
  Kit& k = K();
  auto it = k.bitmaps.find(bitmap);
  if (it == k.bitmaps.end()) return {};
  XSync(fl_display, False);
  return Grab(it->second.pixmap, 0, 0, it->second.w, it->second.h);
}

bool Write_Png(const Image& image, const std::string& file) {
  if (image.width <= 0 || image.height <= 0) return false;
  std::FILE* f = std::fopen(file.c_str(), "wb");
  if (!f) return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  bool ok = false;
  // An error inside libpng jumps back here with a nonzero result, so the block is skipped, ok
  // stays false and the cleanup below still runs.
  if (png && info && !setjmp(png_jmpbuf(png))) {
    png_init_io(png, f);
    png_set_IHDR(png, info, image.width, image.height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int j = 0; j < image.height; ++j)
      png_write_row(png, const_cast<png_bytep>(&image.rgb[3 * static_cast<std::size_t>(j) * image.width]));
    png_write_end(png, nullptr);
    ok = true;
  }
  png_destroy_write_struct(&png, &info);
  // The file is closed whatever ok says, and a failing close, such as buffered data that cannot be
  // written, also makes the result false.
  return std::fclose(f) == 0 && ok;
}

bool Read_Png(const std::string& file, Image& image) {
  std::FILE* f = std::fopen(file.c_str(), "rb");
  if (!f) return false;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  bool ok = false;
  // Filled separately and moved out only on success, so the caller's image is unchanged when
  // reading fails.
  Image out;
  if (png && info && !setjmp(png_jmpbuf(png))) {
    png_init_io(png, f);
    png_read_info(png, info);
    // Any depth or colour type comes out as 8-bit RGB.
    png_set_expand(png);
    // These requests must come after png_read_info and before png_read_update_info, which makes
    // the row layout match them. Expanding can turn transparency into an alpha channel, which is
    // then stripped to leave three bytes a pixel.
    png_set_strip_16(png);
    png_set_strip_alpha(png);
    png_set_gray_to_rgb(png);
    png_read_update_info(png, info);
    out.width = static_cast<int>(png_get_image_width(png, info));
    out.height = static_cast<int>(png_get_image_height(png, info));
    out.rgb.resize(static_cast<std::size_t>(out.width) * out.height * 3);
    std::vector<png_bytep> rows(out.height);
    // The row pointers lead straight into out.rgb, so it must not be resized between here and the
    // end of the read.
    for (int j = 0; j < out.height; ++j) rows[j] = &out.rgb[3 * static_cast<std::size_t>(j) * out.width];
    png_read_image(png, rows.data());
    png_read_end(png, nullptr);
    ok = true;
  }
  png_destroy_read_struct(&png, &info, nullptr);
  std::fclose(f);
  if (ok) image = std::move(out);
  return ok;
}

}  // namespace platform::window
