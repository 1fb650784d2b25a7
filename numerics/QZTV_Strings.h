// String utilities and free-format readers of the crystallographic library: case folding,
// blanks, substrings and file names, the data-line reader FindFMT, number and word readers,
// number and fraction texts, setting texts and stored file lines.
#pragma once

#include <array>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace QZTV_Strings {

// ---------------------------------------------------------------------------------------
// Error state of the module (flag and a message of at most 150 characters).
// ---------------------------------------------------------------------------------------
inline constexpr int Error_Message_Length = 150;
extern bool Strings_Error_Flag;
extern std::string Strings_Error_Message;

void Init_Err_Strings();
// Sets the flag and stores the message cut to 150 characters.
void Set_Strings_Error(std::string_view message);

// ---------------------------------------------------------------------------------------
// Text case, blanks, substrings and file names.  Only the blank (code 32) counts as a
// blank; a tab is an ordinary character.  Positions count from 1.
// ---------------------------------------------------------------------------------------

// Length of the text without its trailing blanks.
int Len_Trim(std::string_view text);
// The text without its trailing blanks.
std::string_view Trim(std::string_view text);
// Leading and trailing blanks both removed.
std::string_view Strip(std::string_view text);
// A text held in a fixed-length field: its first `length` characters, trailing blanks dropped.
std::string_view Field(std::string_view text, std::size_t length);
// A text stored in a fixed-length field: cut or blank-padded to `length` characters.
std::string Padded(std::string_view text, std::size_t length);

// ASCII letters only; every other byte is left alone.  The result has the argument's length.
std::string Upper_Case(std::string_view text);
std::string Lower_Case(std::string_view text);
void Upper_Case_In_Place(std::string& text);
void Lower_Case_In_Place(std::string& text);

// The non-blank characters in order, padded with blanks to the argument's trimmed length.
std::string Remove_Blanks(std::string_view text);

// True when the counts agree and every text of list1 (1..count1) occurs in list2
// (1..count2); texts are compared without their trailing blanks.  One-way test.
bool Same_Text_Sets(std::span<const std::string> list1, int count1,
                    std::span<const std::string> list2, int count2);

// Non-overlapping occurrences of sub (without its trailing blanks); 0 for an all-blank sub.
int Count_Substring(std::string_view text, std::string_view sub);
// The text before the last occurrence of sub, padded to the text's trimmed length; the whole
// trimmed text when sub does not occur.
std::string Before_Last_Substring(std::string_view text, std::string_view sub);
// The text after the first character of the last occurrence of sep; the whole text when sep
// does not occur; blank for an all-blank sep.
std::string After_Last_Separator(std::string_view text, std::string_view sep);
// The path before its last directory separator ("/" or "\"); the whole path when there is
// none.
std::string Directory_Part(std::string_view path);
// The extension of the last path component, from its last dot (with the dot unless keep_dot
// is false); blank when that component has no dot.
std::string Extension_Part(std::string_view path, bool keep_dot = true);

// Positions of ch outside double-quoted parts.  At most pos.size() positions are stored; n is
// the number stored.
void Char_Positions(std::string_view text, char ch, std::span<int> pos, int& n);
// Positions of every (overlapping) occurrence of sub without its trailing blanks; at most
// pos.size() are stored and n is the number stored.
void Substring_Positions(std::string_view text, std::string_view sub, std::span<int> pos, int& n);

// Replaces every occurrence of old_text by new_text in place.  The text keeps at least its
// length on entry (padded with blanks) and grows when the replacements need the room.
// message is blank, or a warning when a piece between occurrences was too long.
void Replace_Substring(std::string& text, std::string_view old_text, std::string_view new_text,
                       std::string& message);

// The first logical unit 1..499 that is not connected, or -1.
void Get_Free_Unit(int& unit);
int Get_Free_Unit();

