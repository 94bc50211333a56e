/*
 * Turns the arguments of a filter command into one filter record, kept under its name in the
 * filters dictionary. Each command checks the name, parses its arguments into plain values and
 * passes them to its writer, which allocates the record, fills it and gives it to store. The four
 * kinds share one dictionary, so a name can be used once across all of them. A bad name, pass
 * count or gradient name ends in syntaxerror, which does not return, so checks come before the
 * allocation or free the record first.
 */
#include "tessel/filterdefs.h"

#include <cstring>

#include "tessel/commands.h"
#include "tessel/handlers.h"
#include "tessel/movie.h"
#include "tessel/values.h"

namespace
{

const double kPi = 3.141592653589793;

// The fields that every filter command reads besides its colours.
struct Common {
    // These radii stand when blur, blurx and blury all come back empty; blur() overwrites a radius
    // only when it finds text for it.
    double blurx = 1, blury = 1;
    double angle = 0, distance = 0; // radians, pixels
    float strength = 0;
    int passes = 0;
    char innershadow = 0, knockout = 0, ontop = 0;
};

// A flag is on only when given as its bare word.
char flag(StringMap *args, const char *name)
{
    // Other text, such as "yes" or "1", counts as off and raises no error.
    return !strcmp(lu(args, name), name) ? 1 : 0;
}

// The pass count shares its byte with the flags: 5 bits for blurs and drop
// shadows, 4 for bevels and gradient glows.
int passes(StringMap *args, int most, const char *kind)
{
    const char *text = lu(args, "passes");
    int n = parseInt(text);
    // An excess count is an error rather than being cut down: 16 is accepted for a drop shadow but
    // stops the script for a bevel.
    if (n < 0 || n > most)
        syntaxerror("passes must be 0 to %d for a %s filter, not %s", most, kind, text);
    return n;
}

void blur(StringMap *args, Common *c)
{
    // The shared radius is applied first so that a single axis can override it: blur=4 with
    // blurx=10 gives 10 across and 4 down.
    const char *both = lu(args, "blur");
    const char *x = lu(args, "blurx");
    const char *y = lu(args, "blury");
    if (*both)
        c->blurx = c->blury = parseFloat(both);
    if (*x)
        c->blurx = parseFloat(x);
    if (*y)
        c->blury = parseFloat(y);
}

// Blur, angle, distance, strength, passes and the flags of the filters that
// cast a shadow or a glow.
Common shading(StringMap *args, int mostpasses, const char *kind, bool hasontop)
{
    Common c;
    blur(args, &c);
    // Degrees become radians here, so 90 is stored as about 1.571; the writers expect radians and
    // do not convert.
    c.angle = parseFloat(lu(args, "angle")) / 180.0 * kPi;
    c.distance = parseFloat(lu(args, "distance"));
    c.strength = parseFloat(lu(args, "strength"));
    c.passes = passes(args, mostpasses, kind);
    c.innershadow = flag(args, "innershadow");
    c.knockout = flag(args, "knockout");
    // Without an ontop argument the field keeps its 0, and the caller simply does not pass it on.
    if (hasontop)
        c.ontop = flag(args, "ontop");
    return c;
}

// Takes over the record: afterwards it belongs to the dictionary, or is deleted if the name is
// taken.
void store(const char *name, Filter *f)
{
    // The new record must be deleted before the error is raised, since control does not come back.
    // The earlier filter of that name stays in place.
    if (dict_contains(&filters, name)) {
        swf_DeleteFilter(f);
        syntaxerror("filter %s defined twice", name);
    }
    dict_put(&filters, name, f);
}

} // namespace

// The commands call this before anything else; the writers do not repeat it, so code that calls a
// writer directly has to check the name itself.
void checkFiltername(const char *name)
{
    if (strchr(name, ','))
        syntaxerror("the comma (,) is used to separate filters in filterlists. Please do not use in "
                    "filternames.");
}

// ---------------------------------------------------------------------------
// Writers

void s_blur(const char *name, double blurx, double blury, int passes)
{
    // The type passed to swf_NewFilter must match the struct cast to, because later code picks its
    // own cast by the record's type.
    BlurFilter *f = reinterpret_cast<BlurFilter *>(swf_NewFilter(FILTERTYPE_BLUR));
    f->blurx = blurx;
    f->blury = blury;
    f->passes = passes;
    store(name, reinterpret_cast<Filter *>(f));
}

