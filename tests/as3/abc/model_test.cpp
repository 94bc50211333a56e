/*
 * Checks the in-memory model of an ABC file: which objects a call creates, where they are
 * registered, how they are numbered and who owns them. Tests build files, classes, methods,
 * scripts and traits through the model's functions, then read the fields and arrays directly.
 * Arguments are often compared by pointer to show that the model made a copy, which decides what a
 * test must free itself. The last test fills one file with many kinds of owned data and frees it
 * in one call.
 */
#include "as3/abc/abc.h"

#include <string>

#include <gtest/gtest.h>

#include "abctest.h"

using namespace abctest;

TEST(AbcModel, FilesMethodsAndScripts)
{
    FilePtr file(abc_file_new());
    EXPECT_EQ(file->flags, 1u);
    EXPECT_EQ(file->name, nullptr);
    EXPECT_EQ(file->methods->num, 0);

    // With 0 as the last argument the method gets no body; the next one passes 1 and gets one.
    AbcMethod *bare = abc_method_new(file.get(), multiname_fromstring("int"), 0);
    EXPECT_EQ(bare->index, 0);
    EXPECT_EQ(bare->body, nullptr);
    EXPECT_STREQ(bare->return_type->name, "int");

    // Initialises memory that the caller allocated. It must come from the heap, because the file
    // registers the method like its others and frees it with them.
    AbcMethod *own = static_cast<AbcMethod *>(calloc(1, sizeof(AbcMethod)));
    abc_method_init(own, file.get(), nullptr, 1);
    EXPECT_EQ(own->index, 1);
    ASSERT_TRUE(own->body);
    EXPECT_EQ(own->body->method, own);
    EXPECT_EQ(own->body->file, file.get());
    // Bodies are numbered apart from methods: this is method 1 but body 0, since the first method
    // has none.
    EXPECT_EQ(array_getvalue(file->method_bodies, 0), own->body);

    AbcScript *script = abc_initscript(file.get());
    EXPECT_EQ(array_getvalue(file->scripts, 0), script);
    EXPECT_EQ(script->file, file.get());
    ASSERT_TRUE(script->method->body);
    EXPECT_EQ(script->method->return_type, nullptr);
    // The two methods above and the script's own initialiser.
    EXPECT_EQ(file->methods->num, 3);
}

