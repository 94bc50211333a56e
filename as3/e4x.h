// XML in expressions: literals with embedded values, attribute names,
// descendants, qualified and computed child names, filters and the default
// XML namespace.
//
// A literal is one string expression handed to the XML constructor: its
// constant pieces are joined while parsing, the embedded values are added
// at run time, escaped for where they stand (element text or an attribute
// value). The rules that read a literal also switch the scanner between its
// XML modes; they do so in every pass, so that both passes read the same
// tokens. Everything else here runs in pass 2, except that a filter opens
// and closes its scope in both passes.
#ifndef AS3_E4X_H
#define AS3_E4X_H

#include "as3/abc/code.h"
#include "as3/expr.h"
#include "as3/values.h"
#include "base/strings.h"

// The nesting depth of the XML elements being read; 0 in code.
extern int xml_level;

// ---- the scanner's modes (every pass) ----

void xml_reset();         // at the start of a file
void xml_open_tag();      // '<' of an element
void xml_end_tag();       // '>' of a start tag: its text follows
void xml_end_element();   // the end of an element: back to its parent's text, or to code
void xml_value_start();   // the '{' of an embedded value: code follows
void xml_embedded_text(); // the '}' of a value in element text follows
void xml_embedded_tag();  // the '}' of a value in a tag follows

// ---- literals (pass 2) ----

// The pieces of a literal joined; constant texts fold into one.
Node *xml_join(Node *a, Node *b);
Node *xml_join3(Node *a, Node *b, Node *c);
// A piece of raw XML text (takes the bytes).
Node *xml_piece(CountedString s);
// A value embedded in element text or in an attribute value, escaped there.
Node *xml_text_value(Node *value);
Node *xml_attribute_value(Node *value);
// ="value" of an attribute value as written, with its quotes (takes the
// bytes).
Node *xml_assigned(CountedString quoted);
// The bytes of a piece outside pass 2; null.
Node *xml_drop(CountedString s);
// <name attributes>text children</closing name>; children may be null.
Node *xml_element(Node *name, Node *attributes, Node *text, Node *children, Node *closing_name);
// The XML object of a literal's text.
Node *xml_literal(Node *text);

// ---- access (pass 2) ----

// @name where a value is expected: found on the scope chain.
Node *attribute_read(const char *name);
// object.name for a name that may be the any-name "*".
TypedCode e4x_member(Node *object, const char *name);
// object..name, object.@name, object..@name.
TypedCode e4x_access(Node *object, const char *name, bool descendants, bool attribute);
// object.[key], object.@[key], object..@[key].
TypedCode e4x_computed(Node *object, Node *key, bool descendants, bool attribute);
// object.ns::name and the like: "*" is any namespace, any other text names
// a namespace value.
TypedCode get_descendants(Node *object, const char *ns, const char *name, bool descendants, bool attribute);

// ---- filters: object.(condition) ----

void filter_start(); // passes 1 and 2: the condition's scope
Node *filter_end(Node *object, Node *condition);

// ---- default xml namespace = value ----

CodeItem *default_xml_namespace(Node *value);

#endif
