// SPDX-License-Identifier: MIT
#include "player/elements/particle_system.h"

#include "player/script/random.h"
#include "shim/canvas/canvas.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

namespace zp {

namespace {

// Runs one particle effect, from description bytes to drawn quads. FromBytes decodes the bytes,
// Fault vets them and LoadParams puts them in use; Emit then turns the random ranges into one
// particle's starting values and rates, Update ages and moves the pool and pays out the births
// owed, and Draw reads the result. Live particles fill the first count_ slots in birth order, and
// Emit, Update and Draw rely on that. A timer_ below 0 means idle, 0 or more means emitting. The
// previous position, kept by MoveBy and Update, lets births spread along the system's path.
float ClampChannel(float v, float high) {
    if (!(v >= 0)) return 0;  // below 0, or not a number
    // The test is against 255 even where high is 254: an alpha of exactly 255 passes unchanged,
    // while 255.5 becomes 254.
    return v > 255 ? high : v;
}

uint32_t PackChannel(float v) {
    // Halves to even, the low 8 bits of the integer.
    const double rounded = std::nearbyint(static_cast<double>(v));
    if (!std::isfinite(rounded)) return 0;
    // The clamp keeps the value inside int64_t's range, about 9.22e18 either way, before the cast.
    // The low bits wrap: 256 packs as 0 and -1 as 255.
    return static_cast<uint32_t>(static_cast<int64_t>(std::clamp(rounded, -9.0e18, 9.0e18))) & 0xFF;
}

// Little-endian fields of the description.
class TFields {
public:
    explicit TFields(const uint8_t* bytes) : bytes_(bytes) {}
    // Widens each byte before its shift, so a high byte cannot run into an int's sign bit. Bounds
    // are the caller's duty: at + 3 must lie inside the block.
    uint32_t U32(size_t at) const {
        return uint32_t{bytes_[at]} | uint32_t{bytes_[at + 1]} << 8 | uint32_t{bytes_[at + 2]} << 16 |
               uint32_t{bytes_[at + 3]} << 24;
    }
    int32_t I32(size_t at) const { return static_cast<int32_t>(U32(at)); }
    float F32(size_t at) const {
        const uint32_t bits = U32(at);
        float v;
        // Copies the bit pattern, not the number: the bytes 00 00 80 3F become 1.0.
        std::memcpy(&v, &bits, sizeof v);
        return v;
    }
    bool Byte(size_t at) const { return bytes_[at] != 0; }

private:
    const uint8_t* bytes_;
};

}  // namespace

TSmoothColor ClampColor(TSmoothColor c) {
    return {ClampChannel(c.B, 255), ClampChannel(c.G, 255), ClampChannel(c.R, 255), ClampChannel(c.A, 254)};
}

uint32_t ColorToARGB(const TSmoothColor& c) {
    return PackChannel(c.B) | PackChannel(c.G) << 8 | PackChannel(c.R) << 16 | PackChannel(c.A) << 24;
}

TSmoothColor MakeSmoothColor(float b, float g, float r, float a, bool clamp) {
    const TSmoothColor c{b, g, r, a};
    return clamp ? ClampColor(c) : c;
}

TSmoothColor SmoothColorOf(uint32_t argb) {
    return {float(argb & 0xFF), float(argb >> 8 & 0xFF), float(argb >> 16 & 0xFF), float(argb >> 24)};
}

// n must not be 0; Emit and Update pass a positive time in seconds. The step is signed: from 200
// to 100 over 2 seconds gives -50.
TSmoothColor ColorStep(const TSmoothColor& c, uint32_t target, float n) {
    const TSmoothColor t = SmoothColorOf(target);
    return {(t.B - c.B) / n, (t.G - c.G) / n, (t.R - c.R) / n, (t.A - c.A) / n};
}

float RandomFloatRange(TRandom& random, float a, float b) {
    const float low = std::min(a, b), high = std::max(a, b);
    // One draw is taken even when a equals b, so a fixed value in the description does not shift
    // the draws that follow.
    return low + static_cast<float>(random.NextFloat()) * (high - low);
}

TXParticleParams TXParticleParams::FromBytes(const uint8_t* bytes, size_t size) {
    // The zeroed copy backs every offset read below, so null input gives the all-zero description.
    // Bytes 8 to 11 and the three after each flag are not read.
    uint8_t block[kSize] = {};
    if (bytes) std::memcpy(block, bytes, std::min(size, kSize));
    const TFields f(block);
    TXParticleParams p;
    p.StartFrame = f.I32(0);
    p.EndFrame = f.I32(4);
    p.DrawFx = f.U32(12);
    p.Rate = f.I32(16);
    p.Duration = f.F32(20);
    p.Life[0] = f.F32(24);
    p.Life[1] = f.F32(28);
    p.Direction = f.F32(32);
    p.Spread = f.F32(36);
    p.Relative = f.Byte(40);
    for (int i = 0; i < 2; ++i) {
        p.Speed[i] = f.F32(44 + 4 * size_t(i));
        p.Gravity[i] = f.F32(52 + 4 * size_t(i));
        p.Radial[i] = f.F32(60 + 4 * size_t(i));
        p.Tangential[i] = f.F32(68 + 4 * size_t(i));
    }
    for (int i = 0; i < 3; ++i) {
        p.Size[i] = f.F32(76 + 4 * size_t(i));
        p.Rotation[i] = f.F32(92 + 4 * size_t(i));
        p.Colour[i] = f.U32(108 + 4 * size_t(i));
    }
    p.SizeVariation = f.F32(88);
    p.RotationVariation = f.F32(104);
    p.ColourVariation = f.F32(120);
    p.AlphaVariation = f.F32(124);
    p.Middle = f.F32(128);
    p.NewestFirst = f.Byte(132);
    return p;
}

std::string TXParticleParams::Fault() const {
    if (StartFrame < 0 || StartFrame > kMaxFrame)
        return "start frame " + std::to_string(StartFrame) + " is outside 0 to " + std::to_string(kMaxFrame);
    if (EndFrame > kMaxFrame)
        return "end frame " + std::to_string(EndFrame) + " is above " + std::to_string(kMaxFrame);
    if (Rate < 0 || Rate > kMaxRate)
        return "rate " + std::to_string(Rate) + " is outside 0 to " + std::to_string(kMaxRate);
    const struct {
        const char* name;
        float value;
    } numbers[] = {{"duration", Duration},
                   {"life", Life[0]},
                   {"life", Life[1]},
                   {"direction", Direction},
                   {"spread", Spread},
                   {"speed", Speed[0]},
                   {"speed", Speed[1]},
                   {"gravity", Gravity[0]},
                   {"gravity", Gravity[1]},
                   {"radial acceleration", Radial[0]},
                   {"radial acceleration", Radial[1]},
                   {"tangential acceleration", Tangential[0]},
                   {"tangential acceleration", Tangential[1]},
                   {"size", Size[0]},
                   {"size", Size[1]},
                   {"size", Size[2]},
                   {"size variation", SizeVariation},
                   {"rotation", Rotation[0]},
                   {"rotation", Rotation[1]},
                   {"rotation", Rotation[2]},
                   {"rotation variation", RotationVariation},
                   {"colour variation", ColourVariation},
                   {"alpha variation", AlphaVariation},
                   {"middle of life", Middle}};
    for (const auto& n : numbers)
        if (!std::isfinite(n.value)) return std::string(n.name) + " is not a finite number";
    return {};
}

double TXObject::AngleTo(double x, double y) {
    Angle = static_cast<float>(std::atan2(y - Y, x - X));
    return Angle;
}

TXParticleSystem::TXParticleSystem(int capacity, TRandom& random) : random_(random) {
    SetMaxParticles(capacity);
    emitters_.push_back({});
}

void TXParticleSystem::SetMaxParticles(int capacity) {
    particles_.resize(static_cast<size_t>(std::max(capacity, 0)));
    // Shrinking cuts off the highest slots, so the newest particles go; count_ must follow, or
    // later loops would index past the vector.
    count_ = std::min(count_, Capacity());
}

bool TXParticleSystem::LoadParams(const std::vector<uint8_t>& bytes, std::string* fault) {
    if (bytes.empty()) return false;
    const TXParticleParams params = TXParticleParams::FromBytes(bytes.data(), bytes.size());
    std::string problem = params.Fault();
    if (!problem.empty()) {
        if (fault) *fault = std::move(problem);
        return false;
    }
    params_ = params;
    return true;
}

int TXParticleSystem::AddEmitter(int32_t x, int32_t y) {
    emitters_.push_back({x, y});
    return static_cast<int>(emitters_.size() - 1);
}

void TXParticleSystem::Start() {
    if (emitters_.empty()) return;
    timer_ = params_.Duration > 0 ? 0.0f : -1.0f;
}

void TXParticleSystem::Stop(bool drop) {
    timer_ = -1;
    // The slots keep their old contents; Emit resets a slot before reusing it.
    if (drop) count_ = 0;
}

void TXParticleSystem::Restart(float x, float y) {
    // Stopping first matters: MoveBy then takes its idle branch and puts the previous position on
    // the new one. Moved while still emitting, the next births would be strewn along the jump.
    Stop(false);
    MoveTo(x, y, false);
    Start();
}

void TXParticleSystem::MoveBy(float dx, float dy, bool shift) {
    if (shift) {
        for (int i = 0; i < count_; ++i) {
            particles_[static_cast<size_t>(i)].X += dx;
            particles_[static_cast<size_t>(i)].Y += dy;
        }
        previousX_ += dx;
        previousY_ += dy;
    } else if (timer_ >= 0) {
        // Spans only the last such move before an Update: after going from 0 to 10, a birth with r
        // = 0.3 lands at 3, plus its emitter's offset.
        previousX_ = X;
        previousY_ = Y;
    } else {
        previousX_ = X + dx;
        previousY_ = Y + dy;
    }
    X += dx;
    Y += dy;
}

void TXParticleSystem::Emit() {
    if (count_ >= Capacity() || emitters_.empty()) return;
    const TXParticleParams& p = params_;
    TXParticle& q = particles_[static_cast<size_t>(count_)];
    // A reused slot still holds a dead particle; Age above all must return to 0, as nothing below
    // sets it.
    q = TXParticle();
    q.Life = RandomFloatRange(random_, p.Life[0], p.Life[1]);
    q.Middle = q.Life * p.Middle;
    const float r = static_cast<float>(random_.NextFloat());
    const TPoint& emitter =
        emitters_[static_cast<size_t>(random_.Next(static_cast<int32_t>(emitters_.size())))];
    const float bx = previousX_ + (X - previousX_) * r + float(emitter.X);
    const float by = previousY_ + (Y - previousY_) * r + float(emitter.Y);
    q.X = bx;
    q.Y = by;
    q.OriginX = X - bx;
    q.OriginY = Y - by;
    float angle = p.Direction + RandomFloatRange(random_, 0, p.Spread) - p.Spread / 2;
    if (p.Relative && (previousX_ != X || previousY_ != Y))
        angle += static_cast<float>(std::atan2(previousY_ - Y, previousX_ - X));
    const float speed = RandomFloatRange(random_, p.Speed[0], p.Speed[1]);
    q.VX = std::sin(angle) * speed;
    q.VY = std::cos(angle) * speed;
    q.Gravity = RandomFloatRange(random_, p.Gravity[0], p.Gravity[1]);
    q.Radial = RandomFloatRange(random_, p.Radial[0], p.Radial[1]);
    q.Tangential = RandomFloatRange(random_, p.Tangential[0], p.Tangential[1]);
    // A middle time of 0 or less would divide by zero: the first stage then does not change the particle.
    const bool firstStage = q.Middle > 0;
    // The variation says how far birth may stray toward the middle value: sizes 10 and 20 with
    // variation 0.5 give 10 to 15. The rate below still aims for 20 at Middle: born at 12 with 2
    // seconds to go, it grows by 4 a second.
    q.Size = RandomFloatRange(random_, p.Size[0], p.Size[0] + (p.Size[1] - p.Size[0]) * p.SizeVariation);
    q.SizeRate = firstStage ? (p.Size[1] - q.Size) / q.Middle : 0;
    q.Rotation = RandomFloatRange(random_, p.Rotation[0],
                                  p.Rotation[0] + (p.Rotation[1] - p.Rotation[0]) * p.RotationVariation);
    q.RotationRate = firstStage ? (p.Rotation[1] - q.Rotation) / q.Middle : 0;
    q.Frame = float(p.StartFrame);
    // Likewise a life of 0 or less keeps the frame (such a particle dies at its first update). The frames
    // differ in 64 bits: a description set in code is not checked, and any two 32-bit frames fit.
    q.FrameRate = p.EndFrame >= 0 && p.EndFrame != p.StartFrame && q.Life > 0
                      ? float(int64_t{p.EndFrame} - int64_t{p.StartFrame}) / q.Life
                      : 0;
    // One factor serves blue, green and red, keeping the birth colour on the straight line between
    // the two colours; alpha varies on its own.
    const float u = RandomFloatRange(random_, 0, p.ColourVariation);
    const float v = RandomFloatRange(random_, 0, p.AlphaVariation);
    const TSmoothColor birth = SmoothColorOf(p.Colour[0]), middle = SmoothColorOf(p.Colour[1]);
    q.Colour = MakeSmoothColor(birth.B + (middle.B - birth.B) * u, birth.G + (middle.G - birth.G) * u,
                               birth.R + (middle.R - birth.R) * u, birth.A + (middle.A - birth.A) * v, true);
    q.ColourRate = firstStage ? ColorStep(q.Colour, p.Colour[1], q.Middle) : TSmoothColor();
    ++count_;
}

void TXParticleSystem::Update(float dt) {
    const TXParticleParams& p = params_;
    if (timer_ >= 0) {
        timer_ += dt;
        // Tested before the births below, so the tick that uses up the duration emits nothing:
        // with Duration 1 and dt 0.5, only the first tick emits.
        if (timer_ >= p.Duration) timer_ = -1;
    }
    int kept = 0;
    for (int i = 0; i < count_; ++i) {
        // Compacts in place and keeps birth order: a survivor moves down to slot kept, while a
        // dead one leaves kept unchanged, so the next overwrites it. If the second of three dies,
        // the third lands in slot 1.
        TXParticle& q = particles_[static_cast<size_t>(kept)];
        if (kept != i) q = particles_[static_cast<size_t>(i)];
        q.Age += dt;
        if (q.Age >= q.Life) continue;
        ++kept;
        const bool crosses = q.Age - dt < q.Middle && q.Age >= q.Middle;
        const float cx = X + q.OriginX, cy = Y + q.OriginY;
        float ux = q.X - cx, uy = q.Y - cy;
        const float length = std::sqrt(ux * ux + uy * uy);
        if (length > 0) {
            ux /= length;
            uy /= length;
        } else {
            ux = uy = 0;
        }
        const float tx = -uy, ty = ux;
        q.VX += (ux * q.Radial + tx * q.Tangential) * 10 * dt;
        q.VY += (uy * q.Radial + ty * q.Tangential) * 10 * dt;
        q.VY += q.Gravity * 10 * dt;
        q.X += q.VX * dt;
        q.Y += q.VY * dt;
        q.Rotation += q.RotationRate * dt;
        q.Size += q.SizeRate * dt;
        q.Frame += q.FrameRate * dt;
        if (crosses) {
            // Positive, because the age has reached Middle but not Life. The new rates start from
            // the values actually reached: size 20 with 2 seconds of rest and a death size of 0
            // shrinks by 10 a second. Colour uses its new rate in this same tick, size and
            // rotation from the next.
            const float rest = q.Life - q.Middle;
            q.RotationRate = (p.Rotation[2] - q.Rotation) / rest;
            q.SizeRate = (p.Size[2] - q.Size) / rest;
            q.ColourRate = ColorStep(q.Colour, p.Colour[2], rest);
        }
        q.Colour = ClampColor({q.Colour.B + q.ColourRate.B * dt, q.Colour.G + q.ColourRate.G * dt,
                               q.Colour.R + q.ColourRate.R * dt, q.Colour.A + q.ColourRate.A * dt});
    }
    count_ = kept;
    if (timer_ >= 0) {
        // The fraction carries over: Rate 10 and dt 0.25 owe 2.5, give 2 and keep 0.5, then owe 3.
        // Rounding up leaves a negative remainder. Births that a full pool has no room for are
        // lost, since the remainder is already settled.
        const float owed = float(p.Rate) * dt + remainder_;
        const float n = std::nearbyint(owed);
        remainder_ = owed - n;
        for (float i = 0; i < n && count_ < Capacity(); ++i) Emit();
    }
    // Must follow the births, which Emit places between the previous and the present position.
    previousX_ = X;
    previousY_ = Y;
}

void TXParticleSystem::Draw(shim::canvas::ICanvas& canvas, int32_t dx, int32_t dy, uint32_t mask) const {
    if (count_ == 0 || !texture_ || texture_->PatternCount() == 0) return;
    const float w = float(texture_->PatternWidth()), h = float(texture_->PatternHeight());
    const float width = float(canvas.TargetWidth()), height = float(canvas.TargetHeight());
    for (int n = 0; n < count_; ++n) {
        // Index order is birth order, and later draws cover earlier ones, so NewestFirst leaves
        // the oldest on top.
        const TXParticle& q = particles_[static_cast<size_t>(params_.NewestFirst ? count_ - 1 - n : n)];
        const uint32_t colour = ColorToARGB(q.Colour) & mask;
        const float x = float(dx) + q.X, y = float(dy) + q.Y, s = q.Size;
        if (x + w * s < 0 || y + h * s < 0 || x - w * s > width || y - h * s > height) continue;
        // The frame within the picture's frames (a frame that is no number draws the first).
        const float whole = std::trunc(q.Frame);
        const int last = texture_->PatternCount() - 1;
        // Comparing as floats first keeps the cast in range: with last at 7, a frame of 12 gives 7
        // and -3 gives 0.
        const int frame = whole >= 1 ? (whole >= float(last) ? last : int(whole)) : 0;
        canvas.DrawPattern(*texture_, frame, shim::canvas::RotatedQuad(x, y, w * s, h * s, q.Rotation),
                           shim::canvas::Color4(colour), params_.DrawFx);
    }
}

}  // namespace zp
