// Start, main window and menu, text panes and the event queue.
#include <FL/Fl_Image.H>
#include <FL/fl_draw.H>

#include <X11/Xlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "platform/window/kit_state.h"

namespace platform::window {

using namespace detail;

namespace detail {

Kit& K() {
  static Kit kit;
  return kit;
}

std::string Plain_Label(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (c == '@') out += c;
    out += c;
  }
  return out;
}

bool Make_Surface(Surface& s, int w, int h) {
  Free_Surface(s);
  if (!K().started || w <= 0 || h <= 0) return false;
  s.pixmap = fl_create_offscreen(w, h);
  if (!s.pixmap) return false;
  s.w = w;
  s.h = h;
  fl_begin_offscreen(s.pixmap);
  fl_color(255, 255, 255);
  fl_rectf(0, 0, w, h);
  fl_end_offscreen();
  s.texts.clear();
  return true;
}

void Free_Surface(Surface& s) {
  if (s.pixmap && K().started) fl_delete_offscreen(s.pixmap);
  s = Surface{};
}

void Settle() {
  if (!K().started) return;
  Fl::flush();
  XSync(fl_display, False);
  Fl::check();
  K().last_show = std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
  Act_On_Window_Loss();
}

void Wait_Shown(Fl_Window* w) {
  // A loaded machine may take a while to map a window: wait for the window system's own
  // word that it is visible and exposed, with a generous limit rather than a fixed sleep.
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (std::chrono::steady_clock::now() < until) {
    Fl::wait(0.05);
    Act_On_Window_Loss();
    if (!w->shown()) continue;
    XWindowAttributes a;
    if (XGetWindowAttributes(fl_display, fl_xid(w), &a) && a.map_state == IsViewable && !w->damage()) break;
  }
  Settle();
}

void Plot_Widget::draw() {
  if (damage() & FL_DAMAGE_EXPOSE) K().queue.Push(Event{Event_Kind::Pane_Expose, Plot_Pane, 0, 0});
  if (surface.pixmap) {
    fl_copy_offscreen(x(), y(), std::min(w(), surface.w), std::min(h(), surface.h), surface.pixmap, 0, 0);
  } else {
    fl_color(255, 255, 255);
    fl_rectf(x(), y(), w(), h());
  }
}

int Plot_Widget::handle(int event) {
  auto post = [&](Event_Kind kind, int button) {
    Point u = Pixel_To_User(K().place, Point{double(Fl::event_x() - x()), double(Fl::event_y() - y())}, w(), h());
    K().queue.Push(Event{kind, button, u.x, u.y});
  };
  switch (event) {
    case FL_PUSH: post(Event_Kind::Mouse_Pressed, Fl::event_button()); return 1;
    case FL_RELEASE: post(Event_Kind::Mouse_Released, Fl::event_button()); return 1;
    case FL_DRAG:
    case FL_MOVE: post(Event_Kind::Mouse_Moved, 0); return 1;
    case FL_ENTER:
    case FL_LEAVE: return 1;
    default: return Fl_Widget::handle(event);
  }
}

void Plot_Widget::resize(int nx, int ny, int nw, int nh) {
  bool sized = nw != w() || nh != h();
  Fl_Widget::resize(nx, ny, nw, nh);
  if (sized && surface.pixmap) {
    Make_Surface(surface, nw, nh);
    K().queue.Push(Event{Event_Kind::Pane_Resized, Plot_Pane, 0, 0});
  }
}

}  // namespace detail

// ---- Start and screen ---------------------------------------------------------------------

bool Display_Available() {
  const char* name = std::getenv("DISPLAY");
  if (!name || !*name) return false;
  Display* d = XOpenDisplay(name);
  if (!d) return false;
  XCloseDisplay(d);
  return true;
}

// Under LeakSanitizer: the font library that the toolkit loads its fonts through keeps its
// configuration for the life of the process and never frees it; that is not a leak of ours
// (the sanitizer asks for this list when the process ends).
#if defined(__SANITIZE_ADDRESS__)
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }
#endif

