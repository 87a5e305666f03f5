// SPDX-License-Identifier: MIT
#pragma once

#include "player/element.h"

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

    // The background picture's name (ImBack).
    const std::string& ImBack() const { return back_; }
    void SetImBack(const std::string& v) { back_ = v; }
    uint32_t DrawFx() const { return drawFx_; }
    int32_t Agro() const { return agro_; }
    bool Modal() const { return modal_; }
    bool AllwaysLoad() const { return allwaysLoad_; }

private:
    std::string back_;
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
    // The key of the screen shown (obScreen).
    int32_t ObScreen() const { return obScreen_; }
    void SetObScreen(int32_t v) { obScreen_ = v; }
    bool Modal() const { return modal_; }
    bool Processing() const { return processing_; }

private:
    TZPPosHor posHor_ = TZPPosHor::phLeft;
    TZPPosVert posVert_ = TZPPosVert::pvTop;
    int32_t obScreen_ = 0;
    bool modal_ = false;
    bool processing_ = true;
};

}  // namespace zp