// ---------------------------------------------------------------------------------------
// Free-format data line reader.  FindFMT reads the next data line (skipping blank lines and
// lines that begin with "!" or "#"), checks its fields against a field-type descriptor (I
// integer, F real, 1-9 and A-E texts of width 1 to 14) and builds the edit list that reads
// them.  The outcome is kept in the module state below.
// ---------------------------------------------------------------------------------------
struct FindFMT_Report_Type {
  int count = 0;                          // report lines in use, 0 to 5
  std::array<std::string, 5> lines{};     // at most 132 characters each
};

inline constexpr int FindFMT_Report_Line_Length = 132;
inline constexpr int FindFMT_Format_Length = 512;  // room of the edit list
extern int FindFMT_Status;       // 0 ok, -1 end of file, -(100+n) read error n, 1..12 decode error
extern int FindFMT_Line_Number;  // number of the line returned by the last call
extern FindFMT_Report_Type FindFMT_Report;
// Messages by status + 2 (entry 0 for every status of -2 and below).
extern const std::array<std::string_view, 15> FindFMT_Messages;

// unit >= 1: reads the next data line into line (left-adjusted); unit <= 0: decodes line as
// given.  format receives the edit list, e.g. "(i2,f5.0,tr1,a3)".  Every record read is
// echoed to echo_unit when it is 1 or more.
void FindFMT(int unit, std::string& line, std::string_view descriptor, std::string& format, int echo_unit = 0);
void FindFMT_Reset(int start = 0);
void Add_To_Line_Number(int n);

// The steps of FindFMT.
void FindFMT_Next_Descriptor(int& code, std::string_view descriptor, int& index, int length);
void FindFMT_Scan_Text_Field(int& code, std::string_view line, int nl, int& position, int& skip);
void FindFMT_Scan_Number_Field(int kind, std::string& line, int nl, int& position, int& count);
void FindFMT_Add_Item(int code, int count, int& format_position, std::string& format);
void Report_FindFMT_Error(std::string_view line, int position);

// ---------------------------------------------------------------------------------------
// Number and word readers.  The readers that fill caller arrays store at most as many
// values as the arrays hold; count is the number stored.
// ---------------------------------------------------------------------------------------
// Every blank-separated number of the text, as reals and as integers (the integer is the
// integer part of the mantissa).  Clears the error state on entry.
void GETNUM(std::string_view text, std::span<float> reals, std::span<int> ints, int& count);
// Numbers with an optional standard deviation in parentheses, 1.234(5); text after "!" or
// "#" is a comment.  Clears the error state on entry.
void Get_Numbers_Sigma(std::string_view text, std::span<float> values, std::span<float> sigmas, int& count);
// Cuts the first blank-delimited word off line, which is left-adjusted; the optional outputs
// are the rest's length, the word and its length.
void Cut_First_Word(std::string& line, int* rest_length = nullptr, std::string* word = nullptr,
                    int* word_length = nullptr);
void Cut_First_Word(std::string& line, std::string& word);
// Words of the text in order, a double-quoted part kept whole.  More words than room sets
// the error state and leaves count = room + 1.  Clears the error state on entry.
void Get_Words(std::string_view text, std::span<std::string> words, int& count);
// Character columns described by a numeric edit list such as (3F10.4,2I5,5X).
void NumCol_from_NumFmt(std::string_view edit_list, int& columns);

