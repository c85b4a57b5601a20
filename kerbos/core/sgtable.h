// The table of the 530 space-group settings and the symbol lookup.
//
// Rows are 0-based and ordered by space-group number. Each row ties a Hall symbol (stored with
// a leading blank unless it begins with '-') to its number, its setting code ("" for the
// standard setting) and its Hermann-Mauguin labels (parts joined by '_', alternatives by " = ").
//
// The labels of the settings of groups 39, 41, 64, 67 and 68 use the e-glide symbols of current
// International Tables (Aem2, Aea2, Cmce, Cmme, Ccce and their axis permutations). Their classic
// spellings (Abm2, Aba2, Cmca, Cmma, Ccca, ...) are kept beside the table as one alias per row
// (SettingsClassicSymbol) and FindSettingEntry accepts them as well: "Cmca" and "Cmce" both find
// row 303, "Bmab" and "Bmeb" row 308, "Ccca:2" and "Ccce:2" row 322. Where one e-glide symbol
// names several settings ("Cmme" for abc and ba-c) the first row wins; the classic symbol tells
// them apart ("Cmmb" finds ba-c).
#ifndef KERBOS_CORE_SGTABLE_H
#define KERBOS_CORE_SGTABLE_H

#include "kerbos/core/sgtypes.h"

constexpr int nTabSgName = 530;

// The whole table, nTabSgName rows.
KERBOS_API const T_TabSgName* SettingsTable();
// Row i (0-based), or null outside 0..529.
KERBOS_API const T_TabSgName* SettingsRow(int i);
// Index of a row pointer into the table, or -1.
KERBOS_API int SettingsRowIndex(const T_TabSgName* row);

// Schoenflies symbol of space group 1..230 ("C2h^5" for 14), or null.
KERBOS_API const char* SchoenfliesSymbol(int number);

// Classic Hermann-Mauguin symbol of row i in the labels' format ("C_m_c_a" for the row labelled
// "C_m_c_e"), or null for a row whose label needs none.
KERBOS_API const char* SettingsClassicSymbol(int i);

// Finds the row for a Hermann-Mauguin symbol with an optional setting code (':b', ':c1', ':2',
// ':R', ':cab', ...), a space-group number or a Schoenflies symbol. Convention 'A'; ' ', 'I' and
// '1' are accepted and read the same way, any other letter finds nothing. Returns null when
// nothing matches; sets no message except "Internal Error: Corrupt TabSgName" when a candidate
// row's own setting code does not parse.
KERBOS_API const T_TabSgName* FindSettingEntry(const char* text, char convention);

namespace kerbos {

// A setting code taken apart. Each choice is a character or ' ': OriginChoice '1'/'2',
// CellChoice '1'/'2'/'3', Basis 'H'/'R'. OriginLetter is set when S or Z gave the origin choice.
// AxisCode is the canonical axis code ("", "b", "-c", "ba-c", "abc", ...).
struct SettingCode {
    char OriginChoice = ' ';
    char CellChoice = ' ';
    char Basis = ' ';
    bool OriginLetter = false;
    char AxisCode[5] = {};
};

// Parses a setting code without white space ("", "b1", "-a3", "1cab", "ba-c", "H", "cab2").
// Returns false when the text is not a setting code.
bool ParseSettingCode(const char* code, SettingCode& result);

// FindSettingEntry over any table of nRows rows in the shipped table's order. Classic aliases
// apply only to rows of the shipped table.
const T_TabSgName* FindSettingEntryIn(const T_TabSgName* rows, int nRows, const char* text, char convention);

}  // namespace kerbos

#endif
