// Logical units over C stdio streams.  A unit owns its FILE* unless it is one of the three
// standard streams.  Formatted records are lines; unformatted sequential records carry the
// 4-byte little-endian length markers before and after the data, the layout that Fortran
// compilers on little-endian machines write, so files can be exchanged with them.
#include "platform/units.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/format.h"

namespace platform {

namespace {

enum class Last_Op { None, Read, Write };

struct Unit {
  bool connected = false;
  bool standard = false;   // one of stdin / stdout / stderr: never closed by us
  FILE* fp = nullptr;
  std::string name;        // the name given at open (trailing blanks cut)
  std::string canon;       // canonical absolute path, for Unit_Of_File
  Open_Options opt;
  bool scratch = false;
  Last_Op last = Last_Op::None;
  bool dirty = false;      // written since the last flush
  bool partial = false;    // a record begun by Write_Partial is not yet ended
  bool at_end = true;      // the position is known to be the end of the file
  bool hit_eof = false;    // the last read met the end of the file
  char* line_buf = nullptr;
  size_t line_cap = 0;
  // The read-ahead of a formatted file opened only to be read (a regular file): blocks of the
  // file, split into records in memory.  [ahead_pos, ahead_end) is not yet read; the stream
  // stands at ahead_end, so a positioning first puts it back at ahead_pos (settle_read_ahead).
  bool reads_ahead = false;
  char* ahead = nullptr;
  size_t ahead_cap = 0, ahead_pos = 0, ahead_end = 0;
  // dirty_epoch + 1 when the writers of this file were last pushed out for a read (0: never).
  unsigned long writers_checked = 0;
  size_t record_limit = 0;  // the longest record a read takes, 0 for any
  long records_read = 0;    // formatted records read since the open or the last rewind
  long long_record = 0;     // the number of the first record found longer than the limit, 0 for none
  int write_errno = 0;     // the first failed write, flush or close: the file is incomplete
};

std::array<Unit, Max_Unit + 1> units;
bool units_ready = false;

// Every file of the run that could not be written whole, with the reason, in order.
std::vector<std::pair<std::string, std::string>> failed_writes;

// The outputs that could not be opened at all (Note_Unwritten): name and reason.
std::vector<std::pair<std::string, std::string>> unwritten_files;

// Canonical paths of the run's inputs (Protect_Input).
std::vector<std::string> protected_inputs;

// The files opened to write (Files_Written): the name as given and its canonical path.
std::vector<std::pair<std::string, std::string>> written_files;

void make_standard(int u) {
  Unit& un = units[u];
  // The line buffer of a read belongs to the unit: dropping it here would leak it.
  std::free(un.line_buf);
  std::free(un.ahead);
  un = Unit{};
  un.connected = true;
  un.standard = true;
  un.fp = u == Stdin_Unit ? stdin : (u == Stdout_Unit ? stdout : stderr);
  un.name = u == Stdin_Unit ? "stdin" : (u == Stdout_Unit ? "stdout" : "stderr");
  un.opt.action = u == Stdin_Unit ? File_Action::Read : File_Action::Write;
  un.opt.status = File_Status::Old;
}

void ensure_ready() {
  if (units_ready) return;
  units_ready = true;
  make_standard(Stdin_Unit);
  make_standard(Stdout_Unit);
  make_standard(Stderr_Unit);
}

std::string trim_name(std::string_view s) {
  // File names come from blank-padded fields: the blanks after the name are not part of it.
  size_t n = s.size();
  while (n > 0 && (s[n - 1] == ' ' || s[n - 1] == '\0')) --n;
  return std::string(s.substr(0, n));
}

std::string canonical(const std::string& path) {
  char buf[PATH_MAX];
  if (::realpath(path.c_str(), buf)) return buf;
  return {};
}

int fail(int ios, const std::string& msg) {
  detail::Set_Io_Error(ios, msg);
  return ios;
}

int os_fail(const std::string& what, const std::string& file, int err) {
  return fail(IOSTAT_OS, "Cannot " + what + " file '" + file + "': " + std::strerror(err));
}

int unit_fail_range(int u) {
  return fail(IOSTAT_BAD_UNIT, "Bad unit number in I/O statement: " + std::to_string(u));
}

// Returns the unit ready for use, or null after setting the error state.
Unit* get_unit(int u, int& ios) {
  ensure_ready();
  if (u < 0 || u > Max_Unit) {
    ios = unit_fail_range(u);
    return nullptr;
  }
  Unit& un = units[u];
  if (!un.connected) {
    // The standard units fall back to their streams when a file connected to them is closed.
    if (u == Stdin_Unit || u == Stdout_Unit || u == Stderr_Unit) {
      make_standard(u);
    } else {
      ios = fail(IOSTAT_BAD_UNIT, "Unit " + std::to_string(u) + " is not connected");
      return nullptr;
    }
  }
  ios = 0;
  return &un;
}

std::vector<int> dirty_units;
// Counts the units becoming dirty: while it stands still, no unit began writing a file since
// a reader last pushed out the writers of its own file, and the reader need not look again.
unsigned long dirty_epoch = 0;

bool can_write_action(const Unit& un) { return un.opt.action != File_Action::Read; }

// A write, flush or close of the unit failed (a full disk, a quota, a file-size limit): the
// file is incomplete.  The first reason is kept, and the file is remembered for the end of
// the run; the standard streams are not files of the run.
void note_write_failure(Unit& un, int err) {
  if (un.write_errno != 0) return;
  un.write_errno = err != 0 ? err : EIO;
  if (!un.standard && !un.scratch) failed_writes.emplace_back(un.name, std::strerror(un.write_errno));
}

int write_failure(const Unit& un) {
  return fail(IOSTAT_OS, "Write error on file '" + un.name + "': " + std::strerror(un.write_errno));
}

void mark_dirty(int u) {
  Unit& un = units[u];
  if (!un.dirty) {
    un.dirty = true;
    dirty_units.push_back(u);
    ++dirty_epoch;
  }
}

void flush_one(int u) {
  Unit& un = units[u];
  if (un.fp && std::fflush(un.fp) != 0 && can_write_action(un)) note_write_failure(un, errno);
  if (un.dirty) {
    un.dirty = false;
    for (size_t i = 0; i < dirty_units.size(); ++i)
      if (dirty_units[i] == u) {
        dirty_units.erase(dirty_units.begin() + static_cast<long>(i));
        break;
      }
  }
}

// Before a read: other units writing the same file push their data out, so the reader
// sees it; reading the standard input first shows any prompt waiting on the standard output.
void flush_writers_for_read(int u) {
  Unit& un = units[u];
  const bool terminal = un.standard && u == Stdin_Unit;
  std::vector<int> todo;
  for (int w : dirty_units) {
    if (w == u) continue;
    const Unit& wu = units[w];
    bool same = false;
    if (un.standard && u == Stdin_Unit)
      same = wu.standard || wu.fp == stdout;
    else if (!un.canon.empty() && wu.canon == un.canon)
      same = true;
    if (same) todo.push_back(w);
  }
  for (int w : todo) flush_one(w);
  if (terminal) std::fflush(stdout);
  else un.writers_checked = dirty_epoch + 1;
}

// The stream put back where the records read end, the read-ahead emptied: before anything
// that positions the unit or asks where it stands.
void settle_read_ahead(Unit& un) {
  if (un.ahead_end > un.ahead_pos) std::fseek(un.fp, -long(un.ahead_end - un.ahead_pos), SEEK_CUR);
  un.ahead_pos = un.ahead_end = 0;
}

// C streams need a positioning call between output and input on the same stream.
void switch_to(Unit& un, Last_Op op) {
  if (un.last != op && un.last != Last_Op::None && !un.standard) std::fseek(un.fp, 0, SEEK_CUR);
  un.last = op;
}

bool can_read(const Unit& un) { return un.opt.action != File_Action::Write; }
bool can_write(const Unit& un) { return un.opt.action != File_Action::Read; }

// Whether the unit's ACTION allows a transfer in that direction (0), or the error.
int check_action(const Unit& un, bool write) {
  if (write ? !can_write(un) : !can_read(un))
    return fail(IOSTAT_BAD_ACTION, write ? "Cannot write to file opened for READ" : "Cannot read from file opened for WRITE");
  return 0;
}

// A transfer starts: before a read, what other units wrote to the same file is pushed out.
void start_transfer(int u, Unit& un, bool write) {
  if (!write && (un.writers_checked != dirty_epoch + 1 || (un.standard && u == Stdin_Unit))) flush_writers_for_read(u);
  switch_to(un, write ? Last_Op::Write : Last_Op::Read);
}

// The unit, checked for the direction and form of a record transfer, and made ready for it.
int check_transfer(int u, Unit*& out, bool formatted, bool write) {
  int ios;
  Unit* un = get_unit(u, ios);
  if (!un) return ios;
  if (int e = check_action(*un, write)) return e;
  if (formatted != (un->opt.form == File_Form::Formatted))
    return fail(IOSTAT_OPTION_CONFLICT, formatted ? "Format present for UNFORMATTED data transfer"
                                                  : "Missing format for FORMATTED data transfer");
  if (un->opt.access == File_Access::Stream && !formatted)
    return fail(IOSTAT_OPTION_CONFLICT, "Sequential record I/O on a stream unit");
  start_transfer(u, *un, write);
  out = un;
  return 0;
}

// The unit, checked for a stream transfer in that direction (the standard units take one
// whatever their access), and made ready for it.
int check_stream(int u, Unit*& out, bool write) {
  int ios;
  Unit* un = get_unit(u, ios);
  if (!un) return ios;
  if (un->opt.access != File_Access::Stream && !un->standard)
    return fail(IOSTAT_OPTION_CONFLICT, "Stream I/O on a unit not opened for STREAM access");
  if (int e = check_action(*un, write)) return e;
  start_transfer(u, *un, write);
  out = un;
  return 0;
}

int check_read(int u, Unit*& out, bool formatted) { return check_transfer(u, out, formatted, false); }
int check_write(int u, Unit*& out, bool formatted) { return check_transfer(u, out, formatted, true); }

// A sequential write makes its record the last of the file: whatever followed the write
// position (after a rewind, a backspace or reading part of an old file) is cut away.
int finish_sequential_write(int u, Unit& un) {
  if (un.standard || un.at_end) return 0;
  std::fflush(un.fp);
  long pos = std::ftell(un.fp);
  if (pos >= 0 && ::ftruncate(::fileno(un.fp), pos) != 0)
    return os_fail("truncate", un.name, errno);
  un.at_end = true;
  (void)u;
  return 0;
}

int write_bytes(int u, Unit& un, const void* p, size_t n) {
  if (n > 0 && std::fwrite(p, 1, n, un.fp) != n) {
    note_write_failure(un, errno);
    std::clearerr(un.fp);
    return write_failure(un);
  }
  if (un.standard) {
    // The standard error is unbuffered anyway; the standard output is flushed on reads of
    // the standard input and at the end of the run.
    if (u == Stdout_Unit) mark_dirty(u);
  } else {
    mark_dirty(u);
  }
  un.hit_eof = false;
  return 0;
}

// Ends a record begun by Write_Partial before the unit is repositioned or closed.
void end_partial(int u, Unit& un) {
  if (un.partial && can_write(un)) {
    switch_to(un, Last_Op::Write);
    write_bytes(u, un, "\n", 1);
  }
  un.partial = false;
}

// Flushes and closes the unit; IOSTAT_OS when something written to it did not reach the
// file.  A file deleted at its close leaves nothing incomplete behind.
int release(int u, bool delete_file) {
  Unit& un = units[u];
  if (!un.connected) return 0;
  end_partial(u, un);
  flush_one(u);
  if (!un.standard) {
    if (std::fclose(un.fp) != 0 && can_write_action(un)) note_write_failure(un, errno);
    if (delete_file && !un.scratch && !un.name.empty()) {
      ::unlink(un.name.c_str());
      Forget_Failed_Write(un.name);
    }
  }
  const int ios = un.write_errno != 0 && !delete_file ? write_failure(un) : 0;
  std::free(un.line_buf);
  std::free(un.ahead);
  un = Unit{};
  return ios;
}

void put_le32(std::uint8_t* b, std::uint32_t v) {
  b[0] = std::uint8_t(v);
  b[1] = std::uint8_t(v >> 8);
  b[2] = std::uint8_t(v >> 16);
  b[3] = std::uint8_t(v >> 24);
}

std::uint32_t get_le32(const std::uint8_t* b) {
  return std::uint32_t(b[0]) | (std::uint32_t(b[1]) << 8) | (std::uint32_t(b[2]) << 16) |
         (std::uint32_t(b[3]) << 24);
}

// An open that makes or changes an output: a file rewritten, created new or when missing, or
// written or appended to, whether it is also read or not (a background file of the run is
// opened to read and write and made when missing).  Only an existing file opened to be read
// and updated (the control file, which is rewritten by renaming a new file onto it) is an input
// and is reached as named.
bool writes_output(const Open_Options& opt) {
  if (opt.action == File_Action::Read) return false;
  return opt.status != File_Status::Old || opt.action == File_Action::Write;
}

// What an entry that is neither a regular file nor a folder is ("a FIFO", "a socket", "a
// device"), or "" for any other or no entry.  The entry itself, not what a link points at.
std::string special_kind(const std::string& name) {
  struct stat st;
  if (::lstat(name.c_str(), &st) != 0) return {};
  if (S_ISFIFO(st.st_mode)) return "a FIFO";
  if (S_ISSOCK(st.st_mode)) return "a socket";
  if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode)) return "a device";
  return {};
}

