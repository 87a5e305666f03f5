-- The engine's sprite scene (bench/engine/render/bunnymark.cpp) drawn by LÖVE: N blended 32 x 32 sprites of
-- one texture, an orange disc 80 % opaque on a transparent square, spread as the engine spreads them, each
-- moving right by one pixel a frame, for five seconds, every frame taking the window's events, cleared,
-- drawn and presented. Prints "BUNNYMARK-LOVE N=<n> frames=<f> fps=<frames per second> cpu_ms=<ms>" and
-- quits: the clocks are those the engine's side reads (SDL's performance counter, and the processor time
-- of the drawing thread a frame), reached through LuaJIT's FFI, and the clock stops once the last frame is
-- drawn, not only handed on (glFinish).
--   love bench/engine/render/love_sprites N
local kWidth, kHeight, kSize, kSeconds = 1024, 768, 32, 5.0
local kRightmost = kWidth - kSize

local count = 10000
local texture
local xs, ys = {}, {}

-- SDL's counter and glFinish are reached as the engine's side reaches them; the processor time of this
-- thread through the C library. Without LuaJIT's FFI: LÖVE's timer, no processor time, no waiting.
local clocks = {}
do
    local ok, ffi = pcall(require, "ffi")
    if ok then
        ffi.cdef [[
            uint64_t SDL_GetPerformanceCounter(void);
            uint64_t SDL_GetPerformanceFrequency(void);
            void* SDL_GL_GetProcAddress(const char* name);
            typedef struct { long tv_sec; long tv_nsec; } bench_timespec;
            int clock_gettime(int clock, bench_timespec* now);
        ]]
        local frequency = tonumber(ffi.C.SDL_GetPerformanceFrequency())
        local kThreadCpuTime = 3  -- CLOCK_THREAD_CPUTIME_ID
        local now = ffi.new("bench_timespec")
        clocks.seconds = function() return tonumber(ffi.C.SDL_GetPerformanceCounter()) / frequency end
        clocks.processor = function()
            ffi.C.clock_gettime(kThreadCpuTime, now)
            return tonumber(now.tv_sec) + tonumber(now.tv_nsec) * 1e-9
        end
        clocks.finish = function()
            local finish = ffi.C.SDL_GL_GetProcAddress("glFinish")
            if finish ~= nil then ffi.cast("void (*)(void)", finish)() end
        end
    else
        clocks.seconds = love.timer.getTime
    end
end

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
    -- The sprites cover whole pixels with their texels one to one, where nearest and linear sampling give
    -- the same pixels and nearest is the cheaper (the engine's GL device picks it for such draws).
    texture:setFilter("nearest", "nearest")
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
    local graphics = love.graphics
    local function drawFrame()
        for i = 1, count do
            local x = xs[i] + 1
            if x > kRightmost then x = 0 end
            xs[i] = x
        end
        graphics.origin()
        graphics.clear(0, 0, 0, 1)
        for i = 1, count do graphics.draw(texture, xs[i], ys[i]) end
        graphics.present()
    end
    -- One untimed frame first, as on the engine's side: the rasteriser makes its code for the scene's
    -- first draws then, once per program.
    drawFrame()
    if clocks.finish then clocks.finish() end
    local start = clocks.seconds()
    local processorStart = clocks.processor and clocks.processor()
    local frames = 0
    return function()
        love.event.pump()
        for name, a in love.event.poll() do
            if name == "quit" then return a or 0 end
        end
        drawFrame()
        frames = frames + 1
        if clocks.seconds() - start >= kSeconds then
            -- Waiting for the rasteriser is no work of this thread's.
            local processor = processorStart and clocks.processor() - processorStart
            if clocks.finish then clocks.finish() end
            local seconds = clocks.seconds() - start
            local line =
                string.format("BUNNYMARK-LOVE N=%d frames=%d fps=%.1f", count, frames, frames / seconds)
            if processor then line = line .. string.format(" cpu_ms=%.3f", processor * 1000 / frames) end
            print(line)
            return 0
        end
    end
end
