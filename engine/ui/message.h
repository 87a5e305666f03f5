// SPDX-License-Identifier: MIT
#pragma once

#include "engine/base/class_id.h"
#include "engine/base/string.h"
#include "engine/lua/lua_object_wrapper.h"

struct lua_State;

namespace QN50 {

class TWindow;

// Message kinds; the game's own start at kUserMessageBase. The window runtime gives them the same names.
enum EMessageType : int {
    kGeneric = 0,
    kCloseWindow = 1,    // close the current dialog; name = the window's id string
    kDefaultAction = 2,  // a dialog's default action
    kButtonPress = 3,    // name = the button's name
    kPressAnyKey = 4,    // any key or click
    kQuitNow = 5,        // ends the program when the window manager delivers it
    kModalClosed = 6,    // name = the closed modal's id string
    kTextEditChanged = 7,
    kCommandOnly = 8,       // carries only a command for the script
    kSliderValChanged = 9,  // name = the slider's name
    kSliderMouseUp = 10,
    kSliderPageUp = 11,
    kSliderPageDown = 12,
    kUserMessageBase = 1000,
};

// The message record windows, the window manager and scripts exchange. It belongs to whoever holds it:
// the sender until it is queued, the window manager while queued, then the window that takes it or the
// Lua value it becomes.
class TMessage {
public:
    TMessage(int type, const TString& name, int parameter = 0);
    QN_ROOT_CLASS_IDENTITY(TMessage, IsClass, GetClassId);
    virtual ~TMessage();

    TMessage(const TMessage&) = delete;
    TMessage& operator=(const TMessage&) = delete;

    int GetType() const { return m_type; }
    const TString& GetName() const { return m_name; }
    int GetParameter() const { return m_parameter; }
    void SetParameter(int parameter) { m_parameter = parameter; }
    // The window a delivery is addressed to (null: the usual route). Kept apart from the integer
    // parameter, which cannot hold an address.
    TWindow* GetTarget() const { return m_target; }
    void SetTarget(TWindow* target) { m_target = target; }

protected:
    int m_type;
    TString m_name;
    int m_parameter;
    TWindow* m_target = nullptr;
};

// The Lua value of a message (a message userdata) held by engine code.
class TLuaMessage : public TLuaObjectWrapper {
public:
    explicit TLuaMessage(lua_State* L) : TLuaObjectWrapper(L) {}
    // The message inside the referenced value; null when it is no message userdata or holds none.
    TMessage* GetMessage() const;
};

// A message posted from Lua travelling through the engine's queues: it keeps the very Lua value that
// was posted, so the script receives the same userdata again. Type, name, parameter and target are
// copies of the Lua message's fields made at construction (type 0, an empty name, parameter 0 and no
// target when the value is no message userdata).
class TLuaMessageWrapper : public TMessage {
public:
    QN_CLASS_IDENTITY(TLuaMessageWrapper, TMessage);

    // Takes the value on top of L's stack (popped).
    explicit TLuaMessageWrapper(lua_State* L);
    // Releases the Lua reference.
    ~TLuaMessageWrapper() override;

    const TLuaMessage& GetLuaMessage() const { return m_message; }

private:
    TLuaMessage m_message;
};

// Message userdata: a full userdata holding one TMessage*, whose metatable is the registry entry
// "kvMessageMetatable" ("__gc" deletes the message, "__index" reads the fields "type" and "name"). The
// userdata owns its message.
//
// Creates the metatable in the registry when it is not there yet.
void RegisterMessageMetatable(lua_State* L);
// Pushes a new message userdata; the Lua value owns the message from then on.
void PushMessageUserdata(lua_State* L, TMessage* message);
// The message inside the message userdata at index; null for nil and for any other value.
TMessage* ToMessage(lua_State* L, int index);

}  // namespace QN50
