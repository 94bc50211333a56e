// The actions of the SWF format: for each its name, its code, the first SWF
// version that has it and the format of its operand, one letter per field
// ("" for none; the letters are explained in swf/actions.h). The compiler
// writes actions by these codes and the SWF library reads, writes and dumps
// them by this list.
#ifndef ACTION_ACTIONCODES_H
#define ACTION_ACTIONCODES_H

// X(name, code, version, format), in the order of the SWF library's action
// table.
#define SWF_ACTIONS(X)                                                                                       \
    X(End, 0x00, 3, "")                                                                                      \
    X(GotoFrame, 0x81, 3, "f")                                                                               \
    X(GotoFrame2, 0x9f, 4, "m")                                                                              \
    X(GetUrl, 0x83, 3, "ul")                                                                                 \
    X(GetUrl2, 0x9a, 4, "m")                                                                                 \
    X(NextFrame, 0x04, 3, "")                                                                                \
    X(PreviousFrame, 0x05, 3, "")                                                                            \
    X(Play, 0x06, 3, "")                                                                                     \
    X(Stop, 0x07, 3, "")                                                                                     \
    X(ToggleQuality, 0x08, 3, "")                                                                            \
    X(StopSounds, 0x09, 3, "")                                                                               \
    X(WaitForFrame, 0x8a, 3, "fs")                                                                           \
    X(WaitForFrame2, 0x8d, 4, "s")                                                                           \
    X(SetTarget, 0x8b, 3, "t")                                                                               \
    X(SetTarget2, 0x20, 4, "")                                                                               \
    X(GotoLabel, 0x8c, 3, "l")                                                                               \
    X(Add, 0x0a, 4, "")                                                                                      \
    X(Multiply, 0x0c, 4, "")                                                                                 \
    X(Divide, 0x0d, 4, "")                                                                                   \
    X(Subtract, 0x0b, 4, "")                                                                                 \
    X(Less, 0x0f, 4, "")                                                                                     \
    X(Equals, 0x0e, 4, "")                                                                                   \
    X(And, 0x10, 4, "")                                                                                      \
    X(Or, 0x11, 4, "")                                                                                       \
    X(Not, 0x12, 4, "")                                                                                      \
    X(StringAdd, 0x21, 4, "")                                                                                \
    X(StringLength, 0x14, 4, "")                                                                             \
    X(MBStringLength, 0x31, 4, "")                                                                           \
    X(StringEquals, 0x13, 4, "")                                                                             \
    X(StringLess, 0x29, 4, "")                                                                               \
    X(StringExtract, 0x15, 4, "")                                                                            \
    X(MBStringExtract, 0x35, 4, "")                                                                          \
    X(Push, 0x96, 4, "p")                                                                                    \
    X(Pop, 0x17, 4, "")                                                                                      \
    X(ToInteger, 0x18, 4, "")                                                                                \
    X(CharToAscii, 0x32, 4, "")                                                                              \
    X(AsciiToChar, 0x33, 4, "")                                                                              \
    X(MBCharToAscii, 0x36, 4, "")                                                                            \
    X(MBAsciiToChar, 0x37, 4, "")                                                                            \
    X(Jump, 0x99, 4, "b")                                                                                    \
    X(If, 0x9d, 4, "b")                                                                                      \
    X(Call, 0x9e, 4, "")                                                                                     \
    X(GetVariable, 0x1c, 4, "")                                                                              \
    X(SetVariable, 0x1d, 4, "")                                                                              \
    X(GetProperty, 0x22, 4, "")                                                                              \
    X(SetProperty, 0x23, 4, "")                                                                              \
    X(RemoveSprite, 0x25, 4, "")                                                                             \
    X(StartDrag, 0x27, 4, "")                                                                                \
    X(EndDrag, 0x28, 4, "")                                                                                  \
    X(CloneSprite, 0x24, 4, "")                                                                              \
    X(Trace, 0x26, 4, "")                                                                                    \
    X(GetTime, 0x34, 4, "")                                                                                  \
    X(RandomNumber, 0x30, 4, "")                                                                             \
    X(Modulo, 0x3f, 5, "")                                                                                   \
    X(BitAnd, 0x60, 5, "")                                                                                   \
    X(BitLShift, 0x63, 5, "")                                                                                \
    X(BitOr, 0x61, 5, "")                                                                                    \
    X(BitRShift, 0x64, 5, "")                                                                                \
    X(BitURShift, 0x65, 5, "")                                                                               \
    X(BitXor, 0x62, 5, "")                                                                                   \
    X(Decrement, 0x51, 5, "")                                                                                \
    X(Increment, 0x50, 5, "")                                                                                \
    X(PushDuplicate, 0x4c, 5, "")                                                                            \
    X(StackSwap, 0x4d, 5, "")                                                                                \
    X(StoreRegister, 0x87, 5, "r")                                                                           \
    X(CallFunction, 0x3d, 5, "")                                                                             \
    X(DefineFunction, 0x9b, 5, "{")                                                                          \
    X(Return, 0x3e, 5, "")                                                                                   \
    X(GetMember, 0x4e, 5, "")                                                                                \
    X(SetMember, 0x4f, 5, "")                                                                                \
    X(CallMethod, 0x52, 5, "")                                                                               \
    X(Constantpool, 0x88, 5, "Cc")                                                                           \
    X(DefineLocal, 0x3c, 5, "")                                                                              \
    X(DefineLocal2, 0x41, 5, "")                                                                             \
    X(Makehash, 0x43, 5, "")                                                                                 \
    X(Delete, 0x3a, 5, "")                                                                                   \
    X(Delete2, 0x3b, 5, "")                                                                                  \
    X(Enumerate, 0x46, 5, "")                                                                                \
    X(Equals2, 0x49, 5, "")                                                                                  \
    X(InitArray, 0x42, 5, "")                                                                                \
    X(NewMethod, 0x53, 5, "")                                                                                \
    X(NewObject, 0x40, 5, "")                                                                                \
    X(TargetPath, 0x45, 5, "")                                                                               \
    X(With, 0x94, 5, "o")                                                                                    \
    X(ToNumber, 0x4a, 5, "")                                                                                 \
    X(ToString, 0x4b, 5, "")                                                                                 \
    X(TypeOf, 0x44, 5, "")                                                                                   \
    X(Add2, 0x47, 5, "")                                                                                     \
    X(Less2, 0x48, 5, "")                                                                                    \
    X(Greater, 0x67, 6, "")                                                                                  \
    X(StringGreater, 0x68, 6, "")                                                                            \
    X(Enumerate2, 0x55, 6, "")                                                                               \
    X(InstanceOf, 0x54, 6, "")                                                                               \
    X(StrictEquals, 0x66, 6, "")

// The code of each action, as SWFACTION_<name>.
enum {
// Only the name and the code of a row are used here; its version and format are dropped. X(Push,
// 0x96, 4, "p") becomes "SWFACTION_Push = 0x96,". As ## pastes the name, renaming a row renames
// the constant that the compiler's sources use. In the SWF format a code below 0x80 stands alone
// as one byte, while a code of 0x80 or above is followed by a 16-bit operand length, low byte
// first. Call (0x9e) is in the upper range although its format is empty.
#define SWF_ACTION_CODE(name, code, version, format) SWFACTION_##name = code,
    // The values are given explicitly, so the order of the rows has no effect on the codes:
    // Subtract is listed after Divide and still gets 0x0b. Two rows with the same code would
    // compile, since enumerators may share a value, but two rows with the same name would not. The
    // comma left after the last row is allowed in an enum. The helper macro is needed just for
    // this expansion; SWF_ACTIONS stays defined, so that other code can expand the list in its own
    // way.
    SWF_ACTIONS(SWF_ACTION_CODE)
#undef SWF_ACTION_CODE
};

#endif