// The same for what a name reaches, links followed (an input is read through its links).
std::string kind_of(const struct stat& st) {
  if (S_ISFIFO(st.st_mode)) return "a FIFO";
  if (S_ISSOCK(st.st_mode)) return "a socket";
  if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode)) return "a device";
  return {};
}

int special_fail(const std::string& file, const std::string& kind) {
  return fail(IOSTAT_OS, "Cannot open file '" + file + "' for writing: it is " + (kind.empty() ? "" : kind + ", ") +
                             "not a regular file");
}

// Opens an output without ever writing through another name of a file: a symbolic link of
// the output's name (left in a job folder from elsewhere) would carry the writes to the file
// it points at, wherever that is, and a hard link would change the content of the other name.
// Such an entry is removed and the output is made as a new file that nothing else names
// (O_EXCL with O_NOFOLLOW: an entry that appears meanwhile is refused, not followed).  A
// plain file of one name is written in place, keeping its permissions; its truncation waits
// until the open has shown that it is such a file.
// The open never waits: an entry that is not a regular file (a FIFO would wait for a reader
// for ever, a device is not the run's to write) is refused with ENXIO, whatever appeared
// between the caller's look at the entry and the open.
int close_failing(int fd) {
  const int err = errno;
  ::close(fd);
  errno = err;
  return -1;
}

