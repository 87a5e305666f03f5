// SPDX-License-Identifier: MIT
// Level functions: MystrelLev6_2, MystrelLev6Log_Rend, MystrelLev6Log_Upd, MystrelLev4InLog_Rend,
// MystrelLev4InLog_Upd, MystrelLev12Log, MystrelLevProg, MystrelGIProg, MystrelMapProg, StarsToUp,
// StarsTopToUp, StarsAll, StarsAll2, StarsAll3, WenlowGIListUpdate, Wenlow2Lev12Log.
#include "player/level_functions.h"

#include "player/anim.h"
#include "player/db.h"
#include "player/image.h"
#include "player/player.h"
#include "player/screen.h"
#include "player/sound_player.h"
#include "player/script/builtin_call.h"
#include "player/script/char_case.h"
#include "player/script/random.h"
#include "player/script/star_table.h"
#include "player/script/var_list.h"
#include "shim/canvas/canvas.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

namespace zp {

namespace {

// One call's element and its dotted names, read and written as the level functions do.
class TLevel {
public:
    // The elements passed in come from FirstElement, which has checked for a document, so Doc()
    // dereferences it without a test. locals_ belongs to this object and goes away with it at the
    // end of the call.
    TLevel(TBuiltinCall& call, TZPElement* element) : call_(call), e_(element), locals_(&call.Context()) {}
    TZPElement* Self() const { return e_; }
    TZPPlayer& Player() const { return e_->Player(); }
    TZPDB& Doc() const { return *e_->Document(); }

    // The name is looked up starting at from, or at the call's own element without one. The result
    // of the lookup is dropped, so the caller has just the value to go by.
    TValue Get(const std::string& name, TZPElement* from = nullptr) {
        TValue v;
        call_.Context().GetScriptValue(from ? from : e_, name, locals_, v);
        return v;
    }
    int32_t Int(const std::string& name, TZPElement* from = nullptr) {
        int32_t v = 0;
        // A value that does not convert reads as 0.
        return Get(name, from).ToInteger(v) ? v : 0;
    }
    void Set(const std::string& name, const TValue& value, TZPElement* from = nullptr) {
        call_.Context().SetScriptValue(from ? from : e_, name, value, locals_);
    }
    // The element a name gives; nullptr when it gives none.
    TZPElement* ElementAt(const std::string& name, TZPElement* from = nullptr) {
        const TValue v = Get(name, from);
        // A number here means no element: the tower and card functions write 0 to OBJ, OB1 and OB2
        // to let go of what they held.
        return v.IsElementRef() ? dynamic_cast<TZPElement*>(call_.Context().ElementOf(v)) : nullptr;
    }

private:
    TBuiltinCall& call_;
    TZPElement* e_;
    TVarList locals_;
};

// The first argument as an element of the class (or a class derived from it); nullptr otherwise.
TZPElement* FirstElement(TBuiltinCall& c, std::string_view className) {
    if (c.Count() < 1) return nullptr;
    auto* e = dynamic_cast<TZPElement*>(c.Element(0));
    // A missing argument, another class and an element without a document all give nullptr, on
    // which the level functions return without changing anything.
    return e && e->IsKindOf(className) && e->Document() ? e : nullptr;
}

bool IsImage(const TZPElement* e) {
    return e->IsKindOf("TZPImage");
}

// A variable of the element: set when it exists, else added.
void Put(TZPElement* e, const std::string& name, const TValue& value) {
    TVar v;
    v.Name = name;
    v.Value = value;
    if (!e->SetVar(name, v)) e->Vars().AddVar(v);
}

// --- Points of a level screen.

// What an image of a level screen is worth.
struct TItem {
    enum EKind { Krist, Find, Act, Log } Kind;
    TZPElement* Element;
    bool Visible;   // the item, and for an item in a container the container too
    int Number;     // ACT and LOG items: their number on the screen, from 1
};

// Numbers ACT and LOG items in the order they are met, hidden ones too, so an item keeps its
// number while the screen's order and tags stay the same. The markers kept on the screen are named
// by these numbers, so a change to this walk would tie them to other items.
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
        // The id is tested before the tag, so an image named Krist counts as such whatever its tag
        // says.
        if (c->IdText() == "Krist") {
            items.push_back({TItem::Krist, c, c->Vis(), 0});
        } else if (c->Tag() == "FIND") {
            items.push_back({TItem::Find, c, c->Vis(), 0});
        } else if (c->Tag() == "ACT" || c->Tag() == "LOG") {
            actOrLog(c, c->Vis());
        } else {
            // Any other image is taken as a container and searched one level deep, for ACT and LOG
            // alone.
            for (int k = 0; k < c->ChildCount(); ++k)
                if (IsImage(c->Child(k))) actOrLog(c->Child(k), c->Child(k)->Vis() && c->Vis());
        }
    }
    return items;
}

// Meant for ACT and LOG items; the second ACT gives A[2] and the first LOG gives LG[1].
std::string Marker(const TItem& item) {
    std::string name = item.Kind == TItem::Act ? "A[" : "LG[";
    name += std::to_string(item.Number);
    return name += "]";
}

int32_t ItemWorth(const TItem& item) {
    switch (item.Kind) {
        case TItem::Krist: return 3;
        // One point for each child, so a FIND image with four children is worth 4.
        case TItem::Find: return item.Element->ChildCount();
        case TItem::Act: return 5;
        case TItem::Log: return 10;
    }
    return 0;
}

// The points done on a screen; ACT and LOG items seen visible are marked, and count once they are gone.
int64_t DonePoints(TZPElement* screen) {
    int64_t done = 0;
    for (const TItem& item : ItemsOf(screen)) {
        if (item.Kind == TItem::Krist) {
            done += item.Visible ? 0 : 3;
        } else if (item.Kind == TItem::Find) {
            for (int k = 0; k < item.Element->ChildCount(); ++k) {
                TZPElement* child = item.Element->Child(k);
                TVar trans;
                // The alpha is compared as text and must be exactly 255, so an object counts as
                // found as soon as it starts to fade.
                const bool opaque = child->GetVar("HXTRANS", trans) && trans.Value.AsText() == "255";
                done += !child->Vis() || !opaque;
            }
        } else {
            TVar marker;
            int32_t seen = 0;
            // Without a marker seen stays 0, the same as for an item not seen yet.
            if (screen->Vars().Find(Marker(item), marker)) marker.Value.ToInteger(seen);
            // Counting also writes: a visible item sets its marker to 1 and earns nothing yet. An
            // item hidden from the start therefore adds no points until it has been visible during
            // one of these calls and then gone again.
            if (item.Visible) {
                if (seen == 0) Put(screen, Marker(item), TValue::Integer(1));
            } else if (seen == 1) {
                done += ItemWorth(item);
            }
        }
    }
    return done;
}

double Ratio(int64_t done, int64_t total) {
    // A screen without points gives 0, which reads as nothing done and not as finished.
    return total == 0 ? 0.0 : double(done) / double(total);
}

// Prepares a screen for the progress functions: the markers DonePoints reads, the full total in
// ENDCN and the flag ENDAN that lets the finishing animation start once.
bool MystrelLevProg(TBuiltinCall& c) {
    TZPElement* s = FirstElement(c, "TZPScreen");
    if (!s) return true;
    int64_t total = 0;
    for (const TItem& item : ItemsOf(s)) {
        // The crystal's 3, a FIND image with four children and one LOG item make 3 + 4 + 10 = 17.
        total += ItemWorth(item);
        if (item.Kind == TItem::Act || item.Kind == TItem::Log)
            s->Vars().AddVar(TVar{Marker(item), TValue::Integer(item.Visible ? 1 : 0)});
    }
    s->Vars().AddVar(TVar{"ENDCN", TValue::FromInt64(total)});
    s->Vars().AddVar(TVar{"ENDAN", TValue::Integer(0)});
    return true;
}