TEST(AbcModel, ClassesAndTheirInitialisers)
{
    FilePtr file(abc_file_new());
    AbcClass *c = abc_class_new2(file.get(), "a.b::Main", "flash.display::MovieClip");
    EXPECT_EQ(array_getvalue(file->classes, 0), c);
    EXPECT_STREQ(c->superclass->ns->name, "flash.display");

    // The first call creates the constructor together with its body; later calls return the same
    // method and add nothing to the file.
    AbcMethod *ctor = abc_class_getconstructor(c, nullptr);
    EXPECT_EQ(file->methods->num, 1);
    EXPECT_EQ(file->method_bodies->num, 1);
    EXPECT_EQ(abc_class_getconstructor(c, multiname_fromstring("void")), ctor); // the second type is freed
    EXPECT_EQ(file->methods->num, 1);
    AbcMethod *cinit = abc_class_getstaticconstructor(c, nullptr);
    EXPECT_NE(cinit, ctor);
    EXPECT_EQ(abc_class_getstaticconstructor(c, nullptr), cinit);

    // The test keeps this name and passes it to several calls. That works because each trait and
    // the interface list hold their own copy, as the pointer comparisons below show.
    MultinamePtr name(multiname_fromstring("f"));
    AbcMethod *m = abc_class_method(c, nullptr, name.get());
    ASSERT_TRUE(m->body);
    ASSERT_TRUE(m->trait);
    EXPECT_EQ(m->trait->method, m);
    EXPECT_EQ(m->trait->kind, TRAIT_METHOD);
    EXPECT_NE(m->trait->name, name.get());
    EXPECT_EQ(c->traits->entry, m->trait);
    AbcMethod *sm = abc_class_staticmethod(c, nullptr, name.get());
    EXPECT_EQ(c->static_traits->entry, sm->trait);

    MultinamePtr type(multiname_fromstring("int"));
    Trait *slot = abc_class_slot(c, name.get(), type.get());
    EXPECT_EQ(slot->kind, TRAIT_SLOT);
    // The method trait added before takes the first place in the list, so the slot gets 2. The
    // static list counts separately and also reaches 2.
    EXPECT_EQ(slot->slot_id, 2);
    EXPECT_NE(slot->type_name, type.get());
    Trait *sslot = abc_class_staticslot(c, name.get(), nullptr);
    EXPECT_EQ(sslot->slot_id, 2);
    EXPECT_EQ(sslot->type_name, nullptr);

    Namespace *pns = abc_class_protectedNS(c, "a.b:Main");
    EXPECT_EQ(pns->access, ACCESS_PROTECTED);
    // Setting the protected namespace sets its flag too, and the later calls add their flags to it
    // rather than replace it.
    EXPECT_EQ(c->flags, CLASS_PROTECTED_NS);
    abc_class_sealed(c);
    abc_class_final(c);
    EXPECT_EQ(c->flags, CLASS_PROTECTED_NS | CLASS_SEALED | CLASS_FINAL);
    abc_class_add_interface(c, name.get());
    EXPECT_NE(c->interfaces->entry, name.get());

    AbcClass *iface = abc_class_new2(file.get(), "I", nullptr);
    // The class must be marked as an interface before its methods are added: from then on they get
    // no body.
    abc_class_interface(iface);
    EXPECT_EQ(abc_class_method(iface, nullptr, name.get())->body, nullptr);

    // Without a file the class is registered nowhere, so the file still counts two classes and the
    // test frees this one itself.
    AbcClass *loose = abc_class_new(nullptr, name.get(), nullptr);
    EXPECT_EQ(loose->file, nullptr);
    EXPECT_EQ(file->classes->num, 2);
    multiname_destroy(loose->classname);
    free(loose);
}

// Package and name are joined with a dot. A missing namespace or a null package gives the name
// alone, while a package with a null name keeps its dot, "a.b.".
TEST(AbcModel, FullNames)
{
    struct Case {
        Multiname *name;
        const char *full;
    } cases[] = {
        {multiname_fromstring("a.b::Main"), "a.b.Main"},
        {multiname_fromstring("Main"), "Main"},
        {multiname_of(QNAME, nullptr, nullptr, "Main"), "Main"},
        {multiname_of(QNAME, namespace_new_package(nullptr), nullptr, "Main"), "Main"},
        {multiname_of(QNAME, namespace_new_package("a.b"), nullptr, nullptr), "a.b."},
        {multiname_of(QNAME, nullptr, nullptr, nullptr), ""},
        {nullptr, ""},
    };
    for (const Case &c : cases) {
        AbcClass *cls = abc_class_new(nullptr, c.name, nullptr);
        EXPECT_EQ(take(abc_class_fullname(cls)), c.full);
        // The class has its own copy of the name, so the copy and the case's name are destroyed
        // separately.
        multiname_destroy(cls->classname);
        free(cls);
        multiname_destroy(c.name);
    }
}

