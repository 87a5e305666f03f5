// SPDX-License-Identifier: MIT
#include "game/play/scene_game.h"

#include <algorithm>

#include "engine/app/platform.h"
#include "engine/base/format.h"
#include "engine/base/log.h"
#include "engine/render/renderer.h"
#include "game/conversation_window.h"
#include "game/level_timer.h"
#include "game/play/scene_hud.h"
#include "game/play/scene_loader.h"
#include "game/vp/engine_factory.h"

using namespace QN50;

namespace {

// Keys the scene swallows so that they reach nothing behind it.
bool IsSwallowedKey(int key) {
    return key == 'Q' || key == 'W' || key == 'E' || key == 'D';
}

// The covering flag: the scene hides what lies below it.
constexpr int kCoveringFlag = 0x1000;
constexpr int kSceneWidth = 1024;
constexpr int kSceneHeight = 768;
// The engine's button code of the right mouse button.
constexpr int kRightButton = 1;

}  // namespace

CPickableObjectGame::CPickableObjectGame(vpIPlatform* platform)
    : m_platform(platform ? platform : vpGetPlatform()),
      m_cursor(std::make_unique<CGameCursor>(this, m_platform)),
      m_sceneRoot(
          vpGetEngineFactory()->CreateSpriteFromTexture(vpGetEngineFactory()->CreateTexture(0, 0), 0)) {}

CPickableObjectGame::~CPickableObjectGame() {
    m_cursor.reset();
    DeleteObjects();
    m_resetHook.reset();
    m_sceneRoot.reset();
}

// ---- Scene-game hooks ----

void CPickableObjectGame::OnPause() {
    m_cursor->OnPause();
}

bool CPickableObjectGame::ClickObjects(CPickableObjectList& objects, const vpPoint& point) {
    CSceneHud* hud = FindSceneHud();
    const bool held = hud && hud->HasHeldItem();
    CPickableObject* taken = nullptr;
    for (auto it = objects.rbegin(); it != objects.rend() && !taken; ++it) {
        CPickableObject* object = it->get();
        if (!object->HitTest(point, 1)) continue;
        // While an item is held, only an object that needs one can take the click.
        if (held && !dynamic_cast<CPrerequisteObject*>(object)) continue;
        taken = object;
    }
    if (!taken) return false;
    if (taken->OnClick(point)) OnObjectClicked(taken, point);
    return true;
}

// ---- Window hooks ----

bool CPickableObjectGame::OnMouseMove(const vpPoint& point) {
    m_mousePosition = point;
    return false;
}

bool CPickableObjectGame::OnMouseButton(const vpPoint&, int button) {
    return button == kRightButton ? OnRightButtonDown() : false;
}

bool CPickableObjectGame::OnMouseUp(const vpPoint& point) {
    for (const std::unique_ptr<CPickableObject>& object : m_objects) {
        if (object->HitTest(point, -1)) {
            OnObjectDropped(object.get(), point);
            return true;
        }
    }
    OnReleaseNothing();
    return false;
}

bool CPickableObjectGame::OnMouseDown(const vpPoint& point) {
    // A conversation on screen takes every click; the guard does not count them.
    if (vpWindowCast<CConversationWindow>(vpGetWindowManager()->GetScreen()->FindChild("Dialogue")))
        return false;
    if (m_cursor->IsBlocked()) {
        m_cursor->RegisterClick();
        return false;
    }
    if (ClickObjects(m_objects, point)) {
        RestartHintClock();
        return true;
    }
    if (CSceneHud* hud = FindSceneHud()) hud->ReleaseHeldItem(point, false);
    OnClickNothing(point);
    m_cursor->RegisterClick();
    return false;
}

bool CPickableObjectGame::OnKeyDown(int key) {
    return IsSwallowedKey(key) ? true : CGameWindow::OnKeyUp(key);
}

bool CPickableObjectGame::OnKeyUp(int key) {
    return IsSwallowedKey(key) ? true : CGameWindow::OnKeyUp(key);
}

bool CPickableObjectGame::OnTimer() {
    m_cursor->Update();
    return true;
}

void CPickableObjectGame::OnInit(vpIWindowStyle* style) {
    CGameWindow::OnInit(style);
    m_psdFile = ScenePsdPath(style->GetString("PSDFile"), GetLevelName());
    m_scene = style->GetString("scene");
    m_randomObjectCount = style->GetInt("randomObjectCount");
    StartLoading();
}

void CPickableObjectGame::OnPostChildrenInit(vpIWindowStyle* style) {
    LoadScene();
    if (ChoosesRandomObjects()) ChooseRandomObjects();
    ShowSubArea(0, false);
    SetSize(kSceneWidth, kSceneHeight);
    SetFlags(GetFlags() | kCoveringFlag);
    CGameWindow::OnPostChildrenInit(style);
    StartTimer(0, 1);
}