// Shows one screen's progress as the horizontal scale of the image. When all points are done, the
// bar and its companions vanish and the .PRAN element takes their place.
bool MystrelGIProg(TBuiltinCall& c) {
    TZPElement* e = FirstElement(c, "TZPImage");
    if (!e) return true;
    TLevel l(c, e);
    TZPElement* screen = l.ElementAt(".SCR");
    if (!screen) return true;
    const int64_t done = DonePoints(screen);
    const double ratio = Ratio(done, l.Int(".SCR.ENDCN"));
    l.Set("SCALEX", TValue::Float(ratio));
    // The exact comparison holds, because equal whole numbers divide to exactly 1.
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
        // The animation is made active and wound back before its start event runs, so the event's
        // code meets it at position 0.
        l.Set(".PRAN.ACTIVE", TValue::Integer(1));
        l.Set(".PRAN.POS", TValue::Integer(0));
        if (auto* anim = dynamic_cast<TZPAnim*>(l.ElementAt(".PRAN")))
            anim->RunEvent(anim->ExStart(), l.Player().Script().EventName());
    }
    l.Set(".PRAN.VIS", TValue::Integer(1));
    // Set at each call after the finish; the test of ENDAN above then keeps later calls from
    // starting the animation again.
    l.Set(".SCR.ENDAN", TValue::Integer(1));
    return true;
}

bool MystrelMapProg(TBuiltinCall& c) {
    TZPElement* e = FirstElement(c, "TZPImage");
    if (!e) return true;
    TLevel l(c, e);
    TZPDB& doc = l.Doc();
    int64_t done = 0, total = 0;
    for (int i = 0; i < doc.ChildCount(); ++i) {
        TZPElement* s = doc.Child(i);
        // Only screens whose id begins with Level count, and those with Log in the id are left
        // out.
        if (s->IdText().compare(0, 5, "Level") != 0 || s->IdText().find("Log") != std::string::npos) continue;
        // DonePoints also sets markers on the screens visited here, so a map update can be what
        // records an item as seen.
        done += DonePoints(s);
        TVar endcn;
        int32_t v = 0;
        if (s->Vars().Find("ENDCN", endcn) && endcn.Value.ToInteger(v)) total += v;
    }
    // Points are summed before dividing, so large levels weigh more: 10 of 20 and 0 of 60 give
    // 0.125, not 0.25.
    l.Set("SCALEX", TValue::Float(Ratio(done, total)));
    return true;
}

// --- The list of found objects.

bool WenlowGIListUpdate(TBuiltinCall& c) {
    TZPElement* e = FirstElement(c, "TZPImage");
    if (!e) return true;
    TLevel l(c, e);
    TZPDB& doc = l.Doc();
    TZPElement* list = l.ElementAt("ZPDB.GI.LIST");
    const int32_t found = l.Int("ZPDB.CNTS");
    // A call trades three objects for one hint: with 7 in CNTS it leaves 4, and the next call
    // trades again.
    if (found >= 3) {
        // Three found objects earn one hint.
        l.Set("ZPDB.CNTS", TValue::Integer(found - 3));
        l.Set(".CNTS.TEXT", TValue::String(std::to_string(found - 3)));
        const int32_t hints = l.Int("ZPDB.CNTH") + 1;
        l.Set("ZPDB.CNTH", TValue::Integer(hints));
        l.Set(".CNTH.TEXT", TValue::String(std::to_string(hints)));
    }
    // While .IMLIST is shown it is updated instead, and the text list below is not rebuilt.
    if (l.Int(".IMLIST.VIS") == 1) {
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
    // j is the number of list rows used so far in this call.
    int j = 0;
    for (int i = 0; i < layer->ChildCount(); ++i) {
        TZPElement* object = layer->Child(i);
        // Ends the whole walk: what comes after this child in the layer is not listed.
        if (object->IdText() == "front" || object->Tag() == "f") break;
        if (!object->MousedVis() || !object->Vis()) continue;
        const std::string textId = l.Get("TEXTID", object).AsText();
        const std::string name = doc.GetText(textId);
        // Clears the star that an earlier call may have left when the list was full.
        object->SetTag("");
        int match = -1;
        // Looks through the rows filled in this call and no further, since later rows may still
        // carry names from the call before.
        for (int k = 0; k < j; ++k)
            if (entry(k) && entry(k)->Tag() == name) match = k;
        if (match >= 0) {
            TZPElement* t = entry(match);
            // CN counts the objects sharing a row. The third one of a name turns the label into
            // the text of its id with _s added, followed by (3).
            const int32_t count = l.Int("CN", t) + 1;
            Put(t, "CN", TValue::Integer(count));
            std::string label = doc.GetText(textId + "_s");
            // A name without a text for several objects keeps its single form.
            if (label.empty()) label = doc.GetText(textId);
            setText(t, label + " (" + std::to_string(count) + ")");
        } else if (j < limit) {
            // j goes up even when the list has no child for this row, so the limit counts names
            // and not the rows available.
            if (TZPElement* t = entry(j)) {
                Put(t, "CN", TValue::Integer(1));
                t->SetTag(name);
                setText(t, name);
                l.Set("HXCOLOR1", TValue::Integer(0xFFFFFF), t);
                l.Set("HXCOLOR2", TValue::Integer(0xFFFFFF), t);
            }
            ++j;
        } else {
            // A star marks an object that found no row; the next call clears it and tries again.
            object->SetTag("*");
        }
    }
    // Runs to 10 whatever the limit, so rows filled by an earlier call with more names are
    // emptied.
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
        return Pixels[size_t(y) * size_t(Width) + size_t(x)];
    }
    int Alpha(int x, int y) const { return int(At(x, y) >> 24); }
};

bool ReadStarPicture(TZPElement* e, TStarPicture& out) {
    // The cast relies on the callers, which get e from FirstElement with the class TZPImage.
    auto* image = static_cast<TZPImage*>(e);
    shim::canvas::ICanvas* canvas = e->Player().Canvas();
    if (image->ImImage().empty() || !canvas) return false;
    const std::shared_ptr<shim::canvas::TCanvasImage> picture = image->Picture().Texture(e->Player());
    if (!picture) return false;
    out.Width = picture->PatternWidth();
    out.Height = picture->PatternHeight();
    // A frame that cannot be read counts as fully clear pixels, and the call still succeeds.
    if (!canvas->ReadPattern(*picture, image->Anim(), out.Pixels)) out.Pixels.assign(size_t(out.Width) * size_t(out.Height), 0);
    return true;
}

struct TStarLook {
    double Scale = 0, ScaleStep = 0, YStep = 0;
    int32_t Layer = 1000;
};

// One star at a pixel of the picture, with the random angle, scale part and angle step drawn in that order.
void AddStar(TZPElement* e, int x, int y, const std::string& colour, const TStarLook& look) {
    TRandom& random = e->Player().Script().Host().Random();
    TStarTable::TNewStar star;
    star.Pattern = 2;
    star.DrawMode = 260;
    star.Layer = look.Layer;
    star.ColourText = colour;
    star.Angle = random.Next(360);
    // The random part is added in hundredths: a base of 0.5 and a draw of 30 give 0.8.
    star.Scale = look.Scale + random.Next(50) / 100.0;
    // Taking off 5 lets a star turn either way; a draw of 2 gives -3.
    star.AngleStep = random.Next(10) - 5;
    // Moves the point from the picture's own pixels to the absolute position of the element.
    star.X = x + e->GetAbsX();
    star.Y = y + e->GetAbsY();
    star.ScaleStep = look.ScaleStep;
    star.YStep = look.YStep;
    e->Player().Stars().Add(star, random);
}

