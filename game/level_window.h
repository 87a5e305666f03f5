// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/base/clock.h"
#include "engine/base/string.h"
#include "engine/lua/lua_binding.h"
#include "engine/ui/asset_map.h"
#include "game/conversation_window.h"
#include "game/vp/engine_factory.h"
#include "game/vp/fx_sprite.h"
#include "game/vp/sprite.h"
#include "game/vp/widgets.h"
#include "game/vp/window.h"

class CTimer;

// The base of every level window: the hidden-object scenes and the minigames derive from it. It reads the
// level's description ("levelName", "conversation", "nextLevelScript", "cutScene", "cutScene2", "time",
// "music", "ambient", and the layered effects "animTex%d" and "particle%d" with their "X", "Y", "Scn" and
// "Obj" keys), owns those effects and draws the ones of the shown sub-scene every frame (an effect with an
// "Obj" marks that layer of the scene and goes once the object is found), and runs the level's course: on
// the first frames the title, the opening conversation, the cut scenes and the sounds; after the opening
// conversation the timer; at the end ("LevelSkip") the saved progress, the reward screen with the closing
// conversation, and the fade into the next level script.
//
// The level's partner windows ("title", "Timer", "Dialogue", "rewardScreen", the fade) are found by name
// at every use. The Lua function "LevelSkip" ends the most recently created level window; it does nothing
// once that window is gone and is nil when no level window is left. Main thread only.
class CGameWindow : public vpCWindowKV {
public:
    // An effect that hangs under the effects root while its sub-scene is shown (and, for an effect that
    // marks an object of the scene, while that object is there to be found).
    struct SLayeredEffect {
        explicit SLayeredEffect(QN50::TString scene) : sceneName(std::move(scene)) {}
        virtual ~SLayeredEffect() = default;
        virtual void AttachTo(const vpSpritePtr& parent) = 0;
        virtual void DetachFrom(const vpSpritePtr& parent) = 0;

        // The sub-scene the effect belongs to; empty when the description names none.
        QN50::TString sceneName;
        // The layer of the object the effect marks ("%sObj"); empty for an effect of the scene itself.
        QN50::TString objectName;
    };
    // A frame-animated sprite.
    struct SLayeredAnimSprite : SLayeredEffect {
        SLayeredAnimSprite(QN50::TString scene, std::shared_ptr<vpIAnimatedSprite> animated)
            : SLayeredEffect(std::move(scene)), sprite(std::move(animated)) {}
        void AttachTo(const vpSpritePtr& parent) override;
        void DetachFrom(const vpSpritePtr& parent) override;

        std::shared_ptr<vpIAnimatedSprite> sprite;
    };
    // A particle effect.
    struct SLayeredParticle : SLayeredEffect {
        SLayeredParticle(QN50::TString scene, std::shared_ptr<vpIFxSprite> fx)
            : SLayeredEffect(std::move(scene)), sprite(std::move(fx)) {}
        void AttachTo(const vpSpritePtr& parent) override;
        void DetachFrom(const vpSpritePtr& parent) override;

        std::shared_ptr<vpIFxSprite> sprite;
    };

    // The level's start once its opening conversation has ended: the title goes, the timer runs.
    class CFncLevelBegin : public CConversationWindow::FncContinue {
    public:
        explicit CFncLevelBegin(CGameWindow* level);
        void Run() override;

    private:
        uint64_t m_level;
    };
    // The move on to the next level once the closing conversation has ended: the fade to black towards
    // the level's next level script.
    class CFncLevelComplete : public CConversationWindow::FncContinue {
    public:
        explicit CFncLevelComplete(CGameWindow* level);
        void Run() override;

    private:
        uint64_t m_level;
    };

    // The first level: its cut scenes play only for a player without a continue point, and reaching its
    // script stores no continue point.
    static QN50::TString GetFirstLevelName() { return "gangway"; }
    static QN50::TString GetDefaultNextLevel() { return "find/gangway/gangway.lua"; }

    // Binds "LevelSkip" to the new window.
    CGameWindow();
    ~CGameWindow() override;

    // ---- New hooks ----
    // Called by PauseTimer before the timer pauses.
    virtual void OnPause() {}
    virtual bool OnQuery(int) { return false; }
    // The level's HUD list is rebuilt when the level begins (levels with a HUD).
    virtual void RefreshHudList() {}

