// SPDX-License-Identifier: MIT
#include "game/play/pickable_object.h"

#include <cmath>

#include "engine/base/format.h"
#include "engine/base/log.h"
#include "engine/files/file_index.h"
#include "engine/render/draw_spec.h"
#include "engine/render/renderer.h"
#include "game/game_globals.h"
#include "game/play/scene_game.h"
#include "game/play/scene_hud.h"
#include "game/player_progress.h"
#include "game/vp/audio_manager.h"
#include "game/vp/engine_factory.h"

using namespace QN50;

namespace {

// The string table's answer for a label it does not have.
constexpr const char* kMissingLabel = "#####";
// One full turn as the float the rotation is kept in.
constexpr float kTurn = 6.2831855f;

// The identity given last (main thread only).
uint64_t g_lastObjectId = 0;

// The label's text before its first "-" (all of it without one).
std::string FirstField(const TString& label) {
    const std::string text = ToStd(label);
    return text.substr(0, text.find('-'));
}

// Draws an effect over the object's sprite and keeps it there.
void DrawHintEffect(vpIFxSprite& effect, const vpSpritePtr& sprite) {
    {
        TRender2dScope scope;
        effect.Draw();
    }
    // The position is set after drawing, so the effect follows a moved sprite from the next draw
    // on.
    if (sprite) effect.SetPosition(sprite->GetPosition());
}

}  // namespace

// ---- Name helpers ----

TString GetNameField(const TString& name, int n) {
    const std::string text = ToStd(name);
    size_t start = 0;
    // Each pass moves start past one dash. For "pre-old_key-door" and n = 1, start becomes 4 and
    // the next dash is at 11, which gives "old_key".
    for (int field = 0; field < n; ++field) {
        const size_t dash = text.find('-', start);
        if (dash == std::string::npos) return TString();
        start = dash + 1;
    }
    // For the last field find returns npos; the count is then far too large and substr cuts it at
    // the end of the text.
    return ToEngine(text.substr(start, text.find('-', start) - start));
}

TString StripNamePrefixes(const TString& name) {
    const std::string text = ToStd(name);
    const size_t dash = text.rfind('-');
    // A name without a dash comes back unchanged.
    return dash == std::string::npos ? name : ToEngine(text.substr(dash + 1));
}

TString CPickableObject::MakeDisplayName(const TString& label) {
    std::string text = ToStd(label);
    const size_t first = text.find('-');
    if (first != std::string::npos) text.erase(0, first + 1);
    // The search starts at 1, so a dash that now leads the text stays: "a--b" has become "-b" and
    // keeps that form.
    const size_t second = text.find('-', 1);
    if (second != std::string::npos) text.erase(0, second + 1);
    for (int i = 0; i < 2; ++i) {
        const size_t underscore = text.find('_');
        if (underscore != std::string::npos) text[underscore] = ' ';
    }
    return ToEngine(text);
}

// ---- CPickableObject ----

CPickableObject::CPickableObject(const TString& label, CPickableObjectGame* owner)
    : m_id(++g_lastObjectId), m_owner(owner), m_layerName(label) {
    m_name = vpGetPlatform()->GetStringTable()->GetString(label);
    if (m_name == TString(kMissingLabel)) m_name = MakeDisplayName(label);
}

void CPickableObject::AddToScene(const vpSpritePtr& parent, bool force) {
    // A found object is left out, so rebuilding the scene does not bring back what the player has
    // taken.
    if (m_found && !force) return;
    if (parent) parent->AddChild(m_sprite);
    if (m_active) m_inScene = true;
}

void CPickableObject::PlayFoundSound() {
    vpCAudioManagerKV::Instance()->Play("audio/sfx/find.ogg", false, false);
}

bool CPickableObject::OnClick(const vpPoint&) {
    PlayFoundSound();
    if (m_sprite) m_sprite->SetVisible(false);
    m_found = true;
    return true;
}

void CPickableObject::RemoveFromScene(const vpSpritePtr& parent) {
    DetachFrom(parent);
    m_inScene = false;
}

void CPickableObject::DetachFrom(const vpSpritePtr& parent) {
    if (parent) parent->RemoveChild(m_sprite);
}

