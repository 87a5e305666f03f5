// SPDX-License-Identifier: MIT
#pragma once

#include "engine/base/string.h"
#include "engine/lua/lua_binding.h"
#include "engine/ui/window.h"

namespace QN50 {

// The cross-sell window: other games, each with a description and a link, a link to the maker's site and
// two centred lines, read from an XML description ("xsell/xsell.xml" unless the window's description says
// "config"). Scripts make it as the window type "XSellWindow" and call its two Lua functions:
//   SetupXSell()         reads the file into the children "descrip1".."descrip7" (text windows, their links
//                        as anchors named "xsellbuttonN"), "centertext1", "centertext2"; hides the slots
//                        of games not listed and the "gamesite" link without a site; centres the buttons
//                        and logos on their described corners
//   LaunchGameLink(n)    opens game link n (1 to 7), or the site link for 0
// The functions reach the window made last; they go with it. Main thread only.
class TXSellWindow : public TWindow {
public:
    static constexpr int kMaxGames = 7;
    static constexpr int kSlots = 8;

    QN_CLASS_IDENTITY_BY(TXSellWindow, TWindow, Create);
    // The creator; its address is the class token of "XSellWindow".
    static TWindow* Create();

    // Binds the Lua functions to this window.
    TXSellWindow();
    // Removes the Lua functions while they still reach this window.
    ~TXSellWindow() override;
    // Keys "config" (the description file) and "autoexpand" (corners taken in the parent's coordinates).
    void Init(const TWindowStyle& style) override;

    void SetupXSell();
    // Opens nothing for a number out of range, or for a link that is empty.
    void LaunchGameLink(int number);

    const TString& GetGameLink(int number) const { return m_gameLinks[number - 1]; }
    const TString& GetSiteLink() const { return m_siteLink; }

private:
    // "SetupXSell" and "LaunchGameLink" in the window script, and away again (xsell_window_lua.cpp).
    void BindLuaFunctions(lua_State* L);
    void UnbindLuaFunctions(lua_State* L);
    // Number of the games read.
    int ReadDescription();
    void Hide(const TString& name);
    void CentreOnCorner(const TString& name);

    TString m_gameLinks[kMaxGames];
    TString m_siteLink;
    TString m_config = "xsell/xsell.xml";
    bool m_autoExpand = false;
    TLuaBindingOwner m_binding{this};
};

}  // namespace QN50
