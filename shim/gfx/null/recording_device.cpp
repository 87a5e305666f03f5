// SPDX-License-Identifier: MIT
#include "shim/gfx/null/recording_device.h"

#include <algorithm>
#include <cstring>

#include "shim/gfx/state_block.h"

namespace shim::gfx {

// Simulates a Direct3D 9 style graphics device without drawing: requests are validated, state and
// surface bytes stay in memory, and calls go to a log that callers can read back. The system
// object allows one live device at a time; system, device, textures and surfaces share one block
// holding the mutex, options, log and id counter. A typical device call locks that mutex, takes a
// failure queued with FailNext, validates, changes state and records the outcome. Draws need a
// vertex layout and an open scene. Simulated device loss zeroes registered default-pool images and
// makes BeginScene and Present fail until a successful Reset.
std::string TGfxCall::Text() const {
    std::string text = name + "(";
    for (size_t i = 0; i < args.size(); ++i) {
        if (i > 0) text += ", ";
        text += std::to_string(args[i]);
    }
    text += ")";
    // Ids start at 1, so 0 means the call made or returned no object. A GetRenderTarget call with
    // argument 0 and object 3 reads "GetRenderTarget(0) -> #3".
    if (object != 0) text += " -> #" + std::to_string(object);
    // The result is printed only when it differs from D3D_OK, so the text of a successful call
    // ends after its arguments or object id.
    if (result != D3D_OK) text += std::string(" = ") + ResultName(result);
    return text;
}

// The log has its own mutex beside the shared device mutex. Device code records while holding the
// shared one, and the log never takes that one in return. The order is therefore fixed, and the
// log can be read without the device lock.
void TGfxCallLog::Record(TGfxCall call) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_calls.push_back(std::move(call));
}

// Returns a copy made under the lock, so the caller can walk it while other threads keep
// recording. The vertex and index bytes captured by draws are copied too, which makes this costly
// on a long log.
std::vector<TGfxCall> TGfxCallLog::Calls() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_calls;
}

std::vector<std::string> TGfxCallLog::Texts() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    std::vector<std::string> texts;
    texts.reserve(m_calls.size());
    for (const TGfxCall& call : m_calls) texts.push_back(call.Text());
    return texts;
}

// Matches the whole name exactly and keeps the recorded order. Lock calls on resources carry a
// prefix, so "Texture::LockRect" finds entries where plain "LockRect" finds none.
std::vector<TGfxCall> TGfxCallLog::Named(std::string_view name) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    std::vector<TGfxCall> result;
    for (const TGfxCall& call : m_calls) {
        if (call.name == name) result.push_back(call);
    }
    return result;
}

// Counts failed calls along with successful ones, since both are recorded under the same name.
size_t TGfxCallLog::Count(std::string_view name) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return static_cast<size_t>(std::count_if(m_calls.begin(), m_calls.end(),
                                             [&](const TGfxCall& call) { return call.name == name; }));
}

// Drops the recorded calls only. Failures queued with FailNext stay armed.
void TGfxCallLog::Clear() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_calls.clear();
}

// Arms the next calls of this name to return the given result. A second FailNext for the same name
// replaces the first rather than adding to it, and a count of zero or less disarms the name. The
// name must be spelled as the call site passes it to TakeFailure, such as "Surface::LockRect".
void TGfxCallLog::FailNext(const std::string& name, HRESULT result, int times) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (times <= 0) {
        m_failures.erase(name);
    } else {
        m_failures[name] = {result, times};
    }
}

// Uses up one armed failure, or returns D3D_OK when none is armed, which callers read as "go on
// with the real checks". After FailNext("Present", D3DERR_DEVICELOST, 2), two calls get the error
// and the third finds no entry. Calls that never ask here, such as the UnlockRect methods, can't
// be made to fail this way.
HRESULT TGfxCallLog::TakeFailure(std::string_view name) {
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_failures.find(name);
    if (it == m_failures.end()) return D3D_OK;
    // Copied out first, because the erase below invalidates the iterator.
    const HRESULT result = it->second.first;
    if (--it->second.second <= 0) m_failures.erase(it);
    return result;
}

TRecordingOptions::TRecordingOptions() {
    // A capable adapter, the way the GL device describes llvmpipe; tests switch bits off.
    caps.DeviceType = D3DDEVTYPE_HAL;
    caps.Caps2 = D3DCAPS2_DYNAMICTEXTURES | D3DCAPS2_CANAUTOGENMIPMAP;
    caps.TextureCaps = D3DPTEXTURECAPS_ALPHA | D3DPTEXTURECAPS_CUBEMAP | D3DPTEXTURECAPS_MIPMAP;
    // CheckTextureRequest enforces these two limits, so with the defaults a width of 8192 passes
    // and 8193 is refused.
    caps.MaxTextureWidth = caps.MaxTextureHeight = 8192;
    caps.MaxSimultaneousTextures = 8;
    caps.MaxTextureBlendStages = 8;
    caps.MaxActiveLights = kMaxActiveLights;
    caps.MaxPrimitiveCount = 1048575;
    caps.MaxVertexIndex = 0xFFFFFF;
    caps.NumSimultaneousRTs = 1;
    caps.VertexShaderVersion = VertexShaderVersion(2, 0);
    caps.PixelShaderVersion = PixelShaderVersion(2, 0);
    caps.MaxVertexShaderConst = 256;
}

namespace {

// Pixels of one surface in system memory, in its own format.
struct TMemImage {
    TGfxSurfaceDesc desc;
    // Bytes from one row to the next. Zero marks an image without stored pixels, which LockImage
    // refuses.
    uint32_t pitch = 0;
    std::vector<uint8_t> bytes;
    // One flag per image, not per handle: a level locked through its texture is also locked for
    // the matching level surface.
    bool locked = false;
    bool lockable = true;
};

// Sizes and zeroes the pixel store. Depth formats get zero bytes per pixel, hence no pitch and no
// bytes, so depth surfaces exist only as descriptions. A 640 x 480 image at 4 bytes per pixel gets
// a pitch of 2560 and 1,228,800 bytes.
void InitImage(TMemImage* image, const TGfxSurfaceDesc& desc, bool lockable) {
    image->desc = desc;
    image->lockable = lockable;
    const uint32_t bpp = IsDepthFormat(desc.Format) ? 0 : BytesPerPixel(desc.Format);
    image->pitch = desc.Width * bpp;
    // Widened to size_t before multiplying so that the byte count isn't computed in 32 bits.
    image->bytes.assign(static_cast<size_t>(image->pitch) * desc.Height, 0);
}

}  // namespace

// State common to the system, its device and the resources made from it. Each of them holds a
// shared_ptr to this block, so a texture that outlives the device can still lock the mutex and
// write to the log.
struct TRecordingShared {
    // Recursive because releasing a resource can re-enter it. When SetTexture replaces the last
    // reference to a texture, that texture's destructor takes this mutex on a thread that already
    // holds it; a plain mutex would deadlock there.
    std::recursive_mutex mutex;
    TRecordingOptions options;
    TGfxCallLog log;
    // Shared by devices, textures, surfaces' creators and other resources alike, so an id names
    // one object within the whole log. It starts at 1 because 0 stands for "no object".
    int64_t nextId = 1;
    // Raw pointers that own nothing. An image has to be unregistered before it is freed, or the
    // next simulated loss would write through a dangling pointer.
    std::vector<TMemImage*> defaultImages;  // cleared when the device is lost
    // Set by CreateDevice and cleared by the device's destructor, so a new device is accepted only
    // after the last reference to the old one is gone.
    bool deviceExists = false;

    // The counter isn't atomic; callers hold the shared mutex while creating objects.
    int64_t NewId() { return nextId++; }
    void Record(std::string name, std::vector<int64_t> args, HRESULT result, int64_t object = 0) {
        TGfxCall call;
        call.name = std::move(name);
        call.args = std::move(args);
        call.result = result;
        call.object = object;
        log.Record(std::move(call));
    }
    void RegisterDefault(TMemImage* image) { defaultImages.push_back(image); }
    // Does nothing when the image isn't in the list, so destructors can call it without looking at
    // the pool first.
    void UnregisterDefault(TMemImage* image) {
        defaultImages.erase(std::remove(defaultImages.begin(), defaultImages.end(), image),
                            defaultImages.end());
    }
};

namespace {

// Gives a resource the id under which it appears in the log. It also serves as a marker: IdOf
// casts to this type to tell objects made here from other implementations of the same interfaces.
class TRecResource {
public:
    explicit TRecResource(int64_t id) : m_id(id) {}
    virtual ~TRecResource() = default;
    int64_t Id() const { return m_id; }

private:
    int64_t m_id;
};

// Gives out a pointer straight into the image bytes, with no staging copy, so writes take effect
// at once. It stays usable as long as the byte vector isn't resized or freed. A null rect means
// the whole image.
HRESULT LockImage(TMemImage& image, TGfxLockedRect* locked, const TGfxRect* rect) {
    // Refuses a second lock before an unlock, images made as not lockable, and images without
    // pixels. The pitch test also guarantees a nonzero width for the division below.
    if (locked == nullptr || image.locked || !image.lockable || image.pitch == 0) return D3DERR_INVALIDCALL;
    TGfxRect area{0, 0, static_cast<int32_t>(image.desc.Width), static_cast<int32_t>(image.desc.Height)};
    if (rect != nullptr) {
        // The rectangle has to lie wholly inside the image and cover at least one pixel. It is
        // refused rather than clipped, and the image stays unlocked.
        if (rect->left < 0 || rect->top < 0 || rect->right > area.right || rect->bottom > area.bottom ||
            rect->left >= rect->right || rect->top >= rect->bottom) {
            return D3DERR_INVALIDCALL;
        }
        area = *rect;
    }
    // Recovered from the pitch, which holds because rows have no padding: 256 bytes over 64 pixels
    // gives 4.
    const uint32_t bpp = image.pitch / image.desc.Width;
    locked->Pitch = static_cast<int32_t>(image.pitch);
    // Points at the top left pixel of the area while the pitch stays that of the full image. With
    // a pitch of 256 and 4 bytes per pixel, left 8 and top 2 give offset 2 * 256 + 8 * 4 = 544.
    locked->pBits = image.bytes.data() + static_cast<size_t>(area.top) * image.pitch + area.left * bpp;
    image.locked = true;
    return D3D_OK;
}

HRESULT UnlockImage(TMemImage& image) {
    if (!image.locked) return D3DERR_INVALIDCALL;
    image.locked = false;
    return D3D_OK;
}

// A surface: owns its image (plain, depth, back buffer) or shows a level of a texture.
class TRecSurface final : public IGfxSurface, public TRecResource {
public:
    // With owned set, the surface takes over the raw image and deletes it later; otherwise the
    // image belongs to a texture. The base class is initialized before m_shared, so the id is
    // drawn before the pointer is moved away.
    TRecSurface(std::shared_ptr<TRecordingShared> shared, TMemImage* image, bool owned)
        : TRecResource(shared->NewId()), m_shared(std::move(shared)), m_image(image), m_owned(owned) {
        // Only owned images register here. A texture registers its level images itself, and doing
        // both would list them twice.
        if (m_owned && m_image->desc.Pool == D3DPOOL_DEFAULT) m_shared->RegisterDefault(m_image);
    }
    // Unregisters before deleting so that the list of default images never holds a freed pointer.
    // The lock is released at the end of the body, before m_shared lets go of the block that
    // contains the mutex.
    ~TRecSurface() override {
        if (!m_owned) return;
        std::lock_guard<std::recursive_mutex> lock(m_shared->mutex);
        m_shared->UnregisterDefault(m_image);
        delete m_image;
    }

