// The tree sections of the binary form: the name table and the node records. Both directions walk
// the tree with an explicit stack, so the depth of a tree costs heap, not call stack.
#pragma once

#include "XmlArena.h"
#include "XmlBinaryIO.h"

namespace torvane::xml {

class TXmlNameTable;
class TXmlNode;

// Replaces the table's content by the stored section. The section is checked as a whole before
// the table changes: the five fixed names first, no empty or repeated name, bucket indexes
// ascending and within the bucket count, every id in exactly the bucket its name hashes to.
void ReadNameTable(TBinXmlReader& reader, TXmlNameTable& table);

// The name table section of top's table (all names in id order, then its bucket layout), then
// top's node record: its attributes and its children with their whole subtrees, every name as
// top's table knows it. A node of the tree that uses another table (one inserted under a second
// document while it stays in this tree) has its names added to top's table first.
void WriteTree(TBinXmlWriter& writer, TXmlNode& top);

// Refuses (EXmlError) a tree whose UTF-16 form would not read back as written: one holding a
// name, or CDATA, comment or instruction data, that is not UTF-8. Called before anything of the
// form is written, so that a refused save leaves nothing behind.
void CheckWideStrings(TXmlNode& top);

// Reads the node record of node (after its attributes are cleared). Children are created on
// node's name table, and every name id must be one that table holds. Elements and processing
// instructions nested deeper than MaxXmlDepth are refused. With an arena (the owner's, a
// document's), the nodes and their child lists are made there.
void ReadNodeRecord(TBinXmlReader& reader, TXmlNode& node, TXmlArena* arena = nullptr);

}  // namespace torvane::xml
