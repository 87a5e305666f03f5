-- A warm light's glint in a scene: two slow sparks drifting up from it every 0.7 s, for as long as the
-- effect is shown.
pAge = Allocate(1)
RequireVelocity()
SetNumParticles(12)
SetTexture("fx/spark.png")
SetBlendMode(kBlendAdditiveAlpha)

pVelocity:Init(f2dRotation(fOpenCycle(3.6, 5.8, 2)) * 15)
pUp:Init(f2dRotation(fOpenCycle(0, 6.2831853, 2)))
pScale:Init(Value(2))
pColor:Init(Color(1, 0.85, 0.5, 0.9))
pAge:Init(0)

pAge:Anim(pAge + fTimeScale(1))
pPosition:Anim(pPosition + fTimeScale(pVelocity))
pColor:Anim(fFade(pAge, Color(1, 0.85, 0.5, 0.9), 2, Color(1, 0.6, 0.2, 0)))
Anim(fExpire(fGreater(pAge, 2)))

local wait = 0

-- Spawn hands the new particles to Create; their Init values are all they need.
function Create()
end

function Update(seconds)
    wait = wait - seconds
    if wait <= 0 then
        Spawn(2)
        wait = 0.7
    end
end
