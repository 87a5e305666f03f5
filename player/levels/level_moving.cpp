// SPDX-License-Identifier: MIT
// Level functions of puzzles with moving elements: falling blocks, dragging with collision, towers of disks,
// scrolling rows, pairs games and a highlight under the mouse. Each call moves one step.
#include "player/levels/level_call.h"

#include "player/media/sound_player.h"
#include "player/script/random.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace zp::level {

namespace {


// While the mouse is inside, HXTRANS is held at 255; afterwards it is stepped by -15 a call. The
// sound depends on HXTRANS being 0, so it plays once on entry, and coming back in the middle of a
// fade is silent. 255 is 17 times 15, so a full fade ends exactly on 0.
bool Highlight(TBuiltinCall& c) {
    TZPElement* e = FirstElement(c, "TZPImage");
    if (!e) return true;
    TLevel l(c, e);
    const int32_t shown = l.Int("HXTRANS");
    if (l.Int("MOUSEIN") != 0) {
        if (shown == 0) c.Host().Media().PlaySound("Lev18.Ok");
        l.Set("HXTRANS", TValue::Integer(255));
    } else if (shown > 0) {
        l.Set("HXTRANS", ByteStep(shown, -15));
    }
    return true;
}

struct TDragRules {
    // Square of the smallest distance allowed between the positions of two siblings, kept squared
    // so that the test needs no root.
    int32_t minDistance2;
    bool ellipse;  // the field: an ellipse (else a circle 50 pixels inside the parent's width)
};

// Moves the element as far towards the mouse as the rules allow. The rules come in as a template
// argument, so each puzzle has its own instance and passes no settings at run time.
template <const TDragRules& Rules>
bool DragWithCollision(TBuiltinCall& c) {
    TZPElement* e = FirstElement(c, "TZPImage");
    if (!e || !e->ParentElement()) return true;
    TLevel l(c, e);
    if (l.Int("MOUSEINDOWN") == 0) return true;
    TZPElement* p = e->ParentElement();
    const double w = p->GetSizeX(), h = p->GetSizeY();
    const double x = e->X(), y = e->Y();
    // Way still to go from the element to the mouse, measured in the parent's coordinates like X
    // and Y.
    const double mx = l.Int("MSX") - p->GetAbsX() - x, my = l.Int("MSY") - p->GetAbsY() - y;
    // Tries the whole way first, then a half, a third and so on to a hundredth, and takes the
    // first point that passes both tests. With the mouse 60 pixels off, the tries are 60, 30, 20,
    // 15 pixels. If all hundred fail, the element stays where it is. Only the point itself is
    // tested, not the way to it.
    for (int i = 1; i <= 100; ++i) {
        const double cx = x + mx / i, cy = y + my / i;
        bool refused = false;
        for (int k = 0; k < p->ChildCount() && !refused; ++k) {
            const TZPElement* other = p->Child(k);
            // The element is one of its parent's children and would otherwise collide with itself.
            // It is recognised by its id text, so siblings with the same id are passed over too.
            if (other->IdText() == e->IdText()) continue;
            const double dx = cx - other->X(), dy = cy - other->Y();
            refused = dx * dx + dy * dy < Rules.minDistance2;
        }
        if (refused) continue;
        bool inside = false;
        if (Rules.ellipse) {
            // Both offsets are scaled by the half axes, so 1 would be the ellipse that touches the
            // parent's sides. The limit 0.8 on the squares stops at about 0.89 of each half axis.
            const double ex = (cx - w / 2) / (w / 2), ey = (cy - h / 2) / (h / 2);
            inside = ex * ex + ey * ey < 0.8;
        } else {
            // The radius comes from the width alone; the height only places the centre. A parent
            // 400 wide gives radius 150.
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

// 2500 is 50 squared and 784 is 28 squared: the least distances in pixels for the circular and the
// elliptic field.
constexpr TDragRules kDrag50{2500, false};
constexpr TDragRules kDrag28{784, true};

// Settings of one falling blocks puzzle. The spacing has to be a multiple of the step, because a
// block rests only when it is exactly one spacing above the next; 50 with 10 and 70 with 14 both
// take five steps.
struct TFallRules {
    int32_t spacing;
    // Key under which the number given to the random generator is read, not the colours
    // themselves.
    const char* colours;
    bool highlights;  // the blocks' child 1 fades with "*" and takes the colour + 6 when recycled
    int32_t fadeFrom;  // fading in from this Y on (with child 0 hidden, when highlights)
    // Ordinary blocks fall while their Y is less than fallBelow. Special ones go on to
    // specialLine, where they are emptied. The step is the fall in pixels per call.
    int32_t fallBelow, specialAnim, specialLine, step;
};

// With highlights every ANIM above the limit is special, otherwise only the one equal to it: 12
// and up for the first set of rules, exactly 4 for the second.
bool Special(const TFallRules& r, int32_t anim) {
    return r.highlights ? anim > r.specialAnim : anim == r.specialAnim;
}

// One step of the board: lights fade, empty blocks are recycled, new ones fade in, and unsupported
// ones fall. HXTRANS 0 marks a block as empty, and MOVING says whether another step is due.
template <const TFallRules& Rules>
bool FallingBlocks(TBuiltinCall& c) {
    TZPElement* e = FirstElement(c, "TZPImage");
    if (!e) return true;
    TLevel l(c, e);
    // This comes before the MOVING test, so the lights go on fading while the blocks stand still.
    if (Rules.highlights) {
        for (int i = 0; i < e->ChildCount(); ++i) {
            TZPElement* block = e->Child(i);
            if (block->ChildCount() < 2) continue;
            TZPElement* light = block->Child(1);
            const int32_t shown = l.Int("HXTRANS", light);
            if (light->Tag() == "*") {
                // Five steps of 50 lead from 0 to 250, where the limit stops the fade before it
                // could pass 255.
                if (shown < 250) l.Set("HXTRANS", ByteStep(shown, 50), light);
            } else if (shown > 0) {
                l.Set("HXTRANS", ByteStep(shown, -50), light);
            }
        }
    }
    if (l.Int("MOVING") == 0) return true;
    // Cleared before the pass and set again at the end if a block was recycled, faded or fell. A
    // settled board thus costs one last pass and then rests until MOVING is set elsewhere.
    l.Set("MOVING", TValue::Integer(0));
    bool moved = false;
    TRandom& random = c.Host().Random();
    // Runs from the last child down, so moving the current block towards the end of the list does
    // not shift the ones still to come. Upper blocks are also handled before the ones under them,
    // and so start to fall one call later than their support.
    for (int i = e->ChildCount() - 1; i >= 0; --i) {
        TZPElement* block = e->Child(i);
        const int32_t shown = l.Int("HXTRANS", block);
        if (shown == 0) {
            // Empty: recycled above the topmost block.
            int32_t top = 1000;
            // The block's own Y counts too, as do blocks recycled earlier in the pass. With the
            // top at -100 and a spacing of 50, two empty blocks go to -150 and -200 and do not
            // overlap.
            for (int k = 0; k < e->ChildCount(); ++k) top = std::min(top, e->Child(k)->Y());
            block->SetY(top - Rules.spacing);
            BringToFront(block);
            // Starts at 5 because 0 would mark the block as empty again on the next call. Ten
            // steps of 25 then end exactly at 255.
            l.Set("HXTRANS", TValue::Integer(5), block);
            const int32_t anim = random.Next(l.Int(Rules.colours));
            l.Set("ANIM", TValue::Integer(anim), block);
            if (Rules.highlights && block->ChildCount() > 1) l.Set("ANIM", TValue::Integer(anim + 6), block->Child(1));
            moved = true;
            continue;
        }
        const bool fade = Rules.highlights ? block->ChildCount() > 0 && !block->Child(0)->Vis() && block->Y() >= 0
                                           : block->Y() >= Rules.fadeFrom;
        if (shown < 255 && fade) {
            l.Set("HXTRANS", ByteStep(shown, 25), block);
            moved = true;
        }
        const int32_t anim = l.Int("ANIM", block);
        if (block->Y() < Rules.fallBelow || (Special(Rules, anim) && block->Y() < Rules.specialLine)) {
            // Child order stands for height here: the child before this one is taken as the block
            // below it, which is why the order must follow when a block is recycled to the top.
            TZPElement* before = i > 0 ? e->Child(i - 1) : nullptr;
            // An emptied block gives no support, even before it has been taken away.
            const bool resting =
                before && before->Y() == block->Y() + Rules.spacing && l.Int("HXTRANS", before) > 0;
            if (!resting) {
                block->SetY(block->Y() + Rules.step);
                moved = true;
            }
            // The line lies beyond fallBelow, so a block found here has just moved onto it and
            // MOVING will be set. With HXTRANS 0 it is recycled on the next call. The element
            // shown for it is named by the board's Tag: Tag 3 gives ".B3.VIS".
            if (Special(Rules, anim) && block->Y() >= Rules.specialLine) {
                l.Set(".B" + e->Tag() + ".VIS", TValue::Integer(1));
                l.Set("HXTRANS", TValue::Integer(0), block);
            }
        }
    }
    if (moved) {
        l.Set("MOVING", TValue::Integer(1));
        // This second flag is only raised here; clearing it is left to other code.
        l.Set(".MOVING", TValue::Integer(1));
    }
    return true;
}

// In the first set, ordinary blocks stop at 400 and special ones fall on to 450; in the second the
// two limits are 0 and 70.
constexpr TFallRules kMystrelBlocks{50, ".COLS", true, 0, 400, 11, 450, 10};
constexpr TFallRules kWenlowBlocks{70, "..COLS", false, -630, 0, 4, 70, 14};

// Rows that scroll left and right in turn, their cells wrapping round.
bool ScrollingRows(TBuiltinCall& c) {
    TZPElement* e = FirstElement(c, "TZPImage");
    if (!e) return true;
    TLevel l(c, e);
    // The sign flips at each visible row, so the first one moves left, the next right. Hiding a
    // row therefore turns round the rows below it.
    int32_t bottom = 0, sign = 1;
    for (int r = 0; r < e->ChildCount(); ++r) {
        TZPElement* row = e->Child(r);
        if (!row->Vis()) continue;
        sign = -sign;
        // A row with a gap above it rises by 2 a call until it touches the bottom edge of the row
        // before. It never moves down.
        if (bottom < row->Y()) row->SetY(std::max(bottom, row->Y() - 2));
        bottom = row->Y() + 81;
        // A row that ends below 410 may still rise but does not scroll, and the rows after it are
        // left alone for this call. A row at Y 329 is the last that scrolls.
        if (bottom > 410) return true;
        row->SetX(row->X() + sign);
        // A row that has moved more than 42 pixels is put back by 82 while its cells pass their
        // contents on by one place. At X -43 each cell takes the contents of its right neighbour
        // and the row jumps to 39, so with cells 82 apart the picture stays the same.
        const int direction = row->X() < -42 ? 1 : row->X() > 42 ? -1 : 0;
        if (direction == 0) continue;
        const int n = row->ChildCount();
        // All overlays are looked up before anything is written, so a cell without one ends the
        // call with this row's contents unshifted.
        std::vector<TZPElement*> overlays(static_cast<size_t>(n));
        for (int k = 0; k < n; ++k)
            if (!(overlays[size_t(k)] = l.ElementAt("S", row->Child(k)))) return true;
        // Every cell takes the values of its neighbour on the side the row moves from.
        struct TCell {
            TValue anim, overlayAnim, overlayVis;
        };
        // The old contents are copied first; shifting in place would overwrite values that the
        // next cells still need.
        std::vector<TCell> was(static_cast<size_t>(n));
        for (int k = 0; k < n; ++k)
            was[size_t(k)] = {l.Get("ANIM", row->Child(k)), l.Get("ANIM", overlays[size_t(k)]),
                              l.Get("VIS", overlays[size_t(k)])};
        for (int k = 0; k < n; ++k) {
            // The second remainder makes a negative index positive: with 6 cells, cell 0 and
            // direction -1 give -1, then 5. An empty row never gets here, so there is no division
            // by 0.
            const TCell& from = was[static_cast<size_t>(((k + direction) % n + n) % n)];
            l.Set("ANIM", from.anim, row->Child(k));
            l.Set("ANIM", from.overlayAnim, overlays[size_t(k)]);
            l.Set("VIS", from.overlayVis, overlays[size_t(k)]);
        }
        row->SetX(row->X() + 82 * direction);
    }
    // Each visible row moves the bottom edge on, so 0 is taken to mean that no row is left and the
    // puzzle is won.
    if (bottom == 0) l.Set("ZPDB.LOGINTERFACE.WIN", TValue::Integer(1));
    return true;
}

// A row cell fading in and sliding into place behind the one before it.
bool CellSlidingIn(TBuiltinCall& c) {
    TZPElement* e = FirstElement(c, "TZPImage");
    if (!e || !e->ParentElement()) return true;
    TLevel l(c, e);
    const int32_t shown = l.Int("HXTRANS");
    if (shown < 255) {
        // The sum is kept to one byte. A cell that starts at 5 reaches 255 after ten steps, and
        // the fade ends there.
        const int32_t now = uint8_t(shown + 25);
        l.Set("HXTRANS", TValue::Integer(now));
        TZPElement* overlay = l.ElementAt("S");
        if (!overlay) return true;
        // The overlay stays at a quarter of the cell's value, so it ends at 63.
        l.Set("HXTRANS", TValue::Integer(now / 4), overlay);
    }
    const int index = e->IndexInParent();
    // The target follows the cell before as that one slides. With it at 10, this cell heads for
    // 95: from 120 it goes to 103, then stops at 95. Cells move left only, at most 17 pixels a
    // call.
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

// Two small state machines drive the held disk OBJ. V is its hovering: 1 rises to the top, 2
// drifts down, 3 drifts up, 0 is still. T is its landing: 1 asked for, 2 sinking to the check, 3
// checking, 4 dropping, 0 none. T is set to 1 elsewhere, and landing waits until the disk stands
// over the column at CX.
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
    // The states are tested in a row, not as alternatives, so a disk that reaches the lower end
    // turns and moves up in the same call. With top 100 it swings between 100 and 115.
    if (v == 2) {
        if (s->Y() >= Rules.top + 15) v = 3;
        else s->SetY(s->Y() + 1);
    }
    if (v == 3) {
        if (s->Y() <= Rules.top) v = 2;
        else s->SetY(s->Y() - 1);
    }
    // Stored already here because the sideways move below returns early and would lose the new
    // state.
    l.Set("V", TValue::Integer(v));
    const int32_t cx = l.Int("CX");
    if (s->X() != cx) {
        // A disk moves sideways only at Y 150 or higher up.
        if (s->Y() <= 150) {
            // A tenth of the way per call, doubled until it is at least 3 pixels: 100 pixels give
            // a step of 10, while 10 pixels give 1, 2, then 4. The doubling ends because X differs
            // from CX here, so the step is not 0.
            double d = (cx - s->X()) / 10.0;
            while (std::abs(d) < 3) d *= 2;
            s->SetX(s->X() + int32_t(std::nearbyint(d)));
            // Snaps the last few pixels, since landing and the column test both need X to equal CX
            // exactly.
            if (std::abs(cx - s->X()) < 4) s->SetX(cx);
        }
        return true;
    }
    TZPElement* disks = l.ElementAt("L.L");
    int32_t t = l.Int("T"), ty = l.Int("TY");
    // A landing request stops the hovering, which would otherwise go on changing Y during the
    // descent.
    if (t == 1) {
        t = 2;
        v = 0;
    }
    if (t == 2) {
        if (s->Y() >= Rules.sinkTo) t = 3;
        else s->SetY(s->Y() + 5);
    }
    // Stands before the check for state 3, so a disk that is allowed to land starts to drop on the
    // next call, towards the TY stored by then.
    if (t == 4) {
        s->SetY(s->Y() + 10);
        if (s->Y() >= ty) {
            if (Rules.narrowOnWide) c.Host().Media().PlaySound("Lev7.LogStop");
            s->SetY(ty);
            t = 0;
            // The disk is let go at once, before the test for a win, because an unsolved board
            // returns without reaching the writes at the end.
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
        // Landing height. On the base it is worked out downwards up the column, one disk at a
        // time, and the held disk counts because its X is CX as well. A base at Y 400 and 20 high
        // starts at 400; two disks 51 high give 358, then 316.
        ty = Rules.narrowOnWide ? (base ? base->GetSizeY() + base->Y() - 20 : -20) : 227;
        int32_t w = s->GetSizeX();
        TZPElement* best = nullptr;
        for (int k = 0; disks && k < disks->ChildCount(); ++k) {
            TZPElement* h = disks->Child(k);
            if (h->X() != cx) continue;
            if (Rules.narrowOnWide) {
                ty = int32_t(std::nearbyint(ty - 2 - h->GetSizeY() / 1.276));
                // Keeps the smallest width so far, and the other branch the largest. The held disk
                // may land if its own width is still the result: 60 over 80 and 100 passes, 100
                // over 80 does not.
                if (w >= h->GetSizeX()) best = h, w = h->GetSizeX();
            } else if (h->GetSizeX() >= w) {
                best = h;
                w = h->GetSizeX();
            }
        }
        if (best && s->GetSizeX() == w) {
            t = 4;
        } else {
            // Refused: the disk rises back to its hovering height and waits for a new request.
            t = 0;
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
    // The boards are tied together by index: card i belongs to face i, back i and marker i.
    // Flipping cards turn through SCALEX from 1 to about -1; the others fade through HXTRANS from
    // 255 to 0.
    TZPElement* e = FirstElement(c, "TZPImage");
    if (!e) return true;
    TLevel l(c, e);
    TZPElement* found = l.ElementAt(".IL");
    TZPElement* faces = l.ElementAt(".II");
    TZPElement* backs = l.ElementAt(".O");
    TZPElement* found2 = l.ElementAt(".OL");
    if (!found || !faces || (!Flipping && (!backs || !found2))) return true;
    auto at = [](TZPElement* board, int i) { return board && i >= 0 && i < board->ChildCount() ? board->Child(i) : nullptr; };
    TZPElement* first = l.ElementAt("OB1");
    TZPElement* second = l.ElementAt("OB2");
    for (int i = 0; i < e->ChildCount(); ++i) {
        TZPElement* card = e->Child(i);
        TZPElement* marker = at(found, i);
        // A visible marker means the pair was found, so the card is no longer moved.
        if (!marker || marker->Vis()) continue;
        const int32_t shown = l.Int("HXTRANS", card);
        double scale = 0;
        l.Get("SCALEX", card).ToNumber(scale);
        auto turn = [&] {
            if (Flipping) {
                // From 1, five steps of 0.4 give about -1, the face fully turned. The new value is
                // kept in scale as well, because the test for the second card reads it.
                if (scale > -0.99) l.Set("SCALEX", TValue::Float(scale -= 0.4), card);
            } else if (l.Int("HXTRANS", card) > 0) {
                l.Set("HXTRANS", ByteStep(l.Int("HXTRANS", card), -15), card);
            }
        };
        if (card == first) {
            turn();
        } else if (card == second) {
            turn();
            const bool turned = Flipping ? scale <= -0.99 : l.Int("HXTRANS", card) == 0;
            if (turned) {
                TZPElement* a = first ? at(faces, first->IndexInParent()) : nullptr;
                TZPElement* b = at(faces, card->IndexInParent());
                if (a && b && l.Get("IMIMAGE", a).AsText() == l.Get("IMIMAGE", b).AsText()) {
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
                // Both choices are dropped whether or not they match. Cards without a marker then
                // turn back through the last branches on later calls.
                l.Set("OB1", TValue::Integer(0));
                l.Set("OB2", TValue::Integer(0));
            }
        } else if (Flipping) {
            // From -1 the card first creeps by 0.001, which keeps its face in view for about ten
            // calls, then turns back by 0.4 a call. A value past 1 is set to 1 on the next call.
            scale = scale < -0.99 ? scale + 0.001 : scale >= 1 ? 1 : scale + 0.4;
            l.Set("SCALEX", TValue::Float(scale), card);
        } else if (shown != 255) {
            l.Set("HXTRANS", ByteStep(shown, 15), card);
        }
        if (Flipping) {
            l.Get("SCALEX", card).ToNumber(scale);
            if (TZPElement* face = at(faces, i)) {
                // The face is scaled opposite to the card, so just one of them shows, and neither
                // at scale 0.
                l.Set("SCALEX", TValue::Float(-scale), face);
                face->SetVis(-scale > 0);
            }
            card->SetVis(scale > 0);
        } else {
            // Face and back get what the card lacks to 255, so they fade in as it fades out.
            const TValue rest = TValue::Integer(255 - l.Int("HXTRANS", card));
            if (TZPElement* face = at(faces, i)) l.Set("HXTRANS", rest, face);
            if (TZPElement* back = at(backs, i)) l.Set("HXTRANS", rest, back);
        }
    }
    return true;
}

// Thirty cards on a 6 x 5 table gliding home; the chosen two glide to their show places and are judged.
bool TableOfCards(TBuiltinCall& c) {
    TZPElement* e = FirstElement(c, "TZPImage");
    if (!e || e->ChildCount() < 30) return true;
    TLevel l(c, e);
    TZPElement* first = l.ElementAt(".MS.OB1");
    TZPElement* second = l.ElementAt(".MS.OB2");
    double obc = 0, ox = 0, oy = 0;
    l.Get(".MS.OBC").ToNumber(obc);
    l.Get(".O.X").ToNumber(ox);
    l.Get(".O.Y").ToNumber(oy);
    auto face = [&](TZPElement* card) { return card && card->ChildCount() > 0 ? l.Get("IMIMAGE", card->Child(0)).AsText() : std::string(); };
    for (int i = 0; i < 30; ++i) {
        TZPElement* card = e->Child(i);
        // Cards are laid from the bottom right: card 0 is in column 5 and row 4, card 7 in column
        // 4 and row 3, which is 461 by 327 from the table's origin.
        double tx = ox + 0.0001 + (5 - i % 6) * 115.25, ty = (4 - i / 6) * 109 + oy;
        // The first card's offset is divided by OBC; with OBC 0 it has none.
        if (card == first && obc != 0) {
            tx += 25 / obc;
            ty += 92 / obc;
        }
        if (card == second) {
            tx += 25;
            ty += 92;
            // One axis within 0.01 is enough. A card from its home place halves the 25 pixels each
            // call and is about 0.006 off after 12 calls.
            if (std::abs(card->RX() - tx) < 0.01 || std::abs(card->RY() - ty) < 0.01) {
                if (first && first->ChildCount() > 2 && card->ChildCount() > 2 && face(first) == face(card)) {
                    for (TZPElement* pairCard : {first, card}) {
                        pairCard->Child(1)->SetVis(false);
                        pairCard->Child(2)->SetVis(true);
                    }
                    const int32_t left = l.Int(".CNN") - 2;
                    l.Set(".CNN", TValue::Integer(left));
                    l.Set("ZPDB.GI.CNT.TEXT", TValue::Integer(left));
                    c.Host().Media().PlaySound("Lev2.Ok");
                }
                l.Set(".MS.OB1", TValue::Integer(0));
                l.Set(".MS.OB2", TValue::Integer(0));
                l.Set(".MS.OBC", TValue::Integer(0));
            }
        }
        // A card that lies left of or above its target goes half the way on both axes, otherwise a
        // tenth. Chosen cards thus move out quickly and glide home slowly: 100 pixels start with
        // 50 or with 10.
        if (card->RX() < tx || card->RY() < ty) {
            card->SetRX(card->RX() + (tx - card->RX()) / 2);
            card->SetRY(card->RY() + (ty - card->RY()) / 2);
        } else if (card->RX() != tx || card->RY() != ty) {
            card->SetRX(card->RX() + (tx - card->RX()) / 10);
            card->SetRY(card->RY() + (ty - card->RY()) / 10);
        }
    }
    return true;
}

}  // namespace

// The functions from here on only pick a set of rules or pass the call on. Their result is true in
// every case, also when an element is missing and nothing was done.
bool MystrelLev6_1(TBuiltinCall& c) {
    return FallingBlocks<kMystrelBlocks>(c);
}
bool WenlowShar_1(TBuiltinCall& c) {
    return FallingBlocks<kWenlowBlocks>(c);
}
bool MystrelLev6_3(TBuiltinCall& c) {
    return DragWithCollision<kDrag50>(c);
}
bool MystrelLev4In_3(TBuiltinCall& c) {
    return DragWithCollision<kDrag28>(c);
}
bool MystrelLev7Log(TBuiltinCall& c) {
    return TowerOfDisks<kSmallOnLarge>(c);
}
bool MystrelLev15Log(TBuiltinCall& c) {
    return TowerOfDisks<kLargeOnSmall>(c);
}
bool MystrelLev6InLog(TBuiltinCall& c) {
    return ScrollingRows(c);
}
bool MystrelLev6InLogO(TBuiltinCall& c) {
    return CellSlidingIn(c);
}
bool WenlowLevel2LogPr(TBuiltinCall& c) {
    return TableOfCards(c);
}
bool Wenlow2Lev20Log(TBuiltinCall& c) {
    return PairsOfCards<false>(c);
}
bool Wenlow2Lev23Log(TBuiltinCall& c) {
    return PairsOfCards<true>(c);
}
bool W2L4P(TBuiltinCall& c) {
    return Highlight(c);
}

}  // namespace zp::level
