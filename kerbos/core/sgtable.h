// The table of the 530 space-group settings and the symbol lookup.
//
// Rows are 0-based and ordered by space-group number. Each row ties a Hall symbol (stored with
// a leading blank unless it begins with '-') to its number, its setting code ("" for the
// standard setting) and its Hermann-Mauguin labels (parts joined by '_', alternatives by " = ").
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

// Finds the row for a Hermann-Mauguin symbol with an optional setting code (':b', ':c1', ':2',
// ':R', ':cab', ...), a space-group number or a Schoenflies symbol. Convention 'A' (also ' ',
// 'I' or '1'). Returns null when nothing matches; sets no message except for a corrupt row.
KERBOS_API const T_TabSgName* FindSettingEntry(const char* text, char convention);

#endif
