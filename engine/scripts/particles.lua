-- Support library of particle effects, run in every particle Lua state before the renderer's init string.
--
-- An effect states what happens to each particle as expressions. Values built from numbers, member
-- handles (made by the native Allocate, with the metatable ParticleMemberMT) and the functor
-- constructors (fAge, fFade, ... defined by the engine as CreateValue calls) are trees of tables
-- {cmd = name, params = {...}}; the operators below build the nodes. Init and Anim hand a tree to the
-- native compiler (CompileParam) and add the compiled steps to the INIT or the ANIM program; no Lua
-- runs per particle afterwards.
--
-- Lua 5.1 turns the result of __lt and __le into a boolean, so effects compare with fLess, fLessEqual,
-- fGreater and fGreaterEqual rather than with < and <=.

-- Blend modes of the 2-D particle renderer.
kBlendNormal = 0
kBlendOpaque = 1
kBlendAdditiveAlpha = 2
kBlendSubtractive = 3
kBlendMultiplicative = 4
kBlendMode = "blendmode"

ValueMT = {}

-- A new expression node; the last one made is also the global t.
function CreateValue(name, args)
    t = {cmd = name, params = args}
    setmetatable(t, ValueMT)
    return t
end

-- The operators shared by expression values and member handles.
local function SetOperators(mt)
    mt.__lt = function(a, b) return CreateValue("lt", {a, b}) end
    mt.__le = function(a, b) return CreateValue("le", {a, b}) end
    mt.__add = function(a, b) return CreateValue("add", {a, b}) end
    mt.__sub = function(a, b) return CreateValue("sub", {a, b}) end
    mt.__div = function(a, b) return CreateValue("div", {a, b}) end
    mt.__mul = function(a, b) return CreateValue("mul", {a, b}) end
    -- Lua passes the operand twice; negation takes one argument.
    mt.__unm = function(a) return CreateValue("unm", {a}) end
end

SetOperators(ValueMT)

-- value[k] picks component k (from 1) of a vector value.
ValueMT.__index = function(value, key)
    if type(key) == "number" then
        return CreateValue("vindex", {value, key})
    end
    return ValueMT[key]
end

-- ParticleMemberMT is made by the engine before this chunk runs; it is filled here.
SetOperators(ParticleMemberMT)

-- member[k] reads component k (from 1) of a particle member; member:Init(p) and member:Anim(p) assign p
-- to it when a particle is made and on every step.
ParticleMemberMT.__index = function(handle, key)
    if type(key) == "number" then
        base, size = GetParticleMemberParts(handle)
        return CreateValue("index", {base, key})
    end
    return ParticleMemberMT[key]
end

ParticleMemberMT.Init = function(handle, p)
    base, size = GetParticleMemberParts(handle)
    CompileParameters({CreateValue("assign", {p, base, size})})
    AccumulateInitStream()
end

ParticleMemberMT.Anim = function(handle, p)
    base, size = GetParticleMemberParts(handle)
    CompileParameters({CreateValue("assign", {p, base, size})})
    AccumulateAnimStream()
end

function fGreater(a, b)
    return fLess(b, a)
end

function fGreaterEqual(a, b)
    return fLessEqual(b, a)
end

-- A statement evaluated for its effect (fExpire, fDebug ...) when a particle is made, or on every step.
function Init(statement)
    CompileParameters({statement})
    AccumulateInitStream()
end

function Anim(statement)
    CompileParameters({statement})
    AccumulateAnimStream()
end

-- Compiles the array elements in order and returns their sizes (also left in the global sizes). The
-- compiler calls this for the parameters of every node, so the table is local: a nested call must not
-- swap it under an outer one.
function CompileParameters(params)
    local result = {}
    sizes = result
    table.foreachi(params, function(i, p)
        result[i] = CompileParam(p)
    end)
    sizes = result
    return result
end

-- Makes num particles (fractions accumulate), then calls the effect's Create.
function Spawn(num)
    CreateParticles(num)
    Create()
end

function Value(x)
    return setmetatable({x}, ValueMT)
end

function Vec2(x, y)
    return setmetatable({x, y}, ValueMT)
end

function Vec3(x, y, z)
    return setmetatable({x, y, z}, ValueMT)
end

function Color(r, g, b, a)
    return setmetatable({r, g, b, a}, ValueMT)
end

function SetBlendMode(mode)
    SetRendererOption1(kBlendMode, mode)
end

-- A counter of particles to emit at rate per second: called with the rate and the elapsed milliseconds,
-- it answers how many whole particles are due and keeps the rest for the next call.
function NewParticleGenerator()
    local accumulator = 0
    ParticlesPerSecond = function(rate, ms)
        accumulator = accumulator + ms
        local n = math.floor(accumulator / 1000 * rate)
        -- Nothing due leaves the accumulator alone (and a rate of 0 cannot divide by zero).
        if n ~= 0 then
            accumulator = accumulator - math.floor(n * 1000 / rate)
        end
        return n
    end
    return ParticlesPerSecond
end

-- A timer of the given seconds: called with the elapsed time, it answers true once it has run out.
function NewTimeout(seconds)
    local duration = seconds
    return function(elapsed)
        if duration < 0 then
            return true
        end
        duration = duration - elapsed
        return false
    end
end

function SetTexture(texture)
    _SetTexture(texture)
end

function RequireVelocity()
    if not pVelocity then
        pVelocity = Allocate(2)
    end
end

function SetUpGravity(accel)
    RequireVelocity()
    pVelocity:Anim(pVelocity + fTimeScale(Vec2(0, accel)))
end

-- Effects replace this; the engine calls it with the elapsed seconds.
function Update()
end

-- Controls of the effect editor; outside it each answers its default.
function GUI_Slider(default)
    return default
end

function GUI_Texture(default)
    return default
end

function GUI_Select(default)
    return default
end

function GUI_PickTexture(default)
    return default
end

function GUI_ColorPick(r, g, b, a)
    return r, g, b, a
end

function GUI_Graph(t)
    return t
end
