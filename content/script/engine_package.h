#pragma once
// The engine script package: the scene classes and the renderer for the Lua chunks of imported
// scenes and surfaces. Its rules (engine_objects.h for what the state owns):
//  * a nil or wrong-class self, a dead value, a wrong-class object, or nil for a required object
//    is a script error; a nil file name is empty text; integers are truncated toward zero;
//  * getters of what an object keeps return views that keep the object's value alive;
//  * the runtime's tolua table keeps only type.

struct lua_State;
class animation_c;

// The 30 user types of the package with their read-only ("const ") twins, in the package's order.
void registerEngineTypes(lua_State* _state);

// Opens the binding runtime when needed, registers the types, then the 21 classes with their
// constructors, delete, constants and functions, and the list of objects the state makes.
// Returns 1.
int registerEngineBindings(lua_State* _state);

// Pushes an engine item as a value of the class its getClassName names (animation_c when that is
// no class of the package), without collection: the state never deletes it, and delete refuses
// it. Null pushes nil.
void pushEngineItem(lua_State* _state, animation_c* _item);