void (*Display_Lost)() = nullptr;
void (*Window_Lost)(bool destroyed, std::string_view what) = nullptr;

namespace {

// The first request the display refused since the last look (an X error), as the error
// handler keeps it: the handler runs inside the X library and must not call it again, so the
// codes are only stored, and the next look of the layer acts on them.
struct Refused_Request {
  bool pending = false;
  int error_code = 0, request_code = 0, minor_code = 0;
};
Refused_Request Refused;
// The main window was destroyed by another program (its DestroyNotify came while the toolkit
// still showed it); once reported, the errors that follow are about the window and its back
// buffer that are gone, and are passed over.
bool Main_Destroyed = false;
bool Main_Lost = false;
// While above 0 a refused request is expected (a window of another program, or ours, that
// may be gone) and left to the caller.
int Errors_Expected = 0;

int Request_Refused(Display*, XErrorEvent* e) {
  if (Errors_Expected > 0 || Main_Lost || Refused.pending) return 0;
  Refused = Refused_Request{true, e->error_code, e->request_code, e->minor_code};
  return 0;
}

int Watch_Main_Window(void* event, void*) {
  const XEvent* e = static_cast<const XEvent*>(event);
  Kit& k = K();
  // The toolkit's own hide marks the window not shown before the server destroys it.
  if (e->type == DestroyNotify && k.main && k.main->shown() && e->xdestroywindow.window == fl_xid(k.main))
    Main_Destroyed = true;
  return 0;  // the toolkit then closes and forgets the window as it always does
}

bool Window_Gone(Window w) {
  XSync(fl_display, False);
  Expect_Errors expect;
  XWindowAttributes a;
  const bool gone = !XGetWindowAttributes(fl_display, w, &a);
  XSync(fl_display, False);
  return gone;
}

std::string Refused_Text(const Refused_Request& r) {
  char name[128] = "", request[128] = "";
  XGetErrorText(fl_display, r.error_code, name, sizeof name);
  const std::string number = std::to_string(r.request_code);
  XGetErrorDatabaseText(fl_display, "XRequest", number.c_str(), number.c_str(), request, sizeof request);
  const std::string codes = number + "." + std::to_string(r.minor_code);
  return std::string("X error ") + name + ", request " + (number == request ? codes : request + (" " + codes));
}

}  // namespace

detail::Expect_Errors::Expect_Errors() { ++Errors_Expected; }
detail::Expect_Errors::~Expect_Errors() { --Errors_Expected; }

void detail::Act_On_Window_Loss() {
  if (!Refused.pending && !Main_Destroyed) return;
  Kit& k = K();
  const Refused_Request refused = Refused;
  bool destroyed = Main_Destroyed;
  // The error may be read before the event that the window was destroyed is handled.
  if (!destroyed && !Main_Lost && k.main_xid != 0) destroyed = Window_Gone(k.main_xid);
  Refused = Refused_Request{};
  Main_Destroyed = false;
  if (destroyed) {
    Main_Lost = true;
    k.main_xid = 0;
  }
  const std::string what = destroyed ? std::string("the program's window was destroyed by another program")
                                     : "the X display refused a request of the program (" + Refused_Text(refused) + ")";
  if (Window_Lost) {
    Window_Lost(destroyed, what);
    return;
  }
  // Without a word from the program a destroyed window is a close; any other refusal ends the
  // process, as the X library itself would.
  if (destroyed) return;
  std::fprintf(stderr, "%s: the program stops.\n", what.c_str());
  std::fflush(nullptr);
  std::_Exit(1);
}

// The connection to the display is gone (the server ended, or a window manager killed the
// client): nothing can be drawn any more, and the library ends the process when this returns.
int Display_Connection_Lost(Display*) {
  if (Display_Lost) Display_Lost();
  std::fputs("The connection to the X display was lost: the program stops.\n", stderr);
  std::fflush(nullptr);
  std::_Exit(1);
}

