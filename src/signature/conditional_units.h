// Conditional placeholders: %?name% stands for the same value as %name%, and when that
// value is empty the smallest unit of the signature that holds it is removed whole, so
// a template line such as "Mobile: %?mobile%" vanishes for a user without a mobile
// number instead of leaving "Mobile:" behind.
#pragma once

#include <functional>
#include <string>

#include "signature/signature_format.h"

class LineBuffer;

namespace signature {

// Whether the value of the placeholder named `name` is empty.
using EmptyValueTest = std::function<bool(const std::string& name)>;

// Removes from the lines held by `buffer` (a signature file of `format`, read whole, so
// that a unit may span many lines) the unit around each conditional placeholder whose
// value is empty, and writes the conditional placeholders of the units kept as plain
// ones. The buffer keeps the encoding it loaded the file in; one without "%?" is left
// untouched. The unit is:
// - plain text: the line;
// - rich text: the paragraph, from after the \par before it (or the start of the body,
//   after the header groups such as the font and colour tables, which always stay) up
//   to and including the \par that ends it; braces the paragraph leaves open or closes
//   stay, so the groups around it stay balanced;
// - web page: the innermost enclosing p, li, div or tr element (a table cell is never a
//   unit: its row is), tags matched without regard to letter case, or the line when no
//   such element encloses it; and the row of a table cell (td, th) that the units
//   removed inside it leave showing nothing: only blanks, no-break spaces, comments and
//   elements that show only their content (p, span, o:p, b, br, ...), as Word's
//   two-column table leaves a label cell beside an emptied value cell.
// A unit that fills its lines (blanks aside) goes with its line ends. Several
// conditional placeholders in one unit: the unit goes when any of them is empty.
void RemoveEmptyConditionalUnits(LineBuffer& buffer, SignatureFormat format, const EmptyValueTest& isEmpty);

}  // namespace signature
