// SPDX-License-Identifier: MIT
// model_render: loads a model by asset name and renders one still of it, headless, into a PNG.
//
//   model_render ASSET_FOLDER MODEL [--anim ANIMATION] [--t SECONDS] [--size PIXELS]
//                [--camera NAME | --view X,Y,Z] --out FILE.png
//
// MODEL and ANIMATION are asset names below ASSET_FOLDER ("robot<robot>", "robot<walk>"). The model is
// drawn on black in a square picture of PIXELS (default 128), the animation standing at SECONDS (default
// 0). A perspective eye frames what the model draws at that time, whatever its size: it looks along the
// direction X,Y,Z (default 0,0,1: down the z axis, y up) from as far as makes the model fill the picture.
// --camera takes a camera of the model's document instead (its matrix places the eye, looking along its z
// axis). Without a display SDL's offscreen video driver is used. What the engine logged (what a COLLADA
// document left out, a texture not found) follows on stderr. Exit status: 0 when the picture was written
// and shows the model whole; 1 when no picture was written, or the model drew nothing, or its document
// failed to load (the picture is still written then, showing what was read); 2 on wrong arguments.
#include <SDL2/SDL.h>
#include <stdlib.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "engine/assets/asset_manager.h"
#include "engine/base/tls.h"
#include "engine/files/file_system.h"
#include "engine/model/container_file.h"
#include "engine/render/codecs/image_codecs.h"
#include "engine/render/dx_texture_data.h"
#include "engine/render/renderer.h"
#include "engine/render/renderer_impl.h"
#include "engine/render/texture.h"
#include "shim/gfx/gl/gl_system.h"
#include "tools/model_scene.h"
#include "tools/tool_log.h"

using namespace QN50;
using namespace shim::gfx;

