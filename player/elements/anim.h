// SPDX-License-Identifier: MIT
#pragma once

#include "player/elements/picture_draw.h"
#include "player/scene/element.h"

namespace zp {

class TZPAnim;

// One key of an animation: its children are the images posed as they look at the key; Count in-between
// frames follow it.
class TZPAnKey : public TZPElement {
public:
    explicit TZPAnKey(TZPElement* parent);
    const TZPClass& Class() const override;
    static std::vector<TZPProp> Props();

    uint16_t Count() const { return count_; }
    // Rebuilds the animation's frames.
    void SetCount(uint16_t v);
    bool Morph() const { return morph_; }
    // The animation's size; 0 without one.
    int32_t GetSizeX() const override;
    int32_t GetSizeY() const override;
    // The record, then the animation's frames again.
    void LoadFromStream(TZPReader& stream, bool keepKeys, int32_t size) override;

private:
    TZPAnim* Animation() const;

    uint16_t count_ = 0;
    bool morph_ = false;
};

// One picture of one frame of an animation.
struct TZPFrameEntry {
    TZPIm* Picture = nullptr;
    int32_t Pattern = 0;
    double X = 0, Y = 0;  // the picture's centre from the animation's drawing origin
    double Scale = 1, Angle = 0, ScaleX = 1, ScaleY = 1;
    uint32_t Colour = 0;
    uint32_t DrawFx = 0;
};
using TZPFrame = std::vector<TZPFrameEntry>;

// A key-frame animation of pictures over its keys (TZPAnKey children). The frames are worked out once from
// the keys (BuildFrames): playing and drawing only index the table.
class TZPAnim : public TZPElement {
public:
    explicit TZPAnim(TZPElement* parent);
    const TZPClass& Class() const override;
    static std::vector<TZPProp> Props();

    void SetSizeX(int32_t v) override { sizeX_ = v; }
    void SetSizeY(int32_t v) override { sizeY_ = v; }
    int32_t GetSizeX() const override { return sizeX_; }
    int32_t GetSizeY() const override { return sizeY_; }

    // ImBack: the background picture; when it is loaded its size becomes the animation's.
    std::string ImBack() const { return back_.Name(); }
    void SetImBack(const std::string& v);
    uint32_t DrawFx() const { return drawFx_; }
    // The current frame; a negative value is stored as 0.
    int32_t Pos() const { return pos_; }
    void SetPos(int32_t v) { pos_ = v < 0 ? 0 : v; }
    bool Morph() const { return morph_; }
    // Rebuilds the frames (the keys carry the morph switch that counts).
    void SetMorph(bool v);
    bool Rep() const { return rep_; }
    bool ShowAn() const { return showAn_; }
    bool Active() const { return active_; }
    void SetActive(bool v) { active_ = v; }
    // Read from the scene file and dropped: it always reads 0.
    double Angle() const { return 0.0; }
    void SetAngle(double) {}
    bool Interpol() const { return interpol_; }
    const TZPScript& ExStop() const { return exStop_; }
    const TZPScript& ExStart() const { return exStart_; }
    const TZPScript& ExAnim() const { return exAnim_; }

    using TZPElement::SetPos;

    const std::vector<TZPFrame>& Frames() const { return frames_; }
    int32_t FrameCount() const { return static_cast<int32_t>(frames_.size()); }
    // Works the frame table out from the keys; only empties it while the document loads, reads its state or
    // initialises (the next Render builds it).
    void BuildFrames();
    // One frame at an origin: the background, then the frame's pictures. Nothing for a row not in the table.
    void DrawRow(int32_t row, uint32_t tint, double x, double y);
    // AnimStart: from frame 0, playing and visible, exStart run under the running event's name.
    void Start();
    // AnimPlay: playing and visible, from frame 0 when at or past the last frame.
    void Play();
    void AnimStart() override { Start(); }
    void AnimPlay() override { Play(); }

    TZPElement* HitTest(int32_t, int32_t, int32_t, int32_t, uint8_t) override { return nullptr; }
    void Render(int32_t layer, uint32_t tint, double x, double y) override;
    // One frame on, with "anAnim", or the end of playing with "anStop"; then the base Process.
    void Process() override;
    void Update() override;
    void Init() override;
    void InitPr() override;
    void LoadResources() override;
    void FreeResources() override;
    // After the base names: KEYX, KEYY, KEYANG, KEYSCALE, KEYAN (of the current frame's first picture),
    // KEYX[n], KEYY[n] and COUNT.
    bool GetVar(const std::string& name, TVar& out) override;

private:
    void DrawBackground(uint32_t tint, double x, double y);

    TPictureRef back_;
    int32_t sizeX_ = 0;
    int32_t sizeY_ = 0;
    uint32_t drawFx_ = 1;
    int32_t agro_ = 0;
    bool modal_ = false;
    int32_t pos_ = 0;
    bool morph_ = false;
    bool rep_ = false;
    bool showAn_ = false;
    bool active_ = false;
    TZPScript exStop_;
    TZPScript exStart_;
    TZPScript exAnim_;
    bool interpol_ = false;
    std::vector<TZPFrame> frames_;
};

// Shows the frames of an animation, bound by its key, with a frame position of its own. It has no
// constructor of its own: everything starts at zero.
class TZPExAnim : public TZPElement {
public:
    explicit TZPExAnim(TZPElement* parent);
    const TZPClass& Class() const override;
    static std::vector<TZPProp> Props();

    TZPPosHor PosHor() const { return posHor_; }
    TZPPosVert PosVert() const { return posVert_; }
    // The key of the animation shown (obAnim); setting it drops the binding.
    int32_t ObAnim() const { return obAnim_; }
    void SetObAnim(int32_t v) {
        obAnim_ = v;
        bound_ = nullptr;
    }
    int32_t Pos() const { return pos_; }
    // Past the bound animation's last frame: 0 with Rep, else the last frame. Negative values stay.
    void SetPos(int32_t v);
    bool Rep() const { return rep_; }
    bool Active() const { return active_; }
    // The element keyed obAnim when it is exactly a TZPAnim, bound at first use; nullptr while there is none.
    TZPAnim* Bound() const;

    using TZPElement::SetPos;

    int32_t GetSizeX() const override;
    int32_t GetSizeY() const override;
    int32_t GetAbsX() const override;
    int32_t GetAbsY() const override;
    // The bound animation's frame Pos, at this element's anchored position, in this element's layer.
    void Render(int32_t layer, uint32_t tint, double x, double y) override;
    // One frame on while Active, without events; then the base Process.
    void Process() override;

private:
    int32_t AnchoredX() const;
    int32_t AnchoredY() const;

    mutable TZPAnim* bound_ = nullptr;
    TZPPosHor posHor_ = TZPPosHor::phLeft;
    TZPPosVert posVert_ = TZPPosVert::pvTop;
    int32_t obAnim_ = 0;
    int32_t pos_ = 0;
    bool rep_ = false;
    bool active_ = false;
};

}  // namespace zp
