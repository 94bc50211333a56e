// Version-5 dialect: programs of every construct compiled to the exact
// action bytes of the SWF format.
#include "tests/action/actionbytes.h"

#include <gtest/gtest.h>

using namespace ab;

namespace
{

// One row: the source, and the complete output expected from it. The fields are filled by
// position, so a row that needs another version adds it as a fourth value after the bytes.
struct Case {
    const char *name;
    const char *source;
    Bytes expected;
    // Rows that leave this out compile at version 6. The exceptions are two version-3 rows, whose
    // strings go inline and not through a pool, and one version-5 row for for-in.
    int version = 6;
};

// Expression statements used by several cases.
const Bytes traceA = cat({push({C(0)}), op(GetVariable), op(Trace)});

// Needs no set-up or shared state; it ties the five tables of this file to the single test body
// below.
class Swf5Bytes : public testing::TestWithParam<Case>
{
};

// Runs once for each row of every table instantiated for this fixture, with the row's own version.
TEST_P(Swf5Bytes, Compiles)
{
    const Case &c = GetParam();
    expectBytes(c.source, c.version, c.expected);
}

// a() as a statement with the name at pool index n.
Bytes callStatement(int n)
{
    // The argument count lies under the function's name, and Pop drops the result, since a
    // statement must leave the stack as it found it. The length is 12 bytes: a Push of 3 + 5 + 2,
    // then two single-byte actions. Many branch distances below are 12, or 17 when a 5-byte Jump
    // follows the call.
    return cat({push({I(0), C(n)}), op(CallFunction), op(Pop)});
}

// Neighbouring constants share one Push until another action intervenes. Pool indices follow the
// order in which the compiler meets the strings, not the order of pushing: in f("a") the argument
// gets index 0 and the name index 1. Call arguments are pushed last first, then their count, then
// the name. For a method call the object and the method's name follow the count. An array literal
// is likewise reversed, while an object literal keeps source order, with each name below its
// value.
const Case expressions[] = {
    {"AssignmentOfSum", "x = a + b;",
     cat({pool({"x", "a", "b"}), push({C(0), C(1)}), op(GetVariable), push({C(2)}), op(GetVariable), op(Add2),
          op(SetVariable)})},
    {"CallArgumentsLastFirst", "f(1, 2);",
     cat({pool({"f"}), push({I(2), I(1), I(2), C(0)}), op(CallFunction), op(Pop)})},
    {"CallNamePooledAfterArguments", "f(\"a\");",
     cat({pool({"a", "f"}), push({C(0), I(1), C(1)}), op(CallFunction), op(Pop)})},
    {"MethodCall", "o.m(3);",
     cat({pool({"o", "m"}), push({I(3), I(1), C(0)}), op(GetVariable), push({C(1)}), op(CallMethod),
          op(Pop)})},
    {"MembersOfStringsAndParentheses", "x = \"a,b\".split(\",\"); y = (a + b).length;",
     cat({pool({"x", "a,b", ",", "split", "y", "a", "b", "length"}), push({C(0), C(2), I(1), C(1), C(3)}),
          op(CallMethod), op(SetVariable), push({C(4), C(5)}), op(GetVariable), push({C(6)}), op(GetVariable),
          op(Add2), push({C(7)}), op(GetMember), op(SetVariable)})},
    {"MembersOfParenthesisedValues", "x = (new A()).b; y = ([1]).length;",
     cat({pool({"x", "A", "b", "y", "length"}), push({C(0), I(0), C(1)}), op(NewObject), push({C(2)}),
          op(GetMember), op(SetVariable), push({C(3), I(1), I(1)}), op(InitArray), push({C(4)}),
          op(GetMember), op(SetVariable)})},
    {"MethodCallByKey", "o[k]();",
     cat({pool({"o", "k"}), push({I(0), C(0)}), op(GetVariable), push({C(1)}), op(GetVariable),
          op(CallMethod), op(Pop)})},
    {"GreaterPushesRightFirst", "trace(a > b);",
     cat({pool({"a", "b"}), push({C(1)}), op(GetVariable), push({C(0)}), op(GetVariable), op(Less2),
          op(Trace)})},
    {"LessOrEqual", "trace(a <= b);",
     cat({pool({"a", "b"}), push({C(1)}), op(GetVariable), push({C(0)}), op(GetVariable), op(Less2), op(Not),
          op(Trace)})},
    {"GreaterOrEqual", "trace(a >= b);",
     cat({pool({"a", "b"}), push({C(0)}), op(GetVariable), push({C(1)}), op(GetVariable), op(Less2), op(Not),
          op(Trace)})},
    {"NotEqual", "trace(a != 1);",
     cat({pool({"a"}), push({C(0)}), op(GetVariable), push({I(1)}), op(Equals2), op(Not), op(Trace)})},
    {"NegativeLiteralAndNegation", "trace(-5); trace(-x);",
     cat({pool({"x"}), push({I(-5)}), op(Trace), push({C(0)}), op(GetVariable), push({I(-1)}), op(Multiply),
          op(Trace)})},
    {"BitNot", "trace(~x);",
     cat({pool({"x"}), push({C(0)}), op(GetVariable), push({I(-1)}), op(BitXor), op(Trace)})},
    {"LogicalNot", "trace(!x);", cat({pool({"x"}), push({C(0)}), op(GetVariable), op(Not), op(Trace)})},
    {"OrKeepsLeftWhenTrue", "trace(a || b);",
     cat({pool({"a", "b"}), push({C(0)}), op(GetVariable), op(PushDuplicate), iff(7), op(Pop), push({C(1)}),
          op(GetVariable), op(Trace)})},
    {"AndKeepsLeftWhenFalse", "trace(a && b);",
     cat({pool({"a", "b"}), push({C(0)}), op(GetVariable), op(PushDuplicate), op(Not), iff(7), op(Pop),
          push({C(1)}), op(GetVariable), op(Trace)})},
    // || and && share one level: (a || b) && c.
    {"OrAndOneLevel", "trace(1 || 2 && 3);",
     cat({push({I(1)}), op(PushDuplicate), iff(9), op(Pop), push({I(2)}), op(PushDuplicate), op(Not), iff(9),
          op(Pop), push({I(3)}), op(Trace)})},
    // & binds tighter than ==.
    {"BitAndBeforeEquals", "trace(1 & 2 == 3);",
     cat({push({I(1), I(2)}), op(BitAnd), push({I(3)}), op(Equals2), op(Trace)})},
    {"ProductBeforeSum", "trace(1 + 2 * 3);",
     cat({push({I(1), I(2), I(3)}), op(Multiply), op(Add2), op(Trace)})},
    {"LeftAssociative", "trace(1 - 2 - 3);",
     cat({push({I(1), I(2)}), op(Subtract), push({I(3)}), op(Subtract), op(Trace)})},
    {"ShiftsBeforeComparison", "trace(1 << 2 < 3 >> 1 >>> 4);",
     cat({push({I(1), I(2)}), op(BitLShift), push({I(3), I(1)}), op(BitRShift), push({I(4)}), op(BitURShift),
          op(Less2), op(Trace)})},
    {"ModuloDivideXorOr", "trace(1 % 2 / 3 ^ 4 | 5);",
     cat({push({I(1), I(2)}), op(Modulo), push({I(3)}), op(Divide), push({I(4)}), op(BitXor), push({I(5)}),
          op(BitOr), op(Trace)})},
    {"AssignmentBindsTighterOnTheRight", "trace(a + b = 1);",
     cat({pool({"a", "b"}), push({C(0)}), op(GetVariable), push({I(1)}), op(PushDuplicate), push({C(1)}),
          op(StackSwap), op(SetVariable), op(Add2), op(Trace)})},
    {"Conditional", "trace(c ? 1 : 2);",
     cat({pool({"c"}), push({C(0)}), op(GetVariable), iff(13), push({I(2)}), jump(8), push({I(1)}),
          op(Trace)})},
    {"InstanceOf", "trace(a instanceof B);",
     cat({pool({"a", "B"}), push({C(0)}), op(GetVariable), push({C(1)}), op(GetVariable), op(InstanceOf),
          op(Trace)})},
    {"InstanceOfBeforePrefix", "trace(-a instanceof B);",
     cat({pool({"a", "B"}), push({C(0)}), op(GetVariable), push({C(1)}), op(GetVariable), op(InstanceOf),
          push({I(-1)}), op(Multiply), op(Trace)})},
    {"ArrayLiteral", "x = [1, 2, 3];",
     cat({pool({"x"}), push({C(0), I(3), I(2), I(1), I(3)}), op(InitArray), op(SetVariable)})},
    {"ObjectLiteralInSourceOrder", "o = {a: 1, b: \"s\"};",
     cat({pool({"o", "a", "s", "b"}), push({C(0), C(1), I(1), C(3), C(2), I(2)}), op(InitObject),
          op(SetVariable)})},
    {"EmptyObject", "o = {};", cat({pool({"o"}), push({C(0), I(0)}), op(InitObject), op(SetVariable)})},
    {"NewWithoutArguments", "o = new Foo;",
     cat({pool({"o", "Foo"}), push({C(0), I(0), C(1)}), op(NewObject), op(SetVariable)})},
    {"NewMemberWithArguments", "x = new a.b.C(1);",
     cat({pool({"x", "a", "b", "C"}), push({C(0), I(1), I(1), C(1)}), op(GetVariable), push({C(2)}),
          op(GetMember), push({C(3)}), op(NewMethod), op(SetVariable)})},
    {"NewMemberWithoutArguments", "x = new a.B;",
     cat({pool({"x", "a", "B"}), push({C(0), I(0), C(1)}), op(GetVariable), push({C(2)}), op(NewMethod),
          op(SetVariable)})},
    // A value after ||, && or ?: gets a Push of its own: a branch lands
    // behind the last operand's Push.
    {"ValueAfterOrIsNotMergedIntoItsOperand", "x = (e || 2) + 1;",
     cat({pool({"x", "e"}), push({C(0), C(1)}), op(GetVariable), op(PushDuplicate), iff(9), op(Pop),
          push({I(2)}), push({I(1)}), op(Add2), op(SetVariable)})},
    {"ValueAfterConditionalIsNotMergedIntoItsBranch", "x = (c ? 1 : 2) + 3;",
     cat({pool({"x", "c"}), push({C(0), C(1)}), op(GetVariable), iff(13), push({I(2)}), jump(8), push({I(1)}),
          push({I(3)}), op(Add2), op(SetVariable)})},
    {"MinusZeroIsADouble", "x = -0;", cat({pool({"x"}), push({C(0), D(-0.0)}), op(SetVariable)})},
    {"StrictEquality", "x = a === b; x = a !== b;",
     cat({pool({"x", "a", "b"}), push({C(0), C(1)}), op(GetVariable), push({C(2)}), op(GetVariable),
          op(StrictEquals), op(SetVariable), push({C(0), C(1)}), op(GetVariable), push({C(2)}),
          op(GetVariable), op(StrictEquals), op(Not), op(SetVariable)})},
    {"ModuloAndXorAssignments", "x %= 2; x ^= 3;",
     cat({pool({"x"}), push({C(0)}), op(PushDuplicate), op(GetVariable), push({I(2)}), op(Modulo),
          op(SetVariable), push({C(0)}), op(PushDuplicate), op(GetVariable), push({I(3)}), op(BitXor),
          op(SetVariable)})},
    {"NewWithArguments", "o = new Foo(1, \"a\");",
     cat({pool({"o", "a", "Foo"}), push({C(0), C(1), I(1), I(2), C(2)}), op(NewObject), op(SetVariable)})},
    {"Literals", "trace(2.5); trace(true); trace(null); trace('s');",
     cat({pool({"s"}), push({D(2.5)}), op(Trace), push({B(true)}), op(Trace), push({N()}), op(Trace),
          push({C(0)}), op(Trace)})},
    {"NegativeDouble", "trace(-1.5);", cat({push({D(-1.5)}), op(Trace)})},
    {"NumberForms", "trace(0x1F); trace(017); trace(018); trace(1.);",
     cat({push({I(31)}), op(Trace), push({I(15)}), op(Trace), push({I(18)}), op(Trace), push({D(1.0)}),
          op(Trace)})},
    {"IntegersBeyond32BitsAreDoubles", "trace(3000000000); trace(0xFFFFFFFF); trace(2147483647);",
     cat({push({D(3000000000.0)}), op(Trace), push({D(4294967295.0)}), op(Trace), push({I(2147483647)}),
          op(Trace)})},
    {"MemberByNameAndKey", "trace(o.p); trace(o[1]);",
     cat({pool({"o", "p"}), push({C(0)}), op(GetVariable), push({C(1)}), op(GetMember), op(Trace),
          push({C(0)}), op(GetVariable), push({I(1)}), op(GetMember), op(Trace)})},
    {"BuiltinFunctions", "trace(eval(\"v\")); trace(getTimer()); trace(random(5)); trace(length(\"s\"));",
     cat({pool({"v", "s"}), push({C(0)}), op(GetVariable), op(Trace), op(GetTime), op(Trace), push({I(5)}),
          op(RandomNumber), op(Trace), push({C(1)}), op(StringLength), op(Trace)})},
    {"MoreBuiltinFunctions",
     "trace(int(1)); trace(ord(1)); trace(chr(1)); trace(typeof(1)); trace(concat(1, 2));",
     cat({push({I(1)}), op(ToInteger), op(Trace), push({I(1)}), op(CharToAscii), op(Trace), push({I(1)}),
          op(AsciiToChar), op(Trace), push({I(1)}), op(TypeOf), op(Trace), push({I(1), I(2)}), op(StringAdd),
          op(Trace)})},
    {"KeywordsAsMemberNames", "mc.duplicateMovieClip(\"n\", 1); o.removeMovieClip(); o.loadVariables();",
     cat({pool({"mc", "n", "duplicateMovieClip", "o", "removeMovieClip", "loadVariables"}),
          push({I(1), C(1), I(2), C(0)}), op(GetVariable), push({C(2)}), op(CallMethod), op(Pop),
          push({I(0), C(3)}), op(GetVariable), push({C(4)}), op(CallMethod), op(Pop), push({I(0), C(3)}),
          op(GetVariable), push({C(5)}), op(CallMethod), op(Pop)})},
    {"KeywordsAnyCase", "TRACE(x.LENGTH);",
     cat({pool({"x", "length"}), push({C(0)}), op(GetVariable), push({C(1)}), op(GetMember), op(Trace)})},
    {"ReadInEveryVersion", "x = \"s\";", cat({push({S("x")}), push({S("s")}), op(SetVariable)}), 3},
};
// The operators || and && keep the left value as their result: it is duplicated, If tests the
// copy, and Pop drops the original only when the right side is needed. In a || b, iff(7) skips
// Pop, a 5-byte Push and GetVariable. Integers outside the signed 32-bit range become doubles, as
// does -0, which an integer cannot express. A leading 0 means octal when the digits allow it: 017
// is 15, but 018 is 18.
INSTANTIATE_TEST_SUITE_P(Expressions, Swf5Bytes, testing::ValuesIn(expressions), CaseName());

// A statement leaves nothing on the stack, while the same operation used as a value must leave one
// result. For variables, x++ as a statement pushes the name twice, reads, increments and stores.
// As a value it reads x, duplicates the old value, increments the copy, then pushes the name and
// swaps it under the new value for SetVariable, which leaves the old one. The prefix form
// duplicates after the change, so the new value stays.
const Case assignments[] = {
    {"VarWithValuePoolsNameAfterValue", "var v = \"s\";",
     cat({pool({"s", "v"}), push({C(1), C(0)}), op(DefineLocal)})},
    {"VarWithoutValue", "var a, b = 1;",
     cat({pool({"a", "b"}), push({C(0)}), op(DefineLocal2), push({C(1), I(1)}), op(DefineLocal)})},
    {"MemberAssignment", "o.p = 1; o[k] = 2;",
     cat({pool({"o", "p", "k"}), push({C(0)}), op(GetVariable), push({C(1), I(1)}), op(SetMember),
          push({C(0)}), op(GetVariable), push({C(2)}), op(GetVariable), push({I(2)}), op(SetMember)})},
    {"CompoundVariable", "x += 1;",
     cat({pool({"x"}), push({C(0)}), op(PushDuplicate), op(GetVariable), push({I(1)}), op(Add2),
          op(SetVariable)})},
    {"CompoundOperators", "x -= 1; x *= 1; x /= 1; x &= 1; x |= 1; x <<= 1; x >>= 1; x >>>= 1;",
     [] {
         // The name is pooled once, before the loop: all eight statements use the same index, and
         // the pool record stands once at the front.
         Bytes b = pool({"x"});
         // The order must match the source text above. PushDuplicate supplies the second copy of
         // the name, so the stack holds name, name, then name, old value, and finally name, new
         // value for SetVariable.
         for (uint8_t code : {Subtract, Multiply, Divide, BitAnd, BitOr, BitLShift, BitRShift, BitURShift})
             b = cat({b, push({C(0)}), op(PushDuplicate), op(GetVariable), push({I(1)}), op(code),
                      op(SetVariable)});
         return b;
     }()},
    {"CompoundMemberByName", "o.p -= 2;",
     cat({pool({"o", "p"}), push({C(0)}), op(GetVariable), op(PushDuplicate), push({C(1)}), op(GetMember),
          push({I(2)}), op(Subtract), push({C(1)}), op(StackSwap), op(SetMember)})},
    {"CompoundMemberByKey", "o[k] *= 3;",
     cat({pool({"o", "k"}), push({C(1)}), op(GetVariable), push({C(0)}), op(GetVariable), storeRegister(0),
          op(StackSwap), op(PushDuplicate), push({R(0)}), op(StackSwap), op(GetMember), push({I(3)}),
          op(Multiply), op(SetMember)})},
    {"IncrementStatementsBothOrders", "++x; x--;",
     cat({pool({"x"}), push({C(0)}), op(PushDuplicate), op(GetVariable), op(Increment), op(SetVariable),
          push({C(0)}), op(PushDuplicate), op(GetVariable), op(Decrement), op(SetVariable)})},
    {"IncrementMemberStatements", "o.p++; --o[k];",
     cat({pool({"o", "p", "k"}), push({C(0)}),      op(GetVariable), op(PushDuplicate), push({C(1)}),
          op(GetMember),         op(Increment),     push({C(1)}),    op(StackSwap),     op(SetMember),
          push({C(2)}),          op(GetVariable),   push({C(0)}),    op(GetVariable),   storeRegister(0),
          op(StackSwap),         op(PushDuplicate), push({R(0)}),    op(StackSwap),     op(GetMember),
          op(Decrement),         op(SetMember)})},
    {"PostfixVariableLeavesOldValue", "trace(x++);",
     cat({pool({"x"}), push({C(0)}), op(GetVariable), op(PushDuplicate), op(Increment), push({C(0)}),
          op(StackSwap), op(SetVariable), op(Trace)})},
    {"PrefixVariableLeavesNewValue", "trace(--x);",
     cat({pool({"x"}), push({C(0)}), op(GetVariable), op(Decrement), op(PushDuplicate), push({C(0)}),
          op(StackSwap), op(SetVariable), op(Trace)})},
    {"PrefixMemberByName", "trace(++o.p);",
     cat({pool({"o", "p"}), push({C(0)}), op(GetVariable), op(PushDuplicate), push({C(1)}), op(StackSwap),
          push({C(1)}), op(GetMember), op(Increment), storeRegister(0), op(SetMember), push({R(0)}),
          op(Trace)})},
    {"PostfixMemberByName", "trace(o.p--);",
     cat({pool({"o", "p"}), push({C(0)}), op(GetVariable), op(PushDuplicate), push({C(1)}), op(GetMember),
          storeRegister(0), op(StackSwap), push({C(1), R(0)}), op(Decrement), op(SetMember), op(Trace)})},
    {"PrefixMemberByKeyEvaluatesKeyOnce", "trace(++o[k]);",
     cat({pool({"o", "k"}), push({C(1)}), op(GetVariable), push({C(0)}), op(GetVariable), storeRegister(0),
          op(StackSwap), op(PushDuplicate), push({R(0)}), op(StackSwap), op(GetMember), op(Increment),
          storeRegister(0), op(SetMember), push({R(0)}), op(Trace)})},
    {"PostfixMemberByKey", "trace(o[k]++);",
     cat({pool({"o", "k"}), push({C(1)}), op(GetVariable), push({C(0)}), op(GetVariable), storeRegister(0),
          op(StackSwap), op(PushDuplicate), push({R(0)}), op(StackSwap), op(GetMember), storeRegister(0),
          op(Increment), op(SetMember), push({R(0)}), op(Trace)})},
    {"AssignmentAsValue", "trace(x = 1); trace(o.p = 2);",
     cat({pool({"x", "o", "p"}), push({I(1)}), op(PushDuplicate), push({C(0)}), op(StackSwap),
          op(SetVariable), op(Trace), push({C(1)}), op(GetVariable), push({C(2), I(2)}), storeRegister(0),
          op(SetMember), push({R(0)}), op(Trace)})},
    {"ChainedAssignment", "a = b = 1;",
     cat({pool({"a", "b"}), push({C(0), I(1)}), op(PushDuplicate), push({C(1)}), op(StackSwap),
          op(SetVariable), op(SetVariable)})},
    {"Delete", "delete x; delete o.p; delete o[k];",
     cat({pool({"x", "o", "p", "k"}), push({C(0)}), op(Delete2), push({C(1)}), op(GetVariable), push({C(2)}),
          op(Delete), push({C(1)}), op(GetVariable), push({C(3)}), op(GetVariable), op(Delete)})},
};
// For o[k] the key is evaluated once, before the object. Register 0 holds the object while the
// stack goes from k, o to o, k, then o, k, k and o, k, o, k; GetMember uses the upper pair and
// SetMember later the lower one. Then register 0 is reused for the result: o[k]++ stores it before
// Increment, ++o[k] after. With a fixed name, as in o.p -= 2, no register is needed, because the
// name can be pushed again and swapped under the value.
INSTANTIATE_TEST_SUITE_P(Assignments, Swf5Bytes, testing::ValuesIn(assignments), CaseName());

// The drain that empties a for-in loop's names down to Enumerate's marker.
const Bytes drain = cat({push({N()}), op(Equals2), op(Not), iff(-11)});
// for-in test part: StoreRegister 0; Push null; Equals2; If(skip).
Bytes forInTest(int skip)
{
    // StoreRegister copies the name without popping it, so Equals2 consumes the name itself and
    // the stack drops by one entry on each pass. At the end it consumes the null marker, which
    // leaves nothing to clean up. These records take 4 + 4 + 1 + 5 = 14 bytes, so a loop's
    // backward Jump is 14 plus the skip: 27 for a skip of 13.
    return cat({storeRegister(0), push({N()}), op(Equals2), iff(skip)});
}

// Distances are counted from the end of the branch. A for loop places its update before the test,
// so the first pass enters with jump(9) over those 9 bytes, and both the loop's end and continue
// jump back to the update. In the row with trace(i), the update takes 9 bytes, the test 21, the
// body 7 and the closing Jump 5, hence jump(-42). A do loop's continue goes forward to its test,
// which is why it gives jump(0) when nothing lies between.
const Case control[] = {
    {"IfElseThenPartLast", "if (a) b(); else c();",
     cat({pool({"a", "b", "c"}), push({C(0)}), op(GetVariable), iff(17), callStatement(2), jump(12),
          callStatement(1)})},
    {"IfWithoutElse", "if (a) b();",
     cat({pool({"a", "b"}), push({C(0)}), op(GetVariable), op(Not), iff(12), callStatement(1)})},
    {"ElseBindsToNearestIf", "if (a) if (b) c(); else d();",
     cat({pool({"a", "b", "c", "d"}), push({C(0)}), op(GetVariable), op(Not), iff(40), push({C(1)}),
          op(GetVariable), iff(17), callStatement(3), jump(12), callStatement(2)})},
    {"While", "while (i < 3) i++;",
     cat({pool({"i"}), push({C(0)}), op(GetVariable), push({I(3)}), op(Less2), op(Not), iff(14), push({C(0)}),
          op(PushDuplicate), op(GetVariable), op(Increment), op(SetVariable), jump(-35)})},
    {"DoWhile", "do { i++; } while (i < 3);",
     cat({pool({"i"}), push({C(0)}), op(PushDuplicate), op(GetVariable), op(Increment), op(SetVariable),
          push({C(0)}), op(GetVariable), push({I(3)}), op(Less2), iff(-29)})},
    {"ForSkipsUpdateOnFirstPass", "for (i = 0; i < 3; i++) trace(i);",
     cat({pool({"i"}), push({C(0), I(0)}), op(SetVariable), jump(9), push({C(0)}), op(PushDuplicate),
          op(GetVariable), op(Increment), op(SetVariable), push({C(0)}), op(GetVariable), push({I(3)}),
          op(Less2), op(Not), iff(12), push({C(0)}), op(GetVariable), op(Trace), jump(-42)})},
    {"ForWithoutParts", "for (;;) break;", cat({jump(5), jump(-10)})},
    {"ContinueAndBreakInWhile", "while (a) { if (b) continue; break; }",
     cat({pool({"a", "b"}), push({C(0)}), op(GetVariable), op(Not), iff(27), push({C(1)}), op(GetVariable),
          op(Not), iff(5), jump(-29), jump(5), jump(-39)})},
    {"ContinueInDoWhileTestsCondition", "do continue; while (a);",
     cat({pool({"a"}), jump(0), push({C(0)}), op(GetVariable), iff(-16)})},
    {"ContinueInForRunsUpdate", "for (i = 0; i < 1; i++) continue;",
     cat({pool({"i"}), push({C(0), I(0)}), op(SetVariable), jump(9), push({C(0)}), op(PushDuplicate),
          op(GetVariable), op(Increment), op(SetVariable), push({C(0)}), op(GetVariable), push({I(1)}),
          op(Less2), op(Not), iff(10), jump(-35), jump(-40)})},
    {"ForIn", "for (k in o) trace(k);",
     cat({pool({"o", "k"}), push({C(0)}), op(Enumerate), forInTest(20), push({C(1), R(0)}), op(SetVariable),
          push({C(1)}), op(GetVariable), op(Trace), jump(-34)})},
    {"ForVarIn", "for (var k in o) ;",
     cat({pool({"o", "k"}), push({C(0)}), op(Enumerate), forInTest(13), push({C(1), R(0)}), op(DefineLocal),
          jump(-27)})},
    {"ForInMemberUsesEnumerate2", "for (k in o.sub) ;",
     cat({pool({"o", "sub", "k"}), push({C(0)}), op(GetVariable), push({C(1)}), op(GetMember), op(Enumerate2),
          forInTest(13), push({C(2), R(0)}), op(SetVariable), jump(-27)})},
    {"ForInMemberAtVersion5UsesEnumerate2", "for (k in o.sub) ;",
     cat({pool({"o", "sub", "k"}), push({C(0)}), op(GetVariable), push({C(1)}), op(GetMember), op(Enumerate2),
          forInTest(13), push({C(2), R(0)}), op(SetVariable), jump(-27)}),
     5},
    {"ForInCallUsesEnumerate2", "for (k in f()) ;",
     cat({pool({"f", "k"}), push({I(0), C(0)}), op(CallFunction), op(Enumerate2), forInTest(13),
          push({C(1), R(0)}), op(SetVariable), jump(-27)})},
    {"BreakInForInDrainsNames", "for (k in o) break;",
     cat({pool({"o", "k"}), push({C(0)}), op(Enumerate), forInTest(29), push({C(1), R(0)}), op(SetVariable),
          drain, jump(5), jump(-43)})},
    {"ContinueInForInTakesNextName", "for (k in o) continue;",
     cat({pool({"o", "k"}), push({C(0)}), op(Enumerate), forInTest(18), push({C(1), R(0)}), op(SetVariable),
          jump(-27), jump(-32)})},
    {"ReturnInForInDrainsNames", "function f() { for (k in o) return 1; }",
     cat({pool({"o", "k"}),
          defineFunction("f", {},
                         cat({push({C(0)}), op(Enumerate), forInTest(33), push({C(1), R(0)}), op(SetVariable),
                              drain, push({I(1)}), op(Return), jump(-47)}))})},
    {"ReturnInSwitchInForInPopsThenDrains", "function f() { for (k in o) switch (k) { case 1: return; } }",
     cat({pool({"o", "k"}),
          defineFunction(
              "f", {},
              cat({push({C(0)}), op(Enumerate), forInTest(58), push({C(1), R(0)}), op(SetVariable),
                   push({C(1)}), op(GetVariable), op(PushDuplicate), push({I(1)}), op(Equals2), op(Not),
                   iff(17), op(Pop), drain, push({N()}), op(Return), jump(0), op(Pop), jump(-72)}))})},
    {"ContinueInSwitchPopsSwitchValue", "while (a) switch (b) { case 1: continue; }",
     cat({pool({"a", "b"}), push({C(0)}), op(GetVariable), op(Not), iff(39), push({C(1)}), op(GetVariable),
          op(PushDuplicate), push({I(1)}), op(Equals2), op(Not), iff(6), op(Pop), jump(-40), jump(0), op(Pop),
          jump(-51)})},
    {"SwitchFallThroughSkipsNextTest", "switch (x) { case 1: a(); case 2: b(); break; }",
     cat({pool({"x", "a", "b"}), push({C(0)}), op(GetVariable), op(PushDuplicate), push({I(1)}), op(Equals2),
          op(Not), iff(17), callStatement(1), jump(16), op(PushDuplicate), push({I(2)}), op(Equals2), op(Not),
          iff(12), callStatement(2), jump(0), op(Pop)})},
    {"SwitchDefaultLast", "switch (x) { case 1: a(); break; default: b(); }",
     cat({pool({"x", "a", "b"}), push({C(0)}), op(GetVariable), op(PushDuplicate), push({I(1)}), op(Equals2),
          op(Not), iff(17), callStatement(1), jump(17), callStatement(2), jump(0), op(Pop)})},
    {"SwitchDefaultFirstTestsValuesFirst", "switch (x) { default: a(); case 1: b(); break; }",
     cat({pool({"x", "a", "b"}), push({C(0)}), op(GetVariable), op(PushDuplicate), push({I(1)}), op(Equals2),
          iff(17), jump(0), callStatement(1), callStatement(2), jump(0), op(Pop)})},
    // No value matches: the jump after the tests enters the default's own
    // body (past the first body and its break), then falls into case 2.
    {"SwitchDefaultInTheMiddleEntersItsOwnBody", "switch (x) { case 1: a(); break; default: b(); case 2: c(); }",
     cat({pool({"x", "a", "b", "c"}), push({C(0)}), op(GetVariable), op(PushDuplicate), push({I(1)}),
          op(Equals2), iff(20), op(PushDuplicate), push({I(2)}), op(Equals2), iff(34), jump(17), callStatement(1),
          jump(24), callStatement(2), callStatement(3), op(Pop)})},
    {"SwitchBreakInsideCaseBody", "switch (x) { case 1: break; a(); }",
     cat({pool({"x", "a"}), push({C(0)}), op(GetVariable), op(PushDuplicate), push({I(1)}), op(Equals2),
          op(Not), iff(17), jump(17), callStatement(1), jump(0), op(Pop)})},
    {"EmptyCaseFallsThrough", "switch (x) { case 1: case 2: a(); }",
     cat({pool({"x", "a"}), push({C(0)}), op(GetVariable), op(PushDuplicate), push({I(1)}), op(Equals2),
          op(Not), iff(5), jump(16), op(PushDuplicate), push({I(2)}), op(Equals2), op(Not), iff(12),
          callStatement(1), jump(0), op(Pop)})},
    {"EmptySwitch", "switch (x) { }", cat({pool({"x"}), push({C(0)}), op(GetVariable), op(Pop)})},
    {"With", "with (o) { x = 1; }",
     cat({pool({"o", "x"}), push({C(0)}), op(GetVariable), rec(0x94, {11, 0}), push({C(1), I(1)}),
          op(SetVariable)})},
    // A break leaves the with block through its end with the code 1 on the
    // stack; the code after the block breaks the loop.
    {"BreakInWithLeavesThroughTheBlockEnd", "while (a) with (o) { break; }",
     cat({pool({"a", "o"}), push({C(0)}), op(GetVariable), op(Not), iff(57), push({C(1)}), op(GetVariable),
          rec(0x94, {26, 0}), jump(13), push({I(0)}), jump(8), push({I(1)}), iff(5), jump(5), jump(5),
          jump(-69)})},
    {"BreakAndContinueInWith", "while (a) with (o) { if (b) break; continue; }",
     cat({pool({"a", "o", "b"}), push({C(0)}), op(GetVariable), op(Not), iff(108), push({C(1)}),
          op(GetVariable), rec(0x94, {56, 0}),
          cat({push({C(2)}), op(GetVariable), op(Not), iff(5), jump(18), jump(26), push({I(0)}), jump(21),
               push({I(1)}), jump(8), push({I(2)})}),
          cat({op(PushDuplicate), push({I(2)}), op(Equals2), iff(15), iff(5), jump(11), jump(11), op(Pop),
               jump(-115), jump(-120)})})},
    {"FunctionWithParameters", "function f(a, b) { return a; }",
     cat({pool({"a"}), defineFunction("f", {"a", "b"}, cat({push({C(0)}), op(GetVariable), op(Return)}))})},
    {"FunctionsComeFirst", "trace(1); function f() {} function g() { return; }",
     cat({defineFunction("f", {}, {}), defineFunction("g", {}, cat({push({N()}), op(Return)})), push({I(1)}),
          op(Trace)})},
    {"FunctionLiteral", "f = function (x) { return x; };",
     cat({pool({"f", "x"}), push({C(0)}),
          defineFunction("", {"x"}, cat({push({C(1)}), op(GetVariable), op(Return)})), op(SetVariable)})},
    {"EmptyStatementsKeepTheRest", "{ ; trace(a); } ;;", cat({pool({"a"}), traceA})},
};
// Whatever leaves a construct early has to remove what that construct keeps on the stack. A switch
// keeps its value there, so continue and return inside it emit a Pop first. A for-in keeps the
// remaining names, so break and return drain them, while continue must not. Return drains before
// it pushes its result; otherwise the drain would consume the result. When a case falls through, a
// Jump skips the next case's test: jump(16) covers PushDuplicate, an 8-byte Push, Equals2, Not and
// If.
INSTANTIATE_TEST_SUITE_P(Control, Swf5Bytes, testing::ValuesIn(control), CaseName());

// The method is recognised in the spelling "GET" or "POST"; "post" counts as no method and gives
// 0. It is combined with the form's own bits, so loadMovie with "GET" is 0x41. The Num forms turn
// a level into a target name: a literal 2 becomes the string "_level2" at compile time, while an
// expression is joined to "_level" at run time with StringAdd. The clip depth gets 16384 added by
// an Add action, not by folding 1 + 16384.
const Case builtins[] = {
    {"GetUrlMethods",
     "getURL(\"u\", \"t\"); getURL(\"u\", \"t\", \"GET\"); getURL(\"u\", \"t\", \"POST\");"
     " getURL(\"u\", \"t\", \"post\");",
     cat({pool({"u", "t"}), push({C(0), C(1)}), getUrl2(0), push({C(0), C(1)}), getUrl2(1),
          push({C(0), C(1)}), getUrl2(2), push({C(0), C(1)}), getUrl2(0)})},
    {"LoadForms",
     "loadVariables(\"u\", \"t\"); loadMovie(\"u\", \"t\", \"GET\"); loadVariablesNum(\"u\", 2);",
     cat({pool({"u", "t", "_level2"}), push({C(0), C(1)}), getUrl2(0xC0), push({C(0), C(1)}), getUrl2(0x41),
          push({C(0), C(2)}), getUrl2(0x80)})},
    {"LevelFromNumberOrExpression", "loadMovieNum(\"u\", 3); loadMovieNum(\"u\", n, \"POST\");",
     cat({pool({"u", "_level3", "n", "_level"}), push({C(0), C(1)}), getUrl2(0), push({C(0), C(3), C(2)}),
          op(GetVariable), op(StringAdd), getUrl2(2)})},
    {"Timeline", "nextFrame(); prevFrame(); play(); stop(); stopSounds(); toggleQuality();",
     cat({op(NextFrame), op(PrevFrame), op(Play), op(Stop), op(StopSounds), op(ToggleQuality)})},
    {"Targets", "setTarget(\"a\"); setTarget(t);",
     cat({pool({"t"}), rec(0x8B, strings({"a"})), push({C(0)}), op(GetVariable), op(SetTarget2)})},
    {"Clips", "duplicateMovieClip(\"a\", \"b\", 1); removeMovieClip(\"a\");",
     cat({pool({"a", "b"}), push({C(0), C(1), I(1), I(16384)}), op(Add), op(CloneSprite), push({C(0)}),
          op(RemoveSprite)})},
    {"GetUrl1", "getURL1(\"u\", \"t\");", rec(0x83, strings({"u", "t"}))},
    {"GlobalFunctionsWithResults", "x = targetPath(m); x = SUBSTRING(s, 1, 2); x = mbchr(65);",
     cat({pool({"x", "m", "s"}), push({C(0), C(1)}), op(GetVariable), op(TargetPath), op(SetVariable),
          push({C(0), C(2)}), op(GetVariable), push({I(1), I(2)}), op(StringExtract), op(SetVariable),
          push({C(0), I(65)}), op(MBAsciiToChar), op(SetVariable)})},
    {"GlobalFunctionsWithoutResults", "stopAllSounds(); set(\"v\", 1); call(\"f\");",
     cat({pool({"v", "f"}), op(StopSounds), push({U()}), op(Pop), push({C(0), I(1)}), op(SetVariable),
          push({U()}), op(Pop), push({C(1)}), rec(0x9E, {}), push({U()}), op(Pop)})},
    {"FsCommand", "fscommand(\"quit\"); fscommand(\"a\", b);",
     cat({pool({"quit", "FSCommand:", "", "a", "b"}), push({C(1), C(0)}), op(StringAdd), push({C(2)}),
          getUrl2(0), push({U()}), op(Pop), push({C(1), C(3)}), op(StringAdd), push({C(4)}), op(GetVariable),
          getUrl2(0), push({U()}), op(Pop)})},
    {"PropertyFunctions", "x = getProperty(m, _alpha); setProperty(\"m\", _X, getProperty(\"\", _name));",
     cat({pool({"x", "m", "_alpha", "_X", "", "_name"}), push({C(0), C(1)}), op(GetVariable), push({I(6)}),
          op(GetProperty), op(SetVariable), push({C(1), I(0), C(4), I(13)}), op(GetProperty), op(SetProperty),
          push({U()}), op(Pop)})},
    {"PropertyFunctionsNeedAPropertyName", "getProperty(m, _nothing); setProperty(m, _x);",
     cat({pool({"m", "_nothing", "getProperty", "_x", "setProperty"}), push({C(1)}), op(GetVariable),
          push({C(0)}), op(GetVariable), push({I(2), C(2)}), op(CallFunction), op(Pop), push({C(3)}),
          op(GetVariable), push({C(0)}), op(GetVariable), push({I(2), C(4)}), op(CallFunction), op(Pop)})},
    {"OtherCountsStayCalls", "targetPath(); fscommand(1, 2, 3);",
     cat({pool({"targetPath", "fscommand"}), push({I(0), C(0)}), op(CallFunction), op(Pop),
          push({I(3), I(2), I(1), I(3), C(1)}), op(CallFunction), op(Pop)})},
};
// Functions that map to actions without a result push undefined, so that the statement's Pop has
// something to remove, as after a true call. The property functions put a number in place of a
// known property name, 6 for _alpha, yet the name still takes a place in the pool and shifts the
// indices behind it. With an unknown name, or an argument count that does not fit, the source
// compiles to an ordinary function call.
INSTANTIATE_TEST_SUITE_P(Builtins, Swf5Bytes, testing::ValuesIn(builtins), CaseName());

// Each word gives its action directly, with no stack bookkeeping around it. Several words share an
// action: add and newAdd both give Add2, and the older forms need oldAdd, oldEquals and
// oldLessThan. The long row pairs words and bytes by position, so a new word must go in at the
// same place in both lists. A Push written in an asm block stays separate from a Push that follows
// it, though ordinary code would merge the two.
const Case assembler[] = {
    {"PushItems", "asm { push 1, 2.5, \"s\", true, null, r:3 };",
     cat({pool({"s"}), push({I(1), D(2.5), C(0), B(true), N(), R(3)})})},
    {"PushIsNeverMerged", "asm { push 1 }; trace(2);", cat({push({I(1)}), push({I(2)}), op(Trace)})},
    {"PushStringBelowVersion5", "asm { push \"s\" };", push({S("s")}), 3},
    {"Words",
     "asm { callFunction return callMethod and or xor modulo add newAdd lessThan newLessThan equals "
     "newEquals "
     "inc dec typeof instanceof enumerate delete new initArray initObject getMember setMember shiftLeft "
     "shiftRight shiftRight2 var varEquals oldAdd subtract multiply divide oldEquals oldLessThan logicalAnd "
     "logicalOr not stringEq stringLength substring int dup swap pop getVariable setVariable setTargetExpr "
     "concat duplicateMovieClip removeMovieClip trace stringLessThan random mbLength ord chr getTimer "
     "mbSubstring mbOrd mbChr };",
     Bytes{CallFunction,
           Return,
           CallMethod,
           BitAnd,
           BitOr,
           BitXor,
           Modulo,
           Add2,
           Add2,
           Less2,
           Less2,
           Equals2,
           Equals2,
           Increment,
           Decrement,
           TypeOf,
           InstanceOf,
           Enumerate,
           Delete2,
           NewObject,
           InitArray,
           InitObject,
           GetMember,
           SetMember,
           BitLShift,
           BitRShift,
           BitURShift,
           DefineLocal2,
           DefineLocal,
           Add,
           Subtract,
           Multiply,
           Divide,
           Equals,
           Less,
           And,
           Or,
           Not,
           StringEquals,
           StringLength,
           StringExtract,
           ToInteger,
           PushDuplicate,
           StackSwap,
           Pop,
           GetVariable,
           SetVariable,
           SetTarget2,
           StringAdd,
           CloneSprite,
           RemoveSprite,
           Trace,
           StringLess,
           RandomNumber,
           MBStringLength,
           CharToAscii,
           AsciiToChar,
           GetTime,
           MBStringExtract,
           MBCharToAscii,
           MBAsciiToChar}},
    {"WordsAnyCase", "ASM { DUP Swap };", Bytes{PushDuplicate, StackSwap}},
    {"SetRegister", "asm { setRegister r:2 };", storeRegister(2)},
    {"BranchesToLabels", "asm { top: push 1 branchIfTrue top \"out\": branch \"out\" };",
     cat({push({I(1)}), iff(-13), jump(-5)})},
    {"ForwardBranch", "asm { branchAlways \"skip\" pop skip: };", cat({jump(1), op(Pop)})},
    {"With", "asm { with pop pop end };", cat({rec(0x94, {2, 0}), op(Pop), op(Pop)})},
    {"AssemblerWordsAreNamesOutside", "push = dup;",
     cat({pool({"push", "dup"}), push({C(0), C(1)}), op(GetVariable), op(SetVariable)})},
};
// Label rows check distances in both directions. The branch to top goes back over the 8-byte Push
// and its own 5 bytes, hence -13; a branch to itself is -5; the forward one skips a single Pop,
// hence 1. A label may be written as a word or as a string. In the With row the two bytes after
// 0x94 give the length of the block up to end, here 2.
INSTANTIATE_TEST_SUITE_P(Assembler, Swf5Bytes, testing::ValuesIn(assembler), CaseName());

// With no strings and no code, not even a constant pool record may appear.
TEST(Swf5, EmptyAndCommentOnlyProgramsCompileToNothing)
{
    // The last source shows that a block comment left open runs to the end of the input and counts
    // as neither an error nor code.
    for (const char *source : {"", "   \n", "// only a comment", "/* block */", "/* never closed"}) {
        Result r = compile(source, 6);
        EXPECT_TRUE(r.ok) << source;
        EXPECT_TRUE(r.bytes.empty()) << source;
        EXPECT_EQ(r.errors, "");
    }
}

// The literal number and the literal label are stored inside their records, so "lbl" never reaches
// the pool, which holds f alone. Expressions go through the stack. Unlike the version-4 dialect,
// callFrame(f) reads the variable f and does not push its name.
TEST(Swf5, FramesAndCallFrame)
{
    Result r = compile("gotoFrame(5); gotoFrame(\"lbl\"); gotoFrame(f); callFrame(f);", 6);
    ASSERT_TRUE(r.ok) << r.errors;
    // The byte after 0x9F is 0 here because gotoFrame does not start playback.
    Bytes expected = cat({pool({"f"}), rec(0x81, {5, 0}), rec(0x8C, strings({"lbl"})), push({C(0)}),
                          op(GetVariable), rec(0x9F, {0}), push({C(0)}), op(GetVariable), rec(0x9E, {})});
    EXPECT_EQ(hex(r.bytes), hex(expected));
}

// A return leaves both loops at once, so it needs one drain for each of them, whereas a break
// leaves just the inner loop. The test looks for the drain's bytes in the output instead of
// spelling out the full program.
TEST(Swf5, ReturnDrainsEveryForInItLeaves)
{
    Result r = compile("function f() { for (a in o) for (b in p) { return; } }", 6);
    ASSERT_TRUE(r.ok) << r.errors;
    const std::string all = hex(r.bytes), d = hex(drain);
    size_t count = 0;
    // The search restarts one character past the last hit, so no later occurrence is passed over.
    // The drain ends with a branch back to its own start, so its bytes are the same wherever it
    // stands.
    for (size_t at = all.find(d); at != std::string::npos; at = all.find(d, at + 1))
        count++;
    EXPECT_EQ(count, 2u);
    // Only the innermost loop is left by break.
    r = compile("for (a in o) for (b in p) { break; }", 6);
    ASSERT_TRUE(r.ok) << r.errors;
    // The first and the last occurrence coincide, so the drain does not appear a second time for
    // the outer loop.
    EXPECT_EQ(hex(r.bytes).find(d), hex(r.bytes).rfind(d));
}

// A line break inside a string is kept as written, both its CR and its LF, while the same pair
// between statements is plain white space. Single quotes delimit strings as well, and \' stands
// for the quote itself.
TEST(Swf5, CrLfLineEndsAndMultiLineStrings)
{
    Result r = compile("trace(\"a\r\nb\");\r\ntrace('it\\'s');", 6);
    ASSERT_TRUE(r.ok) << r.errors;
    EXPECT_EQ(hex(r.bytes),
              hex(cat({pool({"a\r\nb", "it's"}), push({C(0)}), op(Trace), push({C(1)}), op(Trace)})));
}

// Known escapes are translated: the quote, the newline, the tab and the backslash. An unknown one
// such as \q just loses its backslash and raises no warning, which the last check confirms.
TEST(Swf5, StringEscapes)
{
    Result r = compile("x = \"a\\\"b\\n\\t\\\\x\\q\";", 6);
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(hex(r.bytes), hex(cat({pool({"x", "a\"b\n\t\\xq"}), push({C(0), C(1)}), op(SetVariable)})));
    EXPECT_EQ(r.warnings, "");
}

// The pool holds more entries than an 8-bit index can reach, so the items change form partway:
// s255 is the last with a one-byte index and s256 the first with two bytes.
TEST(Swf5, ConstantPoolIndexTypes)
{
    // 300 distinct strings: indices from 256 on are 16-bit.
    std::string source;
    // Each string must be distinct, since a repeated one would reuse its pool entry and the count
    // would stay below 300.
    for (int i = 0; i < 300; i++)
        source += "trace(\"s" + std::to_string(i) + "\");";
    Result r = compile(source, 6);
    ASSERT_TRUE(r.ok);
    // Constant pool record: code, length, count, then 300 entries.
    ASSERT_GE(r.bytes.size(), 5u);
    // The length is stored low byte first and covers what follows the 3-byte header, including the
    // two bytes of the count.
    const size_t poolLen = r.bytes[1] | (r.bytes[2] << 8);
    EXPECT_EQ(r.bytes[3] | (r.bytes[4] << 8), 300);
    // The code starts right after the pool record: 3 header bytes plus its length. Comparing just
    // this part avoids spelling out the 300 pool entries.
    const Bytes tail(r.bytes.begin() + 3 + poolLen, r.bytes.end());
    Bytes expected;
    for (int i = 0; i < 300; i++)
        expected = cat({expected, push({C(i)}), op(Trace)});
    EXPECT_EQ(hex(tail), hex(expected));
}

// A string that does not fit is pushed as text where it is used, and the pool stays open: the
// later "d" is short enough and still gets index 2. The first two strings take 2 × 30001 bytes
// with their closing zeros, so the third would bring the total to about 90000.
TEST(Swf5, PoolFullPushesInline)
{
    // Three strings of 30000 bytes: the third would pass the 65533-byte limit.
    std::string a(30000, 'a'), b(30000, 'b'), c(30000, 'c');
    Result r = compile("trace(\"" + a + "\"); trace(\"" + b + "\"); trace(\"" + c + "\"); trace(\"d\");", 6);
    // Running out of pool space is not an error; the program must still compile.
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(hex(r.bytes), hex(cat({pool({a, b, "d"}), push({C(0)}), op(Trace), push({C(1)}), op(Trace),
                                     push({S(c)}), op(Trace), push({C(2)}), op(Trace)})));
}

// The elements alone need 14000 × 5 = 70000 bytes, more than the 65535 that a record's 16-bit
// length can state, so the compiler has to start another Push. The test does not fix where the
// split falls; it checks that the records join up and that no item is lost or doubled.
TEST(Swf5, LongPushesAreSplitBefore64K)
{
    // An array literal of 14000 integers: 5 bytes each does not fit in one Push.
    std::string source = "x = [";
    // The comma goes before each element but the first, so the list has no trailing comma.
    for (int i = 0; i < 14000; i++)
        source += i ? ",1" : "1";
    source += "];";
    Result r = compile(source, 6);
    ASSERT_TRUE(r.ok) << r.errors;
    // Walk the records: every Push length stays within 16 bits and the items add up.
    size_t pos = 0, items = 0;
    // Each step must land exactly on the next action code. A wrong record length would make the
    // walk read data as codes and upset the totals below.
    while (pos < r.bytes.size()) {
        uint8_t code = r.bytes[pos];
        // Codes below 0x80 are single bytes with no length field, such as InitArray and
        // SetVariable here.
        if (code < 0x80) {
            pos++;
            continue;
        }
        // Low byte first, and without the 3 header bytes, which are added when pos moves on.
        size_t len = r.bytes[pos + 1] | (r.bytes[pos + 2] << 8);
        // Items are counted inside Push records alone; the pool record is stepped over as a whole.
        // Type 7, an integer, takes 5 bytes with its type byte. The one other kind in this program
        // is the pool index of x with 2 bytes, so the walk would need more cases if the source
        // used doubles or inline strings.
        if (code == 0x96)
            for (size_t i = pos + 3; i < pos + 3 + len;)
                i += r.bytes[i] == 7 ? 5 : 2, items++;
        pos += 3 + len;
    }
    // Ending exactly at the end shows that the last record does not claim more bytes than there
    // are.
    EXPECT_EQ(pos, r.bytes.size());
    EXPECT_EQ(items, 14000u + 2); // the name x, the elements, the count
}

} // namespace