    HRESULT GetDesc(TGfxSurfaceDesc* desc) override {
        std::lock_guard<std::recursive_mutex> lock(m_shared->mutex);
        if (desc == nullptr) return D3DERR_INVALIDCALL;
        *desc = m_image->desc;
        return D3D_OK;
    }
    // An injected failure skips the lock, so the image remains unlocked and needs no UnlockRect.
    // The call is logged in either case, with the surface's own id even when the pixels belong to
    // a texture level.
    HRESULT LockRect(TGfxLockedRect* locked, const TGfxRect* rect, uint32_t flags) override {
        std::lock_guard<std::recursive_mutex> lock(m_shared->mutex);
        HRESULT hr = m_shared->log.TakeFailure("Surface::LockRect");
        if (hr == D3D_OK) hr = LockImage(*m_image, locked, rect);
        m_shared->Record("Surface::LockRect", {Id(), flags}, hr);
        return hr;
    }
    // Doesn't consult the queued failures. Its only error is an unlock without a lock.
    HRESULT UnlockRect() override {
        std::lock_guard<std::recursive_mutex> lock(m_shared->mutex);
        const HRESULT hr = UnlockImage(*m_image);
        m_shared->Record("Surface::UnlockRect", {Id()}, hr);
        return hr;
    }

    // Lets the device reach the description and bytes after it has cast an interface pointer back
    // to this class.
    TMemImage& Image() { return *m_image; }

private:
    std::shared_ptr<TRecordingShared> m_shared;
    TMemImage* m_image;
    bool m_owned;
};

// Texture and cube texture share one body: faces x levels of images and their level surfaces.
template <class TInterface>
class TRecTextureBase : public TInterface,
                        public TRecResource,
                        public std::enable_shared_from_this<TInterface> {
public:
    // Builds the images face by face, with the levels of one face next to each other; Image()
    // relies on that order. The texture draws its id before its level surfaces do, so a plain
    // texture with id 5 and three levels has surfaces 6, 7 and 8. Expects the shared mutex to be
    // held, as the id counter and image list are changed.
    TRecTextureBase(std::shared_ptr<TRecordingShared> shared, uint32_t faces, uint32_t width, uint32_t height,
                    uint32_t levels, uint32_t usage, TGfxFormat format, TGfxPool pool)
        : TRecResource(shared->NewId()), m_shared(std::move(shared)) {
        const bool autoGen = (usage & D3DUSAGE_AUTOGENMIPMAP) != 0;
        // With automatic mipmaps only the top level is exposed, whatever count was asked for.
        // Otherwise 0 asks for the full chain and another value is used as given.
        m_levels = autoGen ? 1 : (levels == 0 ? MipChainLength(width, height) : levels);
        // Render targets can't be locked at all, and default-pool textures only when they are
        // dynamic. Textures in other pools can.
        const bool lockable = (usage & D3DUSAGE_RENDERTARGET) == 0 &&
                              (pool != D3DPOOL_DEFAULT || (usage & D3DUSAGE_DYNAMIC) != 0);
        for (uint32_t face = 0; face < faces; ++face) {
            uint32_t w = width, h = height;
            for (uint32_t level = 0; level < m_levels; ++level) {
                TGfxSurfaceDesc desc;
                desc.Format = format;
                desc.Type = D3DRTYPE_SURFACE;
                desc.Usage = usage;
                desc.Pool = pool;
                desc.Width = w;
                desc.Height = h;
                auto* image = new TMemImage;
                InitImage(image, desc, lockable);
                m_images.emplace_back(image);
                // The surface is only a view: owned is false, so m_images keeps the responsibility
                // for freeing the image.
                m_surfaces.push_back(std::make_unique<TRecSurface>(m_shared, image, false));
                if (pool == D3DPOOL_DEFAULT) m_shared->RegisterDefault(image);
                // Halves with rounding down but never below 1, so a 5 x 2 texture goes to 2 x 1
                // and then to 1 x 1.
                w = std::max(1u, w / 2);
                h = std::max(1u, h / 2);
            }
        }
    }
    // The images are taken off the list here, before the member vectors free them once this body
    // has ended.
    ~TRecTextureBase() override {
        std::lock_guard<std::recursive_mutex> lock(m_shared->mutex);
        for (auto& image : m_images) m_shared->UnregisterDefault(image.get());
    }

    uint32_t GetLevelCount() const override { return m_levels; }
    void PreLoad() override {
        std::lock_guard<std::recursive_mutex> lock(m_shared->mutex);
        m_shared->Record("Texture::PreLoad", {Id()}, D3D_OK);
    }

protected:
    // Returns null for a face or level outside the texture. The level needs its own test: in a
    // cube with three levels, face 0 level 3 would give index 3, which is a valid slot but belongs
    // to face 1 level 0.
    TMemImage* Image(uint32_t face, uint32_t level) {
        const size_t index = static_cast<size_t>(face) * m_levels + level;
        return level < m_levels && index < m_images.size() ? m_images[index].get() : nullptr;
    }
    // Reads face 0 only, which is enough for cubes because the faces are built with equal sizes
    // and settings.
    HRESULT Desc(uint32_t level, TGfxSurfaceDesc* desc) {
        std::lock_guard<std::recursive_mutex> lock(m_shared->mutex);
        TMemImage* image = Image(0, level);
        if (image == nullptr || desc == nullptr) return D3DERR_INVALIDCALL;
        *desc = image->desc;
        return D3D_OK;
    }
    // Returns a shared_ptr that points at the surface but shares ownership with the texture. This
    // needs the texture itself to be held by a shared_ptr, as the device's create methods ensure
    // with make_shared. Neither success nor failure is logged.
    HRESULT Surface(uint32_t face, uint32_t level, std::shared_ptr<IGfxSurface>* surface) {
        std::lock_guard<std::recursive_mutex> lock(m_shared->mutex);
        if (surface == nullptr || Image(face, level) == nullptr) return D3DERR_INVALIDCALL;
        // The level surface lives inside the texture and keeps the whole texture alive.
        *surface = std::shared_ptr<IGfxSurface>(
            this->shared_from_this(), m_surfaces[static_cast<size_t>(face) * m_levels + level].get());
        return D3D_OK;
    }
    // Shared by both texture kinds; name is at once the key for injected failures and the name in
    // the log. The log entry holds the texture's id, face, level and flags, but not the rectangle.
    HRESULT Lock(const char* name, uint32_t face, uint32_t level, TGfxLockedRect* locked,
                 const TGfxRect* rect, uint32_t flags) {
        std::lock_guard<std::recursive_mutex> lock(m_shared->mutex);
        HRESULT hr = m_shared->log.TakeFailure(name);
        TMemImage* image = Image(face, level);
        if (hr == D3D_OK) hr = image == nullptr ? D3DERR_INVALIDCALL : LockImage(*image, locked, rect);
        m_shared->Record(name, {Id(), face, level, flags}, hr);
        return hr;
    }
    // Like the unlock of a surface, this logs its result but takes no injected failure.
    HRESULT Unlock(const char* name, uint32_t face, uint32_t level) {
        std::lock_guard<std::recursive_mutex> lock(m_shared->mutex);
        TMemImage* image = Image(face, level);
        const HRESULT hr = image == nullptr ? D3DERR_INVALIDCALL : UnlockImage(*image);
        m_shared->Record(name, {Id(), face, level}, hr);
        return hr;
    }

    std::shared_ptr<TRecordingShared> m_shared;
    uint32_t m_levels = 1;
    // Indexed as face * m_levels + level, in step with m_surfaces. Declared before the surfaces,
    // so the views are destroyed before the images they point at.
    std::vector<std::unique_ptr<TMemImage>> m_images;
    std::vector<std::unique_ptr<TRecSurface>> m_surfaces;
};

// Plain texture: the shared body with one face, so the face argument is fixed at 0. The log
// entries look the same as for a cube, with that 0 in the face position.
class TRecTexture final : public TRecTextureBase<IGfxTexture> {
public:
    using TRecTextureBase::TRecTextureBase;
    TGfxResourceType GetType() const override { return D3DRTYPE_TEXTURE; }
    HRESULT GetLevelDesc(uint32_t level, TGfxSurfaceDesc* desc) override { return Desc(level, desc); }
    HRESULT GetSurfaceLevel(uint32_t level, std::shared_ptr<IGfxSurface>* surface) override {
        return Surface(0, level, surface);
    }
    HRESULT LockRect(uint32_t level, TGfxLockedRect* locked, const TGfxRect* rect, uint32_t flags) override {
        return Lock("Texture::LockRect", 0, level, locked, rect, flags);
    }
    HRESULT UnlockRect(uint32_t level) override { return Unlock("Texture::UnlockRect", 0, level); }
};

// Cube texture over the same body, created with six faces. A face value of 6 or more returns an
// error before the shared code runs, so unlike a bad level it leaves no log entry and uses up no
// injected failure.
class TRecCubeTexture final : public TRecTextureBase<IGfxCubeTexture> {
public:
    using TRecTextureBase::TRecTextureBase;
    TGfxResourceType GetType() const override { return D3DRTYPE_CUBETEXTURE; }
    HRESULT GetLevelDesc(uint32_t level, TGfxSurfaceDesc* desc) override { return Desc(level, desc); }
    HRESULT GetCubeMapSurface(TGfxCubeFace face, uint32_t level,
                              std::shared_ptr<IGfxSurface>* surface) override {
        return face < 6 ? Surface(face, level, surface) : D3DERR_INVALIDCALL;
    }
    HRESULT LockRect(TGfxCubeFace face, uint32_t level, TGfxLockedRect* locked, const TGfxRect* rect,
                     uint32_t flags) override {
        return face < 6 ? Lock("CubeTexture::LockRect", face, level, locked, rect, flags)
                        : D3DERR_INVALIDCALL;
    }
    HRESULT UnlockRect(TGfxCubeFace face, uint32_t level) override {
        return face < 6 ? Unlock("CubeTexture::UnlockRect", face, level) : D3DERR_INVALIDCALL;
    }
};

// Nothing is drawn behind the caller's back here: every event has happened once it is issued.
class TRecQuery final : public IGfxQuery, public TRecResource {
public:
    using TRecResource::TRecResource;
    // Only an end marker is accepted, since an event query has no begin. Nothing is stored,
    // because GetData gives the same answer whether or not Issue was called.
    HRESULT Issue(uint32_t flags) override {
        return (flags & D3DISSUE_END) != 0 ? D3D_OK : D3DERR_INVALIDCALL;
    }
    // A null buffer is a plain "is it finished" poll and succeeds. Otherwise the buffer must hold
    // at least 4 bytes, and a 32-bit 1 is written to it.
    HRESULT GetData(void* data, uint32_t size, uint32_t) override {
        if (data == nullptr) return D3D_OK;
        if (size < sizeof(uint32_t)) return D3DERR_INVALIDCALL;
        const uint32_t done = 1;
        // Copied bytewise because the caller's buffer need not be aligned for a 32-bit value.
        std::memcpy(data, &done, sizeof(done));
        return D3D_OK;
    }
};

// Keeps the layout already worked out from the vertex elements, so binding the declaration later
// needs no parsing and can't fail on its contents.
class TRecDeclaration final : public IGfxVertexDeclaration, public TRecResource {
public:
    TRecDeclaration(int64_t id, const TGfxVertexLayout& layout) : TRecResource(id), layout(layout) {}
    TGfxVertexLayout layout;
};
class TRecVertexShader final : public IGfxVertexShader, public TRecResource {
public:
    using TRecResource::TRecResource;
};
class TRecPixelShader final : public IGfxPixelShader, public TRecResource {
public:
    using TRecResource::TRecResource;
};

// Finds the log id behind an interface pointer by a cast across to TRecResource. Null and objects
// of another implementation both give 0, so callers that accept null have to test the pointer
// separately to tell the two apart.
template <class T>
int64_t IdOf(const T* object) {
    const auto* resource = dynamic_cast<const TRecResource*>(object);
    return resource != nullptr ? resource->Id() : 0;
}

template <class T>
int64_t IdOf(const std::shared_ptr<T>& object) {
    return IdOf(object.get());
}

// Logs a float by its bit pattern, since arguments are integers and a conversion would lose the
// fraction. 1.0f becomes 0x3F800000, or 1065353216. The step through uint32_t keeps negative
// floats from turning into negative arguments, and 0.0f and -0.0f stay distinct.
int64_t Bits(float value) {
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof(bits));
    return bits;
}

