-- The flight of a found object to its name on the list: a short trail of golden sparks left behind the
-- moving effect, each fading within half a second.
pAge = Allocate(1)
RequireVelocity()
SetNumParticles(48)
SetTexture("fx/spark.png")
SetBlendMode(kBlendAdditiveAlpha)

pVelocity:Init(f2dRotation(fOpenCycle(0, 6.2831853, 3)) * 20)
pUp:Init(f2dRotation(fOpenCycle(0, 6.2831853, 3)))
pScale:Init(Value(1.5))
pColor:Init(Color(1, 0.95, 0.5, 1))
pAge:Init(0)

pAge:Anim(pAge + fTimeScale(1))
pPosition:Anim(pPosition + fTimeScale(pVelocity))
pColor:Anim(fFade(pAge, Color(1, 0.95, 0.5, 1), 0.5, Color(1, 0.7, 0.1, 0)))
Anim(fExpire(fGreater(pAge, 0.5)))

local wait = 0

-- Spawn hands the new particles to Create; their Init values are all they need.
function Create()
end

function Update(seconds)
    wait = wait - seconds
    if wait <= 0 then
        Spawn(3)
        wait = 0.03
    end
end