// Picks a random column and puts a star just under the first solid stretch in it. With a threshold
// of 100 and alphas 0, 0, 200, 180, 50 going down, first is 2, below is 4 and the star goes to row
// 4.
bool StarsToUp(TBuiltinCall& c) {
    TZPElement* e = FirstElement(c, "TZPImage");
    TStarPicture p;
    if (!e || !ReadStarPicture(e, p)) return true;
    int32_t threshold = 100;
    TStarLook look{0.5, -0.02, -1, 1000};
    // The second argument replaces the threshold and the third the layer of the star.
    if (c.Count() > 1) c.Value(1).ToInteger(threshold);
    if (c.Count() > 2) c.Value(2).ToInteger(look.Layer);
    const int x = e->Player().Script().Host().Random().Next(p.Width);
    int first = 0;
    while (first < p.Height && p.Alpha(x, first) <= threshold) ++first;
    // Drops a column without a solid pixel, and one whose first solid pixel is in the last row,
    // where nothing lies below it.
    if (first >= p.Height || first > p.Height - 2) return true;
    int below = first;
    while (below < p.Height && p.Alpha(x, below) >= threshold) ++below;
    // The solid stretch runs to the bottom edge, so there is no lower border to put a star at.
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
        // The first fully opaque pixel from the top gets the star, and the search ends there; a
        // column without one gives none.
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
    // Both ends are included, so a picture of 100 by 50 with a spacing of 10 has 11 * 6 = 66
    // points to test.
    for (int col = 0; col <= p.Width / spacing; ++col) {
        for (int row = 0; row <= p.Height / spacing; ++row) {
            const int x = col * spacing, y = row * spacing;
            if (p.Alpha(x, y) <= 100) continue;
            // The colour travels as decimal text without its alpha: 0xFF0000 becomes 16711680.
            AddStar(e, x, y, colour ? *colour : std::to_string(p.At(x, y) & 0xFFFFFF), look);
        }
    }
}

bool StarsAll(TBuiltinCall& c) {
    if (TZPElement* e = FirstElement(c, "TZPImage")) StarsOver(e, 10, TStarLook{1.5, -0.015, 0, 1000}, nullptr);
    return true;
}

bool StarsAll2(TBuiltinCall& c) {
    // A spacing of 3 instead of 10 tests about eleven times as many points on the same picture.
    if (TZPElement* e = FirstElement(c, "TZPImage")) StarsOver(e, 3, TStarLook{0.5, -0.015, 0, 1000}, nullptr);
    return true;
}

bool StarsAll3(TBuiltinCall& c) {
    TZPElement* e = FirstElement(c, "TZPImage");
    // Without a colour argument nothing is drawn; there is no falling back to the picture's own
    // colours.
    if (!e || c.Count() < 2) return true;
    const std::string colour = c.Text(1);
    StarsOver(e, 5, TStarLook{1.5, -0.03, 0, 1000}, &colour);
    return true;
}

// --- Groups of equal cells.

// The nine columns "L1" to "L9" of the element's parent, nine cells each; false when the board is not whole.
bool GridCells(TZPElement* e, TZPElement* (&cells)[9][9]) {
    // On a false return some of cells may be unset, so callers must not touch the array then.
    TZPElement* parent = e->ParentElement();
    if (!parent) return false;
    for (int c = 0; c < 9; ++c) {
        std::string id = "L";
        id += std::to_string(c + 1);
        TZPElement* column = nullptr;
        // Ids are compared in upper case, so l1 matches too, and the search stops at the first
        // match.
        for (int i = 0; i < parent->ChildCount() && !column; ++i)
            if (UpperCase1251(parent->Child(i)->IdText()) == id) column = parent->Child(i);
        if (!column || column->ChildCount() < 9) return false;
        for (int r = 0; r < 9; ++r) cells[c][r] = column->Child(r);
    }
    return true;
}

// Finds groups of three or more touching cells with the same ANIM value. Each such group ends up
// with one number as its cells' Tag, and the other cells get x.
bool MystrelLev6_2(TBuiltinCall& c) {
    TZPElement* e = FirstElement(c, "TZPElement");
    TZPElement* cells[9][9];
    if (!e || !GridCells(e, cells)) return true;
    TLevel l(c, e);
    int32_t colour[9][9];
    for (int col = 0; col < 9; ++col) {
        for (int row = 0; row < 9; ++row) {
            TZPElement* x = cells[col][row];
            x->SetTag("");
            int32_t anim = l.Int("ANIM", x);
            // Values 6 to 11 are brought down to 0 to 5, so 8 becomes 2. Without this, cells that
            // differ just by that 6 would not compare as equal below.
            if (anim >= 6 && anim <= 11) {
                anim -= 6;
                l.Set("ANIM", TValue::Integer(anim), x);
            }
            colour[col][row] = anim;
        }
    }
    // Labels spread to equal neighbours; where two labels meet, both cells take the larger, until no pass
    // merges any more.
    auto label = [](const TZPElement* x, int32_t& out) { return ParseIntegerText(x->Tag(), out); };
    // A merge replaces the smaller label by the larger one and labels stay within 0 to 80, so the
    // passes come to an end.
    for (bool merged = true; merged;) {
        merged = false;
        for (int col = 0; col < 9; ++col) {
            for (int row = 0; row < 9; ++row) {
                TZPElement* x = cells[col][row];
                if (x->Tag() == "x") continue;
                // A tag already present came from an equal neighbour to the left or above, so this
                // cell is not alone even if nothing matches further on.
                bool matched = !x->Tag().empty();
                // Column 2, row 3 gets 2 + 9 * 3 = 29, a number no other cell starts with.
                if (!matched) x->SetTag(std::to_string(col + 9 * row));
                // Looking right and down is enough, since the left and upper pairs are looked at
                // from the other cell.
                const std::pair<int, int> neighbours[2] = {{col + 1, row}, {col, row + 1}};
                for (auto [nc, nr] : neighbours) {
                    if (nc > 8 || nr > 8 || colour[nc][nr] != colour[col][row]) continue;
                    matched = true;
                    TZPElement* n = cells[nc][nr];
                    int32_t mine = 0, theirs = 0;
                    if (n->Tag().empty()) {
                        n->SetTag(x->Tag());
                    } else if (n->Tag() != x->Tag() && label(x, mine) && label(n, theirs)) {
                        // Numbers are compared, not texts, as 9 would sort after 10 as text.
                        // Setting merged asks for another pass, because cells further back may
                        // still carry the smaller label.
                        const std::string larger = std::to_string(std::max(mine, theirs));
                        x->SetTag(larger);
                        n->SetTag(larger);
                        merged = true;
                    }
                }
                if (!matched) x->SetTag("x");
            }
        }
    }
    // One counter for each possible label, 0 to 80.
    int counts[81] = {};
    int32_t v = 0;
    for (auto& column : cells)
        for (TZPElement* x : column)
            if (x->Tag() != "x" && label(x, v) && v >= 0 && v <= 80) ++counts[v];
    // Groups smaller than three lose their label, so afterwards any tag other than x means a group
    // large enough.
    for (auto& column : cells)
        for (TZPElement* x : column)
            if (x->Tag() != "x" && (!label(x, v) || v < 0 || v > 80 || counts[v] < 3)) x->SetTag("x");
    // Reset before the mouse move is run, so whatever that sets off reads -1.
    l.Set("MMX", TValue::Integer(-1));
    e->MouseMove();
    return true;
}

// --- Lines that must not cross.

struct TEdge {
    int32_t x1, y1, x2, y2;
    bool crosses = false;
};