int blocking_again(int fd) {
  const int fl = ::fcntl(fd, F_GETFL);
  if (fl < 0 || ::fcntl(fd, F_SETFL, fl & ~O_NONBLOCK) != 0) return close_failing(fd);
  return fd;
}

int open_output(const std::string& name, int flags) {
  const bool truncate = (flags & O_TRUNC) != 0;
  flags = (flags & ~O_TRUNC) | O_NOFOLLOW | O_NONBLOCK;
  int fd = ::open(name.c_str(), flags, 0666);
  if (fd < 0 && errno != ELOOP) return -1;
  if (fd >= 0) {
    struct stat st;
    if (::fstat(fd, &st) != 0) return close_failing(fd);
    if (!S_ISREG(st.st_mode)) {
      errno = ENXIO;
      return close_failing(fd);
    }
    if (st.st_nlink <= 1) {
      if (truncate && ::ftruncate(fd, 0) != 0) return close_failing(fd);
      return blocking_again(fd);
    }
    ::close(fd);
  }
  if (::unlink(name.c_str()) != 0) return -1;
  fd = ::open(name.c_str(), flags | O_CREAT | O_EXCL, 0666);
  return fd < 0 ? -1 : blocking_again(fd);
}

// Opens an input, which is read through its links, only when it reaches a regular file: a
// FIFO would keep the run waiting for a writer for ever, and a device or a socket is no file
// of a run (an endless stream of /dev/zero would be read to the line bound).  The open itself
// never waits (O_NONBLOCK, taken off again once the entry is known to be a file).
int open_input(const std::string& name, int flags) {
  int fd = ::open(name.c_str(), flags | O_NONBLOCK, 0666);
  if (fd < 0) return -1;
  struct stat st;
  if (::fstat(fd, &st) != 0) return close_failing(fd);
  if (!S_ISREG(st.st_mode)) {
    errno = ENXIO;
    return close_failing(fd);
  }
  return blocking_again(fd);
}

int input_special_fail(const std::string& file) {
  struct stat st;
  const std::string kind = ::stat(file.c_str(), &st) == 0 ? kind_of(st) : std::string();
  return fail(IOSTAT_OS, "Cannot open file '" + file + "' for reading: it is " + (kind.empty() ? "" : kind + ", ") +
                             "not a regular file");
}

}  // namespace

// ---------------------------------------------------------------------------------------
// Open and close
// ---------------------------------------------------------------------------------------