// The device: it keeps bindings and state, checks requests against them and logs the result.
// Setters reject bad input without changing what is bound. The plain state getters neither log nor
// take injected failures, while those handing out the back buffer, render target or depth surface
// do both.
class TRecordingDevice final : public IGfxDevice {
public:
    // Makes the back buffer, and the depth surface if asked for, before anything else can run.
    // Those surfaces are made without log entries but use up ids, so the first texture's id isn't
    // 1.
    TRecordingDevice(std::shared_ptr<TRecordingShared> shared, const TGfxPresentParams& params)
        : m_shared(std::move(shared)) {
        MakeBackBuffer(params);
    }
    // Frees the slot for a new device. The lock ends with this body; the members are released
    // after it, and their destructors lock again as needed.
    ~TRecordingDevice() override {
        std::lock_guard<std::recursive_mutex> lock(m_shared->mutex);
        m_shared->deviceExists = false;
    }

    // --- states ---------------------------------------------------------------------------------------
    HRESULT SetRenderState(TGfxRenderStateType state, uint32_t value) override {
        return Call("SetRenderState", {state, value}, [&] {
            // The flag is required by the state block but not used further, so setting the same
            // value twice gives two log entries.
            bool changed = false;
            return m_state.SetRenderState(state, value, &changed);
        });
    }
    HRESULT GetRenderState(TGfxRenderStateType state, uint32_t* value) override {
        std::lock_guard<std::recursive_mutex> lock(m_shared->mutex);
        // The range is tested before the state block is asked, and on failure the caller's
        // variable stays untouched.
        if (value == nullptr || state >= kRenderStateCount) return D3DERR_INVALIDCALL;
        *value = m_state.RenderState(state);
        return D3D_OK;
    }
    HRESULT SetTextureStageState(uint32_t stage, TGfxTextureStageStateType type, uint32_t value) override {
        return Call("SetTextureStageState", {stage, type, value}, [&] {
            bool changed = false;
            return m_state.SetTextureStageState(stage, type, value, &changed);
        });
    }
    HRESULT GetTextureStageState(uint32_t stage, TGfxTextureStageStateType type, uint32_t* value) override {
        std::lock_guard<std::recursive_mutex> lock(m_shared->mutex);
        // Stage and type are checked together before the lookup; the output is written only if
        // both are in range.
        if (value == nullptr || stage >= kMaxTextureStages || type >= kTextureStageStateCount) {
            return D3DERR_INVALIDCALL;
        }
        *value = m_state.StageState(stage, type);
        return D3D_OK;
    }
    HRESULT SetSamplerState(uint32_t sampler, TGfxSamplerStateType type, uint32_t value) override {
        return Call("SetSamplerState", {sampler, type, value}, [&] {
            bool changed = false;
            return m_state.SetSamplerState(sampler, type, value, &changed);
        });
    }
    HRESULT GetSamplerState(uint32_t sampler, TGfxSamplerStateType type, uint32_t* value) override {
        std::lock_guard<std::recursive_mutex> lock(m_shared->mutex);
        if (value == nullptr || sampler >= kMaxSamplers || type >= kSamplerStateCount)
            return D3DERR_INVALIDCALL;
        *value = m_state.SamplerState(sampler, type);
        return D3D_OK;
    }
    HRESULT SetTexture(uint32_t stage, std::shared_ptr<IGfxBaseTexture> texture) override {
        std::lock_guard<std::recursive_mutex> lock(m_shared->mutex);
        HRESULT hr = Injected("SetTexture");
        // The stage test protects the array index below. A null texture is allowed and unbinds the
        // stage, whereas a texture with id 0 wasn't made here and is refused.
        if (hr == D3D_OK && (stage >= kMaxTextureStages || (texture && IdOf(texture) == 0))) {
            hr = D3DERR_INVALIDCALL;
        }
        // Taken before the move below leaves texture empty; afterwards the log would show 0 for
        // each successful bind.
        const int64_t id = IdOf(texture);
        if (hr == D3D_OK) m_textures[stage] = std::move(texture);
        m_shared->Record("SetTexture", {stage, id}, hr);
        return hr;
    }
    HRESULT GetTexture(uint32_t stage, std::shared_ptr<IGfxBaseTexture>* texture) override {
        std::lock_guard<std::recursive_mutex> lock(m_shared->mutex);
        if (texture == nullptr || stage >= kMaxTextureStages) return D3DERR_INVALIDCALL;
        *texture = m_textures[stage];
        return D3D_OK;
    }
    // Logs the state followed by the matrix values row by row, as float bit patterns. The values
    // are logged even when the call fails.
    HRESULT SetTransform(TGfxTransformStateType state, const TGfxMatrix& matrix) override {
        std::lock_guard<std::recursive_mutex> lock(m_shared->mutex);
        HRESULT hr = Injected("SetTransform");
        if (hr == D3D_OK) hr = m_state.SetTransform(state, matrix);
        std::vector<int64_t> args{state};
        for (const auto& row : matrix.m) {
            for (float v : row) args.push_back(Bits(v));
        }
        m_shared->Record("SetTransform", std::move(args), hr);
        return hr;
    }
    HRESULT GetTransform(TGfxTransformStateType state, TGfxMatrix* matrix) override {
        std::lock_guard<std::recursive_mutex> lock(m_shared->mutex);
        return m_state.GetTransform(state, matrix);
    }
    HRESULT SetLight(uint32_t index, const TGfxLight& light) override {
        // Only the index and the light type go into the log; the remaining fields can be read back
        // with GetLight.
        return Call("SetLight", {index, light.Type}, [&] { return m_state.SetLight(index, light); });
    }
    HRESULT GetLight(uint32_t index, TGfxLight* light) override {
        std::lock_guard<std::recursive_mutex> lock(m_shared->mutex);
        return m_state.GetLight(index, light);
    }
    HRESULT LightEnable(uint32_t index, bool enable) override {
        return Call("LightEnable", {index, enable ? 1 : 0},
                    [&] { return m_state.LightEnable(index, enable); });
    }
    HRESULT GetLightEnable(uint32_t index, bool* enable) override {
        std::lock_guard<std::recursive_mutex> lock(m_shared->mutex);
        return m_state.GetLightEnable(index, enable);
    }
    HRESULT SetMaterial(const TGfxMaterial& material) override {
        std::lock_guard<std::recursive_mutex> lock(m_shared->mutex);
        HRESULT hr = Injected("SetMaterial");
        if (hr == D3D_OK) m_state.material = material;
        // Recorded without arguments, so a test that cares about the colors has to ask
        // GetMaterial.
        m_shared->Record("SetMaterial", {}, hr);
        return hr;
    }
    HRESULT GetMaterial(TGfxMaterial* material) override {
        std::lock_guard<std::recursive_mutex> lock(m_shared->mutex);
        if (material == nullptr) return D3DERR_INVALIDCALL;
        *material = m_state.material;
        return D3D_OK;
    }
    // The viewport has to fit inside the current render target, so the target must be set first.
    // ClearTarget depends on this, since it writes pixels inside the viewport without checking the
    // image size again.
    HRESULT SetViewport(const TGfxViewport& viewport) override {
        std::lock_guard<std::recursive_mutex> lock(m_shared->mutex);
        HRESULT hr = Injected("SetViewport");
        TGfxSurfaceDesc target;
        TargetDesc(&target);
        // The sums are made in 64 bits so they can't wrap: X 0xFFFFFFFF plus Width 2 would
        // otherwise come out as 1 and pass.
        if (hr == D3D_OK && (static_cast<uint64_t>(viewport.X) + viewport.Width > target.Width ||
                             static_cast<uint64_t>(viewport.Y) + viewport.Height > target.Height)) {
            hr = D3DERR_INVALIDCALL;
        }
        if (hr == D3D_OK) m_state.viewport = viewport;
        m_shared->Record("SetViewport", {viewport.X, viewport.Y, viewport.Width, viewport.Height}, hr);
        return hr;
    }
    HRESULT GetViewport(TGfxViewport* viewport) override {
        std::lock_guard<std::recursive_mutex> lock(m_shared->mutex);
        if (viewport == nullptr) return D3DERR_INVALIDCALL;
        *viewport = m_state.viewport;
        return D3D_OK;
    }
    HRESULT SetScissorRect(const TGfxRect& rect) override {
        std::lock_guard<std::recursive_mutex> lock(m_shared->mutex);
        HRESULT hr = Injected("SetScissorRect");
        // Stored without comparing it to the target. A rectangle reaching outside does no harm in
        // ClearTarget, which intersects it with the viewport.
        if (hr == D3D_OK) m_state.scissor = rect;
        m_shared->Record("SetScissorRect", {rect.left, rect.top, rect.right, rect.bottom}, hr);
        return hr;
    }
    HRESULT GetScissorRect(TGfxRect* rect) override {
        std::lock_guard<std::recursive_mutex> lock(m_shared->mutex);
        if (rect == nullptr) return D3DERR_INVALIDCALL;
        *rect = m_state.scissor;
        return D3D_OK;
    }
    // Vertex format code and vertex declaration exclude each other: a successful call here drops
    // the bound declaration, and SetVertexDeclaration sets the code to 0. The last one set decides
    // the layout for draws.
    HRESULT SetFVF(uint32_t fvf) override {
        std::lock_guard<std::recursive_mutex> lock(m_shared->mutex);
        TGfxVertexLayout layout;
        HRESULT hr = Injected("SetFVF");
        // Parsed into a local, so a code that can't be turned into a layout leaves the current
        // layout in place.
        if (hr == D3D_OK && !LayoutFromFvf(fvf, &layout)) hr = D3DERR_INVALIDCALL;
        if (hr == D3D_OK) {
            m_state.fvf = fvf;
            m_layout = layout;
            m_hasLayout = true;
            m_declaration.reset();
        }
        m_shared->Record("SetFVF", {fvf}, hr);
        return hr;
    }
    HRESULT GetFVF(uint32_t* fvf) override {
        std::lock_guard<std::recursive_mutex> lock(m_shared->mutex);
        if (fvf == nullptr) return D3DERR_INVALIDCALL;
        *fvf = m_state.fvf;
        return D3D_OK;
    }
    // Converts the elements to a layout straight away, so bad elements are reported here and not
    // at bind or draw time. On failure no id is used up and the log shows no object.
    HRESULT CreateVertexDeclaration(const TGfxVertexElement* elements,
                                    std::shared_ptr<IGfxVertexDeclaration>* declaration) override {
        std::lock_guard<std::recursive_mutex> lock(m_shared->mutex);
        TGfxVertexLayout layout;
        HRESULT hr = Injected("CreateVertexDeclaration");
        if (hr == D3D_OK && (declaration == nullptr || !LayoutFromDeclaration(elements, &layout))) {
            hr = D3DERR_INVALIDCALL;
        }
        int64_t id = 0;
        if (hr == D3D_OK) {
            id = m_shared->NewId();
            *declaration = std::make_shared<TRecDeclaration>(id, layout);
        }
        m_shared->Record("CreateVertexDeclaration", {}, hr, id);
        return hr;
    }
    HRESULT SetVertexDeclaration(std::shared_ptr<IGfxVertexDeclaration> declaration) override {
        std::lock_guard<std::recursive_mutex> lock(m_shared->mutex);
        HRESULT hr = Injected("SetVertexDeclaration");
        auto* decl = dynamic_cast<TRecDeclaration*>(declaration.get());
        // Null passes and unbinds; a declaration that isn't of this device's own class is refused.
        if (hr == D3D_OK && declaration && decl == nullptr) hr = D3DERR_INVALIDCALL;
        if (hr == D3D_OK) {
            // Binding null leaves no layout at all, and CheckDraw then refuses draws until a
            // format code or declaration is set.
            m_hasLayout = decl != nullptr;
            if (decl != nullptr) m_layout = decl->layout;
            m_state.fvf = 0;
            m_declaration = std::move(declaration);
        }
        // The raw pointer is still valid after the move, because either m_declaration or the
        // untouched parameter holds the object.
        m_shared->Record("SetVertexDeclaration", {decl != nullptr ? decl->Id() : 0}, hr);
        return hr;
    }
    HRESULT CreateVertexShader(TGfxShaderProgram program,
                               std::shared_ptr<IGfxVertexShader>* shader) override {
        // The program passed must be the one vertex program expected here; a pixel program yields
        // D3DERR_INVALIDCALL.
        return MakeShader<TRecVertexShader>("CreateVertexShader", program, TGfxShaderProgram::ToonVertex,
                                            shader);
    }
    HRESULT CreatePixelShader(TGfxShaderProgram program, std::shared_ptr<IGfxPixelShader>* shader) override {
        return MakeShader<TRecPixelShader>("CreatePixelShader", program, TGfxShaderProgram::ToonPixel,
                                           shader);
    }
    HRESULT SetVertexShader(std::shared_ptr<IGfxVertexShader> shader) override {
        return BindShader("SetVertexShader", std::move(shader), &m_vertexShader);
    }
    HRESULT SetPixelShader(std::shared_ptr<IGfxPixelShader> shader) override {
        return BindShader("SetPixelShader", std::move(shader), &m_pixelShader);
    }
    // Checks and logs the constants but keeps no copy in the device; the log entry is where the
    // values can be found.
    HRESULT SetVertexShaderConstantF(uint32_t start, const float* data, uint32_t count) override {
        return RecordConstants("SetVertexShaderConstantF", start, data, count);
    }
    HRESULT SetPixelShaderConstantF(uint32_t start, const float* data, uint32_t count) override {
        return RecordConstants("SetPixelShaderConstantF", start, data, count);
    }

