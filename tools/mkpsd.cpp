// SPDX-License-Identifier: MIT
// Writes a layered scene (a PSD whose first image is the composite and every later one a named layer at its
// place on the canvas) and, optionally, its split cache: one PNG per layer and "coords.txt" with each
// layer's centre, bottom layer first.
//
//   mkpsd [--depth 8|16] TABLE OUT.psd [SPLIT_FOLDER]
//
// TABLE: the layer table of tools/scene_table.h. An "ellipse" layer is transparent around its ellipse, so
// that only its inside is hit.
#include <Magick++.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <list>
#include <sstream>
#include <string>
#include <vector>

#include "tools/scene_table.h"

namespace {

Magick::Image Picture(const tools::TSceneLayer& layer) {
    const Magick::Geometry size(static_cast<size_t>(layer.width), static_cast<size_t>(layer.height));
    if (layer.shape == "ellipse") {
        Magick::Image image(size, Magick::Color("transparent"));
        image.fillColor(Magick::Color(layer.colour));
        image.strokeColor(Magick::Color("transparent"));
        image.draw(Magick::DrawableEllipse(layer.width / 2.0 - 0.5, layer.height / 2.0 - 0.5,
                                           layer.width / 2.0 - 1, layer.height / 2.0 - 1, 0, 360));
        return image;
    }
    Magick::Image image(size, Magick::Color(layer.colour));
    image.matte(true);
    return image;
}

void SetPage(Magick::Image& image, int width, int height, int left, int top) {
    image.modifyImage();
    MagickCore::Image* core = image.image();
    core->page.width = static_cast<size_t>(width);
    core->page.height = static_cast<size_t>(height);
    core->page.x = left;
    core->page.y = top;
}

}  // namespace

int main(int argc, char** argv) {
    Magick::InitializeMagick(argv[0]);
    int depth = 8;
    int arg = 1;
    if (arg + 1 < argc && std::strcmp(argv[arg], "--depth") == 0) {
        depth = std::atoi(argv[arg + 1]);
        arg += 2;
    }
    if (argc - arg < 2 || argc - arg > 3) {
        std::cerr << "usage: mkpsd [--depth 8|16] TABLE OUT.psd [SPLIT_FOLDER]\n";
        return 2;
    }
    const char* tablePath = argv[arg];
    const std::filesystem::path psdPath = argv[arg + 1];
    const char* splitFolder = argc - arg == 3 ? argv[arg + 2] : nullptr;

    tools::TSceneTable table;
    std::string error;
    if (!tools::ReadSceneTable(tablePath, table, &error)) {
        std::cerr << "mkpsd: " << error << "\n";
        return 1;
    }
    const int canvasWidth = table.width;
    const int canvasHeight = table.height;
    const std::vector<tools::TSceneLayer>& layers = table.layers;
    try {
        Magick::Image composite(
            Magick::Geometry(static_cast<size_t>(canvasWidth), static_cast<size_t>(canvasHeight)),
            Magick::Color("transparent"));
        std::list<Magick::Image> images;
        std::vector<Magick::Image> pictures;
        for (const tools::TSceneLayer& layer : layers) {
            Magick::Image picture = Picture(layer);
            composite.composite(picture, layer.left, layer.top, Magick::OverCompositeOp);
            pictures.push_back(picture);
        }
        images.push_back(composite);
        for (size_t i = 0; i < layers.size(); ++i) {
            Magick::Image image = pictures[i];
            image.label(layers[i].name);
            SetPage(image, layers[i].width, layers[i].height, layers[i].left, layers[i].top);
            images.push_back(image);
        }
        for (Magick::Image& image : images) {
            image.depth(static_cast<size_t>(depth));
            image.compressType(Magick::RLECompression);
        }
        if (psdPath.has_parent_path()) std::filesystem::create_directories(psdPath.parent_path());
        Magick::writeImages(images.begin(), images.end(), "psd:" + psdPath.string(), true);

        if (splitFolder) {
            std::filesystem::create_directories(splitFolder);
            std::ofstream coords(std::filesystem::path(splitFolder) / "coords.txt", std::ios::binary);
            for (size_t i = 0; i < layers.size(); ++i) {
                Magick::Image image = pictures[i];
                image.depth(8);
                // No time stamps: the same table writes the same bytes, so regenerated scenes show no change.
                image.defineValue("png", "exclude-chunks", "date,time");
                image.write("png32:" + (std::filesystem::path(splitFolder) / layers[i].splitFile).string());
                coords << layers[i].splitFile << ", " << layers[i].left + layers[i].width / 2 << ", "
                       << layers[i].top + layers[i].height / 2 << "\n";
            }
        }
    } catch (const Magick::Exception& error) {
        std::cerr << "mkpsd: " << error.what() << "\n";
        return 1;
    }
    return 0;
}
