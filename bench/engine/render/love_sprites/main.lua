-- The engine's sprite scene (bench/engine/render/bunnymark.cpp) drawn by LÖVE: N blended 32 x 32 sprites of
-- one texture, an orange disc 80 % opaque on a transparent square, spread as the engine spreads them, each
-- moving right by one pixel a frame, for five seconds, every frame cleared, drawn and presented. Prints
-- "BUNNYMARK-LOVE N=<n> frames=<f> fps=<frames per second>" and quits.
--   love bench/engine/render/love_sprites N
local kWidth, kHeight, kSize, kSeconds = 1024, 768, 32, 5.0
local kRightmost = kWidth - kSize

local count = 10000
local texture
local xs, ys = {}, {}

local function disc()
    local data = love.image.newImageData(kSize, kSize)
    data:mapPixel(function(x, y)
        local dx, dy = x - kSize / 2, y - kSize / 2
        if dx * dx + dy * dy < 196 then return 1, 128 / 255, 0, 204 / 255 end
        return 0, 0, 0, 0
    end)
    return love.graphics.newImage(data)
end

function love.load(arg)
    local n = tonumber(arg[1] or "")
    if arg[1] and (not n or n < 1 or n > 1000000 or n % 1 ~= 0) then
        io.stderr:write("usage: love love_sprites N (1 to 1000000)\n")
        love.event.quit(2)
        return
    end
    count = n or count
    texture = disc()
    texture:setFilter("linear", "linear")
    for i = 0, count - 1 do
        xs[i + 1] = (i * 37) % (kWidth - kSize)
        ys[i + 1] = (i * 53) % (kHeight - kSize)
    end
end

-- LÖVE's own loop, without the millisecond it sleeps each frame: the yardstick draws as fast as it can, as
-- the engine's side does.
function love.run()
    love.load(love.arg.parseGameArguments(arg), arg)
    if not texture then return 2 end
    love.timer.step()
    local start = love.timer.getTime()
    local frames = 0
    local graphics = love.graphics
    return function()
        love.event.pump()
        for name, a in love.event.poll() do
            if name == "quit" then return a or 0 end
        end
        for i = 1, count do
            local x = xs[i] + 1
            if x > kRightmost then x = 0 end
            xs[i] = x
        end
        graphics.origin()
        graphics.clear(0, 0, 0, 1)
        for i = 1, count do graphics.draw(texture, xs[i], ys[i]) end
        graphics.present()
        frames = frames + 1
        local seconds = love.timer.getTime() - start
        if seconds >= kSeconds then
            print(string.format("BUNNYMARK-LOVE N=%d frames=%d fps=%.1f", count, frames, frames / seconds))
            return 0
        end
    end
end
