/*
 * Builds, copies, compares, hashes, prints and parses the namespace, namespace set, multiname and
 * constant records. A record owns its parts, so cloning goes down level by level, multiname to set
 * to namespace to name text, and the destroy functions walk the same tree. Equality and hashing
 * read the same fields, which lets the KeyType tables near the end serve as dictionary keys:
 * whatever compares equal must also hash equal. The text forms are built as std::string by static
 * helpers and become heap texts in thin public wrappers. The parser goes the other way, splitting
 * a string into namespace and name and building a fresh QNAME record.
 */
#include "as3/abc/names.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "base/crc.h"
#include "base/mem.h"

// The name is a literal behind a const_cast, so this record is to be cloned and not passed to
// namespace_destroy, which would give static memory to jal_free.
Namespace zeronamespace = {ZERONAMESPACE, const_cast<char *>("*")};

// Null stays null instead of becoming an empty text. The two mean different things: a multiname
// with a null name is the any-name, one with "" has an empty name.
static char *dup_text(const char *text)
{
    return text ? strdup_n(text, static_cast<int>(strlen(text))) : nullptr;
}

// A std::string as a malloc'ed C text.
static char *heap_text(const std::string &s)
{
    return strdup_n(s.data(), static_cast<int>(s.size()));
}

// Null equals only null, so a missing name and an empty one are different keys.
static bool same_text(const char *a, const char *b)
{
    if (!a || !b)
        return !a && !b;
    return strcmp(a, b) == 0;
}

// The kind byte and the name bytes, continuing a hash.
static uint32_t hash_namespace_into(uint32_t h, const Namespace *ns)
{
    // The incoming h carries the hash of everything before, so a set or a multiname can chain
    // several namespaces into one value that depends on their order.
    h = crc32_add_byte(h, ns->access);
    return crc32_add_string(h, ns->name);
}

// ---- namespaces ----

Namespace *namespace_new(uint8_t access, const char *name)
{
    Namespace *ns = static_cast<Namespace *>(jal_calloc(sizeof(Namespace)));
    ns->access = access;
    ns->name = dup_text(name);
    return ns;
}

Namespace *namespace_new_private(const char *name)
{
    return namespace_new(ACCESS_PRIVATE, name);
}
Namespace *namespace_new_namespace(const char *name)
{
    return namespace_new(ACCESS_NAMESPACE, name);
}
Namespace *namespace_new_package(const char *name)
{
    return namespace_new(ACCESS_PACKAGE, name);
}
Namespace *namespace_new_packageinternal(const char *name)
{
    return namespace_new(ACCESS_PACKAGEINTERNAL, name);
}
Namespace *namespace_new_protected(const char *name)
{
    return namespace_new(ACCESS_PROTECTED, name);
}
Namespace *namespace_new_explicit(const char *name)
{
    return namespace_new(ACCESS_EXPLICIT, name);
}
Namespace *namespace_new_staticprotected(const char *name)
{
    return namespace_new(ACCESS_STATICPROTECTED, name);
}

// Works for zeronamespace too: the copy has its own heap name and can be destroyed like any other
// record.
Namespace *namespace_clone(const Namespace *ns)
{
    return ns ? namespace_new(ns->access, ns->name) : nullptr;
}

void namespace_destroy(Namespace *ns)
{
    if (!ns)
        return;
    jal_free(ns->name);
    jal_free(ns);
}

bool namespace_equals(const Namespace *a, const Namespace *b)
{
    if (!a || !b)
        return !a && !b;
    return a->access == b->access && same_text(a->name, b->name);
}

// Null hashes to 0, which agrees with namespace_equals treating two nulls as equal.
uint32_t namespace_hash(const Namespace *ns)
{
    return ns ? hash_namespace_into(0, ns) : 0;
}

// ---- namespace sets ----

NamespaceSet *namespace_set_new()
{
    return static_cast<NamespaceSet *>(jal_calloc(sizeof(NamespaceSet)));
}

// The set takes over ns and frees it in namespace_set_destroy. The caller must not destroy it
// afterwards, nor add the same record to a second set; add a clone for that.
void namespace_set_add(NamespaceSet *set, Namespace *ns)
{
    list_append_(&set->namespaces, ns);
}

NamespaceSet *namespace_set_clone(const NamespaceSet *set)
{
    if (!set)
        return nullptr;
    NamespaceSet *copy = namespace_set_new();
    // Members are cloned one by one in list order, because equality and hash both depend on that
    // order.
    for (Namespace *ns : list_items<Namespace>(set->namespaces))
        namespace_set_add(copy, namespace_clone(ns));
    return copy;
}

