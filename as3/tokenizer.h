// The ActionScript 3 scanner: source text to the grammar's tokens.
//
// The scanner reads the text of a compilation from memory or from an open
// file and follows include lines into further files. Whether an operand or
// an operator comes next decides what '/', '-' and '{' start; the scanner
// keeps that in its start condition, which every token sets. XML literals
// are read in two further conditions that the grammar switches.
#ifndef AS3_TOKENIZER_H
#define AS3_TOKENIZER_H

#include "as3/tokens.h"
#include "as3/values.h"
#include "base/strings.h"

#include <cstdint>
#include <cstdio>

struct RegexpValue {
    char *pattern;
    char *options; // the flags behind the closing '/', "" when none
};

struct AbcException;
struct Node;
struct Param;
struct SlotInfo;

// The value of the token just scanned. Texts and bytes are the receiver's
// to free. The grammar keeps the values of its own symbols in the same
// union (the members after `token`), so every entry of its stacks is one of
// these 16 bytes.
union TokenValue {
    char *id;             // T_IDENTIFIER; the label of a loop keyword ("" for none)
    CountedString str;    // T_STRING: bytes that may hold NULs, followed by a NUL
    RegexpValue regexp;   // T_REGEXP
    int32_t number_int;   // T_INT
    uint32_t number_uint; // T_UINT
    double number_float;  // T_FLOAT
    int token;            // other tokens: their own number

    int number;                   // a pass number, a token code, a flag
    Node *node;                   // an expression tree
    TypedCode value;              // code read from an expression
    CodeItem *code;               // statements
    CodeAndNumber value_list;     // pushed values and their count
    Constant *constant;           // a literal, a default value
    Modifiers flags;              // modifiers of a declaration
    NamespaceDecl namespace_decl; // namespace n = "uri"
    SlotInfo *classinfo;          // a class or type (an unresolved name in pass 1)
    List *classinfo_list;         // several of them
    ParamList params;             // a parameter list
    Param *param;                 // one parameter
    ForStart for_start;           // the head of a loop
    AbcException *exception;      // a catch or finally clause
    CatchFinally catch_list;      // the handlers of a try
    CaseCode case_code;           // one case of a switch
};
static_assert(sizeof(TokenValue) <= 16, "a parser stack entry is 16 bytes");

extern TokenValue a3_lval;

// Tokens read from the current file by a3_lex; the key of the records that
// the grammar's second pass finds again. Reset by the driver for each file.
extern int as3_tokencount;

// The scanner's start conditions; the number shows in syntax errors.
enum ScannerCondition {
    SCAN_OPERAND = 1,   // an operand is expected
    SCAN_FILESTART = 2, // the start of a file: an operand, but '{' opens a block
    SCAN_OPERATOR = 3,  // an operator is expected
    SCAN_XMLTEXT = 4,   // between the tags of an XML literal
    SCAN_XMLTAG = 5,    // inside an XML tag
};

// The next file is read from this text (which must stay until the file has
// been scanned), or from this open file.
void as3_buffer_input(const char *text, int length);
void as3_file_input(FILE *file);

// One token into a3_lval; 0 at the end of the first file.
int as3_lex();
// The grammar's token source: counts the token, then as3_lex. The second
// form hands the value over to a pure parser.
int a3_lex();
int a3_lex(TokenValue *value);
// Frees what the value of a token owns (its texts or bytes).
void tokenvalue_free(int token, TokenValue *value);
// Frees the scanner's buffers (also those of files it was reading when the
// run stopped) so that the next as3_lex starts on the next input.
void as3_lex_destroy();
extern "C" int as3_wrap(); // 1: nothing follows the end of a file

// Switches called by the grammar when an XML literal, its text and its end
// are reached.
void tokenizer_begin_xml();
void tokenizer_begin_xmltext();
void tokenizer_end_xml();
void tokenizer_end_xmltext();
void initialize_scanner();

// The start condition the next token is scanned in.
int tokenizer_condition();

#endif
