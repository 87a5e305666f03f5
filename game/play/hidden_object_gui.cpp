// SPDX-License-Identifier: MIT
#include "game/play/hidden_object_gui.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "engine/base/format.h"
#include "engine/base/log.h"
#include "engine/files/file_index.h"
#include "engine/render/renderer.h"
#include "game/level_window.h"
#include "game/vp/engine_factory.h"
#include "game/vp/prefs.h"

using namespace QN50;

namespace {

// List entries.
constexpr int kEntryX = 25;
constexpr int kEntryTop = 155;
// Entry i sits at y = 155 + 20 * i, so the third one is at 195.
constexpr int kEntryStep = 20;
constexpr int kEntryWidth = 100;
// Twice the step, so the boxes of neighbouring entries overlap.
constexpr int kEntryHeight = 40;
constexpr int kEntryLayout = 1;
constexpr int kEntryFontSize = 16;
constexpr const char* kEntryFont = "fonts/futuraLt.mvec";
// Grey marks an entry with nothing left to find, yellow one that is still open.
const vpCColourKV kFoundColour(0.5f, 0.5f, 0.5f, 1.0f);
const vpCColourKV kOpenColour(1.0f, 0.9f, 0.0f, 1.0f);

// The name an entry stands for: its label cut just before the "(" of a count.
std::string EntryName(vpIText& entry) {
    const std::string label = ToStd(entry.GetLabel());
    // For "Apple (3)" the "(" is at 6 and the first 5 characters are kept, which drops the space
    // as well. A label that starts with "(" gives an empty name instead of a length below zero.
    const size_t paren = label.find('(');
    if (paren == std::string::npos) return label;
    return label.substr(0, paren == 0 ? 0 : paren - 1);
}

// Objects the list never names: doors, dressing, inventory and what items are used on.
bool IsUnlisted(const CPickableObject* object) {
    // An object that is not active is left out whatever its type.
    return dynamic_cast<const CActionObject*>(object) || dynamic_cast<const CSceneObject*>(object) ||
           dynamic_cast<const CInventoryObject*>(object) || dynamic_cast<const CPrerequisteObject*>(object) ||
           !object->IsActive();
}

// The sprite's texture holds a picture (a missing one loads as an empty texture).
bool HasPicture(const vpSpritePtr& sprite) {
    // A null sprite counts as having no picture, so callers need not test it.
    const vpTexturePtr texture = sprite ? sprite->GetTexture() : nullptr;
    return texture && texture->GetTextureRef();
}

// The sprite shows a picture of some size (one that could not be read has none).
bool HasArea(const vpSpritePtr& sprite) {
    if (!HasPicture(sprite)) return false;
    const vpTexturePtr texture = sprite->GetTexture();
    return texture->GetWidth() > 0 && texture->GetHeight() > 0;
}

vpSpritePtr NewSprite(const TString& texture, int layer) {
    vpIEngineFactory* factory = vpGetEngineFactory();
    return factory->CreateSpriteFromTexture(factory->LoadTexture(texture), layer);
}

}  // namespace

// ---- CInventoryItem ----

CInventoryItem::CInventoryItem(CPickableObject* object, const vpSpritePtr& parent)
    : m_object(object),
      m_objectId(object->GetId()),
      m_name(object->Name()),
      m_icon(NewSprite(MakeIconPath(object), 1)),
      m_background(NewSprite("gui/inventory.png", 1)) {
    // Only logged: the item is still made and can be used, and HitTest falls back to its slot
    // area.
    if (!HasPicture(m_icon))
        Log(FormatString("Inventory: no icon picture '%s' for '%s'; the item shows its tile alone",
                         MakeIconPath(object), m_name));
    // Without a parent the sprites are attached to nothing, and Detach likewise does nothing for a
    // null parent.
    if (!parent) return;
    parent->AddChild(m_background);
    parent->AddChild(m_icon);
}

// The path is built from the object's folder and its name without prefixes. Spaces become
// underscores in the whole path, the folder included: folder "old house" and name "red key" give
// "old_house/red_key".
TString CInventoryItem::MakeIconPath(CPickableObject* object) {
    TString path = FormatString("%s/%s", object->GetPsdFolder(), StripNamePrefixes(object->Name()));
    path.Replace(" ", "_", kSearchAll);
    return path;
}

// Moving the icon alone leaves the background behind in the slot, which is how a held item follows
// the mouse while its tile stays in the strip.
void CInventoryItem::SetPosition(const vpV3d& position, bool withBackground) {
    m_icon->SetPosition(position);
    if (withBackground) m_background->SetPosition(position);
}

vpV3d CInventoryItem::GetPosition() {
    return m_icon->GetPosition();
}

