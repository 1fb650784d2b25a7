// Message boxes, the file-open dialog and numbered dialogs.
#include <FL/Fl_Button.H>
#include <FL/Fl_Check_Button.H>
#include <FL/Fl_File_Chooser.H>
#include <FL/Fl_Input.H>
#include <FL/Fl_Return_Button.H>
#include <FL/Fl_Spinner.H>
#include <FL/fl_draw.H>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <deque>
#include <filesystem>

#include "platform/system.h"
#include "platform/units.h"
#include "platform/window/kit_state.h"

namespace platform::window {

using namespace detail;

namespace {

// Queued answers and file choices leave from the front, in the order they were queued. The list
// shown grows with each Message_Box call, while listed holds only what the latest showing of the
// chooser offered.
struct Box_State {
  std::deque<Answer> answers;
  std::vector<Box_Record> shown;
  std::deque<File_Choice> files;
  std::vector<std::string> listed;
};
// Built on the first call, so use from another file's static initialiser does not depend on
// initialisation order.
Box_State& B() {
  static Box_State b;
  return b;
}

struct Button_Def {
  const char* label;
  Answer answer;
};

// The order counts three times: it is the left-to-right order on screen, the numbering that
// default_button refers to, and the last entry is what Close_Answer returns.
std::vector<Button_Def> Button_Set(Buttons b) {
  switch (b) {
    case Buttons::Ok: return {{"OK", Answer::Ok}};
    case Buttons::Ok_Cancel: return {{"OK", Answer::Ok}, {"Cancel", Answer::Cancel}};
    case Buttons::Yes_No: return {{"Yes", Answer::Yes}, {"No", Answer::No}};
    case Buttons::Yes_No_Cancel: return {{"Yes", Answer::Yes}, {"No", Answer::No}, {"Cancel", Answer::Cancel}};
  }
  return {{"OK", Answer::Ok}};
}

// Closing a box's window is its last button: Cancel, No, or OK alone.
Answer Close_Answer(Buttons b) { return Button_Set(b).back().answer; }

// Lives on Message_Box's stack while its loop runs; the callbacks reach it by pointer to report
// the outcome.
struct Box_Run {
  Answer answer;
  bool done = false;
};

// The answer's number travels in the callback's data pointer, so the Box_Run has to come from the
// user_data of the enclosing window.
void Box_Button(Fl_Widget* w, void* data) {
  auto* run = static_cast<Box_Run*>(w->window()->user_data());
  run->answer = static_cast<Answer>(reinterpret_cast<std::intptr_t>(data));
  run->done = true;
}

// Leaves run->answer at the Close_Answer value it was built with, and does not hide the window:
// the loop in Message_Box sees done and does that.
void Box_Close(Fl_Widget*, void* data) { static_cast<Box_Run*>(data)->done = true; }

}  // namespace

Answer Message_Box(Buttons buttons, Icon icon, int default_button, std::string_view text, std::string_view title) {
  Box_State& b = B();
  // Recorded before the early returns, so boxes answered from the queue or without a window are
  // listed as well.
  b.shown.push_back(Box_Record{std::string(title), std::string(text), icon, buttons});
  std::vector<Button_Def> set = Button_Set(buttons);
  // Turns the 1-based button number into a valid index: with Yes_No_Cancel, 0 gives 0 (Yes), 2
  // gives 1 (No) and 9 gives 2 (Cancel).
  int def = std::clamp(default_button, 1, static_cast<int>(set.size())) - 1;
  if (!b.answers.empty()) {
    Answer a = b.answers.front();
    b.answers.pop_front();
    return a;
  }
  // With no window system started the text goes to the standard error and the default button
  // counts as pressed, so the caller does not wait.
  if (!K().started) {
    std::fprintf(stderr, "%.*s: %.*s\n", int(title.size()), title.data(), int(text.size()), text.data());
    return set[def].answer;
  }
  // Size the text first, then the window around it.
  std::string label = Plain_Label(text);
  fl_font(FL_HELVETICA, 14);
  // fl_measure reads tw as the width to wrap at and overwrites it with the measured width, hence
  // the limits applied afterwards.
  int tw = 360, th = 0;
  fl_measure(label.c_str(), tw, th, 0);
  tw = std::clamp(tw, 200, 700);
  th = std::max(th, 40);
  const int bw = 80, bh = 28, gap = 10;
  // Wide enough for the text beside the icon and for the button row: three buttons need 3 * 90 +
  // 20 = 290, and a text 360 wide needs 70 + 360 + 20 = 450.
  int width = std::max(70 + tw + 20, static_cast<int>(set.size()) * (bw + gap) + 2 * gap);
  int height = 20 + th + 20 + bh + 15;
  Box_Run run{Close_Answer(buttons)};
  auto* win = new Fl_Double_Window(width, height);
  win->copy_label(std::string(title).c_str());
  // Both callbacks need run: Box_Close receives it as its data, Box_Button reads it from the
  // window's user_data.
  win->user_data(&run);
  win->callback(Box_Close, &run);
  // Both arrays are indexed by the numeric value of icon, so they must follow the order of its
  // enumerators.
  static const char* glyph[] = {"i", "!", "X", "?"};
  static const Fl_Color tint[] = {FL_BLUE, FL_YELLOW, FL_RED, FL_BLUE};
  auto* mark = new Fl_Box(15, 20, 40, 40, glyph[static_cast<int>(icon)]);
  mark->box(FL_OVAL_BOX);
  mark->color(tint[static_cast<int>(icon)]);
  mark->labelcolor(icon == Icon::Warning ? FL_BLACK : FL_WHITE);
  mark->labelfont(FL_TIMES_BOLD);
  mark->labelsize(26);
  auto* msg = new Fl_Box(70, 20, width - 80, th);
  msg->copy_label(label.c_str());
  msg->labelsize(14);
  msg->align(FL_ALIGN_LEFT | FL_ALIGN_TOP | FL_ALIGN_INSIDE | FL_ALIGN_WRAP);
  // Buttons are set from the right: the last one starts at width - 90 and ends 10 pixels short of
  // the edge.
  int x = width - static_cast<int>(set.size()) * (bw + gap);
  Fl_Widget* focus = nullptr;
  for (std::size_t i = 0; i < set.size(); ++i, x += bw + gap) {
    Fl_Button* btn = static_cast<int>(i) == def ? new Fl_Return_Button(x, height - bh - 15, bw, bh, set[i].label)
                                                : new Fl_Button(x, height - bh - 15, bw, bh, set[i].label);
    btn->callback(Box_Button, reinterpret_cast<void*>(static_cast<std::intptr_t>(set[i].answer)));
    if (static_cast<int>(i) == def) focus = btn;
  }
  // The window's constructor made it the current group, so the widgets created since are its
  // children; end() keeps later widgets out of it.
  win->end();
  win->set_modal();
  win->show();
  if (focus) focus->take_focus();
  // The test of shown() also ends the wait when the window is hidden by something other than these
  // callbacks; the closing answer then stands.
  while (!run.done && win->shown()) {
    Fl::wait();
    Act_On_Window_Loss();
  }
  win->hide();
  // Fl::delete_widget only schedules the deletion; the Fl::check() after it gives FLTK the turn in
  // which to carry it out.
  Fl::delete_widget(win);
  Fl::check();
  return run.answer;
}

void Queue_Box_Answer(Answer a) { B().answers.push_back(a); }
const std::vector<Box_Record>& Boxes_Shown() { return B().shown; }

// ---- File-open dialog ---------------------------------------------------------------------

namespace {

// Shared by queued and real choices. "/a/b.txt" makes "/a" the current directory; a bare "b.txt"
// has no parent part and changes nothing.
void Take_Directory(const File_Choice& c, const File_Options& o) {
  if (!c.confirmed || !o.change_directory) return;
  std::string dir = std::filesystem::path(c.path).parent_path().string();
  if (!dir.empty()) Change_Directory(dir);
}

}  // namespace

namespace {

// The entries of the chooser's file list (folders end with '/'), found in its window.
void Browser_Lines(Fl_Widget* w, std::vector<std::string>& lines) {
  // Browser lines count from 1, not 0. Once the list is found, its own children are not searched.
  if (auto* list = dynamic_cast<Fl_File_Browser*>(w)) {
    for (int i = 1; i <= list->size(); ++i)
      if (const char* text = list->text(i)) lines.emplace_back(text);
    return;
  }
  if (auto* group = w->as_group())
    for (int i = 0; i < group->children(); ++i) Browser_Lines(group->child(i), lines);
}

// Fl_File_Chooser keeps its window private, but newButton is public and its window() leads there.
std::vector<std::string> Files_Listed(Fl_File_Chooser& chooser) {
  std::vector<std::string> lines;
  if (chooser.newButton && chooser.newButton->window()) Browser_Lines(chooser.newButton->window(), lines);
  return lines;
}

}  // namespace

File_Choice Choose_File(const std::vector<File_Filter>& filters, std::string_view start, std::string_view title,
                        File_Options options) {
  namespace fs = std::filesystem;
  Box_State& b = B();
  // A queued choice is returned as it stands: existing_only is not applied and no window system is
  // needed, but the directory change still takes place.
  if (!b.files.empty()) {
    File_Choice c = b.files.front();
    b.files.pop_front();
    Take_Directory(c, options);
    return c;
  }
  if (!K().started) return File_Choice{};
  std::string s(start);
  while (!s.empty() && s.back() == ' ') s.pop_back();
  std::string dir = Current_Directory(), preset;
  if (!s.empty()) {
    if (Directory_Exists(s)) {
      dir = s;
    } else {
      // A start name: the chooser opens on it in its folder (a relative name counts from the
      // current directory).
      std::error_code ec;
      // With /w as the current directory, "data/x.txt" gives the folder /w/data and the preset
      // /w/data/x.txt. If that folder does not exist, the chooser opens on the current directory
      // with no preset.
      fs::path p = fs::absolute(s, ec);
      if (Directory_Exists(p.parent_path().string())) {
        dir = p.parent_path().string();
        preset = p.string();
      }
    }
  }
  std::string pattern = Chooser_Pattern(filters);
  std::string heading(title);
  Fl_File_Chooser chooser(dir.c_str(), pattern.empty() ? "*" : pattern.c_str(), Fl_File_Chooser::SINGLE,
                          heading.c_str());
  chooser.preview(0);
  if (!preset.empty()) chooser.value(preset.c_str());
  File_Choice choice;
  for (;;) {
    chooser.show();
    Fl::check();
    // Read after show() and a turn of the event loop, and again on each repeat, so it reflects the
    // latest showing.
    B().listed = Files_Listed(chooser);
    while (chooser.shown()) {
      Fl::wait();
      Act_On_Window_Loss();
    }
    if (chooser.count() < 1 || !chooser.value()) break;
    std::string path = chooser.value();
    if (path.empty()) break;
    if (options.existing_only && !File_Exists(path)) continue;  // asks again
    std::error_code ec;
    // The path is made absolute and tidied as text only: "/a/b/../c.txt" becomes "/a/c.txt"
    // without consulting the disk.
    choice = File_Choice{true, fs::absolute(path, ec).lexically_normal().string()};
    break;
  }
  Take_Directory(choice, options);
  return choice;
}

void Queue_File_Answer(const File_Choice& c) { B().files.push_back(c); }

const std::vector<std::string>& Chooser_Files_Listed() { return B().listed; }

// ---- Numbered dialogs ---------------------------------------------------------------------

namespace {

// One dialog exists at a time. The window owns the widgets that the map points to, so the map must
// be emptied whenever the window is deleted.
struct Dialog_State {
  Dialog_Table table;
  Fl_Double_Window* window = nullptr;
  std::map<int, Fl_Widget*> widgets;
};
Dialog_State& D() {
  static Dialog_State d;
  return d;
}

// Ids have to be unique within a table: this returns the first match, while the widget map keeps
// the last, and the casts by kind rely on both meaning the same control.
const Dialog_Control* Control(int id) {
  for (const Dialog_Control& c : D().table.controls)
    if (c.id == id) return &c;
  return nullptr;
}

Fl_Widget* Widget(int id) {
  auto it = D().widgets.find(id);
  return it == D().widgets.end() ? nullptr : it->second;
}

// An Fl_Spinner is a group with its text field as a child; reaching that field gives access to the
// raw text instead of the parsed number.
Fl_Input_* Spin_Input(Fl_Spinner* s) {
  for (int i = 0; i < s->children(); ++i)
    if (auto* in = dynamic_cast<Fl_Input_*>(s->child(i))) return in;
  return nullptr;
}

// The control's id travels in the data pointer. A button only queues an event; the dialog stays
// open until the program acts on it.
void Dialog_Pushed(Fl_Widget*, void* data) {
  K().queue.Push(Event{Event_Kind::Dialog_Button, static_cast<int>(reinterpret_cast<std::intptr_t>(data)), 0, 0});
}

// FLTK also calls a window's callback for the Escape key, as a shortcut event; that case returns
// early and the dialog stays up. A real close only hides the window, so the fields can still be
// read until Unload_Dialog.
void Dialog_Window_Closed(Fl_Widget* w, void*) {
  if (Fl::event() == FL_SHORTCUT && Fl::event_key() == FL_Escape) return;
  w->hide();
  K().queue.Push(Event{Event_Kind::Dialog_Closed, D().table.number, 0, 0});
}

}  // namespace

bool Load_Dialog(const Dialog_Table& table) {
  // Done before the started test, so even a failed load leaves no earlier dialog behind.
  Unload_Dialog();
  if (!K().started) return false;
  Dialog_State& d = D();
  // The copy outlives the call because Control, Dialog_Get_String and Dialog_Control_Place look
  // things up in it later.
  d.table = table;
  Pixel_Rect size = Dialog_To_Pixels(0, 0, table.width, table.height, table.point_size);
  // Points to pixels at 96 per inch, at least 8: 9 points give 12 pixels, 5 points give 7 and are
  // raised to 8.
  int font = std::max(8, static_cast<int>(std::lround(table.point_size * 96.0 / 72.0)));
  d.window = new Fl_Double_Window(size.w, size.h);
  d.window->copy_label(table.title.c_str());
  d.window->callback(Dialog_Window_Closed);
  for (const Dialog_Control& c : table.controls) {
    Pixel_Rect r = Dialog_To_Pixels(c.x, c.y, c.w, c.h, table.point_size);
    std::string label = Plain_Label(c.text);
    Fl_Widget* w = nullptr;
    switch (c.kind) {
      case Control_Kind::Group_Box: {
        auto* b = new Fl_Box(r.x, r.y, r.w, r.h);
        b->box(FL_ENGRAVED_FRAME);
        b->align(FL_ALIGN_TOP_LEFT | FL_ALIGN_INSIDE);
        w = b;
        break;
      }
      case Control_Kind::Label: {
        auto* b = new Fl_Box(r.x, r.y, r.w, r.h);
        b->align(FL_ALIGN_LEFT | FL_ALIGN_INSIDE);
        w = b;
        break;
      }
      case Control_Kind::Edit_Field: {
        auto* in = new Fl_Input(r.x, r.y, r.w, r.h);
        in->textsize(font);
        in->value(c.text.c_str());
        // The text is already the field's content; with the label emptied, the shared code after
        // the switch does not also draw it beside the field.
        label.clear();
        w = in;
        break;
      }
      case Control_Kind::Integer_Spin: {
        auto* sp = new Fl_Spinner(r.x, r.y, r.w, r.h);
        sp->type(FL_INT_INPUT);
        sp->range(c.low, c.high);
        sp->step(1);
        sp->value(c.low);
        sp->textsize(font);
        label.clear();
        w = sp;
        break;
      }
      case Control_Kind::Check_Box: w = new Fl_Check_Button(r.x, r.y, r.w, r.h); break;
      case Control_Kind::Push_Button:
      case Control_Kind::Default_Button: {
        Fl_Button* b = c.kind == Control_Kind::Default_Button ? new Fl_Return_Button(r.x, r.y, r.w, r.h)
                                                               : new Fl_Button(r.x, r.y, r.w, r.h);
        b->callback(Dialog_Pushed, reinterpret_cast<void*>(static_cast<std::intptr_t>(c.id)));
        w = b;
        break;
      }
    }
    if (!label.empty()) w->copy_label(label.c_str());
    w->labelsize(font);
    d.widgets[c.id] = w;
  }
  d.window->end();
  return true;
}

bool Show_Dialog(int x, int y) {
  Dialog_State& d = D();
  if (!d.window) return false;
  // A negative x or y means centred: a window 400 wide on a screen 1000 wide goes to x = 300.
  if (x >= 0 && y >= 0) d.window->position(x, y);
  else d.window->position((Screen_Width() - d.window->w()) / 2, (Screen_Height() - d.window->h()) / 2);
  d.window->show();
  Wait_Shown(d.window);
  return true;
}

void Dialog_Put_String(int id, std::string_view text) {
  Fl_Widget* w = Widget(id);
  const Dialog_Control* c = Control(id);
  if (!w || !c) return;
  std::string t(text);
  switch (c->kind) {
    case Control_Kind::Edit_Field: static_cast<Fl_Input*>(w)->value(t.c_str()); break;
    // The text goes into the spinner's field unparsed and without a range test; Dialog_Get_Integer
    // applies the range when it reads.
    case Control_Kind::Integer_Spin:
      if (Fl_Input_* in = Spin_Input(static_cast<Fl_Spinner*>(w))) in->value(t.c_str());
      break;
    default: w->copy_label(Plain_Label(t).c_str()); break;
  }
  w->redraw();
}

std::string Dialog_Get_String(int id) {
  Fl_Widget* w = Widget(id);
  const Dialog_Control* c = Control(id);
  if (!w || !c) return {};
  switch (c->kind) {
    case Control_Kind::Edit_Field: return static_cast<Fl_Input*>(w)->value();
    case Control_Kind::Integer_Spin: {
      Fl_Input_* in = Spin_Input(static_cast<Fl_Spinner*>(w));
      return in ? in->value() : "";
    }
    // Kinds without a field give the text of the loaded table, not the widget's label, which has
    // been through Plain_Label.
    default: return c->text;
  }
}

int Dialog_Get_Integer(int id) {
  const Dialog_Control* c = Control(id);
  std::string t = Dialog_Get_String(id);
  long long v = 0;
  // Only a leading number is needed: "12abc" reads as 12, while "" and "abc" read as 0. A spinner
  // with low 5 then turns that 0 into 5.
  if (std::sscanf(t.c_str(), "%lld", &v) != 1) v = 0;
  if (c && c->kind == Control_Kind::Integer_Spin) v = std::clamp<long long>(v, c->low, c->high);
  return static_cast<int>(std::clamp<long long>(v, INT32_MIN, INT32_MAX));
}

bool Dialog_Get_Check_Box(int id) {
  const Dialog_Control* c = Control(id);
  Fl_Widget* w = Widget(id);
  // The kind is tested before the cast, so an id of another kind of control gives false.
  return c && w && c->kind == Control_Kind::Check_Box && static_cast<Fl_Check_Button*>(w)->value() != 0;
}

// Deleting the window deletes its child widgets too, so the map is cleared with it. Calling this
// with nothing loaded is allowed, and Load_Dialog relies on that.
void Unload_Dialog() {
  Dialog_State& d = D();
  if (d.window) {
    d.window->hide();
    delete d.window;
  }
  d.window = nullptr;
  d.widgets.clear();
  d.table = Dialog_Table{};
}

bool Dialog_Loaded() { return D().window != nullptr; }

// Worked out from the table with the same conversion as Load_Dialog, so it gives the place inside
// the dialog, not on the screen.
Pixel_Rect Dialog_Control_Place(int id) {
  const Dialog_Control* c = Control(id);
  if (!c) return {};
  return Dialog_To_Pixels(c->x, c->y, c->w, c->h, D().table.point_size);
}

namespace detail {
Fl_Window* Dialog_Window() { return D().window; }
}  // namespace detail

}  // namespace platform::window
