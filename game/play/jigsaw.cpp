// SPDX-License-Identifier: MIT
#include "game/play/jigsaw.h"

#include <algorithm>
#include <cmath>

#include "engine/base/format.h"
#include "engine/base/log.h"
#include "engine/render/renderer.h"
#include "game/play/minigame_support.h"
#include "game/vp/audio_manager.h"
#include "game/vp/engine_factory.h"

using namespace QN50;

namespace {

// The turns a piece may start with, as the floats of 0, 1, 2 and 3 quarter turns.
constexpr float kStartTurns[] = {0.0f, 1.5707964f, 3.1415927f, 4.712389f};
// Red, green and blue of a loose piece. A placed piece gets 1.0 in all three and shows its own
// colours.
constexpr float kDim = 0.7f;

}  // namespace

// Each call makes a new window with the default null platform and keeps no pointer to it.
TWindow* CJigsaw::ClassId() {
    return new CJigsaw();
}

CJigsaw::CJigsaw(vpIPlatform* platform) : CPickableObjectGame(platform) {}

CJigsaw::~CJigsaw() = default;

// ---- Scene-game hooks ----

void CJigsaw::RebuildScene() {
    ReloadSceneWhenDrawable(*this, true, true);
}

void CJigsaw::OnObjectsReloaded(const TSuccessors& successors) {
    // The pieces keep their places, turns and tints; a piece in the hand stays there, above the others.
    m_held = successors(m_held);
    // A null successor leaves the hand empty. Otherwise the new object needs the raised layer that
    // OnObjectClicked gave the old one.
    if (m_held) m_held->SetLayer(2);
}

bool CJigsaw::OnRightButtonDown() {
    if (m_held) m_held->Rotate(kQuarterTurn);
    return true;
}

// Judges the piece in m_held, not the object passed in. Each axis may be off by 20 pixels
// inclusive: with its home at (300, 200), a piece dropped at (320, 180) snaps and one at (321,
// 200) stays loose. The angle must be exactly 0, so a turned piece stays loose even right on its
// home.
void CJigsaw::OnObjectDropped(CPickableObject*, const vpPoint&) {
    if (!m_held) return;
    CPickableObject* piece = m_held;
    const vpV3d position = piece->GetPosition();
    const vpV3d& home = piece->GetHomePosition();
    const bool placed = std::fabs(position.x - home.x) <= kSnapTolerance &&
                        std::fabs(position.y - home.y) <= kSnapTolerance && piece->GetRotation() == 0.0f;
    if (placed) {
        piece->SetPosition(vpV3d(home.x, home.y, 1.0f));
        piece->SetFound(true);
        if (m_placedSound.NotEmpty()) vpCAudioManagerKV::Instance()->Play(m_placedSound, false, false);
        piece->SetColour(vpCColourKV(1.0f, 1.0f, 1.0f, 1.0f));
    } else {
        // Left where it fell, it looks as loose as it is, whatever it looked like when it was picked up.
        piece->SetColour(vpCColourKV(kDim, kDim, kDim, 1.0f));
    }
    piece->SetLayer(1);
    // The hand is emptied before LevelSkip, so the end of the level finds no held piece.
    m_held = nullptr;
    if (placed && IsSolved()) LevelSkip();
}

bool CJigsaw::ClickObjects(CPickableObjectList& objects, const vpPoint& point) {
    CPickableObject* hit = TopObjectAt(objects, point);
    if (!hit) return false;
    // Picked last, tested first at the next click.
    MoveObjectToBack(objects, hit);
    OnObjectClicked(hit, point);
    return true;
}

// A piece in the hand counts as unfound, and OnObjectDropped sets the mark again once it is
// dropped at home.
void CJigsaw::OnObjectClicked(CPickableObject* object, const vpPoint&) {
    m_held = object;
    object->SetLayer(2);
    object->SetFound(false);
}

// ---- Window hooks ----

bool CJigsaw::OnMouseMove(const vpPoint& point) {
    // The click guard's cursor follows the pointer.
    CPickableObjectGame::OnMouseMove(point);
    if (!m_held) return true;
    // No grab offset is kept: the piece's position becomes the pointer's, wherever it was gripped.
    m_held->SetPosition(vpV3d(static_cast<float>(point.x), static_cast<float>(point.y), 1.0f));
    vpGetWindowManager()->Invalidate();
    return true;
}

void CJigsaw::OnInit(vpIWindowStyle* style) {
    CPickableObjectGame::OnInit(style);
    m_stackOrigin = vpPoint(style->GetInt("stackOriginX"), style->GetInt("stackOriginY"));
    m_stackRange = vpPoint(style->GetInt("xRange"), style->GetInt("yRange"));
    m_placedSound = style->GetString("placedSFX");
    // The scatter draws modulo the ranges.
    for (auto [range, key] : {std::pair{&m_stackRange.x, "xRange"}, std::pair{&m_stackRange.y, "yRange"}}) {
        // The pair is a copy, but its pointer leads into m_stackRange, so the correction reaches
        // the member. A range of 0 would make ScatterPiece take a remainder by zero.
        if (*range >= 1) continue;
        Log(FormatString(
            "Jigsaw '%s': \"%s\" is %d; 1 is used, so the pieces start at the stack's origin there",
            GetLevelName(), key, *range));
        *range = 1;
    }
}

void CJigsaw::OnPostChildrenInit(vpIWindowStyle* style) {
    CPickableObjectGame::OnPostChildrenInit(style);
    Scatter();
}

// ---- Play ----

void CJigsaw::Scatter() {
    for (const std::unique_ptr<CPickableObject>& object : GetObjects()) ScatterPiece(*object);
}

// The random numbers are drawn in the order y, x, turn. A platform that repeats its sequence gives
// the same layout only while this order stays.
void CJigsaw::ScatterPiece(CPickableObject& piece) {
    if (dynamic_cast<CSceneObject*>(&piece) || !piece.GetSprite()) return;
    vpIPlatform* platform = GetPlatform();
    // The sum is unsigned and may wrap; the cast to int32_t below brings a negative origin back.
    // Origin -50 with a draw of 20 gives 4294967266, which becomes -30. Origin 100 with range 200
    // gives 100 to 299.
    const uint32_t y =
        platform->Random() % static_cast<uint32_t>(m_stackRange.y) + static_cast<uint32_t>(m_stackOrigin.y);
    const uint32_t x =
        platform->Random() % static_cast<uint32_t>(m_stackRange.x) + static_cast<uint32_t>(m_stackOrigin.x);
    piece.SetPosition(vpV3d(static_cast<float>(static_cast<int32_t>(x)),
                            static_cast<float>(static_cast<int32_t>(y)), 1.0f));
    piece.SetRotation(kStartTurns[platform->Random() % 4]);
    piece.SetColour(vpCColourKV(kDim, kDim, kDim, 1.0f));
}

bool CJigsaw::IsSolved() {
    return std::none_of(GetObjects().begin(), GetObjects().end(),
                        [](const std::unique_ptr<CPickableObject>& object) { return !object->IsFound(); });
}
