// SPDX-License-Identifier: MIT
#pragma once

#include <memory>
#include <unordered_map>

#include "engine/base/string.h"
#include "game/level_window.h"
#include "game/play/game_cursor.h"
#include "game/play/pickable_object.h"
#include "game/reset_hook.h"

class vpIPlatform;

// The level window of every scene game (the hidden-object game and the scene minigames). Its scene comes
// from a layered file or its split cache (read by scene_loader.h); it owns the scene objects in
// layer order and the click guard, shows one sub-area at a time, draws the random find set of a
// hidden-object level, routes the mouse to the objects, draws the scene and rebuilds it after the device
// is reset, carrying every object's state across.
//
// Sub-areas: the object list is cut by the dressing objects named exactly "Background". Area 0 starts at
// the first object (which must be such a background; its picture goes on the parent image window), area n
// at the n-th background after it; each runs up to the next background. The layered effects of scene
// "subN" belong to area N.
//
// Concrete games override the scene-game hooks and RebuildScene. Main thread only.
class CPickableObjectGame : public CGameWindow {
public:
    // The platform gives the time and random numbers (the game's platform when null).
    explicit CPickableObjectGame(vpIPlatform* platform = nullptr);
    ~CPickableObjectGame() override;

    // ---- Scene-game hooks ----
    void OnPause() override;
    virtual void OnSceneLoaded() {}
    // Reloads the scene with the game's flags once drawing can begin (see ReloadScene), and clears the
    // request then.
    virtual void RebuildScene() = 0;
    virtual bool OnRightButtonDown() { return false; }
    virtual void OnObjectDropped(CPickableObject*, const vpPoint&) {}
    virtual void OnReleaseNothing() {}
    virtual void OnObjectClicked(CPickableObject*, const vpPoint&) {}
    virtual void OnClickNothing(const vpPoint&) {}
    // The uppermost object under the point that is not found, in scene and opaque there (while an
    // inventory item is held, only a prerequisite) takes the click; true when one did.
    virtual bool ClickObjects(CPickableObjectList& objects, const vpPoint& point);

    // ---- Window hooks ----
    bool OnMouseMove(const vpPoint& point) override;
    bool OnMouseButton(const vpPoint& point, int button) override;
    bool OnMouseUp(const vpPoint& point) override;
    bool OnMouseDown(const vpPoint& point) override;
    bool OnKeyDown(int key) override;
    bool OnKeyUp(int key) override;
    bool OnTimer() override;
    void OnInit(vpIWindowStyle* style) override;
    void OnPostChildrenInit(vpIWindowStyle* style) override;
    void OnDraw() override;
    // An object of that layer name is in the list and not yet found (dressing is always there).
    bool IsMarkedObjectThere(const QN50::TString& layerName) override;

    // ---- Scene ----
    // Fills the object list from the split cache or the layered file.
    void LoadScene();
    QN50::TString SplitDirectory() const;
    const QN50::TString& GetPsdFile() const { return m_psdFile; }
    // Shows area n: its objects join the scene root (found ones only with force), all others leave it.
    // An area that does not exist shows nothing (logged).
    void ShowSubArea(int area, bool force);
    int GetSubArea() const { return m_subArea; }
    // Active objects other than dressing and action areas (with remainingOnly, those not yet found).
    int CountObjects(bool remainingOnly) const;
    // Keeps randomObjectCount groups of equally named ordinary objects (and every special object) active.
    void ChooseRandomObjects();
    // Rebuilds the objects from the scene source, keeping each one's found, active and in-scene state (and,
    // with keepTransforms, its place, rotation and tint); found objects join the scene again only with
    // addFound. Inventory items follow their objects to the new ones, and OnObjectsReloaded is told what
    // became of each old object.
    void ReloadScene(bool keepTransforms, bool addFound);
    // Marks the scene for rebuilding and tries at once.
    void RequestRebuild();
    void ClearRebuildRequest() { m_rebuildRequested = false; }
    bool IsRebuildRequested() const { return m_rebuildRequested; }
    // The hint clock of the level's "Timer" starts again.
    void RestartHintClock();

    const vpPoint& GetMousePosition() const { return m_mousePosition; }
    CGameCursor& GetCursor() { return *m_cursor; }
    CPickableObjectList& GetObjects() { return m_objects; }
    const vpSpritePtr& GetSceneRoot() const { return m_sceneRoot; }
    const QN50::TString& GetSceneValue() const { return m_scene; }
    int GetRandomObjectCount() const { return m_randomObjectCount; }

    // Whether the object opens an area: dressing named exactly "Background".
    static bool IsAreaBackground(const CPickableObject& object);

protected:
    // What became of the objects of a scene reload: the new object made for an old one (by its address
    // before the reload), or null when the reload made none. Valid only during OnObjectsReloaded.
    class TSuccessors {
    public:
        explicit TSuccessors(const std::unordered_map<const CPickableObject*, CPickableObject*>& map)
            : m_map(map) {}
        CPickableObject* operator()(const CPickableObject* before) const {
            const auto found = before ? m_map.find(before) : m_map.end();
            return found == m_map.end() ? nullptr : found->second;
        }

    private:
        const std::unordered_map<const CPickableObject*, CPickableObject*>& m_map;
    };
    // After a scene reload, once the new objects are shown: the games point what they hold at the new
    // objects (the old ones are gone).
    virtual void OnObjectsReloaded(const TSuccessors&) {}

    vpIPlatform* GetPlatform() const { return m_platform; }
    // The last steps of a frame: the click guard's cursor over everything, then a rebuild still pending.
    void FinishDraw();
    // Whether the level draws a random find set after loading its scene (the hidden-object game does).
    virtual bool ChoosesRandomObjects() const { return false; }

private:
    // The first object of every area that exists (area n at index n).
    std::vector<size_t> AreaStarts() const;
    void DeleteObjects();
    void StartLoading();

    vpIPlatform* m_platform;
    vpPoint m_mousePosition;
    std::unique_ptr<CGameCursor> m_cursor;
    int m_subArea = 0;
    // Asks the game to rebuild its scene after every device reset, from the scene's loading on.
    std::unique_ptr<CDeviceResetHook> m_resetHook;
    bool m_rebuildRequested = false;
    QN50::TString m_scene;
    QN50::TString m_psdFile;
    vpSpritePtr m_sceneRoot;
    CPickableObjectList m_objects;
    int m_randomObjectCount = 0;
};
