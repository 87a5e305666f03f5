// SPDX-License-Identifier: MIT
#pragma once

#include "player/elements/picture_draw.h"
#include "player/scene/element.h"

namespace zp {

// One page of the game: a background picture, a size, and the elements shown while it is the current screen.
class TZPScreen : public TZPElement {
public:
    explicit TZPScreen(TZPElement* parent);
    const TZPClass& Class() const override;
    static std::vector<TZPProp> Props();

    void SetSizeX(int32_t v) override { sizeX_ = v; }
    void SetSizeY(int32_t v) override { sizeY_ = v; }
    int32_t GetSizeX() const override { return sizeX_; }
    int32_t GetSizeY() const override { return sizeY_; }

    // ImBack: the background picture; setting it asks the image cache for the entry and, when the picture is
    // loaded, takes its size.
    std::string ImBack() const { return back_.Name(); }
    void SetImBack(const std::string& v);
    const TPictureRef& Background() const { return back_; }
    uint32_t DrawFx() const { return drawFx_; }
    int32_t Agro() const { return agro_; }
    bool Modal() const { return modal_; }
    bool AllwaysLoad() const { return allwaysLoad_; }

    // The subtree is tested with the margin Agro; a modal screen is itself the hit when nothing in it is.
    TZPElement* HitTest(int32_t layer, int32_t x, int32_t y, int32_t margin, uint8_t threshold) override;
    // The background at the origin and the exRender script in the screen's own layer, then the children.
    void Render(int32_t layer, uint32_t tint, double x, double y) override;
    // AllwaysLoad: resident, its pictures registered, before every screen switch.
    void Preload() override;

private:
    TPictureRef back_;
    int32_t sizeX_ = 0;
    int32_t sizeY_ = 0;
    uint32_t drawFx_ = 1;
    int32_t agro_ = 0;
    bool modal_ = false;
    bool allwaysLoad_ = false;
};

// Shows another screen, bound by its key, inside the current one.
class TZPExScreen : public TZPElement {
public:
    explicit TZPExScreen(TZPElement* parent);
    const TZPClass& Class() const override;
    static std::vector<TZPProp> Props();

    TZPPosHor PosHor() const { return posHor_; }
    TZPPosVert PosVert() const { return posVert_; }
    // The key of the screen shown (obScreen); setting it drops the binding.
    int32_t ObScreen() const { return obScreen_; }
    void SetObScreen(int32_t v) {
        obScreen_ = v;
        bound_ = nullptr;
    }
    bool Modal() const { return modal_; }
    bool Processing() const { return processing_; }
    // The screen shown: the element keyed obScreen when it is exactly a TZPScreen, bound at first use (which
    // widens this element's layer range to the screen's); nullptr while there is none.
    TZPScreen* Bound() const;

    // Each operation binds first and does its part for the bound screen.
    void SetVis(bool v) override;
    int32_t GetSizeX() const override;
    int32_t GetSizeY() const override;
    int32_t GetAbsX() const override;
    int32_t GetAbsY() const override;
    TZPElement* HitTest(int32_t layer, int32_t x, int32_t y, int32_t margin, uint8_t threshold) override;
    void Render(int32_t layer, uint32_t tint, double x, double y) override;
    void Process() override;
    void Show() override;
    void Update() override;
    void Init() override;
    void InitPr() override;
    void LoadResources() override;
    void FreeResources() override;

private:
    // The bound screen's position relative to this element's parent: X and Y anchored with its size.
    int32_t AnchoredX() const;
    int32_t AnchoredY() const;

    mutable TZPScreen* bound_ = nullptr;
    // Set while an operation forwards to the bound screen: a screen shown inside itself (directly or through
    // other embedded screens) would otherwise forward without end.
    bool busy_ = false;
    TZPPosHor posHor_ = TZPPosHor::phLeft;
    TZPPosVert posVert_ = TZPPosVert::pvTop;
    int32_t obScreen_ = 0;
    bool modal_ = false;
    bool processing_ = true;
};

}  // namespace zp