void namespace_set_destroy(NamespaceSet *set)
{
    if (!set)
        return;
    // The members go first, while the list that leads to them still exists; then the list, then
    // the set record.
    for (Namespace *ns : list_items<Namespace>(set->namespaces))
        namespace_destroy(ns);
    list_free_(&set->namespaces);
    jal_free(set);
}

// Compares position by position, so {a,b} and {b,a} are different sets.
bool namespace_set_equals(const NamespaceSet *a, const NamespaceSet *b)
{
    if (!a || !b)
        return !a && !b;
    const List *x = a->namespaces;
    const List *y = b->namespaces;
    // The loop below stops at the end of the shorter list, so without this test {a} would equal
    // {a,b}.
    if (list_length_(x) != list_length_(y))
        return false;
    for (; x && y; x = x->next, y = y->next) {
        if (!namespace_equals(static_cast<const Namespace *>(x->entry),
                              static_cast<const Namespace *>(y->entry)))
            return false;
    }
    return true;
}

// A null set and an empty one both hash to 0 although they are not equal. That is a mere
// collision, which namespace_set_equals resolves.
uint32_t namespace_set_hash(const NamespaceSet *set)
{
    uint32_t h = 0;
    if (set) {
        for (Namespace *ns : list_items<Namespace>(set->namespaces))
            h = hash_namespace_into(h, ns);
    }
    return h;
}

// ---- multinames ----

Multiname *multiname_new(const Namespace *ns, const char *name)
{
    jal_check(name);
    Multiname *m = static_cast<Multiname *>(jal_calloc(sizeof(Multiname)));
    m->type = QNAME;
    // The namespace is cloned, so the caller keeps its own and one namespace can serve many names.
    m->ns = ns ? namespace_clone(ns) : namespace_new_packageinternal("");
    m->name = dup_text(name);
    return m;
}

// Copies whatever parts are present for any kind. Absent parts stay null, since each helper maps
// null to null.
Multiname *multiname_clone(const Multiname *m)
{
    if (!m)
        return nullptr;
    Multiname *c = static_cast<Multiname *>(jal_calloc(sizeof(Multiname)));
    c->type = m->type;
    c->ns = namespace_clone(m->ns);
    c->namespace_set = namespace_set_clone(m->namespace_set);
    c->name = dup_text(m->name);
    return c;
}

void multiname_destroy(Multiname *m)
{
    if (!m)
        return;
    jal_free(m->name);
    namespace_destroy(m->ns);
    namespace_set_destroy(m->namespace_set);
    jal_free(m);
}

bool multiname_equals(const Multiname *a, const Multiname *b)
{
    if (!a || !b)
        return !a && !b;
    if (a->type != b->type)
        return false;
    // A member must be present in both or in neither. The helpers below would reach the same
    // answer; this settles it before any text is compared.
    if (!a->name != !b->name || !a->ns != !b->ns || !a->namespace_set != !b->namespace_set)
        return false;
    return same_text(a->name, b->name) && namespace_equals(a->ns, b->ns) &&
           namespace_set_equals(a->namespace_set, b->namespace_set);
}

// Covers the kind, name, namespace and set, the same fields that multiname_equals compares. A name
// with namespace X and one with the set {X} feed the same bytes after the kind byte, so such names
// are told apart by the kind and finally by equality.
uint32_t multiname_hash(const Multiname *m)
{
    if (!m)
        return 0;
    uint32_t h = crc32_add_byte(0, static_cast<unsigned char>(m->type));
    h = crc32_add_string(h, m->name);
    if (m->ns)
        h = hash_namespace_into(h, m->ns);
    if (m->namespace_set) {
        for (Namespace *ns : list_items<Namespace>(m->namespace_set->namespaces))
            h = hash_namespace_into(h, ns);
    }
    return h;
}

// RTQNAMEL and RTQNAMELA are in this list and in the one of multiname_late_name, so they take two
// values from the stack. RTQNAME takes just the namespace and MULTINAMEL just the name.
bool multiname_late_namespace(const Multiname *m)
{
    return m && (m->type == RTQNAME || m->type == RTQNAMEA || m->type == RTQNAMEL || m->type == RTQNAMELA);
}

