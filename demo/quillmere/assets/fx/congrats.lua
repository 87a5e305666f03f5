-- The reward screen's burst: three rings of twelve golden sparks, a tenth of a second apart, then done.
pAge = Allocate(1)
RequireVelocity()
SetNumParticles(36)
SetTexture("spark.png")
SetBlendMode(kBlendAdditiveAlpha)

-- From where the effect stands on the screen (the reward screen's centre).
pPosition:Init(dLocus)
pVelocity:Init(f2dRotation(fOpenCycle(0, 6.2831853, 12)) * 90)
pUp:Init(f2dRotation(fOpenCycle(0, 6.2831853, 12)))
pScale:Init(fClosedCycle(2, 1.5, 3))
pColor:Init(Color(1, 0.9, 0.5, 1))
pAge:Init(0)

pAge:Anim(pAge + fTimeScale(1))
pPosition:Anim(pPosition + fTimeScale(pVelocity))
pVelocity:Anim(pVelocity - fTimeScale(pVelocity) * 1.2)
pColor:Anim(fFade(pAge, Color(1, 0.9, 0.5, 1), 0.8, Color(1, 0.6, 0.1, 0.8), 1.6, Color(1, 0.3, 0, 0)))
Anim(fExpire(fGreater(pAge, 1.6)))

local rings = 0
local timeout = NewTimeout(0.1)

function Create()
    rings = rings + 1
end

function Update(seconds)
    if rings == 0 or (rings < 3 and timeout(seconds)) then
        Spawn(12)
    elseif rings == 3 and GetParticleCount() == 0 then
        Done()
    end
end