bool CInventoryItem::HitTest(const vpPoint& point) {
    if (HasArea(m_icon)) return m_icon->HitTest(&point, -1);
    // Without a picture to show (none, or one that could not be read) the icon has no area of its own:
    // its slot takes the click, wherever the icon is (in the strip, or in the hand).
    const vpV3d at = m_icon->GetPosition();
    // The bounds are strict on both sides, so a point exactly halfway between two slots belongs to
    // neither.
    const float half = CHiddenObjectGameGUI::kSlotSpacing / 2.0f;
    return std::fabs(static_cast<float>(point.x) - at.x) < half &&
           std::fabs(static_cast<float>(point.y) - at.y) < half;
}

void CInventoryItem::SetHeld(bool held) {
    m_held = held;
    // A held icon leaves layer 1, which it shares with the other icons and the tiles; its own tile
    // stays there.
    m_icon->SetLayer(held ? 2 : 1);
}

// Must be given the same parent as the constructor. The HUD calls it before an item leaves
// m_items, so that the root sprite does not go on showing the item.
void CInventoryItem::Detach(const vpSpritePtr& parent) {
    if (!parent) return;
    parent->RemoveChild(m_icon);
    parent->RemoveChild(m_background);
}

bool CInventoryItem::Rebind(const CPickableObject& before, CPickableObject* after) {
    // Matching goes by the stored id, not by the pointer. With no new object the item keeps its
    // old one and reports false.
    if (!after || before.GetId() != m_objectId) return false;
    m_object = after;
    // The id is taken over too, or the next reload would no longer match this item.
    m_objectId = after->GetId();
    return true;
}

// ---- CHiddenObjectGameGUI ----

TWindow* CHiddenObjectGameGUI::ClassId() {
    return new CHiddenObjectGameGUI();
}

CHiddenObjectGameGUI::CHiddenObjectGameGUI() = default;

CHiddenObjectGameGUI::~CHiddenObjectGameGUI() {
    // The items are detached while the root sprite still exists; it is released last.
    for (const std::unique_ptr<CInventoryItem>& item : m_items) item->Detach(m_rootSprite);
    m_items.clear();
    ClearList();
    m_rootSprite.reset();
}

void CHiddenObjectGameGUI::OnPostChildrenInit(vpIWindowStyle*) {
    vpIEngineFactory* factory = vpGetEngineFactory();
    // An empty sprite that only serves as the parent of the inventory sprites. Until it is made,
    // OnDraw returns at once.
    m_rootSprite = factory->CreateSpriteFromTexture(factory->CreateTexture(0, 0), 0);
}

void CHiddenObjectGameGUI::OnDraw() {
    if (!m_rootSprite) return;
    TRender2dScope scope;
    m_rootSprite->Draw();
}

// ---- List ----

void CHiddenObjectGameGUI::RefreshList(CPickableObjectList& objects) {
    // The list is rebuilt from nothing each time, so entry colours set by SetEntryColour and
    // positions read earlier do not outlast a refresh.
    ClearList();
    BuildList(objects);
}

// Objects of the same name share one entry, placed where the first of them stands in the object
// list. The count holds only those still to be found. Two apples with one found give count 1 and a
// plain "Apple" in the open colour; with both found the count is 0 and the entry turns grey.
void CHiddenObjectGameGUI::BuildList(CPickableObjectList& objects) {
    struct SEntry {
        CPickableObject* object;
        int count;
    };
    std::vector<SEntry> gathered;
    for (const std::unique_ptr<CPickableObject>& object : objects) {
        if (IsUnlisted(object.get())) continue;
        auto same = std::find_if(gathered.begin(), gathered.end(),
                                 [&](const SEntry& entry) { return entry.object->Name() == object->Name(); });
        if (same != gathered.end()) {
            if (!object->IsFound()) ++same->count;
        } else {
            // A found object still makes an entry, with count 0, so its name stays on the list.
            gathered.push_back({object.get(), object->IsFound() ? 0 : 1});
        }
    }
    for (size_t i = 0; i < gathered.size(); ++i) {
        const SEntry& entry = gathered[i];
        std::string label = ToStd(entry.object->Name());
        if (entry.count > 1) label = ToStd(FormatString("%s (%d)", entry.object->Name(), entry.count));
        const size_t req = label.find("-req-");
        // Everything from "-req-" on is kept from the player: "lamp-req-oil" is shown as "lamp".
        if (req != std::string::npos) label.resize(req);
        auto text = std::make_shared<vpCTextKV>();
        const bool done = entry.object->IsFound() && entry.count == 0;
        text->Create(ToEngine(label), kEntryWidth, kEntryHeight, kEntryLayout, kEntryFont, kEntryFontSize,
                     done ? &kFoundColour : &kOpenColour);
        text->SetPosition(kEntryX, kEntryTop + kEntryStep * static_cast<int>(i));
        AddChild(vpViewOf(text->GetWindow()));
        m_entries.push_back(text);
    }
    vpGetWindowManager()->Invalidate();
}

