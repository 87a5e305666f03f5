-- The glint on an object that waits for an inventory item: a few slow sparks rising from it, for as long
-- as the object is still to be opened.
pAge = Allocate(1)
RequireVelocity()
SetNumParticles(12)
SetTexture("fx/spark.png")
SetBlendMode(kBlendAdditiveAlpha)

pVelocity:Init(f2dRotation(fOpenCycle(0, 6.2831853, 5)) * 12)
pUp:Init(f2dRotation(fOpenCycle(0, 6.2831853, 5)))
pScale:Init(Value(1))
pColor:Init(Color(1, 1, 0.8, 0.8))
pAge:Init(0)

pAge:Anim(pAge + fTimeScale(1))
pPosition:Anim(pPosition + fTimeScale(pVelocity))
pColor:Anim(fFade(pAge, Color(1, 1, 0.8, 0.8), 1.5, Color(1, 0.9, 0.5, 0)))
Anim(fExpire(fGreater(pAge, 1.5)))

local wait = 0

-- Spawn hands the new particles to Create; their Init values are all they need.
function Create()
end

function Update(seconds)
    wait = wait - seconds
    if wait <= 0 then
        Spawn(2)
        wait = 0.4
    end
end
