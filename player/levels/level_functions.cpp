// SPDX-License-Identifier: MIT
// The level functions' registration, and the family of progress displays, the list of found objects and the
// stars: MystrelLevProg, MystrelGIProg, MystrelMapProg, WenlowGIListUpdate, StarsToUp, StarsTopToUp,
// StarsAll, StarsAll2, StarsAll3.
#include "player/levels/level_functions.h"

#include "player/elements/anim.h"
#include "player/elements/image.h"
#include "player/elements/screen.h"
#include "player/levels/level_call.h"
#include "player/scene/db.h"
#include "player/script/random.h"
#include "player/script/star_table.h"
#include "shim/canvas/canvas.h"

#include <string>
#include <vector>

namespace zp {

namespace {

using namespace level;

// --- Points of a level screen.

// What an image of a level screen is worth.
struct TItem {
    // The kind is chosen by ItemsOf from an image's id or tag, and it decides both what the item
    // is worth and how DonePoints recognises it as done: Krist and Find are judged from their
    // present state alone, Act and Log also need a marker kept on the screen.
    enum EKind { Krist, Find, Act, Log } Kind;
    TZPElement* Element;
    bool Visible;   // the item, and for an item in a container the container too
    int Number;     // ACT and LOG items: their number on the screen, from 1
};

// Collects the items in child order. Hidden ACT and LOG images take a number too, so an item keeps
// its number, and with it its marker variable, as others vanish: if the first ACT is hidden, the
// second is still number 2. Changing the walk order would tie existing markers to other items.
std::vector<TItem> ItemsOf(TZPElement* screen) {
    std::vector<TItem> items;
    int acts = 0, logs = 0;
    auto actOrLog = [&](TZPElement* image, bool visible) {
        if (image->Tag() == "ACT") items.push_back({TItem::Act, image, visible, ++acts});
        else if (image->Tag() == "LOG") items.push_back({TItem::Log, image, visible, ++logs});
    };
    for (int i = 0; i < screen->ChildCount(); ++i) {
        TZPElement* c = screen->Child(i);
        if (!IsImage(c)) continue;
        // The id is tested before the tag, so an image with id Krist counts once, as Krist, even
        // if it also carries one of the tags.
        if (c->IdText() == "Krist") {
            items.push_back({TItem::Krist, c, c->Vis(), 0});
        } else if (c->Tag() == "FIND") {
            items.push_back({TItem::Find, c, c->Vis(), 0});
        } else if (c->Tag() == "ACT" || c->Tag() == "LOG") {
            actOrLog(c, c->Vis());
        } else {
            // Any other image is taken as a container and searched one level deep, for ACT and LOG
            // only. Hiding the container hides its items as well, so they can count as done
            // without being hidden themselves.
            for (int k = 0; k < c->ChildCount(); ++k)
                if (IsImage(c->Child(k))) actOrLog(c->Child(k), c->Child(k)->Vis() && c->Vis());
        }
    }
    return items;
}

// Builds the name of the screen variable that remembers an item was seen, such as A[1] for the
// first ACT and LG[2] for the second LOG. MystrelLevProg and DonePoints must both take it from
// here to meet on the same variable.
std::string Marker(const TItem& item) {
    std::string name = item.Kind == TItem::Act ? "A[" : "LG[";
    name += std::to_string(item.Number);
    return name += "]";
}

int32_t ItemWorth(const TItem& item) {
    switch (item.Kind) {
        case TItem::Krist: return 3;
        // One point for each child, matching the one point per child that DonePoints can give.
        case TItem::Find: return item.Element->ChildCount();
        case TItem::Act: return 5;
        case TItem::Log: return 10;
    }
    return 0;
}

// The points done on a screen; ACT and LOG items seen visible are marked, and count once they are gone.
int64_t DonePoints(TZPElement* screen) {
    // Reading the score also writes markers, so an item hidden at the start earns its points only
    // if some call happens while it is visible and a later one after it is gone.
    int64_t done = 0;
    for (const TItem& item : ItemsOf(screen)) {
        if (item.Kind == TItem::Krist) {
            done += item.Visible ? 0 : 3;
        } else if (item.Kind == TItem::Find) {
            // The container's own visibility is not consulted. A child gives its point once it is
            // hidden or its HXTRANS is anything but 255, so an object that is still fading out
            // already counts.
            for (int k = 0; k < item.Element->ChildCount(); ++k) {
                TZPElement* child = item.Element->Child(k);
                TVar trans;
                const bool opaque = child->GetVar("HXTRANS", trans) && trans.Value.AsText() == "255";
                done += !child->Vis() || !opaque;
            }
        } else {
            TVar marker;
            // A missing marker leaves this at 0, the same as never seen: a hidden item then gives
            // nothing.
            int32_t seen = 0;
            if (screen->Vars().Find(Marker(item), marker)) marker.Value.ToInteger(seen);
            if (item.Visible) {
                if (seen == 0) Put(screen, Marker(item), TValue::Integer(1));
            } else if (seen == 1) {
                // The marker stays at 1, so the points are given again on every later call, and
                // are withdrawn while the item is visible again.
                done += ItemWorth(item);
            }
        }
    }
    return done;
}

// A zero total gives an empty bar instead of a division by zero. Equal nonzero counts give exactly
// 1, which MystrelGIProg relies on to detect completion.
double Ratio(int64_t done, int64_t total) {
    return total == 0 ? 0.0 : double(done) / double(total);
}

// Sets the baseline that the progress displays measure against: the screen's total in ENDCN and
// the finishing flag in ENDAN. A screen with one Krist, a FIND image of 4 children, two ACT and
// one LOG gets 3 + 4 + 10 + 10 = 27.
bool MystrelLevProg(TBuiltinCall& c) {
    TZPElement* s = FirstElement(c, "TZPScreen");
    if (!s) return true;
    int64_t total = 0;
    for (const TItem& item : ItemsOf(s)) {
        total += ItemWorth(item);
        // Items visible now are marked as seen at once, so they count as soon as they disappear;
        // hidden ones start at 0 and wait for DonePoints to see them.
        if (item.Kind == TItem::Act || item.Kind == TItem::Log)
            s->Vars().AddVar(TVar{Marker(item), TValue::Integer(item.Visible ? 1 : 0)});
    }
    s->Vars().AddVar(TVar{"ENDCN", TValue::FromInt64(total)});
    s->Vars().AddVar(TVar{"ENDAN", TValue::Integer(0)});
    return true;
}

// Scales the image to the share of points done on the screen in .SCR, and swaps the bar for the
// .PRAN animation when that share reaches 1. It needs the ENDCN that MystrelLevProg stored; while
// that reads as 0 the ratio stays 0.
bool MystrelGIProg(TBuiltinCall& c) {
    TZPElement* e = FirstElement(c, "TZPImage");
    if (!e) return true;
    TLevel l(c, e);
    TZPElement* screen = l.ElementAt(".SCR");
    if (!screen) return true;
    const int64_t done = DonePoints(screen);
    const double ratio = Ratio(done, l.Int(".SCR.ENDCN"));
    l.Set("SCALEX", TValue::Float(ratio));
    // 1 while unfinished, 0 when complete. The same number serves as visibility for .PRB and .PRF
    // and, times 255, as the image's own HXTRANS.
    const int32_t w = ratio == 1 ? 0 : 1;
    l.Set(".PRB.VIS", TValue::Integer(w));
    l.Set(".PRF.VIS", TValue::Integer(w));
    l.Set("HXTRANS", TValue::Integer(w * 255));
    if (w == 1) {
        l.Set(".PRAN.VIS", TValue::Integer(0));
        return true;
    }
    // The finishing animation starts once.
    if (l.Int(".SCR.ENDAN") == 0) {
        // The animation is made active and put back to position 0 before its start event runs, so
        // the event's script finds it already rewound.
        l.Set(".PRAN.ACTIVE", TValue::Integer(1));
        l.Set(".PRAN.POS", TValue::Integer(0));
        if (auto* anim = dynamic_cast<TZPAnim*>(l.ElementAt(".PRAN")))
            anim->RunEvent(anim->ExStart(), l.Player().Script().EventName());
    }
    l.Set(".PRAN.VIS", TValue::Integer(1));
    // Keeps later calls from rewinding the animation. The unfinished branch does not clear the
    // flag, so if the ratio drops and returns to 1 the animation is shown again without a restart.
    l.Set(".SCR.ENDAN", TValue::Integer(1));
    return true;
}

// Scales the image to the progress over all level screens together. Points are summed before
// dividing, so large levels weigh more: 10 of 40 and 20 of 60 give 30 / 100 = 0.3, not the mean of
// the two ratios.
bool MystrelMapProg(TBuiltinCall& c) {
    TZPElement* e = FirstElement(c, "TZPImage");
    if (!e) return true;
    TLevel l(c, e);
    TZPDB& doc = l.Doc();
    int64_t done = 0, total = 0;
    for (int i = 0; i < doc.ChildCount(); ++i) {
        TZPElement* s = doc.Child(i);
        // Takes ids that begin with Level and do not contain Log, case-sensitively: Level3 is
        // counted, Level3Log is not.
        if (s->IdText().compare(0, 5, "Level") != 0 || s->IdText().find("Log") != std::string::npos) continue;
        done += DonePoints(s);
        TVar endcn;
        int32_t v = 0;
        if (s->Vars().Find("ENDCN", endcn) && endcn.Value.ToInteger(v)) total += v;
    }
    l.Set("SCALEX", TValue::Float(Ratio(done, total)));
    return true;
}

// --- The list of found objects.

bool WenlowGIListUpdate(TBuiltinCall& c) {
    // Trades found objects for hints first, whatever is visible, then rebuilds the text list from
    // the objects still to be found on the layer .L.L. Each rebuild starts from the first entry
    // and overwrites the previous contents.
    TZPElement* e = FirstElement(c, "TZPImage");
    if (!e) return true;
    TLevel l(c, e);
    TZPDB& doc = l.Doc();
    TZPElement* list = l.ElementAt("ZPDB.GI.LIST");
    const int32_t found = l.Int("ZPDB.CNTS");
    if (found >= 3) {
        // Three found objects earn one hint.
        l.Set("ZPDB.CNTS", TValue::Integer(found - 3));
        // One call trades one set of three: with 7 found, this call leaves 4 and the next leaves
        // 1. The shown texts are rewritten along with the counters so that they stay equal.
        l.Set(".CNTS.TEXT", TValue::String(std::to_string(found - 3)));
        const int32_t hints = l.Int("ZPDB.CNTH") + 1;
        l.Set("ZPDB.CNTH", TValue::Integer(hints));
        l.Set(".CNTH.TEXT", TValue::String(std::to_string(hints)));
    }
    if (l.Int(".IMLIST.VIS") == 1) {
        // While .IMLIST is visible it is updated in place of the text list, which is left as it
        // was.
        if (TZPElement* imList = l.ElementAt(".IMLIST")) imList->Update();
        return true;
    }
    if (!e->Vis()) return true;
    TZPElement* layer = l.ElementAt(".L.L");
    if (!list || !layer) return true;
    const int limit = l.Get(".L.ID").AsText() == "Level13" ? 2 : 10;
    // Entries beyond the list's own children are left out.
    auto entry = [&](int index) { return index < list->ChildCount() ? list->Child(index) : nullptr; };
    auto setText = [&](TZPElement* t, const std::string& text) { l.Set("TEXT", TValue::String(text), t); };
    int j = 0;
    for (int i = 0; i < layer->ChildCount(); ++i) {
        TZPElement* object = layer->Child(i);
        // Children from the front element onwards are not searched, so child order decides what
        // can be listed.
        if (object->IdText() == "front" || object->Tag() == "f") break;
        if (!object->MousedVis() || !object->Vis()) continue;
        const std::string textId = l.Get("TEXTID", object).AsText();
        const std::string name = doc.GetText(textId);
        // Clears a star tag left by an earlier pass; the object gets it again below only if there
        // is still no room for it.
        object->SetTag("");
        int match = -1;
        // Entry tags hold the names listed so far. Looking only below j keeps out tags left over
        // from an earlier pass.
        for (int k = 0; k < j; ++k)
            if (entry(k) && entry(k)->Tag() == name) match = k;
        if (match >= 0) {
            TZPElement* t = entry(match);
            // Objects with the same name share an entry. Three of them show the plain name, then
            // the label with (2), then with (3); the label is the text under the id with _s added,
            // or the plain text when that one is empty.
            const int32_t count = l.Int("CN", t) + 1;
            Put(t, "CN", TValue::Integer(count));
            std::string label = doc.GetText(textId + "_s");
            if (label.empty()) label = doc.GetText(textId);
            setText(t, label + " (" + std::to_string(count) + ")");
        } else if (j < limit) {
            if (TZPElement* t = entry(j)) {
                Put(t, "CN", TValue::Integer(1));
                t->SetTag(name);
                setText(t, name);
                l.Set("HXCOLOR1", TValue::Integer(0xFFFFFF), t);
                l.Set("HXCOLOR2", TValue::Integer(0xFFFFFF), t);
            }
            ++j;
        } else {
            // Marks an object whose name found no room under the limit. Objects matching a listed
            // name do not come here, since they only raise its count.
            object->SetTag("*");
        }
    }
    // Blanks the rest up to ten entries, not just up to the limit, so on Level13 entries 2 to 9
    // are cleared too.
    for (int k = j; k < 10; ++k) {
        if (TZPElement* t = entry(k)) {
            setText(t, "");
            l.Set("HXCOLOR1", TValue::Integer(0xFFFFFF), t);
            l.Set("HXCOLOR2", TValue::Integer(0xFFFFFF), t);
        }
    }
    return true;
}

// --- Stars.

// The picture of an image as the stars read it: its frame size and the pixels of its current frame.
struct TStarPicture {
    int Width = 0, Height = 0;
    std::vector<uint32_t> Pixels;
    // A pixel; 0 outside the frame (the sample points on the far edges lie one pixel beyond it).
    uint32_t At(int x, int y) const {
        if (x < 0 || y < 0 || x >= Width || y >= Height) return 0;
        // Pixels are stored row by row, Width to a row, with alpha in the top byte of each.
        return Pixels[size_t(y) * size_t(Width) + size_t(x)];
    }
    int Alpha(int x, int y) const { return int(At(x, y) >> 24); }
};

// Fills the picture, or returns false when there is no image name, canvas or texture. The cast is
// unchecked, so callers must pass an element already confirmed as TZPImage, as FirstElement does.
bool ReadStarPicture(TZPElement* e, TStarPicture& out) {
    auto* image = static_cast<TZPImage*>(e);
    shim::canvas::ICanvas* canvas = e->Player().Canvas();
    if (image->ImImage().empty() || !canvas) return false;
    const std::shared_ptr<shim::canvas::TCanvasImage> picture = image->Picture().Texture(e->Player());
    if (!picture) return false;
    out.Width = picture->PatternWidth();
    out.Height = picture->PatternHeight();
    // A failed read becomes a fully transparent frame of the right size, which keeps At within the
    // vector and makes the callers find no pixel to put a star on.
    if (!canvas->ReadPattern(*picture, image->Anim(), out.Pixels)) out.Pixels.assign(size_t(out.Width) * size_t(out.Height), 0);
    return true;
}

// The part of a star that differs between the functions. Scale is a base to which AddStar adds a
// random part; the steps are handed to the star table unchanged.
struct TStarLook {
    double Scale = 0, ScaleStep = 0, YStep = 0;
    int32_t Layer = 1000;
};

// One star at a pixel of the picture, with the random angle, scale part and angle step drawn in that order.
void AddStar(TZPElement* e, int x, int y, const std::string& colour, const TStarLook& look) {
    // This is the script host's own generator, so adding, dropping or reordering draws changes the
    // numbers that later script calls receive.
    TRandom& random = e->Player().Script().Host().Random();
    TStarTable::TNewStar star;
    star.Pattern = 2;
    star.DrawMode = 260;
    star.Layer = look.Layer;
    star.ColourText = colour;
    star.Angle = random.Next(360);
    // Dividing by 100.0 keeps the fraction: a draw of 20 on a base of 0.5 gives 0.7.
    star.Scale = look.Scale + random.Next(50) / 100.0;
    // Taking off 5 allows turning both ways: a draw of 3 gives -2, a draw of 8 gives 3, and 5
    // gives no turn.
    star.AngleStep = random.Next(10) - 5;
    // Picture coordinates are moved by the element's absolute position, one pixel to one unit,
    // with no scaling applied.
    star.X = x + e->GetAbsX();
    star.Y = y + e->GetAbsY();
    star.ScaleStep = look.ScaleStep;
    star.YStep = look.YStep;
    e->Player().Stars().Add(star, random);
}

// Puts one star just under the first solid run of a random column. With threshold 100 and alphas
// 0, 0, 200, 200, 50 from the top, first stops at row 2, below at row 4, and the star goes to row
// 4. Optional arguments give the threshold and the layer.
bool StarsToUp(TBuiltinCall& c) {
    TZPElement* e = FirstElement(c, "TZPImage");
    TStarPicture p;
    if (!e || !ReadStarPicture(e, p)) return true;
    int32_t threshold = 100;
    TStarLook look{0.5, -0.02, -1, 1000};
    if (c.Count() > 1) c.Value(1).ToInteger(threshold);
    if (c.Count() > 2) c.Value(2).ToInteger(look.Layer);
    const int x = e->Player().Script().Host().Random().Next(p.Width);
    int first = 0;
    while (first < p.Height && p.Alpha(x, first) <= threshold) ++first;
    // Gives up when the column has no solid pixel, or has its first one in the last row, where
    // nothing lies beneath it.
    if (first >= p.Height || first > p.Height - 2) return true;
    // A pixel exactly at the threshold does not start a run but does continue one, since the first
    // loop skips it and this one passes over it.
    int below = first;
    while (below < p.Height && p.Alpha(x, below) >= threshold) ++below;
    // The run reaches the bottom edge, so there is no pixel under it to hold a star.
    if (below >= p.Height) return true;
    AddStar(e, x, below, "", look);
    return true;
}

bool StarsTopToUp(TBuiltinCall& c) {
    TZPElement* e = FirstElement(c, "TZPImage");
    TStarPicture p;
    if (!e || !ReadStarPicture(e, p)) return true;
    const int x = e->Player().Script().Host().Random().Next(p.Width);
    for (int y = 0; y < p.Height; ++y) {
        // Only full opacity counts, so soft edges are passed over, and the search ends at the
        // topmost match: at most one star per call.
        if (p.Alpha(x, y) == 255) {
            AddStar(e, x, y, "", TStarLook{0.5, -0.02, -1, 1000});
            break;
        }
    }
    return true;
}

// Stars on every sample point whose alpha is above 100, in the pixel's colour or the one given.
void StarsOver(TZPElement* e, int spacing, const TStarLook& look, const std::string* colour) {
    TStarPicture p;
    if (!ReadStarPicture(e, p)) return;
    // The inclusive bound makes a point at x = 20 for a width of 20 and spacing 10; At returns 0
    // there, so it is skipped. The spacing must not be zero.
    for (int col = 0; col <= p.Width / spacing; ++col) {
        for (int row = 0; row <= p.Height / spacing; ++row) {
            const int x = col * spacing, y = row * spacing;
            if (p.Alpha(x, y) <= 100) continue;
            // The pixel's colour is passed as decimal text without its alpha: 0xFF000080 becomes
            // 128.
            AddStar(e, x, y, colour ? *colour : std::to_string(p.At(x, y) & 0xFFFFFF), look);
        }
    }
}

bool StarsAll(TBuiltinCall& c) {
    if (TZPElement* e = FirstElement(c, "TZPImage")) StarsOver(e, 10, TStarLook{1.5, -0.015, 0, 1000}, nullptr);
    return true;
}

// A finer grid of smaller stars than StarsAll: a fully opaque 30 by 30 picture gives 10 by 10
// stars here against 3 by 3 there.
bool StarsAll2(TBuiltinCall& c) {
    if (TZPElement* e = FirstElement(c, "TZPImage")) StarsOver(e, 3, TStarLook{0.5, -0.015, 0, 1000}, nullptr);
    return true;
}

// Needs the colour as second argument and adds nothing without it. The given colour replaces the
// pixels' own, while their alpha still decides where stars go.
bool StarsAll3(TBuiltinCall& c) {
    TZPElement* e = FirstElement(c, "TZPImage");
    if (!e || c.Count() < 2) return true;
    const std::string colour = c.Text(1);
    StarsOver(e, 5, TStarLook{1.5, -0.03, 0, 1000}, &colour);
    return true;
}

// Each leaves the result empty and reports success, whatever happened.
template <TBuiltin F>
bool LevelFunction(TPasCalc& calc, TVarList& args, TVar& result) {
    // F is a template argument, so each level function gets its own plain function with the
    // signature that registration takes.
    TBuiltinCall call(calc, args, result);
    F(call);
    // Cleared after the call, so anything F left in the result is dropped, as is its return value.
    result.Value = TValue();
    return true;
}

}  // namespace

// The strings are the names scripts call, and some differ from the C++ names, such as
// MystrelLev6Log_Rend for MystrelLev6LogRend; renaming a function here must leave its string
// alone.
void RegisterLevelFunctions(TPasCalc& calc) {
    calc.RegisterFunction("MystrelLev6_1", LevelFunction<level::MystrelLev6_1>);
    calc.RegisterFunction("MystrelLev6_2", LevelFunction<level::MystrelLev6_2>);
    calc.RegisterFunction("MystrelLev6_3", LevelFunction<level::MystrelLev6_3>);
    calc.RegisterFunction("MystrelLev6Log_Rend", LevelFunction<level::MystrelLev6LogRend>);
    calc.RegisterFunction("MystrelLev6Log_Upd", LevelFunction<level::MystrelLev6LogUpd>);
    calc.RegisterFunction("MystrelLev4In_3", LevelFunction<level::MystrelLev4In_3>);
    calc.RegisterFunction("MystrelLev4InLog_Rend", LevelFunction<level::MystrelLev4InLogRend>);
    calc.RegisterFunction("MystrelLev4InLog_Upd", LevelFunction<level::MystrelLev4InLogUpd>);
    calc.RegisterFunction("MystrelLev7Log", LevelFunction<level::MystrelLev7Log>);
    calc.RegisterFunction("MystrelLev15Log", LevelFunction<level::MystrelLev15Log>);
    calc.RegisterFunction("MystrelLev12Log", LevelFunction<level::MystrelLev12Log>);
    calc.RegisterFunction("MystrelGIProg", LevelFunction<MystrelGIProg>);
    calc.RegisterFunction("MystrelLevProg", LevelFunction<MystrelLevProg>);
    calc.RegisterFunction("MystrelMapProg", LevelFunction<MystrelMapProg>);
    calc.RegisterFunction("MystrelLev6InLog", LevelFunction<level::MystrelLev6InLog>);
    calc.RegisterFunction("MystrelLev6InLogO", LevelFunction<level::MystrelLev6InLogO>);
    calc.RegisterFunction("StarsToUp", LevelFunction<StarsToUp>);
    calc.RegisterFunction("StarsTopToUp", LevelFunction<StarsTopToUp>);
    calc.RegisterFunction("StarsAll", LevelFunction<StarsAll>);
    calc.RegisterFunction("StarsAll2", LevelFunction<StarsAll2>);
    calc.RegisterFunction("StarsAll3", LevelFunction<StarsAll3>);
    calc.RegisterFunction("WenlowShar_1", LevelFunction<level::WenlowShar_1>);
    calc.RegisterFunction("WenlowGIListUpdate", LevelFunction<WenlowGIListUpdate>);
    calc.RegisterFunction("WenlowLevel2LogPr", LevelFunction<level::WenlowLevel2LogPr>);
    calc.RegisterFunction("Wenlow2Lev12Log", LevelFunction<level::Wenlow2Lev12Log>);
    calc.RegisterFunction("Wenlow2Lev20Log", LevelFunction<level::Wenlow2Lev20Log>);
    calc.RegisterFunction("Wenlow2Lev23Log", LevelFunction<level::Wenlow2Lev23Log>);
    calc.RegisterFunction("W2L4P", LevelFunction<level::W2L4P>);
}

}  // namespace zp
