#pragma once
// The scene objects a script state makes, and what the engine package does with their script
// values. The generated package calls these through its hooks (engine_hooks.lua).
//
// The state lists every object it makes: the constructors new, new_local and the class call,
// clone and load. An object is held while something else in the engine owns it (an entity's
// container, a surface's geometry object, a shader's surface, a model's geometry object); the
// state never destroys a held object. Otherwise:
//  * an object made by new_local or the class call is destroyed when its value is collected,
//    unless a view was taken from it: then it waits for the close like the others;
//  * every listed object that is not held when the state closes is destroyed then, once, also
//    those made by new, clone and load (nothing outside the state can reach them);
//  * delete takes only a listed object that is not held. The value becomes dead at once (any
//    further use is a script error) and the object is destroyed at once, with what it owns, so a
//    script that makes and deletes objects in a loop holds none of them. Only while a view taken
//    from it (or from what it owns) lives is it destroyed when the state closes instead, so that
//    views never read freed memory;
//  * an object the engine destroys while the state runs (a shader replaced on its surface, what a
//    collected object owned) leaves the list and its value becomes dead.

#include <string>

#include <lua.hpp>
#include <tolua++.h>

class animation_c;
class model_c;
class renderer_c;
class shader_c;
class surface_c;

// Creates the state's list of made objects (once per state); closing the state destroys what it
// still lists as described above.
void engineInstallObjects(lua_State* _state);

// tolua_isusertype, except that a value whose object is gone (its box cleared) is refused: the
// object argument tests of the engine package. Nil passes as the runtime's test lets it.
int engineIsLiveUsertype(lua_State* _state, int _index, const char* _type, int _def, tolua_Error* _err);
// True only for a value of string type (not a number): variant 10 of shader_c:setParameter.
int engineIsStringValue(lua_State* _state, int _index, int _def, tolua_Error* _err);

// Lists the object of the value at _index (nil: nothing) as made by the state; a value the state
// owns (new_local, class call) is destroyed when collected.
void engineScriptMade(lua_State* _state, int _index);

// Keeps the object value at _owner alive while the view at _view lives (scriptKeepOwnerAlive),
// and notes the view for delete. _view and _owner are absolute indices.
// An object the state would collect (new_local, an adopted box) is from then on destroyed only
// when the state closes: even a collector called early by a script leaves the view's storage.
void engineKeepOwnerAlive(lua_State* _state, int _view, int _owner);

// The collector of every tracked class: destroys the object of the value at 1 when the state
// made it with new_local and nothing holds it.
int engineCollect(lua_State* _state);

// delete of the value at index 1 (see above); a refusal throws std::logic_error.
void engineScriptDelete(animation_c* _self, lua_State* _state);
void engineScriptDelete(shader_c* _self, lua_State* _state);
void engineScriptDelete(model_c* _self, lua_State* _state);
void engineScriptDelete(renderer_c* _self, lua_State* _state);

// surface_c:setShader with a shader value (none allowed). The surface's shader is deleted by the
// engine unless it is the one given, and its value becomes dead; a shader the surface takes is
// held from then on (a new_local one is no longer the state's to collect).
void engineSetShader(surface_c* _self, shader_c* _shader, lua_State* _state);
// The string variant: an empty name removes the shader; the replaced shader's value dies as above.
void engineSetShaderFile(surface_c* _self, std::string& _fileName, lua_State* _state);

// A chunk is about to put _member into a container. When the state did not make it (an object of
// the program), it is noted: should the state destroy that container, the member is taken out
// first and survives (a chunk never deletes what it did not make). Call before the add; noting an
// object that the add then refuses is harmless.
void engineNoteProgramMember(lua_State* _state, animation_c* _member);
void engineNoteProgramMember(lua_State* _state, shader_c* _member);
void engineNoteProgramMember(lua_State* _state, model_c* _member);

// _member was just removed from _container. When neither the state made it nor the program gave
// it (a part a builder, load or clone made inside an object of the state) and _container belongs
// to the state, directly or through the containers above it, the state lists it: it dies at the
// close unless something holds it again. A program object removed is never the state's.
void engineNoteRemoved(lua_State* _state, animation_c* _container, animation_c* _member);
void engineNoteRemoved(lua_State* _state, animation_c* _container, shader_c* _member);
void engineNoteRemoved(lua_State* _state, animation_c* _container, model_c* _member);

// Texts of the refusals (script errors).
extern const char* const engineDeleteNotMadeText;  // "delete refused: the object was not made by this script"
extern const char* const engineDeleteHeldText;     // "delete refused: the object is held by another object"
extern const char* const engineDeleteRendererText; // "delete refused: the renderer belongs to the program"
