// An upper bound of the size of a document's binary form, so that the form is written into one
// buffer of the right size instead of one that doubles (and is copied) as it fills.
#pragma once

#include <cstddef>

namespace torvane::xml {

class TXmlNameTable;
class TXmlNode;

// Bytes of the header, the name table section of table and the node record of node, written
// with 8-bit strings (options 0). Never less than the form's size, and a few bytes per node
// more at most.
size_t BinaryFormSizeBound(const TXmlNameTable& table, TXmlNode& node);

}  // namespace torvane::xml