// ---------------------------------------------------------------------------------------
// Number and fraction texts.  Results carry no trailing blanks.
// ---------------------------------------------------------------------------------------
// x in a field of width 3..40 at the start of a 40-character text (fixed point, or the
// exponent form when the integer digits do not fit; NaN and INF for such values).
std::string Real_To_Text(float x, int width);
// value(sigma) with the least number of decimals i for which sigma * 10^i >= 2, cut to the
// caller's length; a blank precedes values that are not negative.
void Value_Sigma_Text(float value, float sigma, std::string& text, int length = 40);
std::string Value_Sigma_Text(float value, float sigma, int length = 40);
// An integer, a fraction n/d (n up to 24, d 2..24) or a four-decimal number: +3, -2/3, +0.1830.
void Real_To_Fraction_Text(float x, std::string& text);
std::string Real_To_Fraction_Text(float x);
// As Real_To_Fraction_Text with numerators and denominators up to 9: +5/4, +0.100.
void Real_To_Fraction_Text_9(float x, std::string& text);
std::string Real_To_Fraction_Text_9(float x);
// (1/2,-1/4,1)
void Vector_To_Fraction_Text(const std::array<float, 3>& v, std::string& text);
std::string Vector_To_Fraction_Text(const std::array<float, 3>& v);
void Vector_To_Fraction_Text_9(const std::array<float, 3>& v, std::string& text);
std::string Vector_To_Fraction_Text_9(const std::array<float, 3>& v);

// ---------------------------------------------------------------------------------------
// Setting and component texts: a+b,-a+b,c;1/2,0,0.  Matrices are indexed [row][column];
// letters are three characters in the order of the columns ("abc", "xyz").
// ---------------------------------------------------------------------------------------
using Matrix3 = std::array<std::array<float, 3>, 3>;
// An integer, a decimal or a fraction n/d; blank or "+" give 1, "-" gives -1.
void Fraction_From_Text(std::string_view text, float& value);
// The coefficients of the three letters in one component such as -x+2y+1/2 (constants are
// ignored).
void Row_From_Component_Text(std::string_view text, std::array<float, 3>& coef, std::string_view letters);
void Matrix_From_Triplet_Text(std::string_view text, Matrix3& matrix, std::string_view letters);
// letters_and_separator: three letters and the separator between the matrix and the origin parts.
void Setting_Text_To_Matrix(std::string_view text, Matrix3& matrix, std::array<float, 3>& origin,
                            std::string_view letters_and_separator = "abc;");
void Matrix_To_Setting_Text(const Matrix3& matrix, std::string& text, std::string_view letters);

// ---------------------------------------------------------------------------------------
// Stored file lines and keyword readers.  Line arrays are indexed from 1 by first and last.
// ---------------------------------------------------------------------------------------
// The longest line the stored-file readers take: no text file of the system's formats holds
// longer ones, and a file that is an endless stream without line ends must not fill the memory.
inline constexpr std::size_t Longest_File_Line = 65536;
// Number of lines of the file (0 when it does not exist).  A line longer than
// Longest_File_Line ends the count before it and sets the error state, naming its number.
void Count_File_Lines(std::string_view file, int& count);
// Number of lines before the first line that begins with the keyword (case ignored).
void Count_File_Lines(std::string_view file, int& count, std::string_view keyword);
// The first n lines of the file into lines(1..n), never more than the array holds (nor a line
// longer than Longest_File_Line, nor any after it).
void Get_File_Lines(std::string_view file, int n, std::span<std::string> lines);
// The text after the keyword on the first line of lines(first..last) that holds it, lines
// beginning with "!" or with the comment character (when not '\0') passed over; first
// moves to that line.
void Get_Keyword_Text(std::span<const std::string> lines, int& first, int last, std::string_view keyword,
                      std::string& text, char comment = '\0');
void Get_Keyword_Word_Numbers(std::span<const std::string> lines, int& first, int last, std::string_view keyword,
                              std::string& text, char comment = '\0');
void Get_Keyword_Word_Numbers(std::span<const std::string> lines, int& first, int last, std::string_view keyword,
                              std::string& text, std::span<float> reals, std::span<int> ints, int& count,
                              char comment = '\0');
void Get_Keyword_Numbers(std::span<const std::string> lines, int& first, int last, std::string_view keyword,
                         std::span<float> reals, std::span<int> ints, int& count, char comment = '\0',
                         std::string* text = nullptr);
void Get_Keyword_Numbers_Sigma(std::span<const std::string> lines, int& first, int last, std::string_view keyword,
                               std::span<float> values, std::span<float> sigmas, int& count, char comment = '\0');

}  // namespace QZTV_Strings
