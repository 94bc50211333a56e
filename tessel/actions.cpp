/*
 * Turns the script's action commands into tags of the open movie. Code for .action and .initaction
 * passes through codeSource, which also records in origin where the text came from; compileInto
 * reads that record, so codeSource has to run before s_action or s_initaction. Movies above
 * version 8 send .action code to s_as3action instead. The playback helpers return 0 for a name
 * they can't use, and the commands report an error once no helper is left to try.
 */
#include "tessel/actions.h"

#include <cstring>

#include "base/mem.h"
#include "base/strings.h"
#include "swf/actions.h"
#include "swf/jalswf.h"
#include "tessel/actioncode.h"
#include "tessel/actionscript3.h"
#include "tessel/commands.h"
#include "tessel/handlers.h"
#include "tessel/movie.h"
#include "tessel/values.h"

namespace
{

using ActionList = Owned<ActionRecord, swf_ActionFree>;

// Without an open movie the version counts as 0, which selects the path for versions up to 8.
int movieVersion()
{
    Movie *movie = currentMovie();
    return movie ? movie->fileVersion : 0;
}

// Where the code of the last codeSource came from.
CodeOrigin origin;

// The code of .action and .initaction: the file's text, or the label that
// follows the command (kept in `owned` when read from a file).
const char *codeSource(StringMap *args, Owned<char, jal_free> *owned)
{
    const char *path = lu(args, "filename");
    if (*path) {
        owned->reset(readfile(path));
        origin = fileOrigin(path);
        // The returned pointer may skip three bytes while owned keeps the start of the buffer, so
        // the caller must keep owned alive as long as it uses the code.
        const char *code = owned->get();
        // Editors on Windows start UTF-8 files with a byte-order mark.
        return strncmp(code, "\xEF\xBB\xBF", 3) ? code : code + 3;
    }
    readToken();
    if (type != LABEL)
        syntaxerror("colon (:) expected");
    // Taken while the label is still the current token, since labelOrigin reads the current line
    // and column.
    origin = labelOrigin();
    return text;
}

// The bytecode of code, appended to the current tag.
void compileInto(const char *code)
{
    compileCodeInto(tag, code, origin);
}

} // namespace

void s_action(const char *code)
{
    if (movieVersion() > 8) {
        s_as3action(code, nullptr);
        return;
    }
    movieState.insertTag(TAG_DOACTION);
    compileInto(code);
}

void s_initaction(const char *character, const char *code)
{
    Character *c = static_cast<Character *>(dict_lookup(&characters, character));
    // Checked before the tag is inserted, so an unknown character adds no tag.
    if (!c)
        syntaxerror("character %s not known", character);
    movieState.insertTag(TAG_DOINITACTION);
    swf_SetU16(tag, static_cast<U16>(c->id));
    compileInto(code);
}

int c_action(StringMap *args)
{
    Owned<char, jal_free> owned;
    // Needed besides the text because s_as3action places its messages in this file; going through
    // s_action would pass null and tie them to the script.
    const char *path = lu(args, "filename");
    const char *code = codeSource(args, &owned);
    if (movieVersion() > 8)
        s_as3action(code, *path ? path : nullptr);
    else
        s_action(code);
    return 0;
}

int c_initaction(StringMap *args)
{
    const char *character = lu(args, "name");
    Owned<char, jal_free> owned;
    s_initaction(character, codeSource(args, &owned));
    return 0;
}

// ---------------------------------------------------------------------------
// Frame actions and sounds

int s_swf3action(const char *name, const char *what)
{
    if (*name && !dict_contains(&instances, name))
        return 0;
    // Each call extends the list and returns it, starting from null. For an instance "ball" and
    // "stop" the list is SetTarget "ball", Stop, SetTarget "", End; an unknown word leaves out the
    // middle step.
    ActionRecord *a = action_SetTarget(nullptr, name);
    if (is(what, "nextframe"))
        a = action_NextFrame(a);
    else if (is(what, "previousframe"))
        a = action_PreviousFrame(a);
    else if (is(what, "stop"))
        a = action_Stop(a);
    else if (is(what, "play"))
        a = action_Play(a);
    a = action_SetTarget(a, "");
    a = action_End(a);
    ActionList actions(a);
    movieState.insertTag(TAG_DOACTION);
    swf_ActionSet(tag, actions.get());
    return 1;
}

int s_playsound(const char *name, int loops, int nomultiple, int stop)
{
    SoundDef *sound = static_cast<SoundDef *>(dict_lookup(&sounds, name));
    if (!sound)
        return 0;
    movieState.insertTag(TAG_STARTSOUND);
    swf_SetU16(tag, sound->id);
    SoundInfo info;
    memset(&info, 0, sizeof info);
    info.stop = static_cast<U8>(stop ? 1 : 0);
    info.nomultiple = static_cast<U8>(nomultiple ? 1 : 0);
    info.loops = static_cast<U16>(loops);
    swf_SetSoundInfo(tag, &info);
    return 1;
}

int c_nextframe(StringMap *args)
{
    const char *name = lu(args, "name");
    if (!s_swf3action(name, "nextframe"))
        syntaxerror("I don't know anything about movie \"%s\"", name);
    return 0;
}

int c_previousframe(StringMap *args)
{
    const char *name = lu(args, "name");
    if (!s_swf3action(name, "previousframe"))
        syntaxerror("I don't know anything about movie \"%s\"", name);
    return 0;
}

int c_stop(StringMap *args)
{
    const char *name = lu(args, "name");
    // The sound is tried first, so when a sound and an instance share a name only the sound is
    // stopped.
    if (!s_playsound(name, 0, 0, 1) && !s_swf3action(name, "stop"))
        syntaxerror("I don't know anything about sound/movie \"%s\"", name);
    return 0;
}

int c_play(StringMap *args)
{
    const char *name = lu(args, "name");
    const char *loopText = lu(args, "loop");
    const char *nomultipleText = lu(args, "nomultiple");
    int loops = parseInt(loopText);
    // Checked here because s_playsound narrows the count to 16 bits, where 65536 would turn into
    // 0.
    if (loops < 0 || loops > 65535)
        syntaxerror("loop count %s out of range (0 to 65535)", loopText);
    int nomultiple = is(nomultipleText, "nomultiple") ? 1 : parseInt(nomultipleText);
    if (!s_playsound(name, loops, nomultiple, 0) && !s_swf3action(name, "play"))
        syntaxerror("I don't know anything about sound/movie \"%s\"", name);
    return 0;
}
