// SPDX-License-Identifier: MIT
// The frame table of an animation, worked out from its keys: pictures moved between keys in straight lines
// or along cubic splines through every key, faded, cross-faded at morph keys, and turned to one of 16
// direction frames.
#include "player/elements/anim.h"

#include "player/elements/image.h"
#include "player/media/image_cache.h"
#include "player/scene/convert.h"
#include "player/scene/player.h"
#include "player/script/char_case.h"
#include "shim/canvas/canvas.h"
#include "shim/log/log.h"

#include <libalglib/interpolation.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <optional>

namespace zp {

namespace {

// What the frames take of one posed image.
struct TPose {
    const TZPImage* Image = nullptr;
    const shim::canvas::TCanvasImage* Picture = nullptr;
    double AX = 0, AY = 0;  // the anchored position on the screen
    double W = 0, H = 0;    // the pattern's size
    double S = 1, A = 0, SX = 1, SY = 1;
    uint32_t Alpha = 0, Rgb = 0;

    explicit TPose(const TZPImage& image) : Image(&image), Picture(image.Picture().Loaded()) {
        AX = image.GetAbsX();
        AY = image.GetAbsY();
        if (Picture) {
            W = Picture->PatternWidth();
            H = Picture->PatternHeight();
        }
        S = image.Scale();
        A = image.Angle();
        SX = image.ScaleX();
        SY = image.ScaleY();
        Alpha = image.HxTrans();
        Rgb = image.HxColor();
    }
};

// The six values a spline track follows, in the order of its arrays.
enum TTrackValue { tvX, tvY, tvScale, tvAngle, tvScaleX, tvScaleY, kTrackValues };

// One element's points at the keys (by exact Id) and, with two points or more, its splines.
struct TTrack {
    std::vector<double> Times;
    std::vector<double> Values[kTrackValues];
    std::optional<alglib::spline1dinterpolant> Splines[kTrackValues];
    bool HasSplines = false;

    double At(TTrackValue v, double t) const { return alglib::spline1dcalc(*Splines[v], t); }

