// SPDX-License-Identifier: MIT
// The effect sprite's function in its particle script.
#include "game/vp/fx_sprite.h"

using namespace QN50;

void TFxSprite::BindLuaFunctions(lua_State* L) {
    BindLuaFunction(L, "CreateFx", m_binding, &TFxSprite::LuaCreateFx);
}