namespace
{

// The fields that drop shadows, bevels and gradient glows share.
template <typename F>
F *shadingFilter(U8 type, double blurx, double blury, double angle, double distance, float strength,
                 char innershadow, char knockout, int passes)
{
    // The cast is unchecked: F and type have to name the same kind, or the assignments below land
    // on the wrong fields.
    F *f = reinterpret_cast<F *>(swf_NewFilter(type));
    f->blurx = blurx;
    f->blury = blury;
    f->angle = angle;
    f->distance = distance;
    f->strength = strength;
    f->innershadow = static_cast<U8>(innershadow);
    f->knockout = static_cast<U8>(knockout);
    // Fixed for all three kinds; the writers leave their composite parameter unnamed, and the
    // commands pass 1 for it.
    f->composite = 1;
    f->passes = passes;
    return f;
}

} // namespace

void s_dropshadow(const char *name, RGBA color, double blurx, double blury, double angle, double distance,
                  float strength, char innershadow, char knockout, char, int passes)
{
    DropShadowFilter *f = shadingFilter<DropShadowFilter>(FILTERTYPE_DROPSHADOW, blurx, blury, angle,
                                                          distance, strength, innershadow, knockout, passes);
    // The shared fields are filled already, so each writer adds just what is particular to its
    // kind before storing.
    f->color = color;
    store(name, reinterpret_cast<Filter *>(f));
}

void s_bevel(const char *name, RGBA shadow, RGBA highlight, double blurx, double blury, double angle,
             double distance, float strength, char innershadow, char knockout, char, char ontop, int passes)
{
    BevelFilter *f = shadingFilter<BevelFilter>(FILTERTYPE_BEVEL, blurx, blury, angle, distance, strength,
                                                innershadow, knockout, passes);
    f->shadow = shadow;
    f->highlight = highlight;
    f->ontop = static_cast<U8>(ontop);
    store(name, reinterpret_cast<Filter *>(f));
}

void s_gradientglow(const char *name, const char *gradient, double blurx, double blury, double angle,
                    double distance, float strength, char innershadow, char knockout, char, char ontop,
                    int passes)
{
    // The gradient is looked up before the record is made, so an unknown name leaves no record
    // behind. Its .gradient command must therefore have run earlier.
    GradientDef *g = static_cast<GradientDef *>(dict_lookup(&gradients, gradient));
    if (!g)
        syntaxerror("unknown gradient %s", gradient);
    GradientGlowFilter *f = shadingFilter<GradientGlowFilter>(
        FILTERTYPE_GRADIENTGLOW, blurx, blury, angle, distance, strength, innershadow, knockout, passes);
    // Only a pointer into the definition is kept, so the definition must outlive the filter, and a
    // later change to it would show in every filter that uses it.
    f->gradient = &g->gradient;
    f->ontop = static_cast<U8>(ontop);
    store(name, reinterpret_cast<Filter *>(f));
}

// ---------------------------------------------------------------------------
// Commands

int c_blur(StringMap *args)
{
    const char *name = lu(args, "name");
    checkFiltername(name);
    // Only the radii and passes are filled and used; a blur has none of the other fields.
    Common c;
    blur(args, &c);
    c.passes = passes(args, 31, "blur");
    s_blur(name, c.blurx, c.blury, c.passes);
    return 0;
}

int c_dropshadow(StringMap *args)
{
    const char *name = lu(args, "name");
    checkFiltername(name);
    // The limit of 31 fits five bits, and false says that a drop shadow takes no ontop flag.
    Common c = shading(args, 31, "dropshadow", false);
    RGBA color = parseColor(lu(args, "color"));
    s_dropshadow(name, color, c.blurx, c.blury, c.angle, c.distance, c.strength, c.innershadow, c.knockout, 1,
                 c.passes);
    return 0;
}

int c_bevel(StringMap *args)
{
    const char *name = lu(args, "name");
    checkFiltername(name);
    // With ontop as an additional flag, one bit fewer is left for the passes, hence 15.
    Common c = shading(args, 15, "bevel", true);
    RGBA shadow = parseColor(lu(args, "shadow"));
    RGBA highlight = parseColor(lu(args, "highlight"));
    s_bevel(name, shadow, highlight, c.blurx, c.blury, c.angle, c.distance, c.strength, c.innershadow,
            c.knockout, 1, c.ontop, c.passes);
    return 0;
}

int c_gradientglow(StringMap *args)
{
    const char *name = lu(args, "name");
    checkFiltername(name);
    Common c = shading(args, 15, "gradientglow", true);
    // The gradient is passed by name and resolved in the writer, unlike colours, which are parsed
    // in the command.
    s_gradientglow(name, lu(args, "gradient"), c.blurx, c.blury, c.angle, c.distance, c.strength,
                   c.innershadow, c.knockout, 1, c.ontop, c.passes);
    return 0;
}