// The edges of the board of nodes under the element's first child, with their crossing flags; false when
// the board is not there.
bool CrossingBoard(TZPElement* e, int nodes, int offset, std::vector<TEdge>& edges) {
    if (e->ChildCount() < 1 || !IsImage(e->Child(0)) || e->Child(0)->ChildCount() < nodes) return false;
    TZPElement* n = e->Child(0);
    // The offset leads from a node's corner to the point where its lines meet.
    auto point = [&](int k) {
        return std::pair<int32_t, int32_t>{n->Child(k)->GetAbsX() + offset, n->Child(k)->GetAbsY() + offset};
    };
    std::vector<std::pair<int, int>> pairs;
    // The first eight nodes form a ring, with node 7 joined back to node 0.
    for (int k = 0; k < 8; ++k) pairs.emplace_back(k, (k + 1) % 8);
    // With ten nodes, 8 serves nodes 0 to 3, 9 serves 4 to 7 and the two are joined, which makes 8
    // + 8 + 1 = 17 edges. With nine, node 8 joins the whole ring: 16 edges.
    if (nodes == 10) {
        for (int k = 0; k < 4; ++k) pairs.emplace_back(k, 8);
        for (int k = 4; k < 8; ++k) pairs.emplace_back(k, 9);
        pairs.emplace_back(8, 9);
    } else {
        for (int k = 0; k < 8; ++k) pairs.emplace_back(k, 8);
    }
    edges.clear();
    for (auto [a, b] : pairs) {
        const auto [x1, y1] = point(a);
        const auto [x2, y2] = point(b);
        edges.push_back(TEdge{x1, y1, x2, y2});
    }
    for (size_t k = 0; k < edges.size(); ++k) {
        // Pairs are tested in both orders, and a crossing flags both edges. Edges that share a
        // node do not count as crossing, or every node would flag its own lines.
        for (size_t m = 0; m < edges.size(); ++m) {
            const TEdge &p = edges[k], &q = edges[m];
            if (k != m && SegmentsCross(p.x1, p.y1, p.x2, p.y2, q.x1, q.y1, q.x2, q.y2))
                edges[k].crosses = edges[m].crosses = true;
        }
    }
    return true;
}

// Works out the crossings afresh from where the nodes are now, and sets WIN to 1 when there is
// none.
template <int Nodes>
bool CrossingUpdate(TBuiltinCall& c) {
    TZPElement* e = FirstElement(c, "TZPElement");
    std::vector<TEdge> edges;
    // The offset of 25 serves both board sizes here: it moves all points alike, so it does not
    // change which edges cross.
    if (!e || !CrossingBoard(e, Nodes, 25, edges)) return true;
    bool any = false;
    for (const TEdge& edge : edges) any = any || edge.crosses;
    TLevel(c, e).Set("WIN", TValue::Integer(any ? 0 : 1));
    return true;
}

template <int Nodes, int Offset>
bool CrossingRender(TBuiltinCall& c) {
    TZPElement* e = FirstElement(c, "TZPElement");
    std::vector<TEdge> edges;
    // A missing element gives a null canvas, so the test below covers both.
    shim::canvas::ICanvas* canvas = e ? e->Player().Canvas() : nullptr;
    if (!canvas || !CrossingBoard(e, Nodes, Offset, edges)) return true;
    canvas->SetAntialias(true);
    // A glow that dims from 112 to 83 and brightens back over 60 values of DT.
    const int32_t lo = TLevel(c, e).Int("DT") % 60;
    // DT 10 gives 102 and DT 45 gives 45 - 30 + 83 = 98. The value goes into all three colour
    // bytes, which makes the glow grey.
    const uint32_t g = uint32_t(lo < 30 ? 112 - lo : lo - 30 + 83) & 0xFF;
    for (const TEdge& edge : edges) {
        // The angle is measured from the y axis, so (cos, -sin) stands at right angles to the
        // edge. For a level edge theta is a quarter turn and the offset is 3 up or down, a band 6
        // pixels wide.
        const double theta = std::atan2(double(edge.x2 - edge.x1), double(edge.y2 - edge.y1));
        const float nx = float(3 * std::cos(theta)), ny = float(-3 * std::sin(theta));
        const shim::canvas::TPointF p1{float(edge.x1), float(edge.y1)}, p2{float(edge.x2), float(edge.y2)};
        const shim::canvas::TPointF p1a{p1.x + nx, p1.y + ny}, p1b{p1.x - nx, p1.y - ny};
        const shim::canvas::TPointF p2a{p2.x + nx, p2.y + ny}, p2b{p2.x - nx, p2.y - ny};
        // Each edge is drawn twice: in its state colour, which depends on the crossing flag, and
        // then with the glow on top under another draw effect.
        for (auto [colour, fx] : {std::pair<uint32_t, uint32_t>{edge.crosses ? 0x7F0000FFu : 0x7F00FF00u, 1284u},
                                  std::pair<uint32_t, uint32_t>{0xFF000000u + g * 0x010101u, 260u}}) {
            // The two triangles share the diagonal from p1b to p2a and together fill the band.
            canvas->FillTriangle(p1a, p1b, p2a, colour, colour, colour, fx);
            canvas->FillTriangle(p2a, p2b, p1b, colour, colour, colour, fx);
        }
    }
    return true;
}

// --- Pipe tiles.

// The openings of a tile: its Tag's first four characters, "1" open; missing characters are closed.
std::string Openings(const TZPElement* tile) {
    // A tag of 1 reads as 1000 and an empty one as 0000, so callers may index sides 0 to 3 without
    // a length test.
    std::string tag = tile->Tag().substr(0, 4);
    tag.resize(4, '0');
    return tag;
}

// Follows the flow from tile to tile. A border one cell wide lets Trace look at a neighbour
// without testing the edges of the board; the caller must fill every cell, border included, before
// tracing.
class TPipeBoard {
public:
    // Cells (i, j) for i and j from -1 to 6; the board's tiles at 0 to 5.
    std::string& Sides(int i, int j) { return sides_[i + 1][j + 1]; }
    bool& Visited(int i, int j) { return visited_[i + 1][j + 1]; }

    // Depth first. A cell is marked before its neighbours are tried, so loops of pipe end and the
    // recursion goes at most one level deeper for each tile.
    void Trace(int i, int j) {
        if (Visited(i, j)) return;
        Visited(i, j) = true;
        // Sides 0 to 3 lead to j + 1, i + 1, j - 1 and i - 1. kFacing gives the neighbour's side
        // that looks back: leaving by side 1 means entering by side 3.
        static constexpr int kDi[4] = {0, 1, 0, -1}, kDj[4] = {1, 0, -1, 0}, kFacing[4] = {2, 3, 0, 1};
        for (int side = 0; side < 4; ++side) {
            if (Sides(i, j)[size_t(side)] != '1') continue;
            const int ni = i + kDi[side], nj = j + kDj[side];
            if (Sides(ni, nj)[size_t(kFacing[side])] == '1') {
                Trace(ni, nj);
            } else {
                // An open side against a closed one is a leak and undoes Connected for the whole
                // board. With several leaks the last one met gives the position; a leak on side 3
                // gives the angle 270.
                Connected = false;
                Leak = true;
                LeakI = i;
                LeakJ = j;
                LeakAngle = 90 * side;
            }
        }
    }

    // Trace clears Connected but does not set it, so the caller sets it before starting.
    bool Connected = false, Leak = false;
    int LeakI = 0, LeakJ = 0, LeakAngle = 0;

private:
    std::string sides_[8][8];
    bool visited_[8][8] = {};
};

// The six columns of six tiles under an element; false when the board is not whole.
bool PipeTiles(TZPElement* board, TZPElement* (&tiles)[6][6]) {
    // On a false return tiles may be partly filled.
    if (board->ChildCount() < 6) return false;
    for (int i = 0; i < 6; ++i) {
        TZPElement* column = board->Child(i);
        if (column->ChildCount() < 6) return false;
        for (int j = 0; j < 6; ++j) tiles[i][j] = column->Child(j);
    }
    return true;
}

// What differs between the two pipe boards: the name of the overlay, where the leak marker goes
// for tile (0, 0), and how the win is reported.
struct TPipeLevel {
    const char* overlay;
    int leakLeft, leakBottom;
    bool wenlow;
};

