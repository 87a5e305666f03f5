-- The free hint: pale blue rings of twelve sparks, two a second, over every object still in view.
pAge = Allocate(1)
RequireVelocity()
SetNumParticles(48)
SetTexture("fx/spark.png")
SetBlendMode(kBlendAdditiveAlpha)

pVelocity:Init(f2dRotation(fOpenCycle(0, 6.2831853, 12)) * 45)
pUp:Init(f2dRotation(fOpenCycle(0, 6.2831853, 12)))
pScale:Init(Value(1.5))
pColor:Init(Color(0.6, 0.8, 1, 1))
pAge:Init(0)

pAge:Anim(pAge + fTimeScale(1))
pPosition:Anim(pPosition + fTimeScale(pVelocity))
pColor:Anim(fFade(pAge, Color(0.6, 0.8, 1, 1), 1, Color(0.3, 0.5, 1, 0)))
Anim(fExpire(fGreater(pAge, 1)))

local wait = 0

-- Spawn hands the new particles to Create; their Init values are all they need.
function Create()
end

function Update(seconds)
    wait = wait - seconds
    if wait <= 0 then
        Spawn(12)
        wait = 0.5
    end
end
