// SPDX-License-Identifier: MIT
#pragma once

// How effect passes meet the model files' effect messages: the mode numbers of the file and of the engine,
// and the 3-D pass classes that the model layer lends the reader.

#include <cstdint>
#include <memory>

namespace QN50 {

class TEffect;

// The file numbers every mode from 2 up (1 is "unset"); the engine from 0 up, with -1 for a mode the file
// did not name. Reading maps anything outside the file's range to -1; writing maps anything the file
// cannot hold (-1, the alpha-channel blend modes 5 and 6) to the file's "unset".
// Blend 2..6 -> 0..4 (normal, opaque, additive, subtractive, multiplicative).
int32_t BlendModeFromP3d(int32_t fileValue);
int32_t BlendModeToP3d(int32_t mode);
// Cull 2..4 -> 1..3 (none, clockwise, counter-clockwise).
int32_t CullModeFromP3d(int32_t fileValue);
int32_t CullModeToP3d(int32_t mode);
// Filter 2..3 -> 0..1 (point, linear).
int32_t FilterFromP3d(int32_t fileValue);
int32_t FilterToP3d(int32_t filter);
// Address 2..4 -> 0..2 (clamp, wrap, mirror).
int32_t AddressModeFromP3d(int32_t fileValue);
int32_t AddressModeToP3d(int32_t mode);
// Shade 2..3 -> 1..2 (flat, Gouraud).
int32_t ShadeModeFromP3d(int32_t fileValue);
int32_t ShadeModeToP3d(int32_t mode);

// The pass classes of the model layer that TEffect::CreateFromP3d makes by the part a message carries.
enum class EP3dPassClass : int32_t { kInking = 0, kToonShading = 1, k3d = 2 };
using TP3dPassFactory = std::shared_ptr<TEffect> (*)();
// Called by the model layer when it starts; a null factory removes the class again.
void RegisterP3dPassClass(EP3dPassClass kind, TP3dPassFactory factory);

}  // namespace QN50
