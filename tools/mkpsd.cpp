// SPDX-License-Identifier: MIT
// Writes a layered scene (a PSD whose first image is the composite and every later one a named layer at its
// place on the canvas) and, optionally, its split cache: one image per layer (a PNG, or a JPEG when the
// layer's split file ends in ".jpg") and "coords.txt" with each layer's centre, bottom layer first.
//
//   mkpsd [--depth 8|16] [--pictures FOLDER] TABLE OUT.psd [SPLIT_FOLDER]
//
// TABLE: the layer table of tools/scene_table.h. An "ellipse" layer is transparent around its ellipse, so
// that only its inside is hit; a "picture" layer is the PNG in FOLDER named as its split file (with the
// extension ".png"), which must have the layer's size.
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

// The layer's image; false, with the reason, when a picture is missing or of another size.
bool Picture(const tools::TSceneLayer& layer, const std::string& pictures, Magick::Image& out, std::string& error) {
    const Magick::Geometry size(static_cast<size_t>(layer.width), static_cast<size_t>(layer.height));
    if (layer.shape == "picture") {
        const std::string path =
            (std::filesystem::path(pictures) / std::filesystem::path(layer.splitFile).replace_extension(".png")).string();
        if (pictures.empty() || !std::filesystem::exists(path)) {
            error = layer.name + ": no picture " + path;
            return false;
        }
        out.read(path);
        if (out.columns() != size.width() || out.rows() != size.height()) {
            error = layer.name + ": " + path + " is not " + std::to_string(layer.width) + " x " +
                    std::to_string(layer.height);
            return false;
        }
        out.matte(true);
        return true;
    }
    if (layer.shape == "ellipse") {
        Magick::Image image(size, Magick::Color("transparent"));
        image.fillColor(Magick::Color(layer.colour));
        image.strokeColor(Magick::Color("transparent"));
        image.draw(Magick::DrawableEllipse(layer.width / 2.0 - 0.5, layer.height / 2.0 - 0.5,
                                           layer.width / 2.0 - 1, layer.height / 2.0 - 1, 0, 360));
        out = image;
        return true;
    }
    Magick::Image image(size, Magick::Color(layer.colour));
    image.matte(true);
    out = image;
    return true;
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
    std::string pictureFolder;
    int arg = 1;
    for (;;) {
        if (arg + 1 < argc && std::strcmp(argv[arg], "--depth") == 0) {
            depth = std::atoi(argv[arg + 1]);
        } else if (arg + 1 < argc && std::strcmp(argv[arg], "--pictures") == 0) {
            pictureFolder = argv[arg + 1];
        } else {
            break;
        }
        arg += 2;
    }
    if (argc - arg < 2 || argc - arg > 3) {
        std::cerr << "usage: mkpsd [--depth 8|16] [--pictures FOLDER] TABLE OUT.psd [SPLIT_FOLDER]\n";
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
            Magick::Image picture;
            if (!Picture(layer, pictureFolder, picture, error)) {
                std::cerr << "mkpsd: " << error << "\n";
                return 1;
            }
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
                const std::string path = (std::filesystem::path(splitFolder) / layers[i].splitFile).string();
                if (layers[i].splitFile.ends_with(".jpg")) {
                    // An opaque painting: a JPEG is a tenth of the PNG's size.
                    image.matte(false);
                    image.quality(84);
                    image.write("jpeg:" + path);
                } else {
                    image.write("png32:" + path);
                }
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
