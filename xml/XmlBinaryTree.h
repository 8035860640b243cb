// The tree sections of the binary form: the name table and the node records. Both directions walk
// the tree with an explicit stack, so the depth of a tree costs heap, not call stack.
#pragma once

#include "XmlBinaryIO.h"

namespace torvane::xml {

class TXmlNameTable;
class TXmlNode;

// All names in id order, then the bucket layout as it is stored in the table.
void WriteNameTable(TBinXmlWriter& writer, const TXmlNameTable& table);
// Replaces the table's content by the stored section. The section is checked as a whole before
// the table changes: the five fixed names first, no empty or repeated name, bucket indexes
// ascending and within the bucket count, every id in exactly the bucket its name hashes to.
void ReadNameTable(TBinXmlReader& reader, TXmlNameTable& table);

// The node record of node: its attributes, then its children with their whole subtrees.
void WriteNodeRecord(TBinXmlWriter& writer, TXmlNode& node);
// Reads the node record of node (after its attributes are cleared). Children are created on
// node's name table, and every name id must be one that table holds. Elements and processing
// instructions nested deeper than MaxXmlDepth are refused.
void ReadNodeRecord(TBinXmlReader& reader, TXmlNode& node);

}  // namespace torvane::xml