bool Start() {
  if (K().started) return true;
  const char* name = std::getenv("DISPLAY");
  if (!name || !*name) return false;
  // The toolkit takes the very connection that was opened here: a probe closed before the
  // toolkit opens its own can leave a server without clients, and a server that resets
  // then refuses connections for a moment (the toolkit would end the process).  A refused
  // connection is tried again for a second, for the same reason.
  Display* d = nullptr;
  for (int attempt = 0; attempt < 20 && !(d = XOpenDisplay(name)); ++attempt)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  if (!d) return false;
  fl_open_display(d);
  XSetIOErrorHandler(Display_Connection_Lost);
  XSetErrorHandler(Request_Refused);
  Fl::add_system_handler(Watch_Main_Window, nullptr);
  Fl::visual(FL_RGB);
  K().started = true;
  return true;
}

void Set_Close_Notice(std::string_view text) { K().close_notice = std::string(text); }
void On_Display_Lost(void (*handler)()) { Display_Lost = handler; }
void On_Window_Lost(void (*handler)(bool destroyed, std::string_view what)) { Window_Lost = handler; }

bool Started() { return K().started; }
int Screen_Width() { return K().started ? Fl::w() : 0; }
int Screen_Height() { return K().started ? Fl::h() : 0; }

void Shut_Down() {
  Kit& k = K();
  if (!k.started) return;
  k.main_xid = 0;  // the window is ours to destroy now
  Unload_Dialog();
  for (auto& [h, tw] : k.text_windows) Close_Text_Window(h);
  k.text_windows.clear();
  for (auto& [h, s] : k.bitmaps) Free_Surface(s);
  k.bitmaps.clear();
  if (k.main) {
    Free_Surface(k.plot->surface);
    k.main->hide();
    delete k.main;
    delete k.editor_buffer;
    k.main = nullptr;
    k.plot = nullptr;
    k.editor = nullptr;
    k.editor_buffer = nullptr;
  }
  while (Fl::first_window()) Fl::first_window()->hide();
  Fl::check();
  k.target = 0;
}

// ---- Main window and menu -----------------------------------------------------------------

namespace {

constexpr int Menu_Height = 25;
constexpr int Status_Height = 22;

Menu_Entry* Find_Entry(std::vector<Menu_Entry>& entries, int id) {
  for (Menu_Entry& e : entries) {
    if (e.id == id && e.items.empty()) return &e;
    if (Menu_Entry* inner = Find_Entry(e.items, id)) return inner;
  }
  return nullptr;
}

// The toolkit flips a check mark when its item is chosen; the marks are the program's to set,
// so every item is put back to the recorded state.
void Apply_Checks() {
  Kit& k = K();
  if (!k.menu_bar) return;
  for (int i = 0; i < k.menu_bar->size(); ++i) {
    Fl_Menu_Item& item = const_cast<Fl_Menu_Item&>(k.menu_bar->menu()[i]);
    if (!item.label()) continue;
    Menu_Entry* e = Find_Entry(k.menu, static_cast<int>(item.argument()));
    if (e && e->checkable) {
      if (e->checked) item.set();
      else item.clear();
    }
  }
  k.menu_bar->redraw();
}

void Menu_Chosen(Fl_Widget*, void* data) {
  Kit& k = K();
  int id = static_cast<int>(reinterpret_cast<std::intptr_t>(data));
  if (Menu_Entry* e = Find_Entry(k.menu, id)) k.status->copy_label(Plain_Label(e->status).c_str());
  Apply_Checks();
  k.queue.Push(Event{Event_Kind::Menu_Selected, id, 0, 0});
}

std::string Menu_Path(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (c == '/' || c == '\\') out += '\\';
    if (c == '&') out += '&';
    out += c;
  }
  return out;
}