void CPickableObjectGame::OnDraw() {
    if (m_sceneRoot) {
        {
            TRender2dScope scope;
            m_sceneRoot->Draw();
        }
        // Hint effects and solve animations open passes of their own.
        for (const std::unique_ptr<CPickableObject>& object : m_objects) object->DrawIfNotFound();
    }
    CGameWindow::OnDraw();
    FinishDraw();
}

bool CPickableObjectGame::IsMarkedObjectThere(const TString& layerName) {
    for (const std::unique_ptr<CPickableObject>& object : m_objects) {
        if (object->LayerName() != layerName) continue;
        if (!object->IsFound() || dynamic_cast<const CSceneObject*>(object.get())) return true;
    }
    return false;
}

void CPickableObjectGame::FinishDraw() {
    {
        TRender2dScope scope;
        m_cursor->Draw();
    }
    if (m_rebuildRequested) RequestRebuild();
}

// ---- Scene ----

void CPickableObjectGame::LoadScene() {
    SceneLoadContext context{m_objects, m_scene, this};
    context.LoadScene(m_psdFile);
}

TString CPickableObjectGame::SplitDirectory() const {
    return SceneSplitDirectory(m_psdFile);
}

bool CPickableObjectGame::IsAreaBackground(const CPickableObject& object) {
    return dynamic_cast<const CSceneObject*>(&object) && object.Name() == TString("Background");
}

std::vector<size_t> CPickableObjectGame::AreaStarts() const {
    std::vector<size_t> starts;
    if (m_objects.empty() || !IsAreaBackground(*m_objects.front())) return starts;
    starts.push_back(0);
    for (size_t i = 1; i < m_objects.size(); ++i) {
        if (IsAreaBackground(*m_objects[i])) starts.push_back(i);
    }
    return starts;
}

void CPickableObjectGame::ShowSubArea(int area, bool force) {
    ApplyToLayeredEffects(FormatString("sub%d", area));
    m_subArea = area;
    const std::vector<size_t> starts = AreaStarts();
    if (area < 0 || static_cast<size_t>(area) >= starts.size()) {
        // Broken scene data: the list does not start with a background, or the area is past the last one.
        if (starts.empty()) {
            Log(FormatString("Scene '%s' does not start with a Background layer: nothing is shown",
                             m_psdFile));
        } else {
            Log(FormatString("Scene '%s' has no area %d: nothing is shown", m_psdFile, area));
        }
        for (const std::unique_ptr<CPickableObject>& object : m_objects) object->RemoveFromScene(m_sceneRoot);
        OnSceneLoaded();
        return;
    }
    // The walk to the area takes the objects it passes out of the scene; backgrounds stay as they are.
    const size_t start = starts[static_cast<size_t>(area)];
    for (size_t i = 1; i < start; ++i) {
        if (!IsAreaBackground(*m_objects[i])) m_objects[i]->RemoveFromScene(m_sceneRoot);
    }
    CPickableObject& first = *m_objects[start];
    if (area == 0) {
        // Area 0's picture is the parent image window's.
        std::shared_ptr<vpIImage> image = vpMakeImage(GetParent());
        if (image->GetWindow()) {
            image->SetTexture(first.GetTexture(), 1.0f);
        } else {
            Log(
                FormatString("Scene '%s': the level window's parent is no image window, so its Background is "
                             "not shown",
                             m_psdFile));
        }
    } else {
        first.AddToScene(m_sceneRoot, force);
    }
    const size_t end = static_cast<size_t>(area) + 1 < starts.size() ? starts[static_cast<size_t>(area) + 1]
                                                                     : m_objects.size();
    for (size_t i = start + 1; i < end; ++i) m_objects[i]->AddToScene(m_sceneRoot, force);
    for (size_t i = end; i < m_objects.size(); ++i) m_objects[i]->RemoveFromScene(m_sceneRoot);
    OnSceneLoaded();
}

int CPickableObjectGame::CountObjects(bool remainingOnly) const {
    int count = 0;
    for (const std::unique_ptr<CPickableObject>& object : m_objects) {
        if (dynamic_cast<const CSceneObject*>(object.get()) ||
            dynamic_cast<const CActionObject*>(object.get()))
            continue;
        if (!object->IsActive() || (remainingOnly && object->IsFound())) continue;
        ++count;
    }
    return count;
}