void CHiddenObjectGameGUI::ClearList() {
    for (const std::shared_ptr<vpIText>& entry : m_entries) {
        vpWindowPtr view = vpViewOf(entry->GetWindow());
        // The view is taken out of this window before it is destroyed, while m_entries still holds
        // its text; the vector is emptied only after the loop.
        RemoveChild(view);
        vpGetWindowManager()->SafeDestroyWindow(view);
    }
    m_entries.clear();
}

// The first entry of that name wins. On false the point is left untouched, so the caller must test
// the result before using it.
bool CHiddenObjectGameGUI::FindEntryPosition(const TString& name, vpPoint& point) {
    const std::string wanted = ToStd(name);
    for (const std::shared_ptr<vpIText>& entry : m_entries) {
        if (EntryName(*entry) != wanted) continue;
        point = entry->GetPosition();
        return true;
    }
    return false;
}

// Tints the entries until the next RefreshList, which makes them anew in their normal colours.
void CHiddenObjectGameGUI::SetEntryColour(const vpCColourKV& colour, const TString& name) {
    const std::string wanted = ToStd(name);
    for (const std::shared_ptr<vpIText>& entry : m_entries) {
        if (EntryName(*entry) == wanted) entry->SetColor(&colour);
    }
}

int CHiddenObjectGameGUI::GetPanelWidth() {
    vpWindowPtr panel = FindChild("guiBg");
    // A missing panel counts as 0 wide, so the bubble may then reach the left edge of the screen.
    return panel && panel->GetWindow() ? panel->GetWidth() : 0;
}

// ---- Speech bubble ----

void CHiddenObjectGameGUI::ShowHintBubble(const TString& text, const vpPoint& point) {
    vpIWindowManager* manager = vpGetWindowManager();
    // The bubble's script runs on the modal now on top, or on no window when there is none.
    std::shared_ptr<vpIModalWindow> top = manager->GetTopModal();
    if (!manager->RunWindowString(vpViewOf(top ? top->GetWindow() : nullptr),
                                  "DoModal('scripts/hintDialogue/hintDialogue.lua')")) {
        return;
    }
    // Asked for again, because the script has just opened a new modal above the earlier one.
    std::shared_ptr<vpIModalWindow> bubble = manager->GetTopModal();
    if (!bubble) return;
    vpWindowPtr picture = bubble->FindChild("backgroundimage");
    if (picture && picture->GetWindow()) {
        int displayWidth = 0;
        vpGetPlatform()->GetDisplayMode(&displayWidth, nullptr, nullptr);
        const int width = picture->GetWidth();
        const int height = picture->GetHeight();
        // The picture is centred over the point and stands on it: at point (500, 300) a picture
        // 301 wide and 200 high starts at x = 350 and y = 100.
        int x = point.x - static_cast<int>(static_cast<unsigned>(width) / 2u);
        int y = point.y - height;
        // The bubble must not cover the HUD panel at the left, so x is never less than the panel's
        // width.
        const int panel = GetPanelWidth();
        if (x < panel) {
            x = panel;
        } else if (x > displayWidth) {
            x = displayWidth - width;
        }
        // Near the top there is no room above the point: at y = 60 a picture 200 high would start
        // at -140 and is moved down to 0.
        if (y < 0) y = 0;
        picture->SetPosition(x, y);
    }
    vpWindowPtr description = bubble->FindChild("description");
    if (description && description->GetWindow()) {
        if (std::shared_ptr<vpIText> label = vpMakeText(description)) label->SetLabel(text);
    }
}

// ---- Inventory ----

void CHiddenObjectGameGUI::AddItem(CPickableObject* object) {
    m_items.push_back(std::make_unique<CInventoryItem>(object, m_rootSprite));
    // The strip is centred, so one more item shifts all the others.
    LayoutInventory();
}

// Uses up the first item of that name, held or not, and closes the gap. False means there was none
// and nothing changed.
bool CHiddenObjectGameGUI::UseItem(const TString& name) {
    auto it = std::find_if(m_items.begin(), m_items.end(), [&](const std::unique_ptr<CInventoryItem>& item) {
        return item->GetName() == name;
    });
    if (it == m_items.end()) return false;
    (*it)->Detach(m_rootSprite);
    m_items.erase(it);
    LayoutInventory();
    return true;
}

// Goes by the object, not the name, so of several items with one name the right one leaves. The
// others keep their places until the next layout.
void CHiddenObjectGameGUI::RemoveItem(CPickableObject* object) {
    auto it = std::find_if(m_items.begin(), m_items.end(),
                           [&](const std::unique_ptr<CInventoryItem>& item) { return item->IsFor(object); });
    if (it == m_items.end()) return;
    (*it)->Detach(m_rootSprite);
    m_items.erase(it);
}