    // ---- Window hooks ----
    // A released Escape stops here.
    bool OnKeyUp(int key) override;
    // A redraw every frame.
    bool OnTimer() override;
    void OnInit(vpIWindowStyle* style) override;
    void OnPostChildrenInit(vpIWindowStyle* style) override;
    // The level's first-frame steps (one per frame), then the attached effects.
    void OnDraw() override;

    // Attaches the effects of the named sub-scene (exact name) and detaches every other one; an effect that
    // marks an object stays detached while the object is not there (IsMarkedObjectThere).
    void ApplyToLayeredEffects(const QN50::TString& sceneName);
    // Whether the object that an effect marks (by its layer name) is there to be seen: the level windows
    // without a scene have no objects and keep such effects.
    virtual bool IsMarkedObjectThere(const QN50::TString&) { return true; }
    // Runs the one effect task, which steps every effect of the game, on the clock of this window's timer
    // task, so that the level's effects stop while its modal is covered. When the window goes while the
    // task is still on that clock, the task gets back the clock it ran on before, or the engine's time
    // when that one has gone too: a modal taken off the stack while covered leaves its clock standing.
    void RunEffectOnLevelClock(vpIFxSprite& effect);
    // The window "Timer" anywhere under the screen, or null.
    CTimer* GetTimer();
    // The window "Dialogue" anywhere under the screen; when there is none, "scripts/dialogue.lua" is run in
    // the level window's grandparent first. Null when there is still none.
    CConversationWindow* GetDialogue();

    // ---- Level flow ----
    // Builds the level's "Timer" from "scripts/timer.lua" in the grandparent, held until the level begins.
    void CreateTimer();
    // The level's beginning on its first frame: title, opening conversation, backdrop, cut scene or fade in.
    void ShowSplash();
    // Centres the "title" window between the HUD's left panel and the right edge, 30 pixels from the top.
    void ShowTitle();
    void ShowSplashBackdrop();
    void RemoveOverlayImage();
    void PauseTimer();
    // Ends the level, once: progress saved, the timer deleted, the reward screen shown.
    void LevelSkip();
    void CompleteLevel();
    // Pushes the fade modal of "scripts/fade.lua": from black, or to black towards the next level script
    // (toNext) or towards nothing.
    void RunFade(bool fadeIn, bool toNext);

    const QN50::TString& GetLevelName() const { return m_levelName; }
    const QN50::TString& GetNextLevelScript() const { return m_nextLevelScript; }
    const QN50::TString& GetConversation() const { return m_conversation; }
    int GetLevelTime() const { return m_time; }
    bool IsLevelEnded() const { return m_levelEnded; }
    size_t GetLayeredEffectCount() const { return m_layeredEffects.size(); }
    const vpSpritePtr& GetEffectsRoot() const { return m_effectsRoot; }

    // The live level window of an id handed out by GetBindingId; null once it is gone.
    static CGameWindow* FindById(uint64_t id);
    uint64_t GetBindingId() const { return m_binding.GetId(); }

protected:
    // The level window's grandparent (a view; its GetWindow is null when there is none).
    vpWindowPtr GetGrandparent();

    QN50::TString m_levelName;
    QN50::TString m_nextLevelScript = "find/pub/pub.lua";
    QN50::TString m_conversation;
    std::shared_ptr<vpIImage> m_overlayImage;
    bool m_soundsPending = false;
    bool m_beginPending = false;
    QN50::TString m_music;
    QN50::TString m_ambient;
    QN50::TString m_cutScene;
    QN50::TString m_cutScene2;
    int m_time = 0;
    QN50::TAssetMap m_assets;
    vpSpritePtr m_effectsRoot;
    bool m_levelEnded = false;
    std::vector<std::unique_ptr<SLayeredEffect>> m_layeredEffects;
    // The sub-scene whose effects were last applied; none before the first.
    QN50::TString m_effectScene;
    bool m_effectSceneApplied = false;

private:
    // The global the level's skip function has in the game's Lua state.
    static constexpr const char* kLevelSkip = "LevelSkip";

    // "LevelSkip" in the game's Lua state (level_window_lua.cpp).
    void BindLuaFunctions(lua_State* L);
    // Runs a cut scene's splash: no abort, then the splash of the movie.
    void PlayCutScene(const QN50::TString& movie);

    QN50::TLuaBindingOwner m_binding{this};
    // The clock this window gave the effect task, and the one the task ran on before.
    std::weak_ptr<QN50::TClock> m_effectClock;
    std::weak_ptr<QN50::TClock> m_effectClockBefore;
};

// A view of the engine window (null allowed) as a vp window, for the window manager's operations.
vpWindowPtr vpViewOf(QN50::TWindow* window);
