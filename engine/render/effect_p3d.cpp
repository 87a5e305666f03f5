// SPDX-License-Identifier: MIT
// Effect passes written to and read from the model files' effect messages.
#include "engine/render/effect_p3d.h"

#include <atomic>

#include "engine/base/log.h"
#include "engine/render/effect.h"
#include "engine/render/proto/effect.pb.h"

namespace QN50 {

namespace {

// Turns a chain of effect passes into nested messages and back. Each class writes its own part and
// then calls its base, and the base writes the next pass into the nested message, so saving
// recurses down the chain. Reading picks a class from the parts present, makes the pass and lets
// its virtual LoadFromP3d fill it in, which in turn creates the next one. Passes of classes
// defined elsewhere come from factories that must be registered before a file using them is read.
// This constant is written for an engine value outside the mapped range and reads back as -1.
constexpr int32_t kFileUnset = 1;

// A file value of first..first+count-1 stands for engine value 0..count-1 shifted by base.
int32_t FromFile(int32_t fileValue, int32_t first, int32_t count, int32_t base) {
    // For cull modes (first 2, count 3, base 1) file values 2, 3 and 4 become 1, 2 and 3, while 1
    // and 5 give -1.
    if (fileValue < first || fileValue >= first + count) return -1;
    return fileValue - first + base;
}

int32_t ToFile(int32_t value, int32_t first, int32_t count, int32_t base) {
    // The inverse of FromFile within the range: cull mode 3 becomes 3 - 1 + 2 = 4. A mode of -1 is
    // written as 1, so it survives a save and a load.
    if (value < base || value >= base + count) return kFileUnset;
    return value - base + first;
}

// Indexed by EP3dPassClass, so that enum's values must stay below 3. An entry is null until its
// class is registered.
std::atomic<TP3dPassFactory> g_passFactories[3] = {};

std::shared_ptr<TEffect> MakePass(EP3dPassClass kind, const char* partName) {
    TP3dPassFactory factory = g_passFactories[static_cast<int32_t>(kind)].load(std::memory_order_acquire);
    // A null result leaves this pass out together with its successors, since those are read only
    // by a created pass.
    if (!factory) {
        Log(TString("TEffect::CreateFromP3d: no effect class is registered for the pass part ") + partName);
        return nullptr;
    }
    return factory();
}

}  // namespace

int32_t BlendModeFromP3d(int32_t fileValue) {
    return FromFile(fileValue, 2, 5, 0);
}
int32_t BlendModeToP3d(int32_t mode) {
    return ToFile(mode, 2, 5, 0);
}
int32_t CullModeFromP3d(int32_t fileValue) {
    return FromFile(fileValue, 2, 3, 1);
}
int32_t CullModeToP3d(int32_t mode) {
    return ToFile(mode, 2, 3, 1);
}
int32_t FilterFromP3d(int32_t fileValue) {
    return FromFile(fileValue, 2, 2, 0);
}
int32_t FilterToP3d(int32_t filter) {
    return ToFile(filter, 2, 2, 0);
}
int32_t AddressModeFromP3d(int32_t fileValue) {
    return FromFile(fileValue, 2, 3, 0);
}
int32_t AddressModeToP3d(int32_t mode) {
    return ToFile(mode, 2, 3, 0);
}
int32_t ShadeModeFromP3d(int32_t fileValue) {
    return FromFile(fileValue, 2, 2, 1);
}
int32_t ShadeModeToP3d(int32_t mode) {
    return ToFile(mode, 2, 2, 1);
}

void RegisterP3dPassClass(EP3dPassClass kind, TP3dPassFactory factory) {
    // Release here pairs with the acquire load in MakePass, so a thread that sees the factory also
    // sees what was set up before registration. Registering a kind again replaces its factory.
    g_passFactories[static_cast<int32_t>(kind)].store(factory, std::memory_order_release);
}

// ---- TEffect ----

void TEffect::SaveToP3d(QnProtoBuf::Effect& message) const {
    QnProtoBuf::AbstractEffect& part = *message.mutable_abstract_effect();
    part.set_depth_write(m_depthWrite);
    part.set_depth_test(m_depthTest);
    part.set_color_write(m_colorWrite);
    part.set_blend_mode(static_cast<QnProtoBuf::BlendMode>(BlendModeToP3d(m_blendMode)));
    part.set_cull_mode(static_cast<QnProtoBuf::CullMode>(CullModeToP3d(m_cullMode)));
    // A virtual call, so the next pass writes the parts of its own class.
    if (m_next) m_next->SaveToP3d(*message.mutable_next());
}

// Goes through the setters, so the pass is marked changed only if a value differs from what it
// held.
void TEffect::LoadFromP3d(const TString& modelFileName, const QnProtoBuf::Effect& message) {
    const QnProtoBuf::AbstractEffect& part = message.abstract_effect();
    SetDepthWrite(part.depth_write());
    SetDepthTest(part.depth_test());
    SetColorWrite(part.color_write());
    SetBlendMode(BlendModeFromP3d(part.blend_mode()));
    SetCullMode(CullModeFromP3d(part.cull_mode()));
    // Without a nested message the current next pass stays; with one that cannot be created, it
    // becomes null.
    if (message.has_next()) SetNextEffect(CreateFromP3d(modelFileName, message.next()));
}

std::shared_ptr<TEffect> TEffect::CreateFromP3d(const TString& modelFileName,
                                                const QnProtoBuf::Effect& message) {
    std::shared_ptr<TEffect> effect;
    // The order matters, because a saved pass also carries the parts of its base classes. A 2-D
    // pass has effect2d, basic_effect and abstract_effect, so testing a base part first would
    // build the wrong class.
    if (message.has_inking_effect()) {
        effect = MakePass(EP3dPassClass::kInking, "inking_effect");
    } else if (message.has_toon_shading_effect()) {
        effect = MakePass(EP3dPassClass::kToonShading, "toon_shading_effect");
    } else if (message.has_effect3d()) {
        effect = MakePass(EP3dPassClass::k3d, "effect3d");
    } else if (message.has_effect2d()) {
        effect = T2dEffect::Create();
    } else if (message.has_basic_effect()) {
        Log("An un-subclassed TBasicEffect was found in the p3d file.  TBasicEffects cannot be "
            "instantiated.");
    } else if (message.has_abstract_effect()) {
        effect = std::make_shared<TEffect>();
    }
    if (effect) effect->LoadFromP3d(modelFileName, message);
    return effect;
}

// ---- TBasicEffect ----

void TBasicEffect::SaveToP3d(QnProtoBuf::Effect& message) const {
    QnProtoBuf::BasicEffect& part = *message.mutable_basic_effect();
    part.set_filter(static_cast<QnProtoBuf::FilterMode>(FilterToP3d(m_filter)));
    part.set_address_u(static_cast<QnProtoBuf::AddressMode>(AddressModeToP3d(m_addressU)));
    part.set_address_v(static_cast<QnProtoBuf::AddressMode>(AddressModeToP3d(m_addressV)));
    // Left out when there is no texture, so has_texture tells the reader whether to look one up.
    if (m_texture) part.set_texture(m_texture->GetName().CStr());
    TEffect::SaveToP3d(message);
}

void TBasicEffect::LoadFromP3d(const TString& modelFileName, const QnProtoBuf::Effect& message) {
    const QnProtoBuf::BasicEffect& part = message.basic_effect();
    SetFilter(FilterFromP3d(part.filter()));
    SetAddressU(AddressModeFromP3d(part.address_u()));
    SetAddressV(AddressModeFromP3d(part.address_v()));
    // A message without a texture name leaves the current texture in place.
    if (part.has_texture()) {
        const TString path(part.texture().data(), static_cast<int32_t>(part.texture().size()));
        // Searching from the end keeps the whole folder: for models/car/body and the stored name
        // paint, models/car/paint is tried first.
        const int32_t slash = modelFileName.FindChar('/', kSearchBackward);
        const TString folder = slash >= 0 ? modelFileName.Substr(0, slash) : TString();
        TTexturePtr texture = TTexture::Get(folder + "/" + path);
        if (!texture) texture = TTexture::Get(path);
        // If both lookups fail, this sets a null texture and loading goes on.
        SetTexture(texture);
    }
    TEffect::LoadFromP3d(modelFileName, message);
}

// ---- T2dEffect ----

void T2dEffect::SaveToP3d(QnProtoBuf::Effect& message) const {
    // Called for its side effect alone: asking for the mutable part makes it present in the
    // message, which is what CreateFromP3d tests.
    message.mutable_effect2d();
    TBasicEffect::SaveToP3d(message);
}

}  // namespace QN50