TEST(AbcModel, Traits)
{
    // The kind byte is split: the low four bits of 0x46 are 6, a const, and the high four bits
    // carry the metadata attribute.
    Trait *t = trait_new(0x46, multiname_fromstring("x"), 7, 99, constant_new_true());
    EXPECT_EQ(t->kind, TRAIT_CONST);
    EXPECT_EQ(t->attributes, TRAIT_ATTR_METADATA);
    EXPECT_EQ(t->slot_id, 7);
    EXPECT_EQ(t->data, 99);
    t->data = 0; // a const's type: any

    List *traits = nullptr;
    list_append_(&traits, t);
    // The new id comes from the length of the list, not from the highest id in use: one trait is
    // present, so this is 2 although that trait has id 7.
    Trait *a = trait_new_member(&traits, nullptr, multiname_fromstring("a"));
    Trait *b = trait_new_member(&traits, multiname_fromstring("int"), multiname_fromstring("b"));
    EXPECT_EQ(a->slot_id, 2);
    EXPECT_EQ(b->slot_id, 3);
    EXPECT_EQ(traits_find_slotid(traits, 3), b);
    EXPECT_EQ(traits_find_slotid(traits, 7), t);
    EXPECT_EQ(traits_find_slotid(traits, 4), nullptr);

    List *fresh = nullptr;
    for (int id = 1; id <= 3; id++)
        EXPECT_EQ(trait_new_member(&fresh, nullptr, multiname_fromstring("m"))->slot_id, id);
    traits_free(fresh);
    traits_free(traits);

    FilePtr file(abc_file_new());
    AbcScript *s = abc_initscript(file.get());
    AbcClass *cls = abc_class_new2(file.get(), "C", nullptr);
    MultinamePtr name(multiname_fromstring("C"));
    Trait *ct = abc_initscript_addClassTrait(s, name.get(), cls);
    EXPECT_EQ(ct->kind, TRAIT_CLASS);
    EXPECT_EQ(ct->slot_id, 1);
    EXPECT_EQ(ct->cls, cls);
    EXPECT_NE(ct->name, name.get());
    // Adding the same name and class again is not refused; it makes a second trait with the next
    // id.
    EXPECT_EQ(abc_initscript_addClassTrait(s, name.get(), cls)->slot_id, 2);
    // Here the caller chooses the slot id, and the name comes as a string that is split at "::"
    // into namespace and name.
    Trait *bt = abc_method_body_addClassTrait(s->method->body, "p::C", 5, cls);
    EXPECT_EQ(bt->slot_id, 5);
    EXPECT_STREQ(bt->name->ns->name, "p");
    EXPECT_EQ(s->method->body->traits->entry, bt);
}

TEST(AbcModel, FreeingAFileFreesWhatItOwns)
{
    // Under the sanitizers a leak or a double free shows.
    AbcFile *file = abc_file_new();
    // Strings handed to the file are heap copies, since the file frees them.
    file->name = strdup("f");
    NamedArray *items = array_new1();
    array_append(items, "key", strdup("value"));
    array_append(file->metadata, "Meta", items);
    array_append(file->metadata, "Empty", nullptr);
    AbcMethod *m = abc_method_new(file, multiname_fromstring("int"), 1);
    m->name = strdup("m");
    list_append_(&m->parameters, multiname_fromstring("String"));
    list_append_(&m->parameters, nullptr);
    list_append_(&m->optional_parameters, constant_new_string("d"));
    m->body->code = abc_returnvoid(abc_pushstring(nullptr, "x"));
    AbcException *e = static_cast<AbcException *>(calloc(1, sizeof(AbcException)));
    e->exc_type = multiname_fromstring("Error");
    e->var_name = multiname_fromstring("e");
    list_append_(&m->body->exceptions, e);
    trait_new_member(&m->body->traits, nullptr, multiname_fromstring("v"));
    AbcClass *c = abc_class_new2(file, "C", "Object");
    abc_class_protectedNS(c, "C");
    abc_class_add_interface(c, c->classname);
    // m is now reachable from the file's methods and from this trait, but must be freed just once.
    trait_new_method(&c->traits, multiname_fromstring("f"), m);
    // Passes names that the class itself owns; the new trait must copy them, or they would be
    // freed twice.
    abc_class_staticslot(c, c->classname, c->superclass)->value = constant_new_int(3);
    AbcScript *s = abc_initscript(file);
    abc_initscript_addClassTrait(s, c->classname, c);
    swf_FreeABC(file);
    abc_file_free(nullptr);
}
