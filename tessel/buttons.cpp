#include "tessel/buttons.h"

#include <cstring>
#include <string>
#include <vector>

#include "base/mem.h"
#include "base/strings.h"
#include "swf/actions.h"
#include "swf/jalswf.h"
#include "tessel/actioncode.h"
#include "tessel/commands.h"
#include "tessel/handlers.h"
#include "tessel/movie.h"
#include "tessel/timeline.h"

ButtonDef mybutton;
int current_button_flags = 0;

namespace
{

// Where the open button's last condition starts in its tag: a condition
// that another follows says its size in 16 bits.
U32 last_condition = 0;
const U32 kMaxConditionSize = 65535;

// The innermost block when it is a button, else null.
BlockEntry *openButton()
{
    if (!stackpos || stack[stackpos - 1].type != BLOCK_BUTTON)
        return nullptr;
    return &stack[stackpos - 1];
}

// The state records, once, state by state: every character given for a
// state, on layers from 1 in the order of the .show commands. A button
// without a hit area takes what its up state shows as the area.
void setbuttonrecords(Tag *buttontag)
{
    if (mybutton.endofshapes)
        return;
    bool hit = false;
    for (const ButtonState &r : mybutton.records)
        hit = hit || (r.states & BS_HIT);
    for (U8 state : {BS_UP, BS_OVER, BS_DOWN, BS_HIT}) {
        U8 shown = state == BS_HIT && !hit ? static_cast<U8>(BS_UP) : state;
        U16 layer = 1;
        for (ButtonState &r : mybutton.records)
            if (r.states & shown)
                swf_ButtonSetRecord(buttontag, state, r.id, layer++, &r.matrix, &r.cxform);
    }
    swf_SetU8(buttontag, 0);
    mybutton.endofshapes = 1;
}

// After an .on_* command: a label holds the code for the bits collected so
// far; anything else leaves them for the next .on_* command.
// A condition holds one key code: a second key waiting for the same code
// gets a condition of its own, with a copy of the code.
std::vector<int> pending_keys;
const int kKeyMask = 0x7f << COND_KEY_SHIFT;

void buttonEvent(int bits)
{
    int key = bits & kKeyMask;
    int pending = current_button_flags & kKeyMask;
    if (key && pending && key != pending) {
        bool seen = false;
        for (int k : pending_keys)
            seen = seen || k == key;
        if (!seen)
            pending_keys.push_back(key);
        bits &= ~kKeyMask;
    }
    current_button_flags |= bits;
    if (noMoreTokens())
        return;
    readToken();
    if (type == LABEL) {
        int flags = current_button_flags;
        current_button_flags = 0;
        std::vector<int> keys;
        keys.swap(pending_keys);
        CodeOrigin origin = labelOrigin();
        s_buttonaction(flags, text, origin);
        for (int k : keys)
            s_buttonaction(k, text, origin);
    } else {
        pushBack();
    }
}

} // namespace

void s_button(const char *name, const char *as3name)
{
    // All buttons share one record, so a button cannot hold another, not
    // even inside a sprite.
    for (int k = 0; k < stackpos; k++)
        if (stack[k].type == BLOCK_BUTTON)
            syntaxerror(".button %s inside .button %s: buttons can't be nested", name, stack[k].name);

    movieState.insertTag(TAG_DEFINEBUTTON2);
    swf_SetU16(tag, static_cast<U16>(id));
    swf_ButtonSetFlags(tag, 0);
    mybutton = ButtonDef{};
    current_button_flags = 0;
    pending_keys.clear();

    BlockEntry *e = pushBlock(BLOCK_BUTTON);
    e->tag = tag;
    e->id = static_cast<U16>(id);
    e->name = qstrdup(name);
    e->as3name = qstrdup(as3name);
    e->oldrect = currentrect;
    memset(&currentrect, 0, sizeof currentrect);
    incrementid();
}

int c_button(StringMap *args)
{
    s_button(lu(args, "name"), lu(args, "as3name"));
    return 0;
}

void s_buttonput(const char *character, const char *as, Parameters p)
{
    BlockEntry *button = openButton();
    if (!button)
        syntaxerror(".show may only appear in .button");
    Character *c = static_cast<Character *>(dict_lookup(&characters, character));
    if (!c)
        syntaxerror("character %s not known (in .shape %s)", character, button->name);
    if (mybutton.endofshapes)
        syntaxerror("a .do may not precede a .show");

    Matrix m;
    s_instancepos(&m, c->size, &p);

    // Words of the list select states by their beginning: "h" is hover,
    // "s" or "i" the up state.
    static const struct {
        const char *word;
        U8 state;
    } words[] = {
        {"idle", BS_UP}, {"shape", BS_UP}, {"hover", BS_OVER}, {"pressed", BS_DOWN}, {"area", BS_HIT}};
    ButtonState record{};
    const char *cursor = as;
    while (*cursor) {
        const char *comma = strchr(cursor, ',');
        size_t len = comma ? static_cast<size_t>(comma - cursor) : strlen(cursor);
        std::string word(cursor, len);
        cursor += len + (comma ? 1 : 0);
        if (word.empty())
            continue;
        U8 state = 0;
        for (const auto &w : words) {
            if (len <= strlen(w.word) && !strncmp(w.word, word.c_str(), len)) {
                state = w.state;
                break;
            }
        }
        if (!state)
            syntaxerror("unknown \"as\" argument: \"%s\"", word.c_str());
        record.states |= state;
    }
    if (!record.states)
        return;
    if (mybutton.records.size() >= 65535)
        syntaxerror("button %s shows more than 65535 characters", button->name);
    record.id = static_cast<U16>(c->id);
    record.matrix = m;
    record.cxform = p.cxform;
    mybutton.records.push_back(record);
}