// One call moves turning tiles on, traces the flow through the openings, copies the result to the
// overlay, and then updates the exit, the win and the leak marker. The trace needs the openings
// after turning, so the order matters.
template <const TPipeLevel& Level>
bool PipeBoard(TBuiltinCall& c) {
    TZPElement* e = FirstElement(c, "TZPImage");
    TZPElement* tiles[6][6];
    if (!e || !PipeTiles(e, tiles)) return true;
    TLevel l(c, e);
    TZPElement* overlay = l.ElementAt(Level.overlay);
    if (!overlay) return true;
    // Tiles off the quarter turns finish turning in steps of 10; their openings turn with them.
    for (auto& column : tiles) {
        for (TZPElement* tile : column) {
            double angle = 0;
            l.Get("ANGLE", tile).ToNumber(angle);
            // Rounding to whole degrees keeps a tiny error in the angle from making a resting tile
            // turn on.
            if (std::lround(angle) % 90 == 0) continue;
            angle += 10;
            l.Set("ANGLE", TValue::Float(angle), tile);
            // The openings change when the quarter turn is complete: the last side moves to the
            // front, so 1100 becomes 0110, and text after the fourth character is kept. Until then
            // the trace uses the old openings.
            if (std::lround(angle) % 90 == 0) {
                const std::string o = Openings(tile);
                tile->SetTag(o.substr(3, 1) + o.substr(0, 3) + (tile->Tag().size() > 4 ? tile->Tag().substr(4) : ""));
            }
        }
    }
    TPipeBoard b;
    for (int i = -1; i <= 6; ++i)
        for (int j = -1; j <= 6; ++j) b.Sides(i, j) = "0000";
    for (int i = 0; i < 6; ++i)
        for (int j = 0; j < 6; ++j) b.Sides(i, j) = Openings(tiles[i][j]);
    // The entrance beside (0, 0) and the exit beside (5, 5) are open on every side, so a tile
    // facing them does not leak. Marking them visited stops Trace from walking on into the border.
    b.Sides(-1, 0) = b.Sides(6, 5) = "1111";
    b.Visited(-1, 0) = b.Visited(6, 5) = true;
    // Side 3 of the first tile faces the entrance. When it is closed nothing is traced: no tile
    // lights up and there is no leak.
    if (b.Sides(0, 0)[3] == '1') {
        b.Connected = true;
        b.Trace(0, 0);
    }
    TZPElement* overlayTiles[6][6];
    const bool whole = PipeTiles(overlay, overlayTiles);
    for (int i = 0; i < 6 && whole; ++i) {
        for (int j = 0; j < 6; ++j) {
            TZPElement* shown = overlayTiles[i][j];
            l.Set("ANGLE", l.Get("ANGLE", tiles[i][j]), shown);
            l.Set("ANIM", TValue::Integer(l.Int("ANIM", tiles[i][j]) + 6), shown);
            // Tiles the flow has reached are shown at full alpha, and the rest are hidden.
            l.Set("HXTRANS", TValue::Integer(b.Visited(i, j) ? 255 : 0), shown);
        }
    }
    TZPElement* end = l.ElementAt(".END");
    if (!end) return true;
    // Side 1 of the last tile faces the exit; it must be open and the flow must have come that
    // far.
    const bool atExit = b.Sides(5, 5)[1] == '1' && b.Visited(5, 5);
    l.Set("HXTRANS", TValue::Integer(atExit ? 255 : 0), end);
    // Reaching the exit is not enough: Connected also asks that no open side leaks on the way.
    if (b.Connected && atExit) {
        if (Level.wenlow) {
            l.Set(".CNN", TValue::Integer(0));
            l.Set("ZPDB.GI.CNT.TEXT", l.Get(".CNN"));
        } else {
            l.Set("ZPDB.LOGINTERFACE.WIN", TValue::Integer(1));
        }
    }
    TZPElement* marker = l.ElementAt(".PROT");
    if (!marker) return true;
    if (b.Leak) {
        l.Set("VIS", TValue::Integer(1), marker);
        // With kMystrelPipes a leak at (2, 1) gives X = 2 * 75 + 141 = 291 and Y = 506 - 75 = 431;
        // a larger j lies higher on the screen.
        l.Set("X", TValue::Integer(b.LeakI * 75 + Level.leakLeft), marker);
        l.Set("Y", TValue::Integer(Level.leakBottom - b.LeakJ * 75), marker);
        l.Set("ANGLE", TValue::Integer(b.LeakAngle), marker);
    } else {
        l.Set("VIS", TValue::Integer(0), marker);
    }
    return true;
}

constexpr TPipeLevel kMystrelPipes{".LL", 141, 506, false};
constexpr TPipeLevel kWenlowPipes{".LLL", 219, 618, true};

// --- Moving elements.

// hxTrans is a byte: steps wrap around.
TValue ByteStep(int32_t value, int32_t step) {
    // 250 + 10 gives 4 and 10 - 15 gives 251, so callers use steps that land on their limits or
    // stop before them.
    return TValue::Integer(int32_t(uint8_t(value + step)));
}

bool W2L4P(TBuiltinCall& c) {
    TZPElement* e = FirstElement(c, "TZPImage");
    if (!e) return true;
    TLevel l(c, e);
    const int32_t shown = l.Int("HXTRANS");
    if (l.Int("MOUSEIN") != 0) {
        // Played before HXTRANS goes to 255, so the sound comes on entry from fully hidden and not
        // at each call while the mouse stays.
        if (shown == 0) c.Host().PlaySound("Lev18.Ok");
        l.Set("HXTRANS", TValue::Integer(255));
    } else if (shown > 0) {
        // Steps of 15 take 255 to exactly 0 in 17 calls, without wrapping.
        l.Set("HXTRANS", ByteStep(shown, -15));
    }
    return true;
}

// minDistance2 is a squared distance, which saves a square root: 2500 stands for 50 pixels and 784
// for 28.
struct TDragRules {
    int32_t minDistance2;
    bool ellipse;  // the field: an ellipse (else a circle 50 pixels inside the parent's width)
};

template <const TDragRules& Rules>
bool DragWithCollision(TBuiltinCall& c) {
    TZPElement* e = FirstElement(c, "TZPImage");
    if (!e || !e->ParentElement()) return true;
    TLevel l(c, e);
    if (l.Int("MOUSEINDOWN") == 0) return true;
    TZPElement* p = e->ParentElement();
    const double w = p->GetSizeX(), h = p->GetSizeY();
    const double x = e->X(), y = e->Y();
    // The way from the element to the mouse, in the parent's coordinates.
    const double mx = l.Int("MSX") - p->GetAbsX() - x, my = l.Int("MSY") - p->GetAbsY() - y;
    // Tries the full way to the mouse, then a half, a third and so on, and takes the first place
    // that is allowed: with 120 pixels to go it tries 120, 60, 40. If all hundred are refused, the
    // element stays where it is.
    for (int i = 1; i <= 100; ++i) {
        const double cx = x + mx / i, cy = y + my / i;
        bool refused = false;
        for (int k = 0; k < p->ChildCount() && !refused; ++k) {
            const TZPElement* other = p->Child(k);
            // The element is told from its siblings by id, so siblings must have ids of their own
            // to block one another.
            if (other->IdText() == e->IdText()) continue;
            const double dx = cx - other->X(), dy = cy - other->Y();
            refused = dx * dx + dy * dy < Rules.minDistance2;
        }
        if (refused) continue;
        bool inside = false;
        if (Rules.ellipse) {
            // Distances are taken as parts of the half width and half height, so a value of 1
            // would be the edge of the ellipse. The limit of 0.8 is on the square, which is about
            // 0.89 of the way out.
            const double ex = (cx - w / 2) / (w / 2), ey = (cy - h / 2) / (h / 2);
            inside = ex * ex + ey * ey < 0.8;
        } else {
            // A parent 400 wide gives a radius of 150.
            const double dx = cx - w / 2, dy = cy - h / 2, r = w / 2 - 50;
            inside = dx * dx + dy * dy < r * r;
        }
        if (!inside) continue;
        e->SetRX(cx);
        e->SetRY(cy);
        return true;
    }
    return true;
}

constexpr TDragRules kDrag50{2500, false};
constexpr TDragRules kDrag28{784, true};

struct TFallRules {
    int32_t spacing;
    const char* colours;
    bool highlights;  // the blocks' child 1 fades with "*" and takes the colour + 6 when recycled
    int32_t fadeFrom;  // fading in from this Y on (with child 0 hidden, when highlights)
    int32_t fallBelow, specialAnim, specialLine, step;
};

