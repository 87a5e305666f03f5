// SPDX-License-Identifier: MIT
#pragma once

#include "player/element.h"

namespace zp {

// One key of an animation: its children are the images posed as they look at the key; Count in-between
// frames follow it.
class TZPAnKey : public TZPElement {
public:
    explicit TZPAnKey(TZPElement* parent);
    const TZPClass& Class() const override;
    static std::vector<TZPProp> Props();

    uint16_t Count() const { return count_; }
    void SetCount(uint16_t v) { count_ = v; }
    bool Morph() const { return morph_; }

private:
    uint16_t count_ = 0;
    bool morph_ = false;
};

// A key-frame animation of pictures over its keys (TZPAnKey children).
class TZPAnim : public TZPElement {
public:
    explicit TZPAnim(TZPElement* parent);
    const TZPClass& Class() const override;
    static std::vector<TZPProp> Props();

    void SetSizeX(int32_t v) override { sizeX_ = v; }
    void SetSizeY(int32_t v) override { sizeY_ = v; }
    int32_t GetSizeX() const override { return sizeX_; }
    int32_t GetSizeY() const override { return sizeY_; }

    const std::string& ImBack() const { return back_; }
    void SetImBack(const std::string& v) { back_ = v; }
    uint32_t DrawFx() const { return drawFx_; }
    // The current frame; a negative value is stored as 0.
    int32_t Pos() const { return pos_; }
    void SetPos(int32_t v) { pos_ = v < 0 ? 0 : v; }
    bool Morph() const { return morph_; }
    void SetMorph(bool v) { morph_ = v; }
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

private:
    std::string back_;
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
    // The key of the animation shown (obAnim).
    int32_t ObAnim() const { return obAnim_; }
    void SetObAnim(int32_t v) { obAnim_ = v; }
    int32_t Pos() const { return pos_; }
    void SetPos(int32_t v) { pos_ = v; }
    bool Rep() const { return rep_; }
    bool Active() const { return active_; }

    using TZPElement::SetPos;

private:
    TZPPosHor posHor_ = TZPPosHor::phLeft;
    TZPPosVert posVert_ = TZPPosVert::pvTop;
    int32_t obAnim_ = 0;
    int32_t pos_ = 0;
    bool rep_ = false;
    bool active_ = false;
};

}  // namespace zp