    // --- resources ------------------------------------------------------------------------------------
    HRESULT CreateTexture(uint32_t width, uint32_t height, uint32_t levels, uint32_t usage, TGfxFormat format,
                          TGfxPool pool, std::shared_ptr<IGfxTexture>* texture) override {
        std::lock_guard<std::recursive_mutex> lock(m_shared->mutex);
        HRESULT hr = Injected("CreateTexture");
        // The request is validated before any image is allocated, so a refused texture costs
        // neither memory nor an id.
        if (hr == D3D_OK) hr = CheckTextureRequest(width, height, usage, format, pool, D3DRTYPE_TEXTURE);
        if (hr == D3D_OK && texture == nullptr) hr = D3DERR_INVALIDCALL;
        int64_t id = 0;
        if (hr == D3D_OK) {
            auto made =
                std::make_shared<TRecTexture>(m_shared, 1, width, height, levels, usage, format, pool);
            // Read before the move empties made. This is the id that later appears in SetTexture
            // and the lock calls.
            id = made->Id();
            *texture = std::move(made);
        }
        m_shared->Record("CreateTexture", {width, height, levels, usage, format, pool}, hr, id);
        return hr;
    }
    HRESULT CreateCubeTexture(uint32_t edge, uint32_t levels, uint32_t usage, TGfxFormat format,
                              TGfxPool pool, std::shared_ptr<IGfxCubeTexture>* texture) override {
        std::lock_guard<std::recursive_mutex> lock(m_shared->mutex);
        HRESULT hr = Injected("CreateCubeTexture");
        // A cube has one edge length, checked as both width and height against the same limits as
        // a plain texture.
        if (hr == D3D_OK) hr = CheckTextureRequest(edge, edge, usage, format, pool, D3DRTYPE_CUBETEXTURE);
        if (hr == D3D_OK && texture == nullptr) hr = D3DERR_INVALIDCALL;
        int64_t id = 0;
        if (hr == D3D_OK) {
            auto made =
                std::make_shared<TRecCubeTexture>(m_shared, 6, edge, edge, levels, usage, format, pool);
            id = made->Id();
            *texture = std::move(made);
        }
        m_shared->Record("CreateCubeTexture", {edge, levels, usage, format, pool}, hr, id);
        return hr;
    }
    HRESULT CreateOffscreenPlainSurface(uint32_t width, uint32_t height, TGfxFormat format, TGfxPool pool,
                                        std::shared_ptr<IGfxSurface>* surface) override {
        std::lock_guard<std::recursive_mutex> lock(m_shared->mutex);
        HRESULT hr = Injected("CreateOffscreenPlainSurface");
        // Formats without a byte size per pixel are refused, as the image couldn't be given a
        // pitch. The managed pool isn't accepted for plain surfaces.
        if (hr == D3D_OK && (surface == nullptr || width == 0 || height == 0 || BytesPerPixel(format) == 0 ||
                             pool == D3DPOOL_MANAGED)) {
            hr = D3DERR_INVALIDCALL;
        }
        int64_t id = 0;
        if (hr == D3D_OK) {
            TGfxSurfaceDesc desc;
            desc.Format = format;
            desc.Pool = pool;
            desc.Width = width;
            desc.Height = height;
            id = MakeSurface(desc, true, surface);
        }
        m_shared->Record("CreateOffscreenPlainSurface", {width, height, format, pool}, hr, id);
        return hr;
    }
    HRESULT CreateDepthStencilSurface(uint32_t width, uint32_t height, TGfxFormat format,
                                      TGfxMultiSampleType multiSample, uint32_t quality, bool discard,
                                      std::shared_ptr<IGfxSurface>* surface) override {
        std::lock_guard<std::recursive_mutex> lock(m_shared->mutex);
        HRESULT hr = Injected("CreateDepthStencilSurface");
        // The accepted formats come from the options at the time of the call, so SetOptions can
        // narrow them on a running device.
        const auto& formats = m_shared->options.depthFormats;
        if (hr == D3D_OK && (surface == nullptr || width == 0 || height == 0 ||
                             std::find(formats.begin(), formats.end(), format) == formats.end())) {
            hr = D3DERR_INVALIDCALL;
        }
        int64_t id = 0;
        if (hr == D3D_OK) {
            TGfxSurfaceDesc desc;
            desc.Format = format;
            desc.Usage = D3DUSAGE_DEPTHSTENCIL;
            desc.MultiSampleType = multiSample;
            desc.MultiSampleQuality = quality;
            desc.Width = width;
            desc.Height = height;
            // Not lockable, and as a depth format the image has no pixel bytes anyway; size,
            // format and sample settings are what it carries.
            id = MakeSurface(desc, false, surface);
        }
        m_shared->Record("CreateDepthStencilSurface",
                         {width, height, format, multiSample, quality, discard ? 1 : 0}, hr, id);
        return hr;
    }
    HRESULT GetBackBuffer(uint32_t swapChain, uint32_t index, TGfxBackBufferType type,
                          std::shared_ptr<IGfxSurface>* surface) override {
        std::lock_guard<std::recursive_mutex> lock(m_shared->mutex);
        HRESULT hr = Injected("GetBackBuffer");
        // There is one swap chain with one back buffer, so both indices have to be 0.
        if (hr == D3D_OK && (surface == nullptr || swapChain != 0 || index != 0)) hr = D3DERR_INVALIDCALL;
        if (hr == D3D_OK) *surface = m_backBuffer;
        m_shared->Record("GetBackBuffer", {swapChain, index, type}, hr,
                         hr == D3D_OK ? IdOf(m_backBuffer) : 0);
        return hr;
    }
    HRESULT GetRenderTarget(uint32_t index, std::shared_ptr<IGfxSurface>* surface) override {
        std::lock_guard<std::recursive_mutex> lock(m_shared->mutex);
        HRESULT hr = Injected("GetRenderTarget");
        if (hr == D3D_OK && (surface == nullptr || index != 0)) hr = D3DERR_INVALIDCALL;
        if (hr == D3D_OK) *surface = m_renderTarget;
        m_shared->Record("GetRenderTarget", {index}, hr, hr == D3D_OK ? IdOf(m_renderTarget) : 0);
        return hr;
    }
    // Null is refused here, unlike in SetDepthStencilSurface, so there is always a target. That,
    // and the cast to TRecSurface, lets TargetDesc and ClearTarget use the target without testing
    // it. A level surface of a render-target texture is accepted, as it carries the texture's
    // usage.
    HRESULT SetRenderTarget(uint32_t index, std::shared_ptr<IGfxSurface> surface) override {
        std::lock_guard<std::recursive_mutex> lock(m_shared->mutex);
        HRESULT hr = Injected("SetRenderTarget");
        auto* target = dynamic_cast<TRecSurface*>(surface.get());
        if (hr == D3D_OK &&
            (index != 0 || target == nullptr || (target->Image().desc.Usage & D3DUSAGE_RENDERTARGET) == 0)) {
            hr = D3DERR_INVALIDCALL;
        }
        // Taken before the move, like the ids in the other setters.
        const int64_t id = IdOf(surface);
        if (hr == D3D_OK) {
            m_renderTarget = std::move(surface);
            const TGfxSurfaceDesc& desc = target->Image().desc;
            // A new target resets viewport and scissor to its full size, so a viewport left from a
            // larger target can't reach outside a smaller one. Callers who want a smaller area set
            // it after this call.
            m_state.viewport = TGfxViewport{0, 0, desc.Width, desc.Height, 0.0f, 1.0f};
            m_state.scissor =
                TGfxRect{0, 0, static_cast<int32_t>(desc.Width), static_cast<int32_t>(desc.Height)};
        }
        m_shared->Record("SetRenderTarget", {index, id}, hr);
        return hr;
    }
    HRESULT GetDepthStencilSurface(std::shared_ptr<IGfxSurface>* surface) override {
        std::lock_guard<std::recursive_mutex> lock(m_shared->mutex);
        HRESULT hr = Injected("GetDepthStencilSurface");
        if (hr == D3D_OK && surface == nullptr) hr = D3DERR_INVALIDCALL;
        // No bound depth surface is a separate result, D3DERR_NOTFOUND, and not an invalid call.
        if (hr == D3D_OK && !m_depth) hr = D3DERR_NOTFOUND;
        if (hr == D3D_OK) *surface = m_depth;
        m_shared->Record("GetDepthStencilSurface", {}, hr, hr == D3D_OK ? IdOf(m_depth) : 0);
        return hr;
    }
    HRESULT SetDepthStencilSurface(std::shared_ptr<IGfxSurface> surface) override {
        std::lock_guard<std::recursive_mutex> lock(m_shared->mutex);
        HRESULT hr = Injected("SetDepthStencilSurface");
        auto* depth = dynamic_cast<TRecSurface*>(surface.get());
        // Null unbinds the depth surface. Anything else has to be a surface made here with a depth
        // format; its size isn't compared with the target.
        if (hr == D3D_OK && surface && (depth == nullptr || !IsDepthFormat(depth->Image().desc.Format))) {
            hr = D3DERR_INVALIDCALL;
        }
        const int64_t id = IdOf(surface);
        if (hr == D3D_OK) m_depth = std::move(surface);
        m_shared->Record("SetDepthStencilSurface", {id}, hr);
        return hr;
    }
    // Copies a render target to system memory so its pixels can be locked and read. The target
    // itself may not be lockable, which makes this the way to see what Clear wrote.
    HRESULT GetRenderTargetData(std::shared_ptr<IGfxSurface> renderTarget,
                                std::shared_ptr<IGfxSurface> destination) override {
        std::lock_guard<std::recursive_mutex> lock(m_shared->mutex);
        HRESULT hr = Injected("GetRenderTargetData");
        auto* source = dynamic_cast<TRecSurface*>(renderTarget.get());
        auto* target = dynamic_cast<TRecSurface*>(destination.get());
        if (hr == D3D_OK) {
            if (source == nullptr || target == nullptr) {
                hr = D3DERR_INVALIDCALL;
            } else {
                TMemImage& from = source->Image();
                TMemImage& to = target->Image();
                // Equal width and equal pitch together mean equal bytes per pixel, so the rows
                // line up for a plain copy. The destination must not be locked, since assigning
                // its byte vector could move the storage under the pointer handed out.
                if ((from.desc.Usage & D3DUSAGE_RENDERTARGET) == 0 || to.desc.Pool != D3DPOOL_SYSTEMMEM ||
                    from.desc.Width != to.desc.Width || from.desc.Height != to.desc.Height ||
                    from.pitch != to.pitch || to.locked) {
                    hr = D3DERR_INVALIDCALL;
                } else {
                    // Raw bytes, with no conversion between formats.
                    to.bytes = from.bytes;
                }
            }
        }
        m_shared->Record("GetRenderTargetData", {IdOf(renderTarget), IdOf(destination)}, hr);
        return hr;
    }
    HRESULT SetCursorProperties(uint32_t x, uint32_t y, std::shared_ptr<IGfxSurface> image) override {
        std::lock_guard<std::recursive_mutex> lock(m_shared->mutex);
        HRESULT hr = Injected("SetCursorProperties");
        // The cast also fails for null, so a cursor image is required. Only its id is logged; the
        // pixels aren't read.
        if (hr == D3D_OK && dynamic_cast<TRecSurface*>(image.get()) == nullptr) hr = D3DERR_INVALIDCALL;
        m_shared->Record("SetCursorProperties", {x, y, IdOf(image)}, hr);
        return hr;
    }
    void SetCursorPosition(int32_t x, int32_t y, uint32_t flags) override {
        std::lock_guard<std::recursive_mutex> lock(m_shared->mutex);
        m_shared->Record("SetCursorPosition", {x, y, flags}, D3D_OK);
    }
    bool ShowCursor(bool show) override {
        std::lock_guard<std::recursive_mutex> lock(m_shared->mutex);
        // The caller gets the former visibility, not the new one. The cursor counts as shown at
        // the start.
        const bool previous = m_cursorShown;
        m_cursorShown = show;
        m_shared->Record("ShowCursor", {show ? 1 : 0}, D3D_OK);
        return previous;
    }