int Open_Unit(int unit, std::string_view file, const Open_Options& opt) {
  ensure_ready();
  detail::Clear_Io_Error();
  if (unit < 0 || unit > Max_Unit) return unit_fail_range(unit);
  // Reconnecting a unit closes what it had first.
  release(unit, false);

  std::string name = trim_name(file);
  Unit un;
  un.opt = opt;
  int fd = -1;
  int acc = opt.action == File_Action::Read ? O_RDONLY
                                            : (opt.action == File_Action::Write ? O_WRONLY : O_RDWR);
  if (opt.status == File_Status::Scratch) {
    const char* dir = std::getenv("TMPDIR");
    std::string templ = std::string(dir && *dir ? dir : "/tmp") + "/hvscratchXXXXXX";
    std::vector<char> t(templ.begin(), templ.end());
    t.push_back('\0');
    fd = ::mkstemp(t.data());
    if (fd < 0) return os_fail("open", templ, errno);
    name = t.data();
    // Nothing may find a scratch file by its name, and it must not outlive the run.
    ::unlink(name.c_str());
    un.scratch = true;
    if (opt.action == File_Action::Read) un.opt.action = File_Action::ReadWrite;
  } else {
    if (name.empty()) return fail(IOSTAT_BAD_OPTION, "No file name given in OPEN");
    struct stat st;
    bool exists = ::stat(name.c_str(), &st) == 0;
    if (exists && S_ISDIR(st.st_mode)) return os_fail("open", name, EISDIR);
    int flags = acc;
    switch (opt.status) {
      case File_Status::Old: break;
      case File_Status::New: flags |= O_CREAT | O_EXCL; break;
      case File_Status::Replace: flags |= O_CREAT | O_TRUNC; break;
      case File_Status::Unknown: flags |= O_CREAT; break;
      case File_Status::Scratch: break;
    }
    if (opt.status == File_Status::Replace && opt.action == File_Action::Read)
      return fail(IOSTAT_BAD_OPTION, "Cannot replace file '" + name + "' opened for READ");
    const bool output = writes_output(opt);
    if (exists && output && Is_Protected_Input(name))
      return fail(IOSTAT_OS, "Cannot open file '" + name + "' for writing: it is an input of this run");
    if (output) {
      if (const std::string kind = special_kind(name); !kind.empty()) return special_fail(name, kind);
    }
    fd = output ? open_output(name, flags) : open_input(name, flags);
    if (fd < 0 && output && errno == ENXIO) return special_fail(name, special_kind(name));
    if (fd < 0 && !output && errno == ENXIO) return input_special_fail(name);
    if (fd < 0 && opt.action == File_Action::ReadWrite && (errno == EACCES || errno == EROFS) &&
        exists && opt.status != File_Status::Replace) {
      // A file we may only read (an installed table, a read-only medium) is still readable.
      fd = open_input(name, O_RDONLY);
      if (fd >= 0) un.opt.action = File_Action::Read;
      if (fd < 0 && errno == ENXIO) return input_special_fail(name);
    }
    if (fd < 0) return os_fail("open", name, errno);
  }
  const char* mode = un.opt.action == File_Action::Read ? "rb"
                     : un.opt.action == File_Action::Write ? "wb" : "r+b";
  FILE* fp = ::fdopen(fd, mode);
  if (!fp) {
    int err = errno;
    ::close(fd);
    return os_fail("open", name, err);
  }
  un.connected = true;
  un.fp = fp;
  un.name = name;
  un.canon = canonical(name);
  if (un.scratch) un.canon.clear();
  if (!un.scratch && un.opt.action != File_Action::Read &&
      (opt.status != File_Status::Old || opt.action == File_Action::Write))
    Note_Written(name);
  struct stat st;
  const bool known = ::fstat(fd, &st) == 0;
  long long size = known ? (long long)st.st_size : 0;
  if (opt.append) std::fseek(fp, 0, SEEK_END);
  un.at_end = opt.append || size == 0;
  // Only a regular file is read ahead: a block read from a FIFO would wait for a whole block.
  un.reads_ahead = un.opt.action == File_Action::Read && un.opt.form == File_Form::Formatted &&
                   un.opt.access == File_Access::Sequential && !un.scratch && known && S_ISREG(st.st_mode);
  units[unit] = un;
  return 0;
}

