// Logical units: numbered connections (1 to 499) to files, as the system's routines address
// them.  Unit 5 is the standard input and unit 6 the standard output, connected from the
// start; unit 0 is the standard error.  Every call returns an iostat (platform/format.h):
// 0 on success, IOSTAT_END at end of file, a positive number on error.  Nothing here throws
// or stops the program.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

constexpr int Min_Unit = 1;
constexpr int Max_Unit = 499;
constexpr int Stdin_Unit = 5;
constexpr int Stdout_Unit = 6;
constexpr int Stderr_Unit = 0;

enum class File_Status { Old, New, Replace, Unknown, Scratch };
enum class File_Action { Read, Write, ReadWrite };
enum class File_Form { Formatted, Unformatted };
enum class File_Access { Sequential, Stream };

struct Open_Options {
  File_Status status = File_Status::Unknown;
  File_Action action = File_Action::ReadWrite;
  File_Form form = File_Form::Formatted;
  File_Access access = File_Access::Sequential;
  bool append = false;  // position at the end of an existing file
};

// Connects the unit to the file.  A unit already connected is closed first.  Old needs an
// existing file, New a missing one; Replace empties or creates it; Scratch ignores the name
// and deletes the file when it is closed.  An output (any open that may write, except an
// existing file opened Old to be read and updated) never writes through a symbolic link or
// into a file that has another name: such an entry is removed and a new file made in its
// place.  An output whose entry is not a regular file (a FIFO, a socket, a device) is refused
// at once, without waiting for a reader (Special_File_Kind names it).
int Open_Unit(int unit, std::string_view file, const Open_Options& opt = {});
int Close_Unit(int unit, bool delete_file = false);
// A copy of the regular file `from` made as an output `to` is opened: never through a link or
// into a file of another name, never onto a FIFO, a device, a folder or an input of the run.
// Returns the iostat (0, or IOSTAT_OS with the reason in Iostat_Message).
int Copy_To_Output(std::string_view from, std::string_view to);
void Close_All_Units();  // flushes and closes every unit (at the end of a run)
void Flush_All_Units();  // pushes every unit's buffered output to its file (before running a program)
// Pushes every unit's buffered output to its file and leaves the units open, for a process that
// ends at once while other threads may still write to them (closing a unit under a writer
// would pull its file from under the write); the end of the process closes the files.
void Flush_Units_Left_Open();

// Inquiry.
bool Unit_Connected(int unit);
std::string Unit_File_Name(int unit);        // "" when not connected
int Unit_Of_File(std::string_view file);     // the unit that has the file open, or -1
bool File_Exists(std::string_view file);     // a regular file (or anything but a directory)
bool Directory_Exists(std::string_view dir);
// "a FIFO", "a socket" or "a device" for an entry of that kind (not followed if a link), else "".
std::string Special_File_Kind(std::string_view file);
// The same for what the name reaches, links followed, as an input is read: "" for a regular
// file, a folder or no entry.  An open that only reads (or reads and updates an existing file)
// refuses every entry that is not a regular file at once, FIFOs without waiting for a writer.
std::string Input_File_Kind(std::string_view file);
int Get_Free_Unit_Number();                  // first unit 1..499 not connected, or -1