    // --- draws ----------------------------------------------------------------------------------------
    HRESULT BeginScene() override {
        std::lock_guard<std::recursive_mutex> lock(m_shared->mutex);
        HRESULT hr = Injected("BeginScene");
        if (hr == D3D_OK && m_lost) hr = D3DERR_DEVICELOST;
        if (hr == D3D_OK && m_inScene) hr = D3DERR_INVALIDCALL;
        if (hr == D3D_OK) m_inScene = true;
        m_shared->Record("BeginScene", {}, hr);
        return hr;
    }
    HRESULT EndScene() override {
        std::lock_guard<std::recursive_mutex> lock(m_shared->mutex);
        HRESULT hr = Injected("EndScene");
        // Only the open scene matters here, not device loss, so a scene that was open when the
        // device was lost can still be closed.
        if (hr == D3D_OK && !m_inScene) hr = D3DERR_INVALIDCALL;
        if (hr == D3D_OK) m_inScene = false;
        m_shared->Record("EndScene", {}, hr);
        return hr;
    }
    HRESULT Clear(uint32_t rectCount, const TGfxRect* rects, uint32_t flags, TGfxColor color, float z,
                  uint32_t stencil) override {
        std::lock_guard<std::recursive_mutex> lock(m_shared->mutex);
        HRESULT hr = Injected("Clear");
        // Clearing depth or stencil needs a bound depth surface, though no depth values are stored
        // and nothing further happens for those flags.
        if (hr == D3D_OK && (flags & (D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL)) != 0 && !m_depth) {
            hr = D3DERR_INVALIDCALL;
        }
        // Count and pointer must agree: a count without rectangles fails, and so does a rectangle
        // pointer with a count of 0.
        if (hr == D3D_OK && (rectCount > 0) != (rects != nullptr)) hr = D3DERR_INVALIDCALL;
        // On a lost device the call still succeeds and is logged, but the pixels stay as they are.
        if (hr == D3D_OK && (flags & D3DCLEAR_TARGET) != 0 && !m_lost) ClearTarget(rectCount, rects, color);
        m_shared->Record("Clear", {rectCount, flags, color, Bits(z), stencil}, hr);
        return hr;
    }
    HRESULT DrawPrimitiveUP(TGfxPrimitiveType type, uint32_t primitiveCount, const void* vertices,
                            uint32_t stride) override {
        std::lock_guard<std::recursive_mutex> lock(m_shared->mutex);
        TGfxCall call;
        call.name = "DrawPrimitiveUP";
        call.args = {type, primitiveCount, stride};
        call.result = Injected("DrawPrimitiveUP");
        const uint32_t count = VertexCountFor(type, primitiveCount);
        // Checked before the bytes are read, because a null pointer or a stride below the layout
        // size must not reach the copy.
        if (call.result == D3D_OK) call.result = CheckDraw(count, vertices, stride);
        if (call.result == D3D_OK) {
            const auto* bytes = static_cast<const uint8_t*>(vertices);
            // The vertices belong to the caller and may change after the call, so the log keeps
            // its own copy. Four vertices with a stride of 20 give 80 bytes. A failed draw is
            // logged with none.
            call.vertices.assign(bytes, bytes + static_cast<size_t>(count) * stride);
        }
        const HRESULT hr = call.result;
        m_shared->log.Record(std::move(call));
        return hr;
    }
    HRESULT DrawIndexedPrimitiveUP(TGfxPrimitiveType type, uint32_t minIndex, uint32_t vertexCount,
                                   uint32_t primitiveCount, const void* indices, TGfxFormat indexFormat,
                                   const void* vertices, uint32_t stride) override {
        std::lock_guard<std::recursive_mutex> lock(m_shared->mutex);
        TGfxCall call;
        call.name = "DrawIndexedPrimitiveUP";
        call.args = {type, minIndex, vertexCount, primitiveCount, indexFormat, stride};
        call.result = Injected("DrawIndexedPrimitiveUP");
        const uint32_t indexCount = VertexCountFor(type, primitiveCount);
        // Any format other than the two index formats gives 0, which the next test refuses.
        const uint32_t indexBytes = indexFormat == D3DFMT_INDEX16 ? 2 : indexFormat == D3DFMT_INDEX32 ? 4 : 0;
        if (call.result == D3D_OK && (indices == nullptr || indexBytes == 0))
            call.result = D3DERR_INVALIDCALL;
        if (call.result == D3D_OK) call.result = CheckDraw(minIndex + vertexCount, vertices, stride);
        if (call.result == D3D_OK) {
            const auto* index = static_cast<const uint8_t*>(indices);
            for (uint32_t i = 0; i < indexCount && call.result == D3D_OK; ++i) {
                uint32_t value = 0;
                if (indexBytes == 2) {
                    uint16_t v16;
                    // Copied out because the index data comes as an untyped pointer that need not
                    // be aligned.
                    std::memcpy(&v16, index + i * 2, 2);
                    value = v16;
                } else {
                    std::memcpy(&value, index + i * 4, 4);
                }
                if (value < minIndex || value >= minIndex + vertexCount) call.result = D3DERR_INVALIDCALL;
            }
        }
        if (call.result == D3D_OK) {
            const auto* bytes = static_cast<const uint8_t*>(vertices);
            // Starts at vertex 0 and not at minIndex, so the logged indices fit the logged
            // vertices without an offset. With minIndex 4, vertexCount 4 and a stride of 24, 8 *
            // 24 = 192 bytes are kept.
            call.vertices.assign(bytes, bytes + static_cast<size_t>(minIndex + vertexCount) * stride);
            const auto* index = static_cast<const uint8_t*>(indices);
            call.indices.assign(index, index + static_cast<size_t>(indexCount) * indexBytes);
        }
        const HRESULT hr = call.result;
        m_shared->log.Record(std::move(call));
        return hr;
    }
    // Doesn't touch any image and doesn't ask whether a scene is open; device loss and injected
    // failures are its two ways to fail.
    HRESULT Present() override {
        std::lock_guard<std::recursive_mutex> lock(m_shared->mutex);
        HRESULT hr = Injected("Present");
        if (hr == D3D_OK && m_lost) hr = D3DERR_DEVICELOST;
        m_shared->Record("Present", {}, hr);
        return hr;
    }

