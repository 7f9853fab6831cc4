/*
 * Checks the script binding layer from both sides: native classes, functions and properties are
 * registered into a fresh heap, script text runs against them, and the resulting text or error
 * message is compared. The fixture binds a small class hierarchy before each test, hands out
 * pointers to its own knob and gadget through bound functions, and owns the objects that the Item
 * and Knob constructors make for scripts. eval expects a normal completion, while errorOf catches
 * the error inside the script, so that its message comes back as an ordinary value. After each
 * test the value stack must be empty.
 */
#include "platform/script/Script.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using namespace Platform::Script;

// A toy hierarchy shaped like the engine's items: the bound base (Droppable) is the
// second C++ base of Item, so reaching it from an Item pointer moves the address.
struct Named
{
    virtual ~Named() = default;
    std::string name = "unnamed";
};

struct Droppable
{
    virtual ~Droppable() = default;
    int drops = 0;
    void drop() { ++drops; }
    int getDrops() const { return drops; }
};

struct Item : Named, Droppable
{
    // name belongs to Named, so the initializer list of Item cannot set it and the body assigns it
    // instead.
    explicit Item(std::string itemName = "item", int itemValue = 0) : value(itemValue) { name = std::move(itemName); }
    int value = 0;
    int getValue() const { return value; }
    void setValue(int v) { value = v; }
    const std::string& getName() const { return name; }
    // Throws a plain C++ exception, not a ScriptError, so a script's catch block cannot turn it
    // into a handled error.
    void fail() { throw std::runtime_error("item failed"); }
};

struct Knob : Item
{
    using Item::Item;
    double turns = 0;
    void turn(double amount) { turns += amount; }
};

// Built on a knob but scripted as the knob's sibling (declared after it), like a
// platform item built on a generic item's view.
struct Meter : Knob
{
    using Knob::Knob;
    int level() const { return 3; }
};

// Bound, but unrelated to the items.
struct Gadget
{
    int serial = 7;
};

class ScriptBindingTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        heap = Heap::create();
        // A fatal failure returns from SetUp at once, so the next line never runs with a null
        // heap.
        ASSERT_NE(heap, nullptr);
        ctx = heap->context();

        ASSERT_TRUE(registerMethod(ctx, "drop", &Droppable::drop));
        // The null setter makes the property read-only: assigning to drops raises an error in the
        // script.
        ASSERT_TRUE(registerProperty(ctx, "drops", &Droppable::getDrops, nullptr));
        // The extra parentheses are needed because the comma between the template arguments would
        // otherwise split the macro argument in two.
        ASSERT_TRUE((setBaseClass<Droppable, Item>(ctx)));
        ASSERT_TRUE(registerMethod(ctx, "getValue", &Item::getValue));
        ASSERT_TRUE(registerMethod(ctx, "setValue", &Item::setValue));
        ASSERT_TRUE(registerMethod(ctx, "fail", &Item::fail));
        ASSERT_TRUE(registerProperty(ctx, "value", &Item::getValue, &Item::setValue));
        ASSERT_TRUE(registerProperty(ctx, "name", &Item::getName, nullptr));
        // A lambda can serve as a method: the class is named explicitly and the native object
        // arrives as the first parameter.
        ASSERT_TRUE(registerMethod<Item>(ctx, "describe",
                                         [](Item& item) { return item.name + "=" + std::to_string(item.value); }));
        // Script-made objects belong to whoever adopts them; here the fixture does.
        ASSERT_TRUE(
            registerConstructorWith<Item>(ctx, "Item", [this](std::string n, int v) { return adopt<Item>(n, v); }));
        ASSERT_TRUE((setBaseClass<Item, Knob>(ctx)));
        ASSERT_TRUE(registerMethod(ctx, "turn", &Knob::turn));
        ASSERT_TRUE(
            registerConstructorWith<Knob>(ctx, "Knob", [this](std::string n, int v) { return adopt<Knob>(n, v); }));
        ASSERT_TRUE(registerProperty<Gadget>(
            ctx, "serial", [](Gadget& g) { return g.serial; }, nullptr));

        // These functions return the same knob through different static types. The explicit return
        // types matter: without them each lambda would deduce Knob*, and the base pointer cases
        // would not be tested. The Droppable* also holds a different address from the Knob*.
        ASSERT_TRUE(registerFunction(ctx, "theKnob", [this]() -> Knob* { return &knob; }));
        ASSERT_TRUE(registerFunction(ctx, "theKnobAsItem", [this]() -> Item* { return &knob; }));
        ASSERT_TRUE(registerFunction(ctx, "theKnobAsDroppable", [this]() -> Droppable* { return &knob; }));
        ASSERT_TRUE(registerFunction(ctx, "theGadget", [this]() -> Gadget* { return &gadget; }));
        // A script null arrives as a null pointer, so the body has to test for it before using the
        // object.
        ASSERT_TRUE(registerFunction(ctx, "dropIt", [](Droppable* d) {
            if (d != nullptr)
                d->drop();
        }));
        ASSERT_TRUE(
            registerFunction(ctx, "nameOf", [](Item* item) { return item ? item->name : std::string("null"); }));
    }

    void TearDown() override { EXPECT_EQ(duk_get_top(ctx), 0) << "a call left values on the stack"; }

    // Returns the text even when the completion is not a value. The check is an EXPECT because the
    // ASSERT macros cannot be used in a function that returns something.
    std::string eval(const std::string& source)
    {
        const Evaluation result = evaluate(ctx, source);
        EXPECT_EQ(result.completion, Completion::value) << source << " -> " << result.text;
        return result.text;
    }

    // The message a script sees when the statement throws.
    std::string errorOf(const std::string& statement)
    {
        // The statement runs inside a function, so a var in it stays local, whereas a var passed
        // straight to eval becomes a global that later calls can use. If nothing is thrown, the
        // text 'no error' shows up in the failed comparison.
        return eval("(function () { try { " + statement +
                    "; return 'no error'; } catch (e) { return e.message; } })()");
    }

    // Creates the object, stores it in made and returns a borrowed pointer. The down-cast is valid
    // because the element was just created as a T. The pointer stays good when the vector grows,
    // since only the unique_ptrs move, and deletion through Item works because Named has a virtual
    // destructor.
    template <class T>
    T* adopt(const std::string& name, int value)
    {
        made.push_back(std::make_unique<T>(name, value));
        return static_cast<T*>(made.back().get());
    }

    // Declared before heap and therefore destroyed after it, so adopted objects outlive the script
    // objects that refer to them.
    std::vector<std::unique_ptr<Item>> made;
    std::unique_ptr<Heap> heap;
    // Borrowed from heap, which owns it.
    duk_context* ctx = nullptr;
    // Expected texts such as "cutoff=5:7" depend on this name and value.
    Knob knob{"cutoff", 5};
    Gadget gadget;
};

