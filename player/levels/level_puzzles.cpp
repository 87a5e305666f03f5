// SPDX-License-Identifier: MIT
// Level functions of grid and path puzzles: groups of equal cells, lines that must not cross, pipe boards.
#include "player/levels/level_call.h"
#include "player/levels/level_functions.h"

#include "player/elements/image.h"
#include "player/script/char_case.h"
#include "player/script/star_table.h"
#include "shim/canvas/canvas.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

namespace zp {

namespace level {

namespace {

// --- Groups of equal cells.

// The nine columns "L1" to "L9" of the element's parent, nine cells each; false when the board is not whole.
bool GridCells(TZPElement* e, TZPElement* (&cells)[9][9]) {
    TZPElement* parent = e->ParentElement();
    if (!parent) return false;
    for (int c = 0; c < 9; ++c) {
        std::string id = "L";
        id += std::to_string(c + 1);
        TZPElement* column = nullptr;
        // Columns are found by id, not by place, and the first match wins. Cells are stored column
        // first.
        for (int i = 0; i < parent->ChildCount() && !column; ++i)
            if (UpperCase1251(parent->Child(i)->IdText()) == id) column = parent->Child(i);
        // On failure the array may be only partly filled, so the caller must not read it.
        if (!column || column->ChildCount() < 9) return false;
        for (int r = 0; r < 9; ++r) cells[c][r] = column->Child(r);
    }
    return true;
}

// Leaves its result in the cells' Tags: cells of a group of three or more equal neighbours share a
// number, the others get "x".
bool Groups(TBuiltinCall& c) {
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
            // ANIM 6 to 11 is brought back to 0 to 5 before comparing, so 8 and 2 count as the
            // same colour and earlier marks disappear from the board.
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
    // Ends because labels only grow and none is larger than 80.
    for (bool merged = true; merged;) {
        merged = false;
        for (int col = 0; col < 9; ++col) {
            for (int row = 0; row < 9; ++row) {
                TZPElement* x = cells[col][row];
                if (x->Tag() == "x") continue;
                // A label already there came from the cell to the left or above, or from an
                // earlier pass, so this cell has an equal neighbour even if none follows to the
                // right or below.
                bool matched = !x->Tag().empty();
                // Each cell's own label is unique, from 0 to 80: column 2 in row 1 gives 11.
                if (!matched) x->SetTag(std::to_string(col + 9 * row));
                // Right and below are enough, since the cells to the left and above have compared
                // themselves with this one.
                const std::pair<int, int> neighbours[2] = {{col + 1, row}, {col, row + 1}};
                for (auto [nc, nr] : neighbours) {
                    if (nc > 8 || nr > 8 || colour[nc][nr] != colour[col][row]) continue;
                    matched = true;
                    TZPElement* n = cells[nc][nr];
                    int32_t mine = 0, theirs = 0;
                    if (n->Tag().empty()) {
                        n->SetTag(x->Tag());
                    } else if (n->Tag() != x->Tag() && label(x, mine) && label(n, theirs)) {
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
    int counts[81] = {};
    int32_t v = 0;
    for (auto& column : cells)
        for (TZPElement* x : column)
            if (x->Tag() != "x" && label(x, v) && v >= 0 && v <= 80) ++counts[v];
    // The range is tested before the counter is read, so a label outside 0 to 80 cannot index past
    // the array.
    for (auto& column : cells)
        for (TZPElement* x : column)
            if (x->Tag() != "x" && (!label(x, v) || v < 0 || v > 80 || counts[v] < 3)) x->SetTag("x");
    // Tags are finished and MMX is reset before MouseMove runs, so whatever it triggers sees the
    // new groups.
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
    // The node count is checked here because the points below are read by index without a further
    // test.
    if (e->ChildCount() < 1 || !IsImage(e->Child(0)) || e->Child(0)->ChildCount() < nodes) return false;
    TZPElement* n = e->Child(0);
    auto point = [&](int k) {
        return std::pair<int32_t, int32_t>{n->Child(k)->GetAbsX() + offset, n->Child(k)->GetAbsY() + offset};
    };
    std::vector<std::pair<int, int>> pairs;
    // The first eight nodes form a ring: 0 to 1, 1 to 2, and 7 back to 0.
    for (int k = 0; k < 8; ++k) pairs.emplace_back(k, (k + 1) % 8);
    // With ten nodes, 8 and 9 are two hubs for half the ring each and are joined to each other, 17
    // edges in all. With nine, node 8 is joined to the whole ring, which makes 16.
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
        for (size_t m = 0; m < edges.size(); ++m) {
            const TEdge &p = edges[k], &q = edges[m];
            // Neighbouring edges meet in a node all the time; SegmentsCross does not count a
            // shared end, otherwise no board could be solved.
            if (k != m && SegmentsCross(p.x1, p.y1, p.x2, p.y2, q.x1, q.y1, q.x2, q.y2))
                edges[k].crosses = edges[m].crosses = true;
        }
    }
    return true;
}

template <int Nodes>
bool CrossingUpdate(TBuiltinCall& c) {
    TZPElement* e = FirstElement(c, "TZPElement");
    std::vector<TEdge> edges;
    // The offset moves all points alike, so 25 gives the same crossings here even where the
    // drawing uses another offset.
    if (!e || !CrossingBoard(e, Nodes, 25, edges)) return true;
    bool any = false;
    for (const TEdge& edge : edges) any = any || edge.crosses;
    // Written on every call, so WIN goes back to 0 when a node is moved into a crossing again.
    TLevel(c, e).Set("WIN", TValue::Integer(any ? 0 : 1));
    return true;
}

template <int Nodes, int Offset>
bool CrossingRender(TBuiltinCall& c) {
    TZPElement* e = FirstElement(c, "TZPElement");
    std::vector<TEdge> edges;
    shim::canvas::ICanvas* canvas = e ? e->Player().Canvas() : nullptr;
    if (!canvas || !CrossingBoard(e, Nodes, Offset, edges)) return true;
    canvas->SetAntialias(true);
    // A glow that dims from 112 to 83 and brightens back over 60 values of DT.
    const int32_t lo = TLevel(c, e).Int("DT") % 60;
    // The two halves meet without a jump: 29 and 30 both give 83, and 59 gives 112 like 0.
    const uint32_t g = uint32_t(lo < 30 ? 112 - lo : lo - 30 + 83) & 0xFF;
    for (const TEdge& edge : edges) {
        // The angle is taken from the Y axis, which makes the offset below perpendicular to the
        // edge and 3 long, so the strip is 6 wide. A level edge to the right gives the offset (0,
        // -3). An edge of no length still has a defined angle, 0.
        const double theta = std::atan2(double(edge.x2 - edge.x1), double(edge.y2 - edge.y1));
        const float nx = float(3 * std::cos(theta)), ny = float(-3 * std::sin(theta));
        const shim::canvas::TPointF p1{float(edge.x1), float(edge.y1)}, p2{float(edge.x2), float(edge.y2)};
        const shim::canvas::TPointF p1a{p1.x + nx, p1.y + ny}, p1b{p1.x - nx, p1.y - ny};
        const shim::canvas::TPointF p2a{p2.x + nx, p2.y + ny}, p2b{p2.x - nx, p2.y - ny};
        // Two layers per edge: first the half transparent colour that tells crossing from clear,
        // then an opaque grey, with the glow value in all three colour bytes.
        for (auto [colour, fx] : {std::pair<uint32_t, uint32_t>{edge.crosses ? 0x7F0000FFu : 0x7F00FF00u, 1284u},
                                  std::pair<uint32_t, uint32_t>{0xFF000000u + g * 0x010101u, 260u}}) {
            // The two triangles share the diagonal from p2a to p1b and together fill the strip.
            canvas->FillTriangle(p1a, p1b, p2a, colour, colour, colour, fx);
            canvas->FillTriangle(p2a, p2b, p1b, colour, colour, colour, fx);
        }
    }
    return true;
}

// --- Pipe tiles.

// The openings of a tile: its Tag's first four characters, "1" open; missing characters are closed.
std::string Openings(const TZPElement* tile) {
    std::string tag = tile->Tag().substr(0, 4);
    tag.resize(4, '0');
    return tag;
}

// Follows the water through the openings from one tile and notes where it runs out. The caller
// fills in the sides, marks the tiles where the trace must stop and sets Connected before it
// starts.
class TPipeBoard {
public:
    // Cells (i, j) for i and j from -1 to 6; the board's tiles at 0 to 5.
    std::string& Sides(int i, int j) { return sides_[i + 1][j + 1]; }
    bool& Visited(int i, int j) { return visited_[i + 1][j + 1]; }

    // Has no bounds test of its own. It relies on the rim being closed, or already visited where
    // it is open, so that the recursion stays within the board.
    void Trace(int i, int j) {
        // Also ends the recursion on loops of pipe, which would otherwise go round for ever.
        if (Visited(i, j)) return;
        Visited(i, j) = true;
        // Sides run clockwise from the top: j + 1, i + 1, j - 1, i - 1. The opening that faces a
        // side is two further on, so side 1 of a tile meets side 3 of its neighbour.
        static constexpr int kDi[4] = {0, 1, 0, -1}, kDj[4] = {1, 0, -1, 0}, kFacing[4] = {2, 3, 0, 1};
        for (int side = 0; side < 4; ++side) {
            if (Sides(i, j)[size_t(side)] != '1') continue;
            const int ni = i + kDi[side], nj = j + kDj[side];
            if (Sides(ni, nj)[size_t(kFacing[side])] == '1') {
                Trace(ni, nj);
            } else {
                // Trace only clears Connected and never sets it. Each further leak replaces the
                // last, so one place is reported however many there are.
                Connected = false;
                Leak = true;
                LeakI = i;
                LeakJ = j;
                LeakAngle = 90 * side;
            }
        }
    }

    bool Connected = false, Leak = false;
    int LeakI = 0, LeakJ = 0, LeakAngle = 0;

private:
    // One cell larger than the board on each side, which lets index -1 and 6 stand for the rim.
    std::string sides_[8][8];
    bool visited_[8][8] = {};
};

// The six columns of six tiles under an element; false when the board is not whole.
bool PipeTiles(TZPElement* board, TZPElement* (&tiles)[6][6]) {
    if (board->ChildCount() < 6) return false;
    for (int i = 0; i < 6; ++i) {
        TZPElement* column = board->Child(i);
        if (column->ChildCount() < 6) return false;
        for (int j = 0; j < 6; ++j) tiles[i][j] = column->Child(j);
    }
    return true;
}

struct TPipeLevel {
    const char* overlay;
    // Position of the leak marker for tile (0, 0).
    int leakLeft, leakBottom;
    // Chooses how a win is reported: the counter set to 0, or the WIN flag.
    bool wenlow;
};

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
            // A tile on a quarter turn is at rest. Other code starts a turn by moving the angle
            // off it; from 10, eight calls lead to 90.
            if (std::lround(angle) % 90 == 0) continue;
            angle += 10;
            l.Set("ANGLE", TValue::Float(angle), tile);
            if (std::lround(angle) % 90 == 0) {
                const std::string o = Openings(tile);
                // The openings change only when the turn is complete. The last one moves to the
                // front, so "1100", open at the top and right, becomes "0110", open at the right
                // and bottom. Text after the fourth character is kept.
                tile->SetTag(o.substr(3, 1) + o.substr(0, 3) + (tile->Tag().size() > 4 ? tile->Tag().substr(4) : ""));
            }
        }
    }
    TPipeBoard b;
    for (int i = -1; i <= 6; ++i)
        for (int j = -1; j <= 6; ++j) b.Sides(i, j) = "0000";
    for (int i = 0; i < 6; ++i)
        for (int j = 0; j < 6; ++j) b.Sides(i, j) = Openings(tiles[i][j]);
    // The inlet left of tile (0, 0) and the outlet right of tile (5, 5) are open all round and
    // count as visited, so water may pass there without a leak and the trace does not walk on.
    b.Sides(-1, 0) = b.Sides(6, 5) = "1111";
    b.Visited(-1, 0) = b.Visited(6, 5) = true;
    // If the first tile is closed to the inlet, nothing is traced: no tile lights up and no leak
    // is shown.
    if (b.Sides(0, 0)[3] == '1') {
        b.Connected = true;
        b.Trace(0, 0);
    }
    TZPElement* overlayTiles[6][6];
    const bool whole = PipeTiles(overlay, overlayTiles);
    for (int i = 0; i < 6 && whole; ++i) {
        for (int j = 0; j < 6; ++j) {
            TZPElement* shown = overlayTiles[i][j];
            // The overlay repeats the turned tile with ANIM 6 higher and is seen only where the
            // water has come.
            l.Set("ANGLE", l.Get("ANGLE", tiles[i][j]), shown);
            l.Set("ANIM", TValue::Integer(l.Int("ANIM", tiles[i][j]) + 6), shown);
            l.Set("HXTRANS", TValue::Integer(b.Visited(i, j) ? 255 : 0), shown);
        }
    }
    TZPElement* end = l.ElementAt(".END");
    if (!end) return true;
    // Reaching the last tile is not enough; it must also open to the right, towards the outlet.
    const bool atExit = b.Sides(5, 5)[1] == '1' && b.Visited(5, 5);
    l.Set("HXTRANS", TValue::Integer(atExit ? 255 : 0), end);
    // A leak anywhere on the way clears Connected and prevents the win, even with water at the
    // outlet.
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
        // Tiles are 75 pixels apart and j counts upwards, so Y is subtracted. With the first set
        // of numbers a leak at (2, 1) is shown at 291 by 431.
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

}  // namespace

bool MystrelLev6_2(TBuiltinCall& c) {
    return Groups(c);
}
bool MystrelLev6LogRend(TBuiltinCall& c) {
    return CrossingRender<10, 25>(c);
}
bool MystrelLev6LogUpd(TBuiltinCall& c) {
    return CrossingUpdate<10>(c);
}
bool MystrelLev4InLogRend(TBuiltinCall& c) {
    return CrossingRender<9, 13>(c);
}
bool MystrelLev4InLogUpd(TBuiltinCall& c) {
    return CrossingUpdate<9>(c);
}
bool MystrelLev12Log(TBuiltinCall& c) {
    return PipeBoard<kMystrelPipes>(c);
}
bool Wenlow2Lev12Log(TBuiltinCall& c) {
    return PipeBoard<kWenlowPipes>(c);
}

}  // namespace level

// True when the segments 1-2 and 3-4 meet. A shared end does not count, but an end touching the
// middle of the other segment does.
bool SegmentsCross(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t x3, int32_t y3, int32_t x4, int32_t y4) {
    auto same = [](int32_t ax, int32_t ay, int32_t bx, int32_t by) { return ax == bx && ay == by; };
    if (same(x1, y1, x3, y3) || same(x1, y1, x4, y4) || same(x2, y2, x3, y3) || same(x2, y2, x4, y4)) return false;
    // Segments whose bounding boxes are apart cannot meet, which settles many pairs without a
    // product.
    if (std::max(x1, x2) < std::min(x3, x4) || std::max(x3, x4) < std::min(x1, x2) ||
        std::max(y1, y2) < std::min(y3, y4) || std::max(y3, y4) < std::min(y1, y2))
        return false;
    // 32-bit integer arithmetic, wrapping as the board's own did.
    auto mul = [](int32_t a, int32_t b) { return int32_t(uint32_t(a) * uint32_t(b)); };
    // The work is done unsigned because overflow of signed integers is undefined in C++.
    auto sub = [](int32_t a, int32_t b) { return int32_t(uint32_t(a) - uint32_t(b)); };
    const int32_t d = sub(mul(sub(y4, y3), sub(x2, x1)), mul(sub(x4, x3), sub(y2, y1)));
    // Parallel segments have no single meeting point and never count, even when they lie on one
    // another.
    if (d == 0) return false;
    // a / d and b / d are the places of the meeting point along the second and the first segment,
    // and both must lie from 0 to 1. Comparing with d avoids the division, but needs a case for
    // each sign. For (0,0)-(10,10) and (0,10)-(10,0), d is -200 and a and b are -100: the middle
    // of both.
    const int32_t a = sub(mul(sub(x2, x1), sub(y1, y3)), mul(sub(y2, y1), sub(x1, x3)));
    const int32_t b = sub(mul(sub(x4, x3), sub(y1, y3)), mul(sub(y4, y3), sub(x1, x3)));
    if (d > 0) return a >= 0 && a <= d && b >= 0 && b <= d;
    return a <= 0 && a >= d && b <= 0 && b >= d;
}

}  // namespace zp