void CPickableObjectGame::ChooseRandomObjects() {
    // Equally named objects in list order form one group: a duplicate is found together with its twin.
    std::vector<std::vector<CPickableObject*>> groups;
    for (const std::unique_ptr<CPickableObject>& object : m_objects) {
        auto group =
            std::find_if(groups.begin(), groups.end(), [&](const std::vector<CPickableObject*>& members) {
                return members.back()->Name() == object->Name();
            });
        if (group == groups.end()) {
            groups.push_back({object.get()});
        } else {
            group->push_back(object.get());
        }
    }
    // Special objects are always to be found.
    std::erase_if(groups,
                  [](const std::vector<CPickableObject*>& members) { return members.back()->IsSpecial(); });
    for (int drawn = 0; drawn < m_randomObjectCount; ++drawn) {
        if (groups.empty()) {
            Log(FormatString("Scene '%s' has fewer object groups than randomObjectCount %d: all are kept",
                             m_psdFile, m_randomObjectCount));
            break;
        }
        groups.erase(groups.begin() + static_cast<std::ptrdiff_t>(m_platform->Random() % groups.size()));
    }
    for (const std::vector<CPickableObject*>& members : groups) {
        for (CPickableObject* object : members) object->SetActive(false);
    }
}

void CPickableObjectGame::ReloadScene(bool keepTransforms, bool addFound) {
    // Copies of the objects as they were (identities included), and the addresses the game knew them by.
    std::vector<CPickableObject> saved;
    std::vector<const CPickableObject*> before;
    saved.reserve(m_objects.size());
    before.reserve(m_objects.size());
    for (const std::unique_ptr<CPickableObject>& object : m_objects) {
        saved.emplace_back(*object);
        before.push_back(object.get());
    }
    DeleteObjects();
    LoadScene();
    CSceneHud* hud = FindSceneHud();
    std::unordered_map<const CPickableObject*, CPickableObject*> successors;
    // Each new object kept, with the place its old one had in the list.
    std::vector<std::pair<size_t, std::unique_ptr<CPickableObject>>> kept;
    // Each old object is made again once: two layers alike in name and place (the backgrounds of two
    // areas) stay two objects.
    std::vector<bool> taken(saved.size(), false);
    for (std::unique_ptr<CPickableObject>& owned : m_objects) {
        CPickableObject& object = *owned;
        const vpV3d& home = object.GetHomePosition();
        size_t index = 0;
        while (index < saved.size()) {
            const CPickableObject& copy = saved[index];
            const vpV3d& savedHome = copy.GetHomePosition();
            if (!taken[index] && copy.Name() == object.Name() && savedHome.x == home.x &&
                savedHome.y == home.y && savedHome.z == home.z)
                break;
            ++index;
        }
        if (index == saved.size()) continue;
        taken[index] = true;
        const CPickableObject* match = &saved[index];
        successors.emplace(before[index], &object);
        if (keepTransforms) object.CopyLook(*match);
        object.SetFound(match->IsFound());
        object.SetInScene(match->IsInScene());
        object.SetActive(match->IsActive());
        if (hud && dynamic_cast<CInventoryObject*>(&object)) hud->RebindItems(*match, &object);
        kept.emplace_back(index, std::move(owned));
    }
    // The areas are cut in layer order, and the sprites join the scene in that order, as at the start.
    m_objects.clear();
    for (auto& [index, object] : kept) m_objects.push_back(std::move(object));
    ShowSubArea(m_subArea, addFound);
    // The games reorder their lists as they are played (what was picked last is tested first): the new list
    // keeps that order, so that clicks are taken as before.
    for (size_t i = 0; i < kept.size(); ++i) kept[i].second = std::move(m_objects[i]);
    std::stable_sort(kept.begin(), kept.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (size_t i = 0; i < kept.size(); ++i) m_objects[i] = std::move(kept[i].second);
    OnObjectsReloaded(TSuccessors(successors));
}

void CPickableObjectGame::RequestRebuild() {
    m_rebuildRequested = true;
    RebuildScene();
}

void CPickableObjectGame::RestartHintClock() {
    vpWindowPtr grandparent = GetParent()->GetParent();
    if (!grandparent->GetWindow()) return;
    if (CTimer* timer = vpWindowCast<CTimer>(grandparent->FindChild("Timer"))) timer->RestartHintClock();
}

void CPickableObjectGame::DeleteObjects() {
    for (const std::unique_ptr<CPickableObject>& object : m_objects) object->RemoveFromScene(m_sceneRoot);
    m_objects.clear();
}

void CPickableObjectGame::StartLoading() {
    if (m_resetHook || !TPlatform::Instance()) return;
    m_resetHook = std::make_unique<CDeviceResetHook>([this] { RequestRebuild(); });
}