// With highlights everything above specialAnim is special, so from 12 on for a value of 11;
// otherwise just the one value is.
bool Special(const TFallRules& r, int32_t anim) {
    return r.highlights ? anim > r.specialAnim : anim == r.specialAnim;
}

// Moves a column of blocks by one step: empty blocks go back to the top, others fade in and fall
// until they rest on the block below or reach their limit.
template <const TFallRules& Rules>
bool FallingBlocks(TBuiltinCall& c) {
    TZPElement* e = FirstElement(c, "TZPImage");
    if (!e) return true;
    TLevel l(c, e);
    if (Rules.highlights) {
        for (int i = 0; i < e->ChildCount(); ++i) {
            TZPElement* block = e->Child(i);
            if (block->ChildCount() < 2) continue;
            TZPElement* light = block->Child(1);
            const int32_t shown = l.Int("HXTRANS", light);
            if (light->Tag() == "*") {
                // Stops at 250, since one more step would wrap round to 44. The way down meets 0
                // exactly.
                if (shown < 250) l.Set("HXTRANS", ByteStep(shown, 50), light);
            } else if (shown > 0) {
                l.Set("HXTRANS", ByteStep(shown, -50), light);
            }
        }
    }
    // MOVING is cleared first and set again when something has changed, so a board at rest does no
    // work until it is set elsewhere.
    if (l.Int("MOVING") == 0) return true;
    l.Set("MOVING", TValue::Integer(0));
    bool moved = false;
    TRandom& random = c.Host().Random();
    for (int i = e->ChildCount() - 1; i >= 0; --i) {
        TZPElement* block = e->Child(i);
        const int32_t shown = l.Int("HXTRANS", block);
        if (shown == 0) {
            // Empty: recycled above the topmost block.
            int32_t top = 1000;
            for (int k = 0; k < e->ChildCount(); ++k) top = std::min(top, e->Child(k)->Y());
            // With the topmost block at -20 and a spacing of 50 the recycled one goes to -70.
            block->SetY(top - Rules.spacing);
            BringToFront(block);
            // Starts at 5 and not 0, because 0 means empty and would recycle the block again. Ten
            // steps of 25 then end exactly at 255.
            l.Set("HXTRANS", TValue::Integer(5), block);
            const int32_t anim = random.Next(l.Int(Rules.colours));
            l.Set("ANIM", TValue::Integer(anim), block);
            if (Rules.highlights && block->ChildCount() > 1) l.Set("ANIM", TValue::Integer(anim + 6), block->Child(1));
            moved = true;
            continue;
        }
        // With highlights a block fades in when its child 0 is hidden and it has reached Y 0;
        // otherwise its Y alone decides.
        const bool fade = Rules.highlights ? block->ChildCount() > 0 && !block->Child(0)->Vis() && block->Y() >= 0
                                           : block->Y() >= Rules.fadeFrom;
        if (shown < 255 && fade) {
            l.Set("HXTRANS", ByteStep(shown, 25), block);
            moved = true;
        }
        const int32_t anim = l.Int("ANIM", block);
        // Special blocks may fall further than the rest: with kMystrelBlocks others stop at 400
        // and special ones at 450.
        if (block->Y() < Rules.fallBelow || (Special(Rules, anim) && block->Y() < Rules.specialLine)) {
            // The child before this one is taken as the block underneath, so the order of the
            // children has to match the order of the stack.
            TZPElement* before = i > 0 ? e->Child(i - 1) : nullptr;
            const bool resting =
                before && before->Y() == block->Y() + Rules.spacing && l.Int("HXTRANS", before) > 0;
            if (!resting) {
                // The step divides the spacing, 10 into 50 and 14 into 70, so falling blocks can
                // meet the exact distance asked for above.
                block->SetY(block->Y() + Rules.step);
                moved = true;
            }
            if (Special(Rules, anim) && block->Y() >= Rules.specialLine) {
                // A special block at its line shows the .B element that belongs to this column's
                // Tag and is then emptied, which makes the next call recycle it.
                l.Set(".B" + e->Tag() + ".VIS", TValue::Integer(1));
                l.Set("HXTRANS", TValue::Integer(0), block);
            }
        }
    }
    if (moved) {
        l.Set("MOVING", TValue::Integer(1));
        l.Set(".MOVING", TValue::Integer(1));
    }
    return true;
}

constexpr TFallRules kMystrelBlocks{50, ".COLS", true, 0, 400, 11, 450, 10};
constexpr TFallRules kWenlowBlocks{70, "..COLS", false, -630, 0, 4, 70, 14};

// Rows that scroll left and right in turn, their cells wrapping round.
bool MystrelLev6InLog(TBuiltinCall& c) {
    TZPElement* e = FirstElement(c, "TZPImage");
    if (!e) return true;
    TLevel l(c, e);
    int32_t bottom = 0, sign = 1;
    for (int r = 0; r < e->ChildCount(); ++r) {
        TZPElement* row = e->Child(r);
        if (!row->Vis()) continue;
        // Turned before use, so the first visible row moves left and the next one right. Hidden
        // rows do not take a turn.
        sign = -sign;
        // A row below a gap rises 2 pixels a call and stops at the end of the row above.
        if (bottom < row->Y()) row->SetY(std::max(bottom, row->Y() - 2));
        bottom = row->Y() + 81;
        // Ends the call, so rows further down wait until there is room, and the test for a win is
        // skipped.
        if (bottom > 410) return true;
        row->SetX(row->X() + sign);
        const int direction = row->X() < -42 ? 1 : row->X() > 42 ? -1 : 0;
        if (direction == 0) continue;
        const int n = row->ChildCount();
        // All overlays are looked up before a cell is written, so a missing one leaves the row's
        // contents as they were.
        std::vector<TZPElement*> overlays(static_cast<size_t>(n));
        for (int k = 0; k < n; ++k)
            if (!(overlays[size_t(k)] = l.ElementAt("S", row->Child(k)))) return true;
        // Every cell takes the values of its neighbour on the side the row moves from.
        struct TCell {
            TValue anim, overlayAnim, overlayVis;
        };
        // The old values are copied first; writing while reading would hand one cell's value on
        // along the whole row.
        std::vector<TCell> was(static_cast<size_t>(n));
        for (int k = 0; k < n; ++k)
            was[size_t(k)] = {l.Get("ANIM", row->Child(k)), l.Get("ANIM", overlays[size_t(k)]),
                              l.Get("VIS", overlays[size_t(k)])};
        for (int k = 0; k < n; ++k) {
            // Adding n keeps the index from going negative: with 7 cells, cell 0 and direction -1
            // give 6.
            const TCell& from = was[static_cast<size_t>(((k + direction) % n + n) % n)];
            l.Set("ANIM", from.anim, row->Child(k));
            l.Set("ANIM", from.overlayAnim, overlays[size_t(k)]);
            l.Set("VIS", from.overlayVis, overlays[size_t(k)]);
        }
        // The jump back by 82 makes up for the contents having moved on by one cell: a row at -43
        // goes to 39, which is inside the limits, so it does not shift again at once.
        row->SetX(row->X() + 82 * direction);
    }
    // bottom is still 0 when no row is visible, which means the board is cleared.
    if (bottom == 0) l.Set("ZPDB.LOGINTERFACE.WIN", TValue::Integer(1));
    return true;
}

