-- The window of the sprite yardstick: 1024 x 768, no waiting for the display, no sound (the engine's side
-- opens none either). bench/app/startup.py starts LÖVE with this window too.
function love.conf(t)
    t.identity = "quillmere-bench"
    t.window.title = "sprites"
    t.window.width = 1024
    t.window.height = 768
    t.window.vsync = 0
    t.window.msaa = 0
    t.modules.audio = false
    t.modules.sound = false
    t.modules.joystick = false
    t.modules.physics = false
    t.modules.video = false
end