bool CPickableObject::HitTest(const vpPoint& point, int alphaThreshold) {
    // The order matters: a null sprite is never touched, and the sprite's own test runs only for
    // objects that can take a click.
    return m_sprite && !m_found && m_inScene && m_sprite->HitTest(&point, alphaThreshold);
}

// Unlike HitTest, this ignores the found and in-scene flags and tests the rectangle alone.
bool CPickableObject::HitTestBounds(const vpPoint& point) {
    return m_sprite && m_sprite->HitTest(&point, -1);
}

void CPickableObject::DrawIfNotFound() {
    if (!m_found) Draw();
}

void CPickableObject::SetPosition(const vpV3d& position) {
    m_sprite->SetPosition(position);
}

vpV3d CPickableObject::GetPosition() {
    return m_sprite->GetPosition();
}

void CPickableObject::SetVisible(bool visible) {
    m_sprite->SetVisible(visible);
}

bool CPickableObject::IsVisible() {
    return m_sprite->IsVisible();
}

void CPickableObject::SetLayer(int layer) {
    m_sprite->SetLayer(static_cast<uint8_t>(layer));
}

void CPickableObject::DrawSprite() {
    m_sprite->Draw();
}

vpTexturePtr CPickableObject::GetTexture() {
    return m_sprite->GetTexture();
}

int CPickableObject::GetWidth() {
    return m_sprite->GetBounds()->GetWidth();
}

int CPickableObject::GetHeight() {
    return m_sprite->GetBounds()->GetHeight();
}

void CPickableObject::SetScale(float scale) {
    m_sprite->GetDrawSpec()->SetScale(scale);
}

void CPickableObject::SetColour(const vpCColourKV& colour) {
    m_sprite->GetDrawSpec()->SetColour(&colour);
}

// Leaves m_rotation alone, unlike CopyLook, so GetRotation still gives this object's own angle
// afterwards.
void CPickableObject::CopyTransform(const CPickableObject& other) {
    if (m_sprite) m_sprite->SetDrawSpec(other.m_sprite);
}

void CPickableObject::CopyLook(const CPickableObject& other) {
    if (!m_sprite || !other.m_sprite) return;
    m_sprite->SetDrawSpec(other.m_sprite);
    m_sprite->SetVisible(other.m_sprite->IsVisible());
    // Kept in step with the copied transform, so that a later Rotate goes on from the angle shown.
    m_rotation = other.m_rotation;
    const TDrawSpec* from = other.m_sprite->GetDrawSpec()->GetSpec();
    TDrawSpec* to = m_sprite->GetDrawSpec()->GetSpec();
    // Without both specs only tint and alpha are left out; transform, visibility and rotation have
    // been taken by now.
    if (!from || !to) return;
    to->tint = from->tint;
    to->alpha = from->alpha;
}

void CPickableObject::SetRotation(float angle) {
    // The angle is stored even without a sprite, so Rotate can go on counting from it.
    m_rotation = angle;
    if (m_sprite) m_sprite->SetRotation(angle);
}

void CPickableObject::Rotate(float delta) {
    float rotation = m_rotation + delta;
    // At most one turn is taken off or added, which is enough while the old angle and delta are
    // each within one turn. With three quarter turns stored, a fourth reaches kTurn and the result
    // is 0.
    if (rotation >= kTurn) {
        rotation -= kTurn;
    } else if (rotation <= -kTurn) {
        rotation += kTurn;
    }
    SetRotation(rotation);
}

bool CPickableObject::IsAtHome() {
    const vpV3d position = m_sprite->GetPosition();
    // z plays no part. The comparison is exact, so a sprite even a fraction of a pixel away is not
    // at home.
    return position.x == m_home.x && position.y == m_home.y;
}

TString CPickableObject::GetPsdFolder() const {
    if (!m_owner) return TString();
    const std::string path = ToStd(m_owner->GetPsdFile());
    const size_t slash = path.rfind('/');
    // "scenes/attic.psd" gives "scenes"; a path without a slash gives an empty folder.
    return slash == std::string::npos ? TString() : ToEngine(path.substr(0, slash));
}

// ---- CKeyObject ----

