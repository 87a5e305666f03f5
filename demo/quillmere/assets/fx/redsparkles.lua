-- The reward screen's red sparkles: a quick ring of sixteen small sparks, then done.
pAge = Allocate(1)
RequireVelocity()
SetNumParticles(16)
SetTexture("spark.png")
SetBlendMode(kBlendAdditiveAlpha)

-- From where the effect stands on the screen (the reward screen's centre).
pPosition:Init(dLocus)
pVelocity:Init(f2dRotation(fOpenCycle(0, 6.2831853, 16)) * 220)
pUp:Init(f2dRotation(fOpenCycle(0, 6.2831853, 16)))
pScale:Init(Value(1))
pColor:Init(Color(1, 0.3, 0.3, 1))
pAge:Init(0)

pAge:Anim(pAge + fTimeScale(1))
pPosition:Anim(pPosition + fTimeScale(pVelocity))
pVelocity:Anim(pVelocity - fTimeScale(pVelocity) * 2)
pColor:Anim(fFade(pAge, Color(1, 0.3, 0.3, 1), 0.6, Color(1, 0, 0.2, 0)))
Anim(fExpire(fGreater(pAge, 0.6)))

local spawned = false

function Create()
    spawned = true
end

function Update(seconds)
    if not spawned then
        Spawn(16)
    elseif GetParticleCount() == 0 then
        Done()
    end
end
