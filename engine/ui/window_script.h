// SPDX-License-Identifier: MIT
#pragma once

#include <map>
#include <vector>

#include "engine/ui/script.h"
#include "engine/ui/window.h"

namespace QN50 {

class TLuaFunction;
class TMessage;

// The one global Lua host of the window system: a root script with the main Lua state, the stack of
// current parent windows that described windows attach to, the window-type registry and the delivery
// of window messages to the script.
//
// This is the part the window manager and the windows rely on. The window Lua API, the built-in types,
// waiting for messages in the script's coroutine and the window runtime come with the window script
// itself; until then every message is queued for Lua (see PostToScript).
class TWindowScript : public TScript {
public:
    // A new main Lua state.
    TWindowScript();
    ~TWindowScript() override;

    // The window that newly described windows attach to; null when the stack is empty.
    TWindow* GetCurrentWindow() const { return m_parents.empty() ? nullptr : m_parents.back(); }
    void PushParent(TWindow* window);
    // Empties the stack and pushes the window (nothing for null).
    void SetParentStack(TWindow* window);
    // Removes the top entry unless it is the only one.
    void PopWindow();
    size_t GetParentDepth() const { return m_parents.size(); }

    // A later registration of a name replaces the earlier one.
    void RegisterWindowType(const TString& name, TWindowCreator creator);
    // Null for an unknown name.
    TWindowCreator FindWindowType(const TString& name) const;

    // Text windows translate their labels through the string table while this is on.
    bool GetLabelTranslation() const { return m_translateLabels; }
    // Returns the previous value.
    bool SetLabelTranslation(bool translate);

    // Takes both (either may be null): the message becomes a Lua value (a Lua message keeps its own
    // value) appended to the Lua table "gMessageQueue", the command's function to "gCommandQueue". A
    // missing queue table loses them (errors of these host texts are ignored). Always true.
    bool PostToScript(TMessage* message, TLuaFunction* command);

private:
    std::vector<TWindow*> m_parents;
    std::map<TString, TWindowCreator> m_types;
    bool m_translateLabels = false;
};

}  // namespace QN50