CKeyObject::CKeyObject(const TString& label, CPickableObjectGame* owner)
    : CPickableObject(label, owner), m_label(label) {}

bool CKeyObject::OnClick(const vpPoint& point) {
    const vpSpritePtr& sprite = GetSprite();
    const TString texture = sprite ? sprite->GetTexture()->GetName() : TString();
    // The key is recorded under its display name, with an empty texture name when there is no
    // sprite. Without globals nothing is recorded, but the click still counts.
    if (CGameGlobals* globals = CGameGlobals::Get()) globals->GetProgress().SetKeyItem(Name(), texture);
    ShowKeyItem();
    // Runs whether or not the dialog could be shown, so the key is marked found in either case.
    return CPickableObject::OnClick(point);
}

void CKeyObject::ShowKeyItem() {
    vpIWindowManager* manager = vpGetWindowManager();
    std::shared_ptr<vpIModalWindow> top = manager->GetTopModal();
    // The script needs a window to run in, so without a top modal no dialog is opened.
    if (!top || !top->GetWindow()) return;
    manager->RunWindowString(std::make_shared<vpCWindowKV>(top->GetWindow()),
                             "DoModal('scripts/keyitem.lua')");
    // The top modal is fetched again because the script is expected to have put its dialog above
    // the earlier one.
    std::shared_ptr<vpIModalWindow> dialog = manager->GetTopModal();
    if (!dialog || !dialog->GetWindow()) return;

    // The stripped label serves twice, as the string table key of the description and as the
    // picture's file name in the scene's folder.
    const TString key = StripNamePrefixes(m_label);
    std::shared_ptr<vpIText> description = vpMakeText(dialog->FindChild("description"));
    if (description->GetWindow()) description->SetLabel(vpGetPlatform()->GetStringTable()->GetString(key));

    std::shared_ptr<vpIImage> image = vpMakeImage(dialog->FindChild("image"));
    if (!image->GetWindow()) return;
    vpTexturePtr texture = vpGetEngineFactory()->LoadTexture(FormatString("%s/%s", GetPsdFolder(), key));
    image->SetTexture(texture, 1.0f);
    vpWindowPtr background = dialog->FindChild("backgroundimage");
    if (!background->GetWindow()) return;
    // Centres the picture on the background: widths of 400 and 100 give x = 200 - 50 = 150.
    image->SetPosition(background->GetWidth() / 2 - image->GetWidth() / 2,
                       background->GetHeight() / 2 - image->GetHeight() / 2);
}

// ---- CInventoryObject ----

bool CInventoryObject::OnClick(const vpPoint& point) {
    if (CSceneHud* hud = FindSceneHud()) {
        // The HUD gets the object before the base click hides its sprite and marks it found.
        hud->AddItem(this);
    } else {
        Log(FormatString("Inventory item '%s' found with no HiddenGUI window to take it", Name()));
    }
    // The item counts as found even when no HUD was there to take it.
    return CPickableObject::OnClick(point);
}

// ---- CPrerequisteObject ----

CPrerequisteObject::CPrerequisteObject(const TString& label, CPickableObjectGame* owner)
    : CPickableObject(label, owner),
      m_hint(vpGetEngineFactory()->CreateFxSprite("scripts/hintDialogue/hint.lua", 0)),
      m_label(label) {}

TString CPrerequisteObject::GetRequiredItem() const {
    TString item = GetNameField(m_label, 1);
    item.Replace("_", " ", kSearchAll);
    return item;
}

bool CPrerequisteObject::OnClick(const vpPoint& point) {
    CSceneHud* hud = FindSceneHud();
    // Without a HUD there is no inventory to ask, so the click is refused and the object stays as
    // it is.
    if (!hud) return false;
    if (!hud->UseItem(GetRequiredItem())) {
        hud->ShowHintBubble(
            vpGetPlatform()->GetStringTable()->GetString(FormatString("%s%s", "hint-", Name())), point);
        return false;
    }
    // Loaded only once the item has been accepted. If there is no animation file, m_solve stays
    // null and the object is found at once like a plain one.
    LoadSolveAnimation();
    if (!m_solve) return CPickableObject::OnClick(point);
    PlayFoundSound();
    if (GetSprite()) GetSprite()->SetVisible(false);
    m_solve->Play();
    // False, because the object is not found yet: Draw marks it once the animation has stopped.
    return false;
}

