// Symbolic names of the refined parameters, as the listings show them: X_Fe1_ph1 (atom slot),
// Kx_1_ph1 (propagation vector), Pop_MagD_1_ph1 (domain population), Cell_A_ph1_pat1 (phase
// slot of a pattern), Bck_0_pat1 (global slot of a pattern); and the way back, from a name
// to the slot it stands for.
//
// Every name routine fills a field of the given length: blanked first, the name from its
// first character.  A name too long for its field keeps what leaves room for the marker
// " ..?", which then ends the field.
#pragma once

#include <string>
#include <vector>

namespace Parameter_Names {

// Names NAMPAR(n) for every n = 1..N that some slot carries, after the first slot that
// carries it (atoms, vectors and domains phase by phase, then the phase and global slots
// pattern by pattern).  The numbers are the decoded ones while Codes_Decoded, else those
// the codewords carry.
void Build_Parameter_Names(int N);

// slot 1..64 of the atom with running number `atom`, of phase `phase`.
void Atom_Parameter_Names(int atom, int slot, int phase, std::string& name, int length);
// component 1..3 of propagation vector k of the phase.
void Kvector_Parameter_Names(int phase, int k, int component, std::string& name, int length);
// population 1 (the domain) or 2 (its chirality partner) of a domain of the phase's set.
void Domain_Parameter_Names(int phase, int population, int domain, std::string& name, int length);
// Phase slot 1..1800 of a phase in a pattern; global slot 1..300 of a pattern.
void Phase_Parameter_Names(int phase, int slot, int pattern, std::string& name, int length);
void Pattern_Parameter_Names(int slot, int pattern, std::string& name, int length);

// Edit list "(a,iK,a,iL)" for a text, a number, a text and a number: K the digits of first
// (1..3, from 100 up 3), L 1 for second <= 9, else 2.  For first <= 0 the format is left.
void Name_Number_Format(int first, int second, std::string& format);

// Rebuilt by every call of Phase_Parameter_Names: "_ph" + phase + "_pat" + pattern.
extern std::string Phase_Name_Suffix;

// ---------------------------------------------------------------------------------------
// Counting and parsing
// ---------------------------------------------------------------------------------------
inline constexpr int Listed_Name_Length = 30;
extern std::vector<std::string> Parameter_Name_List;  // 30-character entries
extern std::vector<int> Pattern_Name_Count;           // per pattern 1..NPATT (entry 0 unused)
extern int Name_List_Allocation_Status;

// Lists the names of the job's slots (pattern slots, atom slots, propagation vectors, phase
// slots) into Parameter_Name_List; count receives how many were written.
void Count_Parameter_Names(int& count);

struct Parsed_Name_Type {
  int Name_Kind = 0;  // 1 pattern, 2 atom, 3 phase of a pattern, 4 propagation vector; 0 none
  int Name_Slot = 0;
  int Name_Atom = 0;  // running atom number
  int Name_Kvector = 0;
  int Name_Phase = 0;
  int Name_Pattern = 0;
};

// Recovers what a name stands for.  status: 0; 1 when the name is not recognised (all
// fields 0); or the failure of the last number read.
void Parse_Parameter_Name(const std::string& name, Parsed_Name_Type& parsed, int& status);

}  // namespace Parameter_Names
