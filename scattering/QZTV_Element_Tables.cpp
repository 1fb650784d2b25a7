// Element and scattering tables: loaders, releases and look-ups over the constant rows of
// QZTV_Element_Tables_Data.cpp.
#include "scattering/QZTV_Element_Tables.h"

#include "numerics/QZTV_Strings.h"

#include <algorithm>

namespace QZTV_Element_Tables {

// Copies constant rows into shared, growable tables and answers look-ups by symbol, atomic number
// or wavelength. Loading fills a table in the order of its rows, and releasing empties it again.
// The look-ups of element properties normalise the symbol to a two-character key and load the
// element table themselves when it is empty. The row finders load nothing, so they give 0 until
// the matching loader has run. Interpolation of anomalous dispersion reads the constant curves
// directly and needs no table loaded.
std::vector<Element_Data_Type> Element_Table;
std::vector<Xray_Scatt_Coeff_Type> Xray_Form;
std::vector<Mag_Form_Coeff_Type> Magnetic_j0;
std::vector<Mag_Form_Coeff_Type> Magnetic_j2;
std::vector<Mag_Form_Coeff_Type> Magnetic_j4;
std::vector<Mag_Form_Coeff_Type> Magnetic_j6;
std::vector<Anomalous_Disp_Type> Anomalous_Table;

namespace {

using QZTV_Strings::Field;
using QZTV_Strings::Padded;

// First row, counted from 1, whose key field equals the key cut to the field's width.
template <class Record>
int Find_Row(const std::vector<Record>& table, std::string Record::*key_field, std::string_view key,
             std::size_t width) {
    // Both sides go through Field at the same width, so key and stored symbol are compared in one
    // form. With duplicate symbols the earliest row wins.
    const std::string_view wanted = Field(key, width);
    for (std::size_t i = 0; i < table.size(); ++i)
        if (Field(table[i].*key_field, width) == wanted) return static_cast<int>(i) + 1;
    // Rows count from 1, which leaves 0 free to mean "not found"; an empty table ends here too.
    return 0;
}

// Storage only when the table is absent, then every row written again.
template <class Record, class Values, std::size_t N, class Copy>
void Fill(std::vector<Record>& table, const std::array<Values, N>& rows, Copy copy) {
    // A table already present keeps its storage, so pointers to its records stay valid over a
    // second load, while changed values return to the constants. A table that is not empty must
    // hold at least N rows, because the loop below writes that many.
    if (table.empty()) table.resize(N);
    for (std::size_t i = 0; i < N; ++i) copy(rows[i], table[i]);
}

template <class Record>
void Release(std::vector<Record>& table) {
    // Swapping with an empty temporary gives the memory back, which clear() need not do. Pointers
    // into the table are invalid afterwards, and the next Fill sees it as absent.
    std::vector<Record>().swap(table);
}

// Key rule A: the two characters of the symbol in upper case.
std::string Key_Rule_A(std::string_view symbol) { return QZTV_Strings::Upper_Case(Padded(symbol, 2)); }

// Key rule B: rule A, then a second character that is not a letter becomes a blank, so that the
// digits and signs of labels and ions ("O2", "Fe3+", "D1") fall away.
std::string Key_Rule_B(std::string_view symbol) {
    std::string key = Key_Rule_A(symbol);
    // "O2" becomes "O " here, while "Fe3+" was already cut to "FE" and passes unchanged. The test
    // covers capitals only because rule A has raised the case.
    if (key[1] < 'A' || key[1] > 'Z') key[1] = ' ';
    return key;
}

// The row of a key in the element table, which is loaded first when absent.
const Element_Data_Type* Element_Of_Key(const std::string& key) {
    if (Element_Table.empty()) Load_Element_Table();
    const int row = Element_Row(key);
    // The row counts from 1 and the vector from 0, hence the subtraction. The pointer refers into
    // Element_Table and must not be kept past Free_Element_Table.
    return row > 0 ? &Element_Table[row - 1] : nullptr;
}

float Element_Field(const std::string& key, float Element_Data_Type::*field, float absent) {
    const Element_Data_Type* e = Element_Of_Key(key);
    // The value for an unknown element is chosen by the caller, so a result equal to it does not
    // show whether the element was found.
    return e ? e->*field : absent;
}

void Copy_Magnetic(const Data::Magnetic_Values& v, Mag_Form_Coeff_Type& rec) {
    rec.Symb = v.symb;
    rec.Coeff = v.coeff;
}

}  // namespace

// ---------------------------------------------------------------- element table

void Load_Element_Table() {
    Fill(Element_Table, Data::Element_Rows, [](const Data::Element_Values& v, Element_Data_Type& rec) {
        rec.Symbol = v.symbol;
        rec.Name = v.name;
        rec.Z = v.z;
        rec.Atomic_Weight = v.weight;
        rec.Covalent_Radius = v.covalent;
        rec.Vdw_Radius = v.vdw;
        rec.Atomic_Volume = v.volume;
        rec.Oxidation_States = v.states;
        rec.Ionic_Radii = v.radii;
        rec.Fermi_Length = v.fermi;
        rec.Incoherent_Xs = v.incoherent;
        rec.Absorption_Xs = v.absorption;
    });
}

void Free_Element_Table() { Release(Element_Table); }

int Element_Row(std::string_view key) { return Find_Row(Element_Table, &Element_Data_Type::Symbol, key, 2); }

float Element_Atomic_Weight(std::string_view symbol) {
    // Rule A keeps a digit in second place: "O2" is looked up as "O2", not as "O ". The functions
    // using rule B accept such labels.
    return Element_Field(Key_Rule_A(symbol), &Element_Data_Type::Atomic_Weight, 0.0f);
}

float Element_Atomic_Volume(std::string_view symbol) {
    return Element_Field(Key_Rule_A(symbol), &Element_Data_Type::Atomic_Volume, 0.0f);
}

float Element_Covalent_Radius(std::string_view symbol) {
    // An unknown element gets 1.4 rather than 0, so a caller cannot detect a missing symbol by
    // testing for zero.
    return Element_Field(Key_Rule_B(symbol), &Element_Data_Type::Covalent_Radius, 1.4f);
}

float Element_Fermi_Length(std::string_view symbol) {
    return Element_Field(Key_Rule_B(symbol), &Element_Data_Type::Fermi_Length, 0.0f);
}

float Element_Incoherent_Xs(std::string_view symbol) {
    return Element_Field(Key_Rule_B(symbol), &Element_Data_Type::Incoherent_Xs, 0.0f);
}

float Element_Absorption_Xs(std::string_view symbol) {
    return Element_Field(Key_Rule_B(symbol), &Element_Data_Type::Absorption_Xs, 0.0f);
}

float Element_Ionic_Radius(std::string_view symbol, int state) {
    const Element_Data_Type* e = Element_Of_Key(Key_Rule_B(symbol));
    if (!e) return 0.0f;
    // Oxidation_States and Ionic_Radii are parallel: slot k of one belongs to slot k of the other.
    // The first slot holding the state is used, and a state not listed gives 0, just as an unknown
    // element does.
    for (std::size_t k = 0; k < e->Oxidation_States.size(); ++k)
        if (e->Oxidation_States[k] == state) return e->Ionic_Radii[k];
    return 0.0f;
}

void Element_Symbol_From_Label(std::string_view label, std::string& symbol) {
    const std::size_t first = label.find_first_not_of(' ');
    std::string chem = Padded(first == std::string_view::npos ? std::string_view() : label.substr(first), 2);
    // Only digits, signs and the point are blanked, a narrower rule than Key_Rule_B, which blanks
    // whatever is not a letter. "O1" gives "O " and "  fe2" gives "Fe".
    if (std::string_view("1234567890+-.").find(chem[1]) != std::string_view::npos) chem[1] = ' ';
    chem = QZTV_Strings::Upper_Case(chem);
    chem[1] = QZTV_Strings::Lower_Case(chem.substr(1))[0];
    // The length of symbol on entry sets the width of the result: a four-character string receives
    // "Fe  ", an empty one receives two characters.
    symbol = Padded(chem, symbol.empty() ? 2 : symbol.size());
}

void Element_Symbol_From_Label(std::string_view label, std::string& symbol, int& z) {
    Element_Symbol_From_Label(label, symbol);
    // A symbol cut to one character is looked up as that character and a blank.
    const Element_Data_Type* e = Element_Of_Key(QZTV_Strings::Upper_Case(Padded(symbol, 2)));
    // For an unknown symbol z keeps the value it had on entry, so the caller should set it
    // beforehand to recognise that case.
    if (e) z = e->Z;
}

// ---------------------------------------------------------------- X-ray form factors

void Load_Xray_Form_Table() {
    Fill(Xray_Form, Data::Xray_Rows, [](const Data::Xray_Values& v, Xray_Scatt_Coeff_Type& rec) {
        rec.Symb = v.symb;
        rec.Z = v.z;
        rec.a = v.a;
        rec.b = v.b;
        rec.c = v.c;
    });
}

void Free_Xray_Form_Table() { Release(Xray_Form); }

// X-ray keys are compared over four characters, not two, and without either key rule, so the
// caller supplies the key in the table's own spelling.
int Xray_Form_Row(std::string_view key) { return Find_Row(Xray_Form, &Xray_Scatt_Coeff_Type::Symb, key, 4); }

// ---------------------------------------------------------------- magnetic form factors

void Load_Magnetic_Form_Tables() {
    // The four orders are loaded and released together, so testing one of them for presence
    // answers for all as long as only these two functions change them.
    Fill(Magnetic_j0, Data::Magnetic_j0_Rows, Copy_Magnetic);
    Fill(Magnetic_j2, Data::Magnetic_j2_Rows, Copy_Magnetic);
    Fill(Magnetic_j4, Data::Magnetic_j4_Rows, Copy_Magnetic);
    Fill(Magnetic_j6, Data::Magnetic_j6_Rows, Copy_Magnetic);
}

void Free_Magnetic_Form_Tables() {
    Release(Magnetic_j0);
    Release(Magnetic_j2);
    Release(Magnetic_j4);
    Release(Magnetic_j6);
}

int Magnetic_j0_Row(std::string_view key) { return Find_Row(Magnetic_j0, &Mag_Form_Coeff_Type::Symb, key, 4); }

// ---------------------------------------------------------------- anomalous dispersion

void Load_Anomalous_Table() {
    Fill(Anomalous_Table, Data::Anomalous_Rows, [](const Data::Anomalous_Values& v, Anomalous_Disp_Type& rec) {
        rec.Symbol = v.symbol;
        rec.Fp = v.fp;
        rec.Fpp = v.fpp;
    });
}

void Free_Anomalous_Table() { Release(Anomalous_Table); }

bool Anomalous_At_Wavelength(int z, float lambda, float& fp, float& fpp) {
    // Written as a negated range test so that a NaN wavelength is refused too. On each false
    // return fp and fpp are left untouched.
    if (!(lambda >= Anomalous_Curve_First && lambda <= Anomalous_Curve_Last)) return false;
    const auto row = std::find_if(Data::Anomalous_Curves.begin(), Data::Anomalous_Curves.end(),
                                  [z](const Data::Anomalous_Curve_Values& c) { return c.z == z; });
    if (row == Data::Anomalous_Curves.end()) return false;
    // All curves share one array of points; the row gives the start and length of this element's
    // stretch. The search below needs the stretch sorted by ascending wavelength.
    const auto first = Data::Anomalous_Curve_Points.begin() + row->first, last = first + row->count;
    // The first point beyond lambda; at a point itself its own values (below an edge, the
    // low-energy side's).
    auto b = std::upper_bound(first, last, lambda,
                              [](float x, const Data::Anomalous_Curve_Point& q) { return x < q.lambda; });
    // At the curve's last point nothing lies beyond lambda, so the last interval is used and t
    // comes out as 1. Stepping back to a needs at least two points, the first of them not beyond
    // lambda.
    if (b == last) b = last - 1;
    const auto a = b - 1;
    // Linear interpolation: lambda 1.5 between points at 1.4 and 1.6 gives t = 0.5, so fp values
    // of -2 and -1 there yield -1.5. Where two points share a wavelength, a is the later of them
    // and t is 0.
    const double t = (double(lambda) - double(a->lambda)) / (double(b->lambda) - double(a->lambda));
    fp = float(double(a->fp) + t * (double(b->fp) - double(a->fp)));
    fpp = float(double(a->fpp) + t * (double(b->fpp) - double(a->fpp)));
    return true;
}

int Anomalous_Column_Of_Wavelength(float lambda) {
    // The margin lets a wavelength slightly above lambda still match: for 1.54 the first column
    // below 1.64 is taken. The choice therefore depends on the order of Anomalous_Wavelengths.
    const float t = lambda + 0.1f;
    for (std::size_t k = 0; k < Anomalous_Wavelengths.size(); ++k)
        if (Anomalous_Wavelengths[k] < t) return static_cast<int>(k) + 1;
    // When no wavelength lies below the limit the last column is returned, so the result gives no
    // sign that nothing matched.
    return static_cast<int>(Anomalous_Wavelengths.size());
}

}  // namespace QZTV_Element_Tables
