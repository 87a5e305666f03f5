// SPDX-License-Identifier: MIT
// Particle effects: a point emitter that spawns textured particles with random properties drawn from a
// 136-byte description, moves them every logic tick under their velocity, gravity and radial and
// tangential acceleration about the system, changes size, rotation and colour in two linear stages (birth
// to the middle of life, middle to death), and draws each as a turned, scaled, tinted frame of the shared
// particle picture.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace shim::canvas {
class ICanvas;
class TCanvasImage;
}  // namespace shim::canvas

namespace zp {

class TRandom;

// A colour of four floats, channels 0..255.
struct TSmoothColor {
    float B = 0, G = 0, R = 0, A = 0;
    bool operator==(const TSmoothColor&) const = default;
};

// Channels below 0 (or not numbers) become 0; blue, green and red above 255 become 255, alpha above 255
// becomes 254.
TSmoothColor ClampColor(TSmoothColor c);
// Each channel rounded (halves to even), its low 8 bits packed as ARGB; no clamping.
uint32_t ColorToARGB(const TSmoothColor& c);
TSmoothColor MakeSmoothColor(float b, float g, float r, float a, bool clamp);
TSmoothColor SmoothColorOf(uint32_t argb);
// Per channel (target - c) / n.
TSmoothColor ColorStep(const TSmoothColor& c, uint32_t target, float n);
// Uniform from the smaller to the larger of a and b.
float RandomFloatRange(TRandom& random, float a, float b);

// The particle description, 136 bytes little-endian as in the files.
struct TXParticleParams {
    static constexpr size_t kSize = 136;

    int32_t StartFrame = 0;
    int32_t EndFrame = 0;  // negative, or the start frame: the frame stays
    uint32_t DrawFx = 0;
    int32_t Rate = 0;        // particles a second
    float Duration = 0;      // seconds of emission; 0 or less never emits
    float Life[2] = {0, 0};  // the two bounds of a random range, in either order
    float Direction = 0;
    float Spread = 0;
    bool Relative = false;  // the launch angle follows the system's backward movement
    float Speed[2] = {0, 0};
    float Gravity[2] = {0, 0};
    float Radial[2] = {0, 0};
    float Tangential[2] = {0, 0};
    float Size[3] = {0, 0, 0};  // birth, middle, death
    float SizeVariation = 0;
    float Rotation[3] = {0, 0, 0};
    float RotationVariation = 0;
    uint32_t Colour[3] = {0, 0, 0};
    float ColourVariation = 0;
    float AlphaVariation = 0;
    float Middle = 0;  // the middle of life, as a fraction of the life
    bool NewestFirst = false;

    // The highest frame index a description may name, and the fastest emission it may ask for: far beyond
    // what a particle picture holds and what a system's pool can take.
    static constexpr int32_t kMaxFrame = 65535;
    static constexpr int32_t kMaxRate = 1000000;

    // The block of `size` bytes; a shorter block reads as if zeros followed it.
    static TXParticleParams FromBytes(const uint8_t* bytes, size_t size);
    // What makes the description unusable, empty when nothing does: a start frame outside 0..kMaxFrame, an
    // end frame above kMaxFrame (a negative one keeps the frame), a rate outside 0..kMaxRate, or a number
    // that is not finite. Only a damaged file holds such values.
    std::string Fault() const;
};

struct TXParticle {
    float Frame = 0, FrameRate = 0;
    float X = 0, Y = 0;
    float OriginX = 0, OriginY = 0;  // the system's position minus the birth point
    float VX = 0, VY = 0;
    float Gravity = 0, Radial = 0, Tangential = 0;
    float Rotation = 0, RotationRate = 0;
    float Size = 0, SizeRate = 0;
    TSmoothColor Colour, ColourRate;
    float Age = 0, Middle = 0, Life = 0;
};

// The base object of a particle system: a position and an angle.
class TXObject {
public:
    virtual ~TXObject() = default;
    virtual void Update(float dt) = 0;
    // The angle toward a point, which becomes the object's angle.
    double AngleTo(double x, double y);

    float X = 0, Y = 0;
    float Angle = 0;
};

class TXParticleSystem : public TXObject {
public:
    // Room for `capacity` particles (allocated once), one emitter at (0, 0), an empty description, idle.
    TXParticleSystem(int capacity, TRandom& random);

    void SetMaxParticles(int capacity);
    void SetParams(const TXParticleParams& params) { params_ = params; }
    const TXParticleParams& Params() const { return params_; }
    // The description from the start of the bytes: false when there are none, or when the description has a
    // fault (`fault` then says which, and the description in use stays as it was).
    bool LoadParams(const std::vector<uint8_t>& bytes, std::string* fault = nullptr);
    void ClearParams() { params_ = TXParticleParams(); }
    int AddEmitter(int32_t x, int32_t y);
    void ClearEmitters() { emitters_.clear(); }

    // Emitting for the description's duration (only with an emitter and a duration above 0).
    void Start();
    // Idle; `drop` ends every live particle at once.
    void Stop(bool drop);
    void Restart(float x, float y);
    // With `shift` the live particles move along; without, an emitting system spreads its next births
    // along the way it moved.
    void MoveBy(float dx, float dy, bool shift);
    void MoveTo(float x, float y, bool shift) { MoveBy(x - X, y - Y, shift); }

    // One tick of dt seconds: emission time, the particles' lives and moves, then the births owed.
    void Update(float dt) override;
    // The live particles shifted by (dx, dy), each colour ANDed with the mask, as frames of the texture.
    void Draw(shim::canvas::ICanvas& canvas, int32_t dx, int32_t dy, uint32_t mask) const;

    void SetTexture(std::shared_ptr<shim::canvas::TCanvasImage> texture) { texture_ = std::move(texture); }
    const std::shared_ptr<shim::canvas::TCanvasImage>& Texture() const { return texture_; }

    bool Emitting() const { return timer_ >= 0; }
    int Count() const { return count_; }
    int Capacity() const { return static_cast<int>(particles_.size()); }
    const TXParticle& Particle(int i) const { return particles_[static_cast<size_t>(i)]; }
    float PreviousX() const { return previousX_; }
    float PreviousY() const { return previousY_; }
    float Remainder() const { return remainder_; }

    // One birth (nothing when the pool is full or there is no emitter).
    void Emit();

private:
    TRandom& random_;
    std::shared_ptr<shim::canvas::TCanvasImage> texture_;
    std::vector<TXParticle> particles_;
    TXParticleParams params_;
    struct TPoint {
        int32_t X = 0, Y = 0;
    };
    std::vector<TPoint> emitters_;
    float timer_ = -1;
    float remainder_ = 0;
    float previousX_ = 0, previousY_ = 0;
    int count_ = 0;
};

}  // namespace zp
