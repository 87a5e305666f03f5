// SPDX-License-Identifier: MIT
#include "engine/services/xsell_window.h"

#include <lua.hpp>
#include <tinyxml.h>

#include "engine/base/format.h"
#include "engine/files/xml_file.h"
#include "engine/lua/lua_helpers.h"
#include "engine/lua/lua_object_wrapper.h"
#include "engine/ui/widgets/text.h"
#include "engine/ui/window_manager.h"
#include "engine/ui/window_platform.h"
#include "engine/ui/window_script.h"
#include "engine/ui/window_style.h"

namespace QN50 {

namespace {

// Six hexadecimal digits without "#", the form in which the "color" attribute is put into the
// label too.
constexpr const char* kDefaultLinkColor = "003cff";

lua_State* ScriptState() {
    TWindowManager* manager = TWindowManager::Get();
    TWindowScript* script = manager ? manager->GetWindowScript() : nullptr;
    return script ? GetMainLuaState(script->GetLuaState()) : nullptr;
}

TString Attribute(const TiXmlElement* element, const char* name) {
    const char* value = element->Attribute(name);
    return value ? TString(value) : TString();
}

}  // namespace

TWindow* TXSellWindow::Create() {
    return new TXSellWindow();
}

TXSellWindow::TXSellWindow() {
    lua_State* L = ScriptState();
    if (!L) return;
    BindLuaFunctions(L);
}

TXSellWindow::~TXSellWindow() {
    // Looked up again, not remembered from the constructor: without a window manager or script
    // there is nothing to unbind from.
    if (lua_State* L = ScriptState()) {
        UnbindLuaFunctions(L);
    }
}

void TXSellWindow::Init(const TWindowStyle& style) {
    TWindow::Init(style);
    // The present value is the default, so a style without the key keeps "xsell/xsell.xml".
    m_config = style.GetString("config", m_config);
    m_autoExpand = style.GetBool("autoexpand", m_autoExpand);
}

// Returns 0 when the file does not load or its root is not "xsell", and SetupXSell then hides
// every slot. Games are counted even where the window has no child for them.
int TXSellWindow::ReadDescription() {
    TiXmlDocument document;
    if (!XmlLoadFile(document, m_config)) return 0;
    const TiXmlElement* root = document.RootElement();
    if (!root || TString(root->Value()) != TString("xsell")) return 0;
    int games = 0;
    for (const TiXmlElement* game = root->FirstChildElement("gameinfo"); game && games < kMaxGames;
         game = game->NextSiblingElement("gameinfo")) {
        // Raised before use: the first game has number 1, fills "descrip1" and stores its link in
        // m_gameLinks[0].
        ++games;
        if (auto* text = dynamic_cast<TText*>(FindChild(FormatString("descrip%d", games)))) {
            TString label = Attribute(game, "description");
            const TString linkText = Attribute(game, "linktext");
            if (!linkText.IsEmpty()) {
                TString color = Attribute(game, "color");
                // Only the length is checked: another length, a missing attribute included, gets
                // the default.
                if (color.ByteLength() != 6) color = kDefaultLinkColor;
                label += FormatString(" <u><font color=\"%s\"><a id='xsellbutton%d'>%s</a></font></u>", color, games,
                                      linkText);
            }
            text->SetLabel(label);
        }
        // Kept outside the text check, so LaunchGameLink has the link even without a description
        // window.
        m_gameLinks[games - 1] = Attribute(game, "link");
    }
    if (const TiXmlElement* site = root->FirstChildElement("sitelink")) {
        m_siteLink = Attribute(site, "link");
    } else {
        Hide("gamesite");
    }
    if (const TiXmlElement* centre = root->FirstChildElement("centertext")) {
        if (auto* text = dynamic_cast<TText*>(FindChild("centertext1"))) text->SetLabel(Attribute(centre, "text1"));
        if (auto* text = dynamic_cast<TText*>(FindChild("centertext2"))) text->SetLabel(Attribute(centre, "text2"));
    }
    return games;
}

void TXSellWindow::SetupXSell() {
    const int games = ReadDescription();
    // Starts after the last listed game: with 3 games, slots 4 to 8 are hidden. Slot 8 always is,
    // since at most 7 games are read.
    for (int slot = games + 1; slot <= kSlots; ++slot) {
        Hide(FormatString("descrip%d", slot));
        Hide(FormatString("xsellbutton%d", slot));
    }
    for (int slot = 1; slot <= kMaxGames; ++slot) CentreOnCorner(FormatString("xsellbutton%d", slot));
    CentreOnCorner("sitelogo");
    CentreOnCorner("kestrovalogo");
    CentreOnCorner("gamesite");
}

void TXSellWindow::Hide(const TString& name) {
    // Clears one bit and keeps the other flags; a name without a child is ignored.
    if (TWindow* child = FindChild(name)) child->SetFlags(child->GetFlags() & ~kVisible);
}

// Moves the child up and left by half its size, so its centre lands where its top left corner was:
// a rectangle from (100, 50) to (140, 70) goes to (80, 40).
void TXSellWindow::CentreOnCorner(const TString& name) {
    TWindow* child = FindChild(name);
    if (!child) return;
    const TRect rect = child->GetGlobalRect();
    TPoint topLeft(rect.left, rect.top);
    TPoint bottomRight(rect.right, rect.bottom);
    // Both corners are converted, so that the size used below is in the parent's units as well.
    if (m_autoExpand && child->GetParent()) {
        topLeft = child->GetParent()->GlobalToLocal(topLeft);
        bottomRight = child->GetParent()->GlobalToLocal(bottomRight);
    }
    child->SetPosition(topLeft.x - (bottomRight.x - topLeft.x) / 2, topLeft.y - (bottomRight.y - topLeft.y) / 2);
}

// A number out of range leaves link empty and so ends at the same check as a game without a link.
void TXSellWindow::LaunchGameLink(int number) {
    TString link;
    if (number >= 1 && number <= kMaxGames) {
        link = m_gameLinks[number - 1];
    } else if (number == 0) {
        link = m_siteLink;
    }
    // An empty address would only start the web browser on nothing.
    if (link.IsEmpty()) return;
    TWindowManager* manager = TWindowManager::Get();
    if (TWindowPlatform* platform = manager ? manager->GetPlatform() : nullptr) platform->OpenUrl(link);
}

}  // namespace QN50
