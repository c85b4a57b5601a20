// The element type an atom label stands for, read as CIF import reads the labels of a file:
// leading digits, at most `maxLetters` letters, then for each '+' or '-' later in the label the
// digits met since the previous sign and the sign ("Fe1" -> "Fe", "O2" -> "O", "O2-" -> "O2-",
// "Na1+" -> "Na1+", "Cl12" -> "Cl"). Only the first 19 characters take part.
#ifndef GIROVAN_DESCRIPTION_ATOMTYPE_H
#define GIROVAN_DESCRIPTION_ATOMTYPE_H

#include <string>
#include <string_view>
#include <vector>

namespace girovan {

std::string TypeFromLabel(std::string_view label, int maxLetters = 2);

// What to offer the component for a typed atom, in order: the text itself (an element symbol
// or type), then the type of the label read with two letters and with one ("Co1" may be cobalt
// or, read as "C" + "o1", nothing the component knows). Duplicates and empty texts are left out.
std::vector<std::string> AtomTypeCandidates(std::string_view typed);

}  // namespace girovan

#endif