// Formatted sequential records.
int Read_Line(int unit, std::string& line);        // next record, without its line end
// The same record without a copy: `line` looks into the unit's own buffer and stays valid
// until the next operation on the unit (a read, a write, a positioning or its close).  At
// the end of the file it is empty; on an error it is left as it was.
int Read_Line_View(int unit, std::string_view& line);
// The text that follows the position of a unit read ahead (a regular file opened only to be
// read, formatted and sequential), as it stands in the unit's own buffer: at least `want`
// characters of it when the file still holds them, records with their line ends as the file
// gives them.  `file_end` tells whether the text runs to the end of the file, whose last
// record may then lack its line end.  The text stays valid until the next operation on the
// unit.  False, with the text empty, for any other unit or on a read error.  A reader that
// takes many records at once parses them from here and passes over them with Pass_Records.
bool Records_Ahead(int unit, std::size_t want, std::string_view& text, bool& file_end);
// Passes over the first `chars` characters of the text Records_Ahead gave, `records` whole
// records of it, as that many reads of them would.
void Pass_Records(int unit, std::size_t chars, long records);
// The longest record a read of the unit takes (0: no limit), until the unit is closed.  A
// longer record fails with IOSTAT_LONG_RECORD after at most `chars` + 1 characters were
// read, so that a file that is an endless stream without line ends cannot fill the memory.
int Set_Record_Limit(int unit, std::size_t chars);
// The number (from 1, counting the records read since the open or the last rewind) of the
// first record of the unit found longer than its limit, or 0: a reader that met the failure
// deep in its own routines names the line by it.
long Long_Record_Number(int unit);
int Write_Line(int unit, std::string_view text);   // one record
int Write_Partial(int unit, std::string_view text);  // text without ending the record (prompts)
// Flush_Unit, Sync_Unit and Close_Unit return IOSTAT_OS when anything written to the unit
// since it was opened failed to reach its file (a full disk, a quota, a file-size limit): a
// failed write is never forgotten until the unit is closed.  Sync_Unit also waits until the
// file's data are on the disk, so that a file renamed into place afterwards cannot come out
// empty after a crash of the machine.
int Flush_Unit(int unit);
int Sync_Unit(int unit);
// The files of the run that could not be written whole, each as "name: reason", in the order
// the failures happened.  The stop reports them.  A file deleted at its close, or removed by
// the writer that handled the failure itself, is forgotten.
std::vector<std::string> Failed_Writes();
void Forget_Failed_Write(std::string_view file);
// The outputs of the run that a writer meant to write but could not open (a name that is an
// input of the run, a folder that cannot be written), each as "name: reason", in order.  The
// stop names them too, and the run has then not succeeded.
void Note_Unwritten(std::string_view file, std::string_view reason);
std::vector<std::string> Unwritten_Files();

// The inputs of the current run.  An output open of one of them (rewriting, appending or
// reading and writing it) fails with IOSTAT_OS, whatever unit or name it goes by: an output
// never changes an input of the same run.  Reading, and opening Old to read and update (the
// control file), stay allowed.  A name that is not an existing file is not recorded.
void Protect_Input(std::string_view file);
bool Is_Protected_Input(std::string_view file);
void Clear_Protected_Inputs();
// The files the run opened to write (not to read, nor scratch files), each once, by the name
// it was given ("../data/nacl.cif" as written, not resolved), in the order of their first
// open; Note_Written adds one that was written another way (a file renamed into place).  The
// listing tells the user where each output went.
void Note_Written(std::string_view file);
std::vector<std::string> Files_Written();
void Clear_Files_Written();
int Rewind_Unit(int unit);
int Backspace_Unit(int unit);
int End_File_Unit(int unit);                       // truncates the file at the current position

// Unformatted sequential records: each record is framed by 4-byte little-endian length
// markers before and after.
int Write_Record_Bytes(int unit, std::span<const std::uint8_t> bytes);
int Read_Record_Bytes(int unit, std::vector<std::uint8_t>& bytes);

// Builds and takes apart the bytes of an unformatted record or stream: little-endian
// int32, float32, float64, 4-byte logicals (0 false, -1 true) and blank-padded fixed texts.
struct Byte_Writer {
  std::vector<std::uint8_t> bytes;
  Byte_Writer& put(std::int32_t v);
  Byte_Writer& put(float v);
  Byte_Writer& put(double v);
  Byte_Writer& put(bool v);
  Byte_Writer& put_text(std::string_view s, int len);  // cut or padded with blanks to len
};

struct Byte_Reader {
  std::span<const std::uint8_t> bytes;
  std::size_t pos = 0;
  bool failed = false;  // set when a get runs past the end; the value is then 0 / ""
  std::int32_t get_int();
  float get_float();
  double get_double();
  bool get_bool();
  std::string get_text(int len);
  std::size_t remaining() const { return bytes.size() - pos; }
};

// Unformatted stream access: raw bytes at the current position.
int Stream_Write(int unit, std::span<const std::uint8_t> bytes);
int Stream_Read(int unit, std::span<std::uint8_t> bytes);  // IOSTAT_END when short
long long Stream_Size(int unit);                            // bytes in the file, -1 if unknown

}  // namespace platform
