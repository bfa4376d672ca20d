#pragma once
// The automatic field map: which table field receives each source column. The wizard's field map
// page and the one-command load of the command line both use it, so they map alike.
#include <string>
#include <vector>

namespace quandrel {

class TSourceOptions;

// For each source column (in order) the table field it maps to, or "" when none. Per column: the
// trimmed name itself; then the name with ".", ":", "\" and "/" replaced by "_"; each first by exact
// case and then ignoring case (an exact-case field wins when "Name" and "name" both exist). When
// some columns are still unmapped and the table has exactly as many fields as there are source
// columns, those columns take the field at their own position (unless byPosition is false). Nothing
// is mapped when the table has no fields or there are no source columns.
std::vector<std::string> AutoMapFields(const std::vector<std::string>& sourceColumns,
                                       const std::vector<std::string>& tableFields, bool byPosition = true);

// The NULLIF text a mapped column starts with: "NULL", except for a source whose texts are data as
// read (the Quads mode), where a literal "NULL" is a value and the parts a statement lacks are NULL
// already: no text is proposed there.
std::string ProposedNullText(const TSourceOptions* source);

} // namespace quandrel