bool multiname_late_name(const Multiname *m)
{
    return m &&
           (m->type == RTQNAMEL || m->type == RTQNAMELA || m->type == MULTINAMEL || m->type == MULTINAMELA);
}

// ---- constants ----

bool constant_is_namespace_kind(int kind)
{
    // ZERONAMESPACE is left out on purpose of the kinds: as a constant kind its value 0x00 is
    // CONSTANT_UNDEFINED, which carries no namespace to clone or free.
    switch (kind) {
    case ACCESS_PRIVATE:
    case ACCESS_NAMESPACE:
    case ACCESS_PACKAGE:
    case ACCESS_PACKAGEINTERNAL:
    case ACCESS_PROTECTED:
    case ACCESS_EXPLICIT:
    case ACCESS_STATICPROTECTED:
        return true;
    default:
        return false;
    }
}

// Sets only the kind. The caller fills the union member that belongs to it; undefined, null, true
// and false need none.
static Constant *constant_of(int32_t type)
{
    Constant *c = static_cast<Constant *>(jal_calloc(sizeof(Constant)));
    c->type = type;
    return c;
}

Constant *constant_new_undefined()
{
    return constant_of(CONSTANT_UNDEFINED);
}
Constant *constant_new_null()
{
    return constant_of(CONSTANT_NULL);
}
Constant *constant_new_false()
{
    return constant_of(CONSTANT_FALSE);
}
Constant *constant_new_true()
{
    return constant_of(CONSTANT_TRUE);
}

Constant *constant_new_int(int32_t i)
{
    Constant *c = constant_of(CONSTANT_INT);
    c->i = i;
    return c;
}

Constant *constant_new_uint(uint32_t u)
{
    Constant *c = constant_of(CONSTANT_UINT);
    c->u = u;
    return c;
}

Constant *constant_new_float(double f)
{
    Constant *c = constant_of(CONSTANT_FLOAT);
    c->f = f;
    return c;
}

// The text must not be null, as strlen reads it at once. Text with NUL bytes inside needs
// constant_new_string2.
Constant *constant_new_string(const char *text)
{
    return constant_new_string2(text, static_cast<int>(strlen(text)));
}

Constant *constant_new_string2(const char *bytes, int length)
{
    Constant *c = constant_of(CONSTANT_STRING);
    // The probe lives on the stack and just carries bytes and length to string_dup3; the constant
    // keeps the duplicate, not the probe.
    CountedString probe = string_new(bytes, length);
    c->s = string_dup3(&probe);
    return c;
}

Constant *constant_new_namespace(const Namespace *ns)
{
    // The access byte becomes the constant kind, so it must be one of the namespace kinds. A
    // ZERONAMESPACE record is refused here, since its 0x00 would turn the constant into undefined
    // and its namespace would no longer be found by constant_free.
    jal_check(ns && constant_is_namespace_kind(ns->access));
    Constant *c = constant_of(ns->access);
    c->ns = namespace_clone(ns);
    return c;
}

Constant *constant_clone(const Constant *c)
{
    if (!c)
        return nullptr;
    Constant *copy = constant_of(c->type);
    *copy = *c;
    // The assignment above copied the whole union, pointers included. Strings and namespaces are
    // now replaced by copies of their own; otherwise both constants would own one object and free
    // it twice.
    if (c->type == CONSTANT_STRING)
        copy->s = string_dup3(c->s);
    else if (constant_is_namespace_kind(c->type))
        copy->ns = namespace_clone(c->ns);
    return copy;
}

// The kind decides which union member is freed, so type must not be changed on a constant that
// holds a string or a namespace.
void constant_free(Constant *c)
{
    if (!c)
        return;
    if (c->type == CONSTANT_STRING)
        string_free(c->s);
    else if (constant_is_namespace_kind(c->type))
        namespace_destroy(c->ns);
    jal_free(c);
}

bool constant_has_index(const Constant *c)
{
    return c && c->type != CONSTANT_UNDEFINED && c->type != CONSTANT_FALSE && c->type != CONSTANT_TRUE &&
           c->type != CONSTANT_NULL;
}

// ---- key types ----

bool uint_equals(const void *a, const void *b)
{
    if (!a || !b)
        return !a && !b;
    return *static_cast<const uint32_t *>(a) == *static_cast<const uint32_t *>(b);
}

// The value is its own hash. The int table can share this key type because only the 32 bits count:
// -1 and 0xffffffff give the same key.
uint32_t uint_hash(const void *p)
{
    return p ? *static_cast<const uint32_t *>(p) : 0;
}