// A row cell fading in and sliding into place behind the one before it.
bool MystrelLev6InLogO(TBuiltinCall& c) {
    TZPElement* e = FirstElement(c, "TZPImage");
    if (!e || !e->ParentElement()) return true;
    TLevel l(c, e);
    const int32_t shown = l.Int("HXTRANS");
    if (shown < 255) {
        const int32_t now = uint8_t(shown + 25);
        l.Set("HXTRANS", TValue::Integer(now));
        TZPElement* overlay = l.ElementAt("S");
        if (!overlay) return true;
        // The overlay stays at a quarter of the cell's alpha: 200 gives 50.
        l.Set("HXTRANS", TValue::Integer(now / 4), overlay);
    }
    const int index = e->IndexInParent();
    // The first cell settles at 10 and the others 85 to the right of the one before. Cells slide
    // left by up to 17 a call and are not moved right.
    const int32_t target = index == 0 ? 10 : e->ParentElement()->Child(index - 1)->X() + 85;
    if (target < e->X()) e->SetX(std::max(target, e->X() - 17));
    return true;
}

// --- Towers of disks.

struct TTowerRules {
    int32_t top;         // the height a lifted disk hovers at
    int32_t sinkTo;      // the disk checks the column once it has sunk this far
    int32_t doneFrom;    // the puzzle is solved when every disk lies at this x or right of it
    bool narrowOnWide;   // a disk may only land on wider ones (else only on narrower ones, at a fixed height)
};

// Moves the lifted disk OBJ by one step. V is its hovering: 1 rises, 2 drifts down, 3 drifts up. T
// is its drop: 1 asks for it, 2 sinks, 3 checks the column and 4 falls. Both are kept as variables
// of the element between calls.
template <const TTowerRules& Rules>
bool TowerOfDisks(TBuiltinCall& c) {
    TZPElement* e = FirstElement(c, "TZPImage");
    if (!e) return true;
    TLevel l(c, e);
    TZPElement* s = l.ElementAt("OBJ");
    if (!s) return true;
    int32_t v = l.Int("V");
    if (v == 1) {
        if (s->Y() <= Rules.top) v = 2;
        else s->SetY(s->Y() - 10);
    }
    // The disk hovers between top and 15 pixels below it, one pixel a call.
    if (v == 2) {
        if (s->Y() >= Rules.top + 15) v = 3;
        else s->SetY(s->Y() + 1);
    }
    if (v == 3) {
        if (s->Y() <= Rules.top) v = 2;
        else s->SetY(s->Y() - 1);
    }
    l.Set("V", TValue::Integer(v));
    const int32_t cx = l.Int("CX");
    if (s->X() != cx) {
        if (s->Y() <= 150) {
            // A tenth of the way that is left, doubled until it is at least 3: 20 pixels give 2
            // and so a step of 4. The distance is not 0 here, so the doubling ends.
            double d = (cx - s->X()) / 10.0;
            while (std::abs(d) < 3) d *= 2;
            s->SetX(s->X() + int32_t(std::nearbyint(d)));
            if (std::abs(cx - s->X()) < 4) s->SetX(cx);
        }
        // While the disk is not over its column the drop does not go on.
        return true;
    }
    TZPElement* disks = l.ElementAt("L.L");
    int32_t t = l.Int("T"), ty = l.Int("TY");
    // Hovering is switched off, or it would work against the sinking.
    if (t == 1) {
        t = 2;
        v = 0;
    }
    if (t == 2) {
        if (s->Y() >= Rules.sinkTo) t = 3;
        else s->SetY(s->Y() + 5);
    }
    // Stands before the check for 3, so a disk that may land starts to fall at the next call.
    if (t == 4) {
        s->SetY(s->Y() + 10);
        if (s->Y() >= ty) {
            if (Rules.narrowOnWide) c.Host().PlaySound("Lev7.LogStop");
            // Steps of 10 can go past the landing height, so the disk is put exactly on it.
            s->SetY(ty);
            t = 0;
            // Letting go of the disk makes later calls return at the top until another one is set.
            l.Set("OBJ", TValue::Integer(0));
            l.Set("T", TValue::Integer(0));
            bool solved = disks != nullptr;
            for (int k = 0; disks && k < disks->ChildCount(); ++k) solved = solved && disks->Child(k)->X() >= Rules.doneFrom;
            if (!solved) return true;
            l.Set("ZPDB.LOGINTERFACE.WIN", TValue::Integer(1));
            if (Rules.narrowOnWide) {
                l.Set("LL.VIS", TValue::Integer(1));
                l.Set("ZPDB.LEVEL7.HANOYLOG.VIS", TValue::Integer(0));
            }
        }
    }
    if (t == 3) {
        // The disk may land when it is the narrowest (or the widest) of the column's disks, itself included.
        TZPElement* base = l.ElementAt("S1");
        // The landing height starts at the foot of the column, and the disks standing there raise
        // it in the loop below. The other rules use a fixed 227.
        ty = Rules.narrowOnWide ? (base ? base->GetSizeY() + base->Y() - 20 : -20) : 227;
        int32_t w = s->GetSizeX();
        TZPElement* best = nullptr;
        for (int k = 0; disks && k < disks->ChildCount(); ++k) {
            TZPElement* h = disks->Child(k);
            if (h->X() != cx) continue;
            if (Rules.narrowOnWide) {
                // The lifted disk is at cx too and counts itself. From 400, a disk 128 high gives
                // 400 - 2 - 100.3, rounded to 298.
                ty = int32_t(std::nearbyint(ty - 2 - h->GetSizeY() / 1.276));
                if (w >= h->GetSizeX()) best = h, w = h->GetSizeX();
            } else if (h->GetSizeX() >= w) {
                best = h;
                w = h->GetSizeX();
            }
        }
        // w has moved to the narrowest or widest disk of the column. If it is still the lifted
        // disk's own width, no disk there forbids the landing; equal widths are allowed.
        if (best && s->GetSizeX() == w) {
            t = 4;
        } else {
            t = 0;
            // Refused: the disk rises again and goes back to hovering.
            v = 1;
        }
    }
    l.Set("V", TValue::Integer(v));
    l.Set("T", TValue::Integer(t));
    l.Set("TY", TValue::Integer(ty));
    return true;
}

constexpr TTowerRules kSmallOnLarge{100, 150, 500, true};
constexpr TTowerRules kLargeOnSmall{0, 25, 450, false};

// --- Pairs games.