void Add_Entries(Fl_Menu_Bar* bar, const std::vector<Menu_Entry>& entries, const std::string& prefix) {
  for (const Menu_Entry& e : entries) {
    std::string path = prefix + Menu_Path(e.text);
    if (!e.items.empty()) {
      Add_Entries(bar, e.items, path + "/");
      continue;
    }
    int flags = e.checkable ? FL_MENU_TOGGLE | (e.checked ? FL_MENU_VALUE : 0) : 0;
    bar->add(path.c_str(), 0, Menu_Chosen, reinterpret_cast<void*>(static_cast<std::intptr_t>(e.id)), flags);
  }
}

void Main_Closed(Fl_Widget*, void*) {
  // Escape would close the window by the toolkit's default; only the window's own close counts.
  if (Fl::event() == FL_SHORTCUT && Fl::event_key() == FL_Escape) return;
  Kit& k = K();
  k.queue.Push(Event{Event_Kind::Window_Closed, 0, 0, 0});
  // The request waits for the program to take it: the window says so at once, so that the
  // close does not look ignored (a user who closes again is offered to kill the program by
  // some window managers, which loses the files the job is writing).
  if (!k.close_notice.empty() && k.status) {
    k.status->copy_label(k.close_notice.c_str());
    k.status->redraw();
  }
}

}  // namespace

bool Open_Main_Window(const Main_Window_Spec& spec) {
  Kit& k = K();
  if (!k.started || k.main) return false;
  int w = std::max(spec.width, 200), h = std::max(spec.height, 150);
  k.title = spec.title;
  k.menu = spec.menu;
  k.main = new Fl_Double_Window(w, h);
  k.main->copy_label(spec.title.c_str());
  k.main->callback(Main_Closed);
  k.menu_bar = new Fl_Menu_Bar(0, 0, w, Menu_Height);
  Add_Entries(k.menu_bar, k.menu, "");
  int client = h - Menu_Height - Status_Height;
  int text_h = static_cast<int>(client * std::clamp(spec.text_share, 0.1, 0.9));
  auto* tile = new Fl_Tile(0, Menu_Height, w, client);
  k.editor_buffer = new Fl_Text_Buffer();
  k.editor = new Fl_Text_Editor(0, Menu_Height, w, text_h);
  k.editor->buffer(k.editor_buffer);
  k.editor->textfont(FL_COURIER);
  k.editor->textsize(12);
  k.plot = new Plot_Widget(0, Menu_Height + text_h, w, client - text_h);
  tile->end();
  k.status = new Fl_Box(0, h - Status_Height, w, Status_Height);
  k.status->box(FL_THIN_DOWN_BOX);
  k.status->align(FL_ALIGN_LEFT | FL_ALIGN_INSIDE);
  k.main->resizable(tile);
  k.main->end();
  if (spec.icon.size() == 48 * 48) {
    k.icon_pixels.resize(48 * 48 * 3);
    for (std::size_t i = 0; i < spec.icon.size(); ++i) {
      Rgb c = Unpack_Colour(static_cast<std::int32_t>(spec.icon[i]));
      k.icon_pixels[3 * i] = c.r;
      k.icon_pixels[3 * i + 1] = c.g;
      k.icon_pixels[3 * i + 2] = c.b;
    }
    k.icon = std::make_unique<Fl_RGB_Image>(k.icon_pixels.data(), 48, 48, 3);
    k.main->icon(k.icon.get());
  }
  if (!Make_Surface(k.plot->surface, k.plot->w(), k.plot->h())) return false;
  k.main->show();
  k.main_xid = fl_xid(k.main);
  Main_Lost = false;
  Wait_Shown(k.main);
  k.target = Plot_Pane;
  k.target_is_bitmap = false;
  return true;
}

void Set_Menu_Check(int id, bool checked) {
  if (Menu_Entry* e = Find_Entry(K().menu, id)) {
    e->checked = checked;
    Apply_Checks();
  }
}

std::vector<Menu_Entry> Menu_Record() { return K().menu; }
std::string Status_Text() { return K().status && K().status->label() ? K().status->label() : ""; }
std::string Main_Window_Title() { return K().main ? K().main->label() : ""; }

Pixel_Rect Main_Window_Geometry() {
  Kit& k = K();
  if (!k.main) return {};
  return Pixel_Rect{k.main->x(), k.main->y(), k.main->w(), k.main->h()};
}