void *uint_clone(const void *p)
{
    if (!p)
        return nullptr;
    uint32_t *copy = static_cast<uint32_t *>(jal_alloc(sizeof(uint32_t)));
    *copy = *static_cast<const uint32_t *>(p);
    return copy;
}

void uint_destroy(void *p)
{
    jal_free(p);
}

// Copies the bytes with memcpy, since reading a double through an integer pointer would break the
// aliasing rules.
static uint64_t bits_of(double d)
{
    uint64_t bits;
    memcpy(&bits, &d, sizeof bits);
    return bits;
}

// The == operator would not do here: it calls 0.0 and -0.0 equal, which would lose the sign, and
// never finds a NaN equal to itself, so a NaN key could not be looked up again.
bool float_equals(const void *a, const void *b)
{
    if (!a || !b)
        return !a && !b;
    double x = *static_cast<const double *>(a);
    double y = *static_cast<const double *>(b);
    if (std::isnan(x) || std::isnan(y))
        return std::isnan(x) && std::isnan(y);
    return bits_of(x) == bits_of(y);
}

uint32_t float_hash(const void *p)
{
    if (!p)
        return 0;
    double d = *static_cast<const double *>(p);
    // NaNs come in many bit patterns but are one key, so they are reduced to one pattern before
    // hashing. Without this, two equal keys could have different hashes.
    if (std::isnan(d))
        d = std::nan("");
    return crc32_add_bytes(0, &d, sizeof d);
}

void *float_clone(const void *p)
{
    if (!p)
        return nullptr;
    double *copy = static_cast<double *>(jal_alloc(sizeof(double)));
    *copy = *static_cast<const double *>(p);
    return copy;
}

void float_destroy(void *p)
{
    jal_free(p);
}

// The record operations behind the KeyType signatures.
template <class T, bool (*Equals)(const T *, const T *), uint32_t (*Hash)(const T *), T *(*Clone)(const T *),
          void (*Destroy)(T *)>
struct RecordKey {
    // Each wrapper has the exact untyped signature and casts inside. Casting the typed function
    // pointers instead and calling through them would be undefined behaviour.
    static bool equals(const void *a, const void *b)
    {
        return Equals(static_cast<const T *>(a), static_cast<const T *>(b));
    }
    static uint32_t hash(const void *p) { return Hash(static_cast<const T *>(p)); }
    static void *clone(const void *p) { return Clone(static_cast<const T *>(p)); }
    static void destroy(void *p) { Destroy(static_cast<T *>(p)); }
    // Filled by position: equality, hash, clone, destroy, the same order as in the tables below.
    static constexpr KeyType type = {equals, hash, clone, destroy};
};

// constinit forces initialization at compile time, so objects built during the start-up of other
// files can already use these key types.
constinit const KeyType uint_type = {uint_equals, uint_hash, uint_clone, uint_destroy};
constinit const KeyType float_type = {float_equals, float_hash, float_clone, float_destroy};
constinit const KeyType namespace_type =
    RecordKey<Namespace, namespace_equals, namespace_hash, namespace_clone, namespace_destroy>::type;
constinit const KeyType namespace_set_type = RecordKey<NamespaceSet, namespace_set_equals, namespace_set_hash,
                                                       namespace_set_clone, namespace_set_destroy>::type;
constinit const KeyType multiname_type =
    RecordKey<Multiname, multiname_equals, multiname_hash, multiname_clone, multiname_destroy>::type;

// ---- text forms ----

// Namespace kinds with their word in listings and their word in the
// one-string syntax (which writes 0x08 as "undefined").
struct AccessWord {
    int access;
    const char *shown;
    // Null for a kind that cannot be written in the one-string syntax; namespace_fromstring skips
    // such rows.
    const char *parsed;
};

static const AccessWord access_words[] = {
    {ZERONAMESPACE, "any", nullptr},
    {ACCESS_PRIVATE, "private", "private"},
    {ACCESS_NAMESPACE, "namespace", "undefined"},
    {ACCESS_PACKAGE, "public", "public"},
    {ACCESS_PACKAGEINTERNAL, "packageinternal", "packageinternal"},
    {ACCESS_PROTECTED, "protected", "protected"},
    {ACCESS_EXPLICIT, "explicit", "explicit"},
    {ACCESS_STATICPROTECTED, "staticprotected", "staticprotected"},
};