TEST_F(ScriptBindingTest, EveryArgumentErrorHasTheExactTextOfTheTable)
{
    // The bodies are empty, so the outcome depends on argument conversion alone.
    registerFunction(ctx, "takesInt", [](int) {});
    registerFunction(ctx, "takesUint", [](std::uint32_t) {});
    registerFunction(ctx, "takesByte", [](std::uint8_t) {});
    registerFunction(ctx, "takesFloat", [](float) {});
    registerFunction(ctx, "takesDouble", [](double) {});
    registerFunction(ctx, "takesBool", [](bool) {});
    registerFunction(ctx, "takesText", [](const char*) {});
    registerFunction(ctx, "takesString", [](const std::string&) {});
    registerFunction(ctx, "takesStrings", [](const std::vector<std::string>&) {});
    registerFunction(ctx, "takesItem", [](Item*) {});
    registerFunction(ctx, "takesIntThenBool", [](int, bool) {});

    struct Case
    {
        const char* call;
        const char* message;
    };
    // A missing argument reads as undefined, so takesInt() fails like takesInt(undefined).
    // Arguments are counted from 0: in takesIntThenBool(1, 2) the 1 is accepted as an int, and the
    // error names argument 1 because 2 is not a boolean. For native objects the table separates a
    // non-object, a plain object without type information, and a native object of an unrelated
    // class.
    const Case cases[] = {
        {"takesInt('x')", "Argument 0: expected int32_t, got string"},
        {"takesInt()", "Argument 0: expected int32_t, got undefined"},
        {"takesUint(null)", "Argument 0: expected uint32_t, got null"},
        {"takesByte(true)", "Argument 0: expected uint8_t, got boolean"},
        {"takesFloat({})", "Argument 0: expected float, got object"},
        {"takesDouble('1')", "Argument 0: expected double, got string"},
        // Numbers are not booleans.
        {"takesBool(1)", "Argument 0: expected bool, got number"},
        // The two string kinds have different texts.
        {"takesText(1)", "Argument 0: expected string, got number"},
        {"takesString(null)", "Argument 0: expected std::string, got null"},
        {"takesString(Uint8Array.allocPlain(2))", "Argument 0: expected std::string, got buffer"},
        {"takesStrings('a')", "Argument 0: expected array, got string"},
        // A wrong element names its stack position, not its array index.
        {"takesStrings(['a', 2])", "Argument 1: expected std::string, got number"},
        {"takesItem(5)", "Argument 0: expected native object, got number"},
        {"takesItem(undefined)", "Argument 0: expected native object, got undefined"},
        {"takesItem({})", "Argument 0: expected native object (missing type_info)"},
        {"takesItem(theGadget())", "Argument 0: wrong type of native object"},
        {"takesIntThenBool(1, 2)", "Argument 1: expected bool, got number"},
        {"theKnob().setValue('3')", "Argument 0: expected int32_t, got string"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(errorOf(c.call), c.message) << c.call;
}

TEST_F(ScriptBindingTest, AnInvalidatedObjectFailsAsThisAndAsAnArgument)
{
    eval("var k = theKnob()");
    // The knob itself stays alive; only the link from its script object is cut. That is why the
    // same pointer can be handed out again below.
    invalidate(ctx, &knob);
    EXPECT_EQ(errorOf("k.getValue()"), "Invalid native object for 'this'");
    EXPECT_EQ(errorOf("k.value"), "Invalid native object for 'this'");
    EXPECT_EQ(errorOf("nameOf(k)"), "Argument 0: invalid native object.");
    // The pointer reaches scripts again as a new, working object.
    EXPECT_EQ(eval("k === theKnob()"), "false");
    // The new script object reads the same native knob, so the value is still 5.
    EXPECT_EQ(eval("theKnob().getValue()"), "5");
}

TEST_F(ScriptBindingTest, InvalidatingThroughAnyBoundBasePointerFindsTheObject)
{
    eval("var k = theKnob()");
    // This cast moves the address to the second base, so the object has to be found although the
    // pointer differs from the Knob* that filed it.
    invalidate(ctx, static_cast<Droppable*>(&knob));
    EXPECT_EQ(errorOf("k.drop()"), "Invalid native object for 'this'");
    EXPECT_FALSE(hasScriptObject(ctx, &knob));
    EXPECT_FALSE(hasScriptObject(ctx, static_cast<Item*>(&knob)));
}

TEST_F(ScriptBindingTest, TheSameNativeObjectIsTheSameScriptObjectWhateverPointerBringsIt)
{
    EXPECT_EQ(eval("theKnob() === theKnob()"), "true");
    EXPECT_EQ(eval("theKnob() === theKnobAsItem()"), "true");
    EXPECT_EQ(eval("theKnobAsDroppable() === theKnob()"), "true");
    // A base pointer still gets the prototype of the most derived bound class.
    invalidate(ctx, &knob);
    // The invalidate above is what makes this check meaningful: the next script object has to be
    // created from the Droppable* itself. Without it, the object already filed for the Knob would
    // simply be returned.
    EXPECT_EQ(eval("theKnobAsDroppable() instanceof Knob"), "true");
    // turn writes through the recovered Knob pointer, so turns reaching 2.0 with value still 5
    // shows that the address was adjusted back correctly.
    EXPECT_EQ(eval("theKnobAsDroppable().turn(2); theKnob().value"), "5");
    EXPECT_DOUBLE_EQ(knob.turns, 2.0);
    // Identity survives garbage collection: the object is held while it is filed.
    eval("theKnob().marker = 'kept'");
    // No script variable holds the object here. If it were collected, the next theKnob() would
    // return a new object without the marker.
    collectGarbage(ctx);
    EXPECT_EQ(eval("theKnob().marker"), "kept");
}

TEST_F(ScriptBindingTest, ABasePointerToAClassBuiltOnASiblingGetsItsOwnClass)
{
    // In C++ a Meter is a Knob, but for scripts its base is set to Item. The expected text "false
    // undefined 3" follows from that: not an instance of Knob, no turn method, and its own level
    // method returning 3.
    ASSERT_TRUE((setBaseClass<Item, Meter>(ctx)));
    ASSERT_TRUE(registerMethod(ctx, "level", &Meter::level));
    Meter meter{"out", 1};
    ASSERT_TRUE(registerFunction(ctx, "theMeterAsItem", [&meter]() -> Item* { return &meter; }));
    EXPECT_EQ(eval("var m = theMeterAsItem(); (m instanceof Knob) + ' ' + typeof m.turn + ' ' + m.level()"),
              "false undefined 3");
    EXPECT_EQ(eval("theKnobAsItem() instanceof Knob"), "true") << "a plain knob stays a knob";
    // meter is a local variable, so its script object must be cut loose before the variable goes
    // out of scope.
    invalidate(ctx, &meter);
}

TEST_F(ScriptBindingTest, ADerivedObjectPassesWhereABaseIsExpectedThroughTheRightUpCast)
{
    // Reaches drop by two routes, twice as an argument and once as this, giving 3 drops in total.
    eval("dropIt(theKnob()); dropIt(theKnob()); theKnob().drop()");
    EXPECT_EQ(knob.drops, 3);
    EXPECT_EQ(knob.name, "cutoff") << "the up-cast must reach the Droppable part, not the Named part";
    EXPECT_EQ(eval("theKnob().drops"), "3");
    EXPECT_EQ(eval("nameOf(theKnob())"), "cutoff");
    EXPECT_EQ(eval("nameOf(null)"), "null");
}

TEST_F(ScriptBindingTest, AMethodCalledOnAnObjectOfAnotherClassHasNoNativeThis)
{
    EXPECT_EQ(errorOf("Knob.prototype.turn.call(theGadget(), 1)"), "Invalid native object for 'this'");
    // An Item is a genuine native object and the base of Knob, but turn needs a Knob, so a base
    // instance is refused as this.
    EXPECT_EQ(errorOf("Knob.prototype.turn.call(new Item('i', 1), 1)"), "Invalid native object for 'this'");
    EXPECT_EQ(errorOf("Knob.prototype.getValue.call({})"), "Invalid native object for 'this'");
    // The prototype carries the methods but stands for no native instance.
    EXPECT_EQ(errorOf("Item.prototype.getValue.call(Item.prototype)"), "Invalid native object for 'this'");
    EXPECT_DOUBLE_EQ(knob.turns, 0.0);
}

TEST_F(ScriptBindingTest, ConstructorsNeedNewAndMakeWorkingInstances)
{
    EXPECT_EQ(errorOf("Knob('a', 1)"), "Constructor must be called with new T().");
    // With new present, the arguments are converted next; the number given for the name fails
    // before any Knob is made.
    EXPECT_EQ(errorOf("new Knob(1, 1)"), "Argument 0: expected std::string, got number");
    EXPECT_EQ(eval("var a = new Knob('a', 3); a instanceof Knob"), "true");
    EXPECT_EQ(eval("a instanceof Item"), "true");
    EXPECT_EQ(eval("new Item('b', 1) instanceof Knob"), "false");
    // describe is bound on Item and is reached from a Knob instance through the prototype chain.
    EXPECT_EQ(eval("a.turn(1.5); a.value = 9; a.describe()"), "a=9");
    EXPECT_EQ(eval("typeof Knob.prototype.getValue"), "function");
    // Made objects are native objects like any other.
    EXPECT_EQ(eval("nameOf(a)"), "a");
    // drop and drops come from Droppable, two script base classes above Knob.
    EXPECT_EQ(eval("dropIt(a); a.drops"), "1");
}

TEST_F(ScriptBindingTest, PropertiesAreHiddenFixedAccessorsAndAMissingSideRaisesTheSetterText)
{
    // name was registered with a getter alone, so writing to it hits the missing side.
    EXPECT_EQ(errorOf("theKnob().name = 'x'"), "Property does not have getter or setter.");
    EXPECT_EQ(errorOf("theKnob().drops = 2"), "Property does not have getter or setter.");
    EXPECT_EQ(eval("var d = Object.getOwnPropertyDescriptor(Item.prototype, 'value');"
                   "[d.enumerable, d.configurable, typeof d.get, typeof d.set].join()"),
              "false,false,function,function");
    // The accessors live on the prototypes, so the instance has no enumerable keys of its own.
    EXPECT_EQ(eval("Object.keys(theKnob()).length"), "0");
    EXPECT_EQ(eval("theKnob().value = 12; theKnob().value"), "12");
    EXPECT_EQ(knob.value, 12);
    EXPECT_EQ(errorOf("theKnob().value = 'twelve'"), "Argument 0: expected int32_t, got string");
}

TEST_F(ScriptBindingTest, NumbersAreConvertedAsTheTableSays)
{
    registerFunction(ctx, "int32", [](int v) { return v; });
    registerFunction(ctx, "uint32", [](std::uint32_t v) { return v; });
    registerFunction(ctx, "uint8", [](std::uint8_t v) { return v; });
    registerFunction(ctx, "float32", [](float v) { return v; });
    struct Case
    {
        const char* call;
        const char* result;
    };
    // Fractions are cut towards zero, 32-bit values stop at the ends of their range, and NaN
    // becomes 0. For uint8 a negative number gives 0, but a number that is too large wraps: 257 -
    // 256 = 1.
    const Case cases[] = {
        {"int32(-2.7)", "-2"},           {"int32(2.7)", "2"},  {"int32(1e12)", "2147483647"},
        {"int32(-1e12)", "-2147483648"}, {"int32(NaN)", "0"},  {"uint32(-5)", "0"},
        {"uint32(1e12)", "4294967295"},  {"uint32(NaN)", "0"}, {"uint8(257)", "1"},
        {"uint8(200)", "200"},           {"uint8(-1)", "0"},   {"float32(0.5)", "0.5"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(eval(c.call), c.result) << c.call;
}

TEST_F(ScriptBindingTest, ResultsOfEveryKindReachScripts)
{
    registerFunction(ctx, "texts", []() { return std::vector<std::string>{"a", "b"}; });
    // A null element must arrive as null in the script array, next to the knob's usual script
    // object.
    registerFunction(ctx, "items", [this]() { return std::vector<Item*>{&knob, nullptr}; });
    registerFunction(ctx, "nothing", []() {});
    registerFunction(ctx, "yes", []() { return true; });
    registerFunction(ctx, "nullItem", []() -> Item* { return nullptr; });
    registerFunction(ctx, "echoTexts", [](std::vector<std::string> v) { return v.size(); });
    // The explicit length keeps the zero byte; built from the literal alone, the string would end
    // after 'a'.
    registerFunction(ctx, "withZero", []() { return std::string("a\0b", 3); });
    EXPECT_EQ(eval("var t = texts(); Array.isArray(t) + ':' + t.join('|')"), "true:a|b");
    EXPECT_EQ(eval("var i = items(); (i[0] === theKnob()) + ',' + i[1]"), "true,null");
    EXPECT_EQ(eval("typeof nothing()"), "undefined");
    EXPECT_EQ(eval("yes() === true"), "true");
    EXPECT_EQ(eval("nullItem() === null"), "true");
    EXPECT_EQ(eval("echoTexts(['x', 'y', 'z'])"), "3");
    EXPECT_EQ(eval("withZero().length"), "3");
}

TEST_F(ScriptBindingTest, ExtraArgumentsAreDroppedAndMissingOnesAreUndefined)
{
    registerFunction(ctx, "count", [](const std::string& s) { return s.size(); });
    EXPECT_EQ(eval("count('abc', 1, 2, 3)"), "3");
    // The length of the script function equals the number of native parameters, not the number of
    // arguments passed.
    EXPECT_EQ(eval("count.length"), "1");
    EXPECT_EQ(errorOf("count()"), "Argument 0: expected std::string, got undefined");
}

TEST_F(ScriptBindingTest, AnArrayElementGetterThatThrowsReachesTheScript)
{
    registerFunction(ctx, "echoTexts", [](std::vector<std::string> v) { return v.size(); });
    // Defining index 1 on a one-element array raises its length to 2, so the conversion to a
    // vector runs the getter. Its error starts in the middle of the argument conversion and must
    // still reach the catch block.
    EXPECT_EQ(errorOf("var a = ['x']; Object.defineProperty(a, 1, { get: function () { throw new Error('getter'); },"
                      " enumerable: true }); echoTexts(a)"),
              "getter");
}

TEST_F(ScriptBindingTest, AScriptErrorFromNativeCodeIsAnErrorTheScriptCatchesOtherExceptionsEndTheRun)
{
    registerFunction(ctx, "refuse", []() -> int { throw Platform::Script::ScriptError("refused"); });
    EXPECT_EQ(errorOf("refuse()"), "refused");
    // Calls evaluate directly because eval would report this completion as a failure. The script
    // does catch, yet the run still ends as a native exception.
    EXPECT_EQ(evaluate(ctx, "try { theKnob().fail(); } catch (e) {}").completion, Completion::nativeException);
}

TEST_F(ScriptBindingTest, AnObjectThatDestroysItselfLeavesADeadScriptObject)
{
    struct Widget
    {
        explicit Widget(int widgetId) : id(widgetId) {}
        int id;
    };
    ASSERT_TRUE((registerConstructor<Widget, int>(ctx, "Widget")));
    ASSERT_TRUE(registerProperty<Widget>(
        ctx, "id", [](Widget& w) { return w.id; }, nullptr));
    // invalidate comes before delete, so the script object is already dead when the memory goes. A
    // second destroy() then fails on its this and never reaches delete again.
    ASSERT_TRUE(registerMethod<Widget>(ctx, "destroy", [this](Widget* w) {
        invalidate(ctx, w);
        delete w;
    }));
    EXPECT_EQ(eval("var w = new Widget(4); w.id"), "4");
    EXPECT_EQ(eval("w instanceof Widget"), "true");
    eval("w.destroy()");
    EXPECT_EQ(errorOf("w.id"), "Invalid native object for 'this'");
    EXPECT_EQ(errorOf("w.destroy()"), "Invalid native object for 'this'");
}

TEST_F(ScriptBindingTest, NativeCallsFromAScriptCoroutineUseThatCoroutineSStack)
{
    // A coroutine has its own value stack. Arguments and results must go through that stack and
    // not the one of ctx; the 7 passed to resume comes back at the end of the text.
    EXPECT_EQ(eval("var co = new Duktape.Thread(function (x) {"
                   "  dropIt(theKnob()); return theKnob().describe() + ':' + x; });"
                   "Duktape.Thread.resume(co, 7)"),
              "cutoff=5:7");
    EXPECT_EQ(knob.drops, 1);
    // The completion value of the try statement is that of its catch block, so e.message becomes
    // the text.
    EXPECT_EQ(eval("var bad = new Duktape.Thread(function () { return theKnob().setValue('x'); });"
                   "try { Duktape.Thread.resume(bad); } catch (e) { e.message }"),
              "Argument 0: expected int32_t, got string");
}

TEST_F(ScriptBindingTest, RegistrationIntoAContextNotMadeHereIsRefused)
{
    // Created by duktape directly, so no Heap belongs to it and each registration must report
    // false. The checks up to the destroy call are EXPECTs, so a failure in them does not skip the
    // release.
    duk_context* foreign = duk_create_heap_default();
    ASSERT_NE(foreign, nullptr);
    EXPECT_EQ(Heap::of(foreign), nullptr);
    EXPECT_FALSE(registerFunction(foreign, "f", []() {}));
    EXPECT_FALSE(registerMethod(foreign, "drop", &Droppable::drop));
    EXPECT_EQ(evaluate(foreign, "1").completion, Completion::unavailable);
    duk_destroy_heap(foreign);
    EXPECT_EQ(Heap::of(ctx), heap.get());
}

} // namespace