int c_show(StringMap *args)
{
    return c_placement(args, PLACE_BUTTON);
}

void s_buttonaction(int flags, const char *code, const CodeOrigin &origin)
{
    if (!flags)
        return;
    BlockEntry *button = openButton();
    if (!button || !button->tag || button->tag->id != TAG_DEFINEBUTTON2)
        syntaxerror("Need to be inside a button for .on_* commands");
    setbuttonrecords(button->tag);

    ActionRecord *actions = compileCode(code, origin);
    if (mybutton.nr_actions && button->tag->len - last_condition > kMaxConditionSize) {
        swf_ActionFree(actions);
        syntaxerror("the actions of an event of button %s take %u bytes: only the last event of a button "
                    "may take more than %u",
                    button->name, static_cast<unsigned>(button->tag->len - last_condition - 4),
                    static_cast<unsigned>(kMaxConditionSize - 4));
    }
    last_condition = button->tag->len;
    swf_ButtonSetCondition(button->tag, static_cast<U16>(flags));
    swf_ActionSet(button->tag, actions);
    swf_ActionFree(actions);
    mybutton.nr_actions++;
}

void s_finishButton(Tag *buttontag)
{
    setbuttonrecords(buttontag);
    if (!mybutton.nr_actions) {
        // One empty condition: no bits, an action list of only End.
        swf_SetU16(buttontag, 0);
        swf_SetU16(buttontag, 0);
        swf_SetU8(buttontag, 0);
    }
    swf_ButtonPostProcess(buttontag, mybutton.nr_actions);
}

// ---------------------------------------------------------------------------
// Events

namespace
{

struct EventValue {
    const char *value;
    int bits;
};

// The bits of the parameter's value; a value not in the table adds none.
template <size_t N> void eventCommand(StringMap *args, const char *parameter, const EventValue (&values)[N])
{
    const char *value = lu(args, parameter);
    int bits = 0;
    for (const EventValue &v : values)
        if (is(value, v.value))
            bits = v.bits;
    buttonEvent(bits);
}

} // namespace

int c_on_press(StringMap *args)
{
    if (is(lu(args, "position"), "outside"))
        syntaxerror("IDLE_OVERDOWN not supported by SWF");
    static const EventValue values[] = {
        {"inside", COND_OVERUP_OVERDOWN},
        {"anywhere", COND_OVERUP_OVERDOWN | COND_IDLE_OVERDOWN},
    };
    eventCommand(args, "position", values);
    return 0;
}

int c_on_release(StringMap *args)
{
    static const EventValue values[] = {
        {"inside", COND_OVERDOWN_OVERUP},
        {"outside", COND_OUTDOWN_IDLE},
        {"anywhere", COND_OVERDOWN_OVERUP | COND_OUTDOWN_IDLE | COND_OVERDOWN_IDLE},
    };
    eventCommand(args, "position", values);
    return 0;
}

int c_on_move_in(StringMap *args)
{
    static const EventValue values[] = {
        {"pressed", COND_OUTDOWN_OVERDOWN},
        {"not_pressed", COND_IDLE_OVERUP},
        {"any", COND_OUTDOWN_OVERDOWN | COND_IDLE_OVERUP | COND_IDLE_OVERDOWN},
    };
    eventCommand(args, "state", values);
    return 0;
}

int c_on_move_out(StringMap *args)
{
    static const EventValue values[] = {
        {"pressed", COND_OVERDOWN_OUTDOWN},
        {"not_pressed", COND_OVERUP_IDLE},
        {"any", COND_OVERDOWN_OUTDOWN | COND_OVERUP_IDLE | COND_OVERDOWN_IDLE},
    };
    eventCommand(args, "state", values);
    return 0;
}

int c_on_key(StringMap *args)
{
    const char *key = lu(args, "key");
    if (strlen(key) != 1)
        syntaxerror("invalid key: %s", key);
    unsigned char c = static_cast<unsigned char>(key[0]);
    if (c < 32 || c >= 128)
        syntaxerror("invalid character: %c", c);
    // The key field holds printable keys by their ASCII code.
    buttonEvent(c << COND_KEY_SHIFT);
    return 0;
}