// At most one is expected, since OnMouseDown lets go of the held item before it takes another.
CInventoryItem* CHiddenObjectGameGUI::GetHeldItem() {
    for (const std::unique_ptr<CInventoryItem>& item : m_items) {
        if (item->IsHeld()) return item.get();
    }
    return nullptr;
}

// Lets go of the held item and sends it back to its slot. Unless it was dropped there or quiet is
// set, a bubble at the point tells the player that it cannot be used. With nothing held this does
// nothing.
void CHiddenObjectGameGUI::ReleaseHeldItem(const vpPoint& point, bool quiet) {
    for (size_t i = 0; i < m_items.size(); ++i) {
        CInventoryItem* item = m_items[i].get();
        if (!item->IsHeld()) continue;
        // Has to run while the item is still marked as held, as the layout tests only held items
        // for a drop.
        const bool dropped = LayoutInventoryAndTestDrop();
        if (!dropped && !quiet) {
            // The remainder is 0 to 3, so the label runs from "cantUse1" to "cantUse4"; a random
            // number of 7 gives "cantUse4".
            const TString label = FormatString("cantUse%u", vpGetPlatform()->Random() % 4u + 1u);
            std::shared_ptr<vpIStringTable> strings = vpGetPlatform()->GetStringTable();
            // Without a string table the bubble shows the label itself.
            ShowHintBubble(strings ? strings->GetString(label) : label, point);
        }
        item->SetHeld(false);
    }
}

// Stops at the first item that takes the new object; false when no item stood for the old one.
bool CHiddenObjectGameGUI::RebindItems(const CPickableObject& before, CPickableObject* after) {
    for (const std::unique_ptr<CInventoryItem>& item : m_items) {
        if (item->Rebind(before, after)) return true;
    }
    return false;
}

void CHiddenObjectGameGUI::DropStaleItems(const CPickableObjectList& objects) {
    // Walks from the back, so erasing an item does not shift those still to be checked.
    for (size_t i = m_items.size(); i-- > 0;) {
        const CInventoryItem& item = *m_items[i];
        const bool live =
            std::any_of(objects.begin(), objects.end(),
                        [&](const std::unique_ptr<CPickableObject>& o) { return item.IsFor(o.get()); });
        if (live) continue;
        m_items[i]->Detach(m_rootSprite);
        m_items.erase(m_items.begin() + static_cast<std::ptrdiff_t>(i));
    }
    LayoutInventory();
}

// A held item is put into its slot as well but stays held, and the next mouse move brings it back
// to the pointer.
void CHiddenObjectGameGUI::LayoutInventory() {
    LayoutInventoryAndTestDrop();
}

bool CHiddenObjectGameGUI::LayoutInventoryAndTestDrop() {
    const float count = static_cast<float>(m_items.size());
    // Half the strip lies on either side of the centre: with three items the first slot is one
    // spacing to the left of it, with two half a spacing.
    vpV3d slot(kStripCentre - (count - 1.0f) * kSlotSpacing / 2.0f, kStripY, 1.0f);
    bool dropped = false;
    for (const std::unique_ptr<CInventoryItem>& item : m_items) {
        if (item->IsHeld()) {
            const vpV3d at = item->GetPosition();
            const float half = kSlotSpacing / 2.0f;
            // The test has to come before SetPosition below, which overwrites the place where the
            // item was let go. Only the item's own slot counts, not a neighbour's.
            if (std::fabs(at.x - slot.x) < half && std::fabs(at.y - slot.y) < half) dropped = true;
        }
        item->SetPosition(slot, true);
        slot.x += kSlotSpacing;
    }
    return dropped;
}

bool CHiddenObjectGameGUI::OnMouseMove(const vpPoint& point) {
    CInventoryItem* held = GetHeldItem();
    if (!held) return false;
    // The background stays in the slot and marks where the item belongs.
    held->SetPosition(vpV3d(static_cast<float>(point.x), static_cast<float>(point.y), 1.0f), false);
    return true;
}

bool CHiddenObjectGameGUI::OnMouseDown(const vpPoint& point) {
    for (const std::unique_ptr<CInventoryItem>& item : m_items) {
        // The held icon lies under the pointer and would catch every click, so it is passed over
        // and the items beneath can be reached.
        if (item->IsHeld() || !item->HitTest(point)) continue;
        // Must come before SetHeld below, or the newly taken item would be let go again too. It is
        // quiet because changing items is not a failed use.
        ReleaseHeldItem(point, true);
        item->SetHeld(true);
        return true;
    }
    return false;
}
