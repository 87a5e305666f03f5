-- A burst of sparks: two rings of twelve thrown out from the centre, slowing down, fading from pale yellow
-- through orange to nothing, each spark turned along its flight. Nothing in it is random, so every run
-- draws the same frames.

pAge = Allocate(1)
RequireVelocity()
SetNumParticles(24)
SetTexture("spark.png")
SetBlendMode(kBlendAdditiveAlpha)

-- Twelve directions, one step of the cycle per new spark.
local direction = f2dRotation(fOpenCycle(0, 6.2831853, 12))
pVelocity:Init(direction * 40)
pUp:Init(f2dRotation(fOpenCycle(0, 6.2831853, 12)))
pScale:Init(fClosedCycle(1.5, 1, 2))
pColor:Init(Color(1, 1, 0.6, 1))
pAge:Init(0)

pAge:Anim(pAge + fTimeScale(1))
pPosition:Anim(pPosition + fTimeScale(pVelocity))
pVelocity:Anim(pVelocity - fTimeScale(pVelocity) * 1.5)
pColor:Anim(fFade(pAge, Color(1, 1, 0.6, 1), 0.4, Color(1, 0.5, 0.1, 0.9), 0.8, Color(1, 0, 0, 0)))
Anim(fExpire(fGreater(pAge, 1.2)))

local rings = 0
local timeout = NewTimeout(0.15)

function Create()
    rings = rings + 1
end

function Update(seconds)
    if rings == 0 or (rings == 1 and timeout(seconds)) then
        Spawn(12)
    elseif rings == 2 and GetParticleCount() == 0 then
        Done()
    end
end
