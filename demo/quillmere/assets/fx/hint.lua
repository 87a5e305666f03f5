-- The hint sparkle: rings of eight golden sparks, four a second, for as long as the effect is shown.
pAge = Allocate(1)
RequireVelocity()
SetNumParticles(32)
SetTexture("spark.png")
SetBlendMode(kBlendAdditiveAlpha)

pVelocity:Init(f2dRotation(fOpenCycle(0, 6.2831853, 8)) * 60)
pUp:Init(f2dRotation(fOpenCycle(0, 6.2831853, 8)))
pScale:Init(Value(2))
pColor:Init(Color(1, 0.9, 0.4, 1))
pAge:Init(0)

pAge:Anim(pAge + fTimeScale(1))
pPosition:Anim(pPosition + fTimeScale(pVelocity))
pColor:Anim(fFade(pAge, Color(1, 0.9, 0.4, 1), 0.8, Color(1, 0.8, 0.2, 0)))
Anim(fExpire(fGreater(pAge, 0.8)))

local wait = 0

-- Spawn hands the new particles to Create; their Init values are all they need.
function Create()
end

function Update(seconds)
    wait = wait - seconds
    if wait <= 0 then
        Spawn(8)
        wait = 0.25
    end
end