void CPrerequisteObject::LoadSolveAnimation() {
    TString path = FormatString("%s/%s.xml", GetPsdFolder(), Name());
    // The replacement covers the whole path, so underscores in the folder become blanks as well as
    // those in the name.
    path.Replace("_", " ", kSearchAll);
    vpIEngineFactory* factory = vpGetEngineFactory();
    // Opening the file serves as the test that the animation exists.
    if (!factory->CreateFile()->Open(path, 0)) return;
    m_solve = factory->CreateAnimatedSprite(0);
    m_solve->SetAnimatedTexture(factory->CreateAnimatedTexture(path));
    if (GetSprite()) m_solve->SetPosition(GetSprite()->GetPosition());
}

void CPrerequisteObject::Draw() {
    if (IsActive() && IsInScene() && m_hint) DrawHintEffect(*m_hint, GetSprite());
    if (!m_solve) return;
    {
        TRender2dScope scope;
        m_solve->Draw();
    }
    // Setting found also ends the drawing, since DrawIfNotFound no longer calls this method.
    if (!m_solve->IsAnimating()) SetFound(true);
}

// ---- CActionObject ----

CActionObject::CActionObject(const TString& label, CPickableObjectGame* owner)
    : CPickableObject(label, owner), m_label(label) {
    // The way back and area 0 are never pointed out.
    if (FirstField(label) != "sub0" && ToStd(label).find("back") == std::string::npos)
        m_hint = vpGetEngineFactory()->CreateFxSprite("scripts/hintDialogue/hint.lua", 0);
}

bool CActionObject::OnClick(const vpPoint&) {
    // Only the first field is searched, so digits later in the label do not count: "sub2-door3"
    // gives "sub2", whose digit at index 3 leads to area 2. A field without digits leads to area
    // 0.
    const TString area = ToEngine(FirstField(m_label));
    const int32_t digit = area.FindFirstOf("0123456789");
    if (GetOwner()) GetOwner()->ShowSubArea(digit < 0 ? 0 : area.ToInt(digit), false);
    // Never counts as found, so the way to the area can be clicked again and again.
    return false;
}

void CActionObject::Draw() {
    if (IsActive() && IsInScene() && m_hint) DrawHintEffect(*m_hint, GetSprite());
}

// ---- CSceneObject ----

CSceneObject::CSceneObject(const TString& label, CPickableObjectGame* owner) : CPickableObject(label, owner) {
    // Being found makes HitTest refuse the object, so clicks pass through to other objects.
    SetFound(true);
}

// The base version turns away found objects unless forced. Dressing is found from the start, so
// the flag is ignored here and the sprite is added each time.
void CSceneObject::AddToScene(const vpSpritePtr& parent, bool) {
    if (parent) parent->AddChild(GetSprite());
    if (IsActive()) SetInScene(true);
}

// ---- CMovingObject ----

bool CMovingObject::IsMoving() const {
    // The zero vector stands for "no target", so a tile cannot be sent to exactly (0, 0, 0).
    return m_target.x != 0.0f || m_target.y != 0.0f || m_target.z != 0.0f;
}

void CMovingObject::MoveStep(float speed) {
    if (!IsMoving()) return;
    vpV3d position = GetPosition();
    // The step shrinks with the distance left: from x = 100 to 200 at speed 0.25 the first step is
    // 25 and the next 18.75.
    const vpV3d step((m_target.x - position.x) * speed, (m_target.y - position.y) * speed,
                     (m_target.z - position.z) * speed);
    // Shrinking steps alone would only creep closer, so the tile snaps to the target at the end;
    // at speed 0.25 that happens within 2 pixels. A speed of 0 makes all steps 0 and so jumps
    // there at once.
    if (std::fabs(step.x) < 0.5f && std::fabs(step.y) < 0.5f && std::fabs(step.z) < 0.5f) {
        position = m_target;
        m_target = vpV3d();
    } else {
        position = vpV3d(position.x + step.x, position.y + step.y, position.z + step.z);
    }
    SetPosition(position);
}
