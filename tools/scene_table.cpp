// SPDX-License-Identifier: MIT
#include "tools/scene_table.h"

#include <fstream>
#include <sstream>

namespace tools {

bool ReadSceneTable(const std::string& path, TSceneTable& table, std::string* error) {
    std::ifstream in(path);
    if (!in) {
        if (error) *error = "cannot open " + path;
        return false;
    }
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream fields(line);
        std::string first;
        fields >> first;
        // A line of nothing but blanks is not empty to the test above, yet it yields no word.
        if (first.empty()) continue;
        if (first == "canvas") {
            // A missing or non-numeric size is not reported here: in a fresh table it leaves a
            // zero, which the check after the loop refuses.
            fields >> table.width >> table.height;
            continue;
        }
        TSceneLayer layer;
        layer.name = first;
        if (!(fields >> layer.width >> layer.height >> layer.colour >> layer.shape >> layer.left >>
              layer.top) ||
            layer.width <= 0 || layer.height <= 0) {
            if (error) *error = "bad line: " + line;
            return false;
        }
        // The seven fields before this one are required; running out of text here just selects the
        // default name.
        if (!(fields >> layer.splitFile)) layer.splitFile = layer.name + ".png";
        // Layers are added to what the table already holds, so callers pass an empty one.
        table.layers.push_back(layer);
    }
    if (table.width <= 0 || table.height <= 0 || table.layers.empty()) {
        if (error) *error = path + " has no canvas or no layer";
        return false;
    }
    return true;
}

}  // namespace tools