// The words are for reading, not for parsing back: kind 0x08 is shown as "namespace", a word that
// namespace_fromstring does not know.
const char *access2str(int access)
{
    for (const AccessWord &w : access_words) {
        if (w.access == access)
            return w.shown;
    }
    fprintf(stderr, "Undefined access type %02x\n", static_cast<unsigned>(access));
    return "undefined";
}

// Backslashes and quotes pass through unchanged, so the result is for display and cannot be turned
// back without doubt. The bytes are read as unsigned; with a signed char, those from 0x80 up would
// be negative and take the wrong branch.
static void append_escaped(std::string &out, const char *text)
{
    static const char hex[] = "0123456789abcdef";
    for (const unsigned char *p = reinterpret_cast<const unsigned char *>(text); *p; p++) {
        unsigned char c = *p;
        if (c >= 0x01 && c <= 0x08) {
            out += '\\';
            out += static_cast<char>('0' + c);
        } else if (c == '\t') {
            out += "\\t";
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else if (c < 0x20) {
            char buf[8];
            // What arrives here is 0x0b, 0x0c or 0x0e to 0x1f, which is two octal digits
            // throughout, so the width never pads with a space: 0x0b gives \13 and 0x1f gives \37.
            snprintf(buf, sizeof buf, "\\%2o", c);
            out += buf;
        } else if (c < 0x7f) {
            out += static_cast<char>(c);
        } else {
            out += "\\x";
            // High digit first: for 0xe9, c >> 4 is 14 and c & 15 is 9, giving \xe9.
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
}

static std::string escaped(const char *text)
{
    if (!text)
        return "NULL";
    std::string out;
    append_escaped(out, text);
    return out;
}

char *escape_string(const char *text)
{
    return heap_text(escaped(text));
}

static std::string namespace_text(const Namespace *ns)
{
    if (!ns)
        return "NULL";
    std::string out = std::string("[") + access2str(ns->access) + "]";
    // An empty name is shown as a pair of quotes, so that it stands out in a listing; a null name
    // comes out as NULL.
    if (ns->name && !*ns->name)
        return out + "\"\"";
    return out + escaped(ns->name);
}

static std::string namespace_set_text(const NamespaceSet *set)
{
    if (!set)
        return "NULL";
    std::string out = "{";
    bool first = true;
    for (Namespace *ns : list_items<Namespace>(set->namespaces)) {
        if (!first)
            out += ",";
        out += namespace_text(ns);
        first = false;
    }
    return out + "}";
}

char *namespace_tostring(const Namespace *ns)
{
    return heap_text(namespace_text(ns));
}

char *namespace_set_tostring(const NamespaceSet *set)
{
    return heap_text(namespace_set_text(set));
}

// Shows just the parts that the kind uses. The RTQNAME kinds have no namespace to show, RTQNAMEL
// and RTQNAMELA no name either, and the late multinames only their set.
static std::string multiname_text(const Multiname *m)
{
    if (!m)
        return "NULL";
    // A null name means any name here, so it becomes "*" and not the NULL that escaped would give.
    std::string name = m->name ? escaped(m->name) : "*";
    switch (m->type) {
    case 0xff:
        return "--<MULTINAME 0xff>--";
    case QNAME:
    case QNAMEA:
    case TYPENAME: {
        std::string out = m->type == QNAMEA ? "<q,attr>" : "<q>";
        if (m->ns)
            out += std::string("[") + access2str(m->ns->access) + "]";
        // Unlike namespace_text, an empty namespace name adds nothing: a public trace reads
        // <q>[public]::trace.
        out += m->ns ? escaped(m->ns->name) : "NULL";
        return out + "::" + name;
    }
    case MULTINAME:
    case MULTINAMEA:
        return (m->type == MULTINAMEA ? "<multi,attr>" : "<multi>") + namespace_set_text(m->namespace_set) +
               "::" + name;
    case RTQNAME:
    case RTQNAMEA:
        return (m->type == RTQNAMEA ? "<rt,attr>" : "<rt>") + name;
    case RTQNAMEL:
        return "<rt,l>";
    case RTQNAMELA:
        return "<rt,l,attr>";
    case MULTINAMEL:
    case MULTINAMELA:
        return (m->type == MULTINAMELA ? "<l,multi,attr>" : "<l,multi>") +
               namespace_set_text(m->namespace_set);
    default:
        return "<invalid>";
    }
}

char *multiname_tostring(const Multiname *m)
{
    return heap_text(multiname_text(m));
}

char *constant_tostring(const Constant *c)
{
    if (!c)
        return heap_text("NULL");
    char buf[64];
    switch (c->type) {
    case CONSTANT_UNDEFINED:
        return heap_text("undefined");
    case CONSTANT_STRING:
        // The bytes are copied by length and without escaping, so the text can hold control bytes
        // or NULs. A constant without a string gives an empty text.
        return strdup_n(c->s && c->s->str ? c->s->str : "", c->s && c->s->str ? c->s->len : 0);
    case CONSTANT_INT:
        snprintf(buf, sizeof buf, "%d", c->i);
        return heap_text(buf);
    case CONSTANT_UINT:
        snprintf(buf, sizeof buf, "%u", c->u);
        return heap_text(buf);
    case CONSTANT_FLOAT: {
        // "%f" of a large double runs to hundreds of digits.
        int n = snprintf(nullptr, 0, "%f", c->f);
        // The first call only measured: 1.5 prints as 1.500000, so n is 8. The second writes 8
        // characters plus the NUL, which lands on the string's own terminator, hence size() + 1.
        std::string out(static_cast<size_t>(n), '\0');
        snprintf(out.data(), out.size() + 1, "%f", c->f);
        return heap_text(out);
    }
    case CONSTANT_FALSE:
        return heap_text("false");
    case CONSTANT_TRUE:
        return heap_text("true");
    case CONSTANT_NULL:
        return heap_text("null");
    default:
        if (constant_is_namespace_kind(c->type))
            return namespace_tostring(c->ns);
        fprintf(stderr, "invalid constant type %02x\n", static_cast<unsigned>(c->type));
        return nullptr;
    }
}

// ---- the one-string syntax ----

Namespace *namespace_fromstring(const char *text)
{
    if (text[0] != '[')
        return namespace_new_package(text);
    const char *close = strchr(text, ']');
    if (!close)
        return namespace_new(ZERONAMESPACE, text);
    // For "[private]foo" the bracket closes at index 8, so the word has 8 - 0 - 1 = 7 characters
    // and the name starts at index 9.
    std::string word(text + 1, static_cast<size_t>(close - text - 1));
    const char *name = close + 1;
    // These two spellings are not in access_words, where the package kind is listed as "public".
    if (word.empty() || word == "package")
        return namespace_new_package(name);
    for (const AccessWord &w : access_words) {
        if (w.parsed && word == w.parsed)
            return namespace_new(static_cast<uint8_t>(w.access), name);
    }
    fprintf(stderr, "Undefined access level: [%s]\n", word.c_str());
    return nullptr;
}

// Whether a text holds a ':' that is not part of a "::".
static bool has_single_colon(const std::string &s)
{
    // A pair is skipped as a whole, so in "a:::b" the first two colons are consumed and the third
    // is reported as single.
    for (size_t i = 0; i < s.size(); i++) {
        if (s[i] != ':')
            continue;
        if (i + 1 < s.size() && s[i + 1] == ':')
            i++;
        else
            return true;
    }
    return false;
}

Multiname *multiname_fromstring(const char *text)
{
    if (!text)
        return nullptr;
    std::string all = text;
    // The first "::" separates, so "a::b::c" has the namespace "a" and the name "b::c".
    size_t sep = all.find("::");
    std::string ns_text, name;
    if (sep == std::string::npos) {
        name = all;
        // The colon messages are warnings: parsing goes on and the colon stays in the text.
        if (has_single_colon(name))
            fprintf(stderr, "Error: single ':' in name\n");
    } else {
        ns_text = all.substr(0, sep);
        name = all.substr(sep + 2);
        if (has_single_colon(ns_text))
            fprintf(stderr, "Error: single ':' in namespace\n");
        if (has_single_colon(name))
            fprintf(stderr, "Error: single ':' in qualified name\n");
    }
    // An empty ns_text, as for a plain name, gives the package namespace with the empty name. This
    // runs before the multiname is allocated, so a failure has nothing to free.
    Namespace *ns = namespace_fromstring(ns_text.c_str());
    if (!ns)
        return nullptr;
    Multiname *m = static_cast<Multiname *>(jal_calloc(sizeof(Multiname)));
    m->type = QNAME;
    // The new namespace is handed over as it is. multiname_new would clone it and leave this one
    // to be freed.
    m->ns = ns;
    m->name = heap_text(name);
    return m;
}
