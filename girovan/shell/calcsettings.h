// The desktop program's calculation settings, kept in the user hive of the platform registry
// (platform/registry) as the library keeps its own:
//
//   Software\Farrowdale\girovan\Calculation
//     "MaxMemory"   text: the most memory one Go or Scan calculation may use, in bytes with an
//                   optional K, M or G (binary multiples): "2G", "512M", "1.5 GB". Without it
//                   a run may use the memory the system has available.
//     "Threads"     number (or text of digits): the threads of the lattice sums, 1 to
//                   kMaxCalcThreads; 0 or none: every CPU the process may run on. The results
//                   do not depend on it. There is no dialog for it: it is set in the hive alone.
//
// The program only reads the key; a person sets the value in the hive file (~/.config/kerbos/
// user.reg, or the file KERBOS_USER_REGISTRY or KERBOS_REGISTRY_DIR names).
#ifndef GIROVAN_SHELL_CALCSETTINGS_H
#define GIROVAN_SHELL_CALCSETTINGS_H

#include <cstdint>

namespace girovan {

inline constexpr const char* kCalculationSettingsKey = "Software\\Farrowdale\\girovan\\Calculation";
inline constexpr const char* kMaxMemoryValue = "MaxMemory";
inline constexpr const char* kThreadsValue = "Threads";

// The memory limit for RunControl::MemoryLimit: 0 (the memory available) when the value is
// missing or the hive cannot be read. A value that is not a size, or not text, gives a notice
// that names the value, its key and what it should be ("The setting MaxMemory = "lots" under
// HKEY_CURRENT_USER\...\Calculation is not a size in bytes ...") and counts as missing.
std::uint64_t ReadMemoryLimitSetting();

// The thread count for RunControl::Threads: 0 (every CPU) when the value is missing, 0 or the hive
// cannot be read. A value that is no count from 0 to kMaxCalcThreads gives a notice that names
// the value, its key and what it should be ("The setting Threads = 5000 under
// HKEY_CURRENT_USER\...\Calculation is not a thread count ...") and counts as missing.
unsigned ReadThreadsSetting();

}  // namespace girovan

#endif