    // --- device ---------------------------------------------------------------------------------------
    HRESULT GetDeviceCaps(TGfxCaps* caps) override {
        std::lock_guard<std::recursive_mutex> lock(m_shared->mutex);
        if (caps == nullptr) return D3DERR_INVALIDCALL;
        *caps = m_shared->options.caps;
        return D3D_OK;
    }
    HRESULT GetPresentParameters(TGfxPresentParams* params) override {
        std::lock_guard<std::recursive_mutex> lock(m_shared->mutex);
        if (params == nullptr) return D3DERR_INVALIDCALL;
        *params = m_params;
        return D3D_OK;
    }
    // Tells a caller how to go on after a loss: D3DERR_DEVICELOST means wait,
    // D3DERR_DEVICENOTRESET means Reset will now be accepted.
    HRESULT TestCooperativeLevel() override {
        std::lock_guard<std::recursive_mutex> lock(m_shared->mutex);
        HRESULT hr = Injected("TestCooperativeLevel");
        if (hr == D3D_OK && m_lost) hr = m_resettable ? D3DERR_DEVICENOTRESET : D3DERR_DEVICELOST;
        m_shared->Record("TestCooperativeLevel", {}, hr);
        return hr;
    }
    // Works on a healthy device too, where it serves to change the back buffer. On failure nothing
    // is released, so the old surfaces and bindings stay usable for another attempt.
    HRESULT Reset(const TGfxPresentParams& params) override {
        std::lock_guard<std::recursive_mutex> lock(m_shared->mutex);
        HRESULT hr = Injected("Reset");
        // While the loss isn't resettable, Reset fails until AllowReset has been called.
        if (hr == D3D_OK && m_lost && !m_resettable) hr = D3DERR_DEVICELOST;
        if (hr == D3D_OK) {
            m_lost = false;
            m_inScene = false;
            // Releasing the last reference runs the resource's destructor, which locks the shared
            // mutex again while it is held here.
            for (auto& texture : m_textures) texture.reset();
            m_vertexShader.reset();
            m_pixelShader.reset();
            m_declaration.reset();
            // A layout doesn't survive, so a caller has to set its vertex format or declaration
            // again before drawing.
            m_hasLayout = false;
            MakeBackBuffer(params);
        }
        // Logs the values as requested, before defaults and the sample limit were applied.
        m_shared->Record("Reset", {params.BackBufferWidth, params.BackBufferHeight, params.MultiSampleType},
                         hr);
        return hr;
    }
    HRESULT SetDialogBoxMode(bool enable) override {
        std::lock_guard<std::recursive_mutex> lock(m_shared->mutex);
        const HRESULT hr = Injected("SetDialogBoxMode");
        m_shared->Record("SetDialogBoxMode", {enable ? 1 : 0}, hr);
        return hr;
    }
    // Puts the device in the lost state; with resettable false it stays there until AllowReset
    // permits a Reset. Bindings and an open scene are kept.
    void SimulateDeviceLoss(bool resettable) override {
        std::lock_guard<std::recursive_mutex> lock(m_shared->mutex);
        m_lost = true;
        m_resettable = resettable;
        // Only registered default-pool images lose their contents, which lets a test notice a
        // resource that wasn't filled again. Managed and system memory images keep their bytes.
        for (TMemImage* image : m_shared->defaultImages)
            std::fill(image->bytes.begin(), image->bytes.end(), 0);
        m_shared->Record("SimulateDeviceLoss", {resettable ? 1 : 0}, D3D_OK);
    }
    void AllowReset() override {
        std::lock_guard<std::recursive_mutex> lock(m_shared->mutex);
        m_resettable = true;
        m_shared->Record("AllowReset", {}, D3D_OK);
    }
    HRESULT CreateQuery(TGfxQueryType type, std::shared_ptr<IGfxQuery>* query) override {
        std::lock_guard<std::recursive_mutex> lock(m_shared->mutex);
        HRESULT hr = Injected("CreateQuery");
        if (hr == D3D_OK && query == nullptr) hr = D3DERR_INVALIDCALL;
        // Only event queries exist here; other types are reported as not available, which differs
        // from the invalid-call result for a null output pointer.
        if (hr == D3D_OK && type != D3DQUERYTYPE_EVENT) hr = D3DERR_NOTAVAILABLE;
        int64_t id = 0;
        if (hr == D3D_OK) {
            id = m_shared->NewId();
            *query = std::make_shared<TRecQuery>(id);
        }
        m_shared->Record("CreateQuery", {static_cast<int64_t>(type)}, hr, id);
        return hr;
    }

private:
    // Each call uses up one queued failure, so a method must ask once per recorded call. Asking
    // twice would shorten the run of failures set up by FailNext.
    HRESULT Injected(std::string_view name) { return m_shared->log.TakeFailure(name); }