// ---- Text panes ---------------------------------------------------------------------------

int Open_Text_Window(std::string_view title, int width) {
  Kit& k = K();
  if (!k.started) return 0;
  int h = std::max(200, Screen_Height() / 2);
  width = std::max(width, 100);
  Text_Window tw;
  tw.window = new Fl_Double_Window(width, h);
  tw.window->copy_label(std::string(title).c_str());
  tw.buffer = new Fl_Text_Buffer();
  tw.display = new Fl_Text_Display(0, 0, width, h);
  tw.display->buffer(tw.buffer);
  tw.display->textfont(FL_COURIER);
  tw.display->textsize(12);
  tw.window->resizable(tw.display);
  tw.window->end();
  tw.window->show();
  Wait_Shown(tw.window);
  int handle = k.next_text_window++;
  k.text_windows[handle] = tw;
  return handle;
}

void Close_Text_Window(int handle) {
  Kit& k = K();
  auto it = k.text_windows.find(handle);
  if (it == k.text_windows.end()) return;
  it->second.window->hide();
  delete it->second.window;
  delete it->second.buffer;
  k.text_windows.erase(it);
  if (k.text_target == handle) k.text_target = Text_Pane;
}

bool Text_Window_Open(int handle) {
  auto it = K().text_windows.find(handle);
  return it != K().text_windows.end() && it->second.window->shown();
}

void Select_Text(int handle) { K().text_target = handle; }

namespace {

Fl_Text_Buffer* Buffer_Of(int handle, Fl_Text_Display** display) {
  Kit& k = K();
  if (handle == Text_Pane) {
    *display = k.editor;
    return k.editor_buffer;
  }
  auto it = k.text_windows.find(handle);
  if (it == k.text_windows.end()) return nullptr;
  *display = it->second.display;
  return it->second.buffer;
}

}  // namespace

int Text_Length() {
  Fl_Text_Display* d = nullptr;
  Fl_Text_Buffer* b = Buffer_Of(K().text_target, &d);
  return b ? b->length() : 0;
}

void Insert_Text(int position, std::string_view text) {
  Fl_Text_Display* d = nullptr;
  Fl_Text_Buffer* b = Buffer_Of(K().text_target, &d);
  if (!b) return;
  int at = std::clamp(position - 1, 0, b->length());
  b->insert(at, Pane_Text(text).c_str());
  d->insert_position(b->length());
  d->show_insert_position();
  Show_Pending();
}

std::string Pane_Contents(int handle) {
  Fl_Text_Display* d = nullptr;
  Fl_Text_Buffer* b = Buffer_Of(handle, &d);
  if (!b) return {};
  char* t = b->text();
  std::string s = t;
  free(t);
  return s;
}

void Show_Pending() {
  Kit& k = K();
  if (!k.started) return;
  // At most about thirty times a second, so a long listing does not slow the job.
  double now = std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
  if (now - k.last_show < 1.0 / 30) return;
  k.last_show = now;
  Fl::check();
  Act_On_Window_Loss();
}

// ---- Events -------------------------------------------------------------------------------

Event Next_Event() {
  Kit& k = K();
  while (k.queue.Empty()) {
    if (!k.started || !Fl::first_window()) return Event{Event_Kind::Window_Closed, 0, 0, 0};
    Fl::wait();
    Act_On_Window_Loss();
  }
  return *k.queue.Pop();
}

bool Poll_Event(Event& e) {
  Kit& k = K();
  if (k.started) {
    Fl::check();
    Act_On_Window_Loss();
  }
  auto next = k.queue.Pop();
  if (!next) return false;
  e = *next;
  return true;
}

void Enable_Mouse_Moves(bool on) { K().queue.Enable_Moves(on); }
void Enable_Mouse_Releases(bool on) { K().queue.Enable_Releases(on); }
void Post_Event(const Event& e) { K().queue.Push(e); }

}  // namespace platform::window