    // Parabolically terminated cubic splines through the points. Two points at one time, or values that are
    // not finite, leave the spline undefined: such a track gets none, and its element moves in straight
    // lines from key to key.
    void Build(const std::string& id) {
        if (Times.size() < 2) return;
        for (size_t i = 1; i < Times.size(); ++i) {
            if (Times[i] == Times[i - 1]) {
                shim::Log("Animations: %s stands twice in one key; it moves without a spline", id.c_str());
                return;
            }
        }
        for (const auto& values : Values) {
            for (double v : values) {
                if (!std::isfinite(v)) return;
            }
        }
        try {
            alglib::real_1d_array x;
            x.setcontent(static_cast<alglib::ae_int_t>(Times.size()), Times.data());
            for (int v = 0; v < kTrackValues; ++v) {
                alglib::real_1d_array y;
                y.setcontent(static_cast<alglib::ae_int_t>(Values[v].size()), Values[v].data());
                Splines[v].emplace();
                alglib::spline1dbuildcubic(x, y, static_cast<alglib::ae_int_t>(Times.size()), 0, 0.0, 0, 0.0,
                                           *Splines[v]);
            }
            HasSplines = true;
        } catch (const alglib::ap_error& e) {
            shim::Log("Animations: no spline for %s: %s", id.c_str(), e.msg.c_str());
            HasSplines = false;
        }
    }
};

const TZPImage* AsImage(const TZPElement* e) {
    return e->IsClass(TZPClassId::Image) ? static_cast<const TZPImage*>(e) : nullptr;
}

uint32_t WithAlpha(uint32_t rgb, int64_t alpha) {
    return (rgb & 0xFFFFFF) + static_cast<uint32_t>(alpha) * 0x1000000u;
}

}  // namespace

void TZPAnim::BuildFrames() {
    frames_.clear();
    if (Player().BulkUpdate) return;
    const double ax0 = GetAbsX(), ay0 = GetAbsY();

    // Spline tracks, by exact Id.
    std::map<std::string, TTrack> tracks;
    if (interpol_) {
        double t = 0;
        for (int k = 0; k < ChildCount(); ++k) {
            const TZPElement* key = Child(k);
            for (int i = 0; i < key->ChildCount(); ++i) {
                const TZPImage* image = AsImage(key->Child(i));
                if (!image || image->IdText().empty()) continue;
                const TPose e(*image);
                if (!e.Picture) continue;
                TTrack& track = tracks[image->IdText()];
                track.Times.push_back(t);
                const double values[kTrackValues] = {
                    e.AX - ax0 + e.S * e.W / 2, e.AY - ay0 + e.S * e.H / 2, e.S, e.A, e.SX, e.SY};
                for (int v = 0; v < kTrackValues; ++v) track.Values[v].push_back(values[v]);
            }
            t += (key->IsClass(TZPClassId::AnKey) ? static_cast<const TZPAnKey*>(key)->Count() : 0) + 1;
        }
        for (auto& [id, track] : tracks) track.Build(id);
    }

    size_t f0 = 0;
    const int keys = ChildCount();
    for (int k = 0; k < keys; ++k) {
        const TZPElement* key = Child(k);
        const auto* anKey = key->IsClass(TZPClassId::AnKey) ? static_cast<const TZPAnKey*>(key) : nullptr;
        const int count = anKey ? anKey->Count() : 0;
        const bool morph = anKey && anKey->Morph();
        const int n = count + 1;
        const TZPElement* next = k + 1 < keys ? Child(k + 1) : (rep_ ? Child(0) : nullptr);
        frames_.resize(f0 + static_cast<size_t>(n));

        for (int i = 0; i < key->ChildCount(); ++i) {
            const TZPImage* image = AsImage(key->Child(i));
            if (!image) continue;
            const TPose f(*image);
            if (!f.Picture) continue;
            const std::string& id = image->IdText();
            const TZPImage* match = nullptr;
            if (next && !id.empty()) {
                const std::string upper = UpperCase1251(id);
                for (int j = 0; j < next->ChildCount() && !match; ++j) {
                    const TZPImage* other = AsImage(next->Child(j));
                    if (other && UpperCase1251(other->IdText()) == upper) match = other;
                }
            }
            if (!match) {
                // Absent from the next key: gone for this key's frames; without an Id (or a next key) it
                // stands still.
                if (!id.empty() && next) continue;
                match = image;
            }
            const TPose m(*match);
            if (!m.Picture) continue;
            const auto found = id.empty() ? tracks.end() : tracks.find(id);
            const TTrack* track =
                image->Interpol() && interpol_ && found != tracks.end() && found->second.HasSplines
                    ? &found->second
                    : nullptr;
            const bool differs =
                image->Picture().Entry() != match->Picture().Entry() || image->Anim() != match->Anim();
            const double h = count * 0.5;

            for (int q = 0; q < n; ++q) {
                auto lerp = [&](double a, double b) { return a + (b - a) / n * q; };
                TZPFrameEntry e;
                e.Picture = image->Picture().Entry();
                e.Pattern = image->Anim();
                e.Scale = lerp(f.S, m.S);
                e.ScaleX = lerp(f.SX, m.SX);
                e.ScaleY = lerp(f.SY, m.SY);
                e.Angle = lerp(f.A, m.A);
                e.X = f.AX - ax0 + (m.AX - f.AX) / n * q + f.W * 0.5 * e.Scale;
                e.Y = f.AY - ay0 + (m.AY - f.AY) / n * q + f.H * 0.5 * e.Scale;
                const double time = double(f0) + q;
                if (track) {
                    e.X = track->At(tvX, time);
                    e.Y = track->At(tvY, time);
                    if (image->InterpolSc()) {
                        e.Scale = track->At(tvScale, time);
                        e.ScaleX = track->At(tvScaleX, time);
                        e.ScaleY = track->At(tvScaleY, time);
                    }
                    e.Angle = track->At(tvAngle, time);
                }
                const int64_t alpha =
                    RoundHalfEven32((double(m.Alpha) - double(f.Alpha)) / n * q) + int64_t{f.Alpha};
                e.Colour = WithAlpha(f.Rgb, alpha);
                e.DrawFx = image->DrawFx();
                if (!differs) {
                    frames_[f0 + static_cast<size_t>(q)].push_back(e);
                    continue;
                }
                // Another picture in the next key: this one stays as it is posed.
                e.X = f.AX - ax0 + f.W * 0.5 * f.S;
                e.Y = f.AY - ay0 + f.H * 0.5 * f.S;
                e.Scale = f.S;
                e.Angle = f.A;
                e.Colour = image->Colour();
                if (!morph) {
                    frames_[f0 + static_cast<size_t>(q)].push_back(e);
                    continue;
                }
                // Cross-fade: the old picture fades out while the new one, posed as in the next key, fades
                // in.
                double oldFactor = 255, newFactor = 0;
                if (q > 0 && h > 0) {
                    if (q <= count / 2) {
                        oldFactor = 255 - 32 * q / h;
                        newFactor = 223 * q / h;
                    } else {
                        oldFactor = 223 - (q - h) * 223 / h;
                        newFactor = (q - h) * 32 / h + 223;
                    }
                }
                e.Colour = WithAlpha(f.Rgb, RoundHalfEven32(f.Alpha * oldFactor / 255));
                TZPFrameEntry in = e;
                in.Picture = match->Picture().Entry();
                in.Pattern = match->Anim();
                in.X = m.AX - ax0 + m.W * 0.5 * m.S;
                in.Y = m.AY - ay0 + m.H * 0.5 * m.S;
                in.Scale = m.S;
                in.Angle = m.A;
                in.DrawFx = match->DrawFx();
                in.Colour = WithAlpha(m.Rgb, RoundHalfEven32(m.Alpha * newFactor / 255));
                frames_[f0 + static_cast<size_t>(q)].push_back(e);
                frames_[f0 + static_cast<size_t>(q)].push_back(in);
            }
        }
        f0 += static_cast<size_t>(n);
    }

    // Angles: pictures whose pattern is -1 take one of 16 direction frames by their angle.
    for (TZPFrame& row : frames_) {
        for (TZPFrameEntry& e : row) {
            if (e.Pattern != -1) continue;
            double a = RoundHalfEven32((Angle() + e.Angle) * 1000) / 1000.0;
            if (a < -100000 || a > 100000) a = 0;
            a = std::fmod(a, 360.0);
            if (a < 0) a += 360;
            const int32_t sector = std::min(15, RoundHalfEven32(a * 10) / 225);
            e.Pattern = sector;
            e.Angle = a - 22.5 * sector;
        }
    }
    SetPos(pos_);
}

}  // namespace zp