    template <class TShader, class TInterface>
    HRESULT MakeShader(const char* name, TGfxShaderProgram program, TGfxShaderProgram expected,
                       std::shared_ptr<TInterface>* shader) {
        std::lock_guard<std::recursive_mutex> lock(m_shared->mutex);
        HRESULT hr = Injected(name);
        // Each shader kind accepts exactly one program. The shader object holds only its id, as
        // nothing is compiled or run.
        if (hr == D3D_OK && (shader == nullptr || program != expected)) hr = D3DERR_INVALIDCALL;
        int64_t id = 0;
        if (hr == D3D_OK) {
            id = m_shared->NewId();
            *shader = std::make_shared<TShader>(id);
        }
        m_shared->Record(name, {static_cast<int64_t>(program)}, hr, id);
        return hr;
    }

    template <class TInterface>
    HRESULT BindShader(const char* name, std::shared_ptr<TInterface> shader,
                       std::shared_ptr<TInterface>* slot) {
        // Computed up front because the body moves shader away, and the id is needed for the log
        // either way.
        const int64_t id = IdOf(shader);
        return Call(name, {id}, [&] {
            // Id 0 with a pointer present means a foreign object. A null shader also has id 0 but
            // passes and clears the slot.
            if (shader && id == 0) return D3DERR_INVALIDCALL;
            *slot = std::move(shader);
            return D3D_OK;
        });
    }

    // One recorded call: an injected failure wins, else the body decides; either way the call is logged.
    template <class TBody>
    HRESULT Call(const char* name, std::vector<int64_t> args, TBody&& body) {
        std::lock_guard<std::recursive_mutex> lock(m_shared->mutex);
        HRESULT hr = Injected(name);
        if (hr == D3D_OK) hr = body();
        // Recorded after the body has run, so the entry carries the final result.
        m_shared->Record(name, std::move(args), hr);
        return hr;
    }

    HRESULT RecordConstants(const char* name, uint32_t start, const float* data, uint32_t count) {
        std::lock_guard<std::recursive_mutex> lock(m_shared->mutex);
        HRESULT hr = Injected(name);
        if (hr == D3D_OK && (data == nullptr || start + count > 256)) hr = D3DERR_INVALIDCALL;
        // The log entry holds the start register, the register count and then four floats per
        // register as bit patterns. Two registers from 10 on give 10, 2 and eight values. A failed
        // call logs only the first two, as its data may be null.
        std::vector<int64_t> args{start, count};
        if (hr == D3D_OK) {
            for (uint32_t i = 0; i < count * 4; ++i) args.push_back(Bits(data[i]));
        }
        m_shared->Record(name, std::move(args), hr);
        return hr;
    }

    // Common checks for plain and cube textures, reading the options live so a test can change
    // them between calls.
    HRESULT CheckTextureRequest(uint32_t width, uint32_t height, uint32_t usage, TGfxFormat format,
                                TGfxPool pool, TGfxResourceType type) {
        const TRecordingOptions& options = m_shared->options;
        if (width == 0 || height == 0) return D3DERR_INVALIDCALL;
        if (width > options.caps.MaxTextureWidth || height > options.caps.MaxTextureHeight) {
            return D3DERR_INVALIDCALL;
        }
        // Render targets have their own format list, so a format good for sampling may still be
        // refused as a target.
        const auto& formats =
            (usage & D3DUSAGE_RENDERTARGET) ? options.renderTargetFormats : options.textureFormats;
        if (std::find(formats.begin(), formats.end(), format) == formats.end()) return D3DERR_INVALIDCALL;
        // Render-target and dynamic textures must be in the default pool, and other textures must
        // not be. A dynamic texture in the managed pool fails, and so does a static one in the
        // default pool.
        const bool deviceOnly = (usage & (D3DUSAGE_RENDERTARGET | D3DUSAGE_DYNAMIC)) != 0;
        if (deviceOnly != (pool == D3DPOOL_DEFAULT)) return D3DERR_INVALIDCALL;
        // Checked last, so a malformed request reports an invalid call even on a lost device.
        // Textures in other pools can still be created while it is lost.
        if (pool == D3DPOOL_DEFAULT && m_lost) return D3DERR_DEVICELOST;
        (void)type;
        return D3D_OK;
    }

    // Wraps a new image in a surface that owns it and returns the id for the log. Writing to the
    // output pointer releases whatever it held before, which is how a Reset drops the old back
    // buffer.
    int64_t MakeSurface(const TGfxSurfaceDesc& desc, bool lockable, std::shared_ptr<IGfxSurface>* surface) {
        auto* image = new TMemImage;
        InitImage(image, desc, lockable);
        auto made = std::make_shared<TRecSurface>(m_shared, image, true);
        const int64_t id = made->Id();
        *surface = std::move(made);
        return id;
    }

    // Sets up everything that depends on the presentation parameters, for a new device and for
    // Reset alike. The completed parameters must come first, because the surface descriptions are
    // derived from them.
    void MakeBackBuffer(const TGfxPresentParams& params) {
        m_params = params;
        CompletePresentParams(&m_params, m_shared->options.displayMode.Width,
                              m_shared->options.displayMode.Height);
        // Lowers the sample count quietly instead of failing: with a limit of 4, a request for 8
        // gives 4, and GetPresentParameters reports that.
        if (m_params.MultiSampleType > m_shared->options.maxMultiSample) {
            m_params.MultiSampleType = static_cast<TGfxMultiSampleType>(m_shared->options.maxMultiSample);
        }
        const TGfxSurfaceDesc desc = BackBufferDesc(m_params);
        MakeSurface(desc, (m_params.Flags & D3DPRESENTFLAG_LOCKABLE_BACKBUFFER) != 0, &m_backBuffer);
        m_renderTarget = m_backBuffer;
        // Cleared first, so that parameters without automatic depth leave the device with no depth
        // surface rather than the former one.
        m_depth.reset();
        if (m_params.EnableAutoDepthStencil) {
            // Starts from the back buffer's description so that size and sample settings match;
            // only format and usage are replaced.
            TGfxSurfaceDesc depth = desc;
            depth.Format = m_params.AutoDepthStencilFormat == D3DFMT_UNKNOWN
                               ? D3DFMT_D24S8
                               : m_params.AutoDepthStencilFormat;
            depth.Usage = D3DUSAGE_DEPTHSTENCIL;
            MakeSurface(depth, false, &m_depth);
        }
        // Comes last, as the defaults depend on the final target size and on whether a depth
        // surface exists.
        m_state.SetDefaults(m_params.EnableAutoDepthStencil, desc.Width, desc.Height);
    }

    // The cast needs no null test: MakeBackBuffer and SetRenderTarget only ever store a
    // TRecSurface as the target.
    void TargetDesc(TGfxSurfaceDesc* desc) {
        auto* target = dynamic_cast<TRecSurface*>(m_renderTarget.get());
        *desc = target->Image().desc;
    }

    // Fills the part of the target inside the viewport, the scissor if enabled, and each given
    // rectangle. It really writes the pixels, so a test can read the color back through
    // GetRenderTargetData.
    void ClearTarget(uint32_t rectCount, const TGfxRect* rects, TGfxColor color) {
        auto* target = dynamic_cast<TRecSurface*>(m_renderTarget.get());
        TMemImage& image = target->Image();
        const uint32_t bpp = BytesPerPixel(image.desc.Format);
        // The packed color is a 32-bit value written whole or by half, so other pixel sizes are
        // left unchanged.
        if (bpp != 2 && bpp != 4) return;
        const TGfxViewport& vp = m_state.viewport;
        TGfxRect area{static_cast<int32_t>(vp.X), static_cast<int32_t>(vp.Y),
                      static_cast<int32_t>(vp.X + vp.Width), static_cast<int32_t>(vp.Y + vp.Height)};
        if (m_state.RenderState(D3DRS_SCISSORTESTENABLE)) area = Intersect(area, m_state.scissor);
        const uint32_t pixel = PackColor(image.desc.Format, color);
        // No rectangles means one pass over the whole area. With rectangles, each is clipped to
        // the area, so they may reach outside the target.
        const uint32_t count = rectCount == 0 ? 1 : rectCount;
        for (uint32_t i = 0; i < count; ++i) {
            const TGfxRect r = rectCount == 0 ? area : Intersect(area, rects[i]);
            for (int32_t y = r.top; y < r.bottom; ++y) {
                uint8_t* row = image.bytes.data() + static_cast<size_t>(y) * image.pitch;
                for (int32_t x = r.left; x < r.right; ++x) std::memcpy(row + x * bpp, &pixel, bpp);
            }
        }
    }

