// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/base/string.h"
#include "game/play/pickable_object.h"
#include "game/play/scene_hud.h"
#include "game/vp/sprite.h"
#include "game/vp/widgets.h"
#include "game/vp/window.h"

// One item of the inventory strip: a background tile and the icon of the inventory object it stands for,
// both children of the HUD's root sprite. The icon is "<folder of the scene's layered file>/<the object's
// name after its last '-', blanks as '_'>"; an item whose icon picture is missing (or cannot be read) shows
// its tile alone and is taken anywhere in its slot. The item knows its object by the object's identity, which
// a scene reload carries over to the object made in its place (Rebind). Main thread only.
class CInventoryItem {
public:
    // The tile and the icon join the parent sprite, in that order.
    CInventoryItem(CPickableObject* object, const vpSpritePtr& parent);
    CInventoryItem(const CInventoryItem&) = delete;
    CInventoryItem& operator=(const CInventoryItem&) = delete;

    static QN50::TString MakeIconPath(CPickableObject* object);

    bool IsFor(const CPickableObject* object) const { return object && object->GetId() == m_objectId; }
    CPickableObject* GetObject() const { return m_object; }
    uint64_t GetObjectId() const { return m_objectId; }
    // The object's display name, as it was when the item was made.
    const QN50::TString& GetName() const { return m_name; }
    void SetPosition(const vpV3d& position, bool withBackground);
    vpV3d GetPosition();
    bool HitTest(const vpPoint& point);
    // A held icon draws above the tiles.
    void SetHeld(bool held);
    bool IsHeld() const { return m_held; }
    void Detach(const vpSpritePtr& parent);
    // Takes `after` when the item stood for `before` (a copy of an object from before a scene reload).
    bool Rebind(const CPickableObject& before, CPickableObject* after);
    const vpSpritePtr& GetIcon() const { return m_icon; }
    const vpSpritePtr& GetBackground() const { return m_background; }

private:
    CPickableObject* m_object;
    uint64_t m_objectId;
    QN50::TString m_name;
    vpSpritePtr m_icon;
    vpSpritePtr m_background;
    bool m_held = false;
};

// The HUD of a hidden-object level (Lua type "HiddenGUI", made by "scripts/hiddenGUI.lua" with its left
// panel "guiBg"): the list of names to find, the inventory strip along the bottom with the held item, and
// the speech bubble for one-line messages near a click.
//
// List entries: one text window per name in list order at (25, 155 + 20 i), "name (count)" while more than
// one of that name is left, gold while any is left and grey once all are found; a name is listed up to a
// "-req-" in it. Action, dressing, inventory and prerequisite objects and objects outside the find set are
// not listed. Main thread only.
class CHiddenObjectGameGUI : public vpCWindowKV, public CSceneHud {
public:
    // Strip geometry: slots 90 pixels apart, centred on x = 512, at y = 768 - 45.
    static constexpr float kSlotSpacing = 90.0f;
    static constexpr float kStripCentre = 512.0f;
    static constexpr float kStripY = 768.0f - kSlotSpacing / 2.0f;

    static QN50::TWindow* ClassId();
    QN_CLASS_IDENTITY_BY(CHiddenObjectGameGUI, vpCWindowKV, ClassId);

    CHiddenObjectGameGUI();
    ~CHiddenObjectGameGUI() override;

    // ---- Window hooks ----
    // The held item follows the mouse.
    bool OnMouseMove(const vpPoint& point) override;
    // A click on an item not held picks it up (putting a held one back silently).
    bool OnMouseDown(const vpPoint& point) override;
    void OnPostChildrenInit(vpIWindowStyle* style) override;
    void OnDraw() override;

    // ---- List ----
    void RefreshList(CPickableObjectList& objects);
    void BuildList(CPickableObjectList& objects);
    void ClearList();
    // The position of the first entry for the name; false (point unchanged) when there is none.
    bool FindEntryPosition(const QN50::TString& name, vpPoint& point);
    void SetEntryColour(const vpCColourKV& colour, const QN50::TString& name);
    const std::vector<std::shared_ptr<vpIText>>& GetEntries() const { return m_entries; }
    // The width of the left panel "guiBg"; 0 without one.
    int GetPanelWidth();

    // ---- Speech bubble ----
    void ShowHintBubble(const QN50::TString& text, const vpPoint& point) override;

    // ---- Inventory ----
    bool HasHeldItem() override { return GetHeldItem() != nullptr; }
    void AddItem(CPickableObject* object) override;
    bool UseItem(const QN50::TString& name) override;
    void RemoveItem(CPickableObject* object);
    CInventoryItem* GetHeldItem();
    void ReleaseHeldItem(const vpPoint& point, bool quiet) override;
    bool RebindItems(const CPickableObject& before, CPickableObject* after) override;
    // Removes every item whose object is not among the objects (after a scene reload: an item no new object
    // took over).
    void DropStaleItems(const CPickableObjectList& objects);
    void LayoutInventory();
    // Lays the strip out; true when the held item was within half a slot of its slot on both axes.
    bool LayoutInventoryAndTestDrop();
    const std::vector<std::unique_ptr<CInventoryItem>>& GetItems() const { return m_items; }
    const vpSpritePtr& GetRootSprite() const { return m_rootSprite; }

private:
    std::vector<std::unique_ptr<CInventoryItem>> m_items;
    std::vector<std::shared_ptr<vpIText>> m_entries;
    vpSpritePtr m_rootSprite;
};
