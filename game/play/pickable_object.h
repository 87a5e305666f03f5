// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/base/string.h"
#include "game/vp/fx_sprite.h"
#include "game/vp/sprite.h"
#include "game/vp/values.h"

class CPickableObjectGame;

// One layer of a scene with its sprite, its display name and its play state. The scene game owns its
// objects, adds them to its scene root and takes them out again, tests clicks against them and calls their
// click operation; the hidden-object game, its HUD and the minigames read and change their state.
//
// Found: taken by the player (dressing starts found); a found object is never clicked again. Active: a
// member of the level's find set. In scene: the sprite was added to the scene root while the object was
// active; only such objects take clicks. Main thread only.
class CPickableObject {
public:
    // The label is the layer name the object was made for (the scene game's loader strips the scene
    // prefix); the owner is not owned and may be null (board tiles).
    CPickableObject(const QN50::TString& label, CPickableObjectGame* owner);
    // Copies the common state and the identity; the sprite is shared, not duplicated. The scene reload keeps
    // such copies.
    CPickableObject(const CPickableObject& other) = default;
    CPickableObject& operator=(const CPickableObject&) = delete;
    virtual ~CPickableObject() = default;

    // Adds the sprite to the parent, unless the object is found and force is false; the object is in scene
    // from then on when it is active.
    virtual void AddToScene(const vpSpritePtr& parent, bool force);
    // Every kind but the plain object and the board tile: kept out of the random find set.
    virtual bool IsSpecial() const { return false; }
    // "audio/sfx/find.ogg" through the game's audio manager.
    virtual void PlayFoundSound();
    // Found sound, sprite hidden, found; true when the object counts as found by this click.
    virtual bool OnClick(const vpPoint& point);
    // Drawing of its own beyond the sprite, while not found (hint effects, solve animations).
    virtual void Draw() {}

    // Given at construction and never given again in the process: it tells objects apart where an address,
    // freed and used again, could not.
    uint64_t GetId() const { return m_id; }
    bool IsFound() const { return m_found; }
    void SetFound(bool found) { m_found = found; }
    bool IsActive() const { return m_active; }
    void SetActive(bool active) { m_active = active; }
    bool IsInScene() const { return m_inScene; }
    void SetInScene(bool inScene) { m_inScene = inScene; }
    CPickableObjectGame* GetOwner() const { return m_owner; }
    // The display name: the string table's text for the label, else the label made readable.
    const QN50::TString& Name() const { return m_name; }
    // The name of the layer the object was made from, as the scene names it ("night-scn-pick-candle");
    // the label until the loader sets it.
    const QN50::TString& LayerName() const { return m_layerName; }
    void SetLayerName(const QN50::TString& name) { m_layerName = name; }
    const vpSpritePtr& GetSprite() const { return m_sprite; }
    void SetSprite(vpSpritePtr sprite) { m_sprite = std::move(sprite); }
    const vpV3d& GetHomePosition() const { return m_home; }
    void SetHomePosition(const vpV3d& home) { m_home = home; }
    float GetRotation() const { return m_rotation; }
    // The other object's sprite transform (place and turn), visibility and tint, and its rotation angle.
    void CopyLook(const CPickableObject& other);

    // Takes the sprite out of the parent; no longer in scene.
    void RemoveFromScene(const vpSpritePtr& parent);
    // Takes the sprite out of the parent, flags unchanged.
    void DetachFrom(const vpSpritePtr& parent);
    // A sprite that is present, not found, in scene and hit at the point (threshold 1: a texel of alpha 1
    // or more; -1: the sprite's rectangle).
    bool HitTest(const vpPoint& point, int alphaThreshold);
    bool HitTestBounds(const vpPoint& point);
    // The Draw hook unless found.
    void DrawIfNotFound();

    // Forwarded to the sprite (which must be set).
    void SetPosition(const vpV3d& position);
    vpV3d GetPosition();
    void SetVisible(bool visible);
    bool IsVisible();
    void SetLayer(int layer);
    void DrawSprite();
    vpTexturePtr GetTexture();
    int GetWidth();
    int GetHeight();
    void SetScale(float scale);
    void SetColour(const vpCColourKV& colour);
    // The sprite takes the other object's sprite transform.
    void CopyTransform(const CPickableObject& other);

    void SetRotation(float angle);
    // Adds to the rotation, kept within one turn either way, so four quarter turns come back to exactly 0.
    void Rotate(float delta);
    // The sprite's x and y equal the home position's exactly.
    bool IsAtHome();