int Copy_To_Output(std::string_view from, std::string_view to) {
  ensure_ready();
  detail::Clear_Io_Error();
  const std::string source = trim_name(from), target = trim_name(to);
  // The source is read without waiting: a FIFO in its place would hold the run.
  const int in = ::open(source.c_str(), O_RDONLY | O_NONBLOCK);
  if (in < 0) return os_fail("open", source, errno);
  struct stat st;
  if (::fstat(in, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(in);
    return fail(IOSTAT_OS, "Cannot copy file '" + source + "': it is not a regular file");
  }
  // The copy is an output like any other: the same refusals and the same new entry.
  struct stat tt;
  int ios = 0;
  if (::stat(target.c_str(), &tt) == 0 && S_ISDIR(tt.st_mode))
    ios = os_fail("open", target, EISDIR);
  else if (Is_Protected_Input(target))
    ios = fail(IOSTAT_OS, "Cannot open file '" + target + "' for writing: it is an input of this run");
  else if (const std::string kind = special_kind(target); !kind.empty())
    ios = special_fail(target, kind);
  if (ios != 0) {
    ::close(in);
    return ios;
  }
  const int out = open_output(target, O_WRONLY | O_CREAT | O_TRUNC);
  if (out < 0) {
    const int err = errno;
    ::close(in);
    return err == ENXIO ? special_fail(target, special_kind(target)) : os_fail("open", target, err);
  }
  std::array<char, 65536> buffer;
  for (;;) {
    const ssize_t got = ::read(in, buffer.data(), buffer.size());
    if (got == 0) break;
    if (got < 0) {
      if (errno == EINTR) continue;
      ios = os_fail("read", source, errno);
      break;
    }
    for (ssize_t done = 0; done < got;) {
      const ssize_t put = ::write(out, buffer.data() + done, std::size_t(got - done));
      if (put < 0 && errno == EINTR) continue;
      if (put <= 0) {
        ios = os_fail("write", target, put < 0 ? errno : ENOSPC);
        break;
      }
      done += put;
    }
    if (ios != 0) break;
  }
  ::close(in);
  if (::close(out) != 0 && ios == 0) ios = os_fail("write", target, errno);
  return ios;
}

int Close_Unit(int unit, bool delete_file) {
  ensure_ready();
  detail::Clear_Io_Error();
  if (unit < 0 || unit > Max_Unit) return unit_fail_range(unit);
  Unit& un = units[unit];
  if (!un.connected) return 0;  // closing an unconnected unit is allowed and does nothing
  if (un.standard) {
    end_partial(unit, un);
    flush_one(unit);
    return un.write_errno != 0 ? write_failure(un) : 0;
  }
  return release(unit, delete_file);
}

void Close_All_Units() {
  ensure_ready();
  for (int u = 0; u <= Max_Unit; ++u) {
    if (units[u].connected && !units[u].standard) release(u, false);
  }
  make_standard(Stdin_Unit);
  std::fflush(stdout);
  make_standard(Stdout_Unit);
  make_standard(Stderr_Unit);
  dirty_units.clear();
}

void Flush_Units_Left_Open() {
  ensure_ready();
  for (int u = 0; u <= Max_Unit; ++u) {
    Unit& un = units[u];
    if (!un.connected || un.standard || un.fp == nullptr) continue;
    if (std::fflush(un.fp) != 0 && can_write_action(un)) note_write_failure(un, errno);
  }
  std::fflush(stdout);
  std::fflush(stderr);
}

void Flush_All_Units() {
  ensure_ready();
  std::vector<int> todo = dirty_units;
  for (int u : todo) flush_one(u);
  std::fflush(stdout);
  std::fflush(stderr);
}

// ---------------------------------------------------------------------------------------
// Inquiry
// ---------------------------------------------------------------------------------------

bool Unit_Connected(int unit) {
  ensure_ready();
  if (unit < 0 || unit > Max_Unit) return false;
  if (unit == Stdin_Unit || unit == Stdout_Unit || unit == Stderr_Unit) return true;
  return units[unit].connected;
}

std::string Unit_File_Name(int unit) {
  ensure_ready();
  if (unit < 0 || unit > Max_Unit || !units[unit].connected) return "";
  const Unit& un = units[unit];
  return un.canon.empty() ? un.name : un.canon;
}

int Unit_Of_File(std::string_view file) {
  ensure_ready();
  std::string c = canonical(trim_name(file));
  if (c.empty()) return -1;
  for (int u = 0; u <= Max_Unit; ++u)
    if (units[u].connected && !units[u].standard && units[u].canon == c) return u;
  return -1;
}

bool File_Exists(std::string_view file) {
  std::string n = trim_name(file);
  struct stat st;
  return !n.empty() && ::stat(n.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

bool Directory_Exists(std::string_view dir) {
  std::string n = trim_name(dir);
  struct stat st;
  return !n.empty() && ::stat(n.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string Special_File_Kind(std::string_view file) { return special_kind(trim_name(file)); }

std::string Input_File_Kind(std::string_view file) {
  struct stat st;
  return ::stat(trim_name(file).c_str(), &st) == 0 ? kind_of(st) : std::string();
}

int Get_Free_Unit_Number() {
  ensure_ready();
  for (int u = Min_Unit; u <= Max_Unit; ++u)
    if (!Unit_Connected(u)) return u;
  return -1;
}

// ---------------------------------------------------------------------------------------
// Formatted records
// ---------------------------------------------------------------------------------------

namespace {
// Room for `need` characters in the unit's line buffer, which grows with the longest record
// read (doubling, up to the limit, a carriage return, the line end and a 0) rather than
// taking the whole limit at once: a limit of megabytes would otherwise be allocated and given
// back whole for every file, which costs the other threads of the process a flush of their
// address translations when it is unmapped.
bool line_room(Unit& un, size_t need) {
  if (un.line_cap >= need) return true;
  const size_t most = un.record_limit + 3;
  const size_t cap = std::min(most, std::max({need, 2 * un.line_cap, size_t(4096)}));
  char* grown = static_cast<char*>(std::realloc(un.line_buf, cap));
  if (!grown) {
    errno = ENOMEM;
    return false;
  }
  un.line_buf = grown;
  un.line_cap = cap;
  return true;
}

// getline that stops after record_limit + 1 characters: the record and its count, -1 at the end
// of the file or on an error (as getline), -2 when the record is longer than the limit.
ssize_t bounded_getline(Unit& un) {
  const size_t limit = un.record_limit;
  // The record is taken in pieces of up to Piece characters by fgets, which finds the line end
  // in the stream's buffer at once, instead of one character at a time.  A piece is filled
  // with a mark that is neither a 0 nor a line end beforehand, so that a line end found in it
  // is the one read, and at the end of the file the last 0 in it is the one fgets put after
  // what it read: characters 0 of the file itself stay part of the record.
  constexpr size_t Piece = 256;
  std::FILE* const fp = un.fp;
  size_t len = 0;
  while (len <= limit) {  // limit + 1 characters at most, as the pieces go
    const size_t k = std::min(Piece, limit + 1 - len);
    if (!line_room(un, len + k + 2)) return -1;
    char* const buf = un.line_buf;
    std::memset(buf + len, 'x', k + 1);
    if (!std::fgets(buf + len, int(k + 1), fp)) {  // nothing more: the end of the file, or an error
      if (len == 0) return -1;
      buf[len] = '\0';
      return ssize_t(len);
    }
    if (const void* end = std::memchr(buf + len, '\n', k)) {
      len = size_t(static_cast<const char*>(end) - buf) + 1;
      return ssize_t(len);
    }
    if (std::feof(fp) || std::ferror(fp)) {  // the last record, with no line end
      size_t end = len + k;
      while (buf[end] != '\0') --end;
      return ssize_t(end);
    }
    len += k;
  }
  // limit + 1 characters and no line end: the last may be a carriage return before it, which
  // is not part of the record.
  if (!line_room(un, limit + 3)) return -1;
  char* const buf = un.line_buf;
  if (buf[limit] != '\r') return -2;
  const int c = getc_unlocked(fp);
  if (c != EOF) buf[len++] = char(c);
  buf[len] = '\0';
  return c == EOF || c == '\n' ? ssize_t(len) : -2;
}

// The next record of a unit read ahead, as bounded_getline takes it: 0 with the record (its
// line end and a carriage return before it cut) in `record`, -1 at the end of the file or on
// an error, -2 for a record longer than the limit (without the carriage return before its
// line end or the end of the file).  A refused record is passed over up to the character
// that passed the limit, and a character after a carriage return there, as bounded_getline
// leaves them.  The blocks come by fread, which on a regular file gives a whole block but
// at the end; the room grows with the longest record, to the limit and a block at most.
int read_ahead_line(Unit& un, std::string_view& record) {
  constexpr size_t Block = 65536;
  const size_t limit = un.record_limit;
  size_t scanned = 0;  // characters after ahead_pos known to hold no line end
  for (;;) {
    const size_t have = un.ahead_end - un.ahead_pos;
    const char* const from = un.ahead + un.ahead_pos;
    // A line end past limit + 1 characters (limit and a carriage return) ends a long record.
    const size_t look = limit > 0 ? std::min(have, limit + 2) : have;
    const void* end = look > scanned ? std::memchr(from + scanned, '\n', look - scanned) : nullptr;
    size_t length = 0;
    bool line_end = false;
    if (end) {
      length = size_t(static_cast<const char*>(end) - from);
      line_end = true;
    } else if (limit > 0 && have >= limit + 2) {
      length = have;
    } else {
      scanned = look;
      if (un.ahead_pos > 0) {
        std::memmove(un.ahead, from, have);
        un.ahead_pos = 0;
        un.ahead_end = have;
      }
      if (un.ahead_cap < have + Block) {
        const size_t cap = std::max(have + Block, 2 * un.ahead_cap);
        char* grown = static_cast<char*>(std::realloc(un.ahead, cap));
        if (!grown) {
          errno = ENOMEM;
          return -1;
        }
        un.ahead = grown;
        un.ahead_cap = cap;
      }
      const size_t got = std::fread(un.ahead + have, 1, un.ahead_cap - have, un.fp);
      un.ahead_end += got;
      if (got > 0) continue;
      if (have == 0 || std::ferror(un.fp)) return -1;
      length = have;  // the last record, with no line end
    }
    const char* const text = un.ahead + un.ahead_pos;
    const size_t kept = length > 0 && text[length - 1] == '\r' ? length - 1 : length;
    if (limit > 0 && kept > limit) {
      size_t passed = limit + 1;
      if (text[limit] == '\r' && have > passed) ++passed;
      un.ahead_pos += passed;
      return -2;
    }
    record = std::string_view(text, line_end ? kept : length);
    un.ahead_pos += line_end ? length + 1 : length;
    return 0;
  }
}
}  // namespace

int Set_Record_Limit(int unit, std::size_t chars) {
  int ios;
  Unit* un = get_unit(unit, ios);
  if (!un) return ios;
  un->record_limit = chars;
  return 0;
}

int Read_Line_View(int unit, std::string_view& line) {
  detail::Clear_Io_Error();
  Unit* un = nullptr;
  if (unit >= 0 && unit <= Max_Unit && units[unit].reads_ahead) {
    // A file connected only to be read, formatted and sequential: none of the checks of a
    // transfer can fail.
    un = &units[unit];
    if (un->writers_checked != dirty_epoch + 1) flush_writers_for_read(unit);
    switch_to(*un, Last_Op::Read);
  } else if (int ios = check_read(unit, un, true)) {
    return ios;
  }
  if (un->partial) un->partial = false;
  errno = 0;
  if (un->reads_ahead) {
    std::string_view record;
    const int got = read_ahead_line(*un, record);
    if (got == 0) {
      line = record;
      un->hit_eof = false;
      un->at_end = false;
      ++un->records_read;
      return 0;
    }
    if (got == -2) {
      if (un->long_record == 0) un->long_record = un->records_read + 1;
      return fail(IOSTAT_LONG_RECORD, "Record longer than " + std::to_string(un->record_limit) +
                                          " characters on file '" + un->name + "'");
    }
  }
  ssize_t n = un->reads_ahead ? -1
              : un->record_limit > 0 ? bounded_getline(*un)
                                     : ::getline(&un->line_buf, &un->line_cap, un->fp);
  if (n == -2 && un->long_record == 0) un->long_record = un->records_read + 1;
  if (n == -2) return fail(IOSTAT_LONG_RECORD, "Record longer than " + std::to_string(un->record_limit) +
                                                   " characters on file '" + un->name + "'");
  if (n < 0) {
    if (std::ferror(un->fp)) {
      int err = errno;
      std::clearerr(un->fp);
      return fail(IOSTAT_OS, "Read error on file '" + un->name + "': " + std::strerror(err));
    }
    std::clearerr(un->fp);  // a terminal or a growing file may give more later
    un->hit_eof = true;
    un->at_end = true;
    line = {};
    return fail(IOSTAT_END, "End of file");
  }
  size_t len = static_cast<size_t>(n);
  if (len > 0 && un->line_buf[len - 1] == '\n') {
    --len;
    if (len > 0 && un->line_buf[len - 1] == '\r') --len;
  }
  line = std::string_view(un->line_buf, len);
  un->hit_eof = false;
  un->at_end = false;
  ++un->records_read;
  return 0;
}

bool Records_Ahead(int unit, std::size_t want, std::string_view& text, bool& file_end) {
  text = {};
  file_end = false;
  if (unit < 0 || unit > Max_Unit || !units[unit].reads_ahead) return false;
  Unit& un = units[unit];
  if (un.writers_checked != dirty_epoch + 1) flush_writers_for_read(unit);
  switch_to(un, Last_Op::Read);
  un.partial = false;
  constexpr size_t Block = 65536;
  while (un.ahead_end - un.ahead_pos < want) {
    const size_t have = un.ahead_end - un.ahead_pos;
    if (un.ahead_pos > 0) {
      std::memmove(un.ahead, un.ahead + un.ahead_pos, have);
      un.ahead_pos = 0;
      un.ahead_end = have;
    }
    if (un.ahead_cap < want + Block) {
      const size_t cap = std::max(want + Block, 2 * un.ahead_cap);
      char* grown = static_cast<char*>(std::realloc(un.ahead, cap));
      if (!grown) return false;
      un.ahead = grown;
      un.ahead_cap = cap;
    }
    const size_t got = std::fread(un.ahead + have, 1, un.ahead_cap - have, un.fp);
    un.ahead_end += got;
    if (got == 0) {
      if (std::ferror(un.fp)) {
        std::clearerr(un.fp);
        return false;
      }
      file_end = true;
      break;
    }
  }
  text = std::string_view(un.ahead + un.ahead_pos, un.ahead_end - un.ahead_pos);
  return true;
}

void Pass_Records(int unit, std::size_t chars, long records) {
  if (unit < 0 || unit > Max_Unit || !units[unit].reads_ahead || records <= 0) return;
  Unit& un = units[unit];
  un.ahead_pos += std::min(chars, un.ahead_end - un.ahead_pos);
  un.records_read += records;
  un.hit_eof = false;
  un.at_end = false;
}

int Read_Line(int unit, std::string& line) {
  std::string_view record;
  const int ios = Read_Line_View(unit, record);
  if (ios == 0) line.assign(record);
  else if (ios == IOSTAT_END) line.clear();
  return ios;
}

long Long_Record_Number(int unit) {
  ensure_ready();
  if (unit < 0 || unit > Max_Unit || !units[unit].connected) return 0;
  return units[unit].long_record;
}

int Write_Line(int unit, std::string_view text) {
  detail::Clear_Io_Error();
  Unit* un = nullptr;
  if (int ios = check_write(unit, un, true)) return ios;
  if (int ios = write_bytes(unit, *un, text.data(), text.size())) return ios;
  if (int ios = write_bytes(unit, *un, "\n", 1)) return ios;
  un->partial = false;
  return finish_sequential_write(unit, *un);
}

int Write_Partial(int unit, std::string_view text) {
  detail::Clear_Io_Error();
  Unit* un = nullptr;
  if (int ios = check_write(unit, un, true)) return ios;
  if (int ios = write_bytes(unit, *un, text.data(), text.size())) return ios;
  un->partial = true;
  if (un->standard) std::fflush(un->fp);  // a prompt is seen before the answer is typed
  return finish_sequential_write(unit, *un);
}

int Flush_Unit(int unit) {
  detail::Clear_Io_Error();
  int ios;
  Unit* un = get_unit(unit, ios);
  if (!un) return ios;
  flush_one(unit);
  return un->write_errno != 0 ? write_failure(*un) : 0;
}

int Sync_Unit(int unit) {
  if (int ios = Flush_Unit(unit)) return ios;
  Unit& un = units[unit];
  if (un.standard || !can_write_action(un)) return 0;
  if (::fsync(::fileno(un.fp)) != 0) {
    note_write_failure(un, errno);
    return write_failure(un);
  }
  return 0;
}

void Protect_Input(std::string_view file) {
  const std::string c = canonical(trim_name(file));
  if (!c.empty() && !Is_Protected_Input(c)) protected_inputs.push_back(c);
}

bool Is_Protected_Input(std::string_view file) {
  const std::string c = canonical(trim_name(file));
  return !c.empty() && std::find(protected_inputs.begin(), protected_inputs.end(), c) != protected_inputs.end();
}

void Clear_Protected_Inputs() { protected_inputs.clear(); }

void Note_Written(std::string_view file) {
  const std::string name = trim_name(file);
  const std::string c = canonical(name);
  if (c.empty()) return;
  for (const auto& entry : written_files)
    if (entry.second == c) return;
  written_files.emplace_back(name, c);
}

std::vector<std::string> Files_Written() {
  std::vector<std::string> names;
  for (const auto& entry : written_files) names.push_back(entry.first);
  return names;
}

void Clear_Files_Written() { written_files.clear(); }

std::vector<std::string> Failed_Writes() {
  std::vector<std::string> lines;
  for (const auto& [file, reason] : failed_writes) lines.push_back(file + ": " + reason);
  return lines;
}

void Forget_Failed_Write(std::string_view file) {
  std::erase_if(failed_writes, [&](const auto& f) { return f.first == file; });
}

void Note_Unwritten(std::string_view file, std::string_view reason) {
  unwritten_files.emplace_back(trim_name(file), std::string(reason));
}

std::vector<std::string> Unwritten_Files() {
  std::vector<std::string> lines;
  for (const auto& [file, reason] : unwritten_files) lines.push_back(file + ": " + reason);
  return lines;
}

int Rewind_Unit(int unit) {
  detail::Clear_Io_Error();
  int ios;
  Unit* un = get_unit(unit, ios);
  if (!un) return ios;
  if (un->standard) return 0;
  end_partial(unit, *un);
  settle_read_ahead(*un);
  std::fflush(un->fp);
  std::rewind(un->fp);
  un->records_read = 0;
  un->last = Last_Op::None;
  un->hit_eof = false;
  struct stat st;
  un->at_end = ::fstat(::fileno(un->fp), &st) == 0 && st.st_size == 0;
  return 0;
}

int Backspace_Unit(int unit) {
  detail::Clear_Io_Error();
  int ios;
  Unit* un = get_unit(unit, ios);
  if (!un) return ios;
  if (un->standard) return fail(IOSTAT_BAD_OPTION, "Cannot BACKSPACE a standard stream");
  if (un->opt.access == File_Access::Stream)
    return fail(IOSTAT_OPTION_CONFLICT, "Cannot BACKSPACE a file opened for STREAM access");
  end_partial(unit, *un);
  settle_read_ahead(*un);
  std::fflush(un->fp);
  un->last = Last_Op::None;
  if (un->hit_eof) {
    // Backspacing over the end of the file leaves the position before it, at the end.
    un->hit_eof = false;
    return 0;
  }
  long pos = std::ftell(un->fp);
  if (pos <= 0) return 0;  // at the first record: nothing to do
  if (un->opt.form == File_Form::Unformatted) {
    std::uint8_t m[4];
    if (pos < 8 || std::fseek(un->fp, pos - 4, SEEK_SET) != 0 || std::fread(m, 1, 4, un->fp) != 4)
      return fail(IOSTAT_CORRUPT, "Unformatted file structure has been corrupted");
    long len = static_cast<long>(get_le32(m) & 0x7fffffffu);
    long start = pos - 8 - len;
    std::uint8_t h[4];
    if (start < 0 || std::fseek(un->fp, start, SEEK_SET) != 0 || std::fread(h, 1, 4, un->fp) != 4 ||
        (get_le32(h) & 0x7fffffffu) != static_cast<std::uint32_t>(len)) {
      std::fseek(un->fp, pos, SEEK_SET);
      return fail(IOSTAT_CORRUPT, "Unformatted file structure has been corrupted");
    }
    std::fseek(un->fp, start, SEEK_SET);
  } else {
    // The record before the position ends with the newline just before it (a final
    // record may lack one); it starts after the newline before that.
    long p = pos - 1;
    std::fseek(un->fp, p, SEEK_SET);
    int c = std::fgetc(un->fp);
    long scan = c == '\n' ? p - 1 : p;
    long start = 0;
    char buf[4096];
    while (scan >= 0) {
      long from = scan + 1 >= long(sizeof buf) ? scan + 1 - long(sizeof buf) : 0;
      size_t cnt = static_cast<size_t>(scan + 1 - from);
      std::fseek(un->fp, from, SEEK_SET);
      if (std::fread(buf, 1, cnt, un->fp) != cnt) break;
      long k = static_cast<long>(cnt) - 1;
      while (k >= 0 && buf[k] != '\n') --k;
      if (k >= 0) {
        start = from + k + 1;
        break;
      }
      scan = from - 1;
    }
    std::fseek(un->fp, start, SEEK_SET);
  }
  un->at_end = false;
  if (un->records_read > 0) --un->records_read;
  return 0;
}

int End_File_Unit(int unit) {
  detail::Clear_Io_Error();
  int ios;
  Unit* un = get_unit(unit, ios);
  if (!un) return ios;
  if (un->standard) return 0;
  if (!can_write(*un)) return fail(IOSTAT_BAD_ACTION, "Cannot ENDFILE a file opened for READ");
  end_partial(unit, *un);
  settle_read_ahead(*un);
  std::fflush(un->fp);
  long pos = std::ftell(un->fp);
  if (pos >= 0 && ::ftruncate(::fileno(un->fp), pos) != 0) return os_fail("truncate", un->name, errno);
  un->last = Last_Op::None;
  un->at_end = true;
  return 0;
}

// ---------------------------------------------------------------------------------------
// Unformatted sequential records
// ---------------------------------------------------------------------------------------

int Write_Record_Bytes(int unit, std::span<const std::uint8_t> bytes) {
  detail::Clear_Io_Error();
  Unit* un = nullptr;
  if (int ios = check_write(unit, un, false)) return ios;
  if (bytes.size() > 0x7fffffffu - 8) return fail(IOSTAT_BAD_OPTION, "Record too long");
  std::uint8_t m[4];
  put_le32(m, static_cast<std::uint32_t>(bytes.size()));
  if (int ios = write_bytes(unit, *un, m, 4)) return ios;
  if (int ios = write_bytes(unit, *un, bytes.data(), bytes.size())) return ios;
  if (int ios = write_bytes(unit, *un, m, 4)) return ios;
  return finish_sequential_write(unit, *un);
}

int Read_Record_Bytes(int unit, std::vector<std::uint8_t>& bytes) {
  detail::Clear_Io_Error();
  Unit* un = nullptr;
  if (int ios = check_read(unit, un, false)) return ios;
  bytes.clear();
  long start = std::ftell(un->fp);
  auto corrupt = [&]() {
    std::clearerr(un->fp);
    if (start >= 0) std::fseek(un->fp, start, SEEK_SET);
    un->last = Last_Op::None;
    return fail(IOSTAT_CORRUPT, "Unformatted file structure has been corrupted");
  };
  bool first = true;
  for (;;) {
    std::uint8_t m[4];
    size_t got = std::fread(m, 1, 4, un->fp);
    if (got == 0 && first) {
      std::clearerr(un->fp);
      un->hit_eof = true;
      un->at_end = true;
      return fail(IOSTAT_END, "End of file");
    }
    if (got != 4) return corrupt();
    first = false;
    // A negative marker announces that the record continues in a further subrecord.
    std::int32_t head = static_cast<std::int32_t>(get_le32(m));
    bool more = head < 0;
    std::uint32_t len = more ? static_cast<std::uint32_t>(-(long long)head) : std::uint32_t(head);
    size_t old = bytes.size();
    bytes.resize(old + len);
    if (len > 0 && std::fread(bytes.data() + old, 1, len, un->fp) != len) return corrupt();
    std::uint8_t t[4];
    if (std::fread(t, 1, 4, un->fp) != 4) return corrupt();
    std::int32_t tail = static_cast<std::int32_t>(get_le32(t));
    if ((tail < 0 ? -(long long)tail : tail) != (long long)len) return corrupt();
    if (!more) break;
  }
  un->hit_eof = false;
  un->at_end = false;
  return 0;
}

// ---------------------------------------------------------------------------------------
// Stream access
// ---------------------------------------------------------------------------------------

int Stream_Write(int unit, std::span<const std::uint8_t> bytes) {
  detail::Clear_Io_Error();
  Unit* un = nullptr;
  if (int ios = check_stream(unit, un, true)) return ios;
  return write_bytes(unit, *un, bytes.data(), bytes.size());
}

int Stream_Read(int unit, std::span<std::uint8_t> bytes) {
  detail::Clear_Io_Error();
  Unit* un = nullptr;
  if (int ios = check_stream(unit, un, false)) return ios;
  size_t got = bytes.empty() ? 0 : std::fread(bytes.data(), 1, bytes.size(), un->fp);
  if (got < bytes.size()) {
    bool err = std::ferror(un->fp);
    int e = errno;
    std::clearerr(un->fp);
    std::fill(bytes.begin() + static_cast<long>(got), bytes.end(), std::uint8_t(0));
    if (err) return fail(IOSTAT_OS, "Read error on file '" + un->name + "': " + std::strerror(e));
    return fail(IOSTAT_END, "End of file");
  }
  return 0;
}

long long Stream_Size(int unit) {
  ensure_ready();
  if (unit < 0 || unit > Max_Unit || !units[unit].connected || !units[unit].fp) return -1;
  Unit& un = units[unit];
  std::fflush(un.fp);
  struct stat st;
  if (::fstat(::fileno(un.fp), &st) != 0 || !S_ISREG(st.st_mode)) return -1;
  return static_cast<long long>(st.st_size);
}

// ---------------------------------------------------------------------------------------
// Byte builders
// ---------------------------------------------------------------------------------------

Byte_Writer& Byte_Writer::put(std::int32_t v) {
  std::uint8_t b[4];
  put_le32(b, static_cast<std::uint32_t>(v));
  bytes.insert(bytes.end(), b, b + 4);
  return *this;
}

Byte_Writer& Byte_Writer::put(float v) {
  std::uint32_t u;
  std::memcpy(&u, &v, 4);
  return put(static_cast<std::int32_t>(u));
}

Byte_Writer& Byte_Writer::put(double v) {
  std::uint64_t u;
  std::memcpy(&u, &v, 8);
  for (int i = 0; i < 8; ++i) bytes.push_back(std::uint8_t(u >> (8 * i)));
  return *this;
}

Byte_Writer& Byte_Writer::put(bool v) { return put(std::int32_t(v ? -1 : 0)); }

Byte_Writer& Byte_Writer::put_text(std::string_view s, int len) {
  for (int i = 0; i < len; ++i)
    bytes.push_back(static_cast<std::uint8_t>(static_cast<size_t>(i) < s.size() ? s[i] : ' '));
  return *this;
}

namespace {
// Whether n more bytes are there; when not, the reader is marked failed and left at the end.
bool take(Byte_Reader& r, std::size_t n) {
  if (r.pos > r.bytes.size() || r.remaining() < n) {
    r.failed = true;
    r.pos = r.bytes.size();
    return false;
  }
  return true;
}
}  // namespace

std::int32_t Byte_Reader::get_int() {
  if (!take(*this, 4)) return 0;
  std::int32_t v = static_cast<std::int32_t>(get_le32(bytes.data() + pos));
  pos += 4;
  return v;
}

float Byte_Reader::get_float() {
  std::uint32_t u = static_cast<std::uint32_t>(get_int());
  float v;
  std::memcpy(&v, &u, 4);
  return v;
}

double Byte_Reader::get_double() {
  if (!take(*this, 8)) return 0.0;
  std::uint64_t u = 0;
  for (int i = 7; i >= 0; --i) u = (u << 8) | bytes[pos + static_cast<size_t>(i)];
  pos += 8;
  double v;
  std::memcpy(&v, &u, 8);
  return v;
}

bool Byte_Reader::get_bool() { return get_int() != 0; }

std::string Byte_Reader::get_text(int len) {
  if (len < 0 || !take(*this, static_cast<size_t>(len))) {
    failed = true;
    return "";
  }
  std::string s(reinterpret_cast<const char*>(bytes.data() + pos), static_cast<size_t>(len));
  pos += static_cast<size_t>(len);
  return s;
}

}  // namespace platform
