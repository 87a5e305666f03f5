// SPDX-License-Identifier: MIT
#pragma once

#include <string>
#include <vector>

// A layered scene described as a table, for mkpsd and the checks of the scenes it wrote: a
// "canvas WIDTH HEIGHT" line, then one line per layer, bottom first:
//   NAME WIDTH HEIGHT COLOUR SHAPE LEFT TOP [SPLIT_FILE]
// SHAPE "rect" fills the layer; "ellipse" draws an ellipse on a transparent layer; "picture" takes the
// layer's image from a folder of pictures, a PNG named as its split file (mkpsd --pictures;
// tools/make_demo_scenes.sh draws them with the recipe the COLOUR column then names). LEFT and TOP may be negative. SPLIT_FILE names
// the layer's image in the split cache (NAME.png by default; a ".jpg" one is written as a JPEG). Blank
// lines and lines starting with "#" are skipped.
namespace tools {

struct TSceneLayer {
    std::string name;
    int width = 0;
    int height = 0;
    std::string colour;
    std::string shape;
    int left = 0;
    int top = 0;
    std::string splitFile;
};

struct TSceneTable {
    int width = 0;
    int height = 0;
    std::vector<TSceneLayer> layers;
};

// False, with the reason in *error, for a missing file, a bad line, no canvas or no layer.
bool ReadSceneTable(const std::string& path, TSceneTable& table, std::string* error);

}  // namespace tools