template <bool Flipping>
bool PairsOfCards(TBuiltinCall& c) {
    // OB1 and OB2 hold the two picked cards. The boards .IL, .II, .O and .OL are matched to the
    // cards by child index, so their children must be in the same order.
    TZPElement* e = FirstElement(c, "TZPImage");
    if (!e) return true;
    TLevel l(c, e);
    TZPElement* found = l.ElementAt(".IL");
    TZPElement* faces = l.ElementAt(".II");
    TZPElement* backs = l.ElementAt(".O");
    TZPElement* found2 = l.ElementAt(".OL");
    if (!found || !faces || (!Flipping && (!backs || !found2))) return true;
    // Gives nullptr for a missing board or an index outside it, so shorter boards are passed over.
    auto at = [](TZPElement* board, int i) { return board && i >= 0 && i < board->ChildCount() ? board->Child(i) : nullptr; };
    TZPElement* first = l.ElementAt("OB1");
    TZPElement* second = l.ElementAt("OB2");
    for (int i = 0; i < e->ChildCount(); ++i) {
        TZPElement* card = e->Child(i);
        TZPElement* marker = at(found, i);
        // A visible marker means the card's pair has been found, and the card is left as it is.
        if (!marker || marker->Vis()) continue;
        const int32_t shown = l.Int("HXTRANS", card);
        double scale = 0;
        l.Get("SCALEX", card).ToNumber(scale);
        auto turn = [&] {
            if (Flipping) {
                // From 1, five steps of 0.4 lead to about -1. The limit of -0.99 leaves room for
                // rounding.
                if (scale > -0.99) l.Set("SCALEX", TValue::Float(scale -= 0.4), card);
            } else if (l.Int("HXTRANS", card) > 0) {
                l.Set("HXTRANS", ByteStep(l.Int("HXTRANS", card), -15), card);
            }
        };
        if (card == first) {
            turn();
        } else if (card == second) {
            turn();
            // Only the second card is waited for before the two are compared.
            const bool turned = Flipping ? scale <= -0.99 : l.Int("HXTRANS", card) == 0;
            if (turned) {
                TZPElement* a = first ? at(faces, first->IndexInParent()) : nullptr;
                TZPElement* b = at(faces, card->IndexInParent());
                // The cards match when the faces at their two places show the same picture name.
                if (a && b && l.Get("IMIMAGE", a).AsText() == l.Get("IMIMAGE", b).AsText()) {
                    // .CNN goes down by two for each pair found.
                    const int32_t left = l.Int(".CNN") - 2;
                    l.Set(".CNN", TValue::Integer(left));
                    l.Set("ZPDB.GI.CNT.TEXT", TValue::Integer(left));
                    if (TSoundPlayer* sounds = l.Player().Sounds()) sounds->PlaySound("Ok", l.Player().VolSnd);
                    for (TZPElement* pairCard : {first, card}) {
                        const int k = pairCard->IndexInParent();
                        if (TZPElement* m = at(found, k)) m->SetVis(true);
                        if (TZPElement* m = at(found2, k); m && !Flipping) m->SetVis(true);
                    }
                }
                // Cleared whether or not the pictures match. Without a match the cards then take
                // the branches below and turn back by themselves.
                l.Set("OB1", TValue::Integer(0));
                l.Set("OB2", TValue::Integer(0));
            }
        } else if (Flipping) {
            // From -1 the first steps are 0.001, so a refused card shows its face for about ten
            // calls before it flips back quickly and is held at 1.
            scale = scale < -0.99 ? scale + 0.001 : scale >= 1 ? 1 : scale + 0.4;
            l.Set("SCALEX", TValue::Float(scale), card);
        } else if (shown != 255) {
            l.Set("HXTRANS", ByteStep(shown, 15), card);
        }
        if (Flipping) {
            l.Get("SCALEX", card).ToNumber(scale);
            if (TZPElement* face = at(faces, i)) {
                // The face has the opposite scale, so at most one of card and face is visible, and
                // the two look like one card turning over.
                l.Set("SCALEX", TValue::Float(-scale), face);
                face->SetVis(-scale > 0);
            }
            card->SetVis(scale > 0);
        } else {
            // Card and faces fade against each other: with the card at 195 the others are at 60.
            const TValue rest = TValue::Integer(255 - l.Int("HXTRANS", card));
            if (TZPElement* face = at(faces, i)) l.Set("HXTRANS", rest, face);
            if (TZPElement* back = at(backs, i)) l.Set("HXTRANS", rest, back);
        }
    }
    return true;
}

// Each leaves the result empty and reports success, whatever happened.
template <TBuiltin F>
bool LevelFunction(TPasCalc& calc, TVarList& args, TVar& result) {
    TBuiltinCall call(calc, args, result);
    F(call);
    result.Value = TValue();
    return true;
}

}  // namespace

// Tells whether two segments cross. Segments with a common end point do not, but an end that rests
// on the inside of the other segment does.
bool SegmentsCross(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t x3, int32_t y3, int32_t x4, int32_t y4) {
    auto same = [](int32_t ax, int32_t ay, int32_t bx, int32_t by) { return ax == bx && ay == by; };
    if (same(x1, y1, x3, y3) || same(x1, y1, x4, y4) || same(x2, y2, x3, y3) || same(x2, y2, x4, y4)) return false;
    // Segments whose bounding boxes lie apart cannot meet, which settles many pairs without a
    // multiplication.
    if (std::max(x1, x2) < std::min(x3, x4) || std::max(x3, x4) < std::min(x1, x2) ||
        std::max(y1, y2) < std::min(y3, y4) || std::max(y3, y4) < std::min(y1, y2))
        return false;
    // 32-bit integer arithmetic, wrapping as the board's own did.
    auto mul = [](int32_t a, int32_t b) { return int32_t(uint32_t(a) * uint32_t(b)); };
    auto sub = [](int32_t a, int32_t b) { return int32_t(uint32_t(a) - uint32_t(b)); };
    // Zero means the segments are parallel, and those are reported as not crossing, even on one
    // line.
    const int32_t d = sub(mul(sub(y4, y3), sub(x2, x1)), mul(sub(x4, x3), sub(y2, y1)));
    if (d == 0) return false;
    // a / d and b / d are the places of the meeting point along the second and the first segment.
    // Comparing with d avoids the division; for a negative d the comparisons turn round. For (0,
    // 0) to (10, 10) and (0, 10) to (10, 0), d is -200 and a and b are -100: halfway along both.
    const int32_t a = sub(mul(sub(x2, x1), sub(y1, y3)), mul(sub(y2, y1), sub(x1, x3)));
    const int32_t b = sub(mul(sub(x4, x3), sub(y1, y3)), mul(sub(y4, y3), sub(x1, x3)));
    if (d > 0) return a >= 0 && a <= d && b >= 0 && b <= d;
    return a <= 0 && a >= d && b <= 0 && b >= d;
}

// Functions that differ in their constants alone share a template. The rules are passed as
// references in the template arguments, so they have to be constants at namespace scope, and each
// set makes its own function.
void RegisterLevelFunctions(TPasCalc& calc) {
    calc.RegisterFunction("MystrelLev6_1", LevelFunction<FallingBlocks<kMystrelBlocks>>);
    calc.RegisterFunction("MystrelLev6_2", LevelFunction<MystrelLev6_2>);
    calc.RegisterFunction("MystrelLev6_3", LevelFunction<DragWithCollision<kDrag50>>);
    calc.RegisterFunction("MystrelLev6Log_Rend", LevelFunction<CrossingRender<10, 25>>);
    calc.RegisterFunction("MystrelLev6Log_Upd", LevelFunction<CrossingUpdate<10>>);
    calc.RegisterFunction("MystrelLev4In_3", LevelFunction<DragWithCollision<kDrag28>>);
    calc.RegisterFunction("MystrelLev4InLog_Rend", LevelFunction<CrossingRender<9, 13>>);
    calc.RegisterFunction("MystrelLev4InLog_Upd", LevelFunction<CrossingUpdate<9>>);
    calc.RegisterFunction("MystrelLev7Log", LevelFunction<TowerOfDisks<kSmallOnLarge>>);
    calc.RegisterFunction("MystrelLev15Log", LevelFunction<TowerOfDisks<kLargeOnSmall>>);
    calc.RegisterFunction("MystrelLev12Log", LevelFunction<PipeBoard<kMystrelPipes>>);
    calc.RegisterFunction("MystrelGIProg", LevelFunction<MystrelGIProg>);
    calc.RegisterFunction("MystrelLevProg", LevelFunction<MystrelLevProg>);
    calc.RegisterFunction("MystrelMapProg", LevelFunction<MystrelMapProg>);
    calc.RegisterFunction("MystrelLev6InLog", LevelFunction<MystrelLev6InLog>);
    calc.RegisterFunction("MystrelLev6InLogO", LevelFunction<MystrelLev6InLogO>);
    calc.RegisterFunction("StarsToUp", LevelFunction<StarsToUp>);
    calc.RegisterFunction("StarsTopToUp", LevelFunction<StarsTopToUp>);
    calc.RegisterFunction("StarsAll", LevelFunction<StarsAll>);
    calc.RegisterFunction("StarsAll2", LevelFunction<StarsAll2>);
    calc.RegisterFunction("StarsAll3", LevelFunction<StarsAll3>);
    calc.RegisterFunction("WenlowShar_1", LevelFunction<FallingBlocks<kWenlowBlocks>>);
    calc.RegisterFunction("WenlowGIListUpdate", LevelFunction<WenlowGIListUpdate>);
    calc.RegisterFunction("Wenlow2Lev12Log", LevelFunction<PipeBoard<kWenlowPipes>>);
    calc.RegisterFunction("Wenlow2Lev20Log", LevelFunction<PairsOfCards<false>>);
    calc.RegisterFunction("Wenlow2Lev23Log", LevelFunction<PairsOfCards<true>>);
    calc.RegisterFunction("W2L4P", LevelFunction<W2L4P>);
}

}  // namespace zp
