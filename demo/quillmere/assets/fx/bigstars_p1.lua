-- The reward screen's big stars: one ring of eight thrown wide and slowly fading, then done.
pAge = Allocate(1)
RequireVelocity()
SetNumParticles(8)
SetTexture("spark.png")
SetBlendMode(kBlendAdditiveAlpha)

-- From where the effect stands on the screen (the reward screen's centre).
pPosition:Init(dLocus)
pVelocity:Init(f2dRotation(fOpenCycle(0, 6.2831853, 8)) * 160)
pUp:Init(f2dRotation(fOpenCycle(0, 6.2831853, 8)))
pScale:Init(Value(4))
pColor:Init(Color(1, 1, 0.8, 1))
pAge:Init(0)

pAge:Anim(pAge + fTimeScale(1))
pPosition:Anim(pPosition + fTimeScale(pVelocity))
pVelocity:Anim(pVelocity - fTimeScale(pVelocity) * 0.8)
pColor:Anim(fFade(pAge, Color(1, 1, 0.8, 1), 1.5, Color(1, 0.9, 0.4, 0.6), 3, Color(1, 0.8, 0, 0)))
Anim(fExpire(fGreater(pAge, 3)))

local spawned = false

function Create()
    spawned = true
end

function Update(seconds)
    if not spawned then
        Spawn(8)
    elseif GetParticleCount() == 0 then
        Done()
    end
end