namespace {

// The engine's files write only below its own folders: the picture goes to the path as given.
bool WritePicture(TTexture& capture, const char* path) {
    uint32_t* pixels = nullptr;
    int32_t pitch = 0;
    if (!capture.Lock(&pixels, &pitch, TTexture::kLockRead)) return false;
    std::vector<uint8_t> png;
    const bool encoded = EncodePngImage(capture.GetWidth(), capture.GetHeight(), pitch * 4,
                                        reinterpret_cast<const uint8_t*>(pixels), &png);
    capture.Unlock();
    if (!encoded) return false;
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
    return static_cast<bool>(out);
}

struct TOptions {
    const char* folder = nullptr;
    const char* model = nullptr;
    const char* animation = "";
    float seconds = 0.0f;
    int32_t size = 128;
    const char* camera = nullptr;
    const char* out = nullptr;
    tools::TStillView view;
};

// "X,Y,Z", not all zero.
bool ParseDirection(const char* text, TVec3& out) {
    char* end = nullptr;
    for (int k = 0; k < 3; ++k) {
        out[k] = std::strtof(text, &end);
        if (end == text || !std::isfinite(out[k])) return false;
        text = end;
        if (k < 2 && *text++ != ',') return false;
    }
    return *text == '\0' && out.Length() > 0.0f;
}

bool ParseOptions(int argc, char** argv, TOptions& options) {
    if (argc < 3) return false;
    options.folder = argv[1];
    options.model = argv[2];
    bool seenView = false;
    for (int i = 3; i + 1 < argc; i += 2) {
        const std::string name = argv[i];
        const char* value = argv[i + 1];
        if (name == "--anim") {
            options.animation = value;
        } else if (name == "--t") {
            options.seconds = std::strtof(value, nullptr);
        } else if (name == "--size") {
            options.size = static_cast<int32_t>(std::strtol(value, nullptr, 10));
        } else if (name == "--out") {
            options.out = value;
        } else if (name == "--camera") {
            options.camera = value;
        } else if (name == "--view") {
            if (!ParseDirection(value, options.view.direction)) return false;
            seenView = true;
        } else {
            return false;
        }
    }
    if (options.camera && seenView) return false;
    return (argc - 3) % 2 == 0 && options.out && options.size > 0 && options.size <= 4096;
}

int Render(const TOptions& options) {
    PrepareGlWindowAttributes();
    SDL_Window* window = SDL_CreateWindow("model_render", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED,
                                          options.size, options.size, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    if (!window) {
        std::fprintf(stderr, "model_render: no window: %s\n", SDL_GetError());
        return 1;
    }
    int status = 1;
    {
        TCreated<IGfxSystem> system = OpenGlSystem(window);
        TGfxPresentParams params;
        params.BackBufferWidth = static_cast<uint32_t>(options.size);
        params.BackBufferHeight = static_cast<uint32_t>(options.size);
        params.BackBufferFormat = D3DFMT_X8R8G8B8;
        params.EnableAutoDepthStencil = true;
        params.AutoDepthStencilFormat = D3DFMT_D24S8;
        std::shared_ptr<IGfxDevice> device;
        if (system.object) device = system.object->CreateDevice(0, D3DDEVTYPE_HAL, D3DCREATE_MULTITHREADED, params).object;
        if (!device || !TDxTextureData::SelectFormats(*system.object, 0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8)) {
            std::fprintf(stderr, "model_render: no GL device\n");
        } else {
            TRenderer* renderer = TRenderer::Get();
            renderer->GetBackEnd()->SetDeviceSource(MakeDeviceSource(system.object, device));
            renderer->GetBackEnd()->SetScreenSize(options.size, options.size);
            renderer->PushViewport(renderer->GetViewport());
            renderer->PushClipRect(TRect(0, 0, options.size, options.size));
            renderer->SetOption("width", TString::FormatPrintf("%d", options.size));
            renderer->SetOption("height", TString::FormatPrintf("%d", options.size));
            renderer->SetOption("initcache", "1");

            TAssetManager manager;
            RegisterModelAssets();
            TModelPtr model;
            TAnimationPtr animation;
            tools::TStillView view = options.view;
            if (options.camera) view.kind = tools::TStillView::kCamera;
            const TContainerFilePtr document = tools::FindDocument(options.model);
            const bool failed = document && document->GetState() == TAsset::kFailed;
            if (!tools::FindModelAssets(options.model, options.animation, model, animation)) {
                std::fprintf(stderr, "model_render: %s is no model%s\n", options.model,
                             failed ? " (its document failed to load)" : "");
            } else if (*options.animation && !animation) {
                std::fprintf(stderr, "model_render: %s is no animation\n", options.animation);
            } else if (options.camera && !tools::FindDocumentCamera(options.model, options.camera, view.camera)) {
                std::fprintf(stderr, "model_render: the document of %s has no camera %s\n", options.model,
                             options.camera);
            } else {
                TTexturePtr capture = TTexture::Create(options.size, options.size, true, TTexture::kPlain);
                bool drawn = false, written = false;
                if (capture && renderer->BeginDraw()) {
                    renderer->FillRect(TRect(0, 0, options.size, options.size), TColor(0, 0, 0, 1), nullptr);
                    renderer->ClearDepthBuffer(1.0f);
                    drawn = tools::DrawModelStill(*model, animation, options.seconds, view);
                    renderer->SetCaptureTexture(capture);
                    renderer->EndDraw();
                    written = WritePicture(*capture, options.out);
                }
                // The picture is kept in every case, to be looked at; the status says whether it shows
                // the whole model.
                if (!written) {
                    std::fprintf(stderr, "model_render: %s was not written\n", options.out);
                } else if (!drawn) {
                    std::fprintf(stderr, "model_render: %s drew nothing (no part with an effect has a vertex)\n",
                                 options.model);
                } else if (failed) {
                    std::fprintf(stderr, "model_render: the document of %s failed to load: the picture shows only "
                                 "what was read of it\n", options.model);
                } else {
                    status = 0;
                }
            }
            ShutdownModelAssets();
            TRenderer::Destroy();
        }
    }
    SDL_DestroyWindow(window);
    return status;
}

}  // namespace

int main(int argc, char** argv) {
    TOptions options;
    if (!ParseOptions(argc, argv, options)) {
        std::fprintf(stderr,
                     "usage: model_render ASSET_FOLDER MODEL [--anim ANIMATION] [--t SECONDS] [--size PIXELS] "
                     "[--camera NAME | --view X,Y,Z] --out FILE.png\n");
        return 2;
    }
    if (getenv("DISPLAY") == nullptr && getenv("WAYLAND_DISPLAY") == nullptr) {
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
    }
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        std::fprintf(stderr, "model_render: no video: %s\n", SDL_GetError());
        return 1;
    }
    SetCurrentThreadIndex();
    tools::TToolLog log("model_render");
    ScanFolder(options.folder, "");
    const int status = Render(options);
    SDL_Quit();
    return status;
}
