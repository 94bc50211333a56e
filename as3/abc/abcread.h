#ifndef AS3_ABC_ABCREAD_H
#define AS3_ABC_ABCREAD_H

// The ABC file reader: an AbcFile rebuilt from the body of a DoABC tag (code
// 82, behind its flags and name) or from a tag that holds a bare ABC file,
// with the bytecode of every method body turned back into code lists whose
// branches and lookupswitch targets point at items.
//
// The input is untrusted. Every count is checked against the bytes left,
// every index into the methods, classes and bodies against its table, and
// every branch against the instructions of its code; a malformed file gives
// one message on standard error (a few on standard output, as noted) and no
// result, with everything built so far freed. Reads never go past the data.
//
// The pool that a read fills holds the file's entries at the file's indices,
// in file order, with use counts 0 and equal entries kept apart; it lives
// only while the file is read.

#include <cstdint>

#include "as3/abc/abc.h"
#include "as3/abc/pool.h"
#include "swf/types.h"

// The items of a parsed code by byte offset: table[offset] is the item that
// starts there, or null.
struct CodeLookup {
    CodeItem **table;
    int32_t length; // the code length in bytes
};

// A new file, or null when the data is malformed (after a message).
AbcFile *swf_ReadABC(Tag *tag);

// The constant pool at the tag's read position, into a fresh pool; 1, or 0
// for a malformed pool (what was read stays in the pool).
int pool_read(ConstantPool *pool, Tag *tag);

// A new constant for a value read from a file. The kinds undefined, false,
// true and null are their own value whatever the index; for the other kinds
// index 0 gives null.
Constant *constant_fromindex(ConstantPool *pool, int index, int kind);

// A trait list at the tag's read position: traits_parse keeps it (null for an
// empty list and for a malformed one), traits_skip reads over it (1, or 0 for
// a malformed one). Both read one layout, and fail on the same trait kinds.
List *traits_parse(Tag *tag, ConstantPool *pool, AbcFile *file);
int traits_skip(Tag *tag);

// The bytecode of length bytes at the tag's read position as a code list;
// its first item. Operands name the file's methods, classes and bodies, and
// callstatic names a method whose body must have been read. With
// codelookup, *codelookup gets the items by offset (freed with
// codelookup_free), or null when the code is malformed; the result is null
// then, and for empty code.
CodeItem *code_parse(Tag *tag, int length, AbcFile *file, ConstantPool *pool, CodeLookup **codelookup);
void codelookup_free(CodeLookup *lookup);

// The item at a byte position: the position is the item's pos plus offset
// (or the offset alone without an item). The end of the code gives null, as
// does a position that is no instruction start (after a message).
CodeItem *pos2code(CodeItem **table, CodeItem *c, int offset, int length);
CodeItem *code_atposition(CodeLookup *lookup, int position);

#endif