    // The readable form of a label: the text up to the first "-" goes, then the text up to a further "-"
    // past the first character, then the first two "_" become blanks ("pick-red_apple" -> "red apple",
    // "pre-key-old_door" -> "old door", "inv-a_b_c_d" -> "a b c_d").
    static QN50::TString MakeDisplayName(const QN50::TString& label);

    // The owner's layered file up to its last "/" (empty without an owner).
    QN50::TString GetPsdFolder() const;

private:
    uint64_t m_id;
    vpSpritePtr m_sprite;
    CPickableObjectGame* m_owner;
    float m_rotation = 0.0f;
    bool m_found = false;
    bool m_inScene = false;
    bool m_active = true;
    QN50::TString m_name;
    QN50::TString m_layerName;
    vpV3d m_home;
};

// "key-": records the key item for the player and shows it in the key-item dialog.
class CKeyObject : public CPickableObject {
public:
    CKeyObject(const QN50::TString& label, CPickableObjectGame* owner);
    bool IsSpecial() const override { return true; }
    bool OnClick(const vpPoint& point) override;
    const QN50::TString& GetLabel() const { return m_label; }

private:
    void ShowKeyItem();
    QN50::TString m_label;
};

// "inv-": goes into the HUD's inventory strip.
class CInventoryObject : public CPickableObject {
public:
    using CPickableObject::CPickableObject;
    bool IsSpecial() const override { return true; }
    bool OnClick(const vpPoint& point) override;
};

// "pre-ITEM-...": needs the inventory item ITEM; may play a solve animation before it counts as found.
class CPrerequisteObject : public CPickableObject {
public:
    CPrerequisteObject(const QN50::TString& label, CPickableObjectGame* owner);
    bool IsSpecial() const override { return true; }
    bool OnClick(const vpPoint& point) override;
    void Draw() override;
    // The item it needs: the label's second field with "_" as blanks ("pre-old_key-door" -> "old key").
    QN50::TString GetRequiredItem() const;
    bool HasSolveAnimation() const { return m_solve != nullptr; }

private:
    void LoadSolveAnimation();
    std::shared_ptr<vpIAnimatedSprite> m_solve;
    std::shared_ptr<vpIFxSprite> m_hint;
    QN50::TString m_label;
};

// "subN-...": shows sub-area N of the scene; never found.
class CActionObject : public CPickableObject {
public:
    CActionObject(const QN50::TString& label, CPickableObjectGame* owner);
    bool IsSpecial() const override { return true; }
    bool OnClick(const vpPoint& point) override;
    void Draw() override;
    bool HasHintEffect() const { return m_hint != nullptr; }

private:
    std::shared_ptr<vpIFxSprite> m_hint;
    QN50::TString m_label;
};

// "req-": a plain object of special status (the memory game's locks).
class CRequiredObject : public CPickableObject {
public:
    using CPickableObject::CPickableObject;
    bool IsSpecial() const override { return true; }
};

// Scene dressing ("Background" and unprefixed layers): found from the start, always shown, never clicked.
class CSceneObject : public CPickableObject {
public:
    CSceneObject(const QN50::TString& label, CPickableObjectGame* owner);
    bool IsSpecial() const override { return true; }
    void AddToScene(const vpSpritePtr& parent, bool force) override;
    bool OnClick(const vpPoint&) override { return false; }
};

// A board tile that glides towards a target.
class CMovingObject : public CPickableObject {
public:
    CMovingObject(const QN50::TString& label, CPickableObjectGame* owner) : CPickableObject(label, owner) {}
    // True while a target is set.
    bool IsMoving() const;
    // Covers the fraction `speed` of the remaining way; arrives (and clears the target) once every axis
    // step is below half a pixel.
    void MoveStep(float speed);
    void SetTarget(const vpV3d& target) { m_target = target; }
    const vpV3d& GetTarget() const { return m_target; }

private:
    vpV3d m_target;
};

// A scene game's objects in layer order, bottom first.
using CPickableObjectList = std::vector<std::unique_ptr<CPickableObject>>;

// The n-th field of a "-"-separated name, from 0 (empty past the last).
QN50::TString GetNameField(const QN50::TString& name, int n);
// The text after the last "-" ("key-lamp-gold_key" -> "gold_key").
QN50::TString StripNamePrefixes(const QN50::TString& name);