    // Overlap of two rectangles. When they don't meet, the far edges are pulled back to the near
    // ones, so the result is empty and not inverted: 0 to 10 against 20 to 30 would give left 20
    // and right 10, and right becomes 20.
    static TGfxRect Intersect(const TGfxRect& a, const TGfxRect& b) {
        TGfxRect r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
                   std::min(a.bottom, b.bottom)};
        if (r.right < r.left) r.right = r.left;
        if (r.bottom < r.top) r.bottom = r.top;
        return r;
    }

    // Conditions shared by both draw calls. The stride may be larger than the layout, which leaves
    // room for unused bytes in a vertex, but not smaller. Device loss isn't tested, so draws go on
    // succeeding in a scene opened before the loss.
    HRESULT CheckDraw(uint32_t vertexCount, const void* vertices, uint32_t stride) {
        if (!m_inScene || vertices == nullptr || vertexCount == 0 || !m_hasLayout || stride < m_layout.size) {
            return D3DERR_INVALIDCALL;
        }
        return D3D_OK;
    }

    // Declared first and so destroyed last, after the surfaces and bindings below.
    std::shared_ptr<TRecordingShared> m_shared;
    TGfxStateBlock m_state;
    TGfxPresentParams m_params;
    // Target and back buffer are the same object until SetRenderTarget changes that. Holding the
    // target here keeps a texture alive while one of its levels is bound.
    std::shared_ptr<IGfxSurface> m_backBuffer, m_renderTarget, m_depth;
    std::shared_ptr<IGfxBaseTexture> m_textures[kMaxTextureStages];
    std::shared_ptr<IGfxVertexDeclaration> m_declaration;
    std::shared_ptr<IGfxVertexShader> m_vertexShader;
    std::shared_ptr<IGfxPixelShader> m_pixelShader;
    TGfxVertexLayout m_layout;
    // False until SetFVF or a non-null declaration succeeds; while it is false, the contents of
    // m_layout must not be relied on.
    bool m_hasLayout = false;
    bool m_inScene = false;
    bool m_lost = false;
    // Only has meaning while m_lost is set. It selects between the two results of
    // TestCooperativeLevel and decides whether Reset may proceed.
    bool m_resettable = true;
    bool m_cursorShown = true;
};

}  // namespace

TRecordingSystem::TRecordingSystem(TRecordingOptions options)
    : m_shared(std::make_shared<TRecordingShared>()) {
    m_shared->options = std::move(options);
}

TRecordingSystem::~TRecordingSystem() = default;

// Returns a reference into the shared block, so it stays valid as long as the system or something
// made from it exists. No lock is needed, as the log guards itself.
TGfxCallLog& TRecordingSystem::Log() {
    return m_shared->log;
}

TRecordingOptions TRecordingSystem::GetOptions() const {
    std::lock_guard<std::recursive_mutex> lock(m_shared->mutex);
    return m_shared->options;
}

// Applies to later checks at once, also on an existing device. The back buffer keeps its size and
// samples until the next Reset, when display mode and sample limit are read again.
void TRecordingSystem::SetOptions(const TRecordingOptions& options) {
    std::lock_guard<std::recursive_mutex> lock(m_shared->mutex);
    m_shared->options = options;
}

uint32_t TRecordingSystem::GetAdapterCount() {
    return 1;
}

// Logged like the device calls, but without asking for an injected failure, so it fails only for a
// nonzero adapter or a null output.
HRESULT TRecordingSystem::GetAdapterDisplayMode(uint32_t adapter, TGfxDisplayMode* mode) {
    std::lock_guard<std::recursive_mutex> lock(m_shared->mutex);
    const HRESULT hr = adapter != 0 || mode == nullptr ? D3DERR_INVALIDCALL : D3D_OK;
    if (hr == D3D_OK) *mode = m_shared->options.displayMode;
    m_shared->Record("GetAdapterDisplayMode", {adapter}, hr);
    return hr;
}

HRESULT TRecordingSystem::GetAdapterIdentifier(uint32_t adapter, TGfxAdapterIdentifier* identifier) {
    std::lock_guard<std::recursive_mutex> lock(m_shared->mutex);
    const HRESULT hr = adapter != 0 || identifier == nullptr ? D3DERR_INVALIDCALL : D3D_OK;
    if (hr == D3D_OK) *identifier = TGfxAdapterIdentifier{"Recording device", "no driver"};
    m_shared->Record("GetAdapterIdentifier", {adapter}, hr);
    return hr;
}

HRESULT TRecordingSystem::GetDeviceCaps(uint32_t adapter, TGfxDeviceType type, TGfxCaps* caps) {
    std::lock_guard<std::recursive_mutex> lock(m_shared->mutex);
    const HRESULT hr = adapter != 0 || caps == nullptr ? D3DERR_INVALIDCALL : D3D_OK;
    if (hr == D3D_OK) *caps = m_shared->options.caps;
    m_shared->Record("GetDeviceCaps", {adapter, type}, hr);
    return hr;
}

// Answers from the option lists, depending on the usage. Depth usage is looked at before
// render-target usage, and it also needs the surface resource type; the other two cases don't look
// at the resource type.
HRESULT TRecordingSystem::CheckDeviceFormat(uint32_t adapter, TGfxDeviceType type, TGfxFormat adapterFormat,
                                            uint32_t usage, TGfxResourceType resourceType,
                                            TGfxFormat checkFormat) {
    std::lock_guard<std::recursive_mutex> lock(m_shared->mutex);
    const TRecordingOptions& options = m_shared->options;
    HRESULT hr = m_shared->log.TakeFailure("CheckDeviceFormat");
    auto has = [](const std::vector<TGfxFormat>& list, TGfxFormat format) {
        return std::find(list.begin(), list.end(), format) != list.end();
    };
    if (hr == D3D_OK) {
        // The adapter format has to equal the configured display mode, and a single refused usage
        // bit is enough to turn the request down. This is how a test switches off a feature such
        // as dynamic textures.
        if (adapter != 0 || adapterFormat != options.displayMode.Format ||
            (usage & options.refusedUsage) != 0) {
            hr = D3DERR_NOTAVAILABLE;
        } else if (usage & D3DUSAGE_DEPTHSTENCIL) {
            hr = resourceType == D3DRTYPE_SURFACE && has(options.depthFormats, checkFormat)
                     ? D3D_OK
                     : D3DERR_NOTAVAILABLE;
        } else if (usage & D3DUSAGE_RENDERTARGET) {
            hr = has(options.renderTargetFormats, checkFormat) ? D3D_OK : D3DERR_NOTAVAILABLE;
        } else {
            hr = has(options.textureFormats, checkFormat) ? D3D_OK : D3DERR_NOTAVAILABLE;
        }
    }
    m_shared->Record("CheckDeviceFormat", {adapter, type, adapterFormat, usage, resourceType, checkFormat},
                     hr);
    return hr;
}

// Accepts no multisampling, or 2 up to the configured limit. With a limit of 4, the values 0, 2, 3
// and 4 pass, while 1 and 5 don't.
HRESULT TRecordingSystem::CheckDeviceMultiSampleType(uint32_t adapter, TGfxDeviceType type, TGfxFormat format,
                                                     bool windowed, TGfxMultiSampleType multiSample,
                                                     uint32_t* qualityLevels) {
    std::lock_guard<std::recursive_mutex> lock(m_shared->mutex);
    const bool ok = adapter == 0 && (multiSample == D3DMULTISAMPLE_NONE ||
                                     (multiSample >= 2 && multiSample <= m_shared->options.maxMultiSample));
    // Written only on success; a refused request leaves the caller's value as it was.
    if (ok && qualityLevels != nullptr) *qualityLevels = 1;
    const HRESULT hr = ok ? D3D_OK : D3DERR_NOTAVAILABLE;
    m_shared->Record("CheckDeviceMultiSampleType", {adapter, type, format, windowed ? 1 : 0, multiSample},
                     hr);
    return hr;
}

// Failure is reported by an empty object and a message, while the result code itself goes to the
// log. An injected failure is looked at first and leaves the device slot free, so a retry can
// succeed.
TCreated<IGfxDevice> TRecordingSystem::CreateDevice(uint32_t adapter, TGfxDeviceType type,
                                                    uint32_t behaviorFlags, const TGfxPresentParams& params) {
    std::lock_guard<std::recursive_mutex> lock(m_shared->mutex);
    TCreated<IGfxDevice> result;
    HRESULT hr = m_shared->log.TakeFailure("CreateDevice");
    if (hr != D3D_OK) {
        result.message = std::string("device creation failed: ") + ResultName(hr);
    } else if (adapter != 0) {
        hr = D3DERR_INVALIDCALL;
        result.message = "no such adapter";
    } else if (m_shared->deviceExists) {
        hr = D3DERR_INVALIDCALL;
        result.message = "a device already exists on this adapter";
    } else {
        m_shared->deviceExists = true;
        result.object = std::make_shared<TRecordingDevice>(m_shared, params);
    }
    m_shared->Record("CreateDevice",
                     {adapter, type, behaviorFlags, params.BackBufferWidth, params.BackBufferHeight}, hr);
    return result;
}

// Shortcut for tests: a fresh system with one windowless device, a 32-bit back buffer of the given
// size and a depth surface. The log already holds the CreateDevice entry on return, so tests
// counting entries from zero should clear it first.
TRecordingPair CreateRecordingDevice(uint32_t width, uint32_t height, TRecordingOptions options) {
    TRecordingPair pair;
    pair.system = std::make_shared<TRecordingSystem>(std::move(options));
    TGfxPresentParams params;
    params.BackBufferWidth = width;
    params.BackBufferHeight = height;
    params.BackBufferFormat = D3DFMT_X8R8G8B8;
    params.EnableAutoDepthStencil = true;
    params.AutoDepthStencilFormat = D3DFMT_D24S8;
    // The message can be ignored, since a new system has no queued failure and no device yet, and
    // adapter 0 exists.
    pair.device = pair.system->CreateDevice(0, D3DDEVTYPE_HAL, D3DCREATE_MULTITHREADED, params).object;
    return pair;
}

// Links an interface pointer to the numbers in the log, for instance to check which surface a
// SetRenderTarget entry names. Null and objects not made here give 0.
int64_t RecordedId(const IGfxSurface* surface) {
    return IdOf(surface);
}
int64_t RecordedId(const IGfxBaseTexture* texture) {
    return IdOf(texture);
}

}  // namespace shim::gfx
